/*
 * Checks the binary layout of the stored records byte by byte. Records are filled, encoded into
 * buffers and read back at literal offsets through ReadLe and ReadStr, which share no code with
 * the encoder, so a mistake made alike in encoding and decoding still shows. Decoding the same
 * bytes and comparing with the source then covers the way back. Further tests feed hand-built
 * bytes to the decoders, for length bytes that claim too much, and check the conversion between
 * double and the ten-byte extended format.
 */
#include "data/records/MeasurementRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/data/ByteBuilder.h"

namespace sv {
namespace {

// Puts the value together from the highest byte down, so the stored order is little-endian
// whatever the host uses: bytes 09 00 00 00 give 9. T must be four or eight bytes wide, because
// the copies below have just those two sizes.
template <typename T>
T ReadLe(const std::uint8_t* p) {
  std::uint64_t u = 0;
  for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) u = (u << 8) | p[i];
  T v;
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&v, &u, 8);
  } else {
    // Narrowing first makes the four copied bytes the low half of u on a host of either byte
    // order.
    const auto u32 = static_cast<std::uint32_t>(u);
    std::memcpy(&v, &u32, 4);
  }
  return v;
}

// Reads a length byte followed by that many characters. The length is not compared with the
// field's capacity, and the bytes stay in their stored encoding, so expectations passed through
// here are plain ASCII.
std::string ReadStr(const std::uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

TEST(MeasurementRecords, LayoutSizesPerVersion) {
  struct Case {
    int version;
    std::size_t header, block, value, event;
  };
  // A version without a layout, here 6 and 1, reports zero for all four sizes. Event records have
  // a size only from version 8 on.
  const Case cases[] = {{2, 5292, 167, 36, 0},   {3, 7009, 167, 36, 0}, {4, 7356, 172, 36, 0},
                        {5, 7852, 172, 36, 0},   {7, 7968, 180, 44, 0}, {8, 8012, 180, 44, 112},
                        {9, 8016, 180, 44, 112}, {6, 0, 0, 0, 0},       {1, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    const OldLayoutSizes s = LayoutSizes(c.version);
    EXPECT_EQ(s.header, c.header) << "version " << c.version;
    EXPECT_EQ(s.block, c.block) << "version " << c.version;
    EXPECT_EQ(s.value, c.value) << "version " << c.version;
    EXPECT_EQ(s.event, c.event) << "version " << c.version;
  }
}

TEST(MeasurementRecords, HeaderFieldsAtTableOffsets) {
  TsaveItHeader9 h;
  h.Version = 9;
  h.DataSize = 0x0102030405060708LL;
  h.Location1.SetUtf8("Halle");
  h.Start = 45000.5;
  h.Soundkarte.SetUtf8("Karte");
  h.Verordnung.SetUtf8("DIN 15905-5");
  h.GEWICHTUNG = 0x10;
  h.KALTEXT2.SetUtf8("zwei");
  h.kalValVor = 93.25;
  h.KORRTYP = -1;
  h.KORRI[1].SetUtf8("i2");
  h.KORRE[3].SetUtf8("e4");
  h.limit[2].SetUtf8("l3");
  h.MAXVAL = 133.5;
  h.HINWEIS[24].SetUtf8("h25");
  h.PA[7].SetUtf8("pa8");
  h.KORMESSPOS[3].SetUtf8("mp4");
  h.WARNPEAK = 128;
  h.myOwnName.SetUtf8("/tmp/x.svm");
  h.LEQKMaxTime = 45001.25;
  h.GRANGE = 1892;
  h.NumWerte = 10;
  h.COPYDATAFROM.SetUtf8("von");
  h.COPYSTATE = 5;
  // Sets a bit in both halves of the 64-bit number, so an encoder that wrote only 32 bits would be
  // noticed.
  h.SVVERSION = (1LL << 32) | 7;
  h.LEQ120 = 97.5;
  h.ForceProtId = 65;
  h.NumSMS = 2;
  h.ReservedFlag = 0;
  // The 0xEE fill makes padding that the encoder skips visible: the checks for zero at 113, 1158,
  // 1159 and 2363 would then read 0xEE.
  std::vector<std::uint8_t> b(kHeader9Size, 0xEE);
  EncodeHeader9(h, std::span<std::uint8_t, kHeader9Size>(b.data(), kHeader9Size));
  EXPECT_EQ(ReadLe<std::int32_t>(&b[0]), 9);
  EXPECT_EQ(ReadLe<std::int64_t>(&b[4]), 0x0102030405060708LL);
  EXPECT_EQ(ReadStr(&b[12]), "Halle");
  EXPECT_EQ(b[113], 0);  // padding
  // Fields are aligned to four bytes, not eight: Location1 takes 101 bytes from 12, ends before
  // 113, and the double follows at 116.
  EXPECT_EQ(ReadLe<double>(&b[116]), 45000.5);
  EXPECT_EQ(ReadStr(&b[124]), "Karte");
  EXPECT_EQ(ReadStr(&b[899]), "DIN 15905-5");
  EXPECT_EQ(ReadLe<std::int32_t>(&b[1000]), 0x10);
  EXPECT_EQ(ReadStr(&b[1097]), "zwei");
  EXPECT_EQ(ReadLe<double>(&b[1160]), 93.25);
  EXPECT_EQ(ReadLe<std::int32_t>(&b[1204]), -1);
  // An array of texts has a stride of capacity plus one length byte, here 80 + 1. Four such
  // entries from 1208 end at 1532, where KORRE begins.
  EXPECT_EQ(ReadStr(&b[1208 + 81]), "i2");
  EXPECT_EQ(ReadStr(&b[1532 + 3 * 81]), "e4");
  EXPECT_EQ(ReadStr(&b[2180 + 2 * 61]), "l3");
  EXPECT_EQ(ReadLe<double>(&b[2364]), 133.5);
  EXPECT_EQ(ReadStr(&b[2675 + 24 * 101]), "h25");
  EXPECT_EQ(ReadStr(&b[5200 + 7 * 101]), "pa8");
  EXPECT_EQ(ReadStr(&b[6412 + 3 * 101]), "mp4");
  EXPECT_EQ(ReadLe<std::int32_t>(&b[6816]), 128);
  EXPECT_EQ(ReadStr(&b[6832]), "/tmp/x.svm");
  EXPECT_EQ(ReadLe<double>(&b[7128]), 45001.25);
  EXPECT_EQ(ReadLe<std::int32_t>(&b[7136]), 1892);
  EXPECT_EQ(ReadLe<std::int32_t>(&b[7160]), 10);
  EXPECT_EQ(ReadStr(&b[7676]), "von");
  EXPECT_EQ(ReadLe<std::int32_t>(&b[7932]), 5);
  EXPECT_EQ(ReadLe<std::int64_t>(&b[7936]), (1LL << 32) | 7);
  EXPECT_EQ(ReadLe<double>(&b[7960]), 97.5);
  EXPECT_EQ(ReadLe<std::int32_t>(&b[8000]), 65);
  EXPECT_EQ(ReadLe<std::int32_t>(&b[8004]), 2);
  EXPECT_EQ(ReadLe<std::int32_t>(&b[8012]), 0);
  EXPECT_EQ(b[1158], 0);
  EXPECT_EQ(b[1159], 0);
  EXPECT_EQ(b[2363], 0);

  const TsaveItHeader9 back =
      DecodeHeader9(std::span<const std::uint8_t, kHeader9Size>(b.data(), kHeader9Size));
  EXPECT_TRUE(back == h);
  // Looks at one text directly, so the round trip does not rest on the comparison operator alone.
  EXPECT_EQ(back.HINWEIS[24].Utf8(), "h25");
}

TEST(MeasurementRecords, BlockValueAndEventOffsets) {
  TBlockDaten5 blk;
  blk.id = 3;
  blk.valDif = -2;
  blk.dBCMax = 130.5;
  blk.currentCount = 7;
  blk.maxTime = 45000.1;
  blk.leq = 98.75;
  blk.start = 45000.0;
  blk.ende = 45000.2;
  blk.next = 44999.9;
  blk.LeqHighTime = 45000.15;
  blk.clipCount = 11;
  blk.remark.SetUtf8("Delta: -3,1%");
  std::uint8_t b[kBlockDaten5Size];
  std::memset(b, 0xEE, sizeof b);
  EncodeBlockDaten5(blk, b);
  EXPECT_EQ(ReadLe<std::int32_t>(b + 0), 3);
  EXPECT_EQ(ReadLe<std::int32_t>(b + 4), -2);
  EXPECT_EQ(ReadLe<double>(b + 8), 130.5);
  EXPECT_EQ(ReadLe<std::int32_t>(b + 16), 7);
  EXPECT_EQ(ReadLe<double>(b + 20), 45000.1);
  // The extended value fills ten bytes, 28 to 37. Two padding bytes follow, so start lies at 40.
  EXPECT_EQ(ExtendedToDouble(b + 28), 98.75);
  EXPECT_EQ(b[38], 0);
  EXPECT_EQ(ReadLe<double>(b + 40), 45000.0);
  EXPECT_EQ(ReadLe<double>(b + 48), 45000.2);
  EXPECT_EQ(ReadLe<double>(b + 56), 44999.9);
  EXPECT_EQ(ReadLe<double>(b + 64), 45000.15);
  EXPECT_EQ(ReadLe<std::int32_t>(b + 72), 11);
  EXPECT_EQ(ReadStr(b + 76), "Delta: -3,1%");
  // The remark occupies 76 to 176, and three zero bytes round the record up to 180.
  EXPECT_EQ(b[177], 0);
  EXPECT_EQ(b[179], 0);
  EXPECT_TRUE(DecodeBlockDaten5(b) == blk);

  // Initialised by position: the last three numbers are Peak, LeqK and Leq. They all differ, so
  // swapped levels would fail.
  TSaveIT5 v{5, 1, 45000.3, 2, 121.5, 95.5, 96.5};
  std::uint8_t w[kSaveIT5Size];
  EncodeSaveIT5(v, w);
  EXPECT_EQ(ReadLe<std::int32_t>(w + 0), 5);
  EXPECT_EQ(ReadLe<double>(w + 8), 45000.3);
  EXPECT_EQ(ReadLe<std::int32_t>(w + 16), 2);
  EXPECT_EQ(ReadLe<double>(w + 20), 121.5);
  EXPECT_EQ(ReadLe<double>(w + 28), 95.5);
  EXPECT_EQ(ReadLe<double>(w + 36), 96.5);
  EXPECT_TRUE(DecodeSaveIT5(w) == v);

  TSMS s;
  s.zeitpunkt = 45000.4;
  s.meldung.SetUtf8("Überschreitung");
  std::uint8_t e[kSmsSize];
  EncodeSms(s, e);
  EXPECT_EQ(ReadLe<double>(e), 45000.4);
  // The length counts Windows-1252 characters: 14 here, though the same text has 15 bytes in
  // UTF-8.
  EXPECT_EQ(e[8], 14);
  EXPECT_EQ(e[9], 0xDC);  // Ü in Windows-1252
  EXPECT_EQ(e[109], 0);
  EXPECT_TRUE(DecodeSms(e) == s);
}

// A length byte larger than the text (up to 255 in a 100-character field, as
// other writers leave it) gives the text up to the first zero byte, never
// the zeros behind it.
TEST(MeasurementRecords, LengthByteBeyondTheTextEndsAtTheFirstZero) {
  struct Case {
    std::uint8_t lengthByte;
    std::string stored;
    std::string text;
  };
  const Case cases[] = {
      {255, "Exceed LCpeak", "Exceed LCpeak"},
      {101, "Exceed LCpeak", "Exceed LCpeak"},
      {200, std::string(100, 'x'), std::string(100, 'x')},  // clamped to the field
      {5, "ab", "ab"},
      {13, "Exceed LCpeak", "Exceed LCpeak"},
  };
  for (const Case& c : cases) {
    // The false argument selects the padded layout, so 8 + 101 bytes are rounded up to the 112 of
    // an event record.
    const auto event =
        test::ByteBuilder(false).Dbl(45000.5).StrClaiming(100, c.lengthByte, c.stored).Finish();
    ASSERT_EQ(event.size(), kSmsSize);
    const TSMS s = DecodeSms(std::span<const std::uint8_t, kSmsSize>(event.data(), kSmsSize));
    EXPECT_EQ(s.meldung.Utf8(), c.text) << "length byte " << int(c.lengthByte);

    test::ByteBuilder block(false);
    block.I32(1).I32(0).Dbl(120).I32(1).Dbl(45000.5).Ext(96).Dbl(45000).Dbl(45000.1);
    block.Dbl(45000).Dbl(0).I32(0).StrClaiming(100, c.lengthByte, c.stored);
    const auto b = block.Finish();
    ASSERT_EQ(b.size(), kBlockDaten5Size);
    EXPECT_EQ(DecodeBlockDaten5(std::span<const std::uint8_t, kBlockDaten5Size>(b.data(), b.size()))
                  .remark.Utf8(),
              c.text);
  }
}

TEST(MeasurementRecords, ExtendedConversion) {
  // 1.0: significand 0x8000000000000000, exponent 16383.
  const auto one = DoubleToExtended(1.0);
  const std::uint8_t expectOne[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(std::memcmp(one.data(), expectOne, 10), 0);
  const auto minus = DoubleToExtended(-2.5);
  // -2.5 is -1.25 times 2^1. The exponent is 16383 + 1 = 0x4000, and the sign bit makes it 0xC000,
  // whose high byte is stored last.
  EXPECT_EQ(minus[9], 0xC0);
  EXPECT_EQ(ExtendedToDouble(minus.data()), -2.5);

  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           98.123456789012345,
                           1e-310,
                           1e308,
                           -3.5e-5,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()};
  for (double d : values) {
    const auto e = DoubleToExtended(d);
    const double back = ExtendedToDouble(e.data());
    // Compares bits, since == would accept 0.0 in place of -0.0.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
  }
  EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(std::nan("")).data())));

  // Beyond the double range: infinity; far below: zero.
  std::uint8_t big[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  // The exponent field 0x7FFE stands for 2^16383, while a double ends just below 2^1024.
  EXPECT_TRUE(std::isinf(ExtendedToDouble(big)));
  std::uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};
  // Exponent field 1 means 2^-16382, far under the smallest double, 2^-1074.
  EXPECT_EQ(ExtendedToDouble(tiny), 0.0);
  // A significand with more than 53 bits rounds to nearest.
  std::uint8_t fine[10] = {0x01, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  // The extra bit is worth 2^-63, but doubles just above 1.0 are 2^-52 apart, so the nearest one
  // is 1.0 itself.
  EXPECT_EQ(ExtendedToDouble(fine), 1.0);
}

}  // namespace
}  // namespace sv
