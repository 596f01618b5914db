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
