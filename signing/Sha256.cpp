#include "signing/Sha256.h"

#include <gcrypt.h>

#include <cstring>
#include <stdexcept>

#include "data/CryptoLibrary.h"

namespace sv::signing {

Digest Sha256(std::span<const std::uint8_t> bytes) {
  InitCryptoLibrary();
  Digest out{};
  gcry_md_hash_buffer(GCRY_MD_SHA256, out.data(), bytes.data(), bytes.size());
  return out;
}

Digest Sha256(std::string_view bytes) {
  return Sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size()));
}

Digest Sha256(std::span<const std::uint8_t> a, std::string_view b) {
  InitCryptoLibrary();
  Digest out{};
  gcry_buffer_t iov[2] = {};
  iov[0].size = a.size();
  iov[0].len = a.size();
  iov[0].data = const_cast<std::uint8_t*>(a.data());
  iov[1].size = b.size();
  iov[1].len = b.size();
  iov[1].data = const_cast<char*>(b.data());
  if (gcry_md_hash_buffers(GCRY_MD_SHA256, 0, out.data(), iov, 2) != 0)
    throw std::runtime_error("SHA-256 is not available in the cryptographic library");
  return out;
}

Sha256Stream::Sha256Stream() {
  InitCryptoLibrary();
  if (gcry_md_open(&h_, GCRY_MD_SHA256, 0) != 0)
    throw std::runtime_error("SHA-256 is not available in the cryptographic library");
}

Sha256Stream::~Sha256Stream() {
  if (h_ != nullptr) gcry_md_close(h_);
}

void Sha256Stream::Add(std::span<const std::uint8_t> bytes) {
  gcry_md_write(h_, bytes.data(), bytes.size());
}

Digest Sha256Stream::Finish() {
  Digest out{};
  std::memcpy(out.data(), gcry_md_read(h_, GCRY_MD_SHA256), out.size());
  gcry_md_reset(h_);
  return out;
}

}  // namespace sv::signing
