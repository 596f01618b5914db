#include "frontend/session.h"

#include "recognizer/identify.h"

namespace zorvek {

namespace {
constexpr std::uint8_t kNotRecognizedExit = 255;
}  // namespace

MaybeEnd Session::reportError(ErrorCode code) {
  if (auto end = pager_.pagedWriteLine(errorLine(code).view())) return end;
  if (!wildcardMode) return ProgramEnd{exitCodeOf(code)};
  return std::nullopt;
}

MaybeEnd Session::reportFormat(std::string_view shortName, ExaminedFile& file) {
  const FormatEntry* entry = catalogue_.find(shortName);
  if (entry == nullptr) return std::nullopt;  // every name the lists report is catalogued
  // The line comes first and the close after it, so a close error stands
  // under the result line.
  if (auto end = pager_.pagedWriteLine(resultLine(*entry).view())) {
    (void)file.close();
    return end;
  }
  if (!file.close()) {
    if (auto end = reportError(ErrorCode::FileCloseError)) return end;
  }
  if (!wildcardMode) return ProgramEnd{entry->level};
  return std::nullopt;
}

MaybeEnd Session::notRecognized(ExaminedFile& file) {
  // Closed before the line, so a close error comes before "Not recognized.".
  if (!file.close()) {
    if (auto end = reportError(ErrorCode::FileCloseError)) return end;
  }
  if (auto end = pager_.pagedWriteLine("Not recognized.")) return end;
  if (!wildcardMode) return ProgramEnd{kNotRecognizedExit};
  return std::nullopt;
}

MaybeEnd Session::identifyFile(const std::string& fullPath, Sample& sample) {
  ExaminedFile* file = platform_.open(fullPath);
  if (file == nullptr) return reportError(ErrorCode::FileReadError);

  const Verdict verdict = examineFile(*file, sample);
  switch (verdict.kind) {
    case Verdict::Kind::Recognized:
      return reportFormat(verdict.shortName, *file);
    case Verdict::Kind::NoMatch:
      return notRecognized(*file);
    case Verdict::Kind::ReadError: {
      MaybeEnd end = reportError(ErrorCode::FileReadError);
      // A failed close after a failed read is not reported: the read's
      // error line stands alone.
      (void)file->close();
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace zorvek
