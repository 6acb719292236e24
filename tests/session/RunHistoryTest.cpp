// Every run the program records writes its second-by-second history while
// it runs: beside the crash backup during the run, beside the file that
// holds the run at its end (the saved file, else the emergency copy, else it
// stays for the next start to secure with the backups), and a history that
// cannot be written is told once without stopping the run. The watched
// regulations' rows come with every live set.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/core/LiveRegulations.h"
#include "app/core/ProgramFolders.h"
#include "app/core/RunHistory.h"
#include "data/FileAccess.h"
#include "history/HistoryBackup.h"
#include "history/HistoryFile.h"
#include "tests/data/ScopedTmpfs.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";
// 2026-06-01 20:00:00 in Berlin, the rig's start.
constexpr std::int64_t kStart = 1780336800;

struct Second {
  std::int64_t t = 0;
  double la = 0, lc = 0;
};

struct History {
  std::map<std::string, std::string> run;
  std::vector<Second> seconds;
};

// Read back with SQLite itself, read-only (also while it is written).
History Read(const fs::path& file) {
  History h;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return h;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM run", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW)
      h.run[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  }
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, "SELECT t, la, lc FROM second ORDER BY t", -1, &st, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW)
      h.seconds.push_back({sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1),
                           sqlite3_column_double(st, 2)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return h;
}

void StartInto(SessionRig& rig, const fs::path& target) {
  ASSERT_EQ(rig.StartInto(target), MeasurementSession::StartResult::Started);
}

void StopByTheOperator(SessionRig& rig) {
  rig.StopByTheOperator();
  ASSERT_FALSE(rig.session->MeasurementRunning());
}

fs::path BaseHistory(const SessionRig& rig) {
  return history::HistoryBackupPath(rig.Folder() / "base");
}

// Every second of the tone, in order, without a gap, inside the run.
void ExpectTheRunsSeconds(const History& h, int runSeconds) {
  ASSERT_GE(static_cast<int>(h.seconds.size()), runSeconds - 2);
  EXPECT_LE(static_cast<int>(h.seconds.size()), runSeconds);
  for (std::size_t i = 0; i < h.seconds.size(); ++i) {
    const Second& s = h.seconds[i];
    EXPECT_GE(s.t, kStart);
    EXPECT_LE(s.t, kStart + runSeconds - 1);
    if (i > 0) EXPECT_EQ(s.t, h.seconds[i - 1].t + 1);
    EXPECT_NEAR(s.la, SessionRig::ToneLevel(0.01), 0.05) << s.t;
    EXPECT_NEAR(s.lc, SessionRig::ToneLevel(0.01), 0.05) << s.t;
  }
}

TEST(RunHistory, WrittenBesideTheCrashBackupAndMovedBesideTheFileAtTheEnd) {
  SessionRig rig;
  const fs::path target = rig.UserFolder() / "run.svm";
  StartInto(rig, target);
  rig.Run(20, 0.01);
  // Committed by the writer's own thread: visible from outside during the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  History during;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(BaseHistory(rig))) {
      during = Read(BaseHistory(rig));
      if (during.seconds.size() >= 15) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(during.seconds.size(), 15u);
  EXPECT_EQ(during.run["measurement_file"], "run.svm");
  rig.Run(45, 0.01);
  StopByTheOperator(rig);

  ASSERT_TRUE(rig.session->LastRunSave().saved);
  const fs::path beside = rig.UserFolder() / "run.sqlite";
  ASSERT_TRUE(fs::exists(beside));
  EXPECT_FALSE(fs::exists(beside.string() + "-wal"));
  EXPECT_FALSE(fs::exists(BaseHistory(rig)));
  const History h = Read(beside);
  ExpectTheRunsSeconds(h, 65);
  EXPECT_EQ(h.run.at("format"), "sv2019-history 1");
  EXPECT_EQ(h.run.at("timezone"), "Europe/Berlin");
  EXPECT_EQ(h.run.at("start"), "2026-06-01T20:00:00+02:00");
  EXPECT_EQ(h.run.at("sample_rate"), "48000");
  EXPECT_EQ(h.run.at("weighting"), "fixed");
  EXPECT_EQ(h.run.at("calibration_db"), "140");
  EXPECT_EQ(h.run.at("korr_leq_db"), "0");
  EXPECT_EQ(h.run.at("korr_peak_db"), "0");
  EXPECT_EQ(h.run.at("measurement_file"), "run.svm");
  EXPECT_FALSE(h.run.at("preset").empty());
  // As the file, read-only when the operator asks for finished files so.
  EXPECT_EQ(fs::status(beside).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST(RunHistory, AFailedSaveGivesItToTheEmergencyCopyThatHoldsTheRun) {
  ScopedTmpfs disk("4k", false);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  SessionRig rig;
  StartInto(rig, disk / "run.svm");
  rig.Run(12, 0.01);
  StopByTheOperator(rig);
  const auto& save = rig.session->LastRunSave();
  ASSERT_FALSE(save.saved);
  ASSERT_EQ(save.emergencyCopy, rig.UserFolder() / "Notstop0.svm");
  const History h = Read(rig.UserFolder() / "Notstop0.sqlite");
  ExpectTheRunsSeconds(h, 12);
  EXPECT_EQ(h.run.at("measurement_file"), "Notstop0.svm");
  EXPECT_FALSE(fs::exists(disk / "run.sqlite"));
  EXPECT_FALSE(fs::exists(BaseHistory(rig)));
}

TEST(RunHistory, AForcedEndsEmergencyCopyHasItToo) {
  SessionRig rig;
  StartInto(rig, rig.UserFolder() / "run.svm");
  rig.Run(8, 0.01);
  rig.session->stopMessung(2);
  const auto& save = rig.session->LastRunSave();
  ASSERT_TRUE(save.saved);
  ASSERT_FALSE(save.emergencyCopy.empty());
  const History main = Read(rig.UserFolder() / "run.sqlite");
  const History copy = Read(history::HistoryPathFor(save.emergencyCopy));
  ExpectTheRunsSeconds(main, 8);
  EXPECT_EQ(copy.seconds.size(), main.seconds.size());
}

TEST(RunHistory, InNoFileItStaysForTheNextStartWhichSecuresAndRestoresIt) {
  SessionRig rig;
  StartInto(rig, rig.UserFolder() / "run.svm");
  // Long enough for the crash backup's first write.
  rig.Run(70, 0.01);
  SetInjectedWriteErrorForTests(ENOSPC);
  rig.session->stopMessung(2);
  SetInjectedWriteErrorForTests(0);
  ASSERT_FALSE(rig.session->LastRunSave().saved);
  ASSERT_TRUE(rig.session->LastRunSave().emergencyCopy.empty());
  ASSERT_TRUE(fs::exists(BaseHistory(rig)));
  EXPECT_FALSE(fs::exists(BaseHistory(rig).string() + "-wal"));
  const std::size_t rows = Read(BaseHistory(rig)).seconds.size();
  EXPECT_GE(rows, 68u);

  ProgramFolders folders = rig.session->Folders();
  const auto offer = PrepareRestoreOffer(folders, rig.store, EncodeDate(2026, 6, 2), true);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_FALSE(offer->backupFolder.empty());
  EXPECT_TRUE(offer->historyProblem.empty()) << offer->historyProblem;
  EXPECT_FALSE(fs::exists(BaseHistory(rig)));
  ASSERT_TRUE(fs::exists(history::HistoryBackupPath(offer->backupFolder)));
  const fs::path restored = rig.UserFolder() / "restored.svm";
  const auto put = history::RestoreHistoryBackup(offer->backupFolder, restored);
  ASSERT_TRUE(put) << put.error();
  EXPECT_TRUE(*put);
  EXPECT_EQ(Read(rig.UserFolder() / "restored.sqlite").seconds.size(), rows);
}

TEST(RunHistory, AHistoryThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  SessionRig rig;
  // A folder (not empty) where the history's file would be.
  fs::create_directories(BaseHistory(rig));
  std::ofstream(BaseHistory(rig) / "keep") << "x";
  StartInto(rig, rig.UserFolder() / "run.svm");
  rig.Run(15, 0.01);
  StopByTheOperator(rig);
  EXPECT_TRUE(rig.session->LastRunSave().saved);
  EXPECT_FALSE(fs::exists(rig.UserFolder() / "run.sqlite"));
  int told = 0;
  for (const auto& e : rig.view.events) told += e.text.find("history") != std::string::npos;
  EXPECT_EQ(told, 1);
}

TEST(RunHistory, WatchedRulesAddTheirRowsToEveryLiveSetOfTheRun) {
  SessionRig rig;
  // An id the program does not know is passed over.
  rig.store.WriteString(kKey, "WatchedRules", "din-15905-5, no-such-rule,who-2022");
  // Nothing is watched while no run records.
  rig.Run(1, 0.01);
  EXPECT_TRUE(rig.session->Live().rows.empty());
  StartInto(rig, rig.UserFolder() / "run.svm");
  rig.Run(30, 0.01);
  const std::vector<LiveRow>& rows = rig.session->Live().rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].criterion, "LAeq 30 min");
  EXPECT_EQ(rows[1].criterion, "LCpeak");
  EXPECT_EQ(rows[2].criterion, "LAeq 15 min moving");
  EXPECT_NEAR(rows[0].value, SessionRig::ToneLevel(0.01), 0.05);
  EXPECT_NEAR(rows[2].value, SessionRig::ToneLevel(0.01), 0.05);
  for (const LiveRow& r : rows) {
    EXPECT_EQ(r.state, 0) << r.criterion;
    EXPECT_TRUE(r.allowanceKnown);
    EXPECT_GT(r.remaining, r.value) << r.criterion;
  }
  // What the web page gets of them is the same rows.
  EXPECT_EQ(FormatLiveRow(rows[0], '.').value, fmt::format("{:.1f}", SessionRig::ToneLevel(0.01)));
  StopByTheOperator(rig);
  rig.Run(1, 0.01);
  EXPECT_TRUE(rig.session->Live().rows.empty());
}

}  // namespace
}  // namespace sv::test
