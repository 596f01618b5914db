#include "frontend/run.h"

#include <new>
#include <string>

#include "catalogue/catalogue.h"
#include "frontend/help.h"
#include "frontend/pager.h"
#include "frontend/session.h"
#include "frontend/shortname_list.h"
#include "platform/path.h"

namespace zorvek {

namespace {

constexpr std::uint8_t kWildcardRunExit = 248;

// One component that expandPath would put after the directory unchanged.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

MaybeEnd runFiles(std::span<const std::string_view> parameters, Platform& platform,
                  Catalogue& catalogue, Pager& pager) {
  Session session(platform, catalogue, pager);

  // Only the whole second parameter, byte for byte, is the switch.
  pager.pauseEnabled = parameters.size() >= 2 && (parameters[1] == "/p" || parameters[1] == "/P");
  if (parameters.size() > 1 && !pager.pauseEnabled) {
    // wildcardMode is still off: a bad name always ends the run with 249.
    if (!applyShortnameList(catalogue, parameters)) {
      return session.reportError(ErrorCode::InvalidShortname);
    }
  }

  std::uint8_t* buffer = platform.allocateSample(kSampleSize);
  if (buffer == nullptr) return session.reportError(ErrorCode::InsufficientMemory);
  Sample sample(std::span<std::uint8_t, kSampleSize>(buffer, kSampleSize));

  const std::string_view pattern = parameters[0];
  session.wildcardMode = hasWildcards(pattern);

  // The search, the check before the open and the open itself all use the
  // path that is printed: the directory part normalised lexically. Handing
  // the kernel "link/../" instead would search wherever the link's target
  // lies, and report files of another directory under this one's name.
  std::string directoryPath;
  std::string name;
  bool found = false;
  const bool relative = pattern.empty() || pattern.front() != '/';
  const std::string_view currentDirectory =
      relative ? platform.currentDirectory() : std::string_view{};
  // A current directory without a name gives a relative path nothing to be
  // resolved against: "/" or a former name could hold another file.
  if (!relative || !currentDirectory.empty()) {
    expandPath(currentDirectory, directoryPart(pattern), directoryPath);
    std::string searchPattern = directoryPath;
    if (!searchPattern.ends_with('/')) searchPattern += '/';
    searchPattern += namePart(pattern);
    found = platform.findFirst(searchPattern, name);
  }
  if (!found && !platform.searchFailed()) {
    if (auto end = session.reportError(ErrorCode::FileNotFound)) return end;
  }
  // A found name is one component of the searched directory, so its path is
  // the directory's with the name after it: the directory part is written
  // once, and each name replaces the one before. A name that is not a plain
  // component (which the search never yields) is expanded as any path.
  std::string fullPath = directoryPath;
  if (fullPath.size() > 1) fullPath += '/';
  const std::size_t nameFrom = fullPath.size();
  std::string otherPath;
  while (found) {
    const std::string* path = &fullPath;
    if (isPlainName(name)) {
      fullPath.resize(nameFrom);
      fullPath += name;
    } else {
      expandPath(directoryPath, name, otherPath);
      path = &otherPath;
    }
    platform.write(*path);
    platform.write(" - ");
    if (auto end = session.identifyFile(*path, sample)) return end;
    // Nothing more can be delivered: the end below says so.
    if (platform.outputFailed()) break;
    found = platform.findNext(name);
  }
  // A search that broke off must not look like one that saw every file.
  if (platform.searchFailed()) {
    if (auto end = session.reportError(ErrorCode::FileReadError)) return end;
    return ProgramEnd{exitCodeOf(ErrorCode::FileReadError)};
  }
  // Without wildcards every ending above has already ended the program.
  return ProgramEnd{session.wildcardMode ? kWildcardRunExit : std::uint8_t{0}};
}

// Output that was not delivered must not end with a code that reports a
// result: 252, the read/write error that a caller already handles.
std::uint8_t finish(Platform& platform, const MaybeEnd& end) {
  platform.flush();
  if (platform.outputFailed()) return exitCodeOf(ErrorCode::FileReadError);
  return end ? end->exitCode : 0;
}

}  // namespace

std::uint8_t runProgram(std::span<const std::string_view> parameters, Platform& platform) {
  MaybeEnd end;
  try {
    Catalogue catalogue;
    buildCatalogue(catalogue);
    Pager pager(platform);
    pager.linesOnPage = 0;
    pager.pauseEnabled = true;
    end = parameters.empty() ? showHelp(catalogue, pager, platform)
                             : runFiles(parameters, platform, catalogue, pager);
  } catch (const std::bad_alloc&) {
    return endForLackOfMemory(platform);
  }
  return finish(platform, end);
}

std::uint8_t endForLackOfMemory(Platform& platform) {
  // The line needs no memory of its own (a bounded text, written into the
  // platform's block), so it can be written now. A line begun for a file is
  // completed by it, as by any error of that file.
  platform.writeLine(errorLine(ErrorCode::InsufficientMemory).view());
  return finish(platform, ProgramEnd{exitCodeOf(ErrorCode::InsufficientMemory)});
}

}  // namespace zorvek
