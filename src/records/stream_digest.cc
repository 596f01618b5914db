/*
 * Feeds bytes piece by piece into an OpenSSL context and renders the result as hex. The
 * constructor sets the context up, update adds to it, finish closes it and the destructor frees
 * it. A null context_ means there is nothing to compute; failed_ turns later calls into no-ops,
 * after an OpenSSL error as well as after a first finish.
 */
#include "records/stream_digest.h"

#include <openssl/evp.h>

namespace zorvek::scan {

const EVP_MD* digestAlgorithm(Digest digest) {
  switch (digest) {
    case Digest::Sha256:
      return EVP_sha256();
    case Digest::Sha1:
      return EVP_sha1();
    case Digest::Md5:
      return EVP_md5();
    case Digest::None:
      break;
  }
  return nullptr;
}

namespace {

EVP_MD_CTX* asContext(void* context) { return static_cast<EVP_MD_CTX*>(context); }

}  // namespace

StreamDigest::StreamDigest(Digest digest) {
  const EVP_MD* md = digestAlgorithm(digest);
  if (md == nullptr) return;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr || EVP_DigestInit_ex(context, md, nullptr) != 1) {
    // EVP_MD_CTX_free takes null, so this branch serves both a failed allocation and a failed
    // init.
    EVP_MD_CTX_free(context);
    failed_ = true;
    return;
  }
  context_ = context;
}

StreamDigest::~StreamDigest() { EVP_MD_CTX_free(asContext(context_)); }

void StreamDigest::update(std::span<const std::uint8_t> bytes) {
  if (context_ == nullptr || failed_ || bytes.empty()) return;
  if (EVP_DigestUpdate(asContext(context_), bytes.data(), bytes.size()) != 1) failed_ = true;
}

std::string StreamDigest::finish() {
  static constexpr char kHex[] = "0123456789abcdef";
  if (context_ == nullptr || failed_) return {};
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  failed_ = EVP_DigestFinal_ex(asContext(context_), value, &length) != 1;
  if (failed_) return {};
  failed_ = true;  // once only
  // Two digits a byte: 0xA7 becomes 'a', then '7'.
  std::string hex(std::size_t{length} * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[value[i] >> 4];
    hex[2 * i + 1] = kHex[value[i] & 0xF];
  }
  return hex;
}

}  // namespace zorvek::scan
