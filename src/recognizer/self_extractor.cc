#include "recognizer/self_extractor.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognizer/rule.h"

namespace zorvek {

namespace {

using namespace std::string_view_literals;

// The header text of an executable is the 21 bytes from sample offset 28, so
// position p in textAt stands for file offset 27 + p.
constexpr std::size_t kHeaderFrom = 28;
constexpr std::size_t kHeaderLength = 21;

// The rules are numbered 1 to 37 across all four lists.
constexpr std::string_view kList = "self-extractor";

// Files of more than this many bytes get a second read from this offset.
constexpr std::uint64_t kLateOffset = 13500;

// First match wins across all four lists, in the order they are tried, so
// the order of these rows decides every overlap. Only the first occurrence
// of a text counts: an "AIN2" at position 1 hides one at position 5.

// Texts at fixed places in the executable's header. Rows that share a
// shortName are the variants of one condition joined with "or".
constexpr std::array<Rule, 11> kHeaderTextRules{{
    {"1", {textAt("RJSX", 1)}, "ARJ-X"},
    {"2", {textAt("RSFX", 1)}, "RAR-X"},
    {"3", {textAt("LHA's SFX", 9)}, "LHA-X"},
    {"4", {textAt("LHa's SFX", 9)}, "LHA-X"},
    {"5", {textAt("LH's SFX", 9)}, "LHA-X"},
    {"6", {textAtIn("LHarc's SFX", 10, 11)}, "LHC-X"},
    {"7", {textAtIn("LHARC SFX", 10, 11)}, "LHC-X"},
    {"8", {textAt("ARX SFX", 11)}, "ARX-X"},
    {"9", {textAt("ESP", 1)}, "ESP-X"},
    {"10", {textAt("AIN2", 5)}, "AIN-X"},
    // Only at file offset 28; a "PKSFX" further on is row 18's, another kind.
    {"11", {textAt("PKSFX", 1)}, "ZJR-X"},
}};

// Bytes compared at fixed sample offsets.
constexpr std::array<Rule, 2> kFixedCompareRules{{
    {"12", {sampleBytesAre(206, "ChSFX")}, "CHZ-X"},
    {"13", {sampleBytesAre(16762, "SQWEZ ")}, "SQW-X"},
}};

// Windows of the first sample: signature, window offset, window length. A
// signature at the window's first byte does not count, nor one that runs
// past the window's last byte.
constexpr std::array<Rule, 19> kFirstSampleRules{{
    {"14", {window("RSQ", 9589, 300)}, "SQZ-X"},
    {"15", {window("SQR", 4364, 100)}, "SQJ-X"},
    {"16", {window("BS Archiver Self Extract", 2669, 400)}, "BSA-X"},
    {"17", {window(hex("1B 00 AE 00"), 2719, 100)}, "BSA-X"},
    {"18", {window("PKSFX", 8831, 1000)}, "PKP-X"},
    {"19", {window("ESP", 1479, 25)}, "ESP-X"},
    {"20", {window("SFX by LARC", 0, 50)}, "LRC-X"},
    {"21", {window("HYP", 7659, 450)}, "HYP-X"},
    {"22", {window("SARC  ", 6774, 20)}, "ARC-X"},
    {"23", {window("XARC -", 6599, 20)}, "ARC-X"},
    {"24", {window("UC2", 11794, 10)}, "UC2-X"},
    {"25", {window("*ACE", 2799, 100)}, "ACJ-X"},
    {"26", {window("SKY", 1449, 100)}, "SKY-X"},
    {"27", {window("ARJ", 4599, 1100)}, "ARJ-X"},
    {"28", {window("ARJ", 12609, 60)}, "ARJ-X"},
    {"29", {window("RJS", 12169, 60)}, "ARJ-X"},
    {"30", {window(hex("FF 42 53 41 00"), 6499, 1000)}, "BSA-X"},
    {"31", {window("NoGate Consulting", 3999, 1000)}, "PAK-X"},
    {"32", {window("-lh7-", 2449, 50)}, "LHK-X"},
}};

// Windows of the second sample, which holds the file from offset 13,500.
// Row 37's window stays at 4179..4433 whatever the second read delivered:
// below lateCount it sees the second read's bytes, above it the first's.
constexpr std::array<Rule, 5> kSecondSampleRules{{
    {"33", {lateWindow("LEOLZW - (c)", 0)}, "LEO-X"},
    {"34", {lateWindow(hex("50 4B 03 04"), 0)}, "ZIP-X"},
    {"35", {lateWindow(hex("37 04 10 00"), 0)}, "ARK-X"},
    {"36", {lateWindow("**ACE*", 0)}, "ACE-X"},
    {"37", {window("yDWC", 4179, 255)}, "DWC-X"},
}};

static_assert(rulesAreSound(kHeaderTextRules) && rulesFitHeader(kHeaderTextRules, kHeaderLength));
static_assert(rulesAreSound(kFixedCompareRules));
static_assert(rulesAreSound(kFirstSampleRules));
static_assert(rulesAreSound(kSecondSampleRules));

}  // namespace

Verdict recognizeSelfExtractor(ExaminedFile& file, Sample& sample) {
  TextWindow header;
  header.fillFromSample(sample, kHeaderFrom, kHeaderLength);
  const RuleInput first{header, sample};
  const Rule* rule = firstRule(kHeaderTextRules, first);
  if (rule == nullptr) rule = firstRule(kFixedCompareRules, first);
  if (rule == nullptr) rule = firstRule(kFirstSampleRules, first);
  if (rule != nullptr) {
    return Verdict::recognized(rule->shortName,
                               basisOf(kList, *rule, first, FileOffsets{kHeaderFrom, 0, 0}));
  }

  if (sample.bytesRead() <= static_cast<std::int32_t>(kLateOffset)) return Verdict::noMatch();

  // The second read overwrites the sample from offset 0 with what it
  // delivers and leaves the first read's bytes above that: bytesRead keeps
  // the first read's count, and every position below it is a file byte.
  if (!file.position(kLateOffset)) return Verdict::readError();
  std::size_t delivered = 0;
  if (!file.read(sample.buffer(), delivered)) return Verdict::readError();
  const auto lateCount = static_cast<std::uint16_t>(delivered);
  const RuleInput second{header, sample, lateCount};
  if (const Rule* late = firstRule(kSecondSampleRules, second)) {
    return Verdict::recognized(
        late->shortName,
        basisOf(kList, *late, second, FileOffsets{kHeaderFrom, kLateOffset, lateCount}));
  }
  return Verdict::noMatch();
}

}  // namespace zorvek
