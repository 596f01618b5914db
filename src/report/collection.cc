/*
 * Turns a stream of records into the tallies, capped lists and groups of a report. add() first
 * fixes the record's place in walk order, then counts its side, outcome, format, folder and
 * digest; the const methods later sort those tallies into rows. Placing a member relies on the
 * top-level file remembered from an earlier call, so records have to arrive with members behind
 * their file. Comparisons break their ties down to the last field, so that hash table order and
 * arrival order do not show in the output.
 */
#include "report/collection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <tuple>

#include "records/digest.h"

namespace zorvek::report {

namespace {

// The value of a hex digit in either case, or -1, by which countDigest rejects malformed text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The directory part of a path as reached from its argument: "." for a
// bare name, "/" for a name right below the root.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int formatIndex(const Format* format) {
  // Levels are unique and below 256: one table from level to index.
  static const std::array<std::int16_t, 256> kByLevel = [] {
    std::array<std::int16_t, 256> byLevel{};
    // A zero would be a valid index, so levels that no format uses must hold -1.
    byLevel.fill(-1);
    const auto all = zorvek::formats();
    for (std::size_t i = 0; i < all.size(); ++i) {
      byLevel[all[i].code] = static_cast<std::int16_t>(i);
    }
    return byLevel;
  }();
  return format == nullptr ? -1 : kByLevel[format->code];
}

// Compares the argument first, then the top-level path, then the position within that file, and
// the full path last. Members thus stay beside their own file instead of being sorted by their
// names.
bool walkOrderLess(const Place& a, const Place& b) {
  if (a.arg != b.arg) return a.arg < b.arg;
  const std::string_view topA = a.top();
  const std::string_view topB = b.top();
  if (topA != topB) {
    if (scan::walkOrderLess(topA, topB)) return true;
    if (scan::walkOrderLess(topB, topA)) return false;
    // Different paths that the walk order ranks as equal still need a fixed order, or the sorted
    // lists would depend on arrival.
    return topA < topB;
  }
  if (a.within != b.within) return a.within < b.within;
  return a.path < b.path;
}

bool operator<(const ErrorEntry& a, const ErrorEntry& b) {
  if (walkOrderLess(a.place, b.place)) return true;
  if (walkOrderLess(b.place, a.place)) return false;
  return a.reason < b.reason;
}

bool operator<(const ContradictedEntry& a, const ContradictedEntry& b) {
  if (walkOrderLess(a.place, b.place)) return true;
  if (walkOrderLess(b.place, a.place)) return false;
  return std::tie(a.detail, a.format) < std::tie(b.detail, b.format);
}

std::size_t Collection::DigestKeyHash::operator()(const DigestKey& key) const {
  // A digest's bytes are uniform already: its first eight are a good hash.
  std::uint64_t value = 0;
  // Bytes beyond a short digest are zero in the key, so the copy is defined for any length. Keys
  // that differ only in name share a hash, and operator== tells them apart.
  std::memcpy(&value, key.bytes.data(), sizeof value);
  return static_cast<std::size_t>(value ^ key.length);
}

// One tally for each catalogue format, so an index from formatIndex can be used directly.
Collection::Collection(CollectionLimits limits)
    : limits_(limits),
      formats_(zorvek::formats().size()),
      errors_(limits.listEntries),
      contradicted_(limits.listEntries) {}

// Has side effects: a record of depth 0 becomes the file that following members are matched
// against, and its member counter restarts.
Place Collection::placeOf(const scan::Record& record) {
  Place place;
  place.path = record.path;
  if (record.depth == 0) {
    topArg_ = record.arg;
    topPath_ = record.path;
    topWithin_ = 0;
    place.arg = record.arg;
    place.topLength = static_cast<std::uint32_t>(record.path.size());
    return place;
  }
  // A member comes after its top-level file and shares its path up to a '#'.
  const bool below = record.path.size() > topPath_.size() &&
                     record.path.compare(0, topPath_.size(), topPath_) == 0 &&
                     record.path[topPath_.size()] == '#';
  if (below) {
    place.arg = topArg_;
    place.topLength = static_cast<std::uint32_t>(topPath_.size());
    place.within = ++topWithin_;
  } else {
    // A member without its file before it (records cut by hand): it stands
    // where its own path would.
    place.arg = record.arg;
    place.topLength = static_cast<std::uint32_t>(record.path.size());
  }
  return place;
}

void Collection::add(const scan::Record& record) {
  // Must run for every record, errors included, since it also updates the current top-level file.
  Place place = placeOf(record);
  const bool member = record.depth > 0;
  Side& side = member ? members_ : disk_;
  ++side.records;
  // An unknown size adds no bytes, though the record itself is counted.
  const std::uint64_t size = record.size.value_or(0);
  side.bytes += size;
  if (!record.warning.empty()) ++warnings_;

  const int index = record.status == scan::Status::Recognized ? formatIndex(record.format) : -1;
  // A disk image is a container the recognizer has no name for: its
  // integrity counts in the totals, though no format's row holds it.
  if (record.integrity != scan::Integrity::None) {
    ++integrity_[static_cast<std::size_t>(record.integrity) - 1];
  }
  if (record.status == scan::Status::Error) {
    ++side.errors;
    std::string reason = record.error;
    // The record's own error text wins; the fixed texts only fill in when it is empty.
    if (record.missing && reason.empty()) reason = "not found";
    if (reason.empty()) reason = "read error";
    // The place is copied, not moved, because countDigest still needs it below.
    errors_.offer({place, std::move(reason)});
  } else if (index < 0) {
    // Also takes a record marked as recognized whose format is null or not in the catalogue.
    ++side.notRecognized;
  } else {
    ++side.recognized;
    FormatTally& tally = formats_[static_cast<std::size_t>(index)];
    if (member) {
      ++tally.members;
      tally.memberBytes += size;
    } else {
      ++tally.files;
      tally.fileBytes += size;
    }
    if (record.evidence != scan::Evidence::None) {
      const auto evidence = static_cast<std::size_t>(record.evidence) - 1;
      ++tally.evidence[evidence];
      ++evidence_[evidence];
    }
    if (record.integrity != scan::Integrity::None) {
      ++tally.integrity[static_cast<std::size_t>(record.integrity) - 1];
    }
    if (record.evidence == scan::Evidence::Contradicted) {
      contradicted_.offer({place, record.format, record.evidenceDetail});
      const Format* shows =
          record.structureFormat.empty() ? nullptr : findFormat(record.structureFormat);
      // The second index is -1 when the structure names no format, so those answers form a group
      // of their own.
      ++contradictedGroups_[{index, formatIndex(shows)}];
    }
    if (!record.magicMime.empty()) {
      // Counts every second opinion, while the groups below take only those that speak against an
      // archive.
      ++secondOpinions_;
      if (isNonArchiveType(record.magicMime)) {
        SecondOpinionGroup& group = secondOpinionGroups_[{index, record.magicMime}];
        // A new group holds a default Place, which must not be compared; the count of zero tells
        // that case.
        if (group.count == 0 || walkOrderLess(place, group.first)) group.first = place;
        group.answer = record.format;
        group.mime = record.magicMime;
        ++group.count;
      }
    }
    countFolder(record, static_cast<std::uint16_t>(index));
  }
  // Outside the branches, so unrecognized records take part in the search for duplicates too.
  countDigest(record, place);
}

std::vector<ContradictedGroup> Collection::contradictedGroups() const {
  std::vector<ContradictedGroup> groups;
  const auto all = zorvek::formats();
  for (const auto& [key, count] : contradictedGroups_) {
    groups.push_back({&all[static_cast<std::size_t>(key.first)],
                      key.second < 0 ? nullptr : &all[static_cast<std::size_t>(key.second)],
                      count});
  }
  // The map yields its entries in key order and the sort is stable, so groups of equal count stay
  // in catalogue order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.count > b.count; });
  return groups;
}

std::vector<SecondOpinionGroup> Collection::secondOpinionGroups() const {
  std::vector<SecondOpinionGroup> groups;
  for (const auto& [key, group] : secondOpinionGroups_) groups.push_back(group);
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.count > b.count; });
  return groups;
}

bool isNonArchiveType(std::string_view mime) {
  // libmagic's names of archives, compressed streams, disk images and the
  // executables a self-extractor is.
  static constexpr std::array<std::string_view, 22> kArchiveWords{
      "octet-stream", "zip",  "rar",  "gzip", "arj",      "lha",       "lzh", "cab",
      "7z",           "tar",  "bzip", "xz",   "compress", "zoo",       "arc", "ace",
      "iso9660",      "cpio", "lzma", "zstd", "dosexec",  "msdownload"};
  if (mime.empty()) return false;
  for (const std::string_view word : kArchiveWords) {
    // Matches parts of a name: "application/x-7z-compressed" holds "7z" and gives false, while
    // "text/plain" matches nothing and gives true.
    if (mime.find(word) != std::string_view::npos) return false;
  }
  return mime != "application/vnd.microsoft.portable-executable";
}

void Collection::countFolder(const scan::Record& record, std::uint16_t formatIndex) {
  std::string folder = record.depth > 0 ? record.container : directoryOf(record.path);
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    // The cap stops new folders only; those already in the table go on counting.
    if (folders_.size() >= limits_.folders) {
      ++untrackedFolderArchives_;
      return;
    }
    it = folders_.emplace(std::move(folder), FolderTally{}).first;
  }
  FolderTally& tally = it->second;
  ++tally.archives;
  tally.bytes += record.size.value_or(0);
  // A linear search over the formats seen in this one folder; each appears once, with its count.
  const auto format = std::find_if(tally.formats.begin(), tally.formats.end(),
                                   [&](const auto& entry) { return entry.first == formatIndex; });
  if (format == tally.formats.end()) {
    tally.formats.emplace_back(formatIndex, 1);
  } else {
    ++format->second;
  }
}

void Collection::countDigest(const scan::Record& record, const Place& place) {
  // Every empty file has the same digest: that is no copy of anything.
  if (record.digest.empty() || record.size == std::uint64_t{0}) return;
  const auto digest = scan::digestNamed(record.digestName);
  if (!digest) return;
  DigestKey key;
  key.name = static_cast<std::uint8_t>(*digest);
  const std::string& hex = record.digest;
  // Refuses half bytes and anything longer than the key's 32 bytes, which keeps the writes below
  // in range.
  if (hex.size() % 2 != 0 || hex.size() / 2 > key.bytes.size()) return;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return;
    // "a7" gives 10 * 16 + 7 = 167.
    key.bytes[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  key.length = static_cast<std::uint8_t>(hex.size() / 2);
  // Counted before the cap is tested, so the total includes the digests left untracked.
  ++digested_;

  auto it = digests_.find(key);
  if (it == digests_.end()) {
    if (digests_.size() >= limits_.digests) {
      ++untrackedDigests_;
      return;
    }
    it = digests_.emplace(key, DigestTally{}).first;
  }
  DigestTally& tally = it->second;
  // Rises even when the path is not kept, so the count can exceed the number of paths.
  ++tally.count;
  std::vector<Place>& paths = tally.paths;
  const auto at =
      std::upper_bound(paths.begin(), paths.end(), place,
                       [](const Place& a, const Place& b) { return walkOrderLess(a, b); });
  // The group's size is its first record's in walk order: the same for all,
  // unless a file changed between its digest and its size.
  if (at == paths.begin()) tally.size = record.size.value_or(0);
  if (paths.size() < limits_.pathsPerDigest) {
    paths.insert(at, place);
  } else if (at != paths.end()) {
    paths.pop_back();
    paths.insert(at, place);
  }
}

std::vector<FolderRow> Collection::topFolders(std::size_t count) const {
  using Entry = std::unordered_map<std::string, FolderTally>::const_pointer;
  // Pointers to the map's entries spare copying each folder while sorting; they hold because
  // nothing here changes the map.
  std::vector<Entry> entries;
  entries.reserve(folders_.size());
  for (const auto& entry : folders_) entries.push_back(&entry);
  const auto before = [](Entry a, Entry b) {
    if (a->second.archives != b->second.archives) return a->second.archives > b->second.archives;
    if (scan::walkOrderLess(a->first, b->first)) return true;
    if (scan::walkOrderLess(b->first, a->first)) return false;
    // The last tie-break makes the order total, so the table's hash order cannot decide which
    // folders are shown.
    return a->first < b->first;
  };
  // Keeps the sort's middle iterator within the vector when fewer folders exist than were asked
  // for.
  const std::size_t shown = std::min(count, entries.size());
  std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(shown),
                    entries.end(), before);
  std::vector<FolderRow> rows;
  rows.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    FolderRow row{entries[i]->first, entries[i]->second.archives, entries[i]->second.bytes,
                  entries[i]->second.formats};
    std::sort(row.formats.begin(), row.formats.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    rows.push_back(std::move(row));
  }
  return rows;
}

DuplicateSummary Collection::duplicates(std::size_t groups) const {
  DuplicateSummary summary;
  summary.digested = digested_;
  summary.untracked = untrackedDigests_;
  struct Candidate {
    const DigestKey* key;
    const DigestTally* tally;
    bool operator<(const Candidate& b) const {
      const Place& first = tally->paths.front();
      const Place& other = b.tally->paths.front();
      if (walkOrderLess(first, other)) return true;
      if (walkOrderLess(other, first)) return false;
      // Two digests can share a first path, so the key itself settles the order.
      return std::tie(key->name, key->length, key->bytes) <
             std::tie(b.key->name, b.key->length, b.key->bytes);
    }
  };
  FirstInWalkOrder<Candidate> first(groups);
  for (const auto& [key, tally] : digests_) {
    if (tally.count < 2) continue;
    ++summary.groups;
    summary.extraCopies += tally.count - 1;
    // Three copies of 1000 bytes add 2 extra copies and 2000 extra bytes. The sums cover every
    // group, including those not shown.
    summary.extraBytes += (tally.count - 1) * tally.size;
    // The comparison reads the first path, so a tally without paths, as under a limit of 0, must
    // stay out.
    if (!tally.paths.empty()) first.offer({&key, &tally});
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (const Candidate& candidate : first.sorted()) {
    DuplicateGroup group;
    group.digestName = scan::digestName(static_cast<scan::Digest>(candidate.key->name));
    for (std::size_t i = 0; i < candidate.key->length; ++i) {
      // Written back from the raw bytes, so the text is lowercase even if the record's was not.
      group.digest += kHex[candidate.key->bytes[i] >> 4];
      group.digest += kHex[candidate.key->bytes[i] & 0xF];
    }
    group.count = candidate.tally->count;
    group.size = candidate.tally->size;
    group.paths = candidate.tally->paths;
    summary.shown.push_back(std::move(group));
  }
  return summary;
}

}  // namespace zorvek::report
