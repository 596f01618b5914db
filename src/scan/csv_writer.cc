/*
 * Turns records into CSV: begin() appends the header line and write() one row, and both leave out
 * the digest column when its name is empty. Paths, member names and messages pass through toUtf8
 * and then appendField, which quotes where needed. Paths and member names have a second column for
 * their raw bytes. Columns that do not apply are left empty but keep their commas, so rows line up
 * with the header.
 */
#include <fmt/format.h>

#include <ctime>
#include <string>

#include "scan/utf8.h"
#include "scan/writer.h"

namespace zorvek::scan {

namespace {

// `text` as valid UTF-8, each byte that begins no valid sequence as U+FFFD;
// false in `valid` when there was such a byte.
std::string toUtf8(std::string_view text, bool& valid) {
  valid = true;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    if (length == 0) {
      valid = false;
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so decoding resumes at the very next one: "a\xFFb" becomes a,
      // U+FFFD, b.
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Reads zero past the end, so the last group can be formed from one or two bytes.
  const auto at = [&](std::size_t k) {
    return k < bytes.size() ? static_cast<unsigned>(static_cast<unsigned char>(bytes[k])) : 0U;
  };
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four digits. A lone "M" (0x4D) gives 0x4D0000, digits 19
    // and 16, and so "TQ==".
    const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// RFC 3339 in UTC, whole seconds, as the jsonl records have it; empty for a
// time outside the years 0 to 9999.
std::string rfc3339(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  const long long year = tm.tm_year + 1900LL;
  if (year < 0 || year > 9999) return {};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Quotes a field only if it holds a comma, a quote, CR or LF, and doubles the quotes inside: a"b
// becomes "a""b".
void appendField(std::string_view text, std::string& out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A text that may hold any bytes: as UTF-8, with the raw bytes in base64
// in the next column when it was not.
void appendRawText(std::string_view text, std::string& out) {
  bool valid = true;
  appendField(toUtf8(text, valid), out);
  out += ',';
  // U+FFFD has replaced the bad bytes in the first column, so the untouched text is encoded here
  // to keep them recoverable.
  if (!valid) out += base64(text);
}

class CsvWriter final : public RecordWriter {
 public:
  explicit CsvWriter(std::string_view digestName) : digestName_(digestName) {}

  void begin(std::string& out) override {
    out +=
        "path,path_base64,size,mtime,status,format,code,description,kind,basis,error,warning,"
        "container,member,member_base64,depth,evidence,evidence_detail,";
    if (!digestName_.empty()) {
      out += digestName_;
      out += ',';
    }
    out += "arg\r\n";
  }

  void write(const Record& record, std::string& out) const override {
    const bool recognized = record.status == Status::Recognized && record.format != nullptr;
    const bool member = record.depth > 0;
    appendRawText(record.path, out);
    out += ',';
    // An unknown size leaves the field empty, while a size of 0 is written as 0.
    if (record.size) out += std::to_string(*record.size);
    out += ',';
    if (record.mtime) out += rfc3339(*record.mtime);
    out += ',';
    out += statusName(record.status);
    out += ',';
    if (recognized) {
      appendField(record.format->shortName, out);
      out += ',';
      out += std::to_string(record.format->defaultLevel);
      out += ',';
      appendField(record.format->description, out);
      out += ',';
      out += kindName(record.format->kind);
      out += ',';
      appendField(utf8(record.basis), out);
    } else {
      // Four commas stand for five empty columns, format to basis; the comma that ends basis
      // follows for both branches.
      out += ",,,,";
    }
    out += ',';
    if (record.status == Status::Error) appendField(utf8(record.error), out);
    out += ',';
    appendField(utf8(record.warning), out);
    out += ',';
    if (member) {
      appendField(utf8(record.container), out);
      out += ',';
      appendRawText(record.member, out);
      out += ',';
      out += std::to_string(record.depth);
    } else {
      // Likewise three commas for the four member columns, container to depth.
      out += ",,,";
    }
    out += ',';
    out += evidenceName(record.evidence);
    out += ',';
    appendField(utf8(record.evidenceDetail), out);
    out += ',';
    if (!digestName_.empty()) {
      // Appended without quoting, so the digest must hold no comma, quote or line break.
      out += record.digest;
      out += ',';
    }
    out += std::to_string(record.arg);
    out += "\r\n";
  }

 private:
  static std::string utf8(std::string_view text) {
    bool valid = true;
    return toUtf8(text, valid);
  }

  std::string digestName_;
};

}  // namespace

std::unique_ptr<RecordWriter> makeCsvWriter(std::string_view digestName) {
  return std::make_unique<CsvWriter>(digestName);
}

}  // namespace zorvek::scan
