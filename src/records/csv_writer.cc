#include <string>

#include "records/encoding.h"
#include "records/registry.h"
#include "records/utf8.h"
#include "records/writer.h"

namespace zorvek::scan {

namespace {

// `text` as valid UTF-8, each byte that begins no valid sequence as U+FFFD;
// false in `valid` when there was such a byte.
std::string toUtf8(std::string_view text, bool& valid) {
  valid = true;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (!takeUtf8Sequence(text, out)) valid = false;
  }
  return out;
}

// A spreadsheet takes a cell that begins with one of these for a formula:
// such a cell gets a leading ' inside its quotes, as OWASP advises against
// CSV injection (the raw name stays in the _base64 column when it has one).
bool looksLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void appendField(std::string_view text, std::string& out) {
  const bool formula = looksLikeFormula(text);
  if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  if (formula) out += '\'';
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
  if (!valid) appendBase64(text, out);
}

class CsvWriter final : public RecordWriter {
 public:
  explicit CsvWriter(std::string_view digestName) : digestName_(digestName) {}

  void begin(std::string& out) override {
    out +=
        "path,path_base64,size,mtime,status,format,code,description,kind,basis,puid,mime,"
        "extension_mismatch,error,warning,container,member,member_base64,depth,evidence,"
        "evidence_detail,structure_format,integrity,integrity_detail,magic_mime,magic,";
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
    if (record.size) out += std::to_string(*record.size);
    out += ',';
    if (record.mtime) out += rfc3339(*record.mtime).value_or("");
    out += ',';
    out += statusName(record.status);
    out += ',';
    if (recognized) {
      appendField(record.format->shortName, out);
      out += ',';
      out += std::to_string(record.format->code);
      out += ',';
      appendField(record.format->description, out);
      out += ',';
      out += kindName(record.format->kind);
      out += ',';
      appendField(utf8(record.basis), out);
      out += ',';
      out += record.puid;
      out += ',';
      out += registryMime(*record.format);
      out += ',';
      const auto mismatch = extensionMismatch(*record.format, nameOf(record));
      if (mismatch) out += *mismatch ? "true" : "false";
    } else {
      out += ",,,,,,,";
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
      out += ",,,";
    }
    out += ',';
    out += evidenceName(record.evidence);
    out += ',';
    appendField(utf8(record.evidenceDetail), out);
    out += ',';
    out += record.structureFormat;
    out += ',';
    out += integrityName(record.integrity);
    out += ',';
    appendField(utf8(record.integrityDetail), out);
    out += ',';
    appendField(utf8(record.magicMime), out);
    out += ',';
    appendField(utf8(record.magic), out);
    out += ',';
    if (!digestName_.empty()) {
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
