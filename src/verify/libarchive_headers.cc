#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>
#include <optional>

#include "inside/archive_input.h"
#include "verify/header_readers.h"

namespace zorvek::verify {

namespace {

// The archive input's reads go through the Source, so that libarchive is
// charged against the limits like every other walk. A read that the limits
// stop keeps the Outcome and fails libarchive's call.
class ChargedReader final : public Reader {
 public:
  explicit ChargedReader(Source& source) : source_(source) {}

  bool size(std::uint64_t& bytes) override {
    bytes = source_.size();
    return true;
  }
  bool readAt(std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& delivered) override {
    if (auto stop = source_.read(offset, into, delivered)) {
      if (!stop_) stop_ = std::move(stop);
      return false;
    }
    return true;
  }
  const std::optional<Outcome>& stop() const { return stop_; }

 private:
  Source& source_;
  std::optional<Outcome> stop_;
};

inside::ArchiveFormat archiveFormat(LibarchiveFormat format) {
  using R = inside::ArchiveFormat::Reader;
  switch (format) {
    case LibarchiveFormat::Zip:
      return {R::Zip};
    case LibarchiveFormat::Rar:
      return {R::Rar};
    case LibarchiveFormat::Lha:
      return {R::Lha};
    case LibarchiveFormat::Cab:
      return {R::Cab};
  }
  return {};
}

// libarchive walks a cabinet's folders and files without reaching the end
// of the data; the header says how long the whole cabinet is.
std::optional<Outcome> checkCabinetSize(Source& source) {
  std::array<std::uint8_t, 12> header{};
  std::size_t got = 0;
  if (auto stop = source.read(0, header, got)) return stop;
  if (got == header.size() && littleEndian(header, 8, 4) > source.size()) {
    return contradicted("cabinet size past the end of the file");
  }
  return std::nullopt;
}

}  // namespace

Outcome readHeadersWithLibarchive(Source& source, LibarchiveFormat format) {
  if (format == LibarchiveFormat::Cab) {
    if (auto end = checkCabinetSize(source)) return *end;
  }
  ChargedReader reader(source);
  std::string error;
  const auto input = inside::ArchiveInput::open(reader, archiveFormat(format), error);
  if (reader.stop()) return *reader.stop();
  if (!input) return contradicted("not an archive of this format: " + error);
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(input->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (reader.stop()) return *reader.stop();
    const std::string subject = "member " + std::to_string(source.members() + 1);
    if (status < ARCHIVE_WARN) return contradicted(subject + ": " + input->errorText());
    if (auto stop = source.nextMember()) return *stop;
    if (archive_read_data_skip(input->get()) < ARCHIVE_WARN) {
      if (reader.stop()) return *reader.stop();
      return contradicted(subject + ": " + input->errorText());
    }
  }
  return structure(countOf(source.members(), "member") + ", headers read to the end by libarchive");
}

}  // namespace zorvek::verify
