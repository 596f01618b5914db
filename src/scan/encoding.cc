/*
 * Converts bytes to and from base64, and Unix seconds to and from UTC timestamps such as
 * 2026-12-22T19:59:00Z. Both base64 directions share one alphabet. Input that cannot be converted
 * gives nullopt, except in appendBase64, which accepts any bytes and adds to what the caller's
 * string already holds.
 */
#include "scan/encoding.h"

#include <cstdio>
#include <ctime>

namespace zorvek::scan {

namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void appendBase64(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  // Unsigned, so that bytes from 0x80 up do not sign-extend over their neighbours in v.
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One or two bytes may be left over: "f" ends as "Zg==", "fo" as "Zm8=".
  if (bytes.size() - i == 1) {
    const unsigned v = at(i) << 16;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += '=';
  }
}

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  unsigned value = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;  // data after padding
    const std::size_t digit = kBase64.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    // A byte is ready once 8 bits have gathered. In "TQ==", 19 and 16 make 1232 with 12 bits;
    // shifted right by 4 that is 77, "M", and the last 4 bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  if (padding > 2) return std::nullopt;
  return out;
}

std::optional<std::string> rfc3339(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return std::nullopt;
  const long long year = tm.tm_year + 1900LL;
  if (year < 0 || year > 9999) return std::nullopt;
  // Written digit by digit: this runs once for every record.
  std::string text = "0000-00-00T00:00:00Z";
  // Fills the field from its last digit backwards, so short values keep leading zeros: 7 in two
  // digits is "07".
  const auto put = [&](std::size_t at, long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, year, 4);
  put(5, tm.tm_mon + 1, 2);
  put(8, tm.tm_mday, 2);
  put(11, tm.tm_hour, 2);
  put(14, tm.tm_min, 2);
  put(17, tm.tm_sec, 2);
  return text;
}

std::optional<std::int64_t> parseRfc3339(const std::string& text) {
  std::tm tm{};
  int year = 0;
  char zone = 0;
  // sscanf does not report text left after the zone character, hence the check of the length too.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
      zone != 'Z' || text.size() != 20) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11.
  tm.tm_year = year - 1900;
  tm.tm_mon -= 1;
  // timegm takes the fields as UTC, where mktime would apply the local time zone.
  return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace zorvek::scan
