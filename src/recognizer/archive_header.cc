#include "recognizer/archive_header.h"

namespace zorvek {

std::optional<std::string_view> recognizeArchiveHeader(const Sample&, const HeaderText&) {
  return std::nullopt;
}

}  // namespace zorvek
