/*
 * Converts measurement records between their in-memory structs and little-endian byte images, for
 * the current file version and for older ones. One visitor function per record names the fields in
 * file order, and the Codec passed to it either reads or writes each of them, so both directions
 * share a single field list. A Layout chosen by version number tells the Codec which fields to
 * skip, how wide some texts are and where the record ends. The same walk over a zeroed image
 * yields the record sizes, which the decoders of old records check before they touch their input.
 */
#include "data/records/MeasurementRecords.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sv {
namespace {

// Fields whose presence, width or position differs between file versions.
enum class F {
  // Shared by the fields that no layout has to single out. It must not be used as Layout::last,
  // since the record would then end at the first such field.
  Other,
  Version,
  DataSize,
  Soundkarte,
  Verordnung,
  Hinweis,
  NumWerte,
  CopyFrom,
  CalValVMic,
  NumSMS,
  RI2,
  ReservedFlag,
  Id,
  ValDif,
};

// How one version lays out a record: which fields exist, how wide the texts
// are that changed width, which field ends the record and how many bytes
// without meaning follow it.
struct Layout {
  bool packed = false;
  bool hasDataSize = true;
  bool hasVerordnung = true;
  int hinweisCount = 25;
  std::size_t soundkarteLen = 100;
  std::size_t copyFromLen = 255;
  // Once this field has been passed, the visitor's later calls do nothing, so a shorter old header
  // needs no list of what it lacks at its end. The tag has to be unique in the visitor: CopyFrom,
  // used for three texts, would stop after the first.
  F last = F::ReservedFlag;
  std::size_t tailBytes = 0;
  bool hasIds = true;  // block and value records
};

Layout HeaderLayout(int version) {
  Layout l;
  switch (version) {
    case 2:
    case 3:
      l.packed = true;
      l.hasDataSize = false;
      l.hasVerordnung = false;
      // This is the one difference between versions 2 and 3: 17 fewer texts of 101 bytes each make
      // the version 2 header 1717 bytes shorter.
      l.hinweisCount = version == 2 ? 8 : 25;
      l.soundkarteLen = 60;
      l.last = F::NumWerte;
      break;
    case 4:
      l.hasDataSize = false;
      l.hasVerordnung = false;
      l.soundkarteLen = 60;
      l.copyFromLen = 100;
      l.last = F::CalValVMic;
      l.tailBytes = 8;
      break;
    case 5:
      l.hasVerordnung = false;
      l.soundkarteLen = 60;
      l.last = F::CalValVMic;
      l.tailBytes = 32;
      break;
    case 7:
      l.soundkarteLen = 60;
      l.last = F::NumSMS;
      break;
    case 8:
      l.last = F::RI2;
      break;
    // Version 9 takes the defaults unchanged, but so does a number without a case, such as 6.
    // Callers therefore have to check the version first, which the old-record decoders do through
    // LayoutSizes.
    default:
      break;
  }
  return l;
}

Layout RecordLayout(int version) {
  // The default `last` is a header field that blocks, values and events never visit, so their
  // walks run to the final field. Without the two ids a value record has 36 bytes instead of 44.
  Layout l;
  l.packed = version == 2 || version == 3;
  l.hasIds = version >= 7;
  return l;
}

// Walks the fields of a record in file order, reading from or writing to a
// byte image at the offsets the layout's alignment rules give.
class Codec {
 public:
  // One of the two pointers must be set: a non-null `in` selects reading, otherwise values go to
  // `out`. The buffer length is not known here, so the caller must guarantee room for the whole
  // layout.
  Codec(const Layout& layout, const std::uint8_t* in, std::uint8_t* out)
      : l_(layout), in_(in), out_(out) {}

  void I32(F f, std::int32_t& v) { Num<std::int32_t>(f, v, 4); }
  void I64(F f, std::int64_t& v) { Num<std::int64_t>(f, v, 8); }
  void Dbl(F f, double& v) { Num<double>(f, v, 8); }
  void Ext(F f, double& v) {
    if (!Begin(f, true)) return;
    if (in_) {
      v = ExtendedToDouble(in_ + pos_);
    } else {
      const auto b = DoubleToExtended(v);
      std::memcpy(out_ + pos_, b.data(), b.size());
    }
    End(f, 10);
  }
  // A text takes one length byte plus `storedLen` characters whatever its actual length, and is
  // never aligned; a TS100 thus occupies 101 bytes.
  template <std::size_t N>
  void Str(F f, ShortString<N>& s, std::size_t storedLen = N) {
    if (!Begin(f, false)) return;
    if (in_) {
      if (storedLen == N) {
        s.SetStored(in_ + pos_);
      } else {
        // Limiting the length byte to the stored width keeps bytes of the next field out of the
        // text: with a 60-character Soundkarte, a length byte of 200 gives 60 characters.
        const std::size_t n = std::min<std::size_t>(in_[pos_], storedLen);
        s.SetRaw(std::string_view(reinterpret_cast<const char*>(in_ + pos_ + 1), n));
      }
    } else {
      // Only the current layout is ever written, so the widths agree.
      std::memcpy(out_ + pos_, s.Stored().data(), N + 1);
    }
    End(f, storedLen + 1);
  }
  // Size of the record: after the last field, the tail and (aligned layouts)
  // padding to a multiple of 4.
  std::size_t Size() const {
    std::size_t n = pos_ + l_.tailBytes;
    // For example, the version 9 event ends at 8 + 101 = 109 and is rounded up to 112.
    if (!l_.packed) n = (n + 3) / 4 * 4;
    return n;
  }
  const Layout& layout() const { return l_; }

 private:
  // Moves numbers byte by byte, lowest first, instead of copying an integer's memory. Doubles
  // travel as bit patterns, so NaN payloads and the sign of zero survive.
  template <typename T>
  void Num(F f, T& v, std::size_t size) {
    if (!Begin(f, true)) return;
    if (in_) {
      std::uint8_t b[8];
      std::memcpy(b, in_ + pos_, size);
      if constexpr (std::is_same_v<T, double>) {
        std::uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
        std::memcpy(&v, &u, 8);
      } else {
        std::uint64_t u = 0;
        for (int i = static_cast<int>(size) - 1; i >= 0; --i) u = (u << 8) | b[i];
        // Narrowing through the unsigned type of the same width keeps the bit pattern: four stored
        // FF bytes become -1.
        v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(u));
      }
    } else {
      std::uint64_t u = 0;
      if constexpr (std::is_same_v<T, double>) {
        std::memcpy(&u, &v, 8);
      } else {
        u = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(v));
      }
      for (std::size_t i = 0; i < size; ++i)
        out_[pos_ + i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
    End(f, size);
  }

  bool Present(F f) const {
    switch (f) {
      case F::DataSize:
        return l_.hasDataSize;
      case F::Verordnung:
        return l_.hasVerordnung;
      case F::Id:
      case F::ValDif:
        return l_.hasIds;
      default:
        return true;
    }
  }
  // A false result leaves both position and value untouched, which is how absent fields keep what
  // the struct held before.
  bool Begin(F f, bool aligned) {
    if (done_ || !Present(f)) return false;
    // Numbers start at multiples of 4, the 8-byte ones included: in version 9 Location1 ends at
    // 113 and Start is placed at 116. The skipped bytes are not written.
    if (aligned && !l_.packed) pos_ = (pos_ + 3) / 4 * 4;
    return true;
  }
  void End(F f, std::size_t size) {
    pos_ += size;
    if (f == l_.last) done_ = true;
  }

  Layout l_;
  const std::uint8_t* in_;
  std::uint8_t* out_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// The order of these calls is the file format: moving, adding or removing one shifts the offsets
// behind it in each layout that reaches it. A field that some versions lack in the middle needs
// its own tag in F and a rule in Present.
void VisitHeader(Codec& c, TsaveItHeader9& h) {
  const Layout& l = c.layout();
  c.I32(F::Version, h.Version);
  c.I64(F::DataSize, h.DataSize);
  c.Str(F::Other, h.Location1);
  c.Dbl(F::Other, h.Start);
  c.Str(F::Soundkarte, h.Soundkarte, l.soundkarteLen);
  c.Str(F::Other, h.Ort);
  c.Str(F::Other, h.Plz);
  c.Str(F::Other, h.Location2);
  c.Str(F::Other, h.Adresse);
  c.Str(F::Other, h.Veranstaltung);
  c.Str(F::Other, h.Veranstalter);
  c.Str(F::Other, h.Verantwortlicher);
  c.Str(F::Other, h.ZEITRAUM);
  c.Str(F::Verordnung, h.Verordnung);
  c.I32(F::Other, h.GEWICHTUNG);
  c.I32(F::Other, h.LIMITLEQ);
  c.I32(F::Other, h.LIMITPEAK);
  c.Dbl(F::Other, h.STOP);
  c.Dbl(F::Other, h.KALTIMEVOR);
  c.Dbl(F::Other, h.KALTIMENACH);
  c.Str(F::Other, h.KALTEXT1);
  c.Str(F::Other, h.KALTEXT2);
  c.Dbl(F::Other, h.kalValVor);
  c.Dbl(F::Other, h.kalValNach);
  c.I32(F::Other, h.KALART);
  c.Dbl(F::Other, h.KORRTIME);
  c.Dbl(F::Other, h.KORRPEAK);
  c.Dbl(F::Other, h.KORRLEQ);
  c.I32(F::Other, h.KORRTYP);
  for (auto& s : h.KORRI) c.Str(F::Other, s);
  for (auto& s : h.KORRE) c.Str(F::Other, s);
  for (auto& s : h.KORRCALC) c.Str(F::Other, s);
  for (auto& s : h.limit) c.Str(F::Other, s);
  c.Dbl(F::Other, h.MAXVAL);
  c.Str(F::Other, h.PAFIRMA);
  c.Str(F::Other, h.UNTERSCHREIB);
  c.Str(F::Other, h.PAKONTAKT);
  // Here the loop bound, not Present, drops the missing texts: version 2 fills HINWEIS[0] to
  // HINWEIS[7] and leaves the other 17 alone.
  for (int k = 0; k < l.hinweisCount; ++k) c.Str(F::Hinweis, h.HINWEIS[k]);
  for (auto& s : h.PA) c.Str(F::Other, s);
  for (auto& s : h.KORMAXPOS) c.Str(F::Other, s);
  for (auto& s : h.KORMESSPOS) c.Str(F::Other, s);
  c.I32(F::Other, h.WARNPEAK);
  c.I32(F::Other, h.WARNLEQ);
  c.I32(F::Other, h.INTERVAL);
  c.I32(F::Other, h.MODUSID);
  c.Str(F::Other, h.myOwnName);
  c.Dbl(F::Other, h.LEQMaxVal);
  c.Dbl(F::Other, h.LEQMaxTime);
  c.Dbl(F::Other, h.PEAKMaxVal);
  c.Dbl(F::Other, h.PEAKMaxTime);
  c.Dbl(F::Other, h.LEQKMaxVal);
  c.Dbl(F::Other, h.LEQKMaxTime);
  c.I32(F::Other, h.GRANGE);
  c.I32(F::Other, h.GTOP);
  c.I32(F::Other, h.DAUERLEQ);
  c.I32(F::Other, h.DAUERLEQKURZ);
  c.I32(F::Other, h.PEAKWERTE);
  c.I32(F::Other, h.NumBlock);
  c.I32(F::NumWerte, h.NumWerte);
  c.Str(F::CopyFrom, h.COPYKALFROM, l.copyFromLen);
  c.Str(F::CopyFrom, h.COPYKORFROM, l.copyFromLen);
  c.Str(F::CopyFrom, h.COPYDATAFROM, l.copyFromLen);
  c.I32(F::Other, h.COPYSTATE);
  c.I64(F::Other, h.SVVERSION);
  c.Dbl(F::Other, h.CalTimeVMic);
  c.Dbl(F::CalValVMic, h.CalValVMic);
  c.Dbl(F::Other, h.LEQ120);
  c.I32(F::Other, h.NachKomma);
  c.I32(F::Other, h.MessDauerFree);
  c.Dbl(F::Other, h.LEQFull);
  c.Dbl(F::Other, h.korrFlat);
  c.Dbl(F::Other, h.RD2);
  c.I32(F::Other, h.ForceProtId);
  c.I32(F::NumSMS, h.NumSMS);
  c.I32(F::RI2, h.RI2);
  c.I32(F::ReservedFlag, h.ReservedFlag);
}

void VisitBlock(Codec& c, TBlockDaten5& b) {
  c.I32(F::Id, b.id);
  c.I32(F::ValDif, b.valDif);
  c.Dbl(F::Other, b.dBCMax);
  c.I32(F::Other, b.currentCount);
  c.Dbl(F::Other, b.maxTime);
  // Takes 10 bytes, so in version 9 it runs from 28 to 38 and `start` follows at 40 after two
  // bytes of padding.
  c.Ext(F::Other, b.leq);
  c.Dbl(F::Other, b.start);
  c.Dbl(F::Other, b.ende);
  c.Dbl(F::Other, b.next);
  c.Dbl(F::Other, b.LeqHighTime);
  c.I32(F::Other, b.clipCount);
  c.Str(F::Other, b.remark);
}

void VisitValue(Codec& c, TSaveIT5& v) {
  c.I32(F::Id, v.id);
  c.I32(F::ValDif, v.valDif);
  c.Dbl(F::Other, v.TimeStamp);
  c.I32(F::Other, v.ClipCount);
  c.Dbl(F::Other, v.Peak);
  c.Dbl(F::Other, v.LeqK);
  c.Dbl(F::Other, v.Leq);
}

void VisitSms(Codec& c, TSMS& s) {
  c.Dbl(F::Other, s.zeitpunkt);
  c.Str(F::Other, s.meldung);
}

template <typename T, typename Visit>
std::size_t MeasureSize(const Layout& l, Visit visit) {
  T dummy{};
  // As long as the version 9 header, the longest of the layouts, so the reads stay inside it. Tail
  // bytes are added in Size and not read.
  static const std::uint8_t scratch[kHeader9Size] = {};
  // Reading from a zeroed scratch image only moves the position.
  Codec c(l, scratch, nullptr);
  visit(c, dummy);
  return c.Size();
}

// Version 9 is not an old version; ComputeSizes admits it separately.
bool IsOldVersion(int version) {
  return version == 2 || version == 3 || version == 4 || version == 5 || version == 7 ||
         version == 8;
}

// Doubles compared by their bits so that NaN fields compare equal to
// themselves and a round trip can be checked exactly.
bool Same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

std::array<std::uint8_t, 10> DoubleToExtended(double value) {
  std::array<std::uint8_t, 10> out{};
  std::uint64_t mant = 0;
  std::uint16_t se = std::signbit(value) ? 0x8000 : 0;
  if (std::isnan(value)) {
    se |= 0x7fff;
    // The payload of a NaN is not carried over; only its sign is.
    mant = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    se |= 0x7fff;
    mant = 0x8000000000000000ull;
  } else if (value != 0.0) {
    int e = 0;
    const double f = std::frexp(std::fabs(value), &e);  // f in [0.5, 1)
    // f has at most 53 significant bits, so f * 2^64 is an exact integer in
    // [2^63, 2^64).
    mant = static_cast<std::uint64_t>(std::ldexp(f, 64));
    // frexp scales to [0.5, 1) while the extended format counts from [1, 2), hence e - 1. For 1.0,
    // f is 0.5 and e is 1, so mant is 2^63 and the stored exponent 16383. Denormal doubles become
    // normal numbers here because the exponent range is wider.
    se |= static_cast<std::uint16_t>(e - 1 + 16383);
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(mant >> (8 * i));
  out[8] = static_cast<std::uint8_t>(se);
  out[9] = static_cast<std::uint8_t>(se >> 8);
  return out;
}

double ExtendedToDouble(const std::uint8_t* bytes) {
  std::uint64_t mant = 0;
  for (int i = 7; i >= 0; --i) mant = (mant << 8) | bytes[i];
  const unsigned se = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
  const bool negative = (se & 0x8000) != 0;
  const int exp = static_cast<int>(se & 0x7fff);
  double v = 0.0;
  if (exp == 0x7fff) {
    // The shift discards the explicit integer bit, so the fraction alone decides between infinity
    // and NaN.
    v = (mant << 1) == 0 ? std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::quiet_NaN();
  } else if (mant != 0) {
    // Value = mant * 2^(e - 16383 - 63); denormals use e = 1. The integer
    // conversion rounds to nearest; ldexp is exact unless the result leaves
    // the normal double range.
    const int e = exp == 0 ? 1 : exp;
    v = std::ldexp(static_cast<double>(mant), e - 16383 - 63);
  }
  // Applied last so that a zero significand with the sign bit set gives -0.0.
  return negative ? -v : v;
}

// Comparing the file images covers the header fields without listing them, and works because
// EncodeHeader9 zeroes the padding. Each call puts two images of 8016 bytes on the stack.
bool operator==(const TsaveItHeader9& a, const TsaveItHeader9& b) {
  std::uint8_t x[kHeader9Size];
  std::uint8_t y[kHeader9Size];
  EncodeHeader9(a, x);
  EncodeHeader9(b, y);
  return std::memcmp(x, y, kHeader9Size) == 0;
}

bool operator==(const TSaveIT5& a, const TSaveIT5& b) {
  return a.id == b.id && a.valDif == b.valDif && Same(a.TimeStamp, b.TimeStamp) &&
         a.ClipCount == b.ClipCount && Same(a.Peak, b.Peak) && Same(a.LeqK, b.LeqK) &&
         Same(a.Leq, b.Leq);
}

// The fields are listed by hand, so one added to the struct must be added here as well as in
// VisitBlock, or differences in it go unnoticed. `leq` is compared as a double, not in its 80-bit
// form.
bool operator==(const TBlockDaten5& a, const TBlockDaten5& b) {
  return a.id == b.id && a.valDif == b.valDif && Same(a.dBCMax, b.dBCMax) &&
         a.currentCount == b.currentCount && Same(a.maxTime, b.maxTime) && Same(a.leq, b.leq) &&
         Same(a.start, b.start) && Same(a.ende, b.ende) && Same(a.next, b.next) &&
         Same(a.LeqHighTime, b.LeqHighTime) && a.clipCount == b.clipCount &&
         a.remark.Stored() == b.remark.Stored();
}

bool operator==(const TSMS& a, const TSMS& b) {
  return Same(a.zeitpunkt, b.zeitpunkt) && a.meldung.Stored() == b.meldung.Stored();
}

void EncodeHeader9(const TsaveItHeader9& h, std::span<std::uint8_t, kHeader9Size> out) {
  // The Codec steps over alignment gaps without writing them, so clearing first is what makes the
  // padding zero and the output repeatable.
  std::memset(out.data(), 0, out.size());
  Codec c(HeaderLayout(9), nullptr, out.data());
  VisitHeader(c, const_cast<TsaveItHeader9&>(h));  // writing does not change h
}

TsaveItHeader9 DecodeHeader9(std::span<const std::uint8_t, kHeader9Size> in) {
  TsaveItHeader9 h;
  Codec c(HeaderLayout(9), in.data(), nullptr);
  VisitHeader(c, h);
  return h;
}

void EncodeSaveIT5(const TSaveIT5& v, std::span<std::uint8_t, kSaveIT5Size> out) {
  std::memset(out.data(), 0, out.size());
  Codec c(RecordLayout(9), nullptr, out.data());
  VisitValue(c, const_cast<TSaveIT5&>(v));
}

TSaveIT5 DecodeSaveIT5(std::span<const std::uint8_t, kSaveIT5Size> in) {
  TSaveIT5 v;
  Codec c(RecordLayout(9), in.data(), nullptr);
  VisitValue(c, v);
  return v;
}

void EncodeBlockDaten5(const TBlockDaten5& b, std::span<std::uint8_t, kBlockDaten5Size> out) {
  std::memset(out.data(), 0, out.size());
  Codec c(RecordLayout(9), nullptr, out.data());
  VisitBlock(c, const_cast<TBlockDaten5&>(b));
}

TBlockDaten5 DecodeBlockDaten5(std::span<const std::uint8_t, kBlockDaten5Size> in) {
  TBlockDaten5 b;
  Codec c(RecordLayout(9), in.data(), nullptr);
  VisitBlock(c, b);
  return b;
}

void EncodeSms(const TSMS& s, std::span<std::uint8_t, kSmsSize> out) {
  std::memset(out.data(), 0, out.size());
  // Events have no fields that depend on the version; the layout just supplies the alignment rule
  // here.
  Codec c(RecordLayout(9), nullptr, out.data());
  VisitSms(c, const_cast<TSMS&>(s));
}

TSMS DecodeSms(std::span<const std::uint8_t, kSmsSize> in) {
  TSMS s;
  Codec c(RecordLayout(9), in.data(), nullptr);
  VisitSms(c, s);
  return s;
}

namespace {
OldLayoutSizes ComputeSizes(int version) {
  OldLayoutSizes s;
  if (!IsOldVersion(version) && version != 9) return s;
  s.header = MeasureSize<TsaveItHeader9>(HeaderLayout(version), VisitHeader);
  s.block = MeasureSize<TBlockDaten5>(RecordLayout(version), VisitBlock);
  s.value = MeasureSize<TSaveIT5>(RecordLayout(version), VisitValue);
  // A version 7 header already holds NumSMS, yet its event size is 0; versions 8 and 9 get 112.
  s.event = version >= 8 ? kSmsSize : 0;
  return s;
}
}  // namespace

OldLayoutSizes LayoutSizes(int version) {
  // Filled once on the first call, which the language makes thread-safe, and constant afterwards.
  // Entries 0, 1 and 6 stay all zero.
  static const auto table = [] {
    std::array<OldLayoutSizes, 10> t{};
    for (int v = 2; v <= 9; ++v) t[v] = ComputeSizes(v);
    return t;
  }();
  return version >= 0 && version <= 9 ? table[version] : OldLayoutSizes{};
}

bool DecodeOldHeader(int version, std::span<const std::uint8_t> in, TsaveItHeader9& h) {
  const OldLayoutSizes sizes = LayoutSizes(version);
  // Size 0 needs its own test: any input is at least that long, and HeaderLayout would give an
  // unknown version the version 9 layout, reading past the end of a short buffer.
  if (sizes.header == 0 || in.size() < sizes.header) return false;
  Codec c(HeaderLayout(version), in.data(), nullptr);
  VisitHeader(c, h);
  return true;
}

bool DecodeOldBlock(int version, std::span<const std::uint8_t> in, TBlockDaten5& b) {
  const OldLayoutSizes sizes = LayoutSizes(version);
  if (sizes.block == 0 || in.size() < sizes.block) return false;
  // Unlike DecodeOldHeader, this clears the target, so ids the layout lacks become 0. It happens
  // after the checks, so a failed call leaves `b` as it was.
  b = TBlockDaten5{};
  Codec c(RecordLayout(version), in.data(), nullptr);
  VisitBlock(c, b);
  return true;
}

bool DecodeOldValue(int version, std::span<const std::uint8_t> in, TSaveIT5& v) {
  const OldLayoutSizes sizes = LayoutSizes(version);
  // A version 5 value needs 36 bytes, a version 8 value 44; surplus input is ignored.
  if (sizes.value == 0 || in.size() < sizes.value) return false;
  v = TSaveIT5{};
  Codec c(RecordLayout(version), in.data(), nullptr);
  VisitValue(c, v);
  return true;
}

}  // namespace sv
