// Writes a measurement file of a 24-hour run at one value per second
// (86 400 values, 48 blocks of 30 minutes) for the viewer's opening time in
// scripts/measure-program.sh:  make_day_file FILE
// The event is named "SvDayFile", so the viewer's title shows the file has
// been read.

#include <cmath>
#include <cstdio>

#include "data/TDaten.h"
#include "platform/TDateTime.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_day_file FILE\n", stderr);
    return 2;
  }
  constexpr int kValues = 86400;
  constexpr int kBlocks = 48;
  sv::TDaten d;
  const sv::TDateTime start = sv::EncodeDate(2026, 7, 4) + sv::EncodeTime(12, 0, 0);
  d.SetVeranstaltung("SvDayFile");
  d.SetDrawInterval(1);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetWarnLEQ(95);
  d.SetWarnPeak(130);
  d.SetLEQDauer(1800);
  d.SetStartTime(start);
  for (int i = 1; i <= kValues; ++i) {
    sv::TSaveIT5 v;
    v.id = i;
    v.TimeStamp = start + i / 86400.0;
    // A show's shape: the level breathes with the songs, with peaks above.
    v.Leq = 92 + 4 * std::sin(i / 240.0);
    v.LeqK = v.Leq + 3 * std::sin(i / 9.0);
    v.Peak = v.LeqK + 22 + 5 * std::sin(i / 3.0);
    d.AddWert(v);
  }
  for (int i = 1; i <= kBlocks; ++i) {
    sv::TBlockDaten5 b;
    b.id = i;
    b.leq = 94.5;
    d.AddBlock(b);
  }
  d.SetStopTime(start + 1.0);
  if (!d.SaveToFile(argv[1])) {
    std::fprintf(stderr, "make_day_file: %s could not be written\n", argv[1]);
    return 1;
  }
  return 0;
}
