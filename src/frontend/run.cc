#include "frontend/run.h"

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
  const std::string_view searchDirectory = directoryPart(pattern);

  std::string name;
  std::string fullPath;
  bool found = platform.findFirst(pattern, name);
  if (!found) {
    if (auto end = session.reportError(ErrorCode::FileNotFound)) return end;
  }
  // The search directory is expanded once; each found name is then
  // expanded under it, which is the same lexical result as expanding the
  // directory and the name together.
  std::string directoryPath;
  if (found) expandPath(platform.currentDirectory(), searchDirectory, directoryPath);
  while (found) {
    expandPath(directoryPath, name, fullPath);
    platform.write(fullPath);
    platform.write(" - ");
    if (auto end = session.identifyFile(fullPath, sample)) return end;
    found = platform.findNext(name);
  }
  // Without wildcards every ending above has already ended the program.
  return ProgramEnd{session.wildcardMode ? kWildcardRunExit : std::uint8_t{0}};
}

}  // namespace

std::uint8_t runProgram(std::span<const std::string_view> parameters, Platform& platform) {
  Catalogue catalogue;
  buildCatalogue(catalogue);
  Pager pager(platform);
  pager.linesOnPage = 0;
  pager.pauseEnabled = true;

  const MaybeEnd end = parameters.empty() ? showHelp(catalogue, pager, platform)
                                          : runFiles(parameters, platform, catalogue, pager);
  platform.flush();
  return end ? end->exitCode : 0;
}

}  // namespace zorvek
