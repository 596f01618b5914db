/*
 * Checks the FAT reader on floppy and disk images, both as they were made and after bytes in a
 * copy are changed. Each test turns an image into a Listing with list, which opens it, walks the
 * members and reads each one right after it is named, then collects the warnings, fault and
 * damage. The damage tests share a helper that finds folder entries and FAT slots in a floppy
 * image, so that a case can break one link and leave the rest sound. Expected file contents are
 * computed here, not read from fixtures.
 */
#include "inside/fat_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "api/memory_reader.h"
#include "inside/fat_volume.h"
#include "support/run_binary.h"

namespace zorvek::inside {
namespace {

using Image = std::vector<std::uint8_t>;
using testing::fixturePath;

// A file that cannot be opened gives an empty image, which then fails the checks of the caller.
Image readFixture(const std::string& name) {
  std::ifstream in(fixturePath("inside/fat/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Image readGzipFixture(const std::string& name) {
  gzFile in = gzopen(fixturePath("inside/fat/" + name).c_str(), "rb");
  Image bytes;
  if (in == nullptr) return bytes;
  std::vector<std::uint8_t> chunk(1 << 16);
  int got = 0;
  // gzread returns 0 at the end and a negative number on an error. Both end the loop, so a broken
  // file gives the bytes read so far.
  while ((got = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  gzclose(in);
  return bytes;
}

// The files make.sh put in, made the same way.
std::string notesText() {
  std::string text;
  for (int i = 0; i < 50; ++i) {
    char line[64];
    // Each line is 48 bytes with its newline, so it fits the buffer, and the whole text is 2,400
    // bytes.
    std::snprintf(line, sizeof line, "line %02d: the quick brown fox jumps over the dog\n", i);
    text += line;
  }
  return text;
}

std::string bigBin() {
  std::string bytes;
  // i * 7 alone repeats after 256 bytes and would make all full clusters of 1,024 bytes alike.
  // Adding i / 251 makes them differ, so clusters read in the wrong order are noticed.
  for (int i = 0; i < 25661; ++i) bytes += static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

const std::string kHello = "hello, world\n";

struct Listed {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::int64_t> mtime;
  std::string note;
  std::string data;
  MemberCheck check;
};

struct Listing {
  std::vector<Listed> members;
  std::vector<std::string> warnings;
  std::string fault;
  std::string damage;
  // False when openFatImage refuses the image; the other fields are then empty.
  bool opened = false;
};

Listing list(const Image& image) {
  Listing listing;
  MemoryReader file(image);
  std::string error;
  auto reader = openFatImage(file, error);
  if (!reader) return listing;
  listing.opened = true;
  MemberInfo info;
  while (reader->next(info)) {
    // A fresh output for each member, read before next moves on.
    VectorOutput out;
    // The braces are evaluated from left to right and read comes last, so data starts empty and is
    // filled from out on the next line.
    Listed member{info.name, info.size.value_or(0), info.mtime, info.note, {}, reader->read(out)};
    member.data.assign(out.bytes().begin(), out.bytes().end());
    listing.members.push_back(std::move(member));
  }
  // Taken after the walk, so that whatever came up during next and read is included.
  listing.warnings = reader->warnings();
  listing.fault = reader->fault();
  listing.damage = reader->damage();
  return listing;
}

// The pointer goes into listing and is good only while that lives. A missing name gives nullptr.
const Listed* find(const Listing& listing, const std::string& name) {
  for (const Listed& m : listing.members) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

std::vector<std::string> names(const Listing& listing) {
  std::vector<std::string> out;
  for (const Listed& m : listing.members) out.push_back(m.name);
  return out;
}

TEST(FatImage, ListsTheFolderTreeInOrderAndReadsEveryFileBack) {
  struct Case {
    const char* image;
    std::vector<std::pair<std::string, std::string>> files;  // name, data
  };
  const std::vector<Case> cases{
      {"floppy360.img",
       {{"HELLO.TXT", kHello},
        {"GAMES/BIG.BIN", bigBin()},
        {"GAMES/OLD/ONE.TXT", "A"},
        {"DOCS/A long file name.txt", notesText()},
        {"empty.dat", kHello},
        {"EMPTY.TXT", ""}}},
      // FRAG.BIN fills a hole of six clusters and goes on after SECOND.TXT.
      {"floppy144.img",
       {{"FIRST.TXT", kHello},
        {"SECOND.TXT", kHello},
        {"FRAG.BIN", bigBin()},
        {"Archives of old games/GAME.ZIP", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const Listing listing = list(readFixture(c.image));
    ASSERT_TRUE(listing.opened);
    EXPECT_EQ(listing.fault, "");
    EXPECT_TRUE(listing.warnings.empty());
    // With equal counts and each expected name found below, an extra member cannot slip through.
    ASSERT_EQ(listing.members.size(), c.files.size());
    std::vector<std::string> expected;
    for (const auto& [name, data] : c.files) {
      const Listed* m = find(listing, name);
      ASSERT_NE(m, nullptr) << name;
      // With no checksum to compare, a sound file can only be NotChecked; Mismatch is kept for
      // trouble with its cluster chain.
      EXPECT_EQ(m->check.result, MemberCheck::Result::NotChecked) << name;
      EXPECT_EQ(m->check.detail, "a FAT stores no checksum") << name;
      EXPECT_EQ(m->check.decoded.end, DecodeResult::End::Complete) << name;
      EXPECT_EQ(m->note, "");
      EXPECT_EQ(m->data.size(), m->size) << name;
      // Empty data beside a size above 0 marks a file whose content is not spelled out in the
      // table, as for GAME.ZIP; its first bytes are looked at further down.
      if (!data.empty() || m->size == 0) {
        EXPECT_EQ(m->data, data) << name;
      }
      // 03:04:05 is stored to the even second before it.
      EXPECT_EQ(m->mtime, 1704164644) << name;
    }
  }
  // The folders' own order, a subfolder's files where its entry stands.
  EXPECT_EQ(
      names(list(readFixture("floppy360.img"))),
      (std::vector<std::string>{"GAMES/OLD/ONE.TXT", "GAMES/BIG.BIN", "DOCS/A long file name.txt",
                                "HELLO.TXT", "empty.dat", "EMPTY.TXT"}));
  const Listing floppy = list(readFixture("floppy144.img"));
  const Listed* zip = find(floppy, "Archives of old games/GAME.ZIP");
  ASSERT_NE(zip, nullptr);
  // The signature that starts a ZIP member, enough to show that the right cluster was read.
  EXPECT_EQ(zip->data.substr(0, 4), "PK\x03\x04");
}

TEST(FatImage, ReadsEachFatPartitionOfADiskUnderItsNumber) {
  const Image disk = readGzipFixture("disk.img.gz");
  ASSERT_FALSE(disk.empty());
  const Listing listing = list(disk);
  ASSERT_TRUE(listing.opened);
  // The prefix is the partition's number in the table and not a count of the volumes read, so the
  // third stays p3 although the second is skipped.
  EXPECT_EQ(names(listing),
            (std::vector<std::string>{"p1/DOS/COMMAND.COM", "p1/AUTOEXEC.BAT",
                                      "p3/GAMES/Long folder name/Big file.bin", "p3/ONE.TXT"}));
  EXPECT_EQ(find(listing, "p1/DOS/COMMAND.COM")->data, kHello);
  EXPECT_EQ(find(listing, "p1/AUTOEXEC.BAT")->data, notesText());
  EXPECT_EQ(find(listing, "p3/GAMES/Long folder name/Big file.bin")->data, bigBin());
  EXPECT_EQ(find(listing, "p3/ONE.TXT")->data, "A");
  EXPECT_EQ(listing.warnings,
            (std::vector<std::string>{"partition 2 (type 0x83) holds no FAT volume: not read"}));
}

TEST(FatImage, ReadsAFloppyOfEachDosSize) {
  for (const char* kb : {"160", "180", "320", "360", "720", "1200", "1440", "2880"}) {
    SCOPED_TRACE(kb);
    const Listing listing = list(readGzipFixture(std::string("size") + kb + ".img.gz"));
    ASSERT_EQ(listing.members.size(), 1U);
    EXPECT_EQ(listing.members[0].name, "SIZE.TXT");
    // The content names the size, so reading the wrong image would show.
    EXPECT_EQ(listing.members[0].data, std::string(kb) + " KB\n");
  }
}

TEST(FatImage, ReadsTheLogicalPartitionsBehindAnExtendedOne) {
  // Sector 0: one extended partition from sector 1. Its first record holds
  // a logical partition (the 360 KB floppy, from sector 2) and a link to a
  // second record, which links to itself.
  const Image floppy = readFixture("floppy360.img");
  const std::uint32_t floppySectors = static_cast<std::uint32_t>(floppy.size() / 512);
  // Three sectors beside the floppy: the partition table and the two extended boot records. With
  // 720 floppy sectors the second record is at sector 722.
  Image disk((3 + floppySectors) * 512, 0);
  auto entry = [&](std::size_t sector, int i, std::uint8_t type, std::uint32_t start,
                   std::uint32_t count) {
    // The table starts at offset 446 of its sector with 16 bytes an entry: type at 4, first sector
    // at 8 and sector count at 12. The sector ends with 55 AA.
    std::uint8_t* e = &disk[sector * 512 + 446 + 16 * i];
    e[4] = type;
    for (int b = 0; b < 4; ++b) {
      e[8 + b] = (start >> (8 * b)) & 0xFF;
      e[12 + b] = (count >> (8 * b)) & 0xFF;
    }
    disk[sector * 512 + 510] = 0x55;
    disk[sector * 512 + 511] = 0xAA;
  };
  const std::uint32_t second = 1 + floppySectors;  // relative to the extended partition
  entry(0, 0, 0x05, 1, 2 + floppySectors);
  // The start of a logical partition counts from its own record, so 1 here is sector 2 of the
  // disk.
  entry(1, 0, 0x01, 1, floppySectors);
  // The start of a link counts from the extended partition, so second is sector 1 + second of the
  // disk. The same number in the record there points back at itself.
  entry(1, 1, 0x05, second, 1);
  entry(1 + second, 1, 0x05, second, 1);
  std::copy(floppy.begin(), floppy.end(), disk.begin() + 2 * 512);
  const Listing listing = list(disk);
  ASSERT_TRUE(listing.opened);
  EXPECT_EQ(listing.members.size(), 6U);
  // Logical partitions are numbered from 5, after the four places of the main table.
  EXPECT_EQ(listing.members[0].name, "p5/GAMES/OLD/ONE.TXT");
  EXPECT_EQ(find(listing, "p5/GAMES/BIG.BIN")->data, bigBin());
  // The chain that runs back on itself is damage the listing tells of.
  const std::string loop =
      "the chain of extended boot records runs back to the extended boot "
      "record at sector " +
      std::to_string(1 + second) + ": the logical partitions from there on not read";
  EXPECT_EQ(listing.warnings, std::vector<std::string>{loop});
  EXPECT_EQ(listing.damage, loop);
}

TEST(FatImage, ADiskCutShortSaysWhichPartitionsAreMissing) {
  // disk.img cut inside its third partition (a FAT32 volume from sector
  // 8,496): the first is read, the cut one is damage, not "no FAT volume".
  Image disk = readGzipFixture("disk.img.gz");
  ASSERT_GT(disk.size(), 9000U * 512);
  // Leaves 504 sectors of the third partition: it starts inside the file but cannot end there.
  disk.resize(9000 * 512);
  const Listing listing = list(disk);
  ASSERT_TRUE(listing.opened);
  EXPECT_EQ(names(listing), (std::vector<std::string>{"p1/DOS/COMMAND.COM", "p1/AUTOEXEC.BAT"}));
  // The first warning is the one about partition 2, which holds no FAT volume; the cut partition
  // comes second.
  ASSERT_EQ(listing.warnings.size(), 2U);
  EXPECT_EQ(listing.warnings[1].rfind("partition 3 (type 0x0C) runs past the end of the file", 0),
            0U)
      << listing.warnings[1];
  // Only the cut counts as damage. A partition of another type is warned of but is nothing broken.
  EXPECT_EQ(listing.damage, listing.warnings[1]);
}

TEST(FatImage, OpensOnlyASoundVolumeThatFitsTheFile) {
  const Image floppy = readFixture("floppy360.img");
  EXPECT_TRUE(mayBeFatImage(floppy));
  EXPECT_TRUE(list(floppy).opened);

  struct Case {
    const char* what;
    std::function<void(Image&)> change;
  };
  // Each change spoils one thing in a copy of a good image, so a refusal can have only that cause.
  // The sector size is stored low byte first: 00 03 is 768.
  const std::vector<Case> cases{
      {"cut short", [](Image& i) { i.resize(i.size() - 512); }},
      {"bytes per sector 768", [](Image& i) { i[11] = 0x00, i[12] = 0x03; }},
      {"sectors per cluster 3", [](Image& i) { i[13] = 3; }},
      {"no reserved sector", [](Image& i) { i[14] = 0, i[15] = 0; }},
      {"three FATs", [](Image& i) { i[16] = 3; }},
      {"media byte 0x12", [](Image& i) { i[21] = 0x12; }},
      {"all zeros", [](Image& i) { std::fill(i.begin(), i.end(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = floppy;
    c.change(image);
    EXPECT_FALSE(list(image).opened);
  }
  // The head alone cannot tell that the file is cut short.
  EXPECT_TRUE(mayBeFatImage(std::span(floppy).first(512)));
  const Image disk = readGzipFixture("disk.img.gz");
  // The first sector of a partitioned disk is a table and not a volume, yet the quick test must
  // let it through.
  EXPECT_TRUE(mayBeFatImage(std::span(disk).first(512)));
}

// Where the parts of floppy360.img lie, for damaging a copy of it.
struct Damage {
  Image image = readFixture("floppy360.img");
  // Has to stand after image, since members are initialised in order. It is worked out before a
  // case changes anything, so the offsets stay those of the sound volume.
  FatGeometry g = *parseBootSector(image, image.size());

  // The offset of the entry whose 8.3 name is `name` in the folder area
  // that starts at `area`.
  std::size_t entry(std::size_t area, std::string_view name) const {
    // Looks through one cluster's length only, also in the root folder, so the entry must be among
    // the first ones.
    for (std::size_t at = area; at < area + g.clusterBytes; at += 32) {
      // Names are compared as they are stored, eight and three characters filled up with blanks
      // and no dot: "BIG     BIN". A shorter string would be read past its end.
      if (std::memcmp(&image[at], name.data(), 11) == 0) return at;
    }
    // Fails the test but returns a valid offset, so the code that goes on stays inside the image.
    ADD_FAILURE() << "no entry " << name;
    return area;
  }
  std::size_t root(std::string_view name) const { return entry(g.rootOffset, name); }
  std::uint32_t cluster(std::size_t entryAt) const {
    return image[entryAt + 26] | (image[entryAt + 27] << 8);
  }
  std::size_t folder(std::uint32_t cluster) const { return g.clusterOffset(cluster); }
  void setFat(std::uint32_t cluster, std::uint32_t value) {
    // FAT12 packs two 12-bit entries into three bytes, so cluster n starts at n + n / 2. Cluster 5
    // is at 7 and takes the high half of that byte and all of the next; cluster 4 is at 6 and
    // takes that byte and the low half of the next. The other half belongs to the neighbour and is
    // kept. Only the table at fatOffset is changed.
    std::uint8_t* p = &image[g.fatOffset + cluster + cluster / 2];
    if (cluster % 2 == 0) {
      p[0] = value & 0xFF;
      p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
      p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | ((value & 0x0F) << 4));
      p[1] = (value >> 4) & 0xFF;
    }
  }
  void setSize(std::size_t entryAt, std::uint32_t size) {
    // The file size is in the last four bytes of a 32-byte entry, low byte first.
    for (int i = 0; i < 4; ++i) image[entryAt + 28 + i] = (size >> (8 * i)) & 0xFF;
  }
  std::size_t games() const { return folder(cluster(root("GAMES      "))); }
  std::size_t big() const { return entry(games(), "BIG     BIN"); }
};

TEST(FatImage, ABrokenChainIsReadAsFarAsItIsSoundAndSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(Damage&)> change;
    const char* member;
    // The expected length is clusters * clusterBytes + bytes. In the first case the link from the
    // tenth cluster goes back to the third, so ten clusters of 1,024 bytes are read, 10,240 in
    // all. This counts on BIG.BIN lying in one unbroken row of clusters.
    std::size_t clusters;  // of the member's data read before the fault,
    std::size_t bytes;     // and bytes beyond them
    const char* fault;     // the start of the check's detail
    // Complete in one case: with the size set to 100 all 100 bytes are delivered, but the chain
    // goes on, so the check is still a Mismatch.
    DecodeResult::End end;
  };
  const std::vector<Case> cases{
      {"loops back to its third cluster",
       [](Damage& d) { d.setFat(d.cluster(d.big()) + 9, d.cluster(d.big()) + 2); }, "GAMES/BIG.BIN",
       10, 0, "cluster chain loops back to cluster", DecodeResult::End::Damaged},
      {"loops onto itself, size 4 GB",
       [](Damage& d) {
         d.setFat(d.cluster(d.big()), d.cluster(d.big()));
         d.setSize(d.big(), 0xFFFFFFFF);
       },
       "GAMES/BIG.BIN", 1, 0, "cluster chain loops back to cluster", DecodeResult::End::Damaged},
      {"points past the volume", [](Damage& d) { d.setFat(d.cluster(d.big()) + 4, 0xFF0); },
       "GAMES/BIG.BIN", 5, 0, "cluster chain leaves the volume at cluster 4080",
       DecodeResult::End::Damaged},
      {"meets a free cluster", [](Damage& d) { d.setFat(d.cluster(d.big()) + 1, 0); },
       "GAMES/BIG.BIN", 2, 0, "cluster chain meets free cluster", DecodeResult::End::Damaged},
      {"ends before the size", [](Damage& d) { d.setSize(d.root("HELLO   TXT"), 5000); },
       "HELLO.TXT", 1, 0, "cluster chain ends after 1 cluster (the size needs 5 clusters)",
       DecodeResult::End::Damaged},
      {"goes on past the size", [](Damage& d) { d.setSize(d.big(), 100); }, "GAMES/BIG.BIN", 0, 100,
       "cluster chain goes on past the size (the size needs 1 cluster)",
       DecodeResult::End::Complete},
      {"starts outside the volume", [](Damage& d) { d.image[d.root("HELLO   TXT") + 27] = 0x7F; },
       "HELLO.TXT", 0, 0, "first cluster", DecodeResult::End::Damaged},
  };
  const std::string big = bigBin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy of the image for each case, so that damage does not add up.
    Damage d;
    c.change(d);
    const Listing listing = list(d.image);
    ASSERT_EQ(listing.members.size(), 6U);
    const Listed* m = find(listing, c.member);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->check.result, MemberCheck::Result::Mismatch);
    EXPECT_EQ(m->check.detail.rfind(c.fault, 0), 0U) << m->check.detail;
    EXPECT_EQ(m->check.decoded.end, c.end);
    const std::size_t bytes = c.clusters * d.g.clusterBytes + c.bytes;
    ASSERT_EQ(m->data.size(), bytes);
    const std::string source = std::string(c.member) == "HELLO.TXT" ? kHello : big;
    // HELLO.TXT with a stated size of 5000 gives a full cluster, of which only the first 13 bytes
    // are its text. Beyond the source there is nothing to compare.
    EXPECT_EQ(m->data.substr(0, std::min(source.size(), bytes)),
              source.substr(0, std::min(source.size(), bytes)));
    // The other members are whole.
    EXPECT_EQ(find(listing, "GAMES/OLD/ONE.TXT")->data, "A");
  }
}

TEST(FatImage, AFolderThatRunsIntoItselfIsReadOnce) {
  struct Case {
    const char* what;
    std::function<void(Damage&)> change;
    std::vector<std::string> members;
    const char* warning;
  };
  const std::vector<Case> cases{
      {"OLD is GAMES",
       [](Damage& d) {
         // OLD gets the first cluster of GAMES and so contains itself. Its own cluster can no
         // longer be reached, which is why ONE.TXT is missing from the expected names, and BIG.BIN
         // must appear only once.
         const std::size_t old = d.entry(d.games(), "OLD        ");
         d.image[old + 26] = d.image[d.root("GAMES      ") + 26];
         d.image[old + 27] = d.image[d.root("GAMES      ") + 27];
       },
       {"GAMES/BIG.BIN", "DOCS/A long file name.txt", "HELLO.TXT", "empty.dat", "EMPTY.TXT"},
       "folder GAMES/OLD: its cluster"},
      {"the chain of GAMES loops",
       [](Damage& d) {
         const std::uint32_t games = d.cluster(d.root("GAMES      "));
         // The folder's only cluster names itself as the next one.
         d.setFat(games, games);
         // Fill its one cluster, so that the listing asks for the next.
         for (std::size_t at = d.games() + 4 * 32; at < d.games() + d.g.clusterBytes; at += 32) {
           // 0xE5 marks a deleted entry, which is passed over. A zero byte there would end the
           // folder before the loop is met. The first four entries are left alone.
           std::memcpy(&d.image[at], "\xE5UNUSED    ", 11);
         }
       },
       {"GAMES/OLD/ONE.TXT", "GAMES/BIG.BIN", "DOCS/A long file name.txt", "HELLO.TXT", "empty.dat",
        "EMPTY.TXT"},
       "folder GAMES: its chain runs into cluster"},
      {"DOCS has no cluster",
       [](Damage& d) {
         d.image[d.root("DOCS       ") + 26] = 0;
         d.image[d.root("DOCS       ") + 27] = 0;
       },
       {"GAMES/OLD/ONE.TXT", "GAMES/BIG.BIN", "HELLO.TXT", "empty.dat", "EMPTY.TXT"},
       "folder DOCS: its first cluster 0 is outside the volume: not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Damage d;
    c.change(d);
    const Listing listing = list(d.image);
    EXPECT_EQ(names(listing), c.members);
    ASSERT_EQ(listing.warnings.size(), 1U);
    EXPECT_EQ(listing.warnings[0].rfind(c.warning, 0), 0U) << listing.warnings[0];
  }
}

TEST(FatImage, FoldersNestedTooDeepAreNotRead) {
  // EMPTY.TXT made a folder DEEP, the first of 200 nested ones, each in a
  // free cluster of its own.
  Damage d;
  const std::uint32_t first = 100;
  // The last folder points at cluster 300, so that number too has to lie in the volume.
  ASSERT_LT(first + 200, d.g.lastCluster());
  const std::size_t deep = d.root("EMPTY   TXT");
  std::memcpy(&d.image[deep], "DEEP       ", 11);
  // 0x10 is the attribute that makes an entry a folder.
  d.image[deep + 11] = 0x10;
  d.image[deep + 26] = first & 0xFF;
  d.image[deep + 27] = first >> 8;
  // Each cluster holds one entry, a folder D whose first cluster is the next number, so the
  // nesting is a plain row of clusters.
  for (std::uint32_t c = first; c < first + 200; ++c) {
    std::uint8_t* e = &d.image[d.folder(c)];
    std::memcpy(e, "D          ", 11);
    e[11] = 0x10;
    e[26] = (c + 1) & 0xFF;
    e[27] = static_cast<std::uint8_t>((c + 1) >> 8);
    // 0xFFF ends a chain, so each folder is one cluster long and no loop is involved.
    d.setFat(c, 0xFFF);
  }
  const Listing listing = list(d.image);
  // Six members less EMPTY.TXT, which is now a folder.
  EXPECT_EQ(listing.members.size(), 5U);
  ASSERT_EQ(listing.warnings.size(), 1U);
  // The count of 128 is reached first: DEEP and 127 times "/D" make a path of only 258 bytes.
  EXPECT_NE(listing.warnings[0].find("is nested deeper than 128 folders or 2048 bytes: not read"),
            std::string::npos)
      << listing.warnings[0];
}

TEST(FatImage, AFat32RootWhoseChainLoopsIsReadOnce) {
  Image disk = readGzipFixture("disk.img.gz");
  const std::size_t base = 8496 * 512;  // p3
  ASSERT_GT(disk.size(), base);
  // Only the boot sector is passed, with the room from the start of the partition to the end of
  // the file as the size it has to fit.
  const FatGeometry g = *parseBootSector(std::span(disk).subspan(base, 512), disk.size() - base);
  ASSERT_EQ(g.bits, 32U);
  // The root's FAT entry points back at the root, its four reserved top
  // bits set (they are no part of the cluster number).
  const std::uint32_t entry = 0xF0000000 | g.rootCluster;
  for (int i = 0; i < 4; ++i) {
    // FAT32 entries are four bytes each, low byte first.
    disk[base + g.fatOffset + 4 * g.rootCluster + i] = (entry >> (8 * i)) & 0xFF;
  }
  // The root's one cluster filled up with deleted entries.
  const std::size_t root = base + g.clusterOffset(g.rootCluster);
  for (std::size_t at = root; at < root + g.clusterBytes; at += 32) {
    // Only unused entries are changed. Without a zero entry to end the folder, the listing has to
    // follow the chain and meets the loop.
    if (disk[at] == 0) disk[at] = 0xE5;
  }
  const Listing listing = list(disk);
  EXPECT_EQ(names(listing),
            (std::vector<std::string>{"p1/DOS/COMMAND.COM", "p1/AUTOEXEC.BAT",
                                      "p3/GAMES/Long folder name/Big file.bin", "p3/ONE.TXT"}));
  // The last warning, as the one about partition 2 comes before it.
  EXPECT_EQ(listing.warnings.back(),
            "root folder of p3: its chain runs into cluster 2, read already: the rest not read");
}

TEST(FatImage, NamesNeverClimbOrSplitAndKeepTheirOtherBytes) {
  Damage d;
  // "A long file name.txt": its second character (unit 2 of the last
  // entry before the short one) made '/'.
  const std::size_t docs = d.folder(d.cluster(d.root("DOCS       ")));
  const std::size_t shortAt = d.entry(docs, "ALONGF~1TXT");
  // The long name entry stands right before the short one, and its two-byte characters start at
  // offset 1, so the second character is at 3.
  d.image[shortAt - 32 + 3] = '/';
  // HELLO.TXT renamed "..", a file and not a folder link; empty.dat given a
  // control byte.
  std::memcpy(&d.image[d.root("HELLO   TXT")], "..         ", 11);
  // The second letter of EMPTY.TXT, which must come out unchanged.
  d.image[d.root("EMPTY   TXT") + 1] = 0x01;
  const Listing listing = list(d.image);
  EXPECT_EQ(names(listing), (std::vector<std::string>{"GAMES/OLD/ONE.TXT", "GAMES/BIG.BIN",
                                                      "DOCS/A_long file name.txt", "_..",
                                                      "empty.dat", "E\x01PTY.TXT"}));
  EXPECT_EQ(find(listing, "DOCS/A_long file name.txt")->note,
            "its name holds '/': each written as '_'");
  EXPECT_EQ(find(listing, "_..")->note, "its name is \"..\": written as \"_..\"");
  // The new name is for the listing only; the data are still found.
  EXPECT_EQ(find(listing, "_..")->data, kHello);
}

TEST(FatImage, AnOrphanedLongNameGivesWayToTheShortName) {
  Damage d;
  const std::size_t docs = d.folder(d.cluster(d.root("DOCS       ")));
  // Byte 13 of a long name entry is a checksum of the short name. Flipping all its bits is sure to
  // make it wrong, so the long name no longer belongs to the entry after it.
  d.image[d.entry(docs, "ALONGF~1TXT") - 32 + 13] ^= 0xFF;  // the checksum
  EXPECT_NE(find(list(d.image), "DOCS/ALONGF~1.TXT"), nullptr);
}

}  // namespace
}  // namespace zorvek::inside
