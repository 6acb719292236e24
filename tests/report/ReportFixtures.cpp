#include "tests/report/ReportFixtures.h"

namespace sv::test {

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

namespace {
TBlockDaten5 Block(int id, TDateTime start, TDateTime end, double leq, double peak, int clips,
                   const std::string& remark) {
  TBlockDaten5 b;
  b.id = id;
  b.start = start;
  b.ende = end;
  b.leq = leq;
  b.dBCMax = peak;
  b.clipCount = clips;
  b.remark.SetUtf8(remark);
  return b;
}

}  // namespace

void FillDinRecord(TDaten& d) {
  d.SetLocationText("Stadthalle Köln", 0);
  d.SetLocationText("Großer Saal", 1);
  d.SetAdresse("Hauptstraße 12");
  d.SetPLZ("50667");
  d.SetORT("Köln");
  d.SetVeranstaltung("Rock am Ring Nachlese");
  d.SetVeranstalter("Konzertbüro West GmbH");
  d.SetZeitraum("20:00 - 21:30");
  d.SetMessFirma("Pegelmesstechnik Rhein");
  d.SetUnterzeichner("Jana Weber");
  d.SetPAKontakt("jana.weber@example.org");
  d.SetPATeam("FOH-Team Nord");
  d.SetPAText("Line-Array L/R, 2x Subwoofer", 0);
  d.SetPAText("Delay-Line ab Reihe 20", 1);
  d.SetKorrImText("Reihe 1, Mitte", 0);
  d.SetKorrEText("FOH, 25 m vor der Bühne", 0);
  d.SetKorrEText("Mikrofon 4 m hoch", 1);
  d.SetKorrArt(0);
  d.SetKorrTime(At(2026, 5, 16, 18, 42, 10, 600));
  d.SetKorrPeak(3.4);
  d.SetKorrLEQ(2.3);
  d.SetCalArt(0);
  d.SetCalText("Kalibrator Klasse 1, 94 dB / 1 kHz", 0);
  d.SetCalTimeVor(At(2026, 5, 16, 19, 30, 0));
  d.SetCalValVor(114.2);
  d.SetCalTimeNach(At(2026, 5, 16, 21, 40, 5));
  d.SetCalValNach(114.0);
  d.SetLimitText("Limiter am Summenausgang", 0);
  d.SetSoundCard("JACK: system (48000 Hz)");
  d.SetRechMax(137.25);
  d.SetHinweisText("Keine besonderen Vorkommnisse.", 0);
  d.SetHinweisText("Zugabe bis 21:32.", 2);
  d.SetNKS(1);
  d.SetLeqFilter(0);
  d.SetCFilter(1);
  d.SetPeakWerte(2);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  d.SetLEQKurzDauer(10);
  d.SetVorschrift("DIN 15905-5");
  d.SetStartTime(At(2026, 5, 16, 20, 0, 0));
  d.SetStopTime(At(2026, 5, 16, 21, 30, 0));
  d.SetLEQmax(99.84, At(2026, 5, 16, 21, 0, 0));
  d.SetPeakMax(131.2, At(2026, 5, 16, 20, 47, 12, 250));
  d.SetLEQKmax(104.6, At(2026, 5, 16, 20, 47, 20));
  d.SetLEQ120(98.4);
  d.SetLeqFull(98.4);
  d.SetSVVersion((std::int64_t{1} << 48) | (std::int64_t{0} << 32) | (2 << 16) | 17);
  d.AddBlock(Block(1, At(2026, 5, 16, 20, 0, 0), At(2026, 5, 16, 20, 30, 0), 97.46, 128.3, 0, ""));
  d.AddBlock(
      Block(2, At(2026, 5, 16, 20, 30, 0), At(2026, 5, 16, 21, 0, 0), 99.84, 131.2, 96000, ""));
  d.AddBlock(Block(3, At(2026, 5, 16, 21, 0, 0), At(2026, 5, 16, 21, 30, 0), 96.1, 125.0, 12,
                   "Delta: 5.0 %"));
  TSaveIT5 w;
  w.id = 1;
  w.TimeStamp = At(2026, 5, 16, 20, 0, 10);
  w.Leq = 95;
  w.LeqK = 95;
  w.Peak = 120;
  d.AddWert(w);
  d.AddSms("Exceed LCpeak");
  d.AddSms("Fall below LCpeak");
}

void FillMovingRecord(TDaten& d) {
  d.SetVeranstaltung("Open Air am See");
  d.SetLEQDauer(-3600);
  d.SetKorrArt(2);
  d.SetKorrTime(At(2026, 7, 1, 19, 0, 0));
  d.SetKorrPeak(-100);
  d.SetKorrLEQ(0);
  d.SetCalArt(1);
  d.SetCalTimeVor(At(2026, 7, 1, 18, 0, 0));
  d.SetCalValVor(100.0);
  d.SetNKS(2);
  d.SetStartTime(At(2026, 7, 1, 19, 0, 0));
  d.SetStopTime(At(2026, 7, 2, 0, 0, 0));
  d.SetLEQmax(95.126, At(2026, 7, 1, 23, 59, 59, 600));
  d.SetPeakMax(1234.5, At(2026, 7, 1, 22, 0, 0));
  d.SetSVVersion(0);
  d.AddBlock(Block(1, At(2026, 7, 1, 23, 0, 0), At(2026, 7, 2, 0, 0, 0), 0, 0, 0, ""));
}

}  // namespace sv::test
