#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "api/memory_reader.h"
#include "catalogue/catalogue.h"
#include "recognizer/identify.h"
#include "recognizer/sample.h"
#include "zorvek/zorvek.h"

namespace zorvek {

namespace {

constexpr std::size_t kFormatCount = kArchiveRows.size() + kSfxRows.size();

// The catalogue with its default levels, and a public view of every entry.
// Built once; the views point into `catalogue`, which never moves.
struct PublicCatalogue {
  Catalogue catalogue;
  std::array<Format, kFormatCount> formats{};

  PublicCatalogue() {
    buildCatalogue(catalogue);
    std::size_t i = 0;
    for (const FormatEntry& entry : catalogue.archiveTable) {
      formats[i++] = view(entry, Format::Kind::Archive);
    }
    for (const FormatEntry& entry : catalogue.sfxTable) {
      formats[i++] = view(entry, Format::Kind::SelfExtractor);
    }
  }

  static Format view(const FormatEntry& entry, Format::Kind kind) {
    return {entry.shortName.view(), entry.description.view(), {entry.level}, kind};
  }
};

const PublicCatalogue& publicCatalogue() {
  static const PublicCatalogue instance;
  return instance;
}

// The recognizer reads through ExaminedFile (position, then read); a Reader
// answers reads at an offset, so the adapter keeps the position.
class ReaderFile final : public ExaminedFile {
 public:
  explicit ReaderFile(Reader& reader) : reader_(reader) {}

  bool size(std::uint64_t& bytes) override { return reader_.size(bytes); }
  bool position(std::uint64_t offset) override {
    offset_ = offset;
    return true;
  }
  bool read(std::span<std::uint8_t> into, std::size_t& delivered) override {
    delivered = 0;
    if (!reader_.readAt(offset_, into, delivered) || delivered > into.size()) return false;
    offset_ += delivered;
    return true;
  }
  bool close() override { return true; }

 private:
  Reader& reader_;
  std::uint64_t offset_ = 0;
};

}  // namespace

inline namespace abi_v1 {

std::string_view version() noexcept { return ZORVEK_VERSION_TEXT; }

std::span<const Format> formats() noexcept { return publicCatalogue().formats; }

const Format* findFormat(std::string_view shortName) noexcept {
  for (const Format& format : formats()) {
    if (format.shortName == shortName) return &format;
  }
  return nullptr;
}

Identification identify(Reader& reader) {
  // Each thread has its own buffer, so calls may run on several threads and
  // none allocates. Nothing of one file survives into the next: the sample
  // answers "absent" past the bytes read for the current file.
  thread_local std::array<std::uint8_t, kSampleSize> buffer;
  Sample sample(buffer);
  ReaderFile file(reader);
  const Verdict verdict = examineFile(file, sample);
  switch (verdict.kind) {
    case Verdict::Kind::Recognized:
      if (const Format* format = findFormat(verdict.shortName)) {
        return {Identification::Status::Recognized, format, verdict.basis};
      }
      break;
    case Verdict::Kind::ReadError:
      return {Identification::Status::ReadError, nullptr, {}};
    case Verdict::Kind::NoMatch:
      break;
  }
  return {Identification::Status::NotRecognized, nullptr, {}};
}

std::string describe(const Basis& basis) {
  if (basis.list.empty()) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(basis.list);
  text += ": ";
  bool first = true;
  for (const Basis::Match& match : basis.tests()) {
    if (!first) text += ", ";
    first = false;
    bool firstByte = true;
    for (const std::uint8_t byte : match.found()) {
      if (!firstByte) text += ' ';
      firstByte = false;
      text += kHex[byte >> 4];
      text += kHex[byte & 0xF];
    }
    text += " at offset ";
    text += std::to_string(match.offset);
  }
  return text;
}

Identification identify(std::span<const std::uint8_t> fileBytes) noexcept {
  MemoryReader reader(fileBytes);
  return identify(reader);
}

}  // namespace abi_v1

}  // namespace zorvek
