/*
 * Writes a file through a temporary one beside it, so that the name changes in a single rename.
 * open() resolves links into target_ and picks the way: an existing target that is not a regular
 * file is opened directly and temporary_ stays empty, which tells commit() and discard() to leave
 * names alone. After open(), the caller writes to fd() and then calls commit(); without it the
 * destructor discards.
 */
#include "tools/replaced_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/error_text.h"

namespace zorvek::tools {
namespace {

// "out/page.html" gives "out", "/page.html" gives "/", and a bare "page.html" gives ".".
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name that writing to `path` reaches: symbolic links followed, as
// open() follows them; false (errno set) for a loop.
bool followLinks(std::string path, std::string& target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    // A name that lstat() cannot find also ends the search: it may be a file yet to be made, and
    // open() sorts out the error.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      target = path;
      return true;
    }
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size() - 1);
    if (length < 0) return false;
    const std::string to(link.data(), static_cast<std::size_t>(length));
    // A relative link counts from the directory that holds it: "a/b" pointing to "c" becomes
    // "a/c".
    path = !to.empty() && to[0] == '/' ? to : directoryOf(path) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

// umask() can be read only by setting it, so it is set to 0 and put back at once.
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

ReplacedFile::~ReplacedFile() { discard(); }

// Resetting both members makes a second call do nothing, so open(), a failed commit() and the
// destructor can all call it.
void ReplacedFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReplacedFile::open(const std::string& path, std::string& error) {
  discard();
  const auto failed = [&](const std::string& name) {
    error = name + ": " + io::errorText(errno);
    return false;
  };
  if (!followLinks(path, target_)) return failed(path);
  struct stat status {};
  const bool exists = ::stat(target_.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return failed(path);
  if (exists && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return failed(path);
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or a FIFO: written as it is, never truncated or replaced.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 || failed(path);
  }
  // "out/page.html" gives "out/.page.html.XXXXXX". The same directory means the same file system,
  // which rename() needs.
  std::string name = directoryOf(target_) + "/.";
  name += target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
  name += ".XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return failed(path);
  temporary_ = name;
  // A new file gets the mode open() would give it; a replaced one keeps its own.
  const mode_t mode = exists ? (status.st_mode & 07777) : (0666 & ~currentUmask());
  // mkostemp() creates the file with mode 0600, so the mode has to be set explicitly.
  if (::fchmod(fd_, mode) != 0) {
    // Saved because close() and unlink() in discard() may change errno before the message is made.
    const int why = errno;
    discard();
    errno = why;
    return failed(path);
  }
  return true;
}

bool ReplacedFile::commit(std::string& error) {
  const int fd = fd_;
  // Given up before close(), so that discard() cannot close the same number twice.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) {
    error = target_ + ": " + io::errorText(errno);
    discard();
    return false;
  }
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = target_ + ": " + io::errorText(errno);
    discard();
    return false;
  }
  // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking.
  temporary_.clear();
  return true;
}

}  // namespace zorvek::tools
