#include "recognizer/archive_header.h"

#include <array>

#include "recognizer/rule.h"

namespace zorvek {

namespace {

using namespace std::string_view_literals;

// The archive header list. First match wins, so the order of these rows
// decides every overlap: nothing may sort or skip them (the index below only
// leaves out, for a header's first byte, the rows that cannot hold with it).
// A condition that chooses between names, or joins tests with "or", is
// written as consecutive rows, the most specific first and the bare entry
// condition last.
// Positions in textAt are 1-based (position 3 is file offset 2); byte indices
// are file offsets. textAt holds only for the first occurrence of its
// pattern, which matters where an earlier copy can exist (rows 12, 28, 37, 49
// and the ".tar" of 6a).
constexpr std::array<Rule, 70> kRules{{
    {"1a", {textAt(hex("60 EA"), 1), byteIn(5, 0x32, 0xFF)}, "ARJZ"},
    {"1b", {textAt(hex("60 EA"), 1)}, "ARJ"},
    {"2", {textAt(hex("50 4B 03 04"), 1)}, "ZIP"},
    {"3", {textAt("Rar!", 1)}, "RAR"},
    {"4a", {textAt("-lh", 3), byteIs(6, 0x2D), byteIs(5, 0x37)}, "LHK"},
    {"4b", {textAt("-lh", 3), byteIs(6, 0x2D), byteIs(20, 0x20), byteIs(21, 0x00)}, "ARX"},
    {"4c", {textAt("-lh", 3), byteIs(6, 0x2D), byteIn(5, 0x30, 0x33)}, "LHARC"},
    {"4d", {textAt("-lh", 3), byteIs(6, 0x2D)}, "LHA"},
    {"5", {textAt("UC2", 1)}, "UC2"},
    // The stored name begins at file offset 10 (position 11): a ".tar" there
    // begins the name and does not make a tarball; one further on does.
    {"6a", {textAt(hex("1F 8B 08 08"), 1), textFrom(".tar", 12)}, "TGZ"},
    {"6b", {textAt(hex("1F 8B 08 08"), 1)}, "GZIP"},
    {"7a", {byteIs(0, 0x1A), byteIn(1, 0x00, 0x08)}, "ARC"},
    {"7b", {byteIs(0, 0x1A), byteIn(1, 0x0C, 0x27)}, "ARC"},
    {"8a", {byteIs(0, 0x1A), textAt("ST", 2)}, "HYP"},
    {"8b", {byteIs(0, 0x1A), textAt("HP", 2)}, "HYP"},
    {"9", {textAt("HA", 1)}, "HA"},
    {"10a", {byteIs(0, 0x1A), byteIs(1, 0x09)}, "PKPAK"},
    {"10b", {byteIs(0, 0x1A), byteIn(1, 0x09, 0x0B)}, "PAK"},
    {"11", {textAt("HLSQZ", 1)}, "SQZ"},
    {"12", {textAt(hex("DC A7 C4 FD"), 21)}, "ZOO"},
    {"13", {byteIs(0, 0x21), byteIn(1, 0x11, 0x14), byteIs(2, 0x00)}, "AIN"},
    {"14", {textAt(hex("FF 42 53 47 00"), 1), textAt(hex("FF 42 53 41 00"), 7)}, "BSA"},
    {"15", {textAt("SCh", 1)}, "CHZ"},
    {"16", {textAt(hex("76 FF"), 1), byteIs(14, 0x00)}, "CDC"},
    {"17", {textAt(hex("91 33 48 46"), 1)}, "HAP"},
    {"18", {textAt("HPAK", 1)}, "HPK"},
    {"19", {textAt("DSIGDCC", 1)}, "PAC"},
    {"20", {textAt("JRchive", 1)}, "JRC"},
    {"21", {textAt(hex("4C 4D 1A 08"), 1)}, "LIM"},
    {"22", {textAt("-lz", 3), byteIs(6, 0x2D)}, "LRC"},
    {"23", {textAt("-ah", 3), byteIs(6, 0x2D)}, "MAR"},
    {"24", {textAt("-lZ", 3), byteIs(6, 0x2D)}, "PUT"},
    {"25", {textAt(" LH", 3), byteIs(6, 0x20)}, "SAR"},
    {"26", {textAt("SQWEZ ", 1)}, "SQW"},
    {"27", {textAt("DS", 1)}, "PAQ"},
    {"28", {textAt("YC", 15)}, "YAC"},
    {"29", {textAt("X1", 1)}, "X1"},
    {"30", {textAt(hex("AD 36 22"), 1)}, "AMG"},
    {"31",
     {textAt(hex("46 4F 58 53 51 5A 20 43 4F 4D 50 52 45 53 53 45 44 20 46 49 4C 45 00 1A"), 1)},
     "FOX"},
    {"32", {textAt(hex("4D 44 6D 64 0A"), 1)}, "MD"},
    {"33", {textAt(hex("37 04 10 00"), 1)}, "ARK"},
    {"34a", {byteIn(1, 0x80, 0x84), byteIs(3, 0x00)}, "ACB"},
    {"34b", {byteIn(1, 0x80, 0x84), byteIs(3, 0x0A)}, "ACB"},
    {"35", {textAt("ESP", 1)}, "ESP"},
    {"36", {textAt("Vorn Tekal(c)95,", 1)}, "DPA"},
    {"37", {textAt(hex("1A 4A 61 72 1B"), 15)}, "JAR"},
    {"38", {textAt(hex("55 46 41 C6 D2 C1 00 00"), 1)}, "UFA"},
    {"39", {textAt(hex("65 5D 13 8C 08 01 03 00"), 1)}, "TSC"},
    {"40", {textAt("LEOLZW - (c)", 1)}, "LEO"},
    {"41", {textAt(hex("BC 40"), 1)}, "SKY"},
    {"42", {textAt(hex("50 4B 03 06 0A"), 1)}, "SOF"},
    {"43", {textAt(hex("01 5A 50 4B 01"), 1)}, "ZPK"},
    {"44", {textAt(hex("4D 50 33 1A 00"), 1)}, "MP3"},
    {"45", {textAt(hex("4F 5A DD 12"), 1)}, "ZET"},
    {"46", {textAt("ARX SFX", 7)}, "ARX-X"},
    {"47a", {textAt("LHarc's SFX", 7)}, "LHC-X"},
    {"47b", {textAt("LHARC SFX", 7)}, "LHC-X"},
    {"48", {textAt(hex("67 57 04 01 32 12"), 1)}, "ARQ"},
    {"49", {textAt("**ACE**", 8)}, "ACE"},
    {"50", {textAt(hex("78 70 61 18"), 1)}, "XPA"},
    {"51", {textAt(hex("D4 03 53 42 20 00"), 1)}, "BSARC"},
    {"52", {textAt(hex("00 AE"), 2), byteOneOf(3, hex("00 02 07"))}, "BSA"},
    {"53", {textAt(hex("0A 01 09 4F 63 74 53 71 75"), 1)}, "ARH"},
    // Raw bytes of the sample; an absent byte fails "not 0x00" as well.
    {"54",
     {sampleByteNot(0, 0x00), sampleByteIs(1, 0x00), sampleByteIs(2, 0x00), sampleByteIs(3, 0x00),
      sampleByteNot(4, 0x00), sampleByteNot(5, 0x00)},
     "CPZ"},
    {"55", {textAt(",AR7 ", 1)}, "AR7"},
    {"56", {textAt(hex("4E F5 46 E9 6C E5"), 1)}, "NULIB"},
    {"57", {textAt(hex("4D 53 43 46 00"), 1)}, "CAB"},
    {"58", {textAt(hex("1F 8B 08"), 1)}, "X1TGZ"},
    {"59", {textAt("PSA", 1)}, "PSA"},
    // A match at the window's first byte (file offset 0) does not count, and
    // one must end inside the 1,000 bytes: it begins at offset 989 at the latest.
    {"60", {window("SFX by LARC", 0, 1000)}, "LRC-X"},
}};

static_assert(rulesAreSound(kRules));

constexpr FirstByteIndex<kRules.size()> kByFirstByte = firstByteIndex(kRules);

}  // namespace

const Rule* archiveHeaderRule(const Sample& sample, const TextWindow& header) {
  return firstRule(kRules, kByFirstByte, RuleInput{header, sample});
}

std::span<const Rule> archiveHeaderRules() { return kRules; }

std::optional<std::string_view> recognizeArchiveHeader(const Sample& sample,
                                                       const TextWindow& header) {
  if (const Rule* rule = archiveHeaderRule(sample, header)) return rule->shortName;
  return std::nullopt;
}

}  // namespace zorvek
