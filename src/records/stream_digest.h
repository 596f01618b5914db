#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "records/digest.h"

// OpenSSL's EVP_MD, without its headers.
struct evp_md_st;

namespace zorvek::scan {

/// OpenSSL's algorithm of `digest`; nullptr for Digest::None.
[[nodiscard]] const evp_md_st* digestAlgorithm(Digest digest);

/// A digest of bytes that arrive in pieces (a member as it decodes), so that
/// no byte is read twice. Does nothing for Digest::None.
class StreamDigest {
 public:
  explicit StreamDigest(Digest digest);
  ~StreamDigest();
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  /// The digest in lowercase hex of every byte given; empty without a
  /// digest or when it could not be computed. Once only.
  [[nodiscard]] std::string finish();

 private:
  void* context_ = nullptr;  // EVP_MD_CTX
  bool failed_ = false;
};

}  // namespace zorvek::scan
