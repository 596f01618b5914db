#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records/record.h"
#include "report/walk_position.h"

namespace zorvek::report {

/// How much the collection keeps of its lists; the defaults keep a page of
/// a million records to a few MB and the builder's memory bounded.
struct CollectionLimits {
  /// Entries of each list of records (errors, contradicted answers).
  std::size_t listEntries = 500;
  /// Distinct folders whose archives are counted; the archives of later
  /// new folders are only counted as untracked.
  std::size_t folders = std::size_t{1} << 18;
  /// Distinct digests remembered for the duplicates; a digest first seen
  /// after the cap was reached is not looked at (the page says so).
  std::size_t digests = std::size_t{1} << 19;
  /// Paths kept for each digest (the first in walk order); at least 1.
  std::size_t pathsPerDigest = 5;
};

/// The records of one side: files on disk, or members inside containers.
struct Side {
  std::uint64_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t recognized = 0;
  std::uint64_t notRecognized = 0;
  std::uint64_t errors = 0;
};

/// Counts of one format; evidence indexed by Evidence minus one
/// (structure, contradicted, signature), integrity by Integrity minus one
/// (intact, damaged, unchecked).
struct FormatTally {
  std::uint64_t files = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t members = 0;
  std::uint64_t memberBytes = 0;
  std::array<std::uint64_t, 3> evidence{};
  std::array<std::uint64_t, 3> integrity{};
};

/// A record whose examination failed.
struct ErrorEntry {
  Place place;
  std::string reason;
  friend bool operator<(const ErrorEntry& a, const ErrorEntry& b);
};

/// A recognized record whose structure contradicted its signature: most
/// likely a coincidence.
struct ContradictedEntry {
  Place place;
  const Format* format = nullptr;
  std::string detail;
  friend bool operator<(const ContradictedEntry& a, const ContradictedEntry& b);
};

/// Answers of one format that their structure contradicts, by what the
/// structure shows them to be instead (nullptr: it does not tell).
struct ContradictedGroup {
  const Format* answer = nullptr;
  const Format* shows = nullptr;
  std::uint64_t count = 0;
};

/// Recognized answers whose second opinion (libmagic) is a type that is no
/// archive: ELF objects, Java classes, text.
struct SecondOpinionGroup {
  const Format* answer = nullptr;
  std::string mime;
  std::uint64_t count = 0;
  Place first;  // the first such record in walk order
};

/// True when libmagic's MIME type `mime` is no archive and no executable
/// that could carry one (application/octet-stream, its "unknown", is not
/// counted against an answer).
[[nodiscard]] bool isNonArchiveType(std::string_view mime);

/// A folder (a directory on disk, or a container for its members) and the
/// archives it directly holds.
struct FolderRow {
  std::string folder;
  std::uint64_t archives = 0;
  std::uint64_t bytes = 0;
  /// Its formats by catalogue index, the most frequent first.
  std::vector<std::pair<std::uint16_t, std::uint64_t>> formats;
};

/// Records of the same content: one digest, more than one path.
struct DuplicateGroup {
  std::string digestName;
  std::string digest;  // lowercase hex
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  /// The first paths in walk order; count - paths.size() more.
  std::vector<Place> paths;
};

/// What the duplicates come to, over every group.
struct DuplicateSummary {
  std::uint64_t groups = 0;
  /// Records beyond the first of each group, and their bytes.
  std::uint64_t extraCopies = 0;
  std::uint64_t extraBytes = 0;
  /// Records with a digest, and those of them not looked at (cap reached).
  std::uint64_t digested = 0;
  std::uint64_t untracked = 0;
  /// The first groups in walk order of their first path.
  std::vector<DuplicateGroup> shown;
};

/// The aggregates of a report, built one record at a time. Sums, exact
/// counts per folder and per digest (up to their caps) and capped lists of
/// the first entries in walk order: nothing depends on the order in which
/// records arrive, except, once a cap of folders or digests is reached,
/// which of them are counted.
class Collection {
 public:
  explicit Collection(CollectionLimits limits = {});

  /// Takes one record; members must come after their top-level file.
  void add(const scan::Record& record);

  [[nodiscard]] const Side& disk() const { return disk_; }
  [[nodiscard]] const Side& members() const { return members_; }
  /// By catalogue index (the order of formats()).
  [[nodiscard]] const std::vector<FormatTally>& formats() const { return formats_; }
  /// Records with each evidence, indexed as FormatTally::evidence.
  [[nodiscard]] const std::array<std::uint64_t, 3>& evidence() const { return evidence_; }
  /// Containers with each integrity, indexed as FormatTally::integrity.
  [[nodiscard]] const std::array<std::uint64_t, 3>& integrity() const { return integrity_; }
  [[nodiscard]] std::uint64_t warnings() const { return warnings_; }
  /// Records that carried a digest.
  [[nodiscard]] std::uint64_t digested() const { return digested_; }
  [[nodiscard]] const FirstInWalkOrder<ErrorEntry>& errors() const { return errors_; }
  [[nodiscard]] const FirstInWalkOrder<ContradictedEntry>& contradicted() const {
    return contradicted_;
  }
  /// The contradicted answers by answer and by what the structure shows,
  /// the largest group first (ties in catalogue order).
  [[nodiscard]] std::vector<ContradictedGroup> contradictedGroups() const;
  /// Recognized answers whose second opinion is no archive, by answer and
  /// MIME type, the largest group first; and the records that had one.
  [[nodiscard]] std::vector<SecondOpinionGroup> secondOpinionGroups() const;
  [[nodiscard]] std::uint64_t secondOpinions() const { return secondOpinions_; }

  /// The `count` folders holding the most archives (ties in walk order).
  [[nodiscard]] std::vector<FolderRow> topFolders(std::size_t count) const;
  /// Distinct folders counted, and the archives left uncounted by the cap.
  [[nodiscard]] std::size_t folderCount() const { return folders_.size(); }
  [[nodiscard]] std::uint64_t untrackedFolderArchives() const { return untrackedFolderArchives_; }

  /// The duplicates, with the first `groups` groups in full.
  [[nodiscard]] DuplicateSummary duplicates(std::size_t groups) const;

  [[nodiscard]] const CollectionLimits& limits() const { return limits_; }

 private:
  struct FolderTally {
    std::uint64_t archives = 0;
    std::uint64_t bytes = 0;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> formats;
  };
  // A digest's raw bytes (at most 32: SHA-256), so the key needs no
  // allocation of its own.
  struct DigestKey {
    std::array<std::uint8_t, 32> bytes{};
    std::uint8_t length = 0;
    std::uint8_t name = 0;  // index into the digest names
    friend bool operator==(const DigestKey&, const DigestKey&) = default;
  };
  struct DigestKeyHash {
    std::size_t operator()(const DigestKey& key) const;
  };
  struct DigestTally {
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::vector<Place> paths;  // the first in walk order, sorted
  };

  [[nodiscard]] Place placeOf(const scan::Record& record);
  void countFolder(const scan::Record& record, std::uint16_t formatIndex);
  void countDigest(const scan::Record& record, const Place& place);

  CollectionLimits limits_;
  Side disk_;
  Side members_;
  std::vector<FormatTally> formats_;
  std::array<std::uint64_t, 3> evidence_{};
  std::array<std::uint64_t, 3> integrity_{};
  std::uint64_t warnings_ = 0;
  FirstInWalkOrder<ErrorEntry> errors_;
  FirstInWalkOrder<ContradictedEntry> contradicted_;
  // By catalogue index of the answer, then of what the structure shows
  // (-1: nothing), and by answer and MIME type.
  std::map<std::pair<int, int>, std::uint64_t> contradictedGroups_;
  std::map<std::pair<int, std::string>, SecondOpinionGroup> secondOpinionGroups_;
  std::uint64_t secondOpinions_ = 0;
  std::unordered_map<std::string, FolderTally> folders_;
  std::uint64_t untrackedFolderArchives_ = 0;
  std::unordered_map<DigestKey, DigestTally, DigestKeyHash> digests_;
  std::uint64_t digested_ = 0;
  std::uint64_t untrackedDigests_ = 0;

  // The top-level file that the members now arriving belong to.
  std::uint32_t topArg_ = 0;
  std::string topPath_;
  std::uint64_t topWithin_ = 0;
};

/// The catalogue index of a format (its place in formats()), or -1.
[[nodiscard]] int formatIndex(const Format* format);

}  // namespace zorvek::report
