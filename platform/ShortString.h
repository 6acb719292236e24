#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Cp1252.h"

namespace sv {

// A fixed-capacity text field as stored records hold it: one length byte
// followed by N bytes of Windows-1252 text. Bytes past the length are zero.
template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  ShortString() { bytes_.fill(0); }
  explicit ShortString(std::string_view utf8) : ShortString() { SetUtf8(utf8); }

  // Stores a UTF-8 text, converted to Windows-1252 and cut to N bytes.
  void SetUtf8(std::string_view utf8) { SetRaw(Utf8ToCp1252(utf8)); }
  // Stores Windows-1252 bytes as they are, cut to N bytes.
  void SetRaw(std::string_view cp1252) {
    bytes_.fill(0);
    const std::size_t n = std::min(cp1252.size(), N);
    bytes_[0] = static_cast<std::uint8_t>(n);
    std::memcpy(bytes_.data() + 1, cp1252.data(), n);
  }

  // Characters of the text: the length byte, clamped to N, and the text ends
  // at the first NUL. A file written by other software may claim more than
  // the field holds or leave zeros inside the claimed length; neither is text.
  std::size_t size() const {
    const std::size_t claimed = std::min<std::size_t>(bytes_[0], N);
    const void* nul = std::memchr(bytes_.data() + 1, 0, claimed);
    return nul == nullptr ? claimed
                          : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) -
                                                     (bytes_.data() + 1));
  }
  bool empty() const { return size() == 0; }
  std::string Raw() const {
    return std::string(reinterpret_cast<const char*>(bytes_.data() + 1), size());
  }
  std::string Utf8() const { return Cp1252ToUtf8(Raw()); }

  // The stored form: length byte and N bytes.
  const std::array<std::uint8_t, N + 1>& Stored() const { return bytes_; }
  // Takes a stored form read from a file as it is (size() makes sense of a
  // length byte above N), so that a record loads and saves unchanged.
  void SetStored(const std::uint8_t* src) { std::memcpy(bytes_.data(), src, N + 1); }

  bool operator==(const ShortString& other) const { return Raw() == other.Raw(); }

 private:
  std::array<std::uint8_t, N + 1> bytes_;
};

}  // namespace sv
