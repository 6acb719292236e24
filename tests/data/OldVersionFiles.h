#pragma once

// Measurement files of every older version, built field by field from the
// layout descriptions (the data tests and the tests that read old files).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/data/ByteBuilder.h"

namespace sv::test {

struct OldFile {
  int version;
  int modusId = 1;
  int weighting = 0;  // GEWICHTUNG as stored
  int grange = 0x100 | 80;
  double peakMax = 1.0;  // linear in versions up to 5
  int blocks = 2;
  int values = 3;
  int events = 2;
};

// The header of an old version, in the order of the current header with the
// differences of that version.
inline std::vector<std::uint8_t> Header(const OldFile& f) {
  const int v = f.version;
  ByteBuilder b(v <= 3);
  b.I32(v);
  if (v >= 5) b.I64(1234);  // DataSize
  b.Str(100, "Location one").Dbl(45000.5);
  b.Str(v == 8 ? 100 : 60, "Sound card");
  b.Str(60, "Hamburg").Str(6, "20095").Str(100, "Location two").Str(100, "Street 1");
  b.Str(100, "Concert").Str(100, "Organiser").Str(100, "Company").Str(100, "Summer");
  if (v >= 7) b.Str(100, "Regulation");
  b.I32(f.weighting).I32(99).I32(135);
  b.Dbl(45000.6).Dbl(45000.4).Dbl(45000.7);  // STOP, KALTIMEVOR, KALTIMENACH
  b.Str(60, "cal 1").Str(60, "cal 2");
  b.Dbl(120.0).Dbl(119.5).I32(1);           // kalValVor, kalValNach, KALART
  b.Dbl(45000.3).Dbl(2.0).Dbl(1.5).I32(2);  // KORRTIME, KORRPEAK, KORRLEQ, KORRTYP
  for (int k = 0; k < 12; ++k) b.Str(80, "korr " + std::to_string(k));
  for (int k = 0; k < 3; ++k) b.Str(60, "limit " + std::to_string(k));
  b.Dbl(130.0);
  b.Str(100, "PA company").Str(100, "Signer").Str(100, "PA contact");
  const int hinweise = v == 2 ? 8 : 25;
  for (int k = 0; k < hinweise; ++k) b.Str(100, "hint " + std::to_string(k + 1));
  for (int k = 0; k < 8; ++k) b.Str(100, "pa " + std::to_string(k + 1));
  for (int k = 0; k < 8; ++k) b.Str(100, "pos " + std::to_string(k));
  b.I32(130).I32(95).I32(60).I32(f.modusId);
  b.Str(255, "C:\\old.svm");
  b.Dbl(98.5).Dbl(45000.41).Dbl(f.peakMax).Dbl(45000.42).Dbl(101.5).Dbl(45000.43);
  b.I32(f.grange).I32(140).I32(1800).I32(10).I32(2);
  b.I32(f.blocks).I32(f.values);
  if (v >= 4) {
    const std::size_t copyLen = v == 4 ? 100 : 255;
    b.Str(copyLen, "kal from").Str(copyLen, "kor from").Str(copyLen, "data from");
    b.I32(3).I64(77).Dbl(45000.2).Dbl(125.0);  // COPYSTATE, SVVERSION, CalTimeVMic, CalValVMic
  }
  if (v == 4) b.Raw(8);
  if (v == 5) b.Raw(32);
  if (v >= 7) {
    b.Dbl(96.0).I32(1).I32(99).Dbl(97.0);      // LEQ120, NachKomma, MessDauerFree, LEQFull
    b.Dbl(0.7).Dbl(1.1).I32(3).I32(f.events);  // korrFlat, RD2, ForceProtId, NumSMS
  }
  if (v == 8) b.I32(5);  // RI2
  return b.Finish();
}

inline std::vector<std::uint8_t> Block(int version, int n) {
  ByteBuilder b(version <= 3);
  if (version >= 7) b.I32(40 + n).I32(-1);
  b.Dbl(125.0 + n).I32(n).Dbl(45000.5 + n).Ext(96.25 + n);
  b.Dbl(45000.0 + n).Dbl(45000.1 + n).Dbl(45000.0).Dbl(45000.05 + n).I32(n * 10);
  b.Str(100, "block " + std::to_string(n));
  return b.Finish();
}

inline std::vector<std::uint8_t> Value(int version, int n) {
  ByteBuilder b(version <= 3);
  if (version >= 7) b.I32(70 + n).I32(2);
  b.Dbl(45000.5 + n / 1440.0).I32(n).Dbl(110.0 + n).Dbl(90.0 + n).Dbl(85.0 + n);
  return b.Finish();
}

inline std::vector<std::uint8_t> Event(int n) {
  ByteBuilder b(false);
  b.Dbl(45000.9 + n).Str(100, "event " + std::to_string(n));
  return b.Finish();
}

inline std::vector<std::uint8_t> File(const OldFile& f) {
  std::vector<std::uint8_t> out = Header(f);
  auto append = [&](const std::vector<std::uint8_t>& r) {
    out.insert(out.end(), r.begin(), r.end());
  };
  for (int i = 1; i <= f.blocks; ++i) append(Block(f.version, i));
  for (int i = 1; i <= f.values; ++i) append(Value(f.version, i));
  if (f.version == 8)
    for (int i = 1; i <= f.events; ++i) append(Event(i));
  return out;
}

}  // namespace sv::test
