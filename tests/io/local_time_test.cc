#include "io/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace zorvek {
namespace {

// Zones written out in full, so that no time zone database is needed: a
// zone without summer time, two whose changes fall at different hours, a
// half-hour change, an offset of 5:45, one south of the equator, and one
// whose changes fall inside a quarter of an hour.
constexpr const char* kZones[] = {
    "UTC0",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "EST5EDT,M3.2.0,M11.1.0",
    "LHST-10:30LHDT-11,M10.1.0,M4.1.0",
    "NPT-5:45",
    "ACST-9:30ACDT,M10.1.0,M4.1.0/3",
    "XST-1XDT,M3.5.0/2:07:30,M10.5.0/3:07:30",
};

std::string describe(const std::tm& tm) {
  return std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + "-" +
         std::to_string(tm.tm_mday) + " " + std::to_string(tm.tm_hour) + ":" +
         std::to_string(tm.tm_min) + ":" + std::to_string(tm.tm_sec) + " dst " +
         std::to_string(tm.tm_isdst);
}

// Every input gives what the C library's own mktime gives: the time and
// every normalised field. Run on a thread of its own, so that what the
// thread remembers belongs to this zone alone.
std::vector<std::string> differences(const char* zone, const std::vector<std::tm>& inputs) {
  std::vector<std::string> found;
  std::thread([&] {
    setenv("TZ", zone, 1);
    tzset();
    for (const std::tm& input : inputs) {
      std::tm theirs = input;
      std::tm ours = input;
      const std::time_t expected = timelocal(&theirs);
      const std::time_t got = mktimeWithoutLock(&ours);
      const bool same = got == expected && ours.tm_year == theirs.tm_year &&
                        ours.tm_mon == theirs.tm_mon && ours.tm_mday == theirs.tm_mday &&
                        ours.tm_hour == theirs.tm_hour && ours.tm_min == theirs.tm_min &&
                        ours.tm_sec == theirs.tm_sec && ours.tm_wday == theirs.tm_wday &&
                        ours.tm_yday == theirs.tm_yday && ours.tm_isdst == theirs.tm_isdst &&
                        ours.tm_gmtoff == theirs.tm_gmtoff &&
                        std::strcmp(ours.tm_zone, theirs.tm_zone) == 0;
      if (!same && found.size() < 5) found.push_back(describe(input));
    }
  }).join();
  return found;
}

std::tm clock(int year, int month, int day, int hour, int minute, int second, int dst) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = dst;
  return tm;
}

TEST(MktimeWithoutLock, GivesTheLibrarysAnswerInEveryZone) {
  std::vector<std::tm> inputs;
  // The DOS era, at an odd step so that every minute of the day is met, and
  // asked twice so that the second answers come from what was remembered.
  for (int pass = 0; pass < 2; ++pass) {
    for (long long s = 0; s < 60LL * 365 * 86400; s += 200003) {
      inputs.push_back(clock(1980, 1, 1, 0, 0, static_cast<int>(s), -1));
    }
  }
  // Every thirteenth minute of the months in which summer time begins or ends,
  // on either side of the equator, with each answer to "is it summer time".
  for (const int month : {3, 4, 10, 11}) {
    for (int minute = 0; minute < 31 * 24 * 60; minute += 13) {
      for (const int dst : {-1, 0, 1}) inputs.push_back(clock(2021, month, 1, 0, minute, 30, dst));
    }
  }
  // Fields out of their ranges, which mktime normalises.
  for (const std::tm& odd : {clock(1999, 13, 1, 0, 0, 0, -1), clock(2000, 0, 0, 0, 0, 0, -1),
                             clock(2004, 2, 30, 25, 61, 60, -1), clock(1985, -3, 40, -5, 0, -1, 0),
                             clock(1969, 12, 31, 23, 59, 59, -1),
                             clock(2107, 12, 31, 23, 59, 58, 1), clock(1901, 1, 1, 0, 0, 0, -1)}) {
    inputs.push_back(odd);
    inputs.push_back(odd);
  }
  for (const char* zone : kZones) {
    EXPECT_EQ(differences(zone, inputs), std::vector<std::string>{}) << zone;
  }
}

}  // namespace
}  // namespace zorvek
