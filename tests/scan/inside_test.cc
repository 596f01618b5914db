/*
 * Runs lookInside over fixture archives and over archives built in memory, and compares the
 * records it leaves. The usual path is scanBytes: it identifies the bytes, puts that answer on the
 * top record, and passes the record with a reader of the bytes to lookInside, which fills the list
 * of members and adds warnings to the top. outline then turns the members into short lines to
 * compare, and find picks out a single one. sniffFormat, formatFor and MemberBytes are also tested
 * directly, without a look inside. The last test takes members out with libarchive alone and
 * checks that identifying those bytes gives the same answers as the records.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "inside/archive_input.h"
#include "inside/member_bytes.h"
#include "scan/look_inside.h"
#include "support/run_binary.h"

namespace zorvek::scan {

using namespace zorvek::inside;
namespace {

using Bytes = std::vector<std::uint8_t>;

// Also written into the tar headers built by tarHeader, so fixtures and built archives are checked
// against one time.
constexpr std::int64_t kStamp = 1704164645;  // 2024-01-02 03:04:05 UTC, make.sh's time

// The name is taken below inside/, and may step out of it: "../archives/zip-deflated.zip" is used
// that way further down.
Bytes fixture(const std::string& name) {
  const std::string text =
      zorvek::testing::readFile(zorvek::testing::fixturePath("inside/" + name));
  return Bytes(text.begin(), text.end());
}

// What one look leaves behind. The members of all depths stand in one flat list, in the order they
// were met; depth and container tell where each belongs.
struct Scan {
  Record top;
  std::vector<Record> members;
};

// The file as the examine stage hands it over: identified, then looked into.
Scan scanBytes(const std::string& path, const Bytes& bytes, const InsideOptions& options = {}) {
  Scan scan;
  scan.top.path = path;
  // A value other than zero, so that a test can see it handed down to the members' records.
  scan.top.arg = 3;
  const Identification id = identify(bytes);
  // Status and format must be set before the call, because lookInside goes by them when it decides
  // how to open the bytes. For unrecognized bytes it has to find out by their magic.
  scan.top.status = id ? Status::Recognized : Status::NotRecognized;
  scan.top.format = id.format;
  MemoryReader reader(bytes);
  lookInside(scan.top, reader, options, scan.members);
  return scan;
}

// The fixture's name is also the record's path, so the expected member paths begin with it.
Scan scanFixture(const std::string& name, const InsideOptions& options = {}) {
  return scanBytes(name, fixture(name), options);
}

// "path depth FORMAT" per member ("-" for not recognized, "error").
std::vector<std::string> outline(const std::vector<Record>& records) {
  std::vector<std::string> lines;
  for (const Record& r : records) {
    // The status is tested first because the format is followed as a pointer, which is done here
    // just for a recognized record.
    std::string answer = r.status == Status::Error           ? "error"
                         : r.status == Status::NotRecognized ? "-"
                                                             : std::string(r.format->shortName);
    lines.push_back(r.path + ' ' + std::to_string(r.depth) + ' ' + answer);
  }
  return lines;
}

// The reference points into `scan`, which must therefore outlive it. Where two records share a
// path, the first is returned.
const Record& find(const Scan& scan, std::string_view path) {
  for (const Record& r : scan.members) {
    if (r.path == path) return r;
  }
  ADD_FAILURE() << "no record " << path;
  // Static, so that the reference stays valid after the return. The test is already marked as
  // failed and can run on over an empty record.
  static const Record none;
  return none;
}

TEST(LookInside, ReadsNestedContainersInTheirOwnOrder) {
  const Scan scan = scanFixture("disc.iso");
  EXPECT_EQ(scan.top.status, Status::NotRecognized);  // the answer stays
  EXPECT_EQ(scan.top.warning, "");
  // Depth first: a container's members come straight after its own record and before its next
  // neighbour. The depth is the number of "#" in the path.
  EXPECT_EQ(outline(scan.members), (std::vector<std::string>{
                                       "disc.iso#GAMES/GAME.LZH 1 LHARC",
                                       "disc.iso#GAMES/GAME.LZH#hello.txt 2 -",
                                       "disc.iso#MIRROR.TGZ 1 X1TGZ",
                                       "disc.iso#MIRROR.TGZ#pub/OLD.ARC 2 ARC",
                                       "disc.iso#MIRROR.TGZ#pub/OLD.ARC#hello.txt 3 -",
                                       "disc.iso#MIRROR.TGZ#pub/inner.zip 2 ZIP",
                                       "disc.iso#MIRROR.TGZ#pub/inner.zip#inner.arj 3 ARJ",
                                       "disc.iso#MIRROR.TGZ#pub/inner.zip#inner.arj#notes.txt 4 -",
                                       "disc.iso#MIRROR.TGZ#pub/inner.zip#hello.txt 3 -",
                                       "disc.iso#README.TXT 1 -",
                                   }));
  // The path splits at its last "#": what stands before it is the container, what follows is the
  // member's name.
  const Record& arj = find(scan, "disc.iso#MIRROR.TGZ#pub/inner.zip#inner.arj");
  EXPECT_EQ(arj.container, "disc.iso#MIRROR.TGZ#pub/inner.zip");
  EXPECT_EQ(arj.member, "inner.arj");
  // The arg that scanBytes set on the file, unchanged three containers further down.
  EXPECT_EQ(arj.arg, 3u);
  EXPECT_EQ(arj.basis, "header: 60 EA at offset 0");
  const Record& readme = find(scan, "disc.iso#README.TXT");
  EXPECT_EQ(readme.size, 2110u);
  EXPECT_EQ(readme.mtime, kStamp);
  EXPECT_EQ(readme.container, "disc.iso");
}

TEST(LookInside, OpensWithTheReaderOfTheRecognizedFormat) {
  // The zip stored last in the LHA archive is a member, not the archive.
  const Scan scan = scanFixture("lha-zip-last.lzh");
  // A zip is found from the records at its end, so a reader that tries all formats could take the
  // zip stored last for the whole file. The recognized format decides which reader is used.
  EXPECT_EQ(scan.top.format->shortName, "LHARC");
  EXPECT_EQ(outline(scan.members), (std::vector<std::string>{
                                       "lha-zip-last.lzh#hello.txt 1 -",
                                       "lha-zip-last.lzh#inner.zip 1 ZIP",
                                       "lha-zip-last.lzh#inner.zip#inner.arj 2 ARJ",
                                       "lha-zip-last.lzh#inner.zip#inner.arj#notes.txt 3 -",
                                       "lha-zip-last.lzh#inner.zip#hello.txt 2 -",
                                   }));
}

TEST(LookInside, OpensArchivesTheRecognizerDoesNotKnowByTheirMagic) {
  // The same two files packed in seven ways, so one expected list serves for all of them.
  const std::vector<std::string> kFiles{"files.tar",    "files-v7.tar", "files.tar.bz2",
                                        "files.tar.xz", "files.cpio",   "files.7z",
                                        "files.cab"};
  for (const std::string& file : kFiles) {
    SCOPED_TRACE(file);
    const Scan scan = scanFixture(file);
    std::vector<std::string> members = outline(scan.members);
    std::sort(members.begin(), members.end());  // 7z lists them in its own order
    // In the sorted list the arj stands before its own member, because the space after "inner.arj"
    // sorts before the "#".
    EXPECT_EQ(members, (std::vector<std::string>{file + "#hello.txt 1 -", file + "#inner.arj 1 ARJ",
                                                 file + "#inner.arj#notes.txt 2 -"}));
    // This holds for notes.txt inside the arj too, not just for the members of the outer archive.
    for (const Record& r : scan.members) EXPECT_TRUE(r.mtime.has_value());
  }
  // A compressed cpio is one member, the cpio, and its members below it.
  EXPECT_EQ(outline(scanFixture("files.cpio.xz").members),
            (std::vector<std::string>{"files.cpio.xz#files.cpio 1 -",
                                      "files.cpio.xz#files.cpio#inner.arj 2 ARJ",
                                      "files.cpio.xz#files.cpio#inner.arj#notes.txt 3 -",
                                      "files.cpio.xz#files.cpio#hello.txt 2 -"}));
  // Plain text compressed by bzip2 is no container.
  EXPECT_TRUE(scanFixture("hello.txt.bz2").members.empty());
}

TEST(SniffFormat, KnowsArchivesByTheirMagic) {
  using R = ArchiveFormat::Reader;
  using F = ArchiveFormat::Filter;
  // For a compressed file the answer is the raw reader with its filter, whether a tar, a cpio or
  // plain text is inside: the first bytes show the compression and not the content. The LHA file
  // gets no reader here; its format comes from the recognizer, by way of formatFor.
  const std::vector<std::pair<std::string, ArchiveFormat>> kCases{
      {"disc.iso", {R::Iso9660, F::None}},   {"files.7z", {R::SevenZip, F::None}},
      {"files.tar", {R::Tar, F::None}},      {"files-v7.tar", {R::Tar, F::None}},
      {"files.cpio", {R::Cpio, F::None}},    {"files-bin.cpio", {R::Cpio, F::None}},
      {"files.tar.bz2", {R::Raw, F::Bzip2}}, {"files.cpio.xz", {R::Raw, F::Xz}},
      {"hello.txt.gz", {R::Raw, F::Gzip}},   {"lha-zip-last.lzh", {R::None, F::None}},
  };
  for (const auto& [file, format] : kCases) {
    const Bytes bytes = fixture(file);
    // Cut to the sniffing length, as first() must not be asked for more bytes than a small file
    // has.
    EXPECT_EQ(sniffFormat(std::span(bytes).first(std::min(bytes.size(), kSniffBytes))), format)
        << file;
  }
  // Two bytes of the binary cpio magic alone, a tar header with a wrong
  // checksum, "CD001" one byte off.
  Bytes cpio(64, 'a');
  // The magic is octal 070707, which is 0x71C7, here with its low byte first. The bytes after it
  // are plain letters and make no sensible header.
  cpio[0] = 0xC7;
  cpio[1] = 0x71;
  EXPECT_FALSE(sniffFormat(cpio));
  Bytes tar = fixture("files-v7.tar");
  // One flipped bit in the name changes the sum of the header's bytes by one, while the stored
  // checksum stays. An old v7 header has no "ustar" mark, so the checksum is what tells it from
  // other data.
  tar[0] ^= 1;
  EXPECT_FALSE(sniffFormat(tar));
  Bytes iso = fixture("disc.iso");
  // Dropping the first byte moves the whole image down by one. "CD001" belongs at 16 * 2048 + 1 =
  // 32769 and now stands at 32768.
  iso.erase(iso.begin());
  EXPECT_FALSE(sniffFormat(iso));
}

TEST(FormatFor, NamesTheReaderOfEachContainerFormat) {
  using R = ArchiveFormat::Reader;
  // The recognizer tells these variants apart, but one reader opens them all.
  for (const char* name : {"LHA", "LHARC", "LHK", "LHA-X"}) {
    EXPECT_EQ(formatFor(*findFormat(name)).reader, R::Lha) << name;
  }
  EXPECT_EQ(formatFor(*findFormat("ZIP-X")).reader, R::Zip);
  EXPECT_EQ(formatFor(*findFormat("RAR-X")).reader, R::Rar);
  // Gzip again means the raw reader with a filter, the same answer that sniffFormat gives for a
  // gzip stream. The tar inside is left for the step after.
  EXPECT_EQ(formatFor(*findFormat("X1TGZ")), (ArchiveFormat{R::Raw, ArchiveFormat::Filter::Gzip}));
  // An empty format: no libarchive reader is named for ARJ, whose members come from our own
  // reader.
  EXPECT_FALSE(formatFor(*findFormat("ARJ")));
}

TEST(LookInside, GzipOfPlainTextIsOneMemberNamedByTheStoredNameOrTheFile) {
  const Scan named = scanFixture("renamed.gz");
  ASSERT_EQ(named.members.size(), 1u);
  // The name stored in the gzip header wins over the one that "renamed.gz" would give.
  EXPECT_EQ(named.members[0].path, "renamed.gz#stored-name.txt");
  EXPECT_EQ(named.members[0].size, 2110u);
  EXPECT_EQ(named.members[0].mtime, kStamp);
  EXPECT_EQ(named.members[0].status, Status::NotRecognized);

  const Scan unnamed = scanFixture("hello.txt.gz");
  ASSERT_EQ(unnamed.members.size(), 1u);
  // Without a stored name, the file's own name is used with its ".gz" taken off.
  EXPECT_EQ(unnamed.members[0].path, "hello.txt.gz#hello.txt");
  EXPECT_EQ(unnamed.members[0].size, 13u);
  EXPECT_FALSE(unnamed.members[0].mtime.has_value());  // gzip -n stores none

  // Nested, the name comes from the member's own name.
  const Bytes gz = fixture("hello.txt.gz");
  // The same bytes under another name. "dir/x.TGZ" loses its folder, and the ending turns into
  // ".tar" although it is in capitals.
  const Scan renamed = scanBytes("dir/x.TGZ", gz);
  ASSERT_EQ(renamed.members.size(), 1u);
  EXPECT_EQ(renamed.members[0].member, "x.tar");
}

TEST(LookInside, DropsALeadingDotSlashFromMemberNames) {
  const Scan scan = scanFixture("files-v7.tar");
  ASSERT_EQ(scan.members.size(), 3u);  // the arj's one member too
  EXPECT_EQ(scan.members[0].member, "inner.arj");
  EXPECT_EQ(scan.members[0].path, "files-v7.tar#inner.arj");
}

TEST(LookInside, KeepsMemberNamesAsStored) {
  // A name flagged as UTF-8, whatever this process's locale; a name in no
  // known character set, byte for byte.
  const Scan scan = scanFixture("names.zip");
  std::vector<std::string> names;
  for (const Record& r : scan.members) names.push_back(r.member);
  std::sort(names.begin(), names.end());
  // In the first name C3 A9 is one character of UTF-8. In the second, E9 stands alone, which is
  // not valid UTF-8, so a conversion on the way would have changed or lost it.
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9.txt", "raw\xE9.txt"}));
}

TEST(LookInside, ANameThatClimbsOutIsKeptAndWarnedOf) {
  const Scan scan = scanFixture("climb.tar");
  ASSERT_EQ(scan.members.size(), 2u);
  // The name stays as stored, and so does the record. The warning is all that tells a caller not
  // to use the name as a path to write to.
  EXPECT_EQ(scan.members[0].member, "../up/hello.txt");
  EXPECT_EQ(scan.members[0].warning, "name holds a '..' part");
  EXPECT_EQ(scan.members[1].member, "/abs/notes.txt");
  EXPECT_EQ(scan.members[1].warning, "name is absolute");
}

TEST(LookInside, ReadsTheTrailerAsTheMemberStreamsPast) {
  // The member's last bytes, 49 KB in, make it DWC by the trailer list.
  const Scan scan = scanFixture("tail-dwc.zip");
  ASSERT_EQ(scan.members.size(), 1u);
  EXPECT_EQ(scan.members[0].format->shortName, "DWC");
  EXPECT_EQ(scan.members[0].warning, "");

  // Past the byte limit the trailer is unknown: the first bytes answer.
  InsideOptions options;
  // Below the member's 49,152 bytes, so reading ends before the trailer is reached. The 'DWC'
  // answer depends on it and is not given.
  options.maxMemberBytes = 40000;
  const Scan cut = scanFixture("tail-dwc.zip", options);
  ASSERT_EQ(cut.members.size(), 1u);
  EXPECT_EQ(cut.members[0].status, Status::NotRecognized);
  EXPECT_EQ(cut.members[0].warning, "member byte limit (40000) reached: trailer not read");
  EXPECT_EQ(cut.members[0].size, 49152u);  // as the archive states it
}

TEST(LookInside, AMemberCutShortStillGetsTheAnswerOfItsFirstBytes) {
  InsideOptions options;
  options.maxMemberBytes = 1000;  // less than the first bytes, which are read anyway
  const Scan scan = scanFixture("lha-zip-last.lzh", options);
  const Record& zip = find(scan, "lha-zip-last.lzh#inner.zip");
  EXPECT_EQ(zip.status, Status::Recognized);
  EXPECT_EQ(zip.format->shortName, "ZIP");
  EXPECT_EQ(zip.warning, "");  // 500 bytes: under the limit
  // Now the zip's 500 bytes are over the limit, and it is still recognized: the limit does not cut
  // into the first bytes that identification needs.
  options.maxMemberBytes = 100;
  const Scan smaller = scanFixture("lha-zip-last.lzh", options);
  EXPECT_EQ(find(smaller, "lha-zip-last.lzh#inner.zip").format->shortName, "ZIP");
}

// Feeds the bytes in pieces of `chunk`, with no size given beforehand. Without complete(), the
// member counts as broken off, and its last bytes must not be taken for a trailer.
MemberBytes streamed(const Bytes& bytes, std::size_t chunk, bool complete) {
  MemberBytes member(std::nullopt);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    // The last piece may be short: 50,000 bytes in pieces of 4,096 make twelve full ones and one
    // of 848. Without the min, subspan would reach past the end.
    member.append(std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
  }
  if (complete) member.complete();
  return member;
}

TEST(MemberBytes, KeepsTheLastEightBytesWhateverTheChunks) {
  Bytes text(50000, 'a');
  text[text.size() - 3] = 'D';
  text[text.size() - 2] = 'W';
  text[text.size() - 1] = 'C';
  // Pieces smaller than the eight bytes kept, exactly as large, one larger, and one that holds the
  // whole text. With 1 and 3, the last eight bytes have to be put together from several appends.
  for (std::size_t chunk : {1, 3, 8, 9, 4096, 65536}) {
    SCOPED_TRACE(chunk);
    MemberBytes member = streamed(text, chunk, true);
    EXPECT_EQ(member.seen(), text.size());
    // The middle of the text is let go. What remains is the head, plus the last bytes on the side,
    // and that must be enough for the same answer as the full text gives.
    EXPECT_EQ(member.kept().size(), kMemberHeadBytes);
    EXPECT_FALSE(member.whole());
    const Identification id = member.identify();
    ASSERT_TRUE(id) << "chunk " << chunk;
    EXPECT_EQ(id.format->shortName, "DWC");
    EXPECT_EQ(id.format, identify(text).format);
    // The same bytes, never marked complete: "DWC" at the end no longer counts, and the letters
    // before it match no format.
    EXPECT_EQ(streamed(text, chunk, false).identify().status,
              Identification::Status::NotRecognized);
  }
}

TEST(MemberBytes, KeepsEverythingOnceAsked) {
  Bytes data(100000);
  // Neighbouring bytes differ by 7, so a byte lost or doubled where two pieces meet would show in
  // the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  MemberBytes member(data.size());
  // Called before the first append. The first piece of 70,000 bytes is already longer than the
  // head that would otherwise be kept.
  member.keepAll();
  member.append(std::span(data).first(70000));
  member.append(std::span(data).subspan(70000));
  member.complete();
  EXPECT_TRUE(member.whole());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), member.kept().begin(), member.kept().end()));
}

// Some of libarchive's messages end in a line break; a record's error
// does not. Here the sizes of a deflated member say 2111 bytes, its data
// hold 2110.
TEST(LookInside, ErrorsEndWithoutALineBreak) {
  Bytes zip = Bytes(fixture("../archives/zip-deflated.zip"));
  const auto patch = [&](std::size_t at) {
    // The size is stored low byte first. 2110 is 0x083E and 2111 is 0x083F, so changing the low
    // byte is enough. The check makes sure that the offset really points at a size.
    ASSERT_EQ(zip[at] | zip[at + 1] << 8, 2110);
    zip[at] = static_cast<std::uint8_t>(2111 & 0xFF);
  };
  patch(22);  // the local header's size
  const std::uint8_t central[] = {'P', 'K', 1, 2};
  const auto entry = std::search(zip.begin(), zip.end(), central, central + 4);
  ASSERT_NE(entry, zip.end());
  // Both copies of the size must say 2111. They then agree with each other, and it is the
  // decompressed data that contradict them.
  patch(static_cast<std::size_t>(entry - zip.begin()) + 24);  // the central directory's
  const Scan scan = scanBytes("sizes.zip", zip);
  ASSERT_FALSE(scan.members.empty());
  EXPECT_EQ(scan.members[0].status, Status::Error);
  EXPECT_EQ(scan.members[0].error.rfind("ZIP uncompressed data is wrong size", 0), 0U)
      << scan.members[0].error;
  // The message's last character is its closing bracket, so nothing follows it, a line break
  // included.
  EXPECT_EQ(scan.members[0].error.back(), ')') << scan.members[0].error;
}

TEST(LookInside, DamagedArchivesGiveErrorsAndTheScanGoesOn) {
  const Scan zip = scanFixture("truncated.zip");
  ASSERT_EQ(zip.members.size(), 1u);
  EXPECT_EQ(zip.members[0].path, "truncated.zip#inner.arj");
  // The header was read before the data ran out, so the member has a record, with the error on it.
  // The archive's own warning then tells how the list was made, where it stopped and how many
  // members failed.
  EXPECT_EQ(zip.members[0].status, Status::Error);
  EXPECT_EQ(zip.members[0].error, "Truncated ZIP file data");
  EXPECT_EQ(zip.top.warning,
            "end of central directory record missing or cut: members listed from their local "
            "headers; stopped after 1 member: Truncated ZIP file data; 1 member could not be "
            "read");

  const Scan tgz = scanFixture("truncated.tgz");
  ASSERT_EQ(tgz.members.size(), 1u);
  // The gzip stores no usable end, yet its one member is named from "truncated.tgz" and keeps its
  // record.
  EXPECT_EQ(tgz.members[0].path, "truncated.tgz#truncated.tar");
  EXPECT_EQ(tgz.members[0].status, Status::Error);
  EXPECT_EQ(tgz.members[0].error, "truncated gzip input");
  // The file on disk says so, though its status stays (exit 1 is for files on disk).
  EXPECT_EQ(tgz.top.warning, "1 member could not be read");

  // The first header's checksum no longer matches.
  const Scan lzh = scanFixture("flipped.lzh");
  // With the first header refused there is no name to make a record of, so the reason can stand
  // only on the file.
  EXPECT_TRUE(lzh.members.empty());
  EXPECT_EQ(lzh.top.warning, "stopped after 0 members: LHa header CRC error");
}

TEST(LookInside, AnEncryptedMemberIsListedWithAWarningNotAsAnError) {
  const Scan scan = scanFixture("password.zip");
  EXPECT_EQ(outline(scan.members),
            (std::vector<std::string>{"password.zip#hello.txt 1 -", "password.zip#notes.txt 1 -"}));
  // The name and size come from the zip's headers, which are not encrypted. Such a member is not
  // counted among those that "could not be read", and the top warning stays empty.
  EXPECT_EQ(scan.members[1].status, Status::NotRecognized);
  EXPECT_EQ(scan.members[1].warning, "encrypted: content not read");
  EXPECT_EQ(scan.members[1].size, 2110u);
  EXPECT_EQ(scan.top.warning, "");
}

TEST(LookInside, StopsAtTheDepthLimit) {
  InsideOptions options;
  options.maxDepth = 1;
  const Scan scan = scanFixture("disc.iso", options);
  // Members at the limit are still listed and identified. Those that are containers get the
  // warning, while README.TXT, which has nothing inside, does not.
  EXPECT_EQ(outline(scan.members),
            (std::vector<std::string>{"disc.iso#GAMES/GAME.LZH 1 LHARC",
                                      "disc.iso#MIRROR.TGZ 1 X1TGZ", "disc.iso#README.TXT 1 -"}));
  EXPECT_EQ(scan.members[0].warning, "depth limit (1) reached: members not read");
  EXPECT_EQ(scan.members[2].warning, "");
}

TEST(LookInside, StopsAtTheMemberLimit) {
  InsideOptions options;
  options.maxMembers = 2;  // exactly the archive's two: nothing left out
  EXPECT_EQ(scanFixture("files.tar", options).top.warning, "");
  options.maxMembers = 1;
  const Scan scan = scanFixture("files.tar", options);
  // The limit counts the members of one container. notes.txt belongs to the arj and not to the
  // tar, so it is listed although the tar has used up its one member.
  EXPECT_EQ(outline(scan.members), (std::vector<std::string>{"files.tar#inner.arj 1 ARJ",
                                                             "files.tar#inner.arj#notes.txt 2 -"}));
  EXPECT_EQ(scan.top.warning, "member limit (1) reached: the rest not read");
}

TEST(LookInside, StopsAtTheRecordLimitOfTheFileOnDisk) {
  InsideOptions options;
  // Unlike the member limit, this one counts records of all depths together: the arj, its
  // notes.txt and hello.txt.
  options.maxRecords = 3;  // exactly the file's three: nothing left out
  const Scan whole = scanFixture("files.tar", options);
  ASSERT_EQ(whole.members.size(), 3U);
  EXPECT_EQ(whole.top.warning, "");
  options.maxRecords = 1;
  const Scan scan = scanFixture("files.tar", options);
  // The arj's record uses up the one allowed. The look into the arj thus stops after 0 members,
  // and the tar, which listed the arj, stops after 1.
  EXPECT_EQ(outline(scan.members), (std::vector<std::string>{"files.tar#inner.arj 1 ARJ"}));
  // Every container still open says where the look stopped.
  EXPECT_EQ(scan.members[0].warning,
            "member record limit (1) reached after 0 members: the rest not read");
  EXPECT_EQ(scan.top.warning, "member record limit (1) reached after 1 member: the rest not read");
}

// --exclude passes members by as it passes names on disk by: a name any
// component of which matches (a folder's members with the folder).
TEST(LookInside, ExcludedMembersGetNoRecord) {
  InsideOptions options;
  // "GAMES" matches a folder and takes GAME.LZH and its content with it, and "*.TXT" drops
  // README.TXT. "hello.txt" and "inner.arj" match further down, in the nested archives, and
  // notes.txt goes because its arj is never opened.
  options.excludes = {"GAMES", "*.TXT", "hello.txt", "inner.arj"};
  EXPECT_EQ(outline(scanFixture("disc.iso", options).members),
            (std::vector<std::string>{"disc.iso#MIRROR.TGZ 1 X1TGZ",
                                      "disc.iso#MIRROR.TGZ#pub/OLD.ARC 2 ARC",
                                      "disc.iso#MIRROR.TGZ#pub/inner.zip 2 ZIP"}));
  // Our own ARJ reader's members too.
  options.excludes = {"notes.txt"};
  EXPECT_EQ(outline(scanFixture("files.tar", options).members),
            (std::vector<std::string>{"files.tar#inner.arj 1 ARJ", "files.tar#hello.txt 1 -"}));
}

// A scan that stops ends the look between members, not after the container.
TEST(LookInside, AStoppedScanEndsTheLookBetweenMembers) {
  // Set before the look begins, so the first check between members already ends it. The options
  // hold a pointer to the flag, which must live as long as the scan.
  const std::atomic<bool> stopped{true};
  InsideOptions options;
  options.cancel = &stopped;
  const Scan scan = scanFixture("disc.iso", options);
  EXPECT_TRUE(scan.members.empty()) << scan.members.size();
  EXPECT_NE(scan.top.warning.find("the scan stopped"), std::string::npos) << scan.top.warning;
}

TEST(LookInside, StopsAtTheTimeLimit) {
  InsideOptions options;
  options.maxTime = std::chrono::milliseconds(0);
  const Scan scan = scanFixture("bomb.zip", options);
  // One record is allowed for, as the time may be checked just after the first member.
  EXPECT_TRUE(scan.members.size() <= 1u);
  EXPECT_NE(scan.top.warning.find("time limit (0 ms) reached"), std::string::npos)
      << scan.top.warning;
}

TEST(LookInside, ANestedZipBombEndsAtTheLimits) {
  // 16 copies of each level in the next, five levels, a MiB of zeros at the
  // bottom: a TiB in all.
  const Scan scan = scanFixture("bomb.zip");
  // Only the beginning is compared; how many members fit under the limit is left open.
  EXPECT_EQ(scan.top.warning.rfind("container byte limit (1073741824) reached after ", 0), 0u)
      << scan.top.warning;
  unsigned deepest = 0;
  for (const Record& r : scan.members) {
    deepest = std::max(deepest, r.depth);
    // The zips at depth 4 are containers that may not be opened. Each must say so, or why its
    // reading ended.
    if (r.depth == 4 && r.warning.empty()) ADD_FAILURE() << r.path << " has no warning";
  }
  EXPECT_EQ(deepest, 4u);
  // The first way down: records 0 to 3 are the first zip of each level, as a container's members
  // follow it directly.
  EXPECT_EQ(scan.members[3].path, "bomb.zip#01-bomb4.zip#01-bomb3.zip#01-bomb2.zip#01-bomb1.zip");
  EXPECT_EQ(scan.members[3].warning, "depth limit (4) reached: members not read");
  EXPECT_LT(scan.members.size(), 70000u);  // 16 + 256 + 4096 + 65536 at most
}

// A gzip stream that decompresses to `data` (libarchive's raw writer).
Bytes gzipOf(const Bytes& data) {
  // The raw writer packs one entry without any archive around it, so the output is a bare gzip
  // stream.
  archive* a = archive_write_new();
  EXPECT_EQ(archive_write_add_filter_gzip(a), ARCHIVE_OK);
  EXPECT_EQ(archive_write_set_format_raw(a), ARCHIVE_OK);
  // Room for small input or for input that shrinks a hundredfold. 64 MiB of zeros get 675,184
  // bytes, more than deflate needs for them. Larger data that compress badly would not fit.
  Bytes out(data.size() / 100 + 4096);
  std::size_t used = 0;
  EXPECT_EQ(archive_write_open_memory(a, out.data(), out.size(), &used), ARCHIVE_OK);
  archive_entry* entry = archive_entry_new();
  // The raw writer accepts a regular file and refuses other types, and a new entry has no type
  // yet.
  archive_entry_set_filetype(entry, AE_IFREG);
  EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK);
  EXPECT_EQ(archive_write_data(a, data.data(), data.size()), static_cast<la_ssize_t>(data.size()));
  archive_entry_free(entry);
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  // Cut after the close, which writes out what the compressor still holds and the gzip trailer.
  // Before that, `used` is too small.
  out.resize(used);
  return out;
}

// A ustar header for one regular member of `size` bytes.
Bytes tarHeader(const char* name, std::uint64_t size) {
  // The zeros also end the texts: put copies no terminator, so a field must leave room for one
  // where the format wants it.
  Bytes header(512, 0);
  auto put = [&](std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
  };
  char field[16];
  put(0, name);
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  // Eleven octal digits and the zero after them fill the field of 12 bytes. 2 GiB is 20000000000
  // in octal, just eleven digits; from 8 GiB on, a size no longer fits.
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
  put(124, field);
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(kStamp));
  put(136, field);
  // The checksum is defined over the header with its own field taken as eight spaces. They must be
  // in place before the sum is made, and the digits go over them afterwards.
  put(148, "        ");
  header[156] = '0';
  put(257, "ustar");
  put(263, "00");
  unsigned sum = 0;
  for (std::uint8_t b : header) sum += b;
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, field);
  header[155] = ' ';
  return header;
}

TEST(LookInside, ATarGzOfTwoGibOfZerosEndsAtTheLimits) {
  // Gzip streams may follow one another: the header, 32 times the same 64 MiB
  // of zeros, the end of the tar.
  constexpr std::uint64_t kSize = std::uint64_t{2} << 30;
  constexpr std::size_t kPiece = std::size_t{64} << 20;
  Bytes file = gzipOf(tarHeader("zeros.bin", kSize));
  const Bytes zeros = gzipOf(Bytes(kPiece, 0));
  // 2 GiB in pieces of 64 MiB makes 32 rounds. The zeros are compressed once and the result is
  // repeated, so the test never holds the 2 GiB themselves.
  for (std::uint64_t n = 0; n < kSize / kPiece; ++n)
    file.insert(file.end(), zeros.begin(), zeros.end());
  // Two zero blocks of 512 bytes end a tar. The member needs no padding before them, as 2 GiB is a
  // multiple of 512.
  const Bytes end = gzipOf(Bytes(1024, 0));
  file.insert(file.end(), end.begin(), end.end());

  const Scan scan = scanBytes("zeros.tar.gz", file);
  ASSERT_EQ(scan.members.size(), 1u);
  const Record& member = scan.members[0];
  EXPECT_EQ(member.path, "zeros.tar.gz#zeros.bin");
  EXPECT_EQ(member.size, kSize);
  EXPECT_EQ(member.mtime, kStamp);
  EXPECT_EQ(member.status, Status::NotRecognized);
  // 64 MiB, the limit for one member when the options leave it alone. The size above is still the
  // full 2 GiB, from the tar header.
  EXPECT_EQ(member.warning, "member byte limit (67108864) reached: trailer not read");
  // To reach the next header, the rest of the member has to be decompressed, and those bytes
  // count. The 1 GiB for the container is used up halfway through the zeros.
  EXPECT_EQ(scan.top.warning,
            "container byte limit (1073741824) reached after 1 member: the rest not read");
}

// The stored bytes of a member passed over are not decompressed, so they
// do not count toward the container byte limit: what follows is listed.
TEST(LookInside, StoredBytesPassedOverDoNotCountTowardTheContainerLimit) {
  // Three times the container limit set below, and a multiple of 512, so the next header can
  // follow directly.
  constexpr std::uint64_t kBig = std::uint64_t{3} << 20;
  Bytes file = tarHeader("big.bin", kBig);
  file.resize(file.size() + kBig, 0);
  const Bytes hello = tarHeader("hello.txt", 6);
  file.insert(file.end(), hello.begin(), hello.end());
  const std::string text = "hello\n";
  file.insert(file.end(), text.begin(), text.end());
  // Six bytes of text and 506 zeros fill the block, and 1,024 more zeros end the tar.
  file.resize(file.size() + (512 - text.size()) + 1024, 0);
  InsideOptions options;
  options.maxMemberBytes = 64 << 10;
  options.maxContainerBytes = 1 << 20;
  const Scan scan = scanBytes("big.tar", file, options);
  // hello.txt lies behind 3 MiB of stored data with a limit of 1 MiB. It is listed because at most
  // 64 KiB of big.bin are read and the rest is skipped.
  EXPECT_EQ(outline(scan.members),
            (std::vector<std::string>{"big.tar#big.bin 1 -", "big.tar#hello.txt 1 -"}));
  EXPECT_EQ(scan.top.warning, "");
}

// A gzip inside a gzip is a member of its own, one layer down each time,
// under the depth limit.
TEST(LookInside, AGzipInsideAGzipIsOneLayerAtATime) {
  const std::string text = "just some text, three layers down\n";
  // Two layers here and a third around them in the call below, so the text itself is at depth 3.
  const Bytes inner = gzipOf(gzipOf(Bytes(text.begin(), text.end())));
  const Scan scan = scanBytes("nest3.gz", gzipOf(inner));
  ASSERT_EQ(scan.members.size(), 3U) << ::testing::PrintToString(outline(scan.members));
  EXPECT_EQ(scan.members[0].depth, 1U);
  // The first member is what one round of decompression gives, the two inner layers together, and
  // not the text at the bottom.
  EXPECT_EQ(scan.members[0].size, inner.size());
  EXPECT_EQ(scan.members[0].status, Status::Recognized);
  EXPECT_EQ(scan.members[1].depth, 2U);
  EXPECT_EQ(scan.members[1].status, Status::Recognized);
  EXPECT_EQ(scan.members[2].depth, 3U);
  EXPECT_EQ(scan.members[2].size, text.size());
  InsideOptions options;
  options.maxDepth = 2;
  const Scan capped = scanBytes("nest3.gz", gzipOf(inner), options);
  // The second gzip is still listed and recognized at depth 2. It is the text below it that gets
  // no record.
  ASSERT_EQ(capped.members.size(), 2U);
  EXPECT_EQ(capped.members[1].warning, "depth limit (2) reached: members not read");
}

TEST(LookInside, NoFileThatIsNoContainerIsOpened) {
  const Bytes text{'h', 'e', 'l', 'l', 'o', '\n'};
  EXPECT_TRUE(scanBytes("hello.txt", text).members.empty());
  // A zip the recognizer took for something else is not looked into.
  Scan scan;
  Bytes zip = fixture("password.zip");
  // Set by hand, since scanBytes would identify the file as a ZIP. A recognized format without a
  // reader ends the matter: the zip's magic is not tried after it.
  scan.top.status = Status::Recognized;
  scan.top.format = findFormat("SQZ");
  MemoryReader reader(zip);
  lookInside(scan.top, reader, {}, scan.members);
  EXPECT_TRUE(scan.members.empty());
  EXPECT_EQ(scan.top.warning, "");
}

TEST(LookInside, MembersGetEvidenceWhenVerifyIsAsked) {
  InsideOptions options;
  options.verify = true;
  const Scan scan = scanFixture("disc.iso", options);
  ASSERT_FALSE(scan.members.empty());
  for (const Record& r : scan.members) {
    SCOPED_TRACE(r.path);
    // Both ways: a recognized member has evidence, and one that is not recognized has none.
    EXPECT_EQ(r.evidence != Evidence::None, r.status == Status::Recognized);
  }
}

// The member `name` of `container`, taken out by libarchive with every
// reader it has (but for LHA: a zip stored in it would win), or, when there
// is none such, the whole decompressed stream.
Bytes extractOne(const Bytes& container, const std::string& name) {
  // First as an archive, then as a bare stream. For "files.cpio.xz#files.cpio" the first pass sees
  // through the xz to the cpio's own members and finds none of that name, so the second returns
  // the decompressed cpio.
  for (bool stream : {false, true}) {
    archive* a = archive_read_new();
    if (stream) {
      archive_read_support_format_raw(a);
    } else if (container.size() > 7 && container[2] == '-' && container[3] == 'l' &&
               container[4] == 'h') {
      archive_read_support_format_lha(a);
    } else {
      archive_read_support_format_all(a);
    }
    archive_read_support_filter_all(a);
    if (archive_read_open_memory(a, container.data(), container.size()) != ARCHIVE_OK) {
      archive_read_free(a);
      continue;
    }
    Bytes found;
    bool have = false;
    archive_entry* entry = nullptr;
    while (!have && archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      std::string entryName = archive_entry_pathname(entry);
      // The look inside drops a leading "./" from its names, so it must go here too for the two to
      // match.
      if (entryName.starts_with("./")) entryName.erase(0, 2);
      // A raw stream has one entry, whose name says nothing about the member, so it is taken
      // whatever it is called.
      if (!stream && entryName != name) continue;
      have = true;
      std::vector<char> block(65536);
      la_ssize_t got = 0;
      // Ends at 0, the end of the data, and at a negative value, an error. In the second case the
      // bytes that came so far are returned.
      while ((got = archive_read_data(a, block.data(), block.size())) > 0) {
        found.insert(found.end(), block.begin(), block.begin() + got);
      }
    }
    archive_read_free(a);
    if (have) return found;
  }
  ADD_FAILURE() << "no member " << name;
  return {};
}

// The member's bytes taken out by libarchive on its own, through every
// level of `path` below the file.
Bytes extract(const Bytes& file, std::string_view path) {
  Bytes bytes = file;
  // What stands before the first "#" is the file itself, whose bytes are already at hand.
  std::size_t at = path.find('#');
  while (at != std::string_view::npos) {
    // For "disc.iso#MIRROR.TGZ#pub/inner.zip" the first round takes MIRROR.TGZ out of the image
    // and the second takes pub/inner.zip out of that. Names are cut at each "#", so a member with
    // that sign in its own name could not be followed.
    const std::size_t next = path.find('#', at + 1);
    const std::string name(
        path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    bytes = extractOne(bytes, name);
    at = next;
  }
  return bytes;
}

TEST(LookInside, MembersAreWhatZorvekSaysOfTheirExtractedBytes) {
  for (const char* file : {"disc.iso", "lha-zip-last.lzh", "files.7z", "files.cab", "files.cpio.xz",
                           "tail-dwc.zip", "renamed.gz", "password.zip"}) {
    const Bytes bytes = fixture(file);
    const Scan scan = scanBytes(file, bytes);
    for (const Record& r : scan.members) {
      // libarchive reads no ARJ or ARC: their members are checked against
      // arj and nomarch themselves.
      if (r.status == Status::Error || r.warning.ends_with("content not read") ||
          r.container.ends_with(".arj") || r.container.ends_with(".ARC")) {
        continue;
      }
      SCOPED_TRACE(r.path);
      // Taken out afresh from the file for each record, so nothing of the look inside enters the
      // comparison.
      const Bytes member = extract(bytes, r.path);
      EXPECT_EQ(r.size, member.size());
      // Identified with all its bytes present, while the look inside may have kept just the head
      // and the last few. Format and basis have to agree all the same.
      const Identification id = identify(member);
      EXPECT_EQ(r.status == Status::Recognized, static_cast<bool>(id));
      EXPECT_EQ(r.format, id.format);
      EXPECT_EQ(r.basis, describe(id.basis));
    }
  }
}

}  // namespace
}  // namespace zorvek::scan
