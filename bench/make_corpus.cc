// Makes a benchmark corpus: files of mixed kinds whose headers are made from
// the signatures the recognizer knows, executables under and over 13,500
// bytes, files that reach the trailer, and sparse files of several GiB.
// Deterministic: the same arguments give the same files.
//
//   make_corpus DIR COUNT [--kind mixed|header|trailer|mz-late]
//                         [--size BYTES] [--sparse N] [--fixtures DIR]
//
//   --kind      only files of one path through the recognizer (default mixed)
//   --size      every file exactly BYTES long (sparse past its first 40 KiB)
//   --sparse    the last N files become sparse files of 2 to 5 GiB
//   --fixtures  a directory of real sample files to mix in, one file in
//               twenty (each at most 64 KiB; subdirectories too)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// One signature placed in a file: at `offset` from the start, or, when
// `fromEnd` is set, so that it ends `offset` bytes before the file's end.
struct Mark {
  std::uint32_t offset;
  std::string_view bytes;
  bool fromEnd = false;
};

enum class Path { Header, Trailer, MzEarly, MzLate, Tiny };

struct Kind {
  const char* ext;
  Path path;
  std::uint32_t minSize;
  std::uint32_t maxSize;
  std::vector<Mark> marks;
  unsigned weight;
  bool text = false;  // filler of printable lines instead of random bytes
};

// Archive headers, from the header list's own rows; executables with a
// signature in the header, in a first-sample window and after 13,500; files
// that reach the trailer with and without a trailer signature.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"arj", Path::Header, 200, 30000, {{0, "\x60\xEA\x26\x00\x0B\x01"sv}}, 4},
      {"zip", Path::Header, 100, 30000, {{0, "PK\x03\x04\x14\x00"sv}}, 8},
      {"rar", Path::Header, 100, 30000, {{0, "Rar!\x1A\x07\x00"sv}}, 5},
      {"lha", Path::Header, 100, 30000, {{0, "\x24\x8B"sv}, {2, "-lh5-"sv}, {20, "\x01\x02"sv}}, 5},
      {"lzh", Path::Header, 100, 30000, {{0, "\x24\x8B"sv}, {2, "-lh1-"sv}, {20, "\x01\x02"sv}}, 2},
      {"uc2", Path::Header, 100, 20000, {{0, "UC2\x1A"sv}}, 1},
      {"gz", Path::Header, 100, 30000, {{0, "\x1F\x8B\x08\x08\x00\x00\x00\x00\x02\x03notes.txt\0"sv}}, 4},
      {"tgz", Path::Header, 100, 30000, {{0, "\x1F\x8B\x08\x08\x00\x00\x00\x00\x02\x03src.tar\0"sv}}, 3},
      {"arc", Path::Header, 100, 20000, {{0, "\x1A\x08"sv}}, 2},
      {"hyp", Path::Header, 100, 20000, {{0, "\x1AHP%"sv}}, 1},
      {"ha", Path::Header, 100, 20000, {{0, "HA\x02\x00"sv}}, 1},
      {"pak", Path::Header, 100, 20000, {{0, "\x1A\x0A"sv}}, 1},
      {"sqz", Path::Header, 100, 20000, {{0, "HLSQZ1"sv}}, 1},
      {"zoo", Path::Header, 100, 20000, {{0, "ZOO 2.10 Archive.\x1A\x00\x00"sv}, {20, "\xDC\xA7\xC4\xFD"sv}}, 2},
      {"ain", Path::Header, 100, 20000, {{0, "\x21\x12\x00"sv}}, 1},
      {"chz", Path::Header, 100, 20000, {{0, "SCh"sv}}, 1},
      {"hap", Path::Header, 100, 20000, {{0, "\x91\x33HF"sv}}, 1},
      {"hpk", Path::Header, 100, 20000, {{0, "HPAK"sv}}, 1},
      {"jrc", Path::Header, 100, 20000, {{0, "JRchive"sv}}, 1},
      {"lim", Path::Header, 100, 20000, {{0, "LM\x1A\x08"sv}}, 1},
      {"lrc", Path::Header, 100, 20000, {{0, "\x24\x8B"sv}, {2, "-lz5-"sv}}, 1},
      {"sqw", Path::Header, 100, 20000, {{0, "SQWEZ "sv}}, 1},
      {"yac", Path::Header, 100, 20000, {{0, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E"sv}, {14, "YC"sv}}, 1},
      {"amg", Path::Header, 100, 20000, {{0, "\xAD\x36\x22"sv}}, 1},
      {"ark", Path::Header, 100, 20000, {{0, "\x37\x04\x10\x00"sv}}, 1},
      {"esp", Path::Header, 100, 20000, {{0, "ESP\x00"sv}}, 1},
      {"jar", Path::Header, 100, 20000, {{0, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E"sv}, {14, "\x1AJar\x1B"sv}}, 1},
      {"ufa", Path::Header, 100, 20000, {{0, "UFA\xC6\xD2\xC1\x00\x00"sv}}, 1},
      {"sky", Path::Header, 100, 20000, {{0, "\xBC\x40"sv}}, 1},
      {"ace", Path::Header, 100, 30000, {{0, "\x12\x34\x00\x00\x00\x00\x00"sv}, {7, "**ACE**"sv}}, 3},
      {"xpa", Path::Header, 100, 20000, {{0, "xpa\x18"sv}}, 1},
      {"cab", Path::Header, 100, 30000, {{0, "MSCF\x00\x00\x00\x00"sv}}, 3},
      {"x1", Path::Header, 100, 30000, {{0, "\x1F\x8B\x08\x00"sv}}, 3},
      {"psa", Path::Header, 100, 20000, {{0, "PSA"sv}}, 1},
      {"cpz", Path::Header, 100, 20000, {{0, "\x01\x00\x00\x00\x01\x01"sv}}, 1},
      // The header list's last row: a window over the first 1,000 bytes.
      {"lrx", Path::Header, 1200, 20000, {{0, "\x0E\x0F"sv}, {600, "SFX by LARC"sv}}, 1},

      // Executables. Under 13,500 bytes nothing is read twice.
      {"exe", Path::MzEarly, 1000, 13500, {{0, "MZ\x90\x00"sv}}, 6},
      {"exe", Path::MzEarly, 1000, 13500, {{0, "MZ\x90\x00"sv}, {28, "RJSX"sv}}, 2},
      {"exe", Path::MzEarly, 10000, 13500, {{0, "MZ\x90\x00"sv}, {9000, "PKSFX"sv}}, 1},
      // Over 13,500 bytes an executable that nothing in the first sample
      // matched is read a second time, from 13,500.
      {"exe", Path::MzLate, 13501, 60000, {{0, "MZ\x90\x00"sv}}, 6},
      {"exe", Path::MzLate, 16000, 60000, {{0, "MZ\x90\x00"sv}, {15000, "PK\x03\x04"sv}}, 3},

      // Nothing in the header: these reach the trailer.
      {"dat", Path::Trailer, 9, 30000, {}, 8},
      {"txt", Path::Trailer, 9, 30000, {}, 8, true},
      {"dwc", Path::Trailer, 100, 30000, {{3, "DWC"sv, true}}, 1},
      {"zar", Path::Trailer, 100, 30000, {{8, "\x10\x20\x00\x30\x40PT "sv, true}}, 1},
      {"rkv", Path::Trailer, 100, 30000, {{3, "\x00\x00\x46"sv, true}}, 1},
      {"bin", Path::Tiny, 0, 8, {}, 1},
  };
  return all;
}

// xorshift64*: fixed seed, same corpus every time.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n); }
};

constexpr std::size_t kHeadBytes = 40 * 1024;  // written bytes of a large file
constexpr std::size_t kTailBytes = 64;

void fill(std::vector<unsigned char>& bytes, bool text, Random& random) {
  static constexpr std::string_view words[] = {"the ", "archive ", "file ", "data ", "list ",
                                               "of ", "records\n", "and ", "more\n"};
  if (text) {
    for (std::size_t i = 0; i < bytes.size();) {
      const std::string_view w = words[random.below(std::size(words))];
      for (char c : w) {
        if (i == bytes.size()) break;
        bytes[i++] = static_cast<unsigned char>(c);
      }
    }
    return;
  }
  for (auto& b : bytes) b = static_cast<unsigned char>(random.next() >> 56);
  // Random filler must not make an executable of a file that is not one.
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') bytes[0] = 'N';
}

// Places the kind's marks into a file of `size` bytes of which `head` holds
// the first bytes and `tail` the last ones.
void place(const Kind& kind, std::uint64_t size, std::vector<unsigned char>& head,
           std::vector<unsigned char>& tail) {
  for (const Mark& m : kind.marks) {
    if (!m.fromEnd) {
      if (m.offset + m.bytes.size() <= head.size())
        std::memcpy(head.data() + m.offset, m.bytes.data(), m.bytes.size());
      continue;
    }
    if (m.offset > size || m.offset > tail.size()) continue;
    std::memcpy(tail.data() + tail.size() - m.offset, m.bytes.data(),
                std::min<std::size_t>(m.bytes.size(), m.offset));
  }
}

bool writeAll(int fd, const unsigned char* data, std::size_t length, std::uint64_t at) {
  while (length > 0) {
    const ssize_t n = pwrite(fd, data, length, static_cast<off_t>(at));
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes a file of `size` bytes: all of it when small, else its first
// kHeadBytes and last kTailBytes around a hole.
bool makeFile(const std::string& path, const Kind& kind, std::uint64_t size, Random random) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool whole = size <= kHeadBytes + kTailBytes;
  std::vector<unsigned char> head(whole ? size : kHeadBytes);
  std::vector<unsigned char> tail(whole ? 0 : kTailBytes);
  fill(head, kind.text, random);
  fill(tail, kind.text, random);
  place(kind, size, head, whole ? head : tail);
  bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0 && writeAll(fd, head.data(), head.size(), 0);
  if (!whole) ok = ok && writeAll(fd, tail.data(), tail.size(), size - tail.size());
  ok = (::close(fd) == 0) && ok;
  return ok;
}

struct Fixture {
  std::string ext;
  std::vector<unsigned char> bytes;
};

// Every sample file under `dir` and its subdirectories, in name order; the
// scripts and sources that made them are left out.
void readFixtures(const std::string& dir, std::vector<Fixture>& found) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      readFixtures(path, found);
      continue;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > 64 * 1024) continue;
    static constexpr std::string_view skipped[] = {".sh", ".md", ".txt", ".c", ".py", ".cc", ".h"};
    if (std::any_of(std::begin(skipped), std::end(skipped),
                    [&](std::string_view end) { return name.ends_with(end); }))
      continue;
    Fixture f;
    const auto dot = name.rfind('.');
    f.ext = dot == std::string::npos ? "fix" : name.substr(dot + 1);
    f.bytes.resize(static_cast<std::size_t>(st.st_size));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = ::read(fd, f.bytes.data(), f.bytes.size());
    ::close(fd);
    if (n == static_cast<ssize_t>(f.bytes.size())) found.push_back(std::move(f));
  }
}

bool takes(const std::string& wanted, Path path) {
  if (wanted == "mixed") return true;
  if (wanted == "header") return path == Path::Header;
  if (wanted == "trailer") return path == Path::Trailer;
  if (wanted == "mz-late") return path == Path::MzLate;
  return false;
}

int usage() {
  std::fputs(
      "usage: make_corpus DIR COUNT [--kind mixed|header|trailer|mz-late] [--size BYTES]\n"
      "                             [--sparse N] [--fixtures DIR]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string dir = argv[1];
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  std::string wanted = "mixed";
  std::uint64_t fixedSize = 0;
  unsigned long sparse = 0;
  std::string fixtureDir;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string_view opt = argv[i];
    if (opt == "--kind") wanted = argv[i + 1];
    else if (opt == "--size") fixedSize = std::strtoull(argv[i + 1], nullptr, 10);
    else if (opt == "--sparse") sparse = std::strtoul(argv[i + 1], nullptr, 10);
    else if (opt == "--fixtures") fixtureDir = argv[i + 1];
    else return usage();
  }
  if ((argc - 3) % 2 != 0) return usage();
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return 1;

  std::vector<const Kind*> pool;
  for (const Kind& k : kinds())
    if (takes(wanted, k.path))
      for (unsigned w = 0; w < k.weight; ++w) pool.push_back(&k);
  if (pool.empty()) return usage();
  std::vector<Fixture> fixtures;
  if (!fixtureDir.empty() && wanted == "mixed") readFixtures(fixtureDir, fixtures);

  // Kinds and sizes come from one stream, filler bytes from one per file, so
  // the same COUNT gives the same kinds in the same order whatever --size is.
  Random random{0x9E3779B97F4A7C15ULL};
  std::map<std::string, unsigned long> made;
  char name[64];
  for (unsigned long i = 0; i < count; ++i) {
    // One file in twenty is a copy of a real sample, when there are any.
    if (!fixtures.empty() && fixedSize == 0 && i % 20 == 19 && i + sparse < count) {
      const Fixture& f = fixtures[(i / 20) % fixtures.size()];
      std::snprintf(name, sizeof name, "item-%07lu.%s", i, f.ext.c_str());
      const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || !writeAll(fd, f.bytes.data(), f.bytes.size(), 0) || ::close(fd) != 0) return 1;
      ++made["fixture"];
      continue;
    }
    const Kind& kind = *pool[random.below(static_cast<std::uint32_t>(pool.size()))];
    std::uint64_t size = fixedSize;
    if (size == 0) size = kind.minSize + random.below(kind.maxSize - kind.minSize + 1);
    const bool bigSparse = fixedSize == 0 && i + sparse >= count;
    if (bigSparse) size = (2ULL + (i % 4)) << 30;  // 2 to 5 GiB
    std::snprintf(name, sizeof name, "item-%07lu.%s", i, kind.ext);
    if (!makeFile(dir + "/" + name, kind, size, Random{0xD1B54A32D192ED03ULL * (i + 1)})) {
      std::perror(name);
      return 1;
    }
    ++made[bigSparse ? "sparse"s : std::string(kind.ext)];
  }
  std::printf("%lu files in %s:", count, dir.c_str());
  for (const auto& [ext, n] : made) std::printf(" %s %lu", ext.c_str(), n);
  std::printf("\n");
  return 0;
}
