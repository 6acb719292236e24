#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sv::test {

// Builds stored records field by field: little-endian numbers, length-prefixed
// texts of a fixed capacity, and (unless packed) every number starting at an
// offset divisible by 4 from the record's start.
class ByteBuilder {
 public:
  explicit ByteBuilder(bool packed) : packed_(packed) {}

  ByteBuilder& I32(std::int32_t v) {
    Align();
    Put(static_cast<std::uint32_t>(v), 4);
    return *this;
  }
  ByteBuilder& I64(std::int64_t v) {
    Align();
    Put(static_cast<std::uint64_t>(v), 8);
    return *this;
  }
  ByteBuilder& Dbl(double v) {
    Align();
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    Put(u, 8);
    return *this;
  }
  // 80-bit extended of a value that is an exact binary fraction.
  ByteBuilder& Ext(double v) {
    Align();
    int e = 0;
    std::uint64_t mant = 0;
    std::uint16_t se = v < 0 ? 0x8000 : 0;
    if (v != 0) {
      double f = v < 0 ? -v : v;
      while (f >= 2) {
        f /= 2;
        ++e;
      }
      while (f < 1) {
        f *= 2;
        --e;
      }
      mant = static_cast<std::uint64_t>(f * 9223372036854775808.0);  // f * 2^63
      se |= static_cast<std::uint16_t>(e + 16383);
    }
    Put(mant, 8);
    Put(se, 2);
    return *this;
  }
  // string[capacity] in Windows-1252 (ASCII texts only here).
  ByteBuilder& Str(std::size_t capacity, const std::string& s) {
    bytes_.push_back(static_cast<std::uint8_t>(s.size()));
    for (std::size_t i = 0; i < capacity; ++i)
      bytes_.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
  // string[capacity] whose length byte says `lengthByte`, whatever the text
  // holds: the text, then zeros to the capacity.
  ByteBuilder& StrClaiming(std::size_t capacity, std::uint8_t lengthByte, const std::string& s) {
    bytes_.push_back(lengthByte);
    for (std::size_t i = 0; i < capacity; ++i)
      bytes_.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
  ByteBuilder& Raw(std::size_t n, std::uint8_t fill = 0xA5) {
    bytes_.insert(bytes_.end(), n, fill);
    return *this;
  }
  // Ends the record: aligned records are padded to a multiple of 4.
  std::vector<std::uint8_t> Finish() {
    Align();
    return bytes_;
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  void Align() {
    if (!packed_)
      while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void Put(std::uint64_t u, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }

  bool packed_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sv::test
