/*
 * Runs Examiner on single walk items and checks the records it appends: format, status, stat
 * fields, digest and error text. File access goes through FaultyCalls, which passes calls on to
 * the system, counts or logs them, and fails those a test has planted faults for. Faults are
 * planted by path before the examination, since open() is where they are tied to a descriptor.
 * Most tests use examined(), which builds a new Examiner for each item; the O_NOATIME test keeps
 * one across two files, because it checks what the Examiner remembers.
 */
#include "scan/examine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace zorvek::scan {
namespace {

using zorvek::testing::fixturePath;
using zorvek::testing::readFile;
using zorvek::testing::TempDir;

// The system's calls, with faults planted by path: an open that fails, a
// file that reads as some other type, the n-th read that fails. Every open
// is logged with its flags.
class FaultyCalls final : public FileCalls {
 public:
  // Zero or false plants nothing, so a case names just the faults it wants and the other calls
  // reach the system.
  struct Faults {
    int openError = 0;
    int openErrorWithNoatime = 0;  // only while O_NOATIME is asked for
    bool notRegular = false;
    int readError = 0;
    int readErrorAfter = 0;  // this many reads succeed first
  };
  std::map<std::string, Faults> faults;
  std::vector<std::pair<std::string, int>> opens;
  int closes = 0;
  int preads = 0;

  int open(const char* path, int flags) override {
    opens.emplace_back(path, flags);
    const auto it = faults.find(path);
    if (it != faults.end()) {
      if (it->second.openError != 0) return fail(it->second.openError);
      if ((flags & O_NOATIME) != 0 && it->second.openErrorWithNoatime != 0)
        return fail(it->second.openErrorWithNoatime);
    }
    const int fd = systemFileCalls().open(path, flags);
    // The descriptor gets its own copy of the faults, so the countdown in pread() starts afresh
    // with each open and leaves the planted entry unchanged.
    if (fd >= 0 && it != faults.end()) byFd_[fd] = it->second;
    return fd;
  }
  int fstat(int fd, struct stat& st) override {
    const int result = systemFileCalls().fstat(fd, st);
    // The real fstat runs first and just the mode is replaced, so a regular file appears to have
    // become a FIFO between the walk and the open.
    if (byFd_.count(fd) != 0 && byFd_[fd].notRegular) st.st_mode = S_IFIFO | 0644;
    return result;
  }
  ssize_t pread(int fd, void* into, std::size_t count, off_t offset) override {
    // Counted before the fault check, so failed reads count too.
    ++preads;
    if (const auto it = byFd_.find(fd); it != byFd_.end() && it->second.readError != 0) {
      // The old value is tested and then lowered: with readErrorAfter = 2 the tests see 2, 1 and
      // 0, so two reads succeed and the third fails, as do those after it.
      if (it->second.readErrorAfter-- <= 0) return fail(it->second.readError);
    }
    return systemFileCalls().pread(fd, into, count, offset);
  }
  void close(int fd) override {
    ++closes;
    // Forgotten before the real close, because the system may give the same number to the next
    // file opened, which must not inherit these faults.
    byFd_.erase(fd);
    systemFileCalls().close(fd);
  }

 private:
  // Fails the way a system call does, with -1 and errno set, so the code under test builds its
  // message from the planted error.
  static int fail(int error) {
    errno = error;
    return -1;
  }
  std::map<int, Faults> byFd_;
};

WalkItem fileItem(const std::string& path, std::uint32_t arg = 0) {
  WalkItem item;
  item.path = path;
  item.arg = arg;
  return item;
}

std::vector<Record> examined(const ScanOptions& options, FileCalls& calls, const WalkItem& item,
                             bool followLink = false) {
  // A new Examiner each time, so nothing learned from one item, such as a refused O_NOATIME,
  // affects the next.
  Examiner examiner(options, calls);
  std::vector<Record> out;
  examiner.examine(item, followLink, out);
  return out;
}

TEST(Examine, RecordHoldsTheLibrarysAnswerAndTheFilesStat) {
  for (const char* fixture : {"archives/zip-deflated.zip", "archives/arj-m1.arj",
                              "archives/lha-lh5.lzh", "exe/zip-late.exe", "archives/make.sh"}) {
    const std::string path = fixturePath(fixture);
    FaultyCalls calls;
    const auto records = examined({}, calls, fileItem(path, 3));
    ASSERT_EQ(records.size(), 1U);
    const Record& record = records[0];
    // The expected answer comes from the library itself, so the test checks that the record agrees
    // with it, not which format a fixture has.
    const Identification expected = identifyPath(path);
    EXPECT_EQ(record.path, path);
    EXPECT_EQ(record.arg, 3U);
    EXPECT_EQ(record.format, expected.format) << fixture;
    EXPECT_EQ(record.status, expected ? Status::Recognized : Status::NotRecognized) << fixture;
    EXPECT_EQ(record.basis, describe(expected.basis));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(record.size, static_cast<std::uint64_t>(st.st_size));
    EXPECT_EQ(record.mtime, st.st_mtim.tv_sec);
    EXPECT_EQ(calls.closes, 1);
  }
}

TEST(Examine, TheTrailerOfAFileInTheSampleIsNotReadAgain) {
  // identify() asks for the last eight bytes after the first 17,408; when
  // the first read held the whole file, they come from it.
  struct Case {
    const char* name;
    std::size_t size;
    const char* format;  // nullptr: not recognized
    int preads;
  };
  const std::vector<Case> cases{
      {"small-dwc", 50, "DWC", 1},           {"small-text", 100, nullptr, 1},
      {"whole-sample-dwc", 17408, "DWC", 1}, {"large-dwc", 17409, "DWC", 2},
      {"large-text", 40000, nullptr, 2},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    std::string bytes(c.size, 'x');
    // The mark fills the last three bytes, 47 to 49 in the 50-byte file, with plain filler before
    // it. At 17,409 bytes the file is one byte longer than the first read, so a second read is
    // needed to see the end.
    if (c.format != nullptr) bytes.replace(c.size - 3, 3, "DWC");
    const std::string path = dir.write(c.name, bytes);
    FaultyCalls calls;
    const auto records = examined({}, calls, fileItem(path));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].format, c.format == nullptr ? nullptr : findFormat(c.format)) << c.name;
    EXPECT_EQ(records[0].format, identifyPath(path).format) << c.name;
    EXPECT_EQ(calls.preads, c.preads) << c.name;
  }
}

TEST(Examine, OpensReadOnlyWithoutBlockingFollowingOrATerminal) {
  TempDir dir;
  const std::string target =
      dir.write("target.zip", readFile(fixturePath("archives/zip-stored.zip")));
  const std::string link = dir.path() + "/link.zip";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  FaultyCalls calls;
  const auto plain = examined({}, calls, fileItem(target));
  ASSERT_EQ(calls.opens.size(), 1U);
  const int flags = calls.opens[0].second;
  // The access mode is a field and not a single bit: O_RDONLY is 0 on Linux, so it has to be
  // compared under O_ACCMODE.
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  for (const int flag : {O_CLOEXEC, O_NONBLOCK, O_NOCTTY, O_NOFOLLOW, O_NOATIME}) {
    EXPECT_NE(flags & flag, 0) << flag;
  }

  // A link in place of a file (replaced since the walk saw it) is not
  // followed without -L; a starting path that is a link is.
  const auto refused = examined({}, calls, fileItem(link));
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0].status, Status::Error);
  // This is the text of ELOOP, which open() gives when O_NOFOLLOW meets a link as the last part of
  // the path.
  EXPECT_EQ(refused[0].error, "open: Too many levels of symbolic links");
  const auto started = examined({}, calls, fileItem(link), /*followLink=*/true);
  EXPECT_EQ(started[0].format, plain[0].format);
  ScanOptions follow;
  follow.walk.follow = true;
  EXPECT_EQ(examined(follow, calls, fileItem(link))[0].format, plain[0].format);
}

TEST(Examine, FaultsBecomeErrorRecordsThatNameTheCallAndTheCause) {
  const std::string path = fixturePath("archives/zip-deflated.zip");
  struct Case {
    const char* name;
    FaultyCalls::Faults faults;
    std::string error;
    bool missing;
    bool sized;
  };
  // Only ENOENT marks the file as missing. A size appears once the file has passed as a regular
  // one, so the failed read still has it while the planted FIFO does not.
  const std::vector<Case> cases{
      {"denied", {.openError = EACCES}, "open: Permission denied", false, false},
      {"vanished", {.openError = ENOENT}, "open: No such file or directory", true, false},
      {"replaced by a FIFO", {.notRegular = true}, "open: not a regular file", false, false},
      {"first read", {.readError = EIO}, "read: Input/output error", false, true},
  };
  for (const Case& c : cases) {
    FaultyCalls calls;
    calls.faults[path] = c.faults;
    const auto records = examined({}, calls, fileItem(path));
    ASSERT_EQ(records.size(), 1U) << c.name;
    EXPECT_EQ(records[0].status, Status::Error) << c.name;
    EXPECT_EQ(records[0].error, c.error) << c.name;
    EXPECT_EQ(records[0].missing, c.missing) << c.name;
    EXPECT_EQ(records[0].size.has_value(), c.sized) << c.name;
    EXPECT_EQ(records[0].format, nullptr) << c.name;
    // A failed open leaves no descriptor to close; after a successful one, the error paths must
    // still close it exactly once.
    EXPECT_EQ(calls.closes, c.faults.openError != 0 ? 0 : 1) << c.name;
  }
}

TEST(Examine, NoatimeRefusedForAnotherOwnersFileIsAskedForNoMore) {
  const std::string a = fixturePath("archives/arj-m0.arj");
  const std::string b = fixturePath("archives/arj-m1.arj");
  FaultyCalls calls;
  // EPERM is what Linux returns when a caller that neither owns the file nor has the privilege
  // asks for O_NOATIME.
  calls.faults[a].openErrorWithNoatime = EPERM;
  calls.faults[b].openErrorWithNoatime = EPERM;
  // One Examiner for both files, as the refusal is remembered there: the first file costs two
  // opens and the second just one.
  Examiner examiner({}, calls);
  std::vector<Record> out;
  examiner.examine(fileItem(a), false, out);
  examiner.examine(fileItem(b), false, out);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0].format, findFormat("ARJ"));
  EXPECT_EQ(out[1].format, findFormat("ARJ"));
  ASSERT_EQ(calls.opens.size(), 3U);  // a with O_NOATIME, a without, b without
  EXPECT_NE(calls.opens[0].second & O_NOATIME, 0);
  EXPECT_EQ(calls.opens[1].second & O_NOATIME, 0);
  EXPECT_EQ(calls.opens[2].second & O_NOATIME, 0);
}

TEST(Examine, WalkErrorsPassThroughAsRecords) {
  WalkItem item;
  item.kind = WalkItem::Kind::Error;
  item.path = "nowhere";
  item.arg = 1;
  item.missing = true;
  item.error = "stat: No such file or directory";
  FaultyCalls calls;
  const auto records = examined({}, calls, item);
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].status, Status::Error);
  EXPECT_TRUE(records[0].missing);
  EXPECT_EQ(records[0].error, item.error);
  EXPECT_EQ(records[0].arg, 1U);
  // The item already carries its error, so the file must not be touched.
  EXPECT_TRUE(calls.opens.empty());
}

TEST(Examine, DigestsTheWholeFile) {
  TempDir dir;
  // Larger than one read of the digest, so that the chunks are joined right.
  std::string content(600 * 1024 + 17, '\0');
  // i * 7 alone repeats every 256 bytes, which would hide chunks joined in the wrong order. The
  // slow i / 991 term shifts the pattern: byte 0 is 0, while byte 1024 is 7168 + 1, or 1 modulo
  // 256.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 991);
  const std::string path = dir.write("data.bin", content);
  const std::string abc = dir.write("abc", "abc");
  // The digests of "abc" are the algorithms' published test vectors.
  const std::vector<std::pair<std::string, std::string>> vectors{
      {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5", "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const auto& [name, digest] : vectors) {
    ScanOptions options;
    options.hash = name;
    FaultyCalls calls;
    const auto records = examined(options, calls, fileItem(abc));
    EXPECT_EQ(records[0].digestName, name);
    EXPECT_EQ(records[0].digest, digest);
  }

  // The large file against the same algorithm in the sha256sum command.
  ScanOptions options;
  options.hash = "sha256";
  FaultyCalls calls;
  const auto records = examined(options, calls, fileItem(path));
  const std::string command = "sha256sum '" + path + "' > '" + dir.path() + "/sum'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // sha256sum prints the 64 hex digits first and the file name after them, so the rest of the line
  // is cut off.
  EXPECT_EQ(records[0].digest, readFile(dir.path() + "/sum").substr(0, 64));

  // A read that fails during the digest: the answer stands, the digest is
  // null and the warning says why.
  FaultyCalls failing;
  // Identifying a file longer than 17,408 bytes takes two reads, the sample and the trailer.
  // Letting two succeed puts the failure on the digest's first read; a smaller number would fail
  // the identification instead.
  failing.faults[path] = {.readError = EIO, .readErrorAfter = 2};
  const auto failed = examined(options, failing, fileItem(path));
  EXPECT_EQ(failed[0].status, Status::NotRecognized);
  EXPECT_EQ(failed[0].digest, "");
  EXPECT_EQ(failed[0].warning, "digest: read: Input/output error");
}

}  // namespace
}  // namespace zorvek::scan
