#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "catalogue/format_tables.h"
#include "recognizer/pattern.h"
#include "recognizer/sample.h"
#include "zorvek/zorvek.h"

namespace zorvek {

/// What one test of a decision list looks at.
enum class TestKind : std::uint8_t {
  None,            // an unused slot of a rule: always holds
  TextAt,          // headerPos(pattern) in [a, b]
  ByteIn,          // headerByte[index] in [a, b]
  ByteOneOf,       // headerByte[index] is one of the pattern's bytes
  SampleByteIn,    // sample byte [index] in [a, b]
  SampleByteNot,   // sample byte [index] present and not a
  SampleBytesAre,  // the sample bytes from [index] are exactly the pattern
  Window,          // isFound(windowSearch(index, a, pattern))
  LateWindow,      // isFound(windowSearch(index, lateCount, pattern))
};

/// One test. Built with the helpers below, so a row reads like its table.
struct Test {
  TestKind kind = TestKind::None;
  std::uint16_t index = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  Pattern pattern;
};

/// P at position n: the first occurrence of P in the header text begins at
/// its n-th byte (1-based).
constexpr Test textAt(Pattern p, std::uint16_t position) {
  return {TestKind::TextAt, 0, position, position, p};
}
/// The first occurrence of P begins at a position from `low` to `high`.
constexpr Test textAtIn(Pattern p, std::uint16_t low, std::uint16_t high) {
  return {TestKind::TextAt, 0, low, high, p};
}
/// The first occurrence of P begins at position n or later.
constexpr Test textFrom(Pattern p, std::uint16_t position) {
  return {TestKind::TextAt, 0, position, TextWindow::kCapacity, p};
}
constexpr Test byteIs(std::uint16_t i, std::uint8_t value) {
  return {TestKind::ByteIn, i, value, value, {}};
}
/// headerByte[i] from `low` to `high`, both inclusive.
constexpr Test byteIn(std::uint16_t i, std::uint8_t low, std::uint8_t high) {
  return {TestKind::ByteIn, i, low, high, {}};
}
/// headerByte[i] is one of the listed bytes: byteOneOf(3, hex("00 02 07")).
constexpr Test byteOneOf(std::uint16_t i, Pattern values) {
  return {TestKind::ByteOneOf, i, 0, 0, values};
}
constexpr Test sampleByteIs(std::uint16_t i, std::uint8_t value) {
  return {TestKind::SampleByteIn, i, value, value, {}};
}
/// Sample byte i is a file byte and differs from `value`: an absent byte
/// fails this test too.
constexpr Test sampleByteNot(std::uint16_t i, std::uint8_t value) {
  return {TestKind::SampleByteNot, i, value, 0, {}};
}
constexpr Test sampleBytesAre(std::uint16_t offset, Pattern p) {
  return {TestKind::SampleBytesAre, offset, 0, 0, p};
}
/// W(o, n, P): P found in the n bytes from sample offset o, not at the
/// window's first byte, and below bytesRead.
constexpr Test window(Pattern p, std::uint16_t offset, std::uint16_t length) {
  return {TestKind::Window, offset, length, 0, p};
}
/// A window of `lateCount` bytes from `offset` over the second read.
constexpr Test lateWindow(Pattern p, std::uint16_t offset) {
  return {TestKind::LateWindow, offset, 0, 0, p};
}

/// The most tests one rule joins with "and".
inline constexpr std::size_t kMaxTests = 6;

/// One row of a decision list: all its tests must hold. A condition joined
/// by "or" is written as consecutive rows with the same shortName.
struct Rule {
  std::string_view id;
  std::array<Test, kMaxTests> tests;
  std::string_view shortName;
};

/// What the tests of a list may look at.
struct RuleInput {
  const TextWindow& header;
  const Sample& sample;
  std::uint16_t lateCount = 0;
};

[[nodiscard]] bool holds(const Test& test, const RuleInput& input);

/// True when every test of `rule` holds on `input`.
[[nodiscard]] inline bool allHold(const Rule& rule, const RuleInput& input) {
  for (const Test& test : rule.tests) {
    if (!holds(test, input)) return false;
  }
  return true;
}

/// The first rule whose tests all hold, or nullptr. The order of the rules
/// decides every overlap.
template <std::size_t N>
[[nodiscard]] const Rule* firstRule(const std::array<Rule, N>& rules, const RuleInput& input) {
  for (const Rule& rule : rules) {
    if (allHold(rule, input)) return &rule;
  }
  return nullptr;
}

/// The rows of a list that can hold, in table order, for each value of the
/// header text's first byte (0..255) and for a header text without one
/// (kNoFirstByte). Built while compiling from the rows themselves: a row is
/// left out of a value's list only when one of its tests needs another first
/// byte (a text at position 1, a byte test of header byte 0), so walking a
/// value's list finds the same first rule as walking the whole table.
template <std::size_t N>
struct FirstByteIndex {
  static constexpr std::size_t kNoFirstByte = 256;
  static_assert(N <= 256, "row numbers are kept in one byte");
  std::array<std::array<std::uint8_t, N>, kNoFirstByte + 1> rows{};
  std::array<std::uint8_t, kNoFirstByte + 1> count{};
};

/// True unless `test` fails whenever the header text's first byte is
/// `value` (kNoFirstByte: the header text has no first byte).
constexpr bool allowsFirstByte(const Test& test, std::size_t value) {
  const bool present = value < 256;
  const auto byteValue = static_cast<std::uint8_t>(value);
  switch (test.kind) {
    case TestKind::TextAt:
      // Only a text that must stand at position 1 says what byte 0 is.
      if (test.a != 1 || test.b != 1) return true;
      return present && test.pattern.size > 0 && test.pattern.bytes[0] == byteValue;
    case TestKind::ByteIn:
      if (test.index != 0) return true;
      return present && byteValue >= test.a && byteValue <= test.b;
    case TestKind::ByteOneOf:
      if (test.index != 0) return true;
      if (!present) return false;
      for (std::size_t i = 0; i < test.pattern.size; ++i) {
        if (test.pattern.bytes[i] == byteValue) return true;
      }
      return false;
    default:
      return true;
  }
}

/// True when `test` looks at the header text's first byte at all.
constexpr bool testsFirstByte(const Test& test) {
  switch (test.kind) {
    case TestKind::TextAt:
      return test.a == 1 && test.b == 1;
    case TestKind::ByteIn:
    case TestKind::ByteOneOf:
      return test.index == 0;
    default:
      return false;
  }
}

template <std::size_t N>
constexpr FirstByteIndex<N> firstByteIndex(const std::array<Rule, N>& rules) {
  constexpr std::size_t kKeys = FirstByteIndex<N>::kNoFirstByte + 1;
  FirstByteIndex<N> index;
  for (std::size_t r = 0; r < N; ++r) {
    std::array<bool, kKeys> allowed{};
    allowed.fill(true);
    for (const Test& test : rules[r].tests) {
      if (!testsFirstByte(test)) continue;
      for (std::size_t key = 0; key < kKeys; ++key)
        allowed[key] = allowed[key] && allowsFirstByte(test, key);
    }
    for (std::size_t key = 0; key < kKeys; ++key) {
      if (allowed[key]) index.rows[key][index.count[key]++] = static_cast<std::uint8_t>(r);
    }
  }
  return index;
}

/// firstRule over only the rows that `index` keeps for the header text's
/// first byte: the same answer, without trying rows that cannot hold.
template <std::size_t N>
[[nodiscard]] const Rule* firstRule(const std::array<Rule, N>& rules,
                                    const FirstByteIndex<N>& index, const RuleInput& input) {
  const std::size_t key =
      input.header.present() > 0 ? input.header.headerByte(0).value_or(0) : index.kNoFirstByte;
  const auto& rows = index.rows[key];
  for (std::size_t i = 0; i < index.count[key]; ++i) {
    const Rule& rule = rules[rows[i]];
    if (allHold(rule, input)) return &rule;
  }
  return nullptr;
}

/// Where the bytes a list looks at stand in the file.
struct FileOffsets {
  /// The file offset of the header text's first byte.
  std::uint64_t header = 0;
  /// The file offset of the second read, whose bytes stand below lateCount
  /// at the start of the sample; 0 when there was none.
  std::uint64_t late = 0;
  std::uint16_t lateCount = 0;
};

/// What each test of `rule`, which holds on `input`, found: the file offset
/// and the file's bytes there.
[[nodiscard]] Basis basisOf(std::string_view list, const Rule& rule, const RuleInput& input,
                            const FileOffsets& offsets);

/// Compile-time checks for a table: every shortName is catalogued, every
/// window and compare stays inside the sample buffer, every header test
/// inside the header text.
template <std::size_t N>
constexpr bool rulesAreSound(const std::array<Rule, N>& rules) {
  for (const Rule& rule : rules) {
    if (!isCatalogued(rule.shortName)) return false;
    for (const Test& t : rule.tests) {
      switch (t.kind) {
        case TestKind::TextAt:
          if (t.pattern.size == 0 || t.a < 1 || t.a > t.b ||
              std::size_t{t.a} + t.pattern.size - 1 > TextWindow::kCapacity)
            return false;
          break;
        case TestKind::ByteIn:
        case TestKind::ByteOneOf:
          if (t.index >= TextWindow::kCapacity || t.a > t.b) return false;
          break;
        case TestKind::SampleByteIn:
        case TestKind::SampleByteNot:
          if (t.index >= kSampleSize) return false;
          break;
        case TestKind::SampleBytesAre:
          if (t.pattern.size == 0 || t.index + t.pattern.size > kSampleSize) return false;
          break;
        case TestKind::Window:
          if (t.pattern.size == 0 || std::size_t{t.index} + t.a > kSampleSize) return false;
          break;
        case TestKind::LateWindow:
          if (t.pattern.size == 0 || t.index >= kSampleSize) return false;
          break;
        case TestKind::None:
          break;
      }
    }
  }
  return true;
}

/// Compile-time check for a list that works on a refilled header text
/// shorter than 25 bytes: every header test stays inside its `length` bytes.
template <std::size_t N>
constexpr bool rulesFitHeader(const std::array<Rule, N>& rules, std::size_t length) {
  for (const Rule& rule : rules) {
    for (const Test& t : rule.tests) {
      // textFrom leaves its upper end open (at the capacity); the other text
      // tests name their last position, and the pattern must fit there.
      const std::size_t last = t.b == TextWindow::kCapacity ? t.a : t.b;
      if (t.kind == TestKind::TextAt && last + t.pattern.size - 1 > length) return false;
      if ((t.kind == TestKind::ByteIn || t.kind == TestKind::ByteOneOf) && t.index >= length)
        return false;
    }
  }
  return true;
}

}  // namespace zorvek
