// The end of a run writes its measurement file once; a target that cannot
// take it leaves no empty file, and the operator is told which one
// emergency copy holds the run (or that only the crash backup does).

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/core/MeasurementSession.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "tests/data/ScopedTmpfs.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

int Notstops(const fs::path& dir) {
  int n = 0;
  // The measurement files only (each has its history beside it).
  for (const auto& f : Entries(dir))
    n += f.filename().string().rfind("Notstop", 0) == 0 && f.extension() == ".svm";
  return n;
}

void StartInto(SessionRig& rig, const fs::path& target) {
  ASSERT_EQ(rig.StartInto(target), MeasurementSession::StartResult::Started);
}

void StopByTheOperator(SessionRig& rig) {
  rig.StopByTheOperator();
  ASSERT_FALSE(rig.session->MeasurementRunning());
}

TEST(SaveAtRunEnd, TheTargetIsWrittenOnlyWhenTheRunEnds) {
  SessionRig rig;
  const fs::path target = rig.UserFolder() / "run.svm";
  StartInto(rig, target);
  rig.Run(65, 0.01);
  // A run killed now leaves no empty measurement file behind.
  EXPECT_FALSE(fs::exists(target));
  StopByTheOperator(rig);
  const auto& save = rig.session->LastRunSave();
  EXPECT_TRUE(save.saved);
  EXPECT_EQ(save.file, target);
  EXPECT_TRUE(save.emergencyCopy.empty());
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(target, false));
  EXPECT_GT(back.GetWerteAnzahl(), 0);
  EXPECT_EQ(Notstops(rig.UserFolder()), 0);
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 0);
}

TEST(SaveAtRunEnd, AFullTargetFolderKeepsTheRunInOneEmergencyCopy) {
  ScopedTmpfs disk("4k", false);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  SessionRig rig;
  const fs::path target = disk / "run.svm";
  StartInto(rig, target);
  rig.Run(65, 0.01);
  EXPECT_FALSE(fs::exists(target));
  StopByTheOperator(rig);

  const auto& save = rig.session->LastRunSave();
  EXPECT_FALSE(save.saved);
  EXPECT_EQ(save.target, target);
  EXPECT_FALSE(save.failure.empty());
  EXPECT_EQ(save.emergencyCopy, rig.UserFolder() / "Notstop0.svm");
  // No empty or temporary file on the full disk, one copy of the run.
  EXPECT_TRUE(Entries(disk.path()).empty());
  EXPECT_EQ(Notstops(rig.UserFolder()), 1);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(save.emergencyCopy, false));
  EXPECT_GT(back.GetWerteAnzahl(), 0);
  // The operator was offered the file dialog, then told where the run is.
  EXPECT_EQ(rig.op.fileRequests.size(), 10u);
  ASSERT_FALSE(rig.op.notices.empty());
  const auto& last = rig.op.notices.back();
  EXPECT_EQ(last.kind, NoticeKind::Error);
  EXPECT_EQ(last.caption, GetLangText(918));
  EXPECT_NE(last.text.find(target.string()), std::string::npos) << last.text;
  EXPECT_NE(last.text.find(save.emergencyCopy.string()), std::string::npos) << last.text;
  // The copy holds the run: nothing is left to restore.
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 0);
}

TEST(SaveAtRunEnd, WithoutAnyCopyTheRunStaysMarkedForTheRestore) {
  SessionRig rig;
  const fs::path target = rig.UserFolder() / "run.svm";
  StartInto(rig, target);
  rig.Run(30, 0.01);
  // Every write fails from here on, the emergency copy's too.
  SetInjectedWriteErrorForTests(ENOSPC);
  rig.session->stopMessung(2);
  SetInjectedWriteErrorForTests(0);
  const auto& save = rig.session->LastRunSave();
  EXPECT_FALSE(save.saved);
  EXPECT_TRUE(save.emergencyCopy.empty());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(Notstops(rig.UserFolder()), 0);
  ASSERT_FALSE(rig.op.notices.empty());
  EXPECT_NE(rig.op.notices.back().text.find((rig.Folder() / "base").string()), std::string::npos)
      << rig.op.notices.back().text;
  // The next start secures the crash backup before a new run writes there.
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 2);
  ASSERT_FALSE(rig.session->EventList().empty());
}

}  // namespace
}  // namespace sv::test
