// The recognizer over arbitrary file contents, through the in-memory platform
// double: the first read, the second read of an executable and the trailer.
//
// Beyond "no crash", every input must satisfy:
// - the file ends in exactly one line: a catalogue entry's result line,
//   "Not recognized." or an error line (a failed close adds its own line);
// - no byte the file did not deliver is looked at: the sample buffer is
//   poisoned before each file and the double unpoisons what a read delivers,
//   so AddressSanitizer stops any test that touches another byte; and no read
//   begins at or past the file's end;
// - the result does not depend on the file examined before it;
// - a failed positioning, a failed later read or a failed close changes the
//   ending exactly as the endings' order says;
// - the library's identify() over the same bytes gives the same answer;
// - windowSearch, headerPos and the position test agree with plain loops.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "frontend/errors.h"
#include "frontend/pager.h"
#include "frontend/session.h"
#include "fuzz_check.h"
#include "recognizer/rule.h"
#include "recognizer/sample.h"
#include "support/fake_platform.h"
#include "zorvek/zorvek.h"

namespace {

using zorvek::fuzz::check;

using zorvek::Catalogue;
using zorvek::ErrorCode;
using zorvek::kSampleSize;
using zorvek::Sample;
using zorvek::testing::FakePlatform;
using zorvek::testing::FileFaults;

constexpr char kPath[] = "/data/examined";
constexpr char kEarlier[] = "/data/earlier";

const Catalogue& catalogue() {
  static const Catalogue built = [] {
    Catalogue c;
    zorvek::buildCatalogue(c);
    return c;
  }();
  return built;
}

const std::set<std::string>& resultLines() {
  static const std::set<std::string> lines = [] {
    std::set<std::string> s;
    for (const auto& e : catalogue().archiveTable) s.emplace(zorvek::resultLine(e).view());
    for (const auto& e : catalogue().sfxTable) s.emplace(zorvek::resultLine(e).view());
    return s;
  }();
  return lines;
}

const std::string kNotRecognized = "Not recognized.";
const std::string kReadError(zorvek::errorLine(ErrorCode::FileReadError).view());
const std::string kCloseError(zorvek::errorLine(ErrorCode::FileCloseError).view());

// The one sample buffer, as the run loop has it: kept from file to file.
alignas(64) std::uint8_t gBuffer[kSampleSize];

void poisonSample() { ASAN_POISON_MEMORY_REGION(gBuffer, sizeof gBuffer); }
void unpoisonSample() { ASAN_UNPOISON_MEMORY_REGION(gBuffer, sizeof gBuffer); }

struct Outcome {
  std::string lines;  // what the recognizer wrote for the file, "\n" after each line
  bool positioned = false;
  int reads = 0;
};

// Examines the files in order in one run (wildcardMode on, pausing off) and
// returns the outcome of the last one.
Outcome examine(FakePlatform& fake, const std::vector<std::string>& paths) {
  Catalogue cat = catalogue();
  zorvek::Pager pager(fake);
  pager.pauseEnabled = false;
  zorvek::Session session(fake, cat, pager);
  session.wildcardMode = true;
  Sample sample(std::span<std::uint8_t, kSampleSize>(gBuffer, kSampleSize));
  Outcome out;
  for (const auto& path : paths) {
    fake.output.clear();
    fake.log.clear();
    const auto end = session.identifyFile(path, sample);
    check(!end.has_value(), "an ending ended the run in wildcardMode", path);
    check(fake.openFiles == 0, "the examined file was left open", path);
  }
  out.lines = fake.output;
  for (const auto& entry : fake.log) {
    if (entry.rfind("position ", 0) == 0) out.positioned = true;
    if (entry.rfind("read ", 0) == 0) ++out.reads;
  }
  return out;
}

Outcome examineFresh(const std::string& content, const FileFaults& faults = {}) {
  FakePlatform fake;
  fake.addFile(kPath, content) = faults;
  poisonSample();
  Outcome out = examine(fake, {kPath});
  unpoisonSample();
  if (faults.reportedSize == UINT64_MAX || faults.reportedSize <= content.size()) {
    check(fake.readsAtEnd == 0, "a read began at or past the end of the file");
  }
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    check(nl != std::string::npos, "a line without its line end", text);
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Another file's content, from a small generator seeded by this one's bytes.
std::string earlierContent(const std::string& content, int kind) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ content.size();
  for (unsigned char c : content) state = (state ^ c) * 0x100000001B3ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string other;
  if (kind == 0) {
    // Random bytes, long enough to fill the whole buffer, often an executable.
    other.resize(kSampleSize + next() % 20000);
    for (auto& c : other) c = static_cast<char>(next());
    if (next() % 2) other.replace(0, 2, "MZ");
  } else {
    // The content itself, again and again: bytes past the end of this file
    // then look just like the signatures it nearly holds.
    if (content.empty()) return std::string(kSampleSize, 'P');
    while (other.size() < 2 * kSampleSize) other += content;
  }
  return other;
}

// The search primitives against the obvious loops, on the input as sample:
// a window search, the header text's first occurrence, and a position test.
void checkPrimitives(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return;
  const auto u16 = [&](std::size_t i) {
    return static_cast<std::uint16_t>(data[i] | data[i + 1] << 8);
  };
  const std::size_t bytesRead = std::min(size, kSampleSize);
  std::copy_n(data, bytesRead, gBuffer);
  Sample sample(std::span<std::uint8_t, kSampleSize>(gBuffer, kSampleSize));
  sample.setBytesRead(static_cast<std::int32_t>(bytesRead));
  // The pattern: a stretch of the input itself, so that it is often found.
  const std::size_t patternAt = u16(4) % size;
  const std::size_t patternLength =
      std::min<std::size_t>(1 + data[6] % zorvek::kMaxPattern, size - patternAt);
  const zorvek::Pattern pattern(
      std::string_view(reinterpret_cast<const char*>(data) + patternAt, patternLength));
  const auto occursAt = [&](std::size_t from, std::size_t to, std::size_t at) {
    return at + patternLength <= to && at >= from &&
           std::equal(data + at, data + at + patternLength, pattern.bytes.begin());
  };

  const std::uint16_t offset = u16(0) % kSampleSize;
  const std::uint16_t length = std::min<std::size_t>(u16(2), kSampleSize - offset);
  std::uint16_t expected = zorvek::kNotFound;
  const std::size_t end = std::min<std::size_t>(std::size_t{offset} + length, bytesRead);
  for (std::size_t at = offset; at < end; ++at) {
    if (occursAt(offset, end, at)) {
      expected = static_cast<std::uint16_t>(at - offset);
      break;
    }
  }
  check(sample.windowSearch(offset, length, pattern) == expected, "windowSearch differs");

  zorvek::TextWindow header;
  const std::size_t from = data[7] % 64;
  header.fillFromSample(sample, from, zorvek::TextWindow::kCapacity);
  const std::size_t headerEnd =
      std::min(from + zorvek::TextWindow::kCapacity, std::max(from, bytesRead));
  std::size_t firstPos = 0;
  for (std::size_t at = from; at < headerEnd && firstPos == 0; ++at) {
    if (occursAt(from, headerEnd, at)) firstPos = at - from + 1;
  }
  check(header.headerPos(pattern) == firstPos, "headerPos differs");
  const auto position = static_cast<std::uint16_t>(1 + data[5] % zorvek::TextWindow::kCapacity);
  check(zorvek::holds(zorvek::textAt(pattern, position), zorvek::RuleInput{header, sample}) ==
            (firstPos == position),
        "textAt differs from headerPos");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  checkPrimitives(data, size);

  // The file alone.
  const Outcome fresh = examineFresh(content);
  const auto lines = splitLines(fresh.lines);
  check(lines.size() == 1, "not exactly one line for the file", fresh.lines);
  const std::string& line = lines.front();
  check(line == kNotRecognized || resultLines().count(line) == 1,
        "a line that is neither a catalogue entry nor \"Not recognized.\"", line);

  // The library's answer for the same bytes is the command's.
  const auto library = zorvek::identify(std::span<const std::uint8_t>(data, size));
  check(library.status != zorvek::Identification::Status::ReadError, "the library failed a read");
  const std::string libraryLine = library ? "Recognized as " +
                                                std::string(library.format->description) + " (" +
                                                std::to_string(library.format->code) + ")."
                                          : kNotRecognized;
  check(libraryLine == line, "the library and the command disagree", libraryLine + " / " + line);

  // After another file, in the same run and the same buffer.
  for (int kind = 0; kind < 2; ++kind) {
    FakePlatform fake;
    fake.addFile(kEarlier, earlierContent(content, kind));
    fake.addFile(kPath, content);
    const Outcome after = examine(fake, {kEarlier, kPath});
    check(after.lines == fresh.lines, "the result depends on the file examined before",
          after.lines + " instead of " + fresh.lines);
  }

  // A failed positioning or a failed second read: the error line alone,
  // where the file was positioned or read twice; otherwise no change.
  FileFaults position;
  position.failPosition = 1;
  const Outcome unpositioned = examineFresh(content, position);
  check(unpositioned.lines == (fresh.positioned ? kReadError + "\n" : fresh.lines),
        "a failed positioning", unpositioned.lines);
  FileFaults secondRead;
  secondRead.failRead = 2;
  const Outcome unread = examineFresh(content, secondRead);
  check(unread.lines == (fresh.reads >= 2 ? kReadError + "\n" : fresh.lines), "a failed later read",
        unread.lines);

  // A failed close: written before "Not recognized.", after a result line.
  FileFaults close;
  close.failClose = true;
  const Outcome unclosed = examineFresh(content, close);
  const std::string expected =
      line == kNotRecognized ? kCloseError + "\n" + line + "\n" : line + "\n" + kCloseError + "\n";
  check(unclosed.lines == expected, "a failed close", unclosed.lines);

  // A file that shrank or grew after its size was taken, and reads that
  // deliver in small pieces: one line from the set, and never a byte that was
  // not delivered.
  FileFaults shrunk;
  shrunk.reportedSize = content.size() + 1 + content.size() % 100;
  FileFaults grown;
  grown.reportedSize = content.size() / 2;
  FileFaults pieces;
  pieces.deliverAtMost = 1 + content.size() % 4096;
  for (const FileFaults& faults : {shrunk, grown, pieces}) {
    const auto faulty = splitLines(examineFresh(content, faults).lines);
    check(faulty.size() == 1 && (faulty[0] == kReadError || faulty[0] == kNotRecognized ||
                                 resultLines().count(faulty[0]) == 1),
          "a file that changed, or a read in pieces", faulty.empty() ? "" : faulty[0]);
  }
  return 0;
}
