#include "signing/Ed25519Key.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>

#include "signing/Encoding.h"
#include "signing/Sha256.h"

namespace sv::signing {
namespace {

// The DER prefixes of the two fixed structures; the 32 key bytes follow.
constexpr std::uint8_t kPkcs8Prefix[] = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                         0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
constexpr std::uint8_t kSpkiPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                        0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::uint8_t kEd25519Oid[] = {0x06, 0x03, 0x2b, 0x65, 0x70};

class Sexp {
 public:
  Sexp() = default;
  explicit Sexp(gcry_sexp_t s) : s_(s) {}
  ~Sexp() {
    if (s_ != nullptr) gcry_sexp_release(s_);
  }
  Sexp(const Sexp&) = delete;
  Sexp& operator=(const Sexp&) = delete;
  gcry_sexp_t* out() { return &s_; }
  gcry_sexp_t get() const { return s_; }
  explicit operator bool() const { return s_ != nullptr; }
  Sexp Find(const char* token) const {
    return Sexp(s_ == nullptr ? nullptr : gcry_sexp_find_token(s_, token, 0));
  }
  // The data of the token's value, as the library keeps it.
  std::string_view Value() const {
    std::size_t n = 0;
    const char* p = s_ == nullptr ? nullptr : gcry_sexp_nth_data(s_, 1, &n);
    return p == nullptr ? std::string_view() : std::string_view(p, n);
  }

 private:
  gcry_sexp_t s_ = nullptr;
};

// A value of 32 bytes as the library returns it: it may drop leading zero
// bytes (a number) or prefix a point with 0x40 (the compact form).
bool Take32(std::string_view v, std::uint8_t* out) {
  if (v.size() == 33 && static_cast<std::uint8_t>(v[0]) == 0x40) v.remove_prefix(1);
  if (v.empty() || v.size() > 32) return false;
  std::memset(out, 0, 32 - v.size());
  std::memcpy(out + (32 - v.size()), v.data(), v.size());
  return true;
}

std::string Pem(const char* label, std::span<const std::uint8_t> der) {
  const std::string b64 = ToBase64(der);
  std::string out = std::string("-----BEGIN ") + label + "-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  out += std::string("-----END ") + label + "-----\n";
  return out;
}

// The DER bytes of the first PEM block with `label`, or why there is none.
Result<std::vector<std::uint8_t>> PemBody(std::string_view pem, const char* label) {
  const std::string begin = std::string("-----BEGIN ") + label + "-----";
  const std::string end = std::string("-----END ") + label + "-----";
  const std::size_t b = pem.find(begin);
  if (b == std::string_view::npos)
    return Result<std::vector<std::uint8_t>>::Fail(std::string("no \"") + begin + "\" line");
  const std::size_t from = b + begin.size();
  const std::size_t e = pem.find(end, from);
  if (e == std::string_view::npos)
    return Result<std::vector<std::uint8_t>>::Fail(std::string("no \"") + end + "\" line");
  std::string b64;
  for (const char c : pem.substr(from, e - from)) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') b64.push_back(c);
  }
  auto der = FromBase64(b64);
  if (!der) return Result<std::vector<std::uint8_t>>::Fail("the Base64 text is damaged");
  return std::move(*der);
}

// A minimal DER reader over one buffer: tag, short or long length, contents.
struct Der {
  std::span<const std::uint8_t> in;
  std::size_t pos = 0;
  bool Next(std::uint8_t& tag, std::span<const std::uint8_t>& body) {
    if (pos + 2 > in.size()) return false;
    tag = in[pos++];
    std::size_t len = in[pos++];
    if (len & 0x80) {
      const std::size_t n = len & 0x7f;
      if (n == 0 || n > 2 || pos + n > in.size()) return false;
      len = 0;
      for (std::size_t i = 0; i < n; ++i) len = len << 8 | in[pos++];
    }
    if (pos + len > in.size()) return false;
    body = in.subspan(pos, len);
    pos += len;
    return true;
  }
  bool AtEnd() const { return pos == in.size(); }
};

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The seed of a OneAsymmetricKey for Ed25519 (version 0 or 1; attributes and
// the public key, when present, are not needed).
std::optional<std::array<std::uint8_t, 32>> SeedFromPkcs8(std::span<const std::uint8_t> der) {
  Der outer{der};
  std::uint8_t tag = 0;
  std::span<const std::uint8_t> seq;
  if (!outer.Next(tag, seq) || tag != 0x30 || !outer.AtEnd()) return std::nullopt;
  Der inner{seq};
  std::span<const std::uint8_t> body;
  if (!inner.Next(tag, body) || tag != 0x02 || body.size() != 1 || body[0] > 1) return std::nullopt;
  if (!inner.Next(tag, body) || tag != 0x30 || !SameBytes(body, kEd25519Oid)) return std::nullopt;
  if (!inner.Next(tag, body) || tag != 0x04) return std::nullopt;
  Der key{body};
  std::span<const std::uint8_t> seed;
  if (!key.Next(tag, seed) || tag != 0x04 || seed.size() != 32 || !key.AtEnd()) return std::nullopt;
  std::array<std::uint8_t, 32> out{};
  std::copy(seed.begin(), seed.end(), out.begin());
  return out;
}

}  // namespace

Result<Ed25519Key> Ed25519Key::Generate() {
  InitCryptoLibrary();
  Sexp parms;
  if (gcry_sexp_build(parms.out(), nullptr, "(genkey (ecc (curve Ed25519)(flags eddsa)))") != 0)
    return Result<Ed25519Key>::Fail("the key parameters cannot be built");
  Sexp pair;
  if (const gcry_error_t e = gcry_pk_genkey(pair.out(), parms.get()); e != 0)
    return Result<Ed25519Key>::Fail(std::string("no Ed25519 key could be generated: ") +
                                    gcry_strerror(e));
  const Sexp priv = pair.Find("private-key");
  std::array<std::uint8_t, 32> seed{};
  if (!Take32(priv.Find("d").Value(), seed.data()))
    return Result<Ed25519Key>::Fail("the generated key has no usable secret part");
  auto key = FromSeed(seed);
  std::memset(seed.data(), 0, seed.size());
  return key;
}

Result<Ed25519Key> Ed25519Key::FromSeed(std::span<const std::uint8_t, 32> seed) {
  InitCryptoLibrary();
  Sexp sk;
  if (gcry_sexp_build(sk.out(), nullptr, "(private-key (ecc (curve Ed25519)(flags eddsa)(d %b)))",
                      32, seed.data()) != 0)
    return Result<Ed25519Key>::Fail("the key cannot be built from its secret part");
  gcry_ctx_t ctx = nullptr;
  if (gcry_mpi_ec_new(&ctx, sk.get(), nullptr) != 0)
    return Result<Ed25519Key>::Fail("the cryptographic library offers no Ed25519");
  gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ctx, 1);
  gcry_ctx_release(ctx);
  if (q == nullptr) return Result<Ed25519Key>::Fail("the public key cannot be derived");
  Ed25519Key key;
  bool ok = false;
  if (gcry_mpi_get_flag(q, GCRYMPI_FLAG_OPAQUE)) {
    unsigned int bits = 0;
    const auto* p = static_cast<const char*>(gcry_mpi_get_opaque(q, &bits));
    ok = p != nullptr && Take32(std::string_view(p, (bits + 7) / 8), key.public_.data());
  }
  gcry_mpi_release(q);
  if (!ok) return Result<Ed25519Key>::Fail("the derived public key has an unexpected form");
  std::copy(seed.begin(), seed.end(), key.seed_.begin());
  return key;
}

Result<Signature> Ed25519Key::Sign(std::span<const std::uint8_t> message) const {
  InitCryptoLibrary();
  Sexp sk;
  if (gcry_sexp_build(sk.out(), nullptr,
                      "(private-key (ecc (curve Ed25519)(flags eddsa)(q %b)(d %b)))", 32,
                      public_.data(), 32, seed_.data()) != 0)
    return Result<Signature>::Fail("the signing key cannot be built");
  Sexp data;
  if (gcry_sexp_build(data.out(), nullptr, "(data (flags eddsa)(hash-algo sha512)(value %b))",
                      static_cast<int>(message.size()), message.data()) != 0)
    return Result<Signature>::Fail("the data to sign cannot be built");
  Sexp sig;
  if (const gcry_error_t e = gcry_pk_sign(sig.out(), data.get(), sk.get()); e != 0)
    return Result<Signature>::Fail(std::string("signing failed: ") + gcry_strerror(e));
  const Sexp eddsa = sig.Find("eddsa");
  Signature out{};
  if (!Take32(eddsa.Find("r").Value(), out.data()) ||
      !Take32(eddsa.Find("s").Value(), out.data() + 32))
    return Result<Signature>::Fail("the signature has an unexpected form");
  return out;
}

std::string Ed25519Key::ToPkcs8Pem() const {
  std::vector<std::uint8_t> der(sizeof kPkcs8Prefix + seed_.size());
  std::copy(std::begin(kPkcs8Prefix), std::end(kPkcs8Prefix), der.begin());
  std::copy(seed_.begin(), seed_.end(), der.begin() + sizeof kPkcs8Prefix);
  std::string pem = Pem("PRIVATE KEY", der);
  std::fill(der.begin(), der.end(), 0);
  return pem;
}

Result<Ed25519Key> Ed25519Key::FromPkcs8Pem(std::string_view pem) {
  auto der = PemBody(pem, "PRIVATE KEY");
  if (!der) return Result<Ed25519Key>::Fail(der.error());
  auto seed = SeedFromPkcs8(*der);
  std::fill(der->begin(), der->end(), 0);
  if (!seed) return Result<Ed25519Key>::Fail("it holds no Ed25519 private key (PKCS#8)");
  auto key = FromSeed(*seed);
  seed->fill(0);
  return key;
}

bool VerifySignature(const PublicKey& key, std::span<const std::uint8_t> message,
                     const Signature& signature) {
  InitCryptoLibrary();
  Sexp pk;
  Sexp data;
  Sexp sig;
  if (gcry_sexp_build(pk.out(), nullptr, "(public-key (ecc (curve Ed25519)(flags eddsa)(q %b)))",
                      32, key.data()) != 0 ||
      gcry_sexp_build(data.out(), nullptr, "(data (flags eddsa)(hash-algo sha512)(value %b))",
                      static_cast<int>(message.size()), message.data()) != 0 ||
      gcry_sexp_build(sig.out(), nullptr, "(sig-val (eddsa (r %b)(s %b)))", 32, signature.data(),
                      32, signature.data() + 32) != 0)
    return false;
  return gcry_pk_verify(sig.get(), data.get(), pk.get()) == 0;
}

std::string KeyId(const PublicKey& key) {
  return ToHex(Sha256(key)).substr(0, 16);
}

std::vector<std::uint8_t> PublicKeyDer(const PublicKey& key) {
  std::vector<std::uint8_t> der(sizeof kSpkiPrefix + key.size());
  std::copy(std::begin(kSpkiPrefix), std::end(kSpkiPrefix), der.begin());
  std::copy(key.begin(), key.end(), der.begin() + sizeof kSpkiPrefix);
  return der;
}

std::string PublicKeyPem(const PublicKey& key) {
  return Pem("PUBLIC KEY", PublicKeyDer(key));
}

std::optional<PublicKey> PublicKeyFromDer(std::span<const std::uint8_t> der) {
  if (der.size() != sizeof kSpkiPrefix + 32 ||
      !std::equal(std::begin(kSpkiPrefix), std::end(kSpkiPrefix), der.begin()))
    return std::nullopt;
  PublicKey key{};
  std::copy(der.begin() + sizeof kSpkiPrefix, der.end(), key.begin());
  return key;
}

Result<PublicKey> PublicKeyFromPem(std::string_view pem) {
  auto der = PemBody(pem, "PUBLIC KEY");
  if (!der) return Result<PublicKey>::Fail(der.error());
  auto key = PublicKeyFromDer(*der);
  if (!key) return Result<PublicKey>::Fail("it holds no Ed25519 public key");
  return *key;
}

}  // namespace sv::signing
