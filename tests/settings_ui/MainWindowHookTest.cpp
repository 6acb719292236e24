#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/ui/TSvProMaster.h"
#include "app/ui/settings/TGrundeinstellung.h"
#include "app/ui/settings/TIOSelect.h"
#include "tests/settings_ui/SettingsUiRig.h"

namespace sv {
namespace {

class TempFolders final : public FolderProvider {
 public:
  explicit TempFolders(const std::filesystem::path& root) : root_(root) {}
  std::optional<std::filesystem::path> AppDataFolder() const override { return root_ / "data"; }
  std::optional<std::filesystem::path> DocumentsFolder() const override { return root_ / "docs"; }
  std::filesystem::path ProgramFolder() const override { return root_ / "prog"; }

 private:
  std::filesystem::path root_;
};

// The program's window with its message boxes answered.
class Window final : public TSvProMaster {
 public:
  void Notify(NoticeKind, const std::string&, const std::string&) override {}
  Answer Ask(NoticeKind, const std::string&, const std::string&, AnswerChoice,
             Answer preselected) override {
    return preselected;
  }
};

// The window opens the two dialogs itself: at start-up (no usable audio
// device, basic configuration never confirmed) and from the settings menu.
TEST(MainWindowDialogs, StartUpAndMenuOpenTheSettingsDialogs) {
  SetCurrentLanguage(kLangEnglish);
  test::TempDir dir;
  TempFolders folders(dir.path());
  QtSettingsStore store((dir / "settings.ini").string());
  // A capture endpoint that does not exist: audio cannot start.
  store.WriteInteger(kSettingsKey, "IOMode", 2);
  store.WriteString(kSettingsKey, "wasIn", "svdevsel.nowhere");
  store.Flush();

  int deviceDialogs = 0, basicDialogs = 0;
  test::WhenModal<TIOSelect>([&](TIOSelect& d) {
    ++deviceDialogs;
    EXPECT_EQ(d.windowTitle(), "Audio Device Setup");
    QTest::mouseClick(d.findChild<QPushButton*>("pbCancel"), Qt::LeftButton);
  });
  test::WhenModal<TGrundeinstellung>([&](TGrundeinstellung& d) {
    ++basicDialogs;
    QTest::mouseClick(d.findChild<QRadioButton*>("RadioGroup1_1"), Qt::LeftButton);
    QTest::mouseClick(d.findChild<QPushButton*>("pbOk"), Qt::LeftButton);
  });
  Window w;
  TSvProMaster::StartParts p;
  p.store = &store;
  p.folders = &folders;
  p.engineThreads = false;
  ASSERT_TRUE(w.Start(p));
  EXPECT_EQ(deviceDialogs, 1);
  EXPECT_EQ(basicDialogs, 1);
  EXPECT_TRUE(w.Session()->Settings().useTwoMics);
  EXPECT_TRUE(w.Action(MenuItem::LoudestPointReference)->isVisible());
  EXPECT_TRUE(store.ReadBool(kSettingsKey, "GrundEinstellung", false));

  test::WhenModal<TIOSelect>([&](TIOSelect& d) {
    ++deviceDialogs;
    QTest::mouseClick(d.findChild<QPushButton*>("pbCancel"), Qt::LeftButton);
  });
  w.Action(MenuItem::AudioSetup)->trigger();
  EXPECT_EQ(deviceDialogs, 2);
  w.Session()->Shutdown();
}

}  // namespace
}  // namespace sv
