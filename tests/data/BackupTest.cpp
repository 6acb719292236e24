// Crash backup files, their rotation, the restore and the crash detection,
// including a writer process killed at a random moment.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "data/BackupRestore.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "platform/SettingsStore.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Times count in days, so .5 is noon and a minute is 1/1440.
constexpr TDateTime kStart = 45000.5;
constexpr double kMinute = 1.0 / 1440.0;

// Each field follows from n alone, so a test can rebuild a record and compare it whole instead of
// keeping a copy. ValueNo(2) has ClipCount 2, Peak 110 + 14 % 13 = 111, LeqK 90 + 10 = 100 and Leq
// 85 + 6 = 91.
TSaveIT5 ValueNo(int n) {
  TSaveIT5 v;
  v.id = n;
  v.TimeStamp = kStart + n * kMinute;
  v.ClipCount = n % 3;
  v.Peak = 110.0 + (n * 7 % 13);
  v.LeqK = 90.0 + (n * 5 % 11);
  v.Leq = 85.0 + (n * 3 % 7);
  return v;
}

// Blocks of 30 minutes from the start.
TBlockDaten5 BlockNo(int n) {
  // n starts at 1. The minutes are multiplied as integers before kMinute is applied, so the end of
  // block 5 and the time stamp of value 150 are the same double, and the tests can compare such
  // times with ==.
  TBlockDaten5 b;
  b.id = n;
  b.start = kStart + (n - 1) * 30 * kMinute;
  b.ende = kStart + n * 30 * kMinute;
  b.leq = 90.0 + n;
  b.dBCMax = 120.0 + n;
  b.remark.SetUtf8("---");
  return b;
}

// A missing file counts as 0 bytes, so a size check fails with a readable number instead of
// throwing.
std::size_t FileSize(const std::filesystem::path& p) {
  std::error_code ec;
  const auto s = std::filesystem::file_size(p, ec);
  return ec ? 0 : static_cast<std::size_t>(s);
}

// Files written in quick succession can carry the same time, so tests that depend on which one is
// newer set the ages themselves.
void SetMtime(const std::filesystem::path& p, int secondsAgo) {
  std::filesystem::last_write_time(
      p, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentLanguage(kLangEnglish);
    rec.SetStartTime(kStart);
    rec.SetVeranstaltung("Festival");
    rec.SetLocationText("Main stage", 0);
    // 60 and 1800 are, in seconds, the one-minute spacing of ValueNo and the 30 minutes of
    // BlockNo; change them together.
    rec.SetDrawInterval(60);
    rec.SetLEQDauer(1800);
  }
  test::TempDir dir;
  TDaten rec;
};

TEST_F(BackupTest, StartMessungPreparesTheFolder) {
  // One name is in capitals because leftovers must be found whatever their case, also on a file
  // system that tells the cases apart.
  for (const char* name : {"werteBackup1.svb", "WERTEBACKUP2.SVB", "BlockBackup1.svb"})
    std::ofstream(dir / name) << "old";
  rec.AddWert(ValueNo(1));
  EXPECT_TRUE(rec.StartMessung(dir.path()));
  EXPECT_FALSE(rec.StartMessung(dir / "missing"));
  // Started once more after the refused folder, so that the checks below describe a successful
  // start. It must drop the value added above and clear the dirty flag.
  EXPECT_TRUE(rec.StartMessung(dir.path()));
  EXPECT_EQ(rec.GetWerteAnzahl(), 0);
  EXPECT_FALSE(rec.IsDirty());
  EXPECT_EQ(rec.BUP(), dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / "werteBackup1.svb"));
  EXPECT_FALSE(std::filesystem::exists(dir / "WERTEBACKUP2.SVB"));
  EXPECT_FALSE(std::filesystem::exists(dir / "BlockBackup1.svb"));
  // Both header files exist in full size before the first SecSave. SecSave relies on that, since
  // it does not create a missing header file.
  EXPECT_EQ(FileSize(dir / "DatenBackup1.svb"), kHeader9Size);
  EXPECT_EQ(FileSize(dir / "DatenBackup2.svb"), kHeader9Size);
}

TEST_F(BackupTest, ValueFilesAlternate) {
  rec.StartMessung(dir.path());
  for (int n = 1; n <= 3; ++n) {
    rec.AddWert(ValueNo(n));
    // Each call turns to the other file and brings it up to date with the whole record, not just
    // with the newest value. Call 3 finds one value in file 1 and leaves three there.
    EXPECT_TRUE(rec.SecSave(true)) << n;
  }
  EXPECT_EQ(FileSize(dir / "werteBackup1.svb"), 3 * kSaveIT5Size);  // calls 1 and 3
  EXPECT_EQ(FileSize(dir / "werteBackup2.svb"), 2 * kSaveIT5Size);  // call 2
  const auto bytes = ReadWholeFile(dir / "werteBackup1.svb", 1 << 20);
  ASSERT_TRUE(bytes.ok());
  for (int n = 1; n <= 3; ++n) {
    // Value files have no header of their own: record n starts at byte (n - 1) * kSaveIT5Size.
    const TSaveIT5 v = DecodeSaveIT5(std::span<const std::uint8_t, kSaveIT5Size>(
        bytes->data() + (n - 1) * kSaveIT5Size, kSaveIT5Size));
    EXPECT_TRUE(v == ValueNo(n)) << n;
  }
  // Without saveBlock only the header is written, and only when it changed.
  EXPECT_FALSE(rec.SecSave(false));
  rec.SetLEQ120(97.0);
  EXPECT_TRUE(rec.SecSave(false));
}

TEST_F(BackupTest, BlockFilesAlternateAndNeverShrink) {
  rec.StartMessung(dir.path());
  rec.AddWert(ValueNo(1));
  rec.AddBlock(BlockNo(1));
  rec.SecSave(true);  // creates block file 1 with 1 block
  EXPECT_EQ(FileSize(dir / "BlockBackup1.svb"), kBlockDaten5Size);
  rec.AddBlock(BlockNo(2));
  rec.SecSave(true);  // creates block file 2 with both blocks
  EXPECT_EQ(FileSize(dir / "BlockBackup2.svb"), 2 * kBlockDaten5Size);
  rec.AddBlock(BlockNo(3));
  rec.SecSave(true);  // appends blocks 2 and 3 to file 1
  EXPECT_EQ(FileSize(dir / "BlockBackup1.svb"), 3 * kBlockDaten5Size);

  // A block file that already holds more blocks than the record gets nothing.
  TDaten other;
  other.StartMessung(dir.path());
  {
    // Planted after StartMessung, which would have deleted it. Opening the stream empties the
    // file, so it holds exactly five blocks of zeros against the two blocks in the record.
    std::ofstream f(dir / "BlockBackup1.svb", std::ios::binary);
    f << std::string(5 * kBlockDaten5Size, '\0');
  }
  other.AddBlock(BlockNo(1));
  other.AddBlock(BlockNo(2));
  other.SecSave(true);
  EXPECT_EQ(FileSize(dir / "BlockBackup1.svb"), 5 * kBlockDaten5Size);
}

TEST_F(BackupTest, FailedKindIsRetriedWithTheOtherFile) {
  rec.StartMessung(dir.path());
  rec.AddWert(ValueNo(1));
  // Value file 1 cannot be opened: a folder stands in its place.
  std::filesystem::create_directory(dir / "werteBackup1.svb");
  // The first call is due for file 1 and fails on the folder. The second goes to file 2, which is
  // still empty and therefore receives both values, so the failure costs no data.
  EXPECT_FALSE(rec.SecSave(true));
  rec.AddWert(ValueNo(2));
  EXPECT_TRUE(rec.SecSave(true));
  EXPECT_EQ(FileSize(dir / "werteBackup2.svb"), 2 * kSaveIT5Size);
  // A header backup that is gone is not recreated; the flag stays set.
  std::filesystem::remove(dir / "DatenBackup1.svb");
  std::filesystem::remove(dir / "DatenBackup2.svb");
  rec.SetLEQ120(90.0);
  EXPECT_FALSE(rec.SecSave(false));
  EXPECT_TRUE(rec.IsDirty());
}

TEST_F(BackupTest, PartialRecordLeftByAFailedWriteIsOverwritten) {
  rec.StartMessung(dir.path());
  rec.AddWert(ValueNo(1));
  rec.SecSave(true);  // file 1: 1 value
  // This call has nothing new to store, but it fills file 2 and makes file 1 the next one due,
  // which is the file damaged below.
  rec.SecSave(true);  // file 2: 1 value
  {
    std::ofstream f(dir / "werteBackup1.svb", std::ios::binary | std::ios::app);
    f << "cut";  // a record cut short
  }
  rec.AddWert(ValueNo(2));
  // The write has to start after the last whole record, at 1 * kSaveIT5Size, and so cover the 3
  // stray bytes. Written at the end of the file instead, value 2 and those after it would be
  // shifted by 3 bytes and decode wrongly.
  rec.SecSave(true);
  EXPECT_EQ(FileSize(dir / "werteBackup1.svb"), 2 * kSaveIT5Size);
}

TEST_F(BackupTest, ExamineAndRestoreAddsTheTailBlock) {
  rec.StartMessung(dir.path());
  // 5 complete blocks of 30 values and 12 values after them.
  for (int n = 1; n <= 162; ++n) {
    rec.AddWert(ValueNo(n));
    if (n % 30 == 0) rec.AddBlock(BlockNo(n / 30));
    rec.SecSave(true);
  }
  // The file of each kind that holds everything becomes the newer one.
  std::filesystem::path blockFile;
  // After 162 alternating calls value file 2 holds one value more than file 1. On equal sizes file
  // 1 is taken as the full one. BlockBackup must stay last in the list, because blockFile keeps
  // the path of the last kind for the checks further down.
  for (const auto& kind : {"DatenBackup", "werteBackup", "BlockBackup"}) {
    const auto f1 = dir / (std::string(kind) + "1.svb");
    const auto f2 = dir / (std::string(kind) + "2.svb");
    const bool firstIsFull = FileSize(f1) >= FileSize(f2);
    SetMtime(firstIsFull ? f2 : f1, 20);
    SetMtime(firstIsFull ? f1 : f2, 10);
    blockFile = firstIsFull ? f1 : f2;
  }
  EXPECT_EQ(FileSize(blockFile), 5 * kBlockDaten5Size);

  const FormatSettings fs = FormatSettings::English();
  const BackupFolderInfo info = ExamineBackupFolder(dir.path(), fs, kLangEnglish);
  ASSERT_TRUE(info.okVisible);
  EXPECT_EQ(info.restoreDir, dir.path());
  EXPECT_EQ(
      info.infoText.rfind("Festival\r\n\r\nMain stage\r\n" + GetLangText(723, kLangEnglish) + ":" +
                              FormatDateTime(kStart, fs) + "\r\n" + GetLangText(815, kLangEnglish),
                          0),
      0u)
      << info.infoText;

  ScriptedNotices notices;
  const auto target = dir / "restored.svm";
  ASSERT_TRUE(RestoreBackup(info, target, &notices, kLangEnglish).ok());
  ASSERT_EQ(notices.Log().size(), 1u);
  EXPECT_EQ(notices.Log()[0].caption, GetLangText(812, kLangEnglish));

  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(target, false));
  EXPECT_EQ(back.GetSaveName(), target.string());
  ASSERT_EQ(back.GetWerteAnzahl(), 162);
  ASSERT_EQ(back.GetNumBlocks(), 6);
  // The restore closes the 12 minutes after block 5 with a block of its own. It sits at index 5
  // and runs from minute 150 to the last value at minute 162.
  const TBlockDaten5 tail = back.GetBlock(5);
  EXPECT_EQ(tail.id, 5);
  EXPECT_EQ(tail.start, BlockNo(5).ende);
  EXPECT_EQ(tail.ende, ValueNo(162).TimeStamp);
  double peak = 0, leq = 0;
  int clips = 0;
  // These 13 values take the Peak pattern through all its remainders, so the maximum is 110 + 12 =
  // 122. Leq reaches 85 + 6 = 91, and the clips add up to four times 0 + 1 + 2, which is 12.
  for (int n = 150; n <= 162; ++n) {  // value 150 is stamped at the end of block 5
    peak = std::max(peak, ValueNo(n).Peak);
    leq = std::max(leq, ValueNo(n).Leq);
    clips += ValueNo(n).ClipCount;
  }
  EXPECT_EQ(tail.dBCMax, peak);
  EXPECT_EQ(tail.leq, leq);
  EXPECT_EQ(tail.clipCount, clips);
  EXPECT_EQ(back.GetHeader().STOP, ValueNo(162).TimeStamp);
  double lv, pv, kv;
  TDateTime lt, pt, kt;
  back.GetMaxData(lv, pv, kv, lt, pt, kt);
  EXPECT_EQ(lv, 91.0);  // 85 + 6, first reached at n = 2
  EXPECT_EQ(lt, ValueNo(2).TimeStamp);
  // The restore leaves one event in the record that names the block file it used.
  ASSERT_EQ(back.GetSmsCount(), 1);
  EXPECT_EQ(back.GetSms(0).meldung.Utf8(),
            GetLangText(866, kLangEnglish) + " " + blockFile.string());
}

TEST_F(BackupTest, ExamineWithMissingOrOldFiles) {
  const FormatSettings fs = FormatSettings::English();
  BackupFolderInfo info = ExamineBackupFolder(dir.path(), fs, kLangEnglish);
  EXPECT_FALSE(info.okVisible);
  EXPECT_EQ(info.infoText, GetLangText(817, kLangEnglish));

  rec.StartMessung(dir.path());
  // Headers alone are not enough: with no value stored yet, the folder is refused with a different
  // text than an empty one.
  info = ExamineBackupFolder(dir.path(), fs, kLangEnglish);
  EXPECT_FALSE(info.okVisible);
  EXPECT_TRUE(info.restoreDir.empty());
  EXPECT_EQ(info.infoText, GetLangText(816, kLangEnglish));

  // Only value file 2: the restore uses it.
  rec.AddWert(ValueNo(1));
  rec.AddWert(ValueNo(2));
  rec.SecSave(true);
  // After the single SecSave the values are in file 1 only. Renaming it leaves no file 1, which
  // the examination reports as time 0.
  std::filesystem::rename(dir / "werteBackup1.svb", dir / "werteBackup2.svb");
  info = ExamineBackupFolder(dir.path(), fs, kLangEnglish);
  ASSERT_TRUE(info.okVisible);
  EXPECT_EQ(info.timeW1, 0.0);
  ASSERT_TRUE(RestoreBackup(info, dir / "r.svm", nullptr, kLangEnglish).ok());
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(dir / "r.svm", false));
  EXPECT_EQ(back.GetWerteAnzahl(), 2);

  // A header of another version cannot be restored.
  {
    // Opened for reading and writing, the file keeps its content and only its first byte, part of
    // the version number, changes. Both header files need this, or one with the right version
    // would remain.
    std::fstream f(dir / "DatenBackup1.svb", std::ios::in | std::ios::out | std::ios::binary);
    f.put(8);
  }
  {
    std::fstream f(dir / "DatenBackup2.svb", std::ios::in | std::ios::out | std::ios::binary);
    f.put(8);
  }
  info = ExamineBackupFolder(dir.path(), fs, kLangEnglish);
  EXPECT_FALSE(info.okVisible);
  EXPECT_EQ(info.infoText, GetLangText(867, kLangEnglish));
}

TEST_F(BackupTest, CrashDetectionMovesTheFilesIntoNumberedFolders) {
  const auto data = dir / "data";
  const auto user = dir / "user";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(user);
  MemorySettingsStore settings;
  const std::string key = "Software\\Orvant Soft\\Sonvera2019";
  const TDateTime today = EncodeDate(2026, 3, 7);

  // No crash: recording ended normally.
  rec.StartMessung(data);
  rec.AddWert(ValueNo(1));
  rec.SecSave(true);
  // The flag decides, not the files: backups are present here, yet with 0 stored nothing is moved.
  // The result is then ok but holds no folder, which differs from a failure.
  settings.WriteInteger(key, "Messung", 0);
  auto r = DetectCrashAndSecureBackups(data, user, settings, key, today);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());

  for (int round = 1; round <= 2; ++round) {
    // The start has to be repeated in each round, because the previous detection moved the header
    // files away. Both rounds use the same day, so the second folder must get the next number,
    // 0002.
    rec.StartMessung(data);
    rec.AddWert(ValueNo(1));
    rec.AddBlock(BlockNo(1));
    rec.SecSave(true);
    if (round == 1) {
      settings.WriteInteger(key, "Messung", 1);
    } else {
      settings.DeleteValue(key, "Messung");  // missing counts as a crash
    }
    r = DetectCrashAndSecureBackups(data, user, settings, key, today);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ(r->value().filename().string(), "Backup_2026_03_07_000" + std::to_string(round));
    EXPECT_TRUE(std::filesystem::exists(r->value() / "DatenBackup1.svb"));
    EXPECT_TRUE(std::filesystem::exists(r->value() / "werteBackup1.svb"));
    EXPECT_TRUE(std::filesystem::exists(r->value() / "BlockBackup1.svb"));
    EXPECT_FALSE(std::filesystem::exists(data / "DatenBackup1.svb"));
    // The detection clears the flag, so the same crash is not reported again at the next start.
    // The default of -1 would show a value that was not written at all.
    EXPECT_EQ(settings.ReadInteger(key, "Messung", -1), 0);
  }
}

TEST_F(BackupTest, EndMessungSavesAndMakesTheFileReadOnly) {
  const auto file = dir / "run.svm";
  rec.SetSaveName(file.string());
  rec.AddWert(ValueNo(1));
  ASSERT_TRUE(rec.EndMessung());
  EXPECT_TRUE(IsReadOnly(file));
  const auto size = FileSize(file);
  // Already read-only: not written again.
  rec.AddWert(ValueNo(2));
  // The call still succeeds although value 2 is not saved; a rewrite would show up as a larger
  // file.
  EXPECT_TRUE(rec.EndMessung());
  EXPECT_EQ(FileSize(file), size);
}

// A writer killed while it writes the second value file leaves that file
// the newer one but holding fewer whole records than the first: the restore
// takes the file with more records, so no stored value is lost.
TEST_F(BackupTest, RestoreTakesTheValueFileWithMoreRecordsOverTheNewerOne) {
  rec.StartMessung(dir.path());
  for (int n = 1; n <= 3; ++n) {
    rec.AddWert(ValueNo(n));
    ASSERT_TRUE(rec.SecSave(true)) << n;
  }
  // werteBackup1 holds values 1-3, werteBackup2 values 1-2; the second is cut
  // inside its first record and written last.
  std::filesystem::resize_file(dir / "werteBackup2.svb", kSaveIT5Size / 2);
  SetMtime(dir / "werteBackup1.svb", 30);
  SetMtime(dir / "werteBackup2.svb", 5);
  const BackupFolderInfo info =
      ExamineBackupFolder(dir.path(), FormatSettings::English(), kLangEnglish);
  ASSERT_TRUE(info.okVisible) << info.infoText;
  ASSERT_TRUE(RestoreBackup(info, dir / "restored.svm", nullptr, kLangEnglish).ok());
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(dir / "restored.svm", false));
  ASSERT_EQ(back.GetWerteAnzahl(), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(back.GetWert(n - 1) == ValueNo(n)) << n;
}

// A child process records and backs up as fast as it can; the test kills it
// with SIGKILL at a random moment and restores from what it left.
TEST_F(BackupTest, WriterKilledAtARandomMomentLeavesARestorableFolder) {
  // The fixed seed repeats the same delays in every run, but how far the child gets in that time
  // still depends on the machine.
  std::mt19937 rng(20260307);
  std::uniform_int_distribution<int> delayUs(0, 40000);
  for (int round = 0; round < 12; ++round) {
    test::TempDir folder;
    // The child sends one byte through this pipe after its first SecSave. Without that wait it
    // could be killed before any value is stored, and the check for at least one value would fail.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      TDaten child;
      child.SetStartTime(kStart);
      child.SetDrawInterval(60);
      child.SetLEQDauer(1800);
      child.StartMessung(folder.path());
      for (int n = 1;; ++n) {
        // Past 4000 values the record stops growing while SecSave keeps running. The loop has no
        // exit, so the child never returns into the test code, where it would run the clean-up of
        // the parent's objects, such as deleting the folder.
        if (n <= 4000) {
          child.AddWert(ValueNo(n));
          if (n % 30 == 0) child.AddBlock(BlockNo(n / 30));
        }
        child.SecSave(true);
        if (n == 1) {
          const char c = 1;
          if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        }
      }
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own write end, so if the child dies early this read returns 0 and
    // the assertion fails instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Once waitpid has returned, nothing writes to the folder any more. This check makes sure the
    // kill ended the child, not its own _exit(2).
    ASSERT_TRUE(WIFSIGNALED(status));

    const BackupFolderInfo info =
        ExamineBackupFolder(folder.path(), FormatSettings::English(), kLangEnglish);
    ASSERT_TRUE(info.okVisible) << "round " << round << ": " << info.infoText;
    const auto target = folder / "restored.svm";
    ASSERT_TRUE(RestoreBackup(info, target, nullptr, kLangEnglish).ok()) << round;
    TDaten back;
    ASSERT_TRUE(back.LoadFromFile(target, false)) << round;
    const int n = back.GetWerteAnzahl();
    ASSERT_GE(n, 1);
    // The restored values must be an unbroken run from value 1, without gaps or half-written
    // records.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(back.GetWert(i) == ValueNo(i + 1)) << round << " " << i;
    const int blocks = back.GetNumBlocks();
    // The last block is left out, because it may be the one the restore adds for the values after
    // the last complete block, which does not match BlockNo.
    for (int i = 0; i + 1 < blocks; ++i)
      ASSERT_TRUE(back.GetBlock(i) == BlockNo(i + 1)) << round << " block " << i;
  }
}

}  // namespace
}  // namespace sv
