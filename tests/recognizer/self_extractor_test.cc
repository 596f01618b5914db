#include "recognizer/self_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recognizer/identify.h"
#include "support/fake_platform.h"
#include "support/sample_builder.h"

namespace zorvek {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing::FakePlatform;
using testing::sampleOf;
using testing::SampleOf;

constexpr std::string_view kNone = "";

// An executable of '.' bytes beginning "MZ": '.' is part of no signature, so
// each case shows exactly the bytes it sets.
SampleOf mz(std::size_t size = 13000) { return sampleOf(size, '.').put(0, "MZ"); }

// One examination through examineFile on the double, so the first read, the
// second read and their log are the real ones.
struct Examined {
  Verdict verdict;
  std::vector<std::string> log;  // the file operations after the open
};

Examined examine(const std::string& content, std::uint8_t guard = 0xA5) {
  FakePlatform platform;
  platform.addFile("/data/f.exe", content);
  std::uint8_t* buffer = platform.allocateSample(kSampleSize);
  std::fill_n(buffer, kSampleSize, guard);
  Sample sample(std::span<std::uint8_t, kSampleSize>(buffer, kSampleSize));
  ExaminedFile* file = platform.open("/data/f.exe");
  const Verdict verdict = examineFile(*file, sample);
  std::vector<std::string> log;
  for (const auto& e : platform.log) {
    if (e.rfind("position", 0) == 0 || e.rfind("read", 0) == 0) log.push_back(e);
  }
  return {verdict, log};
}

struct SfxCase {
  std::string name;
  std::string file;
  std::string_view expected;  // kNone: no test holds
};

void PrintTo(const SfxCase& c, std::ostream* os) { *os << c.name; }

class SelfExtractorList : public ::testing::TestWithParam<SfxCase> {};

TEST_P(SelfExtractorList, ReportsTheFirstTestThatHolds) {
  const auto& c = GetParam();
  // Whatever the buffer held before, bytes past the file never make a test hold.
  for (const std::uint8_t guard : {0x00, 0x20, 0x2E, 0xA5, 0xFF}) {
    const Verdict got = examine(c.file, guard).verdict;
    const Verdict want = c.expected.empty() ? Verdict::noMatch() : Verdict::recognized(c.expected);
    EXPECT_EQ(got, want) << "guard " << int{guard} << ": got \"" << got.shortName << "\"";
  }
}

// Texts in the header: header position p is file offset 27 + p.
const SfxCase kHeaderTexts[] = {
    {"Arj_RjsxAt28", mz().put(28, "RJSX"), "ARJ-X"},
    {"Arj_RjsxAt29", mz().put(29, "RJSX"), kNone},
    {"Rar_RsfxAt28", mz().put(28, "RSFX"), "RAR-X"},
    {"Lha_LHAsAt36", mz().put(36, "LHA's SFX"), "LHA-X"},
    {"Lha_LHasAt36", mz().put(36, "LHa's SFX"), "LHA-X"},
    {"Lha_LHsAt36", mz().put(36, "LH's SFX"), "LHA-X"},
    {"Lha_LHAsAt37", mz().put(37, "LHA's SFX"), kNone},
    {"Lha_LHAsAt35", mz().put(35, "LHA's SFX"), kNone},
    {"Lhc_LHarcsAt36IsNeither", mz().put(36, "LHarc's SFX"), kNone},
    {"Lhc_LHarcsAt37", mz().put(37, "LHarc's SFX"), "LHC-X"},
    {"Lhc_LHarcsAt38EndsOnLastHeaderByte", mz().put(38, "LHarc's SFX"), "LHC-X"},
    {"Lhc_LHarcsAt38InFileOf49", mz().put(38, "LHarc's SFX").str().substr(0, 49), "LHC-X"},
    {"Lhc_LHarcsAt38CutByFileEnd", mz().put(38, "LHarc's SFX").str().substr(0, 48), kNone},
    {"Lhc_LHARCAt36", mz().put(36, "LHARC SFX"), kNone},
    {"Lhc_LHARCAt37", mz().put(37, "LHARC SFX"), "LHC-X"},
    {"Lhc_LHARCAt38", mz().put(38, "LHARC SFX"), "LHC-X"},
    {"Lhc_LHARCAt39", mz().put(39, "LHARC SFX"), kNone},
    {"Arx_At38", mz().put(38, "ARX SFX"), "ARX-X"},
    {"Arx_At37", mz().put(37, "ARX SFX"), kNone},
    {"Esp_At28", mz().put(28, "ESP"), "ESP-X"},
    {"Ain_At32", mz().put(32, "AIN2"), "AIN-X"},
    {"Ain_At33", mz().put(33, "AIN2"), kNone},
    {"Ain_EarlierCopyAt28HidesIt", mz().put(28, "AIN2").put(32, "AIN2"), kNone},
    {"Zjr_PksfxAt28", mz().put(28, "PKSFX"), "ZJR-X"},
    // The same text further on is another kind, and only inside its window.
    {"Pkp_PksfxAt9000", mz().put(9000, "PKSFX"), "PKP-X"},
    {"Pkp_PksfxAt8831WindowStart", mz().put(8831, "PKSFX"), kNone},
    {"Pkp_PksfxAt8832", mz().put(8832, "PKSFX"), "PKP-X"},
    {"Pkp_PksfxAt29IsOutsideBoth", mz().put(29, "PKSFX"), kNone},
};

INSTANTIATE_TEST_SUITE_P(HeaderTexts, SelfExtractorList, ::testing::ValuesIn(kHeaderTexts),
                         [](const auto& info) { return info.param.name; });

const SfxCase kFixedCompares[] = {
    {"Chz_At206", mz().put(206, "ChSFX"), "CHZ-X"},
    {"Chz_At207", mz().put(207, "ChSFX"), kNone},
    {"Chz_CutByFileEnd", mz().put(206, "ChSFX").str().substr(0, 210), kNone},
    {"Chz_FileEndsOnIt", mz().put(206, "ChSFX").str().substr(0, 211), "CHZ-X"},
    {"Sqw_At16762", mz(17000).put(16762, "SQWEZ "), "SQW-X"},
    {"Sqw_WithoutTheSpace", mz(17000).put(16762, "SQWEZ."), kNone},
    {"Sqw_CutByFileEnd", mz(16767).put(16762, "SQWEZ"), kNone},
};

INSTANTIATE_TEST_SUITE_P(FixedCompares, SelfExtractorList, ::testing::ValuesIn(kFixedCompares),
                         [](const auto& info) { return info.param.name; });

// The windows of the first sample, written out again from the design so a
// slip in either place shows: signature, window offset, window length.
struct WindowRow {
  const char* id;
  std::string_view signature;
  std::size_t offset, length;
  std::string_view name;
};

constexpr WindowRow kWindows[] = {
    {"14", "RSQ", 9589, 300, "SQZ-X"},
    {"15", "SQR", 4364, 100, "SQJ-X"},
    {"16", "BS Archiver Self Extract", 2669, 400, "BSA-X"},
    {"17", "\x1B\x00\xAE\x00"sv, 2719, 100, "BSA-X"},
    {"18", "PKSFX", 8831, 1000, "PKP-X"},
    {"19", "ESP", 1479, 25, "ESP-X"},
    {"20", "SFX by LARC", 0, 50, "LRC-X"},
    {"21", "HYP", 7659, 450, "HYP-X"},
    {"22", "SARC  ", 6774, 20, "ARC-X"},
    {"23", "XARC -", 6599, 20, "ARC-X"},
    {"24", "UC2", 11794, 10, "UC2-X"},
    {"25", "*ACE", 2799, 100, "ACJ-X"},
    {"26", "SKY", 1449, 100, "SKY-X"},
    {"27", "ARJ", 4599, 1100, "ARJ-X"},
    {"28", "ARJ", 12609, 60, "ARJ-X"},
    {"29", "RJS", 12169, 60, "ARJ-X"},
    {"30",
     "\xFF"
     "BSA\x00"sv,
     6499, 1000, "BSA-X"},
    {"31", "NoGate Consulting", 3999, 1000, "PAK-X"},
    {"32", "-lh7-", 2449, 50, "LHK-X"},
};

std::vector<SfxCase> windowEdges() {
  std::vector<SfxCase> cases;
  for (const auto& w : kWindows) {
    const std::string id = "Row"s + w.id + "_";
    const std::size_t m = w.signature.size();
    const std::size_t last = w.offset + w.length - m;
    if (w.offset == 0) {
      // Offsets 0 and 1 hold "MZ": the first place left is offset 2.
      cases.push_back({id + "AtOffset2", mz().put(2, w.signature), w.name});
    } else {
      cases.push_back({id + "AtWindowFirstByteNotCounted", mz().put(w.offset, w.signature), kNone});
      cases.push_back({id + "AtNextByte", mz().put(w.offset + 1, w.signature), w.name});
      // A later copy in the same window does not help: only the first counts.
      cases.push_back({id + "FirstOccurrenceAtWindowStartHidesLater",
                       mz().put(w.offset, w.signature).put(last, w.signature), kNone});
    }
    cases.push_back({id + "EndsOnWindowLastByte", mz().put(last, w.signature), w.name});
    cases.push_back({id + "RunsPastWindowLastByte", mz().put(last + 1, w.signature), kNone});
  }
  // A window that reaches past the file's end finds nothing there.
  cases.push_back(
      {"Row24_CutByFileEnd", mz(11803).put(11801, "UC2").str().substr(0, 11803), kNone});
  cases.push_back({"Row24_FileEndsOnIt", mz(11804).put(11801, "UC2"), "UC2-X"});
  // "RJS" counts whatever follows it.
  cases.push_back({"Row29_RjsFollowedByAnything", mz().put(12200, "RJSX"), "ARJ-X"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FirstSampleWindows, SelfExtractorList, ::testing::ValuesIn(windowEdges()),
                         [](const auto& info) { return info.param.name; });

// Files that more than one test takes: the earlier test wins, and an MZ file
// is never tried against the archive header list.
const SfxCase kOverlaps[] = {
    {"RjsxBeatsPksfxWindow", mz().put(28, "RJSX").put(9000, "PKSFX"), "ARJ-X"},
    {"EspHeaderBeatsEverything", mz().put(28, "ESP").put(9600, "RSQ"), "ESP-X"},
    {"LhaBeatsChsfx", mz().put(36, "LH's SFX").put(206, "ChSFX"), "LHA-X"},
    {"ChsfxBeatsWindows", mz().put(206, "ChSFX").put(9600, "RSQ"), "CHZ-X"},
    {"RsqBeatsArj", mz().put(9600, "RSQ").put(5000, "ARJ"), "SQZ-X"},
    {"BsaTextBeatsBsaBytes",
     mz().put(2700, "BS Archiver Self Extract").put(2800, "\x1B\x00\xAE\x00"sv), "BSA-X"},
    {"PksfxBeatsLarc", mz().put(9000, "PKSFX").put(10, "SFX by LARC"), "PKP-X"},
    {"FirstSampleBeatsSecond", mz(20000).put(9600, "RSQ").put(13600, "\x50\x4B\x03\x04"sv),
     "SQZ-X"},
    {"ZipMarkInAnMzHeaderIsNothing", mz(200).put(30, "\x50\x4B\x03\x04"sv), kNone},
    {"LhMethodInAnMzHeaderIsNothing", mz(200).put(2, "-lh5-"), kNone},
    {"LeoBeatsZip", mz(20000).put(14000, "\x50\x4B\x03\x04"sv).put(15000, "LEOLZW - (c)"), "LEO-X"},
    {"ZipBeatsArk", mz(20000).put(14000, "\x37\x04\x10\x00"sv).put(15000, "\x50\x4B\x03\x04"sv),
     "ZIP-X"},
    {"ArkBeatsAce", mz(20000).put(14000, "**ACE*").put(15000, "\x37\x04\x10\x00"sv), "ARK-X"},
    {"AceBeatsDwc", mz(20000).put(17700, "yDWC").put(15000, "**ACE*"), "ACE-X"},
};

INSTANTIATE_TEST_SUITE_P(Overlaps, SelfExtractorList, ::testing::ValuesIn(kOverlaps),
                         [](const auto& info) { return info.param.name; });

// The second sample holds the file from offset 13,500 at sample offset 0.
const SfxCase kSecondSample[] = {
    {"Leo", mz(20000).put(13501, "LEOLZW - (c)"), "LEO-X"},
    {"Leo_At13500WindowStart", mz(20000).put(13500, "LEOLZW - (c)"), kNone},
    {"Zip", mz(20000).put(13501, "\x50\x4B\x03\x04"sv), "ZIP-X"},
    {"Zip_At13500WindowStart", mz(20000).put(13500, "\x50\x4B\x03\x04"sv), kNone},
    {"Zip_EndsTheFile", mz(20000).put(19996, "\x50\x4B\x03\x04"sv), "ZIP-X"},
    {"Zip_FarIntoALargeFile", mz(40000).put(30904, "\x50\x4B\x03\x04"sv), "ZIP-X"},
    {"Zip_PastTheSecondRead", mz(40000).put(30905, "\x50\x4B\x03\x04"sv), kNone},
    {"Ark", mz(20000).put(14000, "\x37\x04\x10\x00"sv), "ARK-X"},
    {"Ace_FollowedByAnyByte", mz(20000).put(14000, "**ACE*!"), "ACE-X"},
    {"Ace_SixBytesEndTheFile", mz(20000).put(19994, "**ACE*"), "ACE-X"},
    // The second read delivered 6,500 bytes; above them the sample still
    // holds the first read's bytes, which the lateCount windows never see:
    // "PK" ends the file and 03 04 sits at file offset 6,500.
    {"Zip_NotAcrossTheEndOfTheSecondRead", mz(20000).put(19998, "PK").put(6500, "\x03\x04"sv),
     kNone},
    // Only first-sample windows look below 13,500.
    {"Zip_InFirstSampleOnly", mz(20000).put(5000, "\x50\x4B\x03\x04"sv), kNone},
    {"Zip_InFileOf13500", mz(13500).put(13000, "\x50\x4B\x03\x04"sv), kNone},
};

INSTANTIATE_TEST_SUITE_P(SecondSample, SelfExtractorList, ::testing::ValuesIn(kSecondSample),
                         [](const auto& info) { return info.param.name; });

// Row 37's window is sample offsets 4179..4433 whatever the second read
// delivered: second-read bytes below lateCount, first-read bytes above it.
const SfxCase kDwcWindow[] = {
    // 13,600 bytes: lateCount is 100, so the whole window is the first read's.
    {"FirstReadBytesInSmallFile", mz(13600).put(4300, "yDWC"), "DWC-X"},
    {"FirstReadBytesAtWindowStart", mz(13600).put(4179, "yDWC"), kNone},
    {"FirstReadBytesNotInFileOf13500", mz(13500).put(4300, "yDWC"), kNone},
    // 17,934 bytes: lateCount is 4,434, the second read covers the window.
    {"CoveredWindowHidesFirstRead", mz(17934).put(4300, "yDWC"), kNone},
    {"CoveredWindowSeesSecondRead", mz(17934).put(13500 + 4300, "yDWC"), "DWC-X"},
    {"CoveredWindowSecondReadEndsOnLastByte", mz(17934).put(13500 + 4430, "yDWC"), "DWC-X"},
    {"CoveredWindowSecondReadAtWindowStart", mz(17934).put(13500 + 4179, "yDWC"), kNone},
    // 17,800 bytes: lateCount is 4,300; the window mixes both reads.
    {"MixedSeesFirstReadAbove", mz(17800).put(4300, "yDWC"), "DWC-X"},
    {"MixedSeesSecondReadBelow", mz(17800).put(13500 + 4200, "yDWC"), "DWC-X"},
    {"MixedFirstReadBelowLateCountIsGone", mz(17800).put(4200, "yDWC"), kNone},
    // "yD" ends the file (sample offsets 4298, 4299), "WC" is at file offset 4300.
    {"MixedAcrossBothReads", mz(17800).put(17798, "yD").put(4300, "WC"), "DWC-X"},
};

INSTANTIATE_TEST_SUITE_P(DwcWindow, SelfExtractorList, ::testing::ValuesIn(kDwcWindow),
                         [](const auto& info) { return info.param.name; });

TEST(SecondRead, OnlyForFilesOfMoreThan13500Bytes) {
  EXPECT_EQ(examine(mz(13500)).log, (std::vector<std::string>{"read 13500"}));
  EXPECT_EQ(examine(mz(13501)).log,
            (std::vector<std::string>{"read 13501", "position 13500", "read 17408"}));
  EXPECT_EQ(examine(mz(13501)).verdict, Verdict::noMatch());
  EXPECT_EQ(examine(mz(50000)).log,
            (std::vector<std::string>{"read 17408", "position 13500", "read 17408"}));
}

TEST(SecondRead, NotMadeWhenTheFirstSampleDecides) {
  const Examined e = examine(mz(20000).put(9600, "RSQ"));
  EXPECT_EQ(e.verdict, Verdict::recognized("SQZ-X"));
  EXPECT_EQ(e.log, (std::vector<std::string>{"read 17408"}));
}

TEST(SelfExtractorList, EarlierFilesLeaveNothingBehind) {
  // A long file's signatures stay in the buffer past a shorter file's end;
  // none of them may decide the shorter file.
  FakePlatform platform;
  platform.addFile("/data/long.exe", mz().put(28, "RJSX").put(206, "ChSFX").put(9000, "PKSFX"));
  platform.addFile("/data/short.exe", mz(30));
  platform.addFile("/data/mid.exe", mz(9003));
  std::uint8_t* buffer = platform.allocateSample(kSampleSize);
  Sample sample(std::span<std::uint8_t, kSampleSize>(buffer, kSampleSize));
  for (const char* path :
       {"/data/long.exe", "/data/short.exe", "/data/long.exe", "/data/mid.exe"}) {
    ExaminedFile* file = platform.open(path);
    const Verdict got = examineFile(*file, sample);
    (void)file->close();
    EXPECT_EQ(got, std::string_view(path) == "/data/long.exe" ? Verdict::recognized("ARJ-X")
                                                              : Verdict::noMatch())
        << path;
  }
}

}  // namespace
}  // namespace zorvek
