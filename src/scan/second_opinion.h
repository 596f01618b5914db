#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "records/record.h"

namespace zorvek::scan {

/// --second-opinion: libmagic's MIME type and description of the bytes the
/// recognizer looked at. One per reader thread (a magic_t is not shared).
/// The bytes libmagic is shown: as many as the recognizer's first sample.
inline constexpr std::size_t kSecondOpinionBytes = 17408;

class SecondOpinion {
 public:
  /// False when this build has no libmagic.
  [[nodiscard]] static bool available();

  SecondOpinion();
  ~SecondOpinion();
  SecondOpinion(const SecondOpinion&) = delete;
  SecondOpinion& operator=(const SecondOpinion&) = delete;

  /// Sets record.magicMime and record.magic from `sample` (a file's or a
  /// member's first bytes); leaves them empty when libmagic has no answer.
  void judge(std::span<const std::uint8_t> sample, Record& record);

 private:
  struct Cookies;
  std::unique_ptr<Cookies> cookies_;
};

}  // namespace zorvek::scan
