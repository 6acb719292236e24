#pragma once

// SHA-256 (libgcrypt): one-shot over a buffer or a sequence of buffers, and
// a running hash over a stream.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "data/CryptoLibrary.h"

struct gcry_md_handle;

namespace sv::signing {

using Digest = std::array<std::uint8_t, 32>;

Digest Sha256(std::span<const std::uint8_t> bytes);
Digest Sha256(std::string_view bytes);
// SHA-256 of `a` followed by `b`.
Digest Sha256(std::span<const std::uint8_t> a, std::string_view b);

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void Add(std::span<const std::uint8_t> bytes);
  // The hash of everything added; the stream starts again empty.
  Digest Finish();

 private:
  gcry_md_handle* h_ = nullptr;
};

}  // namespace sv::signing
