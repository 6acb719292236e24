#pragma once

// An Ed25519 key pair (libgcrypt), with the file forms OpenSSL reads: the
// private key as PKCS#8 (RFC 5208/8410) in PEM, the public key as a
// SubjectPublicKeyInfo (RFC 5280/8410) in DER or PEM. Both structures are
// fixed for Ed25519, so they are written and read here without an ASN.1
// library:
//   PKCS#8:  30 2e 02 01 00 30 05 06 03 2b 65 70 04 22 04 20 <32-byte seed>
//   SPKI:    30 2a 30 05 06 03 2b 65 70 03 21 00 <32-byte public key>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace sv::signing {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

class Ed25519Key {
 public:
  // A new key pair from the library's strong random source.
  static Result<Ed25519Key> Generate();
  // The key pair of a 32-byte secret seed (RFC 8032).
  static Result<Ed25519Key> FromSeed(std::span<const std::uint8_t, 32> seed);

  const PublicKey& publicKey() const { return public_; }
  // PureEdDSA over `message`.
  Result<Signature> Sign(std::span<const std::uint8_t> message) const;

  // "-----BEGIN PRIVATE KEY-----" ... in 64-character lines, LF endings.
  std::string ToPkcs8Pem() const;
  // Reads the PEM form written by ToPkcs8Pem, also OpenSSL's (with or
  // without the optional public key); the message says what is wrong.
  static Result<Ed25519Key> FromPkcs8Pem(std::string_view pem);

 private:
  std::array<std::uint8_t, 32> seed_{};
  PublicKey public_{};
};

// Whether `signature` is a valid Ed25519 signature of `message` by `key`.
bool VerifySignature(const PublicKey& key, std::span<const std::uint8_t> message,
                     const Signature& signature);

// The first 16 lowercase hex digits of SHA-256 of the raw public key.
std::string KeyId(const PublicKey& key);

std::vector<std::uint8_t> PublicKeyDer(const PublicKey& key);
std::string PublicKeyPem(const PublicKey& key);
std::optional<PublicKey> PublicKeyFromDer(std::span<const std::uint8_t> der);
// A "PUBLIC KEY" PEM block (text before and after it is ignored).
Result<PublicKey> PublicKeyFromPem(std::string_view pem);

}  // namespace sv::signing
