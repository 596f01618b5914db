/*
 * Turns a record into one JSON line by appending its fields in a fixed order, and rebuilds a
 * record from such a line. Writing is plain string appending, with the record's texts passing
 * through one escaping routine. Reading parses the whole line into a tree, then runs steps that
 * each take a group of fields. The steps share the record and their order matters: later ones use
 * the status and path that the first one set. What follows from the format, such as its code or
 * MIME type, is written but not read back.
 */
#include "records/record_json.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "records/digest.h"
#include "records/encoding.h"
#include "records/registry.h"
#include "records/utf8.h"

namespace zorvek::scan {

namespace {

// A JSON string: quotes, backslashes and every control character escaped
// (so no name can end a string, a line or a record early), each byte that
// is not part of valid UTF-8 written as U+FFFD.
void appendString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    // Most names are plain printable ASCII: copy each such run at once.
    std::size_t plain = 0;
    while (plain < text.size()) {
      const auto b = static_cast<unsigned char>(text[plain]);
      // Stops at whatever needs a closer look: control characters, DEL, the two characters JSON
      // escapes, and bytes of 0x80 and up.
      if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
      ++plain;
    }
    if (plain > 0) {
      out.append(text.substr(0, plain));
      text.remove_prefix(plain);
      continue;
    }
    const auto c = static_cast<unsigned char>(text.front());
    if (c >= 0x80) {
      // This call has to take at least one byte off the front of text, since the continue skips
      // the remove_prefix below and the loop would otherwise not end.
      takeUtf8Sequence(text, out);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    text.remove_prefix(1);
  }
  out += '"';
}

// Starts with a comma, so it cannot write an object's first field; appendJsonl writes "path" by
// hand for that reason. The name goes out unescaped and must need no escaping.
void appendField(std::string_view name, std::string& out) {
  out += ",\"";
  out += name;
  out += "\":";
}

// Presence is passed separately so that an empty text ("") stays distinct from null.
void appendTextOrNull(std::string_view text, bool present, std::string& out) {
  if (present) {
    appendString(text, out);
  } else {
    out += "null";
  }
}

}  // namespace

void appendJsonl(const Record& record, std::string& out) {
  // Both conditions are needed: the lines below dereference format wherever this is true.
  const bool recognized = record.status == Status::Recognized && record.format != nullptr;
  out += "{\"path\":";
  appendString(record.path, out);
  // Replacing bad bytes with U+FFFD loses them, so two different paths could look alike. The
  // base64 field keeps the exact bytes for reading back.
  if (!isValidUtf8(record.path)) {
    appendField("path_base64", out);
    out += '"';
    appendBase64(record.path, out);
    out += '"';
  }
  appendField("size", out);
  if (record.size) {
    out += std::to_string(*record.size);
  } else {
    out += "null";
  }
  appendField("mtime", out);
  // A time that rfc3339 cannot express becomes null, just like an unknown one.
  const auto mtime = record.mtime ? rfc3339(*record.mtime) : std::nullopt;
  appendTextOrNull(mtime.value_or(""), mtime.has_value(), out);
  appendField("status", out);
  appendString(statusName(record.status), out);
  appendField("format", out);
  appendTextOrNull(recognized ? record.format->shortName : "", recognized, out);
  appendField("code", out);
  out += recognized ? std::to_string(record.format->code) : "null";
  appendField("description", out);
  appendTextOrNull(recognized ? record.format->description : "", recognized, out);
  appendField("kind", out);
  appendTextOrNull(recognized ? kindName(record.format->kind) : "", recognized, out);
  appendField("basis", out);
  // Unlike puid below, an empty basis of a recognized record is written as "" and not as null.
  appendTextOrNull(record.basis, recognized, out);
  appendField("puid", out);
  appendTextOrNull(record.puid, recognized && !record.puid.empty(), out);
  const std::string_view mime = recognized ? registryMime(*record.format) : std::string_view{};
  appendField("mime", out);
  appendTextOrNull(mime, !mime.empty(), out);
  const auto mismatch =
      recognized ? extensionMismatch(*record.format, nameOf(record)) : std::nullopt;
  appendField("extension_mismatch", out);
  // Three outcomes: true or false where the extension could be judged, null where the record is
  // not recognized or the format has no extensions to compare with.
  out += mismatch ? (*mismatch ? "true" : "false") : "null";
  if (record.status == Status::Error) {
    appendField("error", out);
    appendString(record.error, out);
  }
  if (!record.warning.empty()) {
    appendField("warning", out);
    appendString(record.warning, out);
  }
  // Files on disk get none of these fields. readMemberFields relies on that: a missing depth means
  // depth 0.
  if (record.depth > 0) {
    appendField("container", out);
    appendString(record.container, out);
    appendField("member", out);
    appendString(record.member, out);
    // Checked apart from the path: a member with a clean name can sit in a container whose path is
    // not valid UTF-8, and then just path_base64 is written.
    if (!isValidUtf8(record.member)) {
      appendField("member_base64", out);
      out += '"';
      appendBase64(record.member, out);
      out += '"';
    }
    appendField("depth", out);
    out += std::to_string(record.depth);
  }
  if (record.evidence != Evidence::None) {
    appendField("evidence", out);
    appendString(evidenceName(record.evidence), out);
    appendField("evidence_detail", out);
    appendString(record.evidenceDetail, out);
    appendField("structure_format", out);
    appendTextOrNull(record.structureFormat, !record.structureFormat.empty(), out);
  }
  if (record.integrity != Integrity::None) {
    appendField("integrity", out);
    appendString(integrityName(record.integrity), out);
    appendField("integrity_detail", out);
    appendString(record.integrityDetail, out);
  }
  // One non-empty text is enough to write both fields; the other is then null.
  if (!record.magicMime.empty() || !record.magic.empty()) {
    appendField("magic_mime", out);
    appendTextOrNull(record.magicMime, !record.magicMime.empty(), out);
    appendField("magic", out);
    appendTextOrNull(record.magic, !record.magic.empty(), out);
  }
  if (!record.digestName.empty()) {
    // The algorithm's name is itself the field name, as in "sha256":"...". A null value says that
    // a digest was asked for but there is none.
    appendField(record.digestName, out);
    appendTextOrNull(record.digest, !record.digest.empty(), out);
  }
  appendField("arg", out);
  out += std::to_string(record.arg);
  out += "}\n";
}

namespace {

// The fields of one parsed line, by name.
class Fields {
 public:
  // Keeps a reference, so the parsed JSON must outlive this object.
  explicit Fields(const nlohmann::json& json) : json_(json) {}

  // A field of another type counts as absent, which is how the nulls of appendJsonl read back as
  // unset.
  [[nodiscard]] std::optional<std::string> text(const char* name) const {
    const auto it = json_.find(name);
    if (it == json_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }
  // A name's raw bytes: from its base64 field where there is one.
  [[nodiscard]] std::optional<std::string> raw(const char* name, const char* base64Name) const {
    // A base64 field that does not decode gives nothing. Falling back to the plain field would
    // pass off its U+FFFD characters as the real name.
    if (const auto encoded = text(base64Name)) return decodeBase64(*encoded);
    return text(name);
  }
  template <typename Number>
  [[nodiscard]] std::optional<Number> unsignedNumber(const char* name) const {
    const auto it = json_.find(name);
    // Negative numbers and fractions count as absent.
    if (it == json_.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<Number>();
  }
  // Returns a pointer even for a null value, and nullptr just for a missing field; readDigest
  // needs the difference.
  [[nodiscard]] const nlohmann::json* find(std::string_view name) const {
    const auto it = json_.find(name);
    return it == json_.end() ? nullptr : &*it;
  }

 private:
  const nlohmann::json& json_;
};

// Each step reads a group of fields into `record`; it returns the reason
// the line is no record, or "".

std::string readIdentity(const Fields& fields, Record& record) {
  const auto path = fields.raw("path", "path_base64");
  const auto status = fields.text("status");
  const auto arg = fields.unsignedNumber<std::uint32_t>("arg");
  if (!path || !status || !arg) return "a record needs path, status and arg";
  record.path = *path;
  record.arg = *arg;
  const auto named = statusNamed(*status);
  if (!named) return "unknown status \"" + *status + "\"";
  record.status = *named;
  return {};
}

std::string readFileFields(const Fields& fields, Record& record) {
  record.size = fields.unsignedNumber<std::uint64_t>("size");
  if (const auto mtime = fields.text("mtime")) {
    record.mtime = parseRfc3339(*mtime);
    // A null or missing mtime is accepted as unknown, but a text that does not parse refuses the
    // line.
    if (!record.mtime) return "mtime is not an RFC 3339 time";
  }
  return {};
}

std::string readAnswer(const Fields& fields, Record& record) {
  if (record.status == Status::Recognized) {
    const auto format = fields.text("format");
    // The short name alone identifies the format; the line's code, description and kind are not
    // compared with it.
    record.format = format ? findFormat(*format) : nullptr;
    if (record.format == nullptr) return "a recognized record needs a known format";
    record.basis = fields.text("basis").value_or("");
    // The record holds a view, and the string read here dies with this statement, so knownPuid
    // swaps it for the equal text in its tables. An unknown identifier becomes empty.
    record.puid = knownPuid(fields.text("puid").value_or(""));
  }
  record.error = fields.text("error").value_or("");
  record.warning = fields.text("warning").value_or("");
  return {};
}

std::string readMemberFields(const Fields& fields, Record& record) {
  const auto depth = fields.unsignedNumber<unsigned>("depth");
  if (!depth) return {};
  record.depth = *depth;
  const auto member = fields.raw("member", "member_base64");
  // An explicit depth of 0 is refused too, as appendJsonl leaves the field out for files on disk.
  if (record.depth == 0 || !member) return "a member record needs depth and member";
  record.member = *member;
  // The container's raw bytes are the path's, up to the '#' before the member.
  if (record.path.size() > record.member.size() &&
      record.path.compare(record.path.size() - record.member.size(), std::string::npos,
                          record.member) == 0) {
    // For "a.zip#DIR/B.ARJ" with member "DIR/B.ARJ", 15 - 9 - 1 leaves the 5 bytes "a.zip". The
    // path must be longer than the member, or this subtraction would wrap around. Taking the
    // container from the path matters because it has no base64 field of its own.
    record.container = record.path.substr(0, record.path.size() - record.member.size() - 1);
  } else {
    record.container = fields.text("container").value_or("");
  }
  return {};
}

void readEvidence(const Fields& fields, Record& record) {
  const auto evidence = fields.text("evidence");
  if (!evidence) return;
  record.evidence = verify::evidenceNamed(*evidence);
  record.evidenceDetail = fields.text("evidence_detail").value_or("");
  if (const auto shown = fields.text("structure_format")) {
    // Stores the catalogue's own name, since a view of the local string would dangle. A name that
    // is not in the catalogue leaves the field empty.
    if (const Format* format = findFormat(*shown)) record.structureFormat = format->shortName;
  }
}

void readIntegrity(const Fields& fields, Record& record) {
  const auto integrity = fields.text("integrity");
  if (!integrity) return;
  record.integrity = verify::integrityNamed(*integrity);
  record.integrityDetail = fields.text("integrity_detail").value_or("");
}

void readDigest(const Fields& fields, Record& record) {
  for (const std::string_view name : kDigestNames.names()) {
    if (name.empty()) continue;
    if (const nlohmann::json* digest = fields.find(name)) {
      // The view comes from the name table, not from the parsed line, so it stays valid after the
      // JSON is gone. It is set even when the digest is null, so writing the record again gives
      // the same field.
      record.digestName = name;
      if (digest->is_string()) record.digest = digest->get<std::string>();
    }
  }
}

}  // namespace

bool parseJsonl(std::string_view line, Record& record, std::string& error) {
  // Clears what an earlier line left in a reused record. After a failure the record may be partly
  // filled.
  record = Record{};
  // With exceptions off, a syntax error gives a discarded value, which is not an object and so
  // fails the next check.
  const auto json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    error = "not a JSON object";
    return false;
  }
  const Fields fields(json);
  // readIdentity must come first: readAnswer looks at the status and readMemberFields cuts the
  // container out of the path. The first reason given ends the parse.
  for (const auto step : {readIdentity, readFileFields, readAnswer, readMemberFields}) {
    if (std::string why = step(fields, record); !why.empty()) {
      error = std::move(why);
      return false;
    }
  }
  // The remaining groups are optional and have no way to refuse the line.
  readEvidence(fields, record);
  record.magicMime = fields.text("magic_mime").value_or("");
  record.magic = fields.text("magic").value_or("");
  readIntegrity(fields, record);
  readDigest(fields, record);
  return true;
}

}  // namespace zorvek::scan
