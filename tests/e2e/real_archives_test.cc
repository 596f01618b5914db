// Real archives written by real archivers, each run alone through the binary:
// the whole line and the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/real_file.h"
#include "support/run_binary.h"

namespace zorvek::testing {
namespace {

class RealArchives : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealArchives, GiveTheirFormatLineAndExitCode) { expectRealFile(GetParam()); }

// Made by tests/fixtures/archives/make.sh.
const RealFile kOwn[] = {
    {"archives/zip-stored.zip", "Recognized as ZIP archive (2).", 2},
    {"archives/zip-deflated.zip", "Recognized as ZIP archive (2).", 2},
    {"archives/zip-comment.zip", "Recognized as ZIP archive (2).", 2},
    {"archives/zip-7zip.zip", "Recognized as ZIP archive (2).", 2},
    // Byte 5 is the archiver version, 0x0B: below "2", so not ARJZ.
    {"archives/arj-m0.arj", "Recognized as ARJ archive (1).", 1},
    {"archives/arj-m1.arj", "Recognized as ARJ archive (1).", 1},
    {"archives/arj-m4.arj", "Recognized as ARJ archive (1).", 1},
    // The first member's method name decides: "0" to "3" is LHarc, "7" LHark.
    {"archives/lha-lh0.lzh", "Recognized as LHarc archive (5).", 5},
    {"archives/lha-lh1.lzh", "Recognized as LHarc archive (5).", 5},
    {"archives/lha-lh5.lzh", "Recognized as LHA archive (4).", 4},
    {"archives/lha-lh6.lzh", "Recognized as LHA archive (4).", 4},
    {"archives/lha-lh7.lzh", "Recognized as LHark archive (35).", 35},
    // The second byte is the first member's method: crunched 08 and stored 02
    // are ARC, squashed 09 is PKPAK.
    {"archives/arc-best.arc", "Recognized as ARC archive (8).", 8},
    {"archives/arc-stored.arc", "Recognized as ARC archive (8).", 8},
    {"archives/arc-squashed.arc", "Recognized as PKPAK archive (12).", 12},
    // gzip: 1F 8B 08 08 carries a name; ".tar" after its first byte is TGZ.
    // Without a name (gzip -n, or tar writing through a pipe) it is 1F 8B 08 00.
    {"archives/gzip-named.gz", "Recognized as GNU ZIP archive (7).", 7},
    {"archives/gzip-noname.gz", "Recognized as X1 .tar.gz archive (63).", 63},
    {"archives/notes.tar.gz", "Recognized as true .tar.gz archive (65).", 65},
    {"archives/tar-czf.tgz", "Recognized as X1 .tar.gz archive (63).", 63},
    {"archives/cabinet.cab", "Recognized as Cabinet archive (62).", 62},
    {"archives/cabinet-mszip.cab", "Recognized as Cabinet archive (62).", 62},
    {"archives/nufx.shk", "Recognized as NuLib archive (61).", 61},
};

INSTANTIATE_TEST_SUITE_P(Own, RealArchives, ::testing::ValuesIn(kOwn), realFileTestName);

// From the test suite of another archive library (tests/fixtures/peer).
const RealFile kPeer[] = {
    {"peer/cab_1.cab", "Recognized as Cabinet archive (62).", 62},
    {"peer/cab_2.cab", "Recognized as Cabinet archive (62).", 62},
    {"peer/cab_3.cab", "Recognized as Cabinet archive (62).", 62},
    // Stored name "test-split.tar.aa": ".tar" at file offset 20.
    {"peer/compat_gzip_1.tgz", "Recognized as true .tar.gz archive (65).", 65},
    {"peer/compat_zip_1.zip", "Recognized as ZIP archive (2).", 2},
    {"peer/zip.zip", "Recognized as ZIP archive (2).", 2},
    {"peer/zip_7z_deflate.zip", "Recognized as ZIP archive (2).", 2},
    {"peer/zip_comment_stored_1.zip", "Recognized as ZIP archive (2).", 2},
    {"peer/zip_jar.jar", "Recognized as ZIP archive (2).", 2},
    {"peer/zip_msdos.zip", "Recognized as ZIP archive (2).", 2},
    {"peer/lha_bugfix_0.lzh", "Recognized as LHA archive (4).", 4},
    // These begin with a directory member, method "-lhd-": LHA, whatever the
    // methods of the members after it (-lh6- and -lh7- among them).
    {"peer/lha_header0.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_header1.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_header2.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_header3.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_lh0.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_lh6.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_lh7.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/lha_withjunk.lzh", "Recognized as LHA archive (4).", 4},
    {"peer/rar.rar", "Recognized as RAR archive (3).", 3},
    {"peer/rar_compress_normal.rar", "Recognized as RAR archive (3).", 3},
    {"peer/rar_unicode.rar", "Recognized as RAR archive (3).", 3},
    {"peer/rar_windows.rar", "Recognized as RAR archive (3).", 3},
    {"peer/rar5_compressed.rar", "Recognized as RAR archive (3).", 3},
    {"peer/rar5_multiple_files.rar", "Recognized as RAR archive (3).", 3},
    {"peer/rar5_stored.rar", "Recognized as RAR archive (3).", 3},
    // No header row knows these beginnings (compress 1F 9D, "!<arch>", a tar
    // member name, "#mtree", 89 and 1,024 bytes of other data before a zip),
    // and their last eight bytes fit no trailer test.
    {"peer/compat_mac-1.tar.Z", "Not recognized.", 255},
    {"peer/iso.iso.Z", "Not recognized.", 255},
    {"peer/ar.ar", "Not recognized.", 255},
    {"peer/gtar_sparse_1_13.tar", "Not recognized.", 255},
    {"peer/mtree.mtree", "Not recognized.", 255},
    {"peer/zip_padded1.zip", "Not recognized.", 255},
    {"peer/zip_sfx", "Not recognized.", 255},
};

INSTANTIATE_TEST_SUITE_P(Peer, RealArchives, ::testing::ValuesIn(kPeer), realFileTestName);

}  // namespace
}  // namespace zorvek::testing
