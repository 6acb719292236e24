// The crash backup of a run's events: two alternating files, only appended
// to; a restore puts the events back with their own times, before its own.

#include "data/EventBackup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/BackupRestore.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "platform/SettingsStore.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

TSMS Event(TDateTime t, const std::string& text) {
  TSMS e;
  e.zeitpunkt = t;
  e.meldung.SetUtf8(text);
  return e;
}

std::uintmax_t Size(const std::filesystem::path& p) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

TEST(EventBackup, AlternatesAndWritesWhatEachFileLacks) {
  test::TempDir dir;
  TDaten d;
  EventBackup b;
  b.Start(dir.path());
  for (int i = 0; i < 3; ++i) {
    d.AddSmsRecord(Event(46158.5 + i, "e" + std::to_string(i)));
    ASSERT_TRUE(b.Save(d));
  }
  // Calls 1 and 3 wrote file 1, call 2 file 2.
  EXPECT_EQ(Size(dir / kSmsBackupName[0]), 3 * kSmsSize);
  EXPECT_EQ(Size(dir / kSmsBackupName[1]), 2 * kSmsSize);
  const std::vector<TSMS> back = ReadEventBackup(dir.path());
  ASSERT_EQ(back.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back[static_cast<std::size_t>(i)], d.GetSms(i));

  // A record cut short by a crash is dropped; the other file then wins.
  std::filesystem::resize_file(dir / kSmsBackupName[0], 2 * kSmsSize + 50);
  EXPECT_EQ(ReadEventBackup(dir.path()).size(), 2u);

  // A new run starts without the old run's events.
  TDaten next;
  next.StartMessung(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / kSmsBackupName[0]));
  EXPECT_FALSE(std::filesystem::exists(dir / kSmsBackupName[1]));
  EXPECT_TRUE(ReadEventBackup(dir.path()).empty());
}

TEST(EventBackup, ARestoreKeepsTheEventsWithTheirTimesBeforeItsOwn) {
  SetCurrentLanguage(kLangEnglish);
  test::TempDir dir;
  TDaten d;
  d.SetStartTime(46158.5);
  d.StartMessung(dir.path());
  EventBackup b;
  b.Start(dir.path());
  for (int i = 1; i <= 6; ++i) {
    TSaveIT5 v;
    v.id = i;
    v.TimeStamp = 46158.5 + i / 1440.0;
    v.Leq = 90;
    d.AddWert(v);
    if (i % 2 == 0) d.AddSmsRecord(Event(v.TimeStamp + 1e-7, "Exceed LCpeak " + std::to_string(i)));
    d.SecSave(true);
    ASSERT_TRUE(b.Save(d));
  }
  const BackupFolderInfo info =
      ExamineBackupFolder(dir.path(), FormatSettings::English(), kLangEnglish);
  ASSERT_TRUE(RestoreBackup(info, dir / "r.svm", nullptr, kLangEnglish));
  TDaten r;
  ASSERT_TRUE(r.LoadFromFile(dir / "r.svm", false));
  ASSERT_EQ(r.GetSmsCount(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.GetSms(i), d.GetSms(i));
  EXPECT_EQ(r.GetSms(3).meldung.Utf8().rfind(GetLangText(866, kLangEnglish) + " ", 0), 0u);
}

TEST(EventBackup, ACrashAtStartMovesTheEventBackupsWithTheOthers) {
  test::TempDir dir;
  const auto data = dir / "data";
  std::filesystem::create_directories(data);
  for (const char* name :
       {kDatenBackupName[0], kWerteBackupName[0], kSmsBackupName[0], kSmsBackupName[1]})
    std::ofstream(data / name) << "x";
  MemorySettingsStore settings;
  auto moved = DetectCrashAndSecureBackups(data, dir.path(), settings, "Software/Test",
                                           EncodeDate(2026, 5, 16));
  ASSERT_TRUE(moved) << moved.error();
  ASSERT_TRUE(moved->has_value());
  EXPECT_TRUE(std::filesystem::exists(**moved / kSmsBackupName[0]));
  EXPECT_TRUE(std::filesystem::exists(**moved / kSmsBackupName[1]));
  EXPECT_FALSE(std::filesystem::exists(data / kSmsBackupName[0]));
}

}  // namespace
}  // namespace sv
