// The installed library's public API, as an integrator sees it: only
// zorvek/zorvek.h is included here.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "zorvek/zorvek.h"

namespace {

using zorvek::Identification;
using Status = zorvek::Identification::Status;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A reader over a string whose faults a test switches on, and which records
// every read it was asked for.
class ScriptedReader final : public zorvek::Reader {
 public:
  explicit ScriptedReader(std::string bytes) : bytes_(std::move(bytes)) {}

  bool failSize = false;
  bool failRead = false;
  std::size_t deliverAtMost = SIZE_MAX;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;

  bool size(std::uint64_t& bytes) override {
    bytes = bytes_.size();
    return !failSize;
  }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    reads.emplace_back(offset, into.size());
    delivered = 0;
    if (failRead) return false;
    while (delivered < into.size() && delivered < deliverAtMost &&
           offset + delivered < bytes_.size()) {
      into[delivered] = static_cast<std::uint8_t>(bytes_[offset + delivered]);
      ++delivered;
    }
    return true;
  }

 private:
  std::string bytes_;
};

TEST(Version, TheLibraryIsTheHeadersVersion) {
  static_assert(ZORVEK_VERSION_MAJOR >= 1 && ZORVEK_VERSION_MINOR >= 0 &&
                ZORVEK_VERSION_PATCH >= 0);
  EXPECT_EQ(zorvek::version(), ZORVEK_VERSION_TEXT);
  EXPECT_EQ(zorvek::version(), std::to_string(ZORVEK_VERSION_MAJOR) + "." +
                                   std::to_string(ZORVEK_VERSION_MINOR) + "." +
                                   std::to_string(ZORVEK_VERSION_PATCH));
}

// Programs written for the former name still build (with a warning) and
// read the same number.
TEST(Formats, TheFormerNameOfTheCodeStillReadsIt) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  for (const zorvek::Format& format : zorvek::formats()) {
    EXPECT_EQ(format.defaultLevel, format.code) << format.shortName;
  }
#pragma GCC diagnostic pop
}

TEST(Basis, SpansHoldTheTestsAndBytesInUse) {
  const std::string zip = std::string("PK\x03\x04") + std::string(26, '\0');
  const Identification id = zorvek::identify(bytesOf(zip));
  ASSERT_TRUE(id);
  ASSERT_EQ(id.basis.tests().size(), 1U);
  const auto found = id.basis.tests()[0].found();
  EXPECT_EQ(std::vector<std::uint8_t>(found.begin(), found.end()),
            (std::vector<std::uint8_t>{0x50, 0x4B, 0x03, 0x04}));
  EXPECT_TRUE(zorvek::Basis{}.tests().empty());
}

TEST(Formats, ListsArchivesThenSelfExtractorsWithDefaultLevels) {
  const auto all = zorvek::formats();
  ASSERT_EQ(all.size(), 92u);
  EXPECT_EQ(all[0].shortName, "ARJ");
  EXPECT_EQ(all[0].description, "ARJ archive");
  EXPECT_EQ(all[0].code, 1);
  EXPECT_EQ(all[64].shortName, "TGZ");
  EXPECT_EQ(all[64].description, "true .tar.gz archive");
  EXPECT_EQ(all[65].shortName, "ARJ-X");
  EXPECT_EQ(all[65].code, 101);
  EXPECT_EQ(all[91].description, "SKY SFX executable");
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].code, i < 65 ? i + 1 : i - 65 + 101) << all[i].shortName;
  }
}

TEST(FindFormat, MatchesWholeNamesCaseSensitively) {
  ASSERT_NE(zorvek::findFormat("ARJZ"), nullptr);
  EXPECT_EQ(zorvek::findFormat("ARJZ")->code, 44);
  EXPECT_EQ(zorvek::findFormat("ZJR-X")->description, "PKZIP SFXjr executable");
  EXPECT_EQ(zorvek::findFormat("zip"), nullptr);
  EXPECT_EQ(zorvek::findFormat("ARJ-"), nullptr);
  EXPECT_EQ(zorvek::findFormat(""), nullptr);
}

TEST(Identify, EmptyFileIsNotRecognized) {
  const Identification result = zorvek::identify(bytesOf(""));
  EXPECT_EQ(result.status, Status::NotRecognized);
  EXPECT_EQ(result.format, nullptr);
  EXPECT_FALSE(result);
}

TEST(Identify, ReaderFaultsAreReadErrors) {
  const std::string text(100, 'x');
  ScriptedReader sizeFails(text);
  sizeFails.failSize = true;
  ScriptedReader readFails(text);
  readFails.failRead = true;
  // Fewer bytes than the size promised: the file shrank, or the reader is short.
  ScriptedReader shortDelivery(text);
  shortDelivery.deliverAtMost = 60;
  for (ScriptedReader* reader : {&sizeFails, &readFails, &shortDelivery}) {
    const Identification result = zorvek::identify(*reader);
    EXPECT_EQ(result.status, Status::ReadError);
    EXPECT_EQ(result.format, nullptr);
  }
}

using Read = std::pair<std::uint64_t, std::size_t>;

// The recognizer positions, then reads; the reader must see each read at the
// offset the recognizer positioned to, not after the previous read's end.
TEST(Identify, ReadsAtTheOffsetsTheStagesAskFor) {
  // Neither an archive header nor a trailer: the last eight bytes are read.
  ScriptedReader plain(std::string(100, 'x'));
  EXPECT_EQ(zorvek::identify(plain).status, Status::NotRecognized);
  EXPECT_EQ(plain.reads, (std::vector<Read>{{0, 100}, {92, 8}}));

  // An executable of more than 13,500 bytes with no stub signature: the
  // second sample from 13,500.
  ScriptedReader executable("MZ" + std::string(19998, 'x'));
  EXPECT_EQ(zorvek::identify(executable).status, Status::NotRecognized);
  EXPECT_EQ(executable.reads, (std::vector<Read>{{0, 17408}, {13500, 17408}}));

  // A zip right after the first 13,500 bytes is found in that second sample.
  std::string sfx = "MZ" + std::string(13500, 'x') + "PK\x03\x04" + std::string(100, 'x');
  ScriptedReader selfExtractor(sfx);
  const Identification result = zorvek::identify(selfExtractor);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.format->shortName, "ZIP-X");
}

TEST(Identify, RecognizedFormatIsTheCatalogueEntry) {
  // A local file header at the start: the archive header list's ZIP row.
  const std::string zip = std::string("PK\x03\x04\x14\x00", 6) + std::string(40, '\0');
  const Identification result = zorvek::identify(bytesOf(zip));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.format, zorvek::findFormat("ZIP"));
  EXPECT_EQ(result.format->description, "ZIP archive");
  EXPECT_EQ(result.format->code, 2);
}

TEST(IdentifyPath, WhatCannotBeOpenedAsARegularFileIsAReadError) {
  zorvek::testing::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  // A FIFO must not be opened for reading: that would wait for a writer.
  for (const std::string& path : {dir.path() + "/missing", dir.path(), dir.path() + "/fifo"}) {
    EXPECT_EQ(zorvek::identifyPath(path).status, Status::ReadError) << path;
  }
}

TEST(IdentifyPath, RegularFilesAreExamined) {
  zorvek::testing::TempDir dir;
  const std::string notes = dir.write("notes.txt", "nothing to see here\n");
  EXPECT_EQ(zorvek::identifyPath(notes).status, Status::NotRecognized);
  const std::string rar = dir.write("a.rar", std::string("Rar!\x1a\x07\x00", 7) + "rest");
  const Identification result = zorvek::identifyPath(rar);
  ASSERT_TRUE(result);
  EXPECT_EQ(result.format->shortName, "RAR");
}

}  // namespace
