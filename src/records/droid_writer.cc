#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/encoding.h"
#include "records/registry.h"
#include "records/utf8.h"
#include "records/writer.h"

namespace zorvek::scan {

namespace {

// `text` as valid UTF-8, each byte that begins no valid sequence as U+FFFD.
std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8SequenceLength(text);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

// DROID quotes every field and doubles the quotes inside one. A field that
// a spreadsheet would take for a formula (= + - @, a tab or a carriage
// return first) begins with ' inside its quotes, as OWASP advises.
void appendQuoted(std::string_view text, std::string& out) {
  out += '"';
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    out += '\'';
  }
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A path as a URI's path: the bytes of names percent-encoded except the
// unreserved ones, so '!' (which separates a container from its member),
// '#', '%', spaces and every byte that is not ASCII are written as %XX.
void appendUriPath(std::string_view path, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
}

std::string_view lastName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a name as it is written, without its dot; "" for none.
std::string_view extensionOf(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

// DROID's time: local-time form without a zone; ours is UTC.
std::string droidTime(std::optional<std::int64_t> seconds) {
  if (!seconds) return {};
  std::string text = rfc3339(*seconds).value_or("");
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  return text;
}

// The scheme of a member's URI, after the container's format as DROID
// names the containers it opens ("zip:file:/a.zip!/b.txt").
std::string schemeOf(const Record& container) {
  if (container.status != Status::Recognized || container.format == nullptr) {
    std::string ext(extensionOf(lastName(container.depth > 0 ? container.member : container.path)));
    for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return ext.empty() ? "archive" : ext;
  }
  std::string_view name = container.format->shortName;
  if (name == "TGZ" || name == "X1TGZ") return "gzip";
  if (name.ends_with("-X")) name.remove_suffix(2);
  std::string scheme(name);
  for (char& c : scheme) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return scheme;
}

// One row of the export, its columns in DROID's order.
struct Row {
  std::uint64_t id = 0;
  std::uint64_t parent = 0;  // 0: none
  std::string uri;
  std::string filePath;
  std::string name;
  std::string method;
  std::string status;
  std::string size;
  std::string type;
  std::string ext;
  std::string modified;
  std::string mismatch;
  std::string hash;
  std::string count;
  std::string puid;
  std::string mime;
  std::string formatName;
};

void appendRow(const Row& row, std::string& out) {
  appendQuoted(std::to_string(row.id), out);
  for (const std::string* field : {&row.uri, &row.filePath, &row.name, &row.method, &row.status,
                                   &row.size, &row.type, &row.ext, &row.modified, &row.mismatch,
                                   &row.hash, &row.count, &row.puid, &row.mime, &row.formatName}) {
    if (field == &row.uri) {
      out += ',';
      appendQuoted(row.parent == 0 ? std::string() : std::to_string(row.parent), out);
    }
    out += ',';
    appendQuoted(*field, out);
  }
  out += ",\"\"\n";  // FORMAT_VERSION: the catalogue names no versions
}

class DroidWriter final : public RecordWriter {
 public:
  DroidWriter(std::string_view digestName, std::vector<std::string> roots)
      : digestName_(digestName), roots_(std::move(roots)) {}

  void begin(std::string& out) override {
    std::string hash(digestName_.empty() ? "md5" : digestName_);
    for (char& c : hash) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    out +=
        "\"ID\",\"PARENT_ID\",\"URI\",\"FILE_PATH\",\"NAME\",\"METHOD\",\"STATUS\",\"SIZE\","
        "\"TYPE\",\"EXT\",\"LAST_MODIFIED\",\"EXTENSION_MISMATCH\",\"" +
        hash +
        "_HASH\",\"FORMAT_COUNT\",\"PUID\",\"MIME_TYPE\",\"FORMAT_NAME\",\"FORMAT_VERSION\"\n";
  }

  bool ordered() const override { return true; }

  // Rows are numbered in the order written, and a member's parent is its
  // container's row: the records must come one at a time, in walk order.
  void write(const Record& record, std::string& out) const override {
    Row row;
    if (record.depth == 0) {
      members_.clear();
      row.parent = openFolders(record, out);
      row.id = ++last_;
      const std::string absolute = absolutePath(record.path);
      row.uri = "file:";
      appendUriPath(absolute, row.uri);
      row.filePath = shown(absolute);
    } else {
      row.id = ++last_;
      const auto parent = members_.find(record.container);
      const bool top = parent == members_.end();
      row.parent = top ? topId_ : parent->second.id;
      row.uri = (top ? topScheme_ : parent->second.scheme) + ':' +
                (top ? topUri_ : parent->second.uri) + "!/";
      appendUriPath(record.member, row.uri);
    }
    const std::string_view name = lastName(nameOf(record));
    row.name = shown(name);
    row.ext = shown(extensionOf(name));
    row.modified = droidTime(record.mtime);
    if (record.size) row.size = std::to_string(*record.size);
    row.hash = record.digest;
    const bool recognized = record.status == Status::Recognized && record.format != nullptr;
    row.status = record.status != Status::Error ? "Done" : record.missing ? "Not found" : "Error";
    row.type = recognized ? "Container" : "File";
    if (record.status != Status::Error) row.count = recognized ? "1" : "0";
    if (recognized) {
      row.method = "Signature";
      row.puid = record.puid;
      row.mime = registryMime(*record.format);
      row.formatName = record.format->description;
      const auto mismatch = extensionMismatch(*record.format, nameOf(record));
      row.mismatch = mismatch && *mismatch ? "true" : "false";
    } else if (record.status != Status::Error) {
      row.mismatch = "false";
    }
    appendRow(row, out);
    // What a later member needs of its container.
    if (record.depth == 0) {
      topId_ = row.id;
      topScheme_ = schemeOf(record);
      topUri_ = row.uri;
    } else {
      members_[record.path] = {row.id, row.uri, schemeOf(record)};
    }
  }

 private:
  struct Container {
    std::uint64_t id;
    std::string uri;
    std::string scheme;
  };
  struct Folder {
    std::string path;  // as reached
    std::uint64_t id;
  };

  static std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
  }

  // Writes a row for each folder between the record's argument and the
  // record that DROID would have listed and that is not yet open; returns
  // the id of the record's own folder (0 when it is an argument itself).
  std::uint64_t openFolders(const Record& record, std::string& out) const {
    std::string root = record.arg < roots_.size() ? roots_[record.arg] : std::string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The folders on the way: the argument (when the record lies below it),
    // then each folder below it down to the record's own.
    std::vector<std::string> wanted;
    if (!root.empty() && record.path.size() > root.size() &&
        record.path.compare(0, root.size(), root) == 0 &&
        (record.path[root.size()] == '/' || root == "/")) {
      wanted.push_back(root);
      std::size_t at = root == "/" ? 1 : root.size() + 1;
      for (std::size_t slash = record.path.find('/', at); slash != std::string::npos;
           slash = record.path.find('/', slash + 1)) {
        wanted.push_back(record.path.substr(0, slash));
      }
    }
    std::size_t keep = 0;
    while (keep < folders_.size() && keep < wanted.size() && folders_[keep].path == wanted[keep]) {
      ++keep;
    }
    folders_.resize(keep);
    for (std::size_t i = keep; i < wanted.size(); ++i) {
      Row row;
      row.id = ++last_;
      row.parent = folders_.empty() ? 0 : folders_.back().id;
      std::string absolute = absolutePath(wanted[i]);
      if (absolute.empty() || absolute.back() != '/') absolute += '/';
      row.uri = "file:";
      appendUriPath(absolute, row.uri);
      if (absolute.size() > 1) absolute.pop_back();  // "/" stays itself
      row.filePath = shown(absolute);
      // The folder's own name, also for an argument such as "." or "..".
      row.name = shown(lastName(absolute));
      row.status = "Done";
      row.type = "Folder";
      row.mismatch = "false";
      struct stat st {};
      if (::stat(wanted[i].c_str(), &st) == 0) row.modified = droidTime(st.st_mtim.tv_sec);
      appendRow(row, out);
      folders_.push_back({wanted[i], row.id});
    }
    return folders_.empty() ? 0 : folders_.back().id;
  }

  std::string digestName_;
  std::vector<std::string> roots_;
  mutable std::uint64_t last_ = 0;
  mutable std::vector<Folder> folders_;
  mutable std::uint64_t topId_ = 0;
  mutable std::string topScheme_;
  mutable std::string topUri_;
  mutable std::unordered_map<std::string, Container> members_;
};

}  // namespace

std::unique_ptr<RecordWriter> makeDroidWriter(std::string_view digestName,
                                              std::vector<std::string> roots) {
  return std::make_unique<DroidWriter>(digestName, std::move(roots));
}

}  // namespace zorvek::scan
