#include "recognizer/rule.h"

#include <algorithm>

namespace zorvek {

bool holds(const Test& test, const RuleInput& input) {
  const auto inRange = [&](std::optional<std::uint8_t> byte) {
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
      return input.sample.isFound(input.sample.windowSearch(test.index, test.a, test.pattern));
    case TestKind::LateWindow:
      return input.sample.isFound(
          input.sample.windowSearch(test.index, input.lateCount, test.pattern));
  }
  return false;
}

}  // namespace zorvek
