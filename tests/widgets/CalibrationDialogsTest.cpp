// The calibration and correction windows on the offscreen platform: their
// buttons reach the wizards, the windows close with the wizard's outcome,
// and every page is kept as a picture in both languages to be looked at
// (calibration-*.png, correction-*.png, edit-korr-*.png).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/ui/calibration/TEditKorr.h"
#include "app/ui/calibration/TKalibrierungDialog.h"
#include "app/ui/calibration/TaKorrDialog.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using calibration::KalPage;

double Amp(double db) {
  return std::pow(10.0, db / 20.0);
}

// A steady 1 kHz tone of `level` dB re full scale.
class ToneInputs final : public calibration::CalibrationInputs {
 public:
  double level = -26.0;
  double Peak(int) override { return Amp(level) * std::sqrt(2.0); }
  double RmsSlow(int) override { return Amp(level); }
  double CalLeqEnergy(int) override { return std::pow(10.0, level / (3.0 / std::log10(2.0))); }
  std::optional<int> CaptureVolume() override { return std::nullopt; }
  TDateTime Now() override { return 46000.5; }
};

// A program whose correction sums and slow RMS follow `level`; the noise
// is recorded.
class NoiseInputs final : public calibration::CorrectionInputs {
 public:
  double level = -20.0;
  bool outRunning = false;
  int startMs = 0;  // how long the noise takes to start
  int noise = -100;
  bool EngineAvailable() override { return true; }
  void StartGetKorr() override {}
  void GetKorrVal(double& a, double& c, double& f) override { a = c = f = Amp(level); }
  void StopGetKorr(double& a, double& c, double& f) override { a = c = f = Amp(level); }
  void GetKorrVgl(double& a, double& c, double& f) override { a = c = f = Amp(level); }
  double RmsSlow(bool) override { return Amp(level); }
  double KalDiv() override { return 0; }
  std::optional<int> OutVolume() override { return 70; }
  std::optional<int> InVolume() override { return 60; }
  bool IsOutRunning() override { return outRunning; }
  void PinkNoise(bool on) override {
    if (on && startMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(startMs));
    outRunning = on;
  }
  void NoiseLevel(int db) override { noise = db; }
  TDateTime Now() override { return 46000.5; }
};

const char* Lang(int language) {
  return language == kLangGerman ? "de" : "en";
}

void Shot(QWidget& w, const QString& name) {
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  QApplication::processEvents();
  EXPECT_TRUE(w.grab().save(QStringLiteral(SV_SCREENSHOT_DIR "/%1.png").arg(name)));
}

template <typename T>
T* Child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Two microphones, the comparison offered: every page of the calibrator
// method, the maximum-level warning among them, taken through by the
// window's buttons.
TEST(CalibrationDialog, ButtonsTakeTheWizardThroughAndTheWindowCloses) {
  for (int language : {kLangEnglish, kLangGerman}) {
    SetCurrentLanguage(language);
    SCOPED_TRACE(Lang(language));
    auto shot = [&](QWidget& w, const char* page) {
      Shot(w, QStringLiteral("calibration-%1-%2")
                  .arg(QLatin1String(Lang(language)), QLatin1String(page)));
    };
    ToneInputs in;
    calibration::TKalibrierung k(in);
    calibration::KalSetup s;
    s.calMode = 1;
    s.comparisonOption = true;
    s.highestLimit = 135;
    s.calText = {"Kalibrator Klasse 1", "Nr. 4711"};
    k.SetMode(s);
    TKalibrierungDialog dlg(k, true, nullptr);
    dlg.show();
    auto* right = Child<QPushButton>(dlg, "pbRight");
    auto* middle = Child<QPushButton>(dlg, "pbMiddle");
    auto* ref = Child<QLineEdit>(dlg, "edRefVal");
    ASSERT_TRUE(right && middle && ref);
    ASSERT_EQ(k.Page(), KalPage::Method);
    EXPECT_TRUE(Child<QWidget>(dlg, "gbMethod")->isVisible());
    EXPECT_TRUE(Child<QWidget>(dlg, "gbMics")->isVisible());
    shot(dlg, "method");
    Child<QRadioButton>(dlg, "rbMicMeasurement")->click();
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(k.Page(), KalPage::Description);
    shot(dlg, "description");
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(k.Page(), KalPage::Nominal);
    ref->clear();
    QTest::keyClicks(ref, QStringLiteral("140.1"));
    EXPECT_FALSE(right->isVisible());
    ref->clear();
    QTest::keyClicks(ref,
                     language == kLangGerman ? QStringLiteral("94,0") : QStringLiteral("94.0"));
    EXPECT_TRUE(right->isVisible());
    shot(dlg, "nominal");
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(k.Page(), KalPage::Preparation);
    EXPECT_EQ(right->text(), QString::fromStdString(GetLangText(561)));
    shot(dlg, "preparation");
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(k.Page(), KalPage::LiveLevel);
    // The ticks of the window's timer, without waiting for it.
    for (int i = 0; i < 5; ++i) k.Tick();
    dlg.Refresh();
    EXPECT_TRUE(right->isVisible());
    EXPECT_EQ(Child<QLabel>(dlg, "lbLevel")->text(), QStringLiteral("117 dB"));
    shot(dlg, "live");
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(k.Page(), KalPage::Measuring);
    for (int i = 0; i < 40; ++i) k.Tick();
    dlg.Refresh();
    EXPECT_FALSE(right->isVisible());
    shot(dlg, "measuring");
    for (int i = 0; i < 40; ++i) k.Tick();
    dlg.Refresh();
    // 94 dB at -26 dB(FS) clips at 117 dB, below the 135-dB limit.
    ASSERT_EQ(k.Page(), KalPage::Warning);
    EXPECT_TRUE(middle->isVisible());
    shot(dlg, "warning");
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(k.Page(), KalPage::Result);
    EXPECT_EQ(right->text(), QString::fromStdString(GetLangText(939)));
    shot(dlg, "result");
    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(k.Outcome(), calibration::KalOutcome::Ok);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_NEAR(k.GetCalM(), 120.0, 1e-9);
  }
  SetCurrentLanguage(kLangEnglish);
}

TEST(CalibrationDialog, RemoteControlBoxReachesTheWizard) {
  SetCurrentLanguage(kLangEnglish);
  ToneInputs in;
  calibration::TKalibrierung k(in);
  k.SetMode({});
  for (bool offered : {false, true}) {
    TKalibrierungDialog dlg(k, offered, nullptr);
    dlg.show();
    auto* ip = Child<QCheckBox>(dlg, "cbIPControl");
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->isVisible(), offered);
    if (!offered) continue;
    ip->click();
    EXPECT_TRUE(k.IpEnabled());
    QTest::keyClick(&dlg, Qt::Key_Escape);
  }
}

// One place after the other with the built-in noise, then the entered and
// the loaded factors: every page, in both languages.
TEST(CorrectionDialog, PagesInBothLanguages) {
  test::TempDir dir;
  {
    TDaten d;
    d.SetVeranstaltung("Open Air am See");
    d.SetKorrLEQ(-2.5);
    d.SetKorrArt(0);
    d.SetKorrTime(45900.5);
    d.SetKorrImText("Vor der Bühne, Mitte", 0);
    d.SetKorrEText("FOH, 25 m", 0);
    ASSERT_TRUE(d.SaveToFile(dir / "earlier.svm"));
  }
  for (int language : {kLangEnglish, kLangGerman}) {
    SetCurrentLanguage(language);
    SCOPED_TRACE(Lang(language));
    auto shot = [&](QWidget& w, const char* page) {
      Shot(w, QStringLiteral("correction-%1-%2")
                  .arg(QLatin1String(Lang(language)), QLatin1String(page)));
    };
    NoiseInputs in;
    calibration::TaKorr k(in);
    k.SetMode(false, {});
    k.SetCorrMode(0);
    TaKorrDialog dlg(k, false, nullptr);
    dlg.show();
    auto* next = Child<QPushButton>(dlg, "pbNext");
    auto* page = Child<QStackedWidget>(dlg, "swPage");
    ASSERT_TRUE(next && page);
    shot(dlg, "way");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 23);
    shot(dlg, "configuration");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 1);
    EXPECT_FALSE(next->isVisible());
    QTest::keyClicks(Child<QLineEdit>(dlg, "edPlace1"), QStringLiteral("Stage, front row"));
    EXPECT_TRUE(next->isVisible());
    shot(dlg, "immission");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 4);
    EXPECT_TRUE(in.outRunning);
    // A level button: the spin box glides there, one dB per 25 ms.
    QTest::mouseClick(Child<QToolButton>(dlg, "tbLevel50"), Qt::LeftButton);
    auto* spin = Child<QSpinBox>(dlg, "seNoise");
    QTRY_COMPARE_WITH_TIMEOUT(spin->value(), -50, 5000);
    EXPECT_EQ(in.noise, -50);
    QTest::mouseDClick(spin, Qt::LeftButton);
    EXPECT_EQ(spin->value(), -60);
    k.SetNoiseLevel(-20);
    dlg.Refresh();
    shot(dlg, "noise");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 5);
    for (int i = 0; i < 100; ++i) k.Tick();
    dlg.Refresh();
    shot(dlg, "loudest-measuring");
    for (int i = 0; i < 300 && k.StatusText() != GetLangText(879); ++i) k.Tick();
    dlg.Refresh();
    shot(dlg, "loudest-done");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 6);
    QTest::keyClicks(Child<QLineEdit>(dlg, "edPlace1"), QStringLiteral("FOH, 25 m"));
    shot(dlg, "measuring-position");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 7);
    shot(dlg, "second");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 8);
    in.level = -24.0;
    for (int i = 0; i < 150; ++i) k.Tick();
    dlg.Refresh();
    EXPECT_EQ(page->currentWidget()->objectName(), QStringLiteral("pMonitor"));
    shot(dlg, "monitor");
    for (int i = 0; i < 300 && k.cIndex() == 8 && !k.IsWarning(); ++i) k.Tick();
    dlg.Refresh();
    ASSERT_TRUE(k.IsWarning());  // +4 dB
    EXPECT_TRUE(Child<QPushButton>(dlg, "pbRepeat")->isVisible());
    shot(dlg, "positive");
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(k.cIndex(), 10);
    EXPECT_EQ(next->text(), QStringLiteral("OK"));
    shot(dlg, "result");
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(k.Ok());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(in.outRunning);

    // Entered factors.
    NoiseInputs in1;
    calibration::TaKorr k1(in1);
    k1.SetMode(false, {});
    k1.SetCorrMode(1);
    k1.SetPlaceText(true, 0, "Vor der Bühne");
    k1.SetPlaceText(false, 0, "FOH, 25 m");
    TaKorrDialog d1(k1, false, nullptr);
    d1.show();
    auto* next1 = Child<QPushButton>(d1, "pbNext");
    for (int i = 0; i < 3; ++i) QTest::mouseClick(next1, Qt::LeftButton);
    ASSERT_EQ(k1.cIndex(), 3);
    auto* leq = Child<QLineEdit>(d1, "edLeq");
    leq->clear();
    QTest::keyClicks(leq, QStringLiteral("x"));
    EXPECT_FALSE(next1->isVisible());
    leq->clear();
    QTest::keyClicks(leq,
                     language == kLangGerman ? QStringLiteral("-1,5") : QStringLiteral("-1.5"));
    EXPECT_TRUE(next1->isVisible());
    shot(d1, "calculation");
    QTest::mouseClick(next1, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(k1.GetCorrA(), -1.5);

    // Taken from a file.
    NoiseInputs in4;
    calibration::TaKorr k4(in4);
    k4.SetMode(false, {});
    k4.SetCorrMode(4);
    k4.SetCorrFileName((dir / "earlier.svm").string());
    TaKorrDialog d4(k4, false, nullptr);
    d4.show();
    QTest::mouseClick(Child<QPushButton>(d4, "pbNext"), Qt::LeftButton);
    ASSERT_EQ(k4.cIndex(), 13);
    EXPECT_NE(Child<QLabel>(d4, "lbText")->text().indexOf(QStringLiteral("Open Air am See")), -1);
    shot(d4, "file");
    QTest::mouseClick(Child<QPushButton>(d4, "pbNext"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(k4.GetCorrA(), -2.5);
  }
  SetCurrentLanguage(kLangEnglish);
}

// Escape is Cancel: the wizard stops the noise and closes without factors.
TEST(CorrectionDialog, EscapeCancelsAndStopsTheNoise) {
  SetCurrentLanguage(kLangEnglish);
  NoiseInputs in;
  calibration::TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(0);
  k.SetPlaceText(true, 0, "Vor der Bühne");
  TaKorrDialog dlg(k, false, nullptr);
  dlg.show();
  for (int i = 0; i < 3; ++i) QTest::mouseClick(Child<QPushButton>(dlg, "pbNext"), Qt::LeftButton);
  ASSERT_EQ(k.cIndex(), 4);
  ASSERT_TRUE(in.outRunning);
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(k.Closed());
  EXPECT_FALSE(k.Ok());
  EXPECT_FALSE(in.outRunning);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The noise takes a while to start (here 400 ms) as the page for its level
// comes up: an Enter pressed meanwhile belongs to the page before and is
// not taken by the one behind it; an Enter once the page is on screen is.
TEST(CorrectionDialog, KeysPressedBeforeAPageIsShownAreNotTakenByIt) {
  SetCurrentLanguage(kLangEnglish);
  NoiseInputs slow;
  slow.startMs = 400;
  calibration::TaKorr k(slow);
  k.SetMode(false, {});
  k.SetCorrMode(0);
  k.SetPlaceText(true, 0, "Vor der Bühne");
  TaKorrDialog dlg(k, false, nullptr);
  dlg.show();
  auto* next = Child<QPushButton>(dlg, "pbNext");
  for (int i = 0; i < 2; ++i) QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_EQ(k.cIndex(), 1);
  QApplication::processEvents();
  // The window system's clock, as its events carry it.
  const auto stamp = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count() +
                                      1000000);
  };
  auto enter = [&](std::uint64_t at) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    press.setTimestamp(at);
    QApplication::sendEvent(next, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    release.setTimestamp(at + 1);
    QApplication::sendEvent(next, &release);
  };
  // A prompt mouse move, then the click that sets the noise page up.
  QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), next->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  move.setTimestamp(stamp());
  QApplication::sendEvent(next, &move);
  const std::uint64_t clicked = stamp();
  next->click();
  ASSERT_EQ(k.cIndex(), 4);
  ASSERT_TRUE(slow.outRunning);
  // Pressed 200 ms into the noise's start, handled only now.
  enter(clicked + 200);
  QApplication::processEvents();
  EXPECT_EQ(k.cIndex(), 4) << "the noise-level page was taken before it was seen";
  enter(clicked + 250);
  EXPECT_EQ(k.cIndex(), 4);
  // Once drawn, the page takes its Enter.
  enter(stamp());
  EXPECT_EQ(k.cIndex(), 5);
  k.Cancel();
}

TEST(EditKorr, OkOnlyWithSixCharacters) {
  for (int language : {kLangEnglish, kLangGerman}) {
    SetCurrentLanguage(language);
    for (int mode : {1, 2}) {
      TEditKorr e(mode, {"Bühne", "", "", ""}, nullptr);
      e.show();
      auto* ok = Child<QPushButton>(e, "pbOk");
      ASSERT_NE(ok, nullptr);
      EXPECT_FALSE(ok->isVisible());
      QTest::keyClicks(Child<QLineEdit>(e, "edLine1"), QStringLiteral("!"));
      EXPECT_TRUE(ok->isVisible());
      EXPECT_EQ(e.Lines()[0], "Bühne!");
      EXPECT_EQ(e.windowTitle(), QString::fromStdString(GetLangText(mode == 1 ? 636 : 638)));
      EXPECT_FALSE(e.isModal());
      Shot(e, QStringLiteral("edit-korr-%1-%2").arg(QLatin1String(Lang(language))).arg(mode));
    }
  }
  SetCurrentLanguage(kLangEnglish);
}

}  // namespace
}  // namespace sv
