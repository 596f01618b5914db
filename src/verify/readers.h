#pragma once

#include <span>
#include <string_view>

#include "verify/source.h"
#include "verify/verify.h"

namespace zorvek::verify {

/// One row of the reader table: a format's short name, the reader that
/// checks its structure, and that reader in words.
struct ReaderRow {
  std::string_view format;
  std::string_view reader;
  Outcome (*read)(Source& source);
};

/// Every format that has a structure reader, in catalogue order.
[[nodiscard]] std::span<const ReaderRow> readerTable();

/// The row of `shortName`; nullptr when the format has no reader.
[[nodiscard]] const ReaderRow* findReader(std::string_view shortName);

}  // namespace zorvek::verify
