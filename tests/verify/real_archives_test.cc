// The structure readers on real archives made by Debian's archivers and by
// other tools, on real files of this machine that only look like archives,
// and on damaged copies of the archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_reader.h"
#include "verify/verify.h"

namespace zorvek::verify {
namespace {

using verify::Evidence;

// What check() hands back: the recognizer's answer next to the verifier's, so that a test can tell
// a wrong identification from a wrong verdict. The name is an owned string and does not depend on
// the bytes that were checked.
struct Checked {
  std::string format;  // as the recognizer answered
  Outcome outcome;
};

// Identifies the bytes as zorvek does and verifies that answer.
Checked check(std::vector<std::uint8_t> bytes, const Limits& limits = {}) {
  // Has to come before the reader is built, because the move below takes the contents out of
  // bytes.
  const Identification id = identify(bytes);
  // The text in parentheses equals no format name in the tables below, so an unrecognized file
  // fails the format comparison and the failure message says why.
  if (!id) return {"(not recognized)", {}};
  MemoryReader reader(std::move(bytes));
  // The format verified is the one just recognized, not the one a test row expects. The braces
  // evaluate from left to right and the call finishes here, so the reader's counters are final by
  // the next line.
  Checked result{std::string(id.format->shortName), verifyFormat(*id.format, reader, limits)};
  // MemoryReader counts a read as past the end when offset plus length exceeds the file size. In a
  // 100-byte file, 8 bytes asked for at offset 96 reach 104: the walker gets 4 bytes and the count
  // goes up by one. This holds for damaged and contradicted files too, since a walker is expected
  // to compare with the size before it reads.
  EXPECT_EQ(reader.readsPastEnd, 0u) << "a walk asked for bytes past the end of the file";
  return result;
}

// One row of the tables below: a fixture path under tests/fixtures and what check() must answer
// for it. The pointers refer to string literals, so rows can be copied freely.
struct Case {
  const char* file;
  const char* format;
  Evidence evidence;
  // Matched anywhere in the text, so "member" accepts both "1 member" and "2 members". The blank
  // that ends "member 1 " keeps it from matching "member 10". An empty string would match every
  // detail and test nothing.
  const char* detail;  // a part of evidence_detail
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

// Holds no state; it only ties the rows of the three instantiations below to the one test body.
class RealFile : public testing::TestWithParam<Case> {};

TEST_P(RealFile, GetsItsEvidence) {
  const Case& c = GetParam();
  // A fixture that cannot be opened arrives as an empty vector without an error of its own, so a
  // wrong path shows up only in the expectations that follow.
  const Checked got = check(fixture(c.file));
  EXPECT_EQ(got.format, c.format);
  // Compared exactly, unlike the detail. NULIB, for one, must stay at Signature, because no
  // structure reader exists to raise it to Structure. The detail is printed on failure since it
  // holds the verifier's reason.
  EXPECT_EQ(got.outcome.evidence, c.evidence) << got.outcome.detail;
  EXPECT_NE(got.outcome.detail.find(c.detail), std::string::npos) << got.outcome.detail;
}

// Archives made by Debian's archivers (tests/fixtures/verify/make.sh).
INSTANTIATE_TEST_SUITE_P(
    DebianArchivers, RealFile,
    testing::Values(
        Case{"verify/two.zip", "ZIP", Evidence::Structure, "2 members"},
        Case{"verify/two_7z.zip", "ZIP", Evidence::Structure, "2 members"},
        Case{"verify/two_zip_sfx.exe", "ZIP-X", Evidence::Structure, "2 members"},
        Case{"verify/two.arj", "ARJ", Evidence::Structure, "2 members, header CRCs match"},
        Case{"verify/two_arj_sfx.exe", "ARJ-X", Evidence::Structure, "2 members, header CRCs"},
        Case{"verify/two_level0.lzh", "LHARC", Evidence::Structure, "2 members"},
        Case{"verify/two_level1.lzh", "LHARC", Evidence::Structure, "2 members"},
        Case{"verify/two_level2.lzh", "LHARC", Evidence::Structure, "2 members"},
        Case{"verify/stored.lzh", "LHARC", Evidence::Structure, "2 members"},
        Case{"verify/two_lha_sfx.exe", "LHA-X", Evidence::Structure, "2 members"},
        Case{"verify/two.arc", "ARC", Evidence::Structure, "2 members, header chain"},
        Case{"verify/two.cab", "CAB", Evidence::Structure, "2 members"},
        Case{"verify/two.tar.gz", "TGZ", Evidence::Structure, "tar header checksum matches"},
        Case{"verify/two_noname.tgz", "X1TGZ", Evidence::Structure, "tar header checksum"},
        Case{"verify/hello.txt.gz", "GZIP", Evidence::Structure, "CRC-32 and size match"},
        Case{"verify/two.shk", "NULIB", Evidence::Signature, "no structure reader for NULIB"}));

// Archives of other tools (tests/fixtures/peer/README.md).
INSTANTIATE_TEST_SUITE_P(
    OtherTools, RealFile,
    testing::Values(Case{"peer/cab_1.cab", "CAB", Evidence::Structure, "member"},
                    Case{"peer/cab_2.cab", "CAB", Evidence::Structure, "member"},
                    Case{"peer/cab_3.cab", "CAB", Evidence::Structure, "member"},
                    Case{"peer/compat_gzip_1.tgz", "TGZ", Evidence::Structure, "tar header"},
                    Case{"peer/compat_zip_1.zip", "ZIP", Evidence::Structure, "member"},
                    Case{"peer/lha_bugfix_0.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_header0.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_header1.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_header2.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_header3.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_lh0.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_lh6.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_lh7.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/lha_withjunk.lzh", "LHA", Evidence::Structure, "member"},
                    Case{"peer/rar.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/rar5_compressed.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/rar5_multiple_files.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/rar5_stored.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/rar_compress_normal.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/rar_unicode.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/rar_windows.rar", "RAR", Evidence::Structure, "member"},
                    Case{"peer/zip.zip", "ZIP", Evidence::Structure, "member"},
                    Case{"peer/zip_7z_deflate.zip", "ZIP", Evidence::Structure, "member"},
                    Case{"peer/zip_comment_stored_1.zip", "ZIP", Evidence::Structure, "member"},
                    Case{"peer/zip_jar.jar", "ZIP", Evidence::Structure, "member"},
                    Case{"peer/zip_msdos.zip", "ZIP", Evidence::Structure, "member"}));

// This machine's own files whose first bytes happen to be a signature.
INSTANTIATE_TEST_SUITE_P(
    FalsePositives, RealFile,
    testing::Values(
        Case{"verify/terminfo_vt100", "ARC", Evidence::Contradicted, "member 1 "},
        Case{"verify/man_gzip.1.gz", "X1TGZ", Evidence::Contradicted, "gzip stream holds no tar"},
        Case{"verify/lines_noname.gz", "X1TGZ", Evidence::Contradicted, "holds no tar"},
        Case{"verify/ha_text.txt", "HA", Evidence::Contradicted, "member 1 version unknown"}));

}  // namespace
}  // namespace zorvek::verify
