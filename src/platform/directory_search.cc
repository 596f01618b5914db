#include "platform/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/path.h"
#include "platform/short_path.h"

namespace zorvek {

namespace {

enum class Kind { Other, Regular, LinkToRegular };

// What an entry is, asked without following first: a regular file needs one
// query, a link two (itself, then where it leads). Never opens anything, so a
// FIFO cannot block the search.
Kind kindOf(int dirFd, const char* name) {
  struct stat st {};
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Other;
  if (S_ISREG(st.st_mode)) return Kind::Regular;
  if (S_ISLNK(st.st_mode) && fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode))
    return Kind::LinkToRegular;
  return Kind::Other;
}

}  // namespace

DirectorySearch::~DirectorySearch() { closeDirectory(); }

void DirectorySearch::closeDirectory() {
  if (directory_ != nullptr) closedir(directory_);
  directory_ = nullptr;
}

bool DirectorySearch::findFirst(std::string_view pattern, std::string& name) {
  closeDirectory();
  foundText_.clear();
  found_.clear();
  next_ = 0;
  failed_ = false;
  directoryPart_.assign(directoryPart(pattern));
  const std::string_view namePattern = namePart(pattern);

  if (!hasWildcards(pattern)) {
    // Without wildcards the parameter names one regular file, or nothing.
    const std::string whole(pattern);
    const ShortPath at(whole);
    const Kind kind = namePattern.empty() ? Kind::Other : kindOf(at.dirFd(), at.rest());
    if (kind != Kind::Other) addFound(namePattern, kind == Kind::LinkToRegular);
  } else {
    searchDirectory(namePattern);
    // Byte order: reproducible runs.
    std::sort(found_.begin(), found_.end(), [this](const FoundName& a, const FoundName& b) {
      return foundName(a) < foundName(b);
    });
  }
  return findNext(name);
}

void DirectorySearch::searchDirectory(std::string_view namePattern) {
  // The directory part is taken literally, wildcards and all.
  const int dirOpen = openShort(directoryPart_.empty() ? std::string(".") : directoryPart_,
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  directory_ = dirOpen >= 0 ? fdopendir(dirOpen) : nullptr;
  if (directory_ == nullptr) {
    if (dirOpen >= 0) ::close(dirOpen);
    return;
  }
  const int dirFd = dirfd(directory_);
  for (;;) {
    // readdir tells its end from its failure only by errno.
    errno = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): zorvek reads one stream on one thread.
    const dirent* entry = readdir(directory_);
    if (entry == nullptr) {
      failed_ = errno != 0;
      return;
    }
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (!matchesPattern(entryName, namePattern)) continue;
    // The entry's type spares the status query where it is known: a regular
    // file is taken as it is; only a link, or a file system that does not
    // tell, needs the query.
    if (entry->d_type == DT_REG) {
      addFound(entryName, false);
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      const Kind kind = kindOf(dirFd, entry->d_name);
      if (kind != Kind::Other) addFound(entryName, kind == Kind::LinkToRegular);
    }
  }
}

bool DirectorySearch::findNext(std::string& name) {
  if (next_ >= found_.size()) return false;
  name.assign(foundName(found_[next_++]));
  return true;
}

void DirectorySearch::addFound(std::string_view name, bool link) {
  found_.push_back({foundText_.size(), static_cast<std::uint32_t>(name.size()), link});
  foundText_.append(name);
  foundText_.push_back('\0');
}

std::string_view DirectorySearch::foundName(const FoundName& at) const {
  return std::string_view(foundText_).substr(at.start, at.length);
}

bool DirectorySearch::open(const std::string& path, PosixFile& file) const {
  if (next_ > 0) {
    const FoundName& last = found_[next_ - 1];
    const std::string_view name = foundName(last);
    const std::string_view given = path;
    if (given.size() == directoryPart_.size() + name.size() && given.ends_with(name) &&
        given.starts_with(directoryPart_)) {
      if (directory_ != nullptr)
        return file.openEntry(dirfd(directory_), foundText_.c_str() + last.start, last.link);
      const ShortPath at(path);
      return file.openEntry(at.dirFd(), at.rest(), last.link);
    }
  }
  // Not a name of this search: the path alone says what it is.
  const ShortPath at(path);
  return file.openEntry(at.dirFd(), at.rest(), true);
}

std::string currentDirectoryPath() {
  std::string buf(4096, '\0');
  const char* got = nullptr;
  while ((got = getcwd(buf.data(), buf.size())) == nullptr && errno == ERANGE)
    buf.resize(buf.size() * 2);
  // A removed directory has no path (getcwd fails, or on older systems
  // answers "(unreachable)..."): nothing is resolved against a guess, since
  // "/" or a former name could lead to another file of the same name.
  if (got == nullptr || buf[0] != '/') return {};
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

}  // namespace zorvek
