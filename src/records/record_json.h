#pragma once

#include <string>
#include <string_view>

#include "records/record.h"

namespace zorvek::scan {

/// Appends the record as one JSON Lines line, '\n' included. The fields, in
/// this order, null or left out as the man page says:
///   path, path_base64 (only when path is not valid UTF-8), size, mtime,
///   status, format, code, description, kind, basis, error (status error),
///   warning (when set), container, member, member_base64, depth (members),
///   evidence, evidence_detail (--verify), integrity, integrity_detail
///   (--verify, containers whose members are read), <digest name> (--hash), arg.
/// Invalid UTF-8 in path, container and member is written as U+FFFD;
/// path_base64 and member_base64 hold the raw bytes.
void appendJsonl(const Record& record, std::string& out);

/// Parses one line written by appendJsonl (without its '\n') back into a
/// record; raw bytes come back from the base64 fields. False, with `error`
/// set, for a line that is not such a record.
[[nodiscard]] bool parseJsonl(std::string_view line, Record& record, std::string& error);

}  // namespace zorvek::scan
