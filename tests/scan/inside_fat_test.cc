// FAT disk images in the look inside: opened when the recognizer does not
// know them, their members' members read in turn, and their faults on the
// records.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api/memory_reader.h"
#include "scan/look_inside.h"
#include "support/run_binary.h"

namespace zorvek::scan {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
  const std::string path = zorvek::testing::fixturePath("inside/fat/" + name);
  if (!name.ends_with(".gz")) {
    const std::string text = zorvek::testing::readFile(path);
    return Bytes(text.begin(), text.end());
  }
  Bytes bytes;
  gzFile in = gzopen(path.c_str(), "rb");
  if (in == nullptr) return bytes;
  std::vector<std::uint8_t> chunk(1 << 16);
  int got = 0;
  while ((got = gzread(in, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  gzclose(in);
  return bytes;
}

struct Scan {
  Record top;
  std::vector<Record> members;
};

Scan scan(const std::string& path, const Bytes& bytes, const InsideOptions& options = {}) {
  Scan s;
  s.top.path = path;
  const Identification id = identify(bytes);
  s.top.status = id ? Status::Recognized : Status::NotRecognized;
  s.top.format = id.format;
  MemoryReader reader(bytes);
  lookInside(s.top, reader, options, s.members);
  return s;
}

// "path depth FORMAT" per member ("-" for not recognized).
std::vector<std::string> outline(const Scan& s) {
  std::vector<std::string> lines;
  for (const Record& r : s.members) {
    const std::string answer =
        r.status == Status::Recognized ? std::string(r.format->shortName) : "-";
    lines.push_back(r.path + ' ' + std::to_string(r.depth) + ' ' + answer);
  }
  return lines;
}

// The offset of the first folder entry named `name` (its 11 bytes of 8.3).
std::size_t entryOf(const Bytes& image, std::string_view name) {
  const auto at = std::search(image.begin(), image.end(), name.begin(), name.end());
  EXPECT_NE(at, image.end()) << name;
  return static_cast<std::size_t>(at - image.begin());
}

TEST(LookInsideFat, FloppiesAndPartitionsAreOpenedAndTheirMembersInTurn) {
  const Scan floppy = scan("floppy144.img", fixture("floppy144.img"));
  EXPECT_EQ(floppy.top.status, Status::NotRecognized);
  EXPECT_EQ(floppy.top.warning, "");
  EXPECT_EQ(
      outline(floppy),
      (std::vector<std::string>{
          "floppy144.img#FIRST.TXT 1 -", "floppy144.img#FRAG.BIN 1 -",
          "floppy144.img#SECOND.TXT 1 -", "floppy144.img#Archives of old games/GAME.ZIP 1 ZIP",
          "floppy144.img#Archives of old games/GAME.ZIP#GAME.ARJ 2 ARJ",
          "floppy144.img#Archives of old games/GAME.ZIP#GAME.ARJ#notes.txt 3 -"}));
  EXPECT_EQ(floppy.members[1].size, 25661U);
  EXPECT_EQ(floppy.members[1].mtime, 1704164644);

  const Scan disk = scan("disk.img", fixture("disk.img.gz"));
  EXPECT_EQ(outline(disk),
            (std::vector<std::string>{
                "disk.img#p1/DOS/COMMAND.COM 1 -", "disk.img#p1/AUTOEXEC.BAT 1 -",
                "disk.img#p3/GAMES/Long folder name/Big file.bin 1 -", "disk.img#p3/ONE.TXT 1 -"}));
  EXPECT_EQ(disk.top.warning, "partition 2 (type 0x83) holds no FAT volume: not read");
}

TEST(LookInsideFat, ABrokenChainWarnsOnItsMemberAndABrokenFolderOnTheImage) {
  Bytes image = fixture("floppy360.img");
  // HELLO.TXT claims 5,000 bytes of its one cluster.
  const std::size_t hello = entryOf(image, "HELLO   TXT");
  image[hello + 28] = 0x88;
  image[hello + 29] = 0x13;
  // GAMES/OLD starts at the cluster of GAMES: a folder inside itself.
  const std::size_t games = entryOf(image, "GAMES      ");
  const std::size_t old = entryOf(image, "OLD        ");
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(games + 26), 2,
              image.begin() + static_cast<std::ptrdiff_t>(old + 26));
  InsideOptions options;
  options.verify = true;
  const Scan s = scan("floppy360.img", image, options);
  EXPECT_EQ(outline(s),
            (std::vector<std::string>{"floppy360.img#GAMES/BIG.BIN 1 -",
                                      "floppy360.img#DOCS/A long file name.txt 1 -",
                                      "floppy360.img#HELLO.TXT 1 -", "floppy360.img#empty.dat 1 -",
                                      "floppy360.img#EMPTY.TXT 1 -"}));
  EXPECT_EQ(s.members[2].warning,
            "data damaged: cluster chain ends after 1 cluster (the size needs 5 clusters)");
  EXPECT_EQ(s.top.warning.rfind("folder GAMES/OLD: its cluster ", 0), 0U) << s.top.warning;
  EXPECT_EQ(s.top.integrity, verify::Integrity::Damaged);
  EXPECT_EQ(s.top.integrityDetail,
            "HELLO.TXT: cluster chain ends after 1 cluster (the size needs 5 clusters)");

  // A folder's fault alone makes the image damaged; a partition of another
  // kind does not.
  Bytes folderOnly = fixture("floppy360.img");
  std::copy_n(folderOnly.begin() + static_cast<std::ptrdiff_t>(games + 26), 2,
              folderOnly.begin() + static_cast<std::ptrdiff_t>(old + 26));
  const Scan folder = scan("floppy360.img", folderOnly, options);
  EXPECT_EQ(folder.top.integrity, verify::Integrity::Damaged);
  EXPECT_EQ(folder.top.integrityDetail.rfind("folder GAMES/OLD: its cluster ", 0), 0U);
  const Scan disk = scan("disk.img", fixture("disk.img.gz"), options);
  EXPECT_EQ(disk.top.integrity, verify::Integrity::Unchecked);
}

TEST(LookInsideFat, AMemberWhoseChainEndsEarlyGetsTheAnswerOfTheBytesThatCame) {
  // HELLO.TXT's one cluster holds the first 1,024 bytes of an ARC archive,
  // its entry the archive's whole size: the chain ends after that cluster,
  // and those bytes are an ARC as a file of their own would be.
  Bytes image = fixture("floppy360.img");
  const std::string text = zorvek::testing::readFile(
      zorvek::testing::fixturePath("inside-dos/arc-archives/methods.arc"));
  const Bytes arc(text.begin(), text.end());
  ASSERT_GT(arc.size(), 2048U);
  const std::size_t hello = entryOf(image, "HELLO   TXT");
  const std::string_view content = "hello, world";
  const auto data = std::search(image.begin(), image.end(), content.begin(), content.end());
  ASSERT_NE(data, image.end());
  std::copy_n(arc.begin(), 1024, data);
  for (int i = 0; i < 4; ++i) {
    image[hello + 28 + i] = static_cast<std::uint8_t>(arc.size() >> (8 * i));
  }
  InsideOptions options;
  options.verify = true;
  const Scan s = scan("floppy360.img", image, options);
  const auto member = std::find_if(s.members.begin(), s.members.end(),
                                   [](const Record& r) { return r.member == "HELLO.TXT"; });
  ASSERT_NE(member, s.members.end());
  EXPECT_EQ(member->status, Status::Recognized);
  ASSERT_NE(member->format, nullptr);
  EXPECT_EQ(member->format->shortName, "ARC");
  EXPECT_EQ(member->size, arc.size());  // as the folder entry states it
  EXPECT_EQ(member->evidence, Evidence::Signature);
  EXPECT_EQ(s.top.integrity, verify::Integrity::Damaged);
}

TEST(LookInsideFat, APartitionTableWithoutAFatVolumeIsNoContainer) {
  // Sector 0 of a disk with one Linux partition, and the file cut after it.
  Bytes disk(4096, 0);
  disk[446 + 4] = 0x83;
  disk[446 + 8] = 2;   // from sector 2
  disk[446 + 12] = 6;  // for 6 sectors
  disk[510] = 0x55;
  disk[511] = 0xAA;
  const Scan s = scan("disk.img", disk);
  EXPECT_TRUE(s.members.empty());
  EXPECT_EQ(s.top.warning, "");
}

// The built zorvek-scan over the fixture folder: the records by path.
std::map<std::string, nlohmann::json> scanFixtures() {
  int errors = -1;
  const std::string directory = zorvek::testing::fixturePath("inside/fat");
  const auto child = zorvek::testing::spawnBinary(
      ZORVEK_SCAN_BINARY, {"-j", "2", "-f", "jsonl", "--inside", "."},
      [&] { return chdir(directory.c_str()) == 0; }, &errors);
  const auto run = zorvek::testing::collectRun(child.pid, child.output, errors);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::map<std::string, nlohmann::json> records;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    if (record.contains("status")) records[record["path"].get<std::string>().substr(2)] = record;
  }
  return records;
}

TEST(LookInsideFat, TheCommandOpensImagesOnDiskAndInsideOtherContainers) {
  auto records = scanFixtures();
  EXPECT_EQ(records["floppy144.img#Archives of old games/GAME.ZIP#GAME.ARJ"]["format"], "ARJ");
  EXPECT_EQ(records["floppy360.img#DOCS/A long file name.txt"]["size"], 2400);
  // The disk inside its gzip stream: a FAT image two levels down.
  EXPECT_EQ(records["disk.img.gz#disk.img#p3/GAMES/Long folder name/Big file.bin"]["depth"], 2);
  EXPECT_EQ(records["size2880.img.gz#size2880.img#SIZE.TXT"]["size"], 8);
}

}  // namespace
}  // namespace zorvek::scan
