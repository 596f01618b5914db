/*
 * Feeds small made-up files to the archive header list and compares the name it reports. Three
 * tables of cases drive one parameterized test, which calls recognize once for each of the 256
 * byte values that may lie behind the file in the buffer. recognize lays out the buffer, tells the
 * Sample how many bytes are real, fills the text window from it and runs the list. The last two
 * tests go through examineFile on a fake platform instead and show for which files the list
 * decides.
 */
#include "recognizer/archive_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "recognizer/identify.h"
#include "support/fake_platform.h"
#include "support/sample_builder.h"

namespace zorvek {
namespace {

using namespace std::string_literals;
using testing::sampleOf;
using testing::SampleOf;

// recognize returns nullopt when no row holds, and value_or turns that into this empty name, so
// one comparison serves both outcomes. A row's expected name must therefore not be empty.
constexpr std::string_view kNone = "";

// Copies by length, so zero bytes inside the pattern are kept. No '.' filler follows, which gives
// files that end right behind their mark.
std::string bytes(const Pattern& p) {
  return std::string(reinterpret_cast<const char*>(p.bytes.data()), p.size);
}

// A file of '.' bytes: 0x2E satisfies no row on its own, so each case shows
// exactly the bytes it sets.
SampleOf file(std::size_t size = 32) { return sampleOf(size, '.'); }

// A method name "-lh?-" at file offset 2.
SampleOf lh(char method) { return file().put(2, "-lh"s + method + "-"); }

// A gzip member with the "name stored" flag and the name from file offset 10.
SampleOf gz(std::string_view name) {
  // Forty bytes leave room for the longest name used: abcdefghijkl.tar takes offsets 10 to 25 and
  // its closing zero 26. The letters before ".tar" set where it lands: a.tar puts it at 11 and
  // abcdefghijk.tar at 21, both TGZ, while at 10 and at 22 the answer is GZIP.
  return file(40)
      .put(0, hex("1F 8B 08 08"))
      .put(4, hex("00 00 00 00 00 03"))
      .put(10, name)
      .byte(10 + name.size(), 0x00);
}

// A file beginning 1A and then `second`.
SampleOf arc(unsigned char second) { return file().byte(0, 0x1A).byte(1, second); }

// Runs the list over `content` as a first sample whose buffer holds `guard`
// in every position past the file.
std::optional<std::string_view> recognize(const std::string& content, std::uint8_t guard) {
  // One array serves every call, so it still holds the previous file until it is filled again.
  static std::array<std::uint8_t, kSampleSize> buffer;
  // The fill has to come before the copy, or it would wipe out the content. A two-byte file then
  // has its own bytes at 0 and 1 and the guard from 2 on.
  buffer.fill(guard);
  // Longer content is cut to the sample size, which keeps the copy inside the array.
  const std::size_t count = std::min(content.size(), kSampleSize);
  std::memcpy(buffer.data(), content.data(), count);
  Sample sample(buffer);
  // This count is all that tells the file's bytes from the guard bytes, so it is set before the
  // window is filled from the sample.
  sample.setBytesRead(static_cast<std::int32_t>(count));
  // The list takes the same bytes in two forms, the raw sample and a window that starts at file
  // offset 0.
  TextWindow header;
  header.fillFromSample(sample, 0, TextWindow::kCapacity);
  return recognizeArchiveHeader(sample, header);
}

// One file and the answer it must give. The content is a string with its own length, so it may be
// empty or hold zero bytes.
struct HeaderCase {
  const char* name;
  std::string file;
  std::string_view expected;  // kNone: no row holds
};

// GoogleTest finds this function through the namespace of HeaderCase, so the two must stay
// together. Without it a failure would show the struct's raw bytes instead of the case name.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class ArchiveHeaderList : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ArchiveHeaderList, ReportsTheFirstRowThatHoldsWhateverFollowsTheFile) {
  const auto& c = GetParam();
  // Every guard value past the file's end must give the same answer: bytes
  // the file does not have never make a test hold, nor an "is not" test.
  for (int guard = 0; guard <= 0xFF; ++guard) {
    // For the two-byte file 60 EA one round puts 32 at offset 5, yet the answer must stay ARJ and
    // not become ARJZ. For 21 11 the guard 00 would complete the AIN mark, yet no row may hold.
    const auto got = recognize(c.file, static_cast<std::uint8_t>(guard));
    if (got.value_or(kNone) != c.expected) {
      ADD_FAILURE() << "guard 0x" << std::hex << guard << ": got \"" << got.value_or(kNone)
                    << "\", expected \"" << c.expected << "\"";
      // The first guard value that fails is enough; going on could report the same case up to 256
      // times.
      break;
    }
  }
}

// Near misses mark the edge of a row: a byte just outside a range, a mark one offset away, a file
// that ends too early. For ZOO, YAC, JAR and ACE the first copy of the mark decides. **ACE**ACE**
// put at 2 holds the ACE mark at 2 and at 7; only 7 would count, but 2 is found first, so no row
// holds. The LRC-X mark has 11 bytes: at 989 it ends on byte 999, the last of the first 1,000, and
// at 990 it would run over.
const HeaderCase kRows[] = {
    // 1: 60 EA, then byte 5 chooses.
    {"Arj_Byte5Is31", file().put(0, hex("60 EA")).byte(5, 0x31), "ARJ"},
    {"Arj_Byte5Is00", file().put(0, hex("60 EA")).byte(5, 0x00), "ARJ"},
    {"Arjz_Byte5Is32", file().put(0, hex("60 EA")).byte(5, 0x32), "ARJZ"},
    {"Arjz_Byte5IsFF", file().put(0, hex("60 EA")).byte(5, 0xFF), "ARJZ"},
    {"Arj_ByteFiveAbsentIsTheOtherwiseChoice", bytes(hex("60 EA")), "ARJ"},
    {"Arj_BytesSwapped", file().put(0, hex("EA 60")), kNone},
    {"Arj_AtOffsetOne", file().put(1, hex("60 EA")), kNone},
    // 2, 3
    {"Zip", file().put(0, hex("50 4B 03 04")), "ZIP"},
    {"Zip_FourthByte05", file().put(0, hex("50 4B 03 05")), kNone},
    {"Rar", file().put(0, "Rar!"), "RAR"},
    {"Rar_LowerCase", file().put(0, "rar!"), kNone},
    // 4: "-lh" at offset 2 and "-" at offset 6; byte 5, then bytes 20-21.
    {"Lha_Lh5", lh('5'), "LHA"},
    {"Lha_Lh4JustPastLharcRange", lh('4'), "LHA"},
    {"Lha_SlashJustBelowLharcRange", lh('/'), "LHA"},
    {"Lha_Byte5Is00", lh('\0'), "LHA"},
    {"Lharc_Lh0", lh('0'), "LHARC"},
    {"Lharc_Lh1", lh('1'), "LHARC"},
    {"Lharc_Lh3", lh('3'), "LHARC"},
    {"Lhk_Lh7", lh('7'), "LHK"},
    {"Lhk_Lh7WinsOverArxBytes", lh('7').put(20, hex("20 00")), "LHK"},
    {"Arx_Lh5With2000At20", lh('5').put(20, hex("20 00")), "ARX"},
    {"Arx_Lh0With2000At20", lh('0').put(20, hex("20 00")), "ARX"},
    {"Lha_Lh5With2001At20", lh('5').put(20, hex("20 01")), "LHA"},
    {"Lha_Lh5With2000At21", lh('5').put(21, hex("20 00")), "LHA"},
    {"Lha_Lh5ArxBytesCutOff", lh('5').byte(20, 0x20).str().substr(0, 21), "LHA"},
    {"Lha_Byte6NotDash", file().put(2, "-lh5x"), kNone},
    {"Lha_AtOffsetOne", file().put(1, "-lh5-"), kNone},
    {"Lha_UpperCase", file().put(2, "-LH5-"), kNone},
    // 5, 6: gzip with a stored name; the first ".tar" decides.
    {"Uc2", file().put(0, "UC2"), "UC2"},
    {"Uc2_AtOffsetOne", file().put(1, "UC2"), kNone},
    {"Tgz_TarAtOffset11", gz("a.tar"), "TGZ"},
    {"Tgz_TarAtOffset21", gz("abcdefghijk.tar"), "TGZ"},
    {"Gzip_TarAtOffset10", gz(".tar"), "GZIP"},
    {"Gzip_TarAtOffset22OutsideHeader", gz("abcdefghijkl.tar"), "GZIP"},
    {"Gzip_NoTar", gz("a.txt"), "GZIP"},
    {"Gzip_FirstTarAtOffset10", gz(".tar.tar"), "GZIP"},
    {"Gzip_FirstTarInsideHeaderFields", gz("a.tar").put(4, ".tar"), "GZIP"},
    {"Gzip_OnlyTheMark", bytes(hex("1F 8B 08 08")), "GZIP"},
    {"X1tgz_NoNameFlag", file().put(0, hex("1F 8B 08 00")), "X1TGZ"},
    {"X1tgz_NameFlagOff", gz("a.tar").byte(3, 0x00), "X1TGZ"},
    {"X1tgz_OnlyThreeBytes", bytes(hex("1F 8B 08")), "X1TGZ"},
    {"Gzip_OtherMethod", file().put(0, hex("1F 8B 09 08")), kNone},
    // 7, 8, 10: files beginning 1A, divided by their second byte.
    {"Arc_00", arc(0x00), "ARC"},
    {"Arc_08", arc(0x08), "ARC"},
    {"Pkpak_09", arc(0x09), "PKPAK"},
    {"Pak_0A", arc(0x0A), "PAK"},
    {"Pak_0B", arc(0x0B), "PAK"},
    {"Arc_0C", arc(0x0C), "ARC"},
    {"Arc_27", arc(0x27), "ARC"},
    {"Arc_28FitsNone", arc(0x28), kNone},
    {"Arc_FFFitsNone", arc(0xFF), kNone},
    {"Hyp_ST", arc('S').byte(2, 'T'), "HYP"},
    {"Hyp_HP", arc('H').byte(2, 'P'), "HYP"},
    {"Hyp_SP", arc('S').byte(2, 'P'), kNone},
    {"Hyp_StWithoutLeading1A", file().put(1, "ST"), kNone},
    {"Arc_TwoByteFile", bytes(hex("1A 08")), "ARC"},
    // 9, 11 - 21
    {"Ha", file().put(0, "HA"), "HA"},
    {"Ha_AtOffsetOne", file().put(1, "HA"), kNone},
    {"Sqz", file().put(0, "HLSQZ"), "SQZ"},
    {"Sqz_Truncated", file().put(0, "HLSQ"), kNone},
    {"Zoo", file().put(0, "ZOO 2.10 Archive.\x1A").put(18, hex("00 00 DC A7 C4 FD")), "ZOO"},
    {"Zoo_AtOffset19", file().put(19, hex("DC A7 C4 FD")), kNone},
    {"Zoo_AtOffset21", file().put(21, hex("DC A7 C4 FD")), kNone},
    {"Zoo_EarlierCopyHidesIt", file().put(3, hex("DC A7 C4 FD")).put(20, hex("DC A7 C4 FD")),
     kNone},
    {"Zoo_CutOffByFileEnd", file(23).put(20, hex("DC A7 C4")), kNone},
    {"Ain_11", file().put(0, hex("21 11 00")), "AIN"},
    {"Ain_14", file().put(0, hex("21 14 00")), "AIN"},
    {"Ain_10", file().put(0, hex("21 10 00")), kNone},
    {"Ain_15", file().put(0, hex("21 15 00")), kNone},
    {"Ain_ThirdByteNotZero", file().put(0, hex("21 12 01")), kNone},
    {"Bsa_BothMarks", file().put(0, hex("FF 42 53 47 00")).put(6, hex("FF 42 53 41 00")), "BSA"},
    {"Bsa_FirstMarkOnly", file().put(0, hex("FF 42 53 47 00")), kNone},
    {"Bsa_SecondMarkAtOffset7", file().put(0, hex("FF 42 53 47 00")).put(7, hex("FF 42 53 41 00")),
     kNone},
    {"Chz", file().put(0, "SCh"), "CHZ"},
    {"Chz_LowerCase", file().put(0, "Sch"), kNone},
    {"Cdc", file().put(0, hex("76 FF")).byte(14, 0x00), "CDC"},
    {"Cdc_Byte14Is01", file().put(0, hex("76 FF")).byte(14, 0x01), kNone},
    {"Cdc_Byte14Absent", bytes(hex("76 FF")) + std::string(12, '.'), kNone},
    {"Hap", file().put(0, hex("91 33 48 46")), "HAP"},
    {"Hpk", file().put(0, "HPAK"), "HPK"},
    {"Pac", file().put(0, "DSIGDCC"), "PAC"},
    {"Jrc", file().put(0, "JRchive"), "JRC"},
    {"Lim", file().put(0, hex("4C 4D 1A 08")), "LIM"},
    {"Lim_FourthByte09", file().put(0, hex("4C 4D 1A 09")), kNone},
    // 22 - 25: the other method names at offset 2, case-sensitive.
    {"Lrc", file().put(2, "-lz5-"), "LRC"},
    {"Lrc_Byte6NotDash", file().put(2, "-lz5."), kNone},
    {"Mar", file().put(2, "-ah0-"), "MAR"},
    {"Put", file().put(2, "-lZ5-"), "PUT"},
    {"Sar", file().put(2, " LH5 "), "SAR"},
    {"Sar_Byte6IsDash", file().put(2, " LH5-"), kNone},
    // 26 - 33
    {"Sqw", file().put(0, "SQWEZ "), "SQW"},
    {"Sqw_NoTrailingSpace", file().put(0, "SQWEZ"), kNone},
    {"Paq", file().put(0, "DS"), "PAQ"},
    {"Yac", file().put(14, "YC"), "YAC"},
    {"Yac_AtOffset13", file().put(13, "YC"), kNone},
    {"Yac_EarlierCopyHidesIt", file().put(3, "YC").put(14, "YC"), kNone},
    {"X1", file().put(0, "X1"), "X1"},
    {"Amg", file().put(0, hex("AD 36 22")), "AMG"},
    {"Fox", file().put(0, "FOXSQZ COMPRESSED FILE"s + '\0' + '\x1A'), "FOX"},
    {"Fox_ExactlyTheMark", "FOXSQZ COMPRESSED FILE"s + '\0' + '\x1A', "FOX"},
    {"Fox_WithoutFinal1A", file().put(0, "FOXSQZ COMPRESSED FILE"s + '\0'), kNone},
    {"Fox_01InsteadOf00", file().put(0, "FOXSQZ COMPRESSED FILE\x01\x1A"), kNone},
    {"Md", file().put(0, hex("4D 44 6D 64 0A")), "MD"},
    {"Md_0DInsteadOf0A", file().put(0, hex("4D 44 6D 64 0D")), kNone},
    {"Ark", file().put(0, hex("37 04 10 00")), "ARK"},
    // 34: byte 1 in 80..84 and byte 3 = 00 or 0A; bytes 0 and 2 are free.
    {"Acb_8200_0A", file().put(0, hex("00 82 00 0A")), "ACB"},
    {"Acb_BytesZeroAndTwoFree", file().put(0, hex("41 82 41 0A")), "ACB"},
    {"Acb_80_00", file().put(0, hex("00 80 00 00")), "ACB"},
    {"Acb_84_00", file().put(0, hex("00 84 00 00")), "ACB"},
    {"Acb_84_0A", file().put(0, hex("00 84 00 0A")), "ACB"},
    {"Acb_85_0A", file().put(0, hex("00 85 00 0A")), kNone},
    {"Acb_Byte3Is0B", file().put(0, hex("00 82 00 0B")), kNone},
    {"Acb_Byte1Is7F", file().put(0, hex("00 7F 00 00")), kNone},
    {"Acb_Byte1Is85", file().put(0, hex("00 85 00 00")), kNone},
    // 35 - 45
    {"Esp", file().put(0, "ESP"), "ESP"},
    {"Dpa", file().put(0, "Vorn Tekal(c)95,"), "DPA"},
    {"Dpa_DotForComma", file().put(0, "Vorn Tekal(c)95."), kNone},
    {"Jar", file().put(14, hex("1A 4A 61 72 1B")), "JAR"},
    {"Jar_AtOffset15", file().put(15, hex("1A 4A 61 72 1B")), kNone},
    {"Jar_EarlierCopyHidesIt", file().put(0, hex("1A 4A 61 72 1B")).put(14, hex("1A 4A 61 72 1B")),
     kNone},
    {"Ufa", file().put(0, hex("55 46 41 C6 D2 C1 00 00")), "UFA"},
    {"Ufa_LastByte01", file().put(0, hex("55 46 41 C6 D2 C1 00 01")), kNone},
    {"Tsc", file().put(0, hex("65 5D 13 8C 08 01 03 00")), "TSC"},
    {"Leo", file().put(0, "LEOLZW - (c)"), "LEO"},
    {"Sky", file().put(0, hex("BC 40")), "SKY"},
    {"Sof", file().put(0, hex("50 4B 03 06 0A")), "SOF"},
    {"Sof_FifthByte0B", file().put(0, hex("50 4B 03 06 0B")), kNone},
    {"Zpk", file().put(0, hex("01 5A 50 4B 01")), "ZPK"},
    {"Mp3", file().put(0, hex("4D 50 33 1A 00")), "MP3"},
    {"Zet", file().put(0, hex("4F 5A DD 12")), "ZET"},
    // 46, 47: self-extractor marks at offset 6.
    {"ArxSfx", file().put(6, "ARX SFX"), "ARX-X"},
    {"ArxSfx_AtOffset5", file().put(5, "ARX SFX"), kNone},
    {"LhcSfx_LHarcs", file().put(6, "LHarc's SFX"), "LHC-X"},
    {"LhcSfx_LHARC", file().put(6, "LHARC SFX"), "LHC-X"},
    {"LhcSfx_MixedCase", file().put(6, "LHarc SFX"), kNone},
    // 48 - 53
    {"Arq", file().put(0, hex("67 57 04 01 32 12")), "ARQ"},
    {"Ace", file().put(7, "**ACE**"), "ACE"},
    {"Ace_AtOffset6", file().put(6, "**ACE**"), kNone},
    {"Ace_OverlappingEarlierCopyHidesIt", file().put(2, "**ACE**ACE**"), kNone},
    {"Xpa", file().put(0, hex("78 70 61 18")), "XPA"},
    {"Bsarc", file().put(0, hex("D4 03 53 42 20 00")), "BSARC"},
    {"Bsa_00AE07", file().put(0, hex("00 00 AE 07")), "BSA"},
    {"Bsa_00AE00", file().put(0, hex("00 00 AE 00")), "BSA"},
    {"Bsa_00AE02", file().put(0, hex("00 00 AE 02")), "BSA"},
    {"Bsa_00AE01", file().put(0, hex("00 00 AE 01")), kNone},
    {"Arh", file().put(0, hex("0A 01 09 4F 63 74 53 71 75")), "ARH"},
    // 54: raw sample bytes 0 to 5.
    {"Cpz", file().put(0, hex("01 00 00 00 01 01")), "CPZ"},
    {"Cpz_OtherNonZeroBytes", file().put(0, hex("FF 00 00 00 80 02")), "CPZ"},
    {"Cpz_SixByteFile", bytes(hex("01 00 00 00 01 01")), "CPZ"},
    {"Cpz_Byte4Zero", file().put(0, hex("01 00 00 00 00 01")), kNone},
    {"Cpz_Byte5Zero", file().put(0, hex("01 00 00 00 01 00")), kNone},
    {"Cpz_Byte0Zero", file().put(0, hex("00 00 00 00 01 01")), kNone},
    {"Cpz_Byte3NotZero", file().put(0, hex("01 00 00 01 01 01")), kNone},
    // 55 - 59
    {"Ar7", file().put(0, ",AR7 "), "AR7"},
    {"Nulib", file().put(0, hex("4E F5 46 E9 6C E5")), "NULIB"},
    {"Cab", file().put(0, hex("4D 53 43 46 00")), "CAB"},
    {"Cab_FifthByte01", file().put(0, hex("4D 53 43 46 01")), kNone},
    {"Psa", file().put(0, "PSA"), "PSA"},
    // 60: the first 1,000 bytes, not at offset 0, wholly inside.
    {"LrcSfx_AtOffset1", file(2000).put(1, "SFX by LARC"), "LRC-X"},
    {"LrcSfx_AtOffset989", file(2000).put(989, "SFX by LARC"), "LRC-X"},
    {"LrcSfx_AtOffset989FileOf1000", file(1000).put(989, "SFX by LARC"), "LRC-X"},
    {"LrcSfx_AtOffset990", file(2000).put(990, "SFX by LARC"), kNone},
    {"LrcSfx_AtOffset0", file(2000).put(0, "SFX by LARC"), kNone},
    {"LrcSfx_AtOffset0AndLaterFirstOneCounts",
     file(2000).put(0, "SFX by LARC").put(500, "SFX by LARC"), kNone},
    {"LrcSfx_CutOffByFileEnd", file(999).put(989, "SFX by LARC").str().substr(0, 999), kNone},
    {"LrcSfx_LowerCase", file(2000).put(100, "SFX by Larc"), kNone},
};

// The case name becomes the end of the test name, so within one table names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ArchiveHeaderList, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that satisfy more than one row: the earlier row wins.
const HeaderCase kOverlaps[] = {
    {"DsigdccIsPacNotPaq", file().put(0, "DSIGDCC"), "PAC"},
    {"DsigdcIsPaq", file().put(0, "DSIGDC"), "PAQ"},
    {"Gzip0808NeverX1tgz", gz("a.txt"), "GZIP"},
    {"Gzip0800IsX1tgz", file().put(0, hex("1F 8B 08 00")), "X1TGZ"},
    {"YacBeforeX1tgz", file().put(0, hex("1F 8B 08 00")).put(14, "YC"), "YAC"},
    {"ArjBeforeLha", file().put(0, hex("60 EA")).put(2, "-lh1-"), "ARJ"},
    {"ZipBeforeLrcSfxWindow", file(2000).put(0, hex("50 4B 03 04")).put(100, "SFX by LARC"), "ZIP"},
    {"ZooBeforeAcb", file().put(0, hex("00 82 00 00")).put(20, hex("DC A7 C4 FD")), "ZOO"},
    {"AcbBeforeAce", file().put(0, hex("00 82 00 00")).put(7, "**ACE**"), "ACB"},
    {"ArxSfxBeforeBsa", file().put(0, hex("00 00 AE 07")).put(6, "ARX SFX"), "ARX-X"},
    {"YacBeforeBsa", file().put(0, hex("00 00 AE 07")).put(14, "YC"), "YAC"},
    {"AceBeforeCpz", file().put(0, hex("01 00 00 00 01 01")).put(7, "**ACE**"), "ACE"},
    {"ZooBeforeCpz", file().put(0, hex("01 00 00 00 01 01")).put(20, hex("DC A7 C4 FD")), "ZOO"},
    {"CpzBeforeLrcSfxWindow", file(2000).put(0, hex("01 00 00 00 01 01")).put(100, "SFX by LARC"),
     "CPZ"},
    {"ArcBeforeJar", file().put(0, hex("1A 08")).put(14, hex("1A 4A 61 72 1B")), "ARC"},
};

// Two rows that both hold show their order only when a file satisfies both. DSIGDCC fits PAC and
// also PAQ, which asks only for DS; without the last C just PAQ is left. A file with 1F 8B 08 00
// at 0 and YC at 14 gives YAC, so the X1TGZ row comes later in the list than its place beside the
// gzip cases above suggests.
INSTANTIATE_TEST_SUITE_P(Overlaps, ArchiveHeaderList, ::testing::ValuesIn(kOverlaps),
                         [](const auto& info) { return std::string(info.param.name); });

// Files of 0 to 5 bytes that a row would take if the missing bytes were
// zeros (or anything else): none is recognized.
const HeaderCase kShortFiles[] = {
    {"Empty", "", kNone},
    {"Single1A", "\x1A", kNone},
    {"Single60", "\x60", kNone},
    {"Ain21_11", bytes(hex("21 11")), kNone},
    {"Acb00_82_00", bytes(hex("00 82 00")), kNone},
    {"Bsa00_00_AE", bytes(hex("00 00 AE")), kNone},
    {"Cdc76_FF", bytes(hex("76 FF")), kNone},
    {"Cpz01_00_00_00_01", bytes(hex("01 00 00 00 01")), kNone},
    {"Ark37_04_10", bytes(hex("37 04 10")), kNone},
    {"Mp3_4D_50_33_1A", bytes(hex("4D 50 33 1A")), kNone},
    {"Cab4D_53_43_46", bytes(hex("4D 53 43 46")), kNone},
    {"LhaCutAfterMethod", "..-lh", kNone},
};

// The guard loop supplies the missing bytes here. With guard 00 the single byte 1A would read as
// 1A 00, an ARC file, and with guard 2D "..-lh" would read as "-lh--" from offset 2, an LHA file.
// Both must still give no answer.
INSTANTIATE_TEST_SUITE_P(ShortFiles, ArchiveHeaderList, ::testing::ValuesIn(kShortFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The list runs from examineFile, on the sample it has read, only for files
// that do not begin with "MZ".
Verdict examine(const std::string& content) {
  // Unlike recognize, this opens the content as a file and leaves the reading to examineFile, so
  // the choice made before the list runs is tested too.
  testing::FakePlatform platform;
  platform.addFile("/data/f", content);
  std::uint8_t* buffer = platform.allocateSample(kSampleSize);
  // A span of fixed size needs exactly that many elements behind the pointer, so the allocation
  // above and the length given here must both be kSampleSize.
  Sample sample(std::span<std::uint8_t, kSampleSize>(buffer, kSampleSize));
  ExaminedFile* f = platform.open("/data/f");
  // A file that cannot be opened gives a read error as the verdict, so the null pointer is not
  // dereferenced.
  if (f == nullptr) return Verdict::readError();
  return examineFile(*f, sample);
}

TEST(ExamineFile, DecidesFilesNotBeginningMzByTheHeaderList) {
  EXPECT_EQ(examine(file().put(2, "-lh5-")), Verdict::recognized("LHA"));
  // The mark covers bytes 989 to 999, so the right answer shows that examineFile reads at least
  // the first 1,000 bytes before the list runs.
  EXPECT_EQ(examine(file(1200).put(989, "SFX by LARC")), Verdict::recognized("LRC-X"));
  // "ZM" fills only bytes 0 and 1 and leaves the method name at 2 to 6 whole. It does not count as
  // "MZ", so the list still decides.
  EXPECT_EQ(examine(file().put(0, "ZM").put(2, "-lh5-")), Verdict::recognized("LHA"));
}

TEST(ExamineFile, NeverTriesTheHeaderListOnMz) {
  // The same method name gives LHA in the test above, so the two leading bytes alone make the
  // difference. Only the list's answer is ruled out; which verdict comes instead is left open.
  EXPECT_NE(examine(file().put(0, "MZ").put(2, "-lh5-")), Verdict::recognized("LHA"));
  EXPECT_NE(examine(file().put(0, "MZ").put(14, "YC")), Verdict::recognized("YAC"));
}

}  // namespace
}  // namespace zorvek
