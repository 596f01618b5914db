// Damaged copies of real archives, the limits of a walk, and a reader that
// fails: the evidence must say which.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "memory_reader.h"
#include "verify/verify.h"

namespace zorvek::verify {
namespace {

using verify::Evidence;
using Bytes = std::vector<std::uint8_t>;

// Runs one format's check on bytes in memory. The name must be one that findFormat knows, as its
// result is dereferenced.
Outcome verifyAs(std::string_view format, Bytes bytes, const Limits& limits = {}) {
  const Format* f = findFormat(format);
  EXPECT_NE(f, nullptr);
  MemoryReader reader(std::move(bytes));
  return verifyFormat(*f, reader, limits);
}

// keep must not exceed the size, or resize would add zeros instead of cutting.
Bytes cut(Bytes b, std::size_t keep) {
  b.resize(keep);
  return b;
}

// Inverting one bit guarantees a different byte: 0x01 becomes 0x41, and 0x41 becomes 0x01. at()
// throws when the offset is past the end.
Bytes flip(Bytes b, std::size_t at) {
  b.at(at) ^= 0x40;
  return b;
}

// An empty detail matches whatever text comes back, since find("") gives 0; such cases check the
// evidence alone.
struct Damage {
  const char* what;
  const char* format;
  Bytes bytes;
  const char* detail;  // a part of the detail
};

TEST(Damage, IsContradicted) {
  const Bytes arc = fixture("verify/two.arc");
  // The second member starts after the first one's 29-byte header and its data, whose size is
  // little-endian from offset 15. With bytes 0x10 and 0x01 the size is 272 and the second member
  // starts at 301. Two of the size bytes are used, so the first member must stay below 65536
  // bytes.
  const std::size_t arcSecond = 29 + (arc[15] | arc[16] << 8);
  const Bytes gz = fixture("verify/hello.txt.gz");
  const Bytes zip = fixture("verify/two.zip");
  const std::string_view zipText(reinterpret_cast<const char*>(zip.data()), zip.size());
  // Searched for rather than fixed, so the case survives a rebuilt fixture. The flip at +2 turns
  // the signature's 0x01 into 0x41.
  const std::size_t centralDirectory = zipText.find("PK\x01\x02");
  // Must stop here: npos + 2 wraps round to 1, and the flip would damage a different byte.
  ASSERT_NE(centralDirectory, std::string_view::npos);
  const Damage cases[] = {
      {"zip cut in half", "ZIP", cut(fixture("verify/two.zip"), 512),
       "end of central directory record missing or cut"},
      {"zip central directory", "ZIP", flip(zip, centralDirectory + 2), ""},
      {"cab cut", "CAB", cut(fixture("verify/two.cab"), 200), "cabinet size past the end"},
      {"rar cut", "RAR", cut(fixture("peer/rar.rar"), 100), ""},
      {"rar5 header", "RAR", flip(fixture("peer/rar5_multiple_files.rar"), 12), ""},
      {"arj main header", "ARJ", flip(fixture("verify/two.arj"), 12), "main header CRC mismatch"},
      {"arj header size below the fixed part", "ARJ",
       [] {
         // Sets the little-endian header size to exactly 5. A flipped bit could leave a size that
         // is still in range and fail for another reason.
         Bytes b = fixture("verify/two.arj");
         b[2] = 5;
         b[3] = 0;
         return b;
       }(),
       "main header size out of range"},
      {"arj cut", "ARJ", cut(fixture("verify/two.arj"), 600), "size past the end of the file"},
      {"arc second marker", "ARC", flip(arc, arcSecond), "member 2 header marker missing"},
      {"arc size", "ARC", flip(arc, 18), "member 1 size past the end of the file"},
      {"lha level 1 header", "LHARC", flip(fixture("verify/two_level1.lzh"), 12),
       "member 1 header checksum mismatch"},
      {"lha level 2 cut", "LHARC", cut(fixture("verify/two_level2.lzh"), 100),
       "member 2 header cut short"},
      {"gzip cut", "GZIP", cut(gz, gz.size() - 1), "gzip stream cut short"},
      {"tgz data", "TGZ", flip(fixture("verify/two.tar.gz"), 40), "gzip"},
      {"gzip trailing text", "GZIP",
       [&] {
         // The extra byte must not be zero, because zero padding after the stream is accepted.
         Bytes b = gz;
         b.push_back('x');
         return b;
       }(),
       "bytes after the gzip stream"},
  };
  for (const Damage& d : cases) {
    const Outcome out = verifyAs(d.format, d.bytes);
    // EXPECT rather than ASSERT, so one failing case does not hide those after it; d.what tells
    // them apart.
    EXPECT_EQ(out.evidence, Evidence::Contradicted) << d.what << ": " << out.detail;
    EXPECT_NE(out.detail.find(d.detail), std::string::npos) << d.what << ": " << out.detail;
  }
}

// A trailer that disagrees with the data is damage to the data: the file
// is still the gzip (or tar.gz) it says it is.
TEST(Damage, AGzipChecksumThatDiffersLeavesTheAnswer) {
  // A gzip file ends with eight bytes, the CRC-32 and then the data's size, four each. So size() -
  // 8 and size() - 6 fall in the CRC, and size() - 2 falls in the size.
  const Bytes gz = fixture("verify/hello.txt.gz");
  const Bytes tgz = fixture("verify/two.tar.gz");
  const Damage cases[] = {
      {"gzip CRC", "GZIP", flip(gz, gz.size() - 6), "CRC-32 does not match the data"},
      {"gzip size", "GZIP", flip(gz, gz.size() - 2), "size does not match the data"},
      {"tgz CRC", "TGZ", flip(tgz, tgz.size() - 8), "CRC-32 does not match the data"},
  };
  for (const Damage& d : cases) {
    const Outcome out = verifyAs(d.format, d.bytes);
    // The evidence stays at Structure while the detail still reports the mismatch, so both are
    // checked.
    EXPECT_EQ(out.evidence, Evidence::Structure) << d.what << ": " << out.detail;
    EXPECT_NE(out.detail.find(d.detail), std::string::npos) << d.what << ": " << out.detail;
  }
}

TEST(Damage, ZeroPaddingAfterGzipIsNoDamage) {
  // Only the value of the added bytes separates this from the trailing text case, which is
  // contradicted.
  Bytes b = fixture("verify/two.tar.gz");
  b.resize(b.size() + 300, 0);
  EXPECT_EQ(verifyAs("TGZ", b).evidence, Evidence::Structure);
}

// One walk that a limit must stop: the limit has to be lower than what the file needs, or the walk
// would end normally.
struct Stop {
  const char* format;
  const char* file;
  Limits limits;
  const char* detail;
};

// Each of these three helpers changes one field and leaves the others at their defaults, so the
// limit named in the detail can only be the one under test.
Limits members(std::uint64_t n) {
  Limits l;
  l.maxMembers = n;
  return l;
}
Limits bytes(std::uint64_t n) {
  Limits l;
  l.maxBytes = n;
  return l;
}
Limits expired() {
  Limits l;
  // A deadline already one second past stops the walk however fast the machine is.
  l.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  return l;
}

// A limit that stops a walk before its end leaves the signature alone as
// evidence, and says which limit it was.
TEST(Limits, StopTheWalkAndSayWhich) {
  // Both archives named "two" and limited to one member need a second step to trip the limit. For
  // TGZ the limit of 5000 counts decompressed bytes, as its detail says.
  const Stop cases[] = {
      {"ARJ", "verify/two.arj", members(1), "stopped at the member limit (1 members)"},
      {"ARC", "verify/two.arc", members(1), "member limit"},
      {"LHARC", "verify/two_level2.lzh", members(1), "member limit"},
      {"ZIP", "verify/two.zip", members(1), "member limit"},
      {"RAR", "peer/rar.rar", members(2), "member limit"},
      {"CAB", "verify/two.cab", members(1), "member limit"},
      {"ARJ", "verify/two.arj", bytes(100), "stopped at the byte limit (100 bytes)"},
      {"ARJ-X", "verify/two_arj_sfx.exe", bytes(3000), "byte limit"},
      {"ZIP", "verify/two.zip", bytes(100), "byte limit"},
      {"LHA", "peer/lha_lh6.lzh", bytes(64), "byte limit"},
      {"GZIP", "verify/hello.txt.gz", bytes(20), "byte limit"},
      {"TGZ", "verify/two.tar.gz", bytes(5000), "byte limit (5000 bytes decompressed)"},
      {"ARJ", "verify/two.arj", expired(), "stopped at the time limit"},
      {"ZIP", "verify/two.zip", expired(), "time limit"},
      {"TGZ", "verify/two.tar.gz", expired(), "time limit"},
  };
  for (const Stop& s : cases) {
    const Outcome out = verifyAs(s.format, fixture(s.file), s.limits);
    // Signature, not Contradicted: a walk that was stopped has found nothing wrong with the file.
    EXPECT_EQ(out.evidence, Evidence::Signature) << s.file << ": " << out.detail;
    EXPECT_NE(out.detail.find(s.detail), std::string::npos) << s.file << ": " << out.detail;
  }
}

// Pairs with the cases above: the same ARJ and ZIP files stop at 1 member but pass at 2, so the
// limit may trip only on a member beyond it.
TEST(Limits, TheLimitItselfIsEnough) {
  // Exactly as many members as the archive has: the walk reaches its end.
  EXPECT_EQ(verifyAs("ARJ", fixture("verify/two.arj"), members(2)).evidence, Evidence::Structure);
  EXPECT_EQ(verifyAs("ZIP", fixture("verify/two.zip"), members(2)).evidence, Evidence::Structure);
}

// Trusts the reader's own byte count instead of the outcome, so an overrun shows even when the
// evidence looks right.
TEST(Limits, NeverMoreBytesThanTheLimit) {
  for (const char* file : {"verify/two.arj", "verify/two.zip", "verify/two_arj_sfx.exe",
                           "verify/two_level0.lzh", "verify/two.tar.gz"}) {
    const Bytes b = fixture(file);
    const Identification id = identify(b);
    // Ends the test when nothing was identified, since id.format is dereferenced below.
    ASSERT_TRUE(id) << file;
    // With 0, not a single byte may be read; 1 and 64 catch a read that is made whole before the
    // limit is checked.
    for (std::uint64_t limit : {0, 1, 64, 700}) {
      // A new reader for each limit keeps the counts from adding up.
      MemoryReader reader(b);
      Limits l;
      l.maxBytes = limit;
      (void)verifyFormat(*id.format, reader, l);
      EXPECT_LE(reader.bytesRead, limit) << file;
    }
  }
}

// A failed read tells nothing about the content, so the evidence falls back to the signature and
// the detail names the failure.
TEST(ReaderFaults, AFailedReadOrSizeIsNoContradiction) {
  struct Fault {
    const char* format;
    const char* file;
    // Later numbers let the walk get under way before the failure, so ARJ is tried with both 1 and
    // 3.
    std::uint64_t failingRead;
  };
  const Fault faults[] = {
      {"ARJ", "verify/two.arj", 1},          {"ARJ", "verify/two.arj", 3},
      {"ARC", "verify/two.arc", 2},          {"ZIP", "verify/two.zip", 1},
      {"LHARC", "verify/two_level2.lzh", 1}, {"GZIP", "verify/hello.txt.gz", 1},
      {"HA", "verify/ha_text.txt", 1},
  };
  for (const Fault& f : faults) {
    MemoryReader reader(fixture(f.file));
    reader.failRead = f.failingRead;
    const Outcome out = verifyFormat(*findFormat(f.format), reader, {});
    EXPECT_EQ(out.evidence, Evidence::Signature) << f.format << ": " << out.detail;
    EXPECT_NE(out.detail.find("read failed at offset"), std::string::npos) << out.detail;

    // A separate reader, so that the size failure is not mixed with the failing read.
    MemoryReader noSize(fixture(f.file));
    noSize.failSize = true;
    EXPECT_EQ(verifyFormat(*findFormat(f.format), noSize, {}).detail,
              "the file's size could not be read");
  }
}

TEST(NoReader, RestsOnTheSignature) {
  for (const char* format : {"SQZ", "UC2", "ACE", "NULIB", "ZJR-X"}) {
    // The content is all zeros and matters to no format here: reads must stay 0, which shows that
    // the answer comes without touching the file.
    MemoryReader reader(Bytes(100, 0));
    const Outcome out = verifyFormat(*findFormat(format), reader, {});
    EXPECT_EQ(out.evidence, Evidence::Signature);
    EXPECT_EQ(out.detail, "no structure reader for " + std::string(format));
    EXPECT_EQ(reader.reads, 0u);
  }
}

}  // namespace
}  // namespace zorvek::verify
