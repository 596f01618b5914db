/*
 * Answers questions about a format's registry entry: its PRONOM identifier, its MIME type and
 * whether a name's extension fits. Lookups go by the format's code, except that RAR's identifier
 * depends on a version read from the file's first bytes. The texts handed out are views of the
 * tables, so callers may keep them after their own input is gone.
 */
#include "records/registry.h"

#include <algorithm>

#include "catalogue/registry_table.h"

namespace zorvek::scan {

namespace {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `name` ends in '.' and `extension` ('#' matching one digit), case aside.
bool endsWithExtension(std::string_view name, std::string_view extension) {
  // Leaves room for the dot and keeps the subtractions below from wrapping.
  if (name.size() <= extension.size()) return false;
  const std::string_view tail = name.substr(name.size() - extension.size());
  if (name[name.size() - extension.size() - 1] != '.') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char c = lower(tail[i]);
    // The extension must be lowercase in the table, as just the name is lowered. With "r##",
    // "X.R05" matches: 'r' equals 'r', and '0' and '5' are digits.
    if (extension[i] == '#' ? (c < '0' || c > '9') : c != extension[i]) return false;
  }
  return true;
}

// The version that a RAR's own headers give: 50 for RAR 5's marker, the
// first file header's version needed to extract for the older one, 0 when
// they give none.
unsigned rarVersion(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kMarker[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
  if (head.size() < 8 || !std::equal(std::begin(kMarker), std::end(kMarker), head.begin())) {
    return 0;
  }
  if (head[6] == 0x01 && head[7] == 0x00) return 50;
  if (head[6] != 0x00) return 0;
  // Blocks from offset 7: CRC (2), type (1), flags (2), size (2); a file
  // header (type 0x74) holds UNP_VER at its offset 24.
  std::size_t at = 7;
  // The bound on at keeps the 7 header bytes inside head; the block count caps the search.
  for (int block = 0; block < 8 && at + 7 <= head.size(); ++block) {
    const unsigned type = head[at + 2];
    // Little-endian: bytes 0D 00 give 13, so a block at 7 is followed by one at 20.
    const std::size_t size = head[at + 5] | (head[at + 6] << 8);
    // A file header at 20 needs 45 bytes of head, for its version at index 44; with fewer, the
    // version is unknown.
    if (type == 0x74) return at + 25 <= head.size() ? head[at + 24] : 0;
    // A size below 7 would not even cover the block's own header, and 0 would keep the loop in
    // place.
    if (size < 7 || type < 0x72 || type > 0x7B) return 0;
    at += size;
  }
  return 0;
}

}  // namespace

bool puidNeedsHead(const Format& format) { return format.shortName == "RAR"; }

std::string_view registryPuid(const Format& format, std::span<const std::uint8_t> head) {
  const RegistryRow* row = registryRow(format.code);
  if (row == nullptr) return {};
  if (!puidNeedsHead(format)) return row->puid;
  const unsigned version = rarVersion(head);
  for (const RarPuid& rar : kRarPuids) {
    if (rar.version == version) return rar.puid;
  }
  // Reached when the table has no row for the version found.
  return {};
}

std::string_view registryMime(const Format& format) {
  const RegistryRow* row = registryRow(format.code);
  return row == nullptr ? std::string_view{} : row->mime;
}

// Returns the table's equal text, not the argument, so the result does not depend on the caller's
// string.
std::string_view knownPuid(std::string_view text) {
  if (text.empty()) return {};
  for (const RegistryRow& row : kArchiveRegistry) {
    if (row.puid == text) return row.puid;
  }
  for (const RegistryRow& row : kSfxRegistry) {
    if (row.puid == text) return row.puid;
  }
  for (const RarPuid& rar : kRarPuids) {
    if (rar.puid == text) return rar.puid;
  }
  return {};
}

std::optional<bool> extensionMismatch(const Format& format, std::string_view name) {
  const RegistryRow* row = registryRow(format.code);
  // An empty first slot means the format lists no extensions, so there is nothing to judge by.
  if (row == nullptr || row->extensions[0].empty()) return std::nullopt;
  const auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (const std::string_view extension : row->extensions) {
    // Unused slots are skipped, because an empty extension would match a name that ends in a dot.
    if (!extension.empty() && endsWithExtension(name, extension)) return false;
  }
  // A name without an extension also lands here and counts as a mismatch.
  return true;
}

}  // namespace zorvek::scan
