#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "records/digest.h"
#include "records/record.h"
#include "zorvek/zorvek.h"

namespace zorvek::scan {

class SecondOpinion;

/// --inside: how deep and how much a look into containers may go. Each has
/// an option of its own; a record's `warning` names the limit that stopped it.
struct InsideOptions {
  /// --max-depth: members of members down to this depth (1 = only members of
  /// files on disk).
  unsigned maxDepth = 4;
  /// --max-members: per container.
  std::uint64_t maxMembers = 10000;
  /// --max-member-bytes: decompressed bytes read of one member. Its first
  /// 32,774 bytes (identify()'s samples, the magic of an ISO 9660 image) are
  /// read whatever this says, so a member cut short still gets the answer
  /// of its first bytes.
  std::uint64_t maxMemberBytes = std::uint64_t{64} << 20;
  /// --max-container-bytes: decompressed bytes read of one container, its
  /// nested members included (so the file on disk reaches it first), and
  /// those that the reader decompresses to skip a member.
  std::uint64_t maxContainerBytes = std::uint64_t{1} << 30;
  /// --max-records: member records of one file on disk, its members'
  /// members included; they are held until the file's own record (whose
  /// warning may change to the last) leaves.
  std::uint64_t maxRecords = 1000000;
  /// --max-seconds: per file on disk, all its members included.
  std::chrono::milliseconds maxTime{30000};
  /// --verify: members get evidence too.
  bool verify = false;
  /// --second-opinion: the reader thread's libmagic, for recognized members;
  /// nullptr without the option.
  SecondOpinion* secondOpinion = nullptr;
  /// --hash: each member's digest too, of its decoded bytes as they stream.
  Digest digest = Digest::None;
  /// --exclude: a member a component of whose name matches one of these
  /// globs gets no record and is not opened, as a name on disk is passed by.
  std::vector<std::string> excludes;
  /// Set when the scan stops (SIGINT, SIGTERM, a reader gone): the look ends
  /// between members instead of reading the whole container.
  const std::atomic<bool>* cancel = nullptr;
};

/// Where the records of a look inside go, each once nothing changes it any
/// more, in walk order: a member, then its own members.
class MemberSink {
 public:
  virtual ~MemberSink() = default;
  virtual void take(Record&& member) = 0;
};

/// When `container` (just identified: the file behind `reader`) is a
/// container, hands `sink` a record for each of its regular members, and
/// for theirs, recursively, in the container's own order. A member of the
/// file on disk leaves as soon as its own members are read, so a large
/// container streams; only `container` itself (which leaves before them
/// all) is final last. Containers are opened with the reader for the format
/// the recognizer named, or, for a file it does not know, when it is an
/// ISO 9660 image, 7z, tar, cpio, or such in gzip, bzip2 or xz. A limit that
/// stops the look is set on `warning` of `container` or of the member it
/// stopped in.
void lookInside(Record& container, Reader& reader, const InsideOptions& options, MemberSink& sink);

/// As above, appending the members' records to `out`.
void lookInside(Record& container, Reader& reader, const InsideOptions& options,
                std::vector<Record>& out);

}  // namespace zorvek::scan
