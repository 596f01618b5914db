// Real Windows executables through the binary: the self-extractor list
// decides every file that begins with "MZ", with the second read at 13,500.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/real_file.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

class RealExecutables : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealExecutables, GiveTheirLineAndExitCode) { expectRealFile(GetParam()); }

// Made by tests/fixtures/exe/make.sh. The PE stub's bytes 28 to 48 are
// zeros (reserved fields of the DOS header), so no header text holds, and no
// first-sample window holds a signature in any of them.
const RealFile kOwn[] = {
    // 3,584 bytes: too short for the second read.
    {"exe/plain.exe", "Not recognized.", 255},
    // The zip's local header is at 3,584; the second read (13,500 on) holds
    // only the rest of its stored member, the central directory (PK 01 02)
    // and the end record (PK 05 06), so no 50 4B 03 04 is found there.
    {"exe/zip-early.exe", "Not recognized.", 255},
    // The local header at 13,500 is the second sample's first byte, which a
    // window never counts; the zip has no other local header.
    {"exe/zip-at-13500.exe", "Not recognized.", 255},
    // The local header at 14,000 is 500 bytes into the second sample: the
    // 50 4B 03 04 window holds.
    {"exe/zip-late.exe", "Recognized as ZIP SFX executable (102).", 102},
};

INSTANTIATE_TEST_SUITE_P(Own, RealExecutables, ::testing::ValuesIn(kOwn), realFileTestName);

// Windows self-extractors from the test suite of another archive library
// (tests/fixtures/peer). They are PE programs, not DOS ones: bytes 28 to 48
// are zeros, no first-sample window holds its signature, and their archives
// begin far past the second sample (RAR at 98,816 and 316,928, 7z at
// 213,504), which holds none of the late signatures either.
const RealFile kPeer[] = {
    {"peer/7zip_sfx_pe.exe", "Not recognized.", 255},
    {"peer/rar_sfx.exe", "Not recognized.", 255},
    {"peer/rar5_sfx.exe", "Not recognized.", 255},
};

INSTANTIATE_TEST_SUITE_P(Peer, RealExecutables, ::testing::ValuesIn(kPeer), realFileTestName);

// One buffer serves the whole run: what a second read leaves in it never
// decides the next executable.
TEST(RealExecutables, WildcardRunGoesThroughEveryExecutable) {
  const std::string dir = std::filesystem::canonical(fixturePath("exe")).string();
  const BinaryRun run = runZorvek({"*.exe"}, dir);
  EXPECT_EQ(run.output, dir + "/plain.exe - Not recognized.\n" + dir +
                            "/zip-at-13500.exe - Not recognized.\n" + dir +
                            "/zip-early.exe - Not recognized.\n" + dir +
                            "/zip-late.exe - Recognized as ZIP SFX executable (102).\n");
  EXPECT_EQ(run.exitCode, 248);
}

}  // namespace
}  // namespace zorvek::testing
