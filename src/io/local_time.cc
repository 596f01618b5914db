#include "io/local_time.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace zorvek {

namespace {

constexpr std::int64_t kQuarter = 15 * 60;
constexpr std::int64_t kDay = 24 * 60 * 60;
// Beyond these years the C library decides alone (and says when it cannot).
constexpr std::int64_t kFirstYear = -30000;
constexpr std::int64_t kLastYear = 30000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Quarter {
  std::int64_t number = 0;
  int dstAsked = 0;
  bool known = false;
  std::int64_t offset = 0;  // local clock seconds minus the time
  long gmtoff = 0;
  int isdst = 0;
  const char* zone = nullptr;
};

// The local clock time the fields give, in seconds as if it were UTC, the
// fields normalised as mktime does (a month of 13 is January of the next
// year, a day of 0 the last of the month before). Empty outside the years.
bool clockSeconds(const std::tm& tm, std::int64_t& seconds) {
  std::int64_t year = std::int64_t{tm.tm_year} + 1900;
  std::int64_t month = tm.tm_mon;
  year += floorDiv(month, 12);
  month -= floorDiv(month, 12) * 12;
  if (year < kFirstYear || year > kLastYear) return false;
  using namespace std::chrono;
  const sys_days first =
      year_month_day(std::chrono::year(static_cast<int>(year)),
                     std::chrono::month(static_cast<unsigned>(month + 1)), std::chrono::day(1));
  const std::int64_t days = first.time_since_epoch().count() + std::int64_t{tm.tm_mday} - 1;
  seconds = days * kDay + std::int64_t{tm.tm_hour} * 3600 + std::int64_t{tm.tm_min} * 60 +
            std::int64_t{tm.tm_sec};
  return true;
}

// The date and clock fields of `seconds` (a local clock time as if UTC).
void setClock(std::int64_t seconds, std::tm& tm) {
  using namespace std::chrono;
  const std::int64_t days = floorDiv(seconds, kDay);
  const std::int64_t inDay = seconds - days * kDay;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  tm.tm_year = static_cast<int>(date.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  tm.tm_hour = static_cast<int>(inDay / 3600);
  tm.tm_min = static_cast<int>(inDay / 60 % 60);
  tm.tm_sec = static_cast<int>(inDay % 60);
}

// Every field of the local clock time `seconds` (as if UTC), as localtime
// gives them.
void fillFields(std::int64_t seconds, const Quarter& quarter, std::tm& tm) {
  using namespace std::chrono;
  setClock(seconds, tm);
  const sys_days day{std::chrono::days{floorDiv(seconds, kDay)}};
  const sys_days january = year_month_day(year_month_day(day).year(), January, std::chrono::day(1));
  tm.tm_wday = static_cast<int>(weekday(day).c_encoding());
  tm.tm_yday = static_cast<int>((day - january).count());
  tm.tm_isdst = quarter.isdst;
  tm.tm_gmtoff = quarter.gmtoff;
  tm.tm_zone = quarter.zone;
}

bool sameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec &&
         a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst &&
         a.tm_gmtoff == b.tm_gmtoff && a.tm_zone == b.tm_zone;
}

// The C library's answer for the clock second `seconds` of the quarter.
bool libraryAnswer(std::int64_t seconds, int dstAsked, std::int64_t& offset, std::tm& out) {
  out = std::tm{};
  setClock(seconds, out);
  out.tm_isdst = dstAsked;
  const std::time_t t = timelocal(&out);
  if (t == static_cast<std::time_t>(-1)) return false;
  offset = seconds - static_cast<std::int64_t>(t);
  return true;
}

}  // namespace

std::time_t mktimeWithoutLock(std::tm* local) {
  const int dstAsked = local->tm_isdst > 0 ? 1 : (local->tm_isdst < 0 ? -1 : 0);
  std::int64_t seconds = 0;
  // timelocal is glibc's own name for its mktime: the program may put its
  // own mktime (this one) before the library's.
  if (!clockSeconds(*local, seconds)) return timelocal(local);

  static constexpr std::size_t kSlots = 64;
  thread_local std::array<Quarter, kSlots> remembered{};
  const std::int64_t number = floorDiv(seconds, kQuarter);
  Quarter& slot = remembered[(static_cast<std::uint64_t>(number) * 3 +
                              static_cast<std::uint64_t>(dstAsked + 1)) %
                             kSlots];
  if (slot.known && slot.number == number && slot.dstAsked == dstAsked) {
    const std::int64_t t = seconds - slot.offset;
    fillFields(t + slot.gmtoff, slot, *local);
    return static_cast<std::time_t>(t);
  }

  std::tm answer = *local;
  const std::time_t t = timelocal(&answer);
  *local = answer;
  if (t == static_cast<std::time_t>(-1)) return t;
  Quarter quarter{
      number,           dstAsked,        true,          seconds - static_cast<std::int64_t>(t),
      answer.tm_gmtoff, answer.tm_isdst, answer.tm_zone};
  // Remembered only when arithmetic would have given the library's fields
  // here and at both ends of the quarter.
  std::tm mine{};
  fillFields(static_cast<std::int64_t>(t) + quarter.gmtoff, quarter, mine);
  if (!sameFields(mine, answer)) return t;
  for (const std::int64_t end : {number * kQuarter, number * kQuarter + kQuarter - 1}) {
    std::int64_t offset = 0;
    std::tm there{};
    if (!libraryAnswer(end, dstAsked, offset, there) || offset != quarter.offset ||
        there.tm_gmtoff != quarter.gmtoff || there.tm_isdst != quarter.isdst ||
        there.tm_zone != quarter.zone) {
      return t;
    }
  }
  slot = quarter;
  return t;
}

}  // namespace zorvek
