#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "app/ui/SvDrawing.h"
#include "app/ui/settings/TOptionenMessung.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "tests/settings_ui/SettingsDialogRig.h"

namespace sv {
namespace {

template <typename T>
T* Child(QWidget& d, const char* name) {
  T* c = d.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

void Choose(QComboBox* box, int textRow) {
  const int i = box->findText(QString::fromStdString(GetLangText(textRow)));
  ASSERT_GE(i, 0) << textRow;
  box->setCurrentIndex(i);
}

QStringList Items(QComboBox* box) {
  QStringList l;
  for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
  return l;
}

QStringList Rows(std::initializer_list<int> rows) {
  QStringList l;
  for (int r : rows) l << QString::fromStdString(GetLangText(r));
  return l;
}

// The dialog on a preset handler of its own, with a user preset set first.
class MeasurementOptionsDialog : public ::testing::Test {
 protected:
  MeasurementOptionsDialog() {
    SetCurrentLanguage(kLangEnglish);
    std::filesystem::create_directories(dir_ / "ship");
    std::filesystem::create_directories(dir_ / "user");
    handler_ = std::make_unique<TSvPresetHandler>(dir_ / "ship", dir_ / "user");
  }
  TOptionenMessung& Open(const TSvPreset& user, int presetId = -2) {
    handler_->SetPreset(TSvPresetHandler::kUserId, user);
    d_ = std::make_unique<TOptionenMessung>(*handler_, presetId);
    return *d_;
  }
  TSvPreset User() const { return handler_->GetPreset(TSvPresetHandler::kUserId); }

  test::TempDir dir_;
  std::unique_ptr<TSvPresetHandler> handler_;
  std::unique_ptr<TOptionenMessung> d_;
};

TEST_F(MeasurementOptionsDialog, StoredLeqWindowsAreShown) {
  const std::pair<int, int> cases[] = {{1, 277}, {-2, 716}, {45, 276}, {-300, 280}, {7200, 278}};
  for (auto [paM1, row] : cases) {
    TSvPreset p;
    p.paM1 = paM1;
    TOptionenMessung& d = Open(p);
    EXPECT_EQ(Child<QComboBox>(d, "cbLEQTime")->currentText().toStdString(), GetLangText(row))
        << paM1;
    EXPECT_EQ(User().paM1, paM1);  // kept until a window is picked
  }
}

TEST_F(MeasurementOptionsDialog, EveryEditIsStoredAtOnce) {
  TOptionenMessung& d = Open(TSvPreset{});
  struct Case {
    const char* list;
    int row;
    std::function<int(const TSvPreset&)> field;
    int want;
  } cases[] = {
      {"cbMittelung", 395, [](const TSvPreset& p) { return p.paM3; }, 2},
      {"cbMittelung", 396, [](const TSvPreset& p) { return p.paM3; }, 1680},
      {"cbMittelung", 398, [](const TSvPreset& p) { return p.paM3; }, 48000},
      {"cbLeq10", 382, [](const TSvPreset& p) { return p.paM2; }, 300},
      {"cbLEQTime", 280, [](const TSvPreset& p) { return p.paM1; }, -300},
      {"cbLEQFilter", 392, [](const TSvPreset& p) { return p.idM1 * 10 + p.idM2; }, 11},
      {"cbPeakMode", 393, [](const TSvPreset& p) { return p.idM3; }, 2},
      {"cbNKS", 359, [](const TSvPreset& p) { return p.naKoS; }, 2},
  };
  for (const Case& c : cases) {
    Choose(Child<QComboBox>(d, c.list), c.row);
    EXPECT_EQ(c.field(User()), c.want) << c.list << " " << c.row;
  }
  Child<QSpinBox>(d, "seCGelb")->setValue(128);
  Child<QSpinBox>(d, "seCrot")->setValue(133);
  Child<QSpinBox>(d, "seAGelb")->setValue(97);
  Child<QSpinBox>(d, "seARot")->setValue(100);
  Child<QCheckBox>(d, "cbCheckKalStart")->setChecked(false);
  Child<QCheckBox>(d, "cbCheckMax")->setChecked(false);
  const TSvPreset u = User();
  EXPECT_EQ(u.geM3, 128);
  EXPECT_EQ(u.roM3, 133);
  EXPECT_EQ(u.geM1, 97);
  EXPECT_EQ(u.roM1, 100);
  EXPECT_FALSE(u.kalAb);
  EXPECT_FALSE(u.checkH);

  // A description is the regulation and both texts.
  QLineEdit* info = Child<QLineEdit>(d, "edInfo");
  info->clear();
  QTest::keyClicks(info, "Club night");
  EXPECT_EQ(User().vor, "Club night");
  EXPECT_EQ(User().InfoD, "Club night");
  EXPECT_EQ(User().InfoE, "Club night");
}

TEST_F(MeasurementOptionsDialog, CalibrationAfterControlsEndDirectly) {
  TSvPreset p;
  p.kalNach = false;
  p.endDirect = true;
  TOptionenMessung& d = Open(p);
  QCheckBox* after = Child<QCheckBox>(d, "cbCalStop");
  QCheckBox* direct = Child<QCheckBox>(d, "cbEndDirect");
  EXPECT_TRUE(direct->isEnabled());
  EXPECT_TRUE(direct->isChecked());
  after->setChecked(true);
  EXPECT_FALSE(direct->isEnabled());
  EXPECT_FALSE(direct->isChecked());
  EXPECT_TRUE(User().kalNach);
  EXPECT_FALSE(User().endDirect);
  after->setChecked(false);
  EXPECT_TRUE(direct->isEnabled());
  EXPECT_FALSE(direct->isChecked());
  EXPECT_FALSE(User().kalNach);
}

TEST_F(MeasurementOptionsDialog, DurationListFollowsTheLeqWindow) {
  TOptionenMessung& d = Open(TSvPreset{});  // 30 minutes fixed
  QComboBox* duration = Child<QComboBox>(d, "cbMessdauer");
  QComboBox* window = Child<QComboBox>(d, "cbLEQTime");
  EXPECT_EQ(Items(duration), Rows({309}));
  EXPECT_FALSE(duration->isEnabled());
  EXPECT_EQ(d.getMessZeit(), 0);
  EXPECT_FALSE(duration->parentWidget()->isVisibleTo(&d));  // never shown
  Choose(window, 280);
  EXPECT_EQ(Items(duration), Rows({309, 310, 311, 312, 313}));
  EXPECT_TRUE(duration->isEnabled());
  Choose(window, 284);
  EXPECT_EQ(Items(duration), Rows({309, 310}));
  // A free duration of 30 survives 10 minutes moving, not 30 minutes moving.
  Choose(window, 281);
  d.setMesszeit(30);
  EXPECT_EQ(d.getMessZeit(), 30);
  Choose(window, 283);
  EXPECT_EQ(d.getMessZeit(), 0);
  d.setMesszeit(77);
  EXPECT_EQ(duration->currentIndex(), 0);
}

TEST_F(MeasurementOptionsDialog, LoadAndSaveUserPresetFiles) {
  TSvPreset p;
  p.vor = p.InfoD = p.InfoE = "Open air";
  p.roM1 = 100;
  TOptionenMessung& d = Open(p);
  const std::filesystem::path file = dir_ / "user" / "openair.sup";
  d.chooseSaveFile = [&](const QString& title, const QString& folder, const QString& filter) {
    EXPECT_EQ(title.toStdString(), GetLangText(847));
    EXPECT_EQ(folder.toStdString(), handler_->GetPresetDir());
    EXPECT_EQ(filter.toStdString(), GetLangText(840));
    return QString::fromStdString(file.string());
  };
  QTest::mouseClick(Child<TPaintButton>(d, "pbSave"), Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(Items(Child<QComboBox>(d, "cbPreset")).contains(QStringLiteral("* Open air *")));
  EXPECT_EQ(User().fn, "openair.sup");

  // Load it back after editing; a cancelled choice changes nothing.
  Child<QSpinBox>(d, "seARot")->setValue(90);
  d.chooseLoadFile = [](const QString&, const QString&, const QString&) { return QString(); };
  QTest::mouseClick(Child<TPaintButton>(d, "pbLoad"), Qt::LeftButton);
  EXPECT_EQ(User().roM1, 90);
  d.chooseLoadFile = [&](const QString&, const QString&, const QString& filter) {
    EXPECT_EQ(filter.toStdString(), GetLangText(840) + "|" + GetLangText(844));
    return QString::fromStdString(file.string());
  };
  QTest::mouseClick(Child<TPaintButton>(d, "pbLoad"), Qt::LeftButton);
  EXPECT_EQ(User().roM1, 100);
  EXPECT_EQ(Child<QSpinBox>(d, "seARot")->value(), 100);
}

// Through the main window: OK applies, Cancel restores, and what OK stored
// is there after a restart.
class MeasurementOptionsInProgram : public test::ProgramRig {};

TEST_F(MeasurementOptionsInProgram, CancelRestoresTheUserPresetAndLeavesTheFileAlone) {
  Start();
  const TSvPreset userBefore = w->Session()->Presets().GetPreset(TSvPresetHandler::kUserId);
  const TSvPreset currentBefore = w->Session()->CurrentPreset();
  const std::string fileBefore = test::FileBytes(SettingsFile());
  TSvPreset userWhileOpen;
  bool ran = false;
  test::WhenModal<TOptionenMessung>(
      [&](TOptionenMessung& d) {
        Child<QSpinBox>(d, "seARot")->setValue(120);
        Child<QSpinBox>(d, "seCGelb")->setValue(1);
        Choose(Child<QComboBox>(d, "cbLEQTime"), 285);
        userWhileOpen = w->Session()->Presets().GetPreset(TSvPresetHandler::kUserId);
        QTest::keyClick(&d, Qt::Key_Escape);
      },
      &ran);
  w->OpenDialog(ProgramDialog::MeasurementParameters);
  ASSERT_TRUE(ran);
  EXPECT_EQ(userWhileOpen.roM1, 120);  // stored at once while open
  EXPECT_EQ(w->Session()->Presets().GetPreset(TSvPresetHandler::kUserId), userBefore);
  EXPECT_EQ(w->Session()->CurrentPreset(), currentBefore);
  EXPECT_EQ(test::FileBytes(SettingsFile()), fileBefore);
}

TEST_F(MeasurementOptionsInProgram, OkAppliesAndSurvivesARestart) {
  Start();
  bool ran = false;
  test::WhenModal<TOptionenMessung>(
      [&](TOptionenMessung& d) {
        Choose(Child<QComboBox>(d, "cbPreset"), 826);  // the user preset
        Child<QSpinBox>(d, "seARot")->setValue(101);
        Child<QSpinBox>(d, "seAGelb")->setValue(96);
        Choose(Child<QComboBox>(d, "cbLEQTime"), 280);  // 5 minutes moving
        Choose(Child<QComboBox>(d, "cbNKS"), 358);
        Child<QComboBox>(d, "cbMessdauer")->setCurrentIndex(3);  // 30 minutes
        Child<QCheckBox>(d, "cbCheckKalStart")->setChecked(false);
        Child<QCheckBox>(d, "cbCheckMax")->setChecked(false);
        Child<QCheckBox>(d, "cbCalStop")->setChecked(false);
        QTest::mouseClick(Child<TPaintButton>(d, "pbApply"), Qt::LeftButton);
      },
      &ran);
  w->OpenDialog(ProgramDialog::MeasurementParameters);
  ASSERT_TRUE(ran);
  MeasurementSession& s = *w->Session();
  EXPECT_EQ(s.CurrentPreset().roM1, 101);
  EXPECT_EQ(s.CurrentPreset().paM1, -300);
  EXPECT_EQ(s.CurrentPreset().naKoS, 1);
  EXPECT_EQ(s.SetupData().GetMessDauer(), 30);
  EXPECT_EQ(s.SetupData().GetMaxLEQ(), 101);
  EXPECT_FALSE(s.Settings().checkCal);
  EXPECT_FALSE(s.Settings().checkMax);
  EXPECT_FALSE(s.Settings().calStop);
  EXPECT_EQ(s.Settings().lastPresetId, -2);

  // What a fresh start reads: the settings file and the set-up record.
  EXPECT_FALSE(store_->ReadBool(kSettingsKey, "CheckCal", true));
  TDaten setup;
  ASSERT_TRUE(setup.LoadFromFile(SetupFile(), false));
  // Saved before the new preset is applied, so the record still has the old
  // window; the free duration is in it.
  EXPECT_EQ(setup.GetHeader().MessDauerFree, 30);
  Stop();
  Start();
  EXPECT_EQ(w->Session()->CurrentPreset().roM1, 101);
  EXPECT_EQ(w->Session()->CurrentPreset().geM1, 96);
  EXPECT_EQ(w->Session()->Presets().GetPreset(TSvPresetHandler::kUserId).roM1, 101);
  EXPECT_FALSE(w->Session()->Settings().checkMax);
  EXPECT_EQ(w->Session()->SetupData().GetMessDauer(), 30);
}

TEST_F(MeasurementOptionsInProgram, CheckMaxSettingDrivesTheUserPresetsHeadroomCheck) {
  store_->WriteBool(kSettingsKey, "CheckMax", false);
  store_->Flush();
  Start();
  bool ran = false, shown = true;
  test::WhenModal<TOptionenMessung>(
      [&](TOptionenMessung& d) {
        shown = Child<QCheckBox>(d, "cbCheckMax")->isChecked();
        d.reject();
      },
      &ran);
  w->OpenDialog(ProgramDialog::MeasurementParameters);
  ASSERT_TRUE(ran);
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace sv
