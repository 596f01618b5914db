#include "recognizer/trailer.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognizer/rule.h"

namespace zorvek {

namespace {

constexpr std::size_t kTrailerLength = 8;

// The file's last eight bytes: position p in textAt and byte i stand for
// file offsets size - 9 + p and size - 8 + i. First match wins; only the
// first occurrence of a text counts, so "DWC" at positions 1 to 3 hides a
// "DWC" that ends the file.
constexpr std::array<Rule, 4> kTrailerRules{{
    {"1", {textAt("DWC", 6)}, "DWC"},
    {"2", {byteIs(5, 0x00), byteIs(6, 0x00), byteOneOf(7, hex("40 41 46"))}, "RKV"},
    {"3",
     {byteIn(0, 0x03, 0x37), byteIs(1, 0x00), byteIs(2, 0x00), byteIs(3, 0x00),
      byteOneOf(6, hex("00 01 04 06 1C"))},
     "RKV"},
    {"4", {textAt("PT ", 6), byteIs(2, 0x00)}, "ZAR"},
}};

static_assert(rulesAreSound(kTrailerRules) && rulesFitHeader(kTrailerRules, kTrailerLength));

}  // namespace

Verdict recognizeTrailer(ExaminedFile& file, const Sample& sample) {
  if (sample.bytesRead() <= static_cast<std::int32_t>(kTrailerLength)) return Verdict::noMatch();

  std::uint64_t size = 0;
  if (!file.size(size)) return Verdict::readError();
  // A file that shrank below eight bytes since its first read has no
  // trailer to position to.
  if (size < kTrailerLength) return Verdict::readError();
  if (!file.position(size - kTrailerLength)) return Verdict::readError();
  std::array<std::uint8_t, kTrailerLength> last{};
  if (!readExact(file, last)) return Verdict::readError();

  TextWindow trailerText;
  trailerText.fillFromBytes(last);
  const RuleInput input{trailerText, sample};
  if (const Rule* rule = firstRule(kTrailerRules, input)) {
    return Verdict::recognized(rule->shortName,
                               basisOf("trailer", *rule, input, {size - kTrailerLength, 0, 0}));
  }
  return Verdict::noMatch();
}

}  // namespace zorvek
