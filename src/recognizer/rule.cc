/*
 * Evaluates single tests against the header text or the sample and, once a rule has held, works
 * out which file bytes made it hold. holds answers only yes or no, so basisOf repeats the searches
 * to get the positions. It must be given a rule and input that held, because its offset arithmetic
 * has no branch for a failed test.
 */
#include "recognizer/rule.h"

#include <algorithm>

namespace zorvek {

bool holds(const Test& test, const RuleInput& input) {
  const auto inRange = [&](std::optional<std::uint8_t> byte) {
    // An absent byte fails even a range that starts at 0x00.
    return byte && *byte >= test.a && *byte <= test.b;
  };
  switch (test.kind) {
    case TestKind::None:
      return true;
    case TestKind::TextAt: {
      if (test.a == test.b) {
        // The first occurrence begins at position a only if the pattern
        // stands there: most rows fail on that compare, with no search. At
        // position 1 nothing can come before it; further on, an earlier
        // occurrence still fails the test.
        if (!input.header.bytesAt(test.a - std::size_t{1}, test.pattern)) return false;
        if (test.a == 1) return true;
      }
      // An absent pattern gives 0, below any a that rulesAreSound accepts. With a range of 12 to
      // 25, a first occurrence at 11 fails even if another follows at 15.
      const std::size_t pos = input.header.headerPos(test.pattern);
      return pos >= test.a && pos <= test.b;
    }
    case TestKind::ByteIn:
      return inRange(input.header.headerByte(test.index));
    case TestKind::ByteOneOf: {
      const auto byte = input.header.headerByte(test.index);
      const auto values = test.pattern.view();
      return byte && std::find(values.begin(), values.end(), *byte) != values.end();
    }
    case TestKind::SampleByteIn:
      return inRange(input.sample.byteAt(test.index));
    case TestKind::SampleByteNot: {
      const auto byte = input.sample.byteAt(test.index);
      return byte && *byte != test.a;
    }
    case TestKind::SampleBytesAre:
      return input.sample.bytesAre(test.index, test.pattern);
    case TestKind::Window:
      // An absent pattern gives kNotFound (65,535), which isFound rejects because bytesRead is at
      // most 17,408.
      return input.sample.isFound(input.sample.windowSearch(test.index, test.a, test.pattern));
    case TestKind::LateWindow:
      return input.sample.isFound(
          input.sample.windowSearch(test.index, input.lateCount, test.pattern));
  }
  return false;
}

namespace {

// Drops the match when the basis is full, and cuts bytes to what one match can hold.
void put(Basis& basis, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (basis.matchCount == basis.matches.size()) return;
  Basis::Match& match = basis.matches[basis.matchCount++];
  match.offset = offset;
  match.length = static_cast<std::uint8_t>(std::min(bytes.size(), match.bytes.size()));
  std::copy_n(bytes.begin(), match.length, match.bytes.begin());
}

}  // namespace

Basis basisOf(std::string_view list, const Rule& rule, const RuleInput& input,
              const FileOffsets& offsets) {
  Basis basis;
  basis.list = list;
  basis.rule = rule.id;
  // A sample offset below lateCount holds the second read's byte; above it,
  // the first read's.
  const auto sampleOffset = [&](std::size_t i) -> std::uint64_t {
    // With late 50,000 and lateCount 100, sample offset 40 maps to 50,040 while 200 stays 200.
    return offsets.late != 0 && i < offsets.lateCount ? offsets.late + i : i;
  };
  for (const Test& test : rule.tests) {
    switch (test.kind) {
      case TestKind::None:
        break;
      case TestKind::TextAt: {
        const std::size_t pos = input.header.headerPos(test.pattern);
        // pos is 1-based and at least 1 once the test held: position 3 with header 0 is file
        // offset 2.
        put(basis, offsets.header + pos - 1, test.pattern.view());
        break;
      }
      case TestKind::ByteIn:
      case TestKind::ByteOneOf: {
        // The test held, so the byte is present and the fallback 0 is not reached.
        const std::uint8_t byte = input.header.headerByte(test.index).value_or(0);
        put(basis, offsets.header + test.index, std::span(&byte, 1));
        break;
      }
      case TestKind::SampleByteIn:
      case TestKind::SampleByteNot: {
        const std::uint8_t byte = input.sample.byteAt(test.index).value_or(0);
        put(basis, sampleOffset(test.index), std::span(&byte, 1));
        break;
      }
      case TestKind::SampleBytesAre:
        put(basis, sampleOffset(test.index), test.pattern.view());
        break;
      case TestKind::Window: {
        // windowSearch counts from the window's start: a result of 30 with index 1,000 is sample
        // offset 1,030.
        const std::size_t at =
            test.index + input.sample.windowSearch(test.index, test.a, test.pattern);
        put(basis, sampleOffset(at), test.pattern.view());
        break;
      }
      case TestKind::LateWindow: {
        const std::size_t at =
            test.index + input.sample.windowSearch(test.index, input.lateCount, test.pattern);
        put(basis, offsets.late + at, test.pattern.view());
        break;
      }
    }
  }
  return basis;
}

}  // namespace zorvek
