#include <gtest/gtest.h>

#include "platform/Cp1252.h"
#include "platform/ShortString.h"

namespace sv {
namespace {

TEST(Cp1252, ConvertsBothWays) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  };
  // The euro sign, dash and curly quotes have codes between 0x80 and 0x9F, where Windows-1252
  // differs from Latin-1. The literal for the sharp s is split because a following e would be read
  // as another hex digit.
  const Case cases[] = {
      {"Lärm", "L\xe4rm"},
      {"Straße", "Stra\xdf" "e"},
      {"€ 5 – “ok”", "\x80 5 \x96 \x93ok\x94"},
      {"µPa", "\xb5Pa"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
  }
}

TEST(Cp1252, ReplacesWhatItCannotHold) {
  EXPECT_EQ(Utf8ToCp1252("a\xe2\x82"), "a??");        // cut-off sequence, byte by byte
  EXPECT_EQ(Utf8ToCp1252("\xff" "b"), "?b");           // invalid lead byte
  EXPECT_EQ(Utf8ToCp1252("\xe6\x97\xa5"), "?");        // no Windows-1252 code
  // The overlong pair gives one mark for both bytes, unlike the cut-off sequence above.
  EXPECT_EQ(Utf8ToCp1252("\xc0\xaf"), "?");            // overlong
  // Characters are counted, not bytes: this text takes 8 bytes.
  EXPECT_EQ(Utf8Length("Lärm€"), 5u);
}

TEST(Utf8, LeftCutsWholeCharacters) {
  const struct {
    const char* text;
    std::size_t n;
    const char* left;
  } cases[] = {
      {"Lärm€", 2, "Lä"}, {"Lärm€", 5, "Lärm€"},      {"Lärm€", 9, "Lärm€"},
      {"Bühne", 0, ""},   {"a\xe2\x82!", 2, "a\xe2"},  // a malformed byte counts one
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Left(c.text, c.n), c.left) << c.text << " " << c.n;
}

TEST(ShortString, CutsAndStoresLengthByte) {
  // The limit of 5 applies to stored characters, so the two-byte UTF-8 letters count once each and
  // the cut falls after the e.
  ShortString<5> s("Größe ok");
  EXPECT_EQ(s.size(), 5u);
  EXPECT_EQ(s.Utf8(), "Größe");
  EXPECT_EQ(s.Stored()[0], 5);
  EXPECT_EQ(s.Stored()[3], 0xF6);

  ShortString<4> t("ab");
  EXPECT_EQ(t.Stored()[3], 0);  // padding is zero
  EXPECT_EQ(t.Stored()[4], 0);

  // A damaged length byte reads as the whole field.
  const std::uint8_t raw[] = {200, 'w', 'x', 'y', 'z'};
  // 200 exceeds the capacity of 4, so the length is limited to 4 and nothing past the field is
  // read.
  ShortString<4> u;
  u.SetStored(raw);
  EXPECT_EQ(u.Raw(), "wxyz");
}

}  // namespace
}  // namespace sv

#include "platform/ProgramVersion.h"
#include "platform/Version.h"

namespace sv {
namespace {

TEST(ProgramVersion, FourSixteenBitFields) {
  // The two upper fields need 64-bit operands, as a shift by 32 or 48 would overflow an int. 65535
  // shows that the lowest field is read as unsigned.
  EXPECT_EQ(MakeVersionString((std::int64_t{3} << 48) | (std::int64_t{1} << 32) | (7 << 16) | 65535),
            "3.1.7.65535");
  EXPECT_EQ(GetVersionString(), std::string(kVersionString));
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
  for (const char* good : {"", "plain", "Größe", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5"})
    EXPECT_TRUE(IsValidUtf8(good)) << good;
  // Overlong, surrogate, beyond Unicode, cut short, a lone continuation byte.
  for (const char* bad : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "a\x80"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

}  // namespace
}  // namespace sv
