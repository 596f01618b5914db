// The basis of an answer: which rule of which list decided, and the file
// offsets and bytes that its tests looked at.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "zorvek/zorvek.h"

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A file of `size` zero bytes with `text` placed at each offset.
std::string fileOf(std::size_t size, std::vector<std::pair<std::size_t, std::string>> puts) {
  std::string bytes(size, '\0');
  for (const auto& [offset, text] : puts) bytes.replace(offset, text.size(), text);
  return bytes;
}

struct BasisCase {
  const char* name;
  std::string bytes;
  const char* format;
  const char* rule;  // the rule's id in its list
  const char* basis;
};

TEST(Basis, NamesTheListTheRuleAndTheBytesAtTheirFileOffsets) {
  const std::vector<BasisCase> cases{
      {"zip", fileOf(30, {{0, "PK\x03\x04"}}), "ZIP", "2", "header: 50 4B 03 04 at offset 0"},
      {"lha", fileOf(30, {{2, "-lh5-"}}), "LHA", "4d",
       "header: 2D 6C 68 at offset 2, 2D at offset 6"},
      {"arc range", fileOf(30, {{0, "\x1a\x02"}}), "ARC", "7a",
       "header: 1A at offset 0, 02 at offset 1"},
      {"zoo at position 21", fileOf(40, {{20, "\xdc\xa7\xc4\xfd"}}), "ZOO", "12",
       "header: DC A7 C4 FD at offset 20"},
      {"window past the first byte", fileOf(1200, {{500, "SFX by LARC"}}), "LRC-X", "60",
       "header: 53 46 58 20 62 79 20 4C 41 52 43 at offset 500"},
      {"sfx header text", fileOf(100, {{0, "MZ"}, {28, "RJSX"}}), "ARJ-X", "1",
       "self-extractor: 52 4A 53 58 at offset 28"},
      {"sfx fixed compare", fileOf(300, {{0, "MZ"}, {206, "ChSFX"}}), "CHZ-X", "12",
       "self-extractor: 43 68 53 46 58 at offset 206"},
      {"sfx first sample window", fileOf(6000, {{0, "MZ"}, {5000, "ARJ"}}), "ARJ-X", "27",
       "self-extractor: 41 52 4A at offset 5000"},
      // The second read starts at 13,500: its window offsets are file
      // offsets less 13,500.
      {"sfx second sample", fileOf(20000, {{0, "MZ"}, {13600, "PK\x03\x04"}}), "ZIP-X", "34",
       "self-extractor: 50 4B 03 04 at offset 13600"},
      {"trailer", fileOf(50, {{47, "DWC"}}), "DWC", "1", "trailer: 44 57 43 at offset 47"},
  };
  for (const BasisCase& c : cases) {
    const zorvek::Identification id = zorvek::identify(bytesOf(c.bytes));
    ASSERT_TRUE(id) << c.name;
    EXPECT_EQ(id.format->shortName, c.format) << c.name;
    EXPECT_EQ(id.basis.rule, c.rule) << c.name;
    EXPECT_EQ(zorvek::describe(id.basis), c.basis) << c.name;
  }
}

TEST(Basis, IsEmptyWithoutAnAnswer) {
  const zorvek::Identification id = zorvek::identify(bytesOf(std::string(100, 'x')));
  EXPECT_FALSE(id);
  EXPECT_EQ(zorvek::describe(id.basis), "");
  EXPECT_EQ(id.basis.matchCount, 0u);
}

TEST(Basis, RealArchiveFromDisk) {
  const auto id = zorvek::identifyPath(std::string(ZORVEK_SOURCE_DIR) + "/examples/hello.zip");
  ASSERT_TRUE(id);
  EXPECT_EQ(zorvek::describe(id.basis), "header: 50 4B 03 04 at offset 0");
  EXPECT_EQ(id.format->kind, zorvek::Format::Kind::Archive);
}

TEST(Identify, ThreadsDoNotSeeEachOthersSamples) {
  // Each thread identifies its own kind of file many times; a shared sample
  // would mix their bytes.
  const std::string zip = fileOf(20000, {{0, "PK\x03\x04"}});
  const std::string sfx = fileOf(20000, {{0, "MZ"}, {13600, "PK\x03\x04"}});
  const std::string none = fileOf(20, {});
  std::vector<std::thread> threads;
  std::vector<int> wrong(3, 0);
  const std::vector<std::pair<const std::string*, const char*>> kinds{
      {&zip, "ZIP"}, {&sfx, "ZIP-X"}, {&none, nullptr}};
  for (std::size_t t = 0; t < kinds.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const auto id = zorvek::identify(bytesOf(*kinds[t].first));
        const bool right =
            kinds[t].second == nullptr ? !id : id && id.format->shortName == kinds[t].second;
        if (!right) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(3, 0));
}

TEST(IdentifyPath, NeverOpensWhatIsNotARegularFile) {
  const std::string dir = ::testing::TempDir() + "/identify_path_fifo";
  ::mkdir(dir.c_str(), 0700);
  const std::string fifo = dir + "/fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO with no writer: opening it for reading would block without
  // O_NONBLOCK, and reading it would find nothing; it must not be examined.
  for (const std::string& path : {fifo, dir, std::string("/dev/null"), std::string("/dev/tty")}) {
    EXPECT_EQ(zorvek::identifyPath(path).status, zorvek::Identification::Status::ReadError) << path;
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
