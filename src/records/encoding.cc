#include "records/encoding.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zorvek::scan {

void appendBase64(std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  const std::size_t at = out.size();
  // Four characters for every three bytes, and the NUL that OpenSSL ends with.
  out.resize(at + 4 * ((bytes.size() + 2) / 3) + 1);
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(at + static_cast<std::size_t>(written));
}

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  // EVP_DecodeBlock takes blanks around the text and gives the padding back
  // as zero bytes: only the plain form is ours, and its padding is cut off.
  if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
      std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t padding = text.size() - 1 - text.find_last_not_of('=');
  if (padding > 2 || text.substr(0, text.size() - padding).find('=') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out(3 * (text.size() / 4), '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

std::optional<std::string> rfc3339(std::int64_t seconds) {
  // The years 0000 to 9999, by calendar arithmetic: gmtime_r would take the
  // C library's zone lock for every record, on every reader thread at once.
  constexpr std::int64_t kFirst = -62167219200;  // 0000-01-01T00:00:00Z
  constexpr std::int64_t kLast = 253402300799;   // 9999-12-31T23:59:59Z
  if (seconds < kFirst || seconds > kLast) return std::nullopt;
  constexpr std::int64_t kDay = 86400;
  const std::int64_t days = seconds / kDay - (seconds % kDay < 0 ? 1 : 0);
  const std::int64_t inDay = seconds - days * kDay;
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{static_cast<std::int32_t>(days)}}};
  const long long year = static_cast<int>(date.year());
  // Written digit by digit: this runs once for every record.
  std::string text = "0000-00-00T00:00:00Z";
  const auto put = [&](std::size_t at, long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, year, 4);
  put(5, static_cast<unsigned>(date.month()), 2);
  put(8, static_cast<unsigned>(date.day()), 2);
  put(11, inDay / 3600, 2);
  put(14, inDay / 60 % 60, 2);
  put(17, inDay % 60, 2);
  return text;
}

std::optional<std::int64_t> parseRfc3339(const std::string& text) {
  std::tm tm{};
  int year = 0;
  char zone = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
      zone != 'Z' || text.size() != 20) {
    return std::nullopt;
  }
  tm.tm_year = year - 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm));
}

}  // namespace zorvek::scan
