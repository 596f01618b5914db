#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/walk.h"

namespace zorvek::scan {

/// How to go on with a run that stopped: keep the first `keepBytes` bytes of
/// the output, then scan again from `startAt` on (from the start without it)
/// and append.
struct ResumePlan {
  std::uint64_t keepBytes = 0;
  std::optional<WalkOptions::Position> startAt;
};

/// Reads the jsonl records already in `file` from its end backwards and plans
/// the rest of the run so that the file ends exactly as one uninterrupted run
/// would have written it: bytes after the last '\n' (a torn line) are cut
/// off, and so is a last whole line that is not a record; the last record of
/// a file on disk and its members are dropped too (its members may have been
/// cut off), and the run starts again at that file. A file that does not
/// exist, is empty or holds no whole record: keepBytes 0, no startAt. False,
/// with `error` set, when the file cannot be read, an earlier line is not a
/// record, or it holds members of no file.
[[nodiscard]] bool planResume(const std::string& file, ResumePlan& plan, std::string& error);

}  // namespace zorvek::scan
