/*
 * Formats a time as UTC text for the page footer, with SOURCE_DATE_EPOCH taking the place of the
 * clock when it parses.
 */
#include "tools/page_time.h"

#include <cerrno>
#include <cstdlib>

namespace zorvek::tools {

std::string pageTime(std::time_t now, const char* sourceDateEpoch) {
  if (sourceDateEpoch != nullptr && *sourceDateEpoch != '\0') {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(sourceDateEpoch, &end, 10);
    // Text after the digits, as in "12x", or a value beyond long long leaves `now` as passed in.
    if (errno == 0 && *end == '\0') now = static_cast<std::time_t>(value);
  }
  std::tm tm{};
  if (gmtime_r(&now, &tm) == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

std::string pageTimeNow() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, on the main thread.
  return pageTime(std::time(nullptr), std::getenv("SOURCE_DATE_EPOCH"));
}

}  // namespace zorvek::tools
