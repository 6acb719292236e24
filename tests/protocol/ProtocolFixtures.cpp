#include "tests/protocol/ProtocolFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <fstream>
#include <sstream>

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

void FillDinRun(TDaten& d) {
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
  d.SetHinweisText("Eintritt 25 € – keine besonderen Vorkommnisse.", 0);
  d.SetNKS(1);
  d.SetLeqFilter(0);
  d.SetCFilter(1);
  d.SetPeakWerte(2);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  d.SetLEQKurzDauer(10);
  d.SetDrawInterval(10);
  d.SetVorschrift("DIN 15905-5");
  // As the DIN preset: the rating level and the peak are required.
  d.SetForceProt(1, 2, 1);
  d.SetStartTime(At(2026, 5, 16, 20, 0, 0));
  d.SetStopTime(At(2026, 5, 16, 21, 30, 0));
  d.SetLEQmax(99.84, At(2026, 5, 16, 21, 0, 0));
  d.SetPeakMax(131.2, At(2026, 5, 16, 20, 47, 12, 250));
  d.SetLEQKmax(104.6, At(2026, 5, 16, 20, 47, 20));
  d.SetLEQ120(98.4);
  d.SetLeqFull(98.4);
  d.SetShowLeq(true);
  d.SetShowLeqK(true);
  d.SetShowPeak(true);
  d.AddBlock(Block(1, At(2026, 5, 16, 20, 0, 0), At(2026, 5, 16, 20, 30, 0), 97.46, 128.3, 0, ""));
  d.AddBlock(
      Block(2, At(2026, 5, 16, 20, 30, 0), At(2026, 5, 16, 21, 0, 0), 99.84, 131.2, 96000, ""));
  d.AddBlock(Block(3, At(2026, 5, 16, 21, 0, 0), At(2026, 5, 16, 21, 30, 0), 96.1, 125.0, 12,
                   "Delta: 5.0 %"));
  AddValues(d, At(2026, 5, 16, 20, 0, 10), 540, 10);
  d.AddSms("Exceed LCpeak");
  d.AddSms("Fall below LCpeak");
}

void FillMovingRun(TDaten& d) {
  d.SetVeranstaltung("Open Air am See");
  d.SetUnterzeichner("Max Müller");
  d.SetLEQDauer(-3600);
  d.SetKorrArt(2);
  d.SetKorrTime(At(2026, 7, 1, 19, 0, 0));
  d.SetKorrPeak(-100);
  d.SetKorrLEQ(0);
  d.SetCalArt(1);
  d.SetCalTimeVor(At(2026, 7, 1, 18, 0, 0));
  d.SetCalValVor(100.0);
  d.SetNKS(2);
  d.SetDrawInterval(10);
  d.SetStartTime(At(2026, 7, 1, 23, 0, 0));
  d.SetStopTime(At(2026, 7, 2, 1, 0, 0));
  d.SetLEQmax(95.126, At(2026, 7, 1, 23, 59, 59, 600));
  d.SetPeakMax(123.4, At(2026, 7, 1, 23, 30, 0));
  d.SetShowLeq(true);
  d.SetShowLeqK(false);
  d.SetShowPeak(true);
  AddValues(d, At(2026, 7, 1, 23, 0, 10), 720, 10);
}

void AddValues(TDaten& d, TDateTime first, int count, int intervalSeconds) {
  for (int i = 0; i < count; ++i) {
    TSaveIT5 w;
    w.id = d.GetWerteAnzahl() + 1;
    w.TimeStamp = first + static_cast<double>(i) * intervalSeconds / 86400.0;
    w.Leq = i % 100 == 50 ? 101.5 : 90 + (i % 7) * 0.5;
    w.LeqK = w.Leq + 1.25;
    w.Peak = 118 + (i % 5);
    w.ClipCount = i % 250 == 7 ? 2400 : 0;
    d.AddWert(w);
  }
}

std::filesystem::path SaveRecord(TDaten& d, const std::filesystem::path& file) {
  const FileStatus st = d.SaveToFile(file);
  EXPECT_TRUE(st.ok()) << st.error();
  return file;
}

int RunProgram(const std::vector<std::string>& args, std::string* output) {
  QProcess p;
  QStringList list;
  for (std::size_t i = 1; i < args.size(); ++i) list << QString::fromStdString(args[i]);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromStdString(args[0]), list);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (output != nullptr) *output = p.readAll().toStdString();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace sv::test
