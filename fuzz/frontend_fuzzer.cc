// The front end over arbitrary parameter lists, through the in-memory
// platform double.
//
// An input is split at its 00 bytes. The first piece is the console: its
// first byte the screen-rows byte, its second whether both ends are
// terminals, every further byte one key pressed at a pause. The other pieces
// are the parameters (a parameter can hold no 00 byte, as in argv).
//
// Beyond "no crash": the exit code is one of the program's endings and agrees
// with the last line written, no examined file is left open, and the same run
// again gives the same output. On the way, every parameter's expanded path is
// checked to be normal, and the wildcard match of the second parameter
// against the first agrees with a slow reference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "frontend/errors.h"
#include "frontend/pager.h"
#include "frontend/run.h"
#include "fuzz_check.h"
#include "platform/path.h"
#include "support/fake_platform.h"

namespace {

using zorvek::fuzz::check;
using zorvek::fuzz::fail;

using zorvek::ErrorCode;
using zorvek::testing::FakePlatform;

std::string executable(std::size_t size) {
  std::string s(size, '\0');
  s.replace(0, 2, "MZ");
  return s;
}

// A small tree: recognizable and plain files, an executable long enough for
// the second read, files whose reads or close fail, a directory, a hidden file.
void addFiles(FakePlatform& fake) {
  fake.addFile("/data/a", "plain text, nothing archived here\n");
  fake.addFile("/data/b.zip",
               std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(40, 'z'));
  fake.addFile("/data/c.exe", executable(20000));
  fake.addFile("/data/d", "");
  fake.addFile("/data/e.dwc", std::string(30, 'x') + "DWC");
  fake.addFile("/data/f", std::string(20000, 'q')).failRead = 2;
  fake.addFile("/data/g", "gg").failClose = true;
  fake.addFile("/data/h", "hh").failOpen = true;
  fake.addFile("/data/.i", "hidden");
  fake.addFile("/data/s/j.arj", std::string("\x60\xEA", 2) + std::string(40, 'j'));
  fake.addFile("/k", "at the root");
  fake.addOther("/data/s");
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The last line written, with a pause prompt answered after it dropped. A
// file's line begins with its path and " - ".
std::string lastLine(std::string output) {
  const std::string prompt = std::string(zorvek::kPausePrompt) + std::string(zorvek::kPromptClear);
  while (endsWith(output, prompt)) output.resize(output.size() - prompt.size());
  if (!output.empty() && output.back() == '\n') output.pop_back();
  const auto nl = output.rfind('\n');
  return nl == std::string::npos ? output : output.substr(nl + 1);
}

// The wildcard rule written the slow, obvious way: a table of which name
// prefixes match which pattern prefixes.
bool referenceMatch(std::string_view name, std::string_view pattern) {
  if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.'))
    return false;
  std::vector<std::vector<bool>> m(name.size() + 1, std::vector<bool>(pattern.size() + 1));
  m[0][0] = true;
  for (std::size_t j = 1; j <= pattern.size(); ++j) m[0][j] = m[0][j - 1] && pattern[j - 1] == '*';
  for (std::size_t i = 1; i <= name.size(); ++i) {
    for (std::size_t j = 1; j <= pattern.size(); ++j) {
      const char c = pattern[j - 1];
      m[i][j] = c == '*' ? (m[i][j - 1] || m[i - 1][j])
                         : (m[i - 1][j - 1] && (c == '?' || c == name[i - 1]));
    }
  }
  return m[name.size()][pattern.size()];
}

// An expanded path is absolute and normal: no empty, "." or ".." component,
// no final "/", and expanding it again changes nothing.
void checkExpanded(std::string_view parameter) {
  std::string out;
  zorvek::expandPath("/data/sub", parameter, out);
  const std::string detail = std::string(parameter) + " -> " + out;
  check(!out.empty() && out.front() == '/', "an expanded path is not absolute", detail);
  check(out == "/" || out.back() != '/', "an expanded path ends in /", detail);
  check(out.find("//") == std::string::npos && out.find("/./") == std::string::npos &&
            out.find("/../") == std::string::npos && !endsWith(out, "/.") && !endsWith(out, "/.."),
        "an expanded path is not normal", detail);
  std::string again;
  zorvek::expandPath("/elsewhere", out, again);
  check(again == out, "expanding an expanded path changes it", detail + " -> " + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto nul = input.find('\0', start);
    pieces.push_back(input.substr(start, nul == std::string::npos ? nul : nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  const std::string console = pieces.front();
  const std::vector<std::string_view> parameters(pieces.begin() + 1, pieces.end());

  for (const auto& parameter : parameters) checkExpanded(parameter);
  if (parameters.size() >= 2 && parameters[0].size() <= 64 && parameters[1].size() <= 64) {
    check(zorvek::matchesPattern(parameters[1], parameters[0]) ==
              referenceMatch(parameters[1], parameters[0]),
          "the wildcard match differs from the reference",
          std::string(parameters[1]) + " against " + std::string(parameters[0]));
  }

  bool escapeScripted = false;
  const auto setUp = [&](FakePlatform& fake) {
    addFiles(fake);
    fake.rows = console.size() > 0 ? static_cast<std::uint8_t>(console[0]) : 0;
    fake.terminals = console.size() > 1 && (console[1] & 1);
    for (std::size_t i = 2; i < console.size(); ++i) {
      fake.keyBursts.push_back({static_cast<unsigned char>(console[i])});
      escapeScripted = escapeScripted || console[i] == zorvek::kEscape;
    }
  };
  FakePlatform fake;
  setUp(fake);
  const std::uint8_t code = zorvek::runProgram(parameters, fake);

  // Nothing survives a run: the same run again gives the same output.
  FakePlatform again;
  setUp(again);
  check(zorvek::runProgram(parameters, again) == code && again.output == fake.output,
        "a second run differs", again.output);
  const std::string detail = "exit code " + std::to_string(code) + ", output:\n" + fake.output;
  check(fake.openFiles == 0, "an examined file was left open", detail);
  check(fake.logOf("flush").size() > 0 && fake.log.back() == "flush",
        "output written after the last flush", detail);

  const std::string last = lastLine(fake.output);
  const std::string result = "Recognized as ";
  const bool wildcards = !parameters.empty() && zorvek::hasWildcards(parameters[0]);
  if (parameters.empty()) {
    check(code == 254 || (code == 0 && escapeScripted), "no parameters: not the help screen",
          detail);
  } else if (code == 0) {
    check(escapeScripted && !fake.logOf("key 27").empty(), "exit code 0 without Esc", detail);
  } else if (code == 248) {
    check(wildcards, "248 without wildcards", detail);
  } else if (code >= 249 && code <= 253) {
    check(endsWith(last, zorvek::errorLine(static_cast<ErrorCode>(code - 247)).view()),
          "an error's exit code without its line", detail);
    check(!wildcards || code == 249 || code == 250, "an error ended a run with wildcards", detail);
  } else if (code == 254) {
    fail("254 with parameters", detail);
  } else {
    // A format's level, or 255: the run had no wildcards and its last line
    // is the result with that number, or "Not recognized." for 255.
    check(!wildcards, "a file's ending ended a run with wildcards", detail);
    const bool recognized = last.find(result) != std::string::npos &&
                            endsWith(last, " (" + std::to_string(code) + ").");
    check(recognized || (code == 255 && endsWith(last, "Not recognized.")),
          "the exit code does not match the result line", detail);
  }
  return 0;
}
