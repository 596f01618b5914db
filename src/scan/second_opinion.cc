/*
 * Fills a record's magic fields with libmagic's MIME type and description of a sample of bytes.
 * Without ZORVEK_HAVE_LIBMAGIC the same interface is built, but available() returns false and
 * judge() leaves the record as it is.
 */
#include "scan/second_opinion.h"

#ifdef ZORVEK_HAVE_LIBMAGIC
#include <magic.h>
#endif

namespace zorvek::scan {

#ifdef ZORVEK_HAVE_LIBMAGIC

// One cookie for the MIME type, one for the description: libmagic answers
// one question a call.
struct SecondOpinion::Cookies {
  magic_t mime = nullptr;
  magic_t description = nullptr;

  // A null path loads libmagic's default database; if that fails, the cookie is closed and null is
  // returned, and judge() then skips that question.
  static magic_t open(int flags) {
    magic_t cookie = magic_open(flags | MAGIC_ERROR);
    if (cookie != nullptr && magic_load(cookie, nullptr) != 0) {
      magic_close(cookie);
      cookie = nullptr;
    }
    return cookie;
  }
  Cookies() : mime(open(MAGIC_MIME_TYPE)), description(open(MAGIC_NONE)) {}
  ~Cookies() {
    if (mime != nullptr) magic_close(mime);
    if (description != nullptr) magic_close(description);
  }
  Cookies(const Cookies&) = delete;
  Cookies& operator=(const Cookies&) = delete;
};

bool SecondOpinion::available() { return true; }

SecondOpinion::SecondOpinion() : cookies_(std::make_unique<Cookies>()) {}

void SecondOpinion::judge(std::span<const std::uint8_t> sample, Record& record) {
  if (cookies_->mime != nullptr) {
    if (const char* mime = magic_buffer(cookies_->mime, sample.data(), sample.size())) {
      record.magicMime = mime;
    }
  }
  if (cookies_->description != nullptr) {
    if (const char* text = magic_buffer(cookies_->description, sample.data(), sample.size())) {
      record.magic = text;
    }
  }
}

#else

struct SecondOpinion::Cookies {};

bool SecondOpinion::available() { return false; }

SecondOpinion::SecondOpinion() = default;

void SecondOpinion::judge(std::span<const std::uint8_t>, Record&) {}

#endif

// Defined here, where Cookies is complete, as the unique_ptr needs it to delete one.
SecondOpinion::~SecondOpinion() = default;

}  // namespace zorvek::scan
