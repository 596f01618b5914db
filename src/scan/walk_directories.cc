#include "scan/walk_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zorvek::scan {
namespace {

NodeInfo::Type typeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return NodeInfo::Type::Regular;
  if (S_ISDIR(mode)) return NodeInfo::Type::Directory;
  if (S_ISLNK(mode)) return NodeInfo::Type::Link;
  return NodeInfo::Type::Other;
}

NodeInfo infoOf(const struct stat& st) {
  return {typeOfMode(st.st_mode), static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

NodeInfo::Type typeOfEntry(unsigned char type) {
  switch (type) {
    case DT_REG:
      return NodeInfo::Type::Regular;
    case DT_DIR:
      return NodeInfo::Type::Directory;
    case DT_LNK:
      return NodeInfo::Type::Link;
    case DT_UNKNOWN:
      return NodeInfo::Type::Unknown;
    default:
      return NodeInfo::Type::Other;
  }
}

// O_NONBLOCK: should a FIFO take the place of the directory between listing
// and opening, open() returns instead of waiting for a writer (O_DIRECTORY
// then refuses it).
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// What one getdents64 call may fill: as much as a directory stream reads.
constexpr std::size_t kListingBlock = 32 * 1024;

class PosixDirectories final : public Directories {
 public:
  int stat(const std::string& path, NodeInfo& info) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    info = infoOf(st);
    return 0;
  }

  int statAt(int dir, const std::string& name, bool follow, NodeInfo& info) override {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
    info = infoOf(st);
    return 0;
  }

  int open(const std::string& path, int& dir, NodeInfo& info) override {
    return opened(::open(path.c_str(), kDirectoryFlags), dir, info);
  }

  int openAt(int parent, const std::string& name, bool follow, int& dir, NodeInfo& info) override {
    return opened(::openat(parent, name.c_str(), kDirectoryFlags | (follow ? 0 : O_NOFOLLOW)), dir,
                  info);
  }

  int list(int dir, DirectoryListing& listing) override {
    listing.clear();
    // The entries straight from the descriptor, which the walk has just
    // opened: a directory stream would cost a copy of the descriptor, a
    // status query, a seek and a close more for each directory. Only the
    // descriptor's offset moves, and the openat() of the entries does not
    // depend on it.
    std::array<char, kListingBlock> block;
    int error = 0;
    while (error == 0) {
      const ssize_t got = ::getdents64(dir, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = errno;
        break;
      }
      if (got == 0) break;  // the true end of the listing
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(block.data() + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!listing.add(name, typeOfEntry(entry->d_type), entry->d_ino)) {
          error = EOVERFLOW;  // more than a listing can hold: never a part of it
          break;
        }
      }
    }
    if (error != 0) listing.clear();
    return error;
  }

  void close(int dir) override { ::close(dir); }

 private:
  static int opened(int fd, int& dir, NodeInfo& info) {
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      return error;
    }
    dir = fd;
    info = infoOf(st);
    return 0;
  }
};

}  // namespace

std::unique_ptr<Directories> posixDirectories() { return std::make_unique<PosixDirectories>(); }

}  // namespace zorvek::scan
