#pragma once

#include <ctime>

namespace zorvek {

/// mktime(3) for many threads at once: the same answer and the same
/// normalised `tm`, without taking the C library's time zone lock for most
/// calls. glibc's mktime locks its zone state two or three times a call, and
/// readers that convert the DOS times of every member of every archive on
/// each core spend most of their time waiting there.
///
/// Each thread remembers, for a quarter of an hour of local clock time, the
/// offset the C library gave; a time in a quarter that was seen before is
/// converted by arithmetic. A quarter is remembered only when its first and
/// its last second have the offset and the zone of the time asked, so a
/// change of offset inside it (however the zone's rules fall) leaves it to
/// the C library. The zone is the process's as it was at the first call; a
/// program that changes TZ later must not use this.
std::time_t mktimeWithoutLock(std::tm* local);

}  // namespace zorvek
