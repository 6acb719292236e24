#pragma once

// The stored records of a measurement: the header, the interval value, the
// block and the event. They are plain structs in natural C++ types; their
// file form (little-endian, fixed offsets, Windows-1252 texts, zero padding)
// is produced and read only by the Encode/Decode functions below, never by
// copying the struct's memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ShortString.h"
#include "platform/TDateTime.h"

namespace sv {

using TS60 = ShortString<60>;
using TS80 = ShortString<80>;
using TS100 = ShortString<100>;
using TShortString = ShortString<255>;

inline constexpr std::size_t kHeader9Size = 8016;
inline constexpr std::size_t kSaveIT5Size = 44;
inline constexpr std::size_t kBlockDaten5Size = 180;
inline constexpr std::size_t kSmsSize = 112;
// The Int64 written after the events of a measurement file.
inline constexpr std::int64_t kEndMarker = 255;
inline constexpr std::size_t kEndMarkerSize = 8;
inline constexpr int kCurrentFileVersion = 9;

// Weighting codes of GEWICHTUNG's nibbles.
inline constexpr int kWeightingA = 0;
inline constexpr int kWeightingC = 1;
inline constexpr int kWeightingNone = 2;

// The header of a measurement (8016 bytes in a file). Numbered fields of the
// file (KORRI1..KORRI4, HINWEIS1..HINWEIS25, PA1..PA8, ...) are arrays here:
// KORRI[0] is KORRI1.
struct TsaveItHeader9 {
  std::int32_t Version = kCurrentFileVersion;
  std::int64_t DataSize = 0;
  TS100 Location1;
  TDateTime Start = 0.0;
  TS100 Soundkarte;
  TS60 Ort;
  ShortString<6> Plz;
  TS100 Location2;
  TS100 Adresse;
  TS100 Veranstaltung;
  TS100 Veranstalter;
  TS100 Verantwortlicher;
  TS100 ZEITRAUM;
  TS100 Verordnung;
  std::int32_t GEWICHTUNG = 0;
  std::int32_t LIMITLEQ = 0;
  std::int32_t LIMITPEAK = 0;
  TDateTime STOP = 0.0;
  TDateTime KALTIMEVOR = 0.0;
  TDateTime KALTIMENACH = 0.0;
  TS60 KALTEXT1;
  TS60 KALTEXT2;
  double kalValVor = 0.0;
  double kalValNach = 0.0;
  std::int32_t KALART = 0;
  TDateTime KORRTIME = 0.0;
  double KORRPEAK = 0.0;
  double KORRLEQ = 0.0;
  std::int32_t KORRTYP = 0;
  std::array<TS80, 4> KORRI;     // KORRI1..KORRI4
  std::array<TS80, 4> KORRE;     // KORRE1, KORRE2, KORRE3, Korre4
  std::array<TS80, 4> KORRCALC;  // KORRCALC1..KORRCALC4
  std::array<TS60, 3> limit;     // limit1..limit3
  double MAXVAL = 0.0;
  TS100 PAFIRMA;
  TS100 UNTERSCHREIB;
  TS100 PAKONTAKT;
  std::array<TS100, 25> HINWEIS;    // HINWEIS1..HINWEIS25
  std::array<TS100, 8> PA;          // PA1..PA8
  std::array<TS100, 4> KORMAXPOS;   // KORMAXPOS1..KORMAXPOS4
  std::array<TS100, 4> KORMESSPOS;  // KORMESSPOS1..KORMESSPOS4
  std::int32_t WARNPEAK = 0;
  std::int32_t WARNLEQ = 0;
  std::int32_t INTERVAL = 0;
  std::int32_t MODUSID = 0;
  TShortString myOwnName;
  double LEQMaxVal = 0.0;
  TDateTime LEQMaxTime = 0.0;
  double PEAKMaxVal = 0.0;
  TDateTime PEAKMaxTime = 0.0;
  double LEQKMaxVal = 0.0;
  TDateTime LEQKMaxTime = 0.0;
  std::int32_t GRANGE = 0;
  std::int32_t GTOP = 0;
  std::int32_t DAUERLEQ = 0;
  std::int32_t DAUERLEQKURZ = 0;
  std::int32_t PEAKWERTE = 0;
  std::int32_t NumBlock = 0;
  std::int32_t NumWerte = 0;
  TShortString COPYKALFROM;
  TShortString COPYKORFROM;
  TShortString COPYDATAFROM;
  std::int32_t COPYSTATE = 0;
  std::int64_t SVVERSION = 0;
  TDateTime CalTimeVMic = 0.0;
  double CalValVMic = 0.0;
  double LEQ120 = 0.0;
  std::int32_t NachKomma = 0;
  std::int32_t MessDauerFree = 0;
  double LEQFull = 0.0;
  double korrFlat = 0.0;
  double RD2 = 0.0;
  std::int32_t ForceProtId = 0;
  std::int32_t NumSMS = 0;
  std::int32_t RI2 = 0;
  std::int32_t ReservedFlag = 0;
};

// One stored value per storing interval (44 bytes).
struct TSaveIT5 {
  std::int32_t id = 0;
  std::int32_t valDif = 0;
  TDateTime TimeStamp = 0.0;
  std::int32_t ClipCount = 0;
  double Peak = 0.0;
  double LeqK = 0.0;
  double Leq = 0.0;
};

// One block per evaluation interval (180 bytes). `leq` is stored as an
// 80-bit x87 extended value; in memory it is a double.
struct TBlockDaten5 {
  std::int32_t id = 0;
  std::int32_t valDif = 0;
  double dBCMax = 0.0;
  std::int32_t currentCount = 0;
  TDateTime maxTime = 0.0;
  double leq = 0.0;
  TDateTime start = 0.0;
  TDateTime ende = 0.0;
  TDateTime next = 0.0;
  TDateTime LeqHighTime = 0.0;
  std::int32_t clipCount = 0;
  TS100 remark;
};

// A time-stamped event message (112 bytes).
struct TSMS {
  TDateTime zeitpunkt = 0.0;
  TS100 meldung;
};

bool operator==(const TsaveItHeader9& a, const TsaveItHeader9& b);
bool operator==(const TSaveIT5& a, const TSaveIT5& b);
bool operator==(const TBlockDaten5& a, const TBlockDaten5& b);
bool operator==(const TSMS& a, const TSMS& b);

// The 80-bit x87 extended format (64-bit significand with explicit integer
// bit, 15-bit exponent, sign), little-endian. Conversion from double is exact;
// conversion to double rounds to nearest and gives +-inf beyond the double
// range, NaN for NaN encodings.
std::array<std::uint8_t, 10> DoubleToExtended(double value);
double ExtendedToDouble(const std::uint8_t* bytes);

// File forms of the current version. Encoders write exactly the record's size
// (padding as zeros); decoders read exactly that many bytes.
void EncodeHeader9(const TsaveItHeader9& h, std::span<std::uint8_t, kHeader9Size> out);
TsaveItHeader9 DecodeHeader9(std::span<const std::uint8_t, kHeader9Size> in);
void EncodeSaveIT5(const TSaveIT5& v, std::span<std::uint8_t, kSaveIT5Size> out);
TSaveIT5 DecodeSaveIT5(std::span<const std::uint8_t, kSaveIT5Size> in);
void EncodeBlockDaten5(const TBlockDaten5& b, std::span<std::uint8_t, kBlockDaten5Size> out);
TBlockDaten5 DecodeBlockDaten5(std::span<const std::uint8_t, kBlockDaten5Size> in);
void EncodeSms(const TSMS& s, std::span<std::uint8_t, kSmsSize> out);
TSMS DecodeSms(std::span<const std::uint8_t, kSmsSize> in);

// Layouts of older file versions (2, 3, 4, 5, 7, 8), for conversion while
// loading. Sizes are 0 for a version that has no such layout.
struct OldLayoutSizes {
  std::size_t header = 0;
  std::size_t block = 0;
  std::size_t value = 0;
  std::size_t event = 0;  // 0: the version stores no events that are read
};
OldLayoutSizes LayoutSizes(int version);

// Reads the header of `version` from `in` (at least LayoutSizes(version).header
// bytes) over `h`: every field the old layout holds is overwritten with the
// stored value (texts widened as they are), every other field keeps its
// value. No conversion rules are applied here. False (nothing read) for a
// version without a layout or too few bytes. Version 9 is accepted too.
bool DecodeOldHeader(int version, std::span<const std::uint8_t> in, TsaveItHeader9& h);
// Reads an old block or value record; `id` and `valDif` are 0 when the
// layout lacks them. False for an unknown version or too few bytes.
bool DecodeOldBlock(int version, std::span<const std::uint8_t> in, TBlockDaten5& b);
bool DecodeOldValue(int version, std::span<const std::uint8_t> in, TSaveIT5& v);

}  // namespace sv
