#include <gtest/gtest.h>

#include <fstream>

#include "app/core/ProgramFolders.h"
#include "app/core/ProgramSettings.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// Creates or overwrites the file. The folder must exist already, since a stream does not create
// one and a failure goes unreported here.
void Touch(const fs::path& file, const std::string& content = "x") {
  std::ofstream(file, std::ios::binary) << content;
}

class ProgramFoldersTest : public ::testing::Test {
 protected:
  // Declared before provider, whose initialiser uses it; members are initialised in the order of
  // declaration.
  test::TempDir tmp;
  FixedFolderProvider provider{tmp / "appdata", tmp / "docs", tmp / "prog"};
};

TEST_F(ProgramFoldersTest, FoldersLieTwoLevelsDeepAndAreCreated) {
  auto f = MakeProgramFolders(provider);
  ASSERT_TRUE(f.ok()) << f.error();
  EXPECT_EQ(f->basisPfad, tmp / "appdata" / "Sonvera_2019" / "Sonvera_2019");
  EXPECT_EQ(f->defaultDatenDatei, f->basisPfad / "Default.svm");
  EXPECT_EQ(f->userPfad, tmp / "docs" / "Sonvera_2019");
  EXPECT_EQ(f->userPresets, f->userPfad / "SV_PRESETS");
  EXPECT_EQ(f->shippedPresets, tmp / "prog" / "Presets");
  for (const auto& d : {f->basisPfad, f->userPfad, f->userPresets}) {
    EXPECT_TRUE(fs::is_directory(d)) << d;
  }
}

TEST_F(ProgramFoldersTest, SharedFilesLieBesideABuiltProgramAndInShareWhenInstalled) {
  // A build tree: the page and the presets beside the program.
  fs::create_directories(tmp / "prog" / "htmlDocs");
  auto built = MakeProgramFolders(provider);
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->sharedFiles, tmp / "prog");
  EXPECT_EQ(built->htmlDocs, tmp / "prog" / "htmlDocs");

  // Installed: <prefix>/bin/<program> with <prefix>/share/sv2019.
  const fs::path prefix = tmp / "usr";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "sv2019" / "htmlDocs");
  FixedFolderProvider installedProvider{tmp / "appdata", tmp / "docs", prefix / "bin"};
  auto installed = MakeProgramFolders(installedProvider);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->sharedFiles, prefix / "share" / "sv2019");
  EXPECT_EQ(installed->shippedPresets, prefix / "share" / "sv2019" / "Presets");
  EXPECT_EQ(installed->htmlDocs, prefix / "share" / "sv2019" / "htmlDocs");
}

TEST_F(ProgramFoldersTest, MissingSystemFoldersFallBackToTheProgramFolder) {
  FixedFolderProvider bare{std::nullopt, std::nullopt, tmp / "prog"};
  auto f = MakeProgramFolders(bare);
  ASSERT_TRUE(f.ok()) << f.error();
  EXPECT_EQ(f->basisPfad, tmp / "prog" / "Sonvera_2019" / "Sonvera_2019");
  EXPECT_EQ(f->userRoot, tmp / "prog");
  EXPECT_EQ(f->userPfad, tmp / "prog" / "Sonvera_2019");
}

TEST_F(ProgramFoldersTest, AFolderThatCannotBeCreatedIsNamed) {
  Touch(tmp / "docs");  // a file where the documents folder should be
  auto f = MakeProgramFolders(provider);
  ASSERT_FALSE(f.ok());
  // The documents path is also the start of the longer paths below it, so an error naming one of
  // those passes too.
  EXPECT_NE(f.error().find((tmp / "docs").string()), std::string::npos) << f.error();
}

TEST_F(ProgramFoldersTest, ThePreviousSetupFileIsCopiedOnlyWhenThereIsNoneYet) {
  auto f = MakeProgramFolders(provider);
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(CopyPreviousSetupFile(*f));  // nothing to copy
  // Touch cannot create folders, so the parent has to be made first.
  fs::create_directories(f->previousDefaultDatei.parent_path());
  EXPECT_EQ(f->previousDefaultDatei.parent_path(),
            tmp / "appdata" / "Sonvera_2019" / "Sonvera_2018");
  Touch(f->previousDefaultDatei, "old");
  EXPECT_TRUE(CopyPreviousSetupFile(*f));
  EXPECT_TRUE(fs::exists(f->defaultDatenDatei));
  // The new content would show up below if the file were copied again; the existing target must
  // keep "old".
  Touch(f->previousDefaultDatei, "older");
  EXPECT_FALSE(CopyPreviousSetupFile(*f));
  std::ifstream in(f->defaultDatenDatei);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
}

TEST_F(ProgramFoldersTest, TwoCrashedStartsOnOneDayMakeFolders0001And0002) {
  auto f = MakeProgramFolders(provider);
  ASSERT_TRUE(f.ok());
  MemorySettingsStore settings;
  // The fraction 0.75 is 18:00; the folder names carry the date only.
  const TDateTime today = EncodeDate(2026, 5, 1) + 0.75;

  struct Start {
    bool messungStored;
    bool autoStart;
    const char* folder;
  };
  // The first start has no Messung value at all and still counts as a crash. It leaves Messung at
  // 0, so the second start must store 1 again, and it gets 0002 because folder 0001 exists by
  // then.
  const Start starts[] = {{false, false, "Backup_2026_05_01_0001"},
                          {true, true, "Backup_2026_05_01_0002"}};
  for (const Start& s : starts) {
    SCOPED_TRACE(s.folder);
    Touch(f->basisPfad / "DatenBackup2.svb");
    Touch(f->basisPfad / "werteBackup1.svb");
    Touch(f->basisPfad / "BlockBackup1.svb");
    if (s.messungStored) settings.WriteInteger(kSettingsKey, "Messung", 1);
    auto offer = PrepareRestoreOffer(*f, settings, today, s.autoStart);
    ASSERT_TRUE(offer.ok()) << offer.error();
    EXPECT_EQ(offer->backupFolder, f->userPfad / s.folder);
    EXPECT_EQ(offer->restorePfad, offer->backupFolder);
    EXPECT_EQ(offer->openDialog, !s.autoStart);  // auto start still moves, shows nothing
    EXPECT_TRUE(fs::exists(offer->backupFolder / "werteBackup1.svb"));
    EXPECT_TRUE(fs::exists(offer->backupFolder / "BlockBackup1.svb"));
    EXPECT_FALSE(fs::exists(f->basisPfad / "DatenBackup2.svb"));
    // The fallback -1 tells a missing value from a stored 0.
    EXPECT_EQ(settings.ReadInteger(kSettingsKey, "Messung", -1), 0);
  }

  // Backups after a run that ended normally are no crash.
  Touch(f->basisPfad / "DatenBackup1.svb");
  Touch(f->basisPfad / "werteBackup2.svb");
  // Messung is still 0 from the loop, so the files stay in place and restorePfad falls back to
  // userPfad.
  auto offer = PrepareRestoreOffer(*f, settings, today, false);
  ASSERT_TRUE(offer.ok());
  EXPECT_TRUE(offer->backupFolder.empty());
  EXPECT_EQ(offer->restorePfad, f->userPfad);
  EXPECT_FALSE(offer->openDialog);
  EXPECT_TRUE(fs::exists(f->basisPfad / "DatenBackup1.svb"));
}

}  // namespace
}  // namespace sv
