#include "tests/protocol/ProtocolFixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cmath>
#include <fstream>
#include <sstream>

namespace sv::test {

void FillDinRun(TDaten& d) {
  FillDinRecord(d);
  // Remarks with the euro sign, as the printed pages must show it.
  d.SetHinweisText("Eintritt 25 € – keine besonderen Vorkommnisse.", 0);
  d.SetHinweisText("", 2);
  // As the DIN preset: the rating level and the peak are required.
  d.SetForceProt(1, 2, 1);
  d.SetDrawInterval(10);
  d.SetShowLeq(true);
  d.SetShowLeqK(true);
  d.SetShowPeak(true);
  d.ClearWerte();
  AddValues(d, At(2026, 5, 16, 20, 0, 10), 540, 10);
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

void FillDayRun(TDaten& d) {
  FillDinRun(d);
  d.ClearWerte();
  d.ClearBlock();
  const TDateTime start = At(2026, 5, 16, 12, 0, 0);
  d.SetStartTime(start);
  d.SetStopTime(start + 1.0);
  d.SetZeitraum("12:00 - 12:00");
  for (int i = 0; i < 25; ++i)
    d.SetHinweisText("Hinweis " + std::to_string(i + 1) + ": Pegel an der Bühne geprüft", i);
  for (int i = 0; i < 48; ++i) {
    TBlockDaten5 b;
    b.id = i + 1;
    b.start = start + i / 48.0;
    b.ende = start + (i + 1) / 48.0;
    b.leq = i == 3 ? 100.2 : i == 29 ? 99.06 : i == 11 ? 99.04 : 94 + (i % 5) * 0.5;
    b.dBCMax = i == 29 ? 135.2 : 125 + (i % 4);
    b.remark.SetUtf8("---");
    d.AddBlock(b);
  }
  d.SetLEQmax(100.2, start + 4 / 48.0);
  d.SetPeakMax(135.2, start + 29.5 / 48.0);
  // Music-like values: the running Leq settling on its block's Leq, the
  // short-term Leq and the peak moving around it.
  for (int i = 0; i < 8640; ++i) {
    const TBlockDaten5 b = d.GetBlock(i / 180);
    const int k = i % 180;
    TSaveIT5 w;
    w.id = i + 1;
    w.TimeStamp = start + (i + 1) * 10 / 86400.0;
    w.Leq = b.leq + (k == 179 ? 0.0 : 2.0 * std::exp(-k / 40.0) * std::sin(k * 0.7));
    w.LeqK = b.leq + 3.5 * std::sin(i * 0.13) + ((i * 37) % 11 - 5) * 0.4;
    w.Peak = i == 29 * 180 + 90 ? 135.2 : w.LeqK + 24 + (i % 13) * 0.3;
    w.ClipCount = i % 997 == 5 ? 4800 : 0;
    d.AddWert(w);
  }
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

int RunProgram(const std::vector<std::string>& args, std::string* output,
               const std::vector<std::pair<std::string, std::string>>& environment) {
  QProcess p;
  if (!environment.empty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    p.setProcessEnvironment(env);
  }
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
