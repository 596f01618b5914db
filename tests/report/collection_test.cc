/*
 * Feeds hand-made scan records to a Collection through add and compares its counts, lists and
 * rankings with figures worked out by hand. Each test builds its own collections, and limits go to
 * the constructor before the first record arrives. Kept errors and the paths of duplicates must
 * come out in walk order however the records arrived, while the caps on folders and digests go by
 * arrival; the tests pin down both behaviours.
 */
#include "report/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "records.h"

namespace zorvek::report {
namespace {

using testing::errorRecord;
using testing::fileRecord;
using testing::memberRecord;
using testing::withDigest;
using testing::withEvidence;

// Keeps the order of the entries, so comparing the result checks the sorting as well as the
// content. A member's path reads as its container, "#" and its own name, as in "z.zip#9.arj".
std::vector<std::string> paths(const std::vector<ErrorEntry>& entries) {
  std::vector<std::string> out;
  for (const ErrorEntry& entry : entries) out.push_back(entry.place.path);
  return out;
}

// The format's index doubles as its position in formats(), so the short name has to be one that
// findFormat knows. Callers get a reference, not a copy.
const FormatTally& tallyOf(const Collection& collection, std::string_view shortName) {
  return collection.formats()[static_cast<std::size_t>(formatIndex(findFormat(shortName)))];
}

TEST(Collection, CountsFilesAndMembersApart) {
  Collection collection;
  const scan::Record zip = fileRecord("d/a.zip", "ZIP", 1000);
  collection.add(zip);
  collection.add(memberRecord(zip, "inner.zip", "ZIP", 300));
  collection.add(memberRecord(zip, "notes.txt", "", 20));
  collection.add(withEvidence(fileRecord("d/b.arj", "ARJ", 50), scan::Evidence::Structure));
  collection.add(withEvidence(fileRecord("d/term", "ARC", 7), scan::Evidence::Contradicted, "x"));
  collection.add(fileRecord("d/c.txt", "", 5));
  collection.add(errorRecord("d/locked", "open: Permission denied"));

  // The unreadable file counts as a record and as an error, but adds no bytes and is neither
  // recognized nor unrecognized: 1000 + 50 + 7 + 5 = 1062 bytes, and 3 + 1 + 1 = 5 records.
  EXPECT_EQ(collection.disk().records, 5u);
  EXPECT_EQ(collection.disk().bytes, 1062u);
  EXPECT_EQ(collection.disk().recognized, 3u);
  EXPECT_EQ(collection.disk().notRecognized, 1u);
  EXPECT_EQ(collection.disk().errors, 1u);
  EXPECT_EQ(collection.members().records, 2u);
  EXPECT_EQ(collection.members().bytes, 320u);
  EXPECT_EQ(collection.members().recognized, 1u);

  const FormatTally& zipTally = tallyOf(collection, "ZIP");
  EXPECT_EQ(zipTally.files, 1u);
  EXPECT_EQ(zipTally.fileBytes, 1000u);
  EXPECT_EQ(zipTally.members, 1u);
  EXPECT_EQ(zipTally.memberBytes, 300u);
  // Slot 0 holds Structure and slot 1 Contradicted. Records without evidence enter no slot, which
  // is why the three slots below add up to 2 and not to the number of recognized files.
  EXPECT_EQ(tallyOf(collection, "ARJ").evidence[0], 1u);
  EXPECT_EQ(tallyOf(collection, "ARC").evidence[1], 1u);
  EXPECT_EQ(collection.evidence()[0] + collection.evidence()[1] + collection.evidence()[2], 2u);
  // Integrity is counted beside evidence, for the containers that carry it.
  scan::Record damaged = fileRecord("d/e.arj", "ARJ", 40);
  // Slot 1 is Damaged and slot 2, used further down, is Unchecked. The earlier ARJ file had no
  // integrity set, so it adds nothing to these counts.
  damaged.integrity = scan::Integrity::Damaged;
  collection.add(damaged);
  EXPECT_EQ(tallyOf(collection, "ARJ").integrity, (std::array<std::uint64_t, 3>{0, 1, 0}));
  EXPECT_EQ(collection.integrity(), (std::array<std::uint64_t, 3>{0, 1, 0}));
  // A disk image has no format, and its integrity counts all the same.
  scan::Record image = fileRecord("d/disk.img", "", 1474560);
  image.integrity = scan::Integrity::Unchecked;
  collection.add(image);
  EXPECT_EQ(collection.integrity(), (std::array<std::uint64_t, 3>{0, 1, 1}));
  ASSERT_EQ(collection.contradicted().sorted().size(), 1u);
  EXPECT_EQ(collection.contradicted().sorted()[0].place.path, "d/term");
  ASSERT_EQ(collection.errors().sorted().size(), 1u);
  EXPECT_EQ(collection.errors().sorted()[0].reason, "open: Permission denied");
}

// Top-level files with their members, in walk order; shards and merged runs
// hand over these groups in other orders, but never split one.
std::vector<std::vector<scan::Record>> errorGroups() {
  std::vector<std::vector<scan::Record>> groups;
  const auto container = [](std::string path, std::uint32_t arg) {
    scan::Record record = fileRecord(std::move(path), "ZIP", 10, arg);
    return record;
  };
  // Turns an ordinary member into a failed one after it is built, so it keeps the link to its
  // container that decides its place in walk order.
  const auto brokenMember = [](const scan::Record& parent, std::string name) {
    scan::Record record = memberRecord(parent, std::move(name), "", 1);
    record.status = scan::Status::Error;
    record.error = "damaged";
    return record;
  };
  // Argument 0: "b" then "b/c" then "b-d" (component order), then "z.zip" and
  // its members in their own order ("9" before "1" as they came).
  groups.push_back({errorRecord("b", "opendir: Permission denied")});
  // Comparing whole strings would put "b-d" before "b/c", because '-' is a smaller byte than '/'.
  // Comparing component by component puts "b" before "b-d", and so everything below "b" comes
  // first.
  groups.push_back({errorRecord("b/c", "read: Input/output error")});
  groups.push_back({errorRecord("b-d", "read: Input/output error")});
  const scan::Record zip = container("z.zip", 0);
  // The container itself is readable and must not appear among the errors; only its two members
  // do.
  groups.push_back({zip, brokenMember(zip, "9.arj"), brokenMember(zip, "1.arj")});
  groups.push_back({errorRecord("zz", "open: No such device")});
  // Argument 1 comes after everything of argument 0, whatever its paths.
  groups.push_back({errorRecord("a", "not found", 1)});
  return groups;
}

// Must match errorGroups entry for entry: six groups, but seven errors, since the group of "z.zip"
// brings two.
const std::vector<std::string> kErrorsInWalkOrder{"b",           "b/c", "b-d", "z.zip#9.arj",
                                                  "z.zip#1.arj", "zz",  "a"};

// An error that arrives late but comes early in walk order has to push out one already kept, or
// the list would depend on arrival. The generator has a fixed seed and runs on through the rounds,
// so each shuffle starts from the state the last one left.
TEST(Collection, KeepsTheFirstErrorsInWalkOrderWhateverTheOrderOfArrival) {
  std::vector<std::vector<scan::Record>> groups = errorGroups();
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(groups.begin(), groups.end(), random);
    // The capacities cover a list that is cut, one that is exactly full and one with room to
    // spare.
    for (const std::size_t capacity : {3u, 7u, 100u}) {
      CollectionLimits limits;
      limits.listEntries = capacity;
      Collection collection(limits);
      for (const auto& group : groups) {
        // Records inside a group are added in their given order. That order is the only thing that
        // puts "9.arj" before "1.arj", so shuffling single records would break the expected
        // result.
        for (const scan::Record& record : group) collection.add(record);
      }
      // With capacity 3 the list keeps "b", "b/c" and "b-d", has been offered 7 and reports a rest
      // of 4; with 100 it keeps all 7 and the rest is 0.
      const std::size_t kept = std::min(capacity, kErrorsInWalkOrder.size());
      const std::vector<std::string> expected(kErrorsInWalkOrder.begin(),
                                              kErrorsInWalkOrder.begin() + kept);
      EXPECT_EQ(paths(collection.errors().sorted()), expected) << "capacity " << capacity;
      EXPECT_EQ(collection.errors().offered(), kErrorsInWalkOrder.size());
      EXPECT_EQ(collection.errors().rest(), kErrorsInWalkOrder.size() - kept);
    }
  }
}

// A file counts towards its directory and a member towards its container, so "top/a.zip" is both
// an archive in "top" and a folder of its own. Rows are ranked by number of archives, largest
// first.
TEST(Collection, FoldersAreDirectoriesOrTheContainerOfMembers) {
  Collection collection;
  const scan::Record zip = fileRecord("top/a.zip", "ZIP", 100);
  collection.add(zip);
  collection.add(memberRecord(zip, "x.arj", "ARJ", 10));
  collection.add(memberRecord(zip, "y.arj", "ARJ", 20));
  collection.add(memberRecord(zip, "z.lzh", "LHA", 30));
  collection.add(fileRecord("top/b.arj", "ARJ", 5));
  collection.add(fileRecord("top/read.me", "", 5));  // not an archive: not counted
  collection.add(fileRecord("bare.zip", "ZIP", 1));
  collection.add(fileRecord("/root.zip", "ZIP", 1));
  collection.add(fileRecord("b/one.zip", "ZIP", 1));

  const std::vector<FolderRow> folders = collection.topFolders(10);
  ASSERT_EQ(folders.size(), 5u);
  // Three members of 10, 20 and 30 bytes make the 60 bytes here; the container's own 100 bytes
  // belong to "top".
  EXPECT_EQ(folders[0].folder, "top/a.zip");
  EXPECT_EQ(folders[0].archives, 3u);
  EXPECT_EQ(folders[0].bytes, 60u);
  using Count = std::pair<std::uint16_t, std::uint64_t>;
  const auto index = [](std::string_view name) {
    return static_cast<std::uint16_t>(formatIndex(findFormat(name)));
  };
  // Each pair is a format index and the number of archives of that format in the folder.
  EXPECT_EQ(folders[0].formats, (std::vector<Count>{{index("ARJ"), 2}, {index("LHA"), 1}}));
  EXPECT_EQ(folders[1].folder, "top");
  EXPECT_EQ(folders[1].archives, 2u);
  // One archive each: in walk order of the folder names ("/" has an empty
  // first component).
  EXPECT_EQ(folders[2].folder, "/");
  // A relative path without a directory is filed under ".", whereas "/root.zip" above goes under
  // "/".
  EXPECT_EQ(folders[3].folder, ".");
  EXPECT_EQ(folders[4].folder, "b");
  EXPECT_EQ(collection.topFolders(2).size(), 2u);
}

// The first two folders, "a" and "b", fill the cap. "a/2.zip" arrives after that and still counts,
// because its folder is already known; only "c" and "d" are turned away, one archive each.
TEST(Collection, FoldersBeyondTheCapAreCountedAsUntracked) {
  CollectionLimits limits;
  limits.folders = 2;
  Collection collection(limits);
  for (const char* path : {"a/1.zip", "b/1.zip", "c/1.zip", "a/2.zip", "d/1.zip"}) {
    collection.add(fileRecord(path, "ZIP", 1));
  }
  EXPECT_EQ(collection.folderCount(), 2u);
  EXPECT_EQ(collection.untrackedFolderArchives(), 2u);
  EXPECT_EQ(collection.topFolders(5)[0].archives, 2u);
}

TEST(Collection, DuplicatesShareADigestAndKeepTheirFirstPaths) {
  CollectionLimits limits;
  limits.pathsPerDigest = 2;
  Collection collection(limits);
  // Arrival order is not walk order; the first paths must still be a, b.
  collection.add(withDigest(fileRecord("c", "ZIP", 40), "aa"));
  collection.add(withDigest(fileRecord("z", "", 9), "bb"));
  collection.add(withDigest(fileRecord("a", "ZIP", 40), "aa"));
  // The member below shares content "aa" with "a" and "c", while its container has a digest of its
  // own. Copies inside archives are therefore compared with files on disk.
  const scan::Record holder = withDigest(fileRecord("b", "ZIP", 70), "cc");
  collection.add(holder);
  collection.add(withDigest(memberRecord(holder, "copy.zip", "ZIP", 40), "aa"));
  collection.add(withDigest(fileRecord("y", "", 9), "bb"));
  collection.add(withDigest(fileRecord("unique", "", 3), "dd"));
  collection.add(fileRecord("no-digest", "", 3));

  const DuplicateSummary summary = collection.duplicates(10);
  // The file without a digest is left out, and the digests seen once count here but form no group.
  EXPECT_EQ(summary.digested, 7u);
  EXPECT_EQ(summary.untracked, 0u);
  EXPECT_EQ(summary.groups, 2u);
  // One copy of each content is not extra: "aa" has 3 - 1 = 2 and "bb" has 2 - 1 = 1. In bytes
  // that is 2 * 40 + 9 = 89.
  EXPECT_EQ(summary.extraCopies, 3u);
  EXPECT_EQ(summary.extraBytes, 2u * 40 + 9);
  ASSERT_EQ(summary.shown.size(), 2u);
  const DuplicateGroup& first = summary.shown[0];
  // The helper fills the short digest up with zeros to 64 digits, the length of a SHA-256 in
  // hexadecimal.
  EXPECT_EQ(first.digest, "aa" + std::string(62, '0'));
  EXPECT_EQ(first.digestName, "sha256");
  EXPECT_EQ(first.count, 3u);
  // The count stays at 3 although only two paths are kept. "c" came first and is the one dropped,
  // since "a" and the member of "b" precede it in walk order.
  ASSERT_EQ(first.paths.size(), 2u);
  EXPECT_EQ(first.paths[0].path, "a");
  EXPECT_EQ(first.paths[1].path, "b#copy.zip");
  EXPECT_EQ(summary.shown[1].paths[0].path, "y");
  // The argument bounds how many groups are listed.
  EXPECT_EQ(collection.duplicates(1).shown.size(), 1u);
}

// "01" and "02" fill the cap, so the second "01" still finds its match. Both records with "03" are
// untracked, and although they are equal they make no group. All five still count as digested.
TEST(Collection, DigestsBeyondTheCapAreNotCompared) {
  CollectionLimits limits;
  limits.digests = 2;
  Collection collection(limits);
  for (const char* digest : {"01", "02", "03", "01", "03"}) {
    collection.add(withDigest(fileRecord(std::string("f") + digest, "", 1), digest));
  }
  const DuplicateSummary summary = collection.duplicates(10);
  EXPECT_EQ(summary.digested, 5u);
  EXPECT_EQ(summary.untracked, 2u);
  EXPECT_EQ(summary.groups, 1u);
}

}  // namespace
}  // namespace zorvek::report
