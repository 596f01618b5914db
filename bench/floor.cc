// The floor: only what every examination must do, and nothing else. For each
// name it opens the file, reads up to 17,408 bytes, closes it and prints one
// line. No stage, no sort, no status query, no allocation (but with -o). zorvek is measured
// against this program.
//
//   floor -d DIR      every entry of DIR, in directory order
//   floor FILE...     each FILE named on the command line
//   floor -s -d DIR   the same, plus one status query (fstat) per open file:
//                     the least a tool needs to know a file's size and type
//   floor -o -d DIR   every entry of DIR in byte order of its names, as
//                     zorvek must give them: the names are kept end to end
//                     in one buffer and sorted before the first open

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kSampleSize = 17408;
unsigned char sample[kSampleSize];
char out[64 * 1024];
std::size_t outUsed = 0;
char path[4096];
bool withStatus = false;
bool sorted = false;

void flush() {
  std::size_t done = 0;
  while (done < outUsed) {
    const ssize_t n = ::write(STDOUT_FILENO, out + done, outUsed - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  outUsed = 0;
}

void put(const char* text, std::size_t length) {
  if (outUsed + length > sizeof out) flush();
  if (length > sizeof out) return;
  std::memcpy(out + outUsed, text, length);
  outUsed += length;
}

void examine(const char* name, std::size_t length) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (withStatus) {
      struct stat st;
      [[maybe_unused]] const int known = fstat(fd, &st);
    }
    // The result is not looked at: the floor only pays for the read.
    [[maybe_unused]] const ssize_t got = ::read(fd, sample, kSampleSize);
    ::close(fd);
  }
  put(name, length);
  put(" - \n", 4);
}

int examineDirectory(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return 1;
  std::size_t dirLength = std::strlen(dir);
  if (dirLength + 2 > sizeof path) return 1;
  std::memcpy(path, dir, dirLength);
  if (dirLength == 0 || path[dirLength - 1] != '/') path[dirLength++] = '/';
  const auto examineName = [&](const char* name, std::size_t nameLength) {
    if (dirLength + nameLength + 1 > sizeof path) return;
    std::memcpy(path + dirLength, name, nameLength + 1);
    examine(path, dirLength + nameLength);
  };
  std::string names;
  std::vector<std::pair<std::size_t, std::size_t>> found;
  while (const dirent* entry = readdir(d)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    const std::size_t nameLength = std::strlen(name);
    if (!sorted) {
      examineName(name, nameLength);
      continue;
    }
    found.emplace_back(names.size(), nameLength);
    names.append(name, nameLength + 1);
  }
  closedir(d);
  const auto nameOf = [&](const std::pair<std::size_t, std::size_t>& at) {
    return std::string_view(names).substr(at.first, at.second);
  };
  std::sort(found.begin(), found.end(),
            [&](const auto& a, const auto& b) { return nameOf(a) < nameOf(b); });
  for (const auto& at : found) examineName(names.data() + at.first, at.second);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-s") == 0) {
    withStatus = true;
    first = 2;
  } else if (argc > 1 && std::strcmp(argv[1], "-o") == 0) {
    sorted = true;
    first = 2;
  }
  if (argc == first + 2 && std::strcmp(argv[first], "-d") == 0) {
    status = examineDirectory(argv[first + 1]);
  } else {
    for (int i = first; i < argc; ++i) examine(argv[i], std::strlen(argv[i]));
  }
  flush();
  return status;
}
