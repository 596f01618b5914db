// The header walkers of our own, on the formats no Debian library reads:
// real archives where a Debian archiver writes them, built ones where none
// does (ZOO, HA), cut and damaged copies, and LHA methods libarchive lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders.h"
#include "memory_reader.h"
#include "verify/header_readers.h"
#include "verify/readers.h"

namespace zorvek::verify {
namespace {

using verify::Evidence;

// Runs one walker of the reader table on the bytes.
Outcome walk(std::string_view format, std::vector<std::uint8_t> bytes, const Limits& limits = {},
             MemoryReader* seen = nullptr) {
  MemoryReader own(std::move(bytes));
  MemoryReader& reader = seen != nullptr ? *seen : own;
  if (seen != nullptr) seen->bytes_ = std::move(own.bytes_);
  const Format* f = findFormat(format);
  EXPECT_NE(f, nullptr) << format;
  Outcome out = verifyFormat(*f, reader, limits);
  EXPECT_EQ(reader.readsPastEnd, 0u) << format << ": read past the end of the file";
  return out;
}

Outcome walkWith(Outcome (*walker)(Source&), std::vector<std::uint8_t> bytes) {
  MemoryReader reader(std::move(bytes));
  const Limits limits;
  Source source(reader, limits);
  EXPECT_FALSE(source.open());
  return walker(source);
}

TEST(ZooWalk, BuiltArchiveWalksItsDirectoryChain) {
  const Outcome out = walk("ZOO", zooArchive(3, 100).data);
  EXPECT_EQ(out.evidence, Evidence::Structure) << out.detail;
  EXPECT_EQ(out.detail, "3 entries, directory chain to its end");
}

TEST(ZooWalk, ReadsTheDirectoryNotTheData) {
  MemoryReader reader({});
  const Outcome out = walk("ZOO", zooArchive(2, 1 << 20).data, {}, &reader);
  EXPECT_EQ(out.evidence, Evidence::Structure) << out.detail;
  EXPECT_LT(reader.bytesRead, 512u);
}

TEST(ZooWalk, Contradictions) {
  struct Fault {
    const char* what;
    void (*damage)(Bytes&);
    const char* detail;
  };
  const Fault faults[] = {
      {"check value", [](Bytes& b) { b.put32(28, 0); },
       "first-entry offset does not match its check value"},
      {"second tag", [](Bytes& b) { b.data[42 + 56 + 100] ^= 1; }, "entry 2 tag wrong"},
      {"method", [](Bytes& b) { b.data[42 + 5] = 7; }, "entry 1 method unknown"},
      {"chain turns back", [](Bytes& b) { b.put32(42 + 56 + 100 + 6, 42); },
       "entry 2 next entry not after it"},
      {"data past the end", [](Bytes& b) { b.put32(42 + 24, 1 << 20); },
       "entry 1 data past the end of the file"},
      {"name", [](Bytes& b) { std::fill_n(&b.data[42 + 38], 13, 'A'); },
       "entry 1 name not terminated"},
  };
  for (const Fault& f : faults) {
    Bytes b = zooArchive(2, 100);
    f.damage(b);
    const Outcome out = walk("ZOO", b.data);
    EXPECT_EQ(out.evidence, Evidence::Contradicted) << f.what << ": " << out.detail;
    EXPECT_EQ(out.detail, f.detail) << f.what;
  }
}

TEST(HaWalk, BuiltArchiveWalksEveryMember) {
  MemoryReader reader({});
  const Outcome out = walk("HA", haArchive(2, 1 << 20).data, {}, &reader);
  EXPECT_EQ(out.evidence, Evidence::Structure) << out.detail;
  EXPECT_EQ(out.detail, "2 members, methods and versions known");
  EXPECT_LT(reader.bytesRead, 4096u);
}

TEST(HaWalk, Contradictions) {
  struct Fault {
    const char* what;
    void (*damage)(Bytes&);
    const char* detail;
  };
  const Fault faults[] = {
      {"more members counted", [](Bytes& b) { b.data[2] = 3; }, "ends after member 2 of 3"},
      {"fewer members counted", [](Bytes& b) { b.data[2] = 1; }, "bytes after member 1"},
      {"method 7", [](Bytes& b) { b.data[4] = 0x27; }, "member 1 method unknown"},
      {"version 3", [](Bytes& b) { b.data[4] = 0x30; }, "member 1 version unknown"},
      {"size past the end", [](Bytes& b) { b.put32(5, 1 << 20); },
       "member 1 size past the end of the file"},
  };
  for (const Fault& f : faults) {
    Bytes b = haArchive(2, 10);
    f.damage(b);
    const Outcome out = walk("HA", b.data);
    EXPECT_EQ(out.evidence, Evidence::Contradicted) << f.what << ": " << out.detail;
    EXPECT_NE(out.detail.find(f.detail), std::string::npos) << f.what << ": " << out.detail;
  }
}

TEST(HaWalk, UnterminatedName) {
  Bytes b;
  b.text("HA").u16(1).u8(0x20).u32(0).u32(0).u32(0).u32(0).text("DOCS").u8(0).text("NOTE");
  const Outcome out = walk("HA", b.data);
  EXPECT_EQ(out.detail, "member 1 name not terminated");
}

// The own LHA walker on every real LHA archive (libarchive reads these
// first; the walker is what decides where libarchive gives up).
TEST(LhaWalk, EveryRealArchive) {
  for (const char* file :
       {"verify/two_level0.lzh", "verify/two_level1.lzh", "verify/two_level2.lzh",
        "verify/stored.lzh", "peer/lha_bugfix_0.lzh", "peer/lha_header0.lzh",
        "peer/lha_header1.lzh", "peer/lha_header2.lzh", "peer/lha_header3.lzh", "peer/lha_lh0.lzh",
        "peer/lha_lh6.lzh", "peer/lha_lh7.lzh", "peer/lha_withjunk.lzh"}) {
    const Outcome out = walkWith(readLhaHeaders, fixture(file));
    EXPECT_EQ(out.evidence, Evidence::Structure) << file << ": " << out.detail;
    EXPECT_NE(out.detail.find("header checksums match"), std::string::npos) << file;
  }
  const Outcome sfx = walkWith(readLhaSelfExtractorHeaders, fixture("verify/two_lha_sfx.exe"));
  EXPECT_EQ(sfx.detail, "2 members, header checksums match");
}

// Sets the method of every header of a level 0 or 2 archive and mends its
// checksum or CRC, as an archiver with that method would have written it.
std::vector<std::uint8_t> withMethod(std::vector<std::uint8_t> b, std::string_view method) {
  std::size_t at = 0;
  while (at < b.size() && b[at] != 0) {
    std::copy(method.begin(), method.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 2));
    const std::uint32_t packed = littleEndian(b, at + 7, 4);
    std::size_t length = 0;
    if (b[at + 20] == 0) {
      length = b[at] + 2u;
      std::uint8_t sum = 0;
      for (std::size_t i = 2; i < length; ++i) sum = static_cast<std::uint8_t>(sum + b[at + i]);
      b[at + 1] = sum;
    } else {
      length = littleEndian(b, at, 2);
      // The first extended header (type 0) holds the CRC-16.
      const std::size_t crcAt = at + 24 + 2 + 1;
      EXPECT_EQ(b[crcAt - 1], 0) << "no header CRC where expected";
      b[crcAt] = b[crcAt + 1] = 0;
      const std::uint16_t crc = crc16(std::span(b).subspan(at, length));
      b[crcAt] = static_cast<std::uint8_t>(crc);
      b[crcAt + 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    at += length + packed;
  }
  return b;
}

TEST(LhaWalk, MethodsLibarchiveDoesNotRead) {
  for (const char* file : {"verify/two_level0.lzh", "verify/two_level2.lzh"}) {
    const Outcome out = walk("LHA", withMethod(fixture(file), "-lhx-"));
    EXPECT_EQ(out.evidence, Evidence::Structure) << file << ": " << out.detail;
    EXPECT_NE(out.detail.find("2 members, header checksums match; libarchive:"), std::string::npos)
        << file << ": " << out.detail;
  }
}

TEST(LhaWalk, OtherArchiversOfTheFamily) {
  // Larc writes LHA's level 0 headers with methods of its own; LHark's
  // first member is -lh7-.
  for (const auto& [method, format] :
       {std::pair<std::string_view, std::string_view>{"-lz5-", "LRC"}, {"-lh7-", "LHK"}}) {
    const auto bytes = withMethod(fixture("verify/two_level0.lzh"), method);
    ASSERT_EQ(identify(bytes).format->shortName, format);
    const Outcome out = walk(format, bytes);
    EXPECT_EQ(out.evidence, Evidence::Structure) << format << ": " << out.detail;
    EXPECT_NE(out.detail.find("2 members"), std::string::npos) << out.detail;
  }
}

TEST(LhaWalk, ChecksumAndCrcMismatch) {
  auto level0 = fixture("verify/two_level0.lzh");
  level0[10] ^= 0x01;  // compressed size, under the checksum
  EXPECT_EQ(walk("LHARC", level0).detail, "member 1 header checksum mismatch");
  auto level2 = fixture("verify/two_level2.lzh");
  level2[15] ^= 0x01;  // time stamp, under the CRC
  EXPECT_EQ(walk("LHARC", level2).detail, "member 1 header CRC mismatch");
}

// A cut anywhere before the end leaves a walk that cannot reach its end
// marker, member count or trailer: never Structure. (LHA may end without
// its end marker, so a cut between members is a shorter archive there.)
TEST(OwnWalkers, EveryCutIsContradicted) {
  struct Whole {
    const char* format;
    std::vector<std::uint8_t> bytes;
  };
  const Whole wholes[] = {
      {"ARJ", fixture("verify/two.arj")},       {"ARC", fixture("verify/two.arc")},
      {"ZOO", zooArchive(2, 30).data},          {"HA", haArchive(2, 30).data},
      {"GZIP", fixture("verify/hello.txt.gz")}, {"TGZ", fixture("verify/two.tar.gz")},
  };
  for (const Whole& w : wholes) {
    ASSERT_FALSE(w.bytes.empty()) << w.format;
    EXPECT_EQ(walk(w.format, w.bytes).evidence, Evidence::Structure) << w.format;
    for (std::size_t cut = 0; cut < w.bytes.size(); ++cut) {
      std::vector<std::uint8_t> part(w.bytes.begin(),
                                     w.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      const Outcome out = walk(w.format, part);
      ASSERT_EQ(out.evidence, Evidence::Contradicted)
          << w.format << " cut at " << cut << ": " << out.detail;
    }
  }
}

}  // namespace
}  // namespace zorvek::verify

namespace zorvek::verify {
namespace {

TEST(ArcWalk, PakAndPkpakShareTheChain) {
  // The same member headers with the methods that PAK (crushed, 0A) and
  // PKPAK (squashed, 09) write first.
  for (const auto& [method, format] :
       {std::pair<std::uint8_t, std::string_view>{0x0A, "PAK"}, {0x09, "PKPAK"}}) {
    auto b = fixture("verify/two.arc");
    b[1] = method;
    ASSERT_EQ(identify(b).format->shortName, format);
    const Outcome out = walk(format, b);
    EXPECT_EQ(out.detail, "2 members, header chain to the end marker") << format;
  }
}

TEST(EveryReader, AnEmptyOrOneByteFileIsContradicted) {
  for (const ReaderRow& row : readerTable()) {
    for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x1A}}) {
      const Outcome out = walk(row.format, bytes);
      EXPECT_EQ(out.evidence, Evidence::Contradicted) << row.format << ": " << out.detail;
      EXPECT_FALSE(out.detail.empty()) << row.format;
    }
  }
}

}  // namespace
}  // namespace zorvek::verify
