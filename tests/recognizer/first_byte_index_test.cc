#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/archive_header.h"
#include "recognizer/rule.h"

namespace zorvek {
namespace {

// The plain walk that the index must agree with: every row, in table order.
const Rule* walkAll(std::span<const Rule> rules, const RuleInput& input) {
  for (const Rule& rule : rules) {
    bool all = true;
    for (const zorvek::Test& test : rule.tests) all = all && holds(test, input);
    if (all) return &rule;
  }
  return nullptr;
}

std::vector<std::size_t> kept(const auto& index, std::size_t key) {
  return {index.rows[key].begin(), index.rows[key].begin() + index.count[key]};
}

// Each kind of test that says what byte 0 must be, and two that do not.
constexpr std::array<Rule, 6> kRows{{
    {"a1", {textAt("A", 1)}, "ZIP"},
    {"b-c", {byteIn(0, 'B', 'C')}, "ZIP"},
    {"a-or-z", {byteOneOf(0, "AZ")}, "ZIP"},
    {"a-in-1-3", {textAtIn("A", 1, 3)}, "ZIP"},
    {"byte1", {byteIs(1, 'A')}, "ZIP"},
    {"b1-and-byte1", {byteIs(1, 'A'), textAt("B", 1)}, "ZIP"},
}};
constexpr auto kIndex = firstByteIndex(kRows);

TEST(FirstByteIndex, KeepsExactlyTheRowsThatAllowTheFirstByte) {
  using Rows = std::vector<std::size_t>;
  EXPECT_EQ(kept(kIndex, 'A'), (Rows{0, 2, 3, 4}));
  EXPECT_EQ(kept(kIndex, 'B'), (Rows{1, 3, 4, 5}));
  EXPECT_EQ(kept(kIndex, 'C'), (Rows{1, 3, 4}));
  EXPECT_EQ(kept(kIndex, 'Z'), (Rows{2, 3, 4}));
  EXPECT_EQ(kept(kIndex, 0x00), (Rows{3, 4}));
  // A header without bytes fails every test of byte 0.
  EXPECT_EQ(kept(kIndex, kIndex.kNoFirstByte), (Rows{3, 4}));
}

// The archive header list through its index against the walk over all its
// rows: each row's own texts at their places, after every first byte, and
// short files down to none.
TEST(FirstByteIndex, ArchiveHeaderListFindsTheSameRuleAsTheWalk) {
  std::array<std::uint8_t, kSampleSize> buffer{};
  Sample sample(buffer);
  const auto compare = [&](const std::string& file) {
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy(file.begin(), file.end(), buffer.begin());
    sample.setBytesRead(static_cast<std::int32_t>(file.size()));
    TextWindow header;
    header.fillFromSample(sample, 0, TextWindow::kCapacity);
    const RuleInput input{header, sample};
    const Rule* want = walkAll(archiveHeaderRules(), input);
    ASSERT_EQ(archiveHeaderRule(sample, header), want)
        << "file of " << file.size() << " bytes, first byte "
        << (file.empty() ? -1 : static_cast<unsigned char>(file[0]));
  };
  std::vector<std::string> bases;
  for (const Rule& rule : archiveHeaderRules()) {
    std::string file(40, '\0');
    for (const zorvek::Test& test : rule.tests) {
      const std::string text(reinterpret_cast<const char*>(test.pattern.bytes.data()),
                             test.pattern.size);
      if (test.kind == TestKind::TextAt) file.replace(test.a - 1u, text.size(), text);
      if (test.kind == TestKind::ByteIn) file[test.index] = static_cast<char>(test.a);
      if (test.kind == TestKind::ByteOneOf) file[test.index] = text.back();
    }
    bases.push_back(file);
  }
  bases.emplace_back(40, '.');
  for (const std::string& base : bases) {
    for (std::size_t size = 0; size <= 8; ++size) compare(base.substr(0, size));
    compare(base);
    for (int first = 0; first < 256; ++first) {
      std::string file = base;
      file[0] = static_cast<char>(first);
      compare(file);
    }
  }
}

}  // namespace
}  // namespace zorvek
