#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "records/record.h"
#include "scan/walk.h"

namespace zorvek::scan {

/// How to go on with a run that stopped: keep the first `keepBytes` bytes of
/// the output, then scan again from `startAt` on (from the start without it)
/// and append.
struct ResumePlan {
  std::uint64_t keepBytes = 0;
  std::optional<WalkOptions::Position> startAt;
  /// The run's identity, the file's first line; empty for a file without
  /// one (it does not exist, is empty, or holds only that line torn).
  std::string identity;
  /// Where the kept records begin (after the identity's line).
  std::uint64_t recordsFrom = 0;
};

/// Reads the jsonl records already in `file` from its end backwards and plans
/// the rest of the run so that the file ends exactly as one uninterrupted run
/// would have written it: bytes after the last '\n' (a torn line) are cut
/// off, and so is a last whole line that is not a record; the last record of
/// a file on disk and its members are dropped too (its members may have been
/// cut off), and the run starts again at that file. A file that does not
/// exist, is empty or holds only a torn identity: keepBytes 0, no startAt; a
/// whole identity and no record: keepBytes after it. False, with `error`
/// set, when the file cannot be read, its first line is not a run's
/// identity (a file of notes is never cut), an earlier line is not a
/// record, or it holds members of no file. The backward reads cost what a
/// long line costs to copy a few times, not once per block.
[[nodiscard]] bool planResume(const std::string& file, ResumePlan& plan, std::string& error);

/// Hands each record that `plan` keeps to `each`, in their order: a resumed
/// run counts them in its summary, its page and its exit status. False,
/// with `error`, when the file cannot be read again.
[[nodiscard]] bool readKeptRecords(const std::string& file, const ResumePlan& plan,
                                   const std::function<void(const Record&)>& each,
                                   std::string& error);

}  // namespace zorvek::scan
