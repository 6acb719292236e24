#include "data/PresetCipher.h"

#include <gcrypt.h>

#include <array>
#include <cstring>
#include <optional>

#include "data/CryptoLibrary.h"
#include "platform/SettingsStore.h"

namespace sv {
namespace {

constexpr std::size_t kTigerSize = 24;
using Digest = std::array<std::uint8_t, kTigerSize>;

// Empty when the library offers no Tiger (as in FIPS mode).
std::optional<Digest> Tiger(std::string_view a, std::string_view b = {}) {
  InitCryptoLibrary();
  Digest out{};
  gcry_md_hd_t md = nullptr;
  if (gcry_md_open(&md, GCRY_MD_TIGER1, 0) != 0) return std::nullopt;
  gcry_md_write(md, a.data(), a.size());
  gcry_md_write(md, b.data(), b.size());
  std::memcpy(out.data(), gcry_md_read(md, GCRY_MD_TIGER1), out.size());
  gcry_md_close(md);
  return out;
}

std::string_view AsText(const Digest& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}

// An open Blowfish-CBC context, closed on every path.
class Cipher {
 public:
  Cipher(const Digest& key, const std::uint8_t* iv) {
    InitCryptoLibrary();
    if (gcry_cipher_open(&h_, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CBC, 0) != 0) {
      h_ = nullptr;
      return;
    }
    if (gcry_cipher_setkey(h_, key.data(), key.size()) != 0 ||
        gcry_cipher_setiv(h_, iv, kSealBlockSize) != 0) {
      gcry_cipher_close(h_);
      h_ = nullptr;
    }
  }
  ~Cipher() {
    if (h_) gcry_cipher_close(h_);
  }
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  bool Encrypt(std::uint8_t* data, std::size_t n) {
    return h_ && gcry_cipher_encrypt(h_, data, n, nullptr, 0) == 0;
  }
  bool Decrypt(std::uint8_t* data, std::size_t n) {
    return h_ && gcry_cipher_decrypt(h_, data, n, nullptr, 0) == 0;
  }

 private:
  gcry_cipher_hd_t h_ = nullptr;
};

}  // namespace

const std::string& DefaultPresetPassPhrase() {
  static const std::string phrase = "Sonvera2019 Vorgaben/Presets 15905-5";
  return phrase;
}

std::string ReadPresetPassPhrase(const SettingsStore& store, const std::string& key) {
  std::string phrase = store.ReadString(key, kPresetPassPhraseValue, std::string());
  return phrase.empty() ? DefaultPresetPassPhrase() : phrase;
}

// Equal text and pass phrase give equal output, since nothing random goes in. An empty vector
// means failure; a success has at least two blocks.
std::vector<std::uint8_t> SealPresetText(std::string_view plainText, std::string_view passPhrase) {
  const auto key = Tiger(passPhrase);
  if (!key) return {};
  const auto ivSource = Tiger(AsText(*key), plainText);
  if (!ivSource) return {};

  // Between 1 and a full block: with Blowfish's 8-byte blocks, 13 bytes of text get 3 bytes of
  // padding and 16 get 8. There is thus always a last byte that tells the length.
  const std::size_t pad = kSealBlockSize - plainText.size() % kSealBlockSize;
  std::vector<std::uint8_t> out(kSealBlockSize + plainText.size() + pad);
  std::memcpy(out.data(), ivSource->data(), kSealBlockSize);
  std::memcpy(out.data() + kSealBlockSize, plainText.data(), plainText.size());
  std::memset(out.data() + kSealBlockSize + plainText.size(), static_cast<int>(pad), pad);

  Cipher cipher(*key, out.data());
  if (!cipher.Encrypt(out.data() + kSealBlockSize, out.size() - kSealBlockSize)) return {};
  return out;
}

Unsealed UnsealPresetText(std::string_view sealed, std::string_view passPhrase) {
  Unsealed result;
  // The smallest valid input is the vector plus one block, as even empty text is padded to a
  // block.
  if (sealed.size() < 2 * kSealBlockSize || sealed.size() % kSealBlockSize != 0) {
    result.failure = UnsealFailure::Size;
    return result;
  }
  result.failure = UnsealFailure::KeyOrDamage;
  const auto key = Tiger(passPhrase);
  if (!key) return result;
  const auto* iv = reinterpret_cast<const std::uint8_t*>(sealed.data());
  // Copied because decryption works in place and `sealed` is only a view.
  std::vector<std::uint8_t> body(sealed.begin() + kSealBlockSize, sealed.end());
  Cipher cipher(*key, iv);
  if (!cipher.Decrypt(body.data(), body.size())) return result;

  const std::size_t pad = body.back();
  // The upper limit also keeps the subtraction below from wrapping, as body holds at least one
  // block.
  if (pad < 1 || pad > kSealBlockSize) return result;
  for (std::size_t i = body.size() - pad; i < body.size(); ++i) {
    if (body[i] != pad) return result;
  }
  std::string text(reinterpret_cast<const char*>(body.data()), body.size() - pad);
  // A wrong key can still produce valid padding by chance, so the hash over key and text decides.
  const auto check = Tiger(AsText(*key), text);
  if (!check || std::memcmp(check->data(), iv, kSealBlockSize) != 0) return result;
  result.text = std::move(text);
  return result;
}

}  // namespace sv
