// The calibration and correction windows on the offscreen platform: their
// buttons reach the wizard and the window closes with the wizard's outcome.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>

#include "app/ui/calibration/TKalibrierungDialog.h"
#include "app/ui/calibration/TaKorrDialog.h"
#include "calibration/TKalibrierung.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using calibration::KalPage;

class ToneInputs final : public calibration::CalibrationInputs {
 public:
  double Peak(int) override { return std::pow(10.0, -26.0 / 20) * std::sqrt(2.0); }
  double RmsSlow(int) override { return std::pow(10.0, -26.0 / 20); }
  double CalLeqEnergy(int) override { return std::pow(10.0, -26.0 / (3.0 / std::log10(2.0))); }
  std::optional<int> CaptureVolume() override { return std::nullopt; }
  TDateTime Now() override { return 46000.5; }
};

void Shot(QWidget& w, const char* name) {
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  EXPECT_TRUE(w.grab().save(QStringLiteral(SV_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name))));
}

TEST(CalibrationDialog, ButtonsTakeTheWizardThroughAndTheWindowCloses) {
  SetCurrentLanguage(kLangEnglish);
  ToneInputs in;
  calibration::TKalibrierung k(in);
  calibration::KalSetup s;
  s.highestLimit = 110;
  k.SetMode(s);
  TKalibrierungDialog dlg(k, true, nullptr);
  dlg.show();
  auto* right = dlg.findChild<QPushButton*>(QStringLiteral("right"));
  auto* ref = dlg.findChild<QLineEdit*>(QStringLiteral("refVal"));
  ASSERT_NE(right, nullptr);
  ASSERT_NE(ref, nullptr);
  QTest::mouseClick(right, Qt::LeftButton);
  ASSERT_EQ(k.Page(), KalPage::Nominal);
  ref->clear();
  QTest::keyClicks(ref, QStringLiteral("140.1"));
  EXPECT_FALSE(right->isVisible());
  ref->clear();
  QTest::keyClicks(ref, QStringLiteral("94.0"));
  EXPECT_TRUE(right->isVisible());
  QTest::mouseClick(right, Qt::LeftButton);
  ASSERT_EQ(k.Page(), KalPage::Preparation);
  EXPECT_EQ(right->text(), QString::fromStdString(GetLangText(561)));
  QTest::mouseClick(right, Qt::LeftButton);
  ASSERT_EQ(k.Page(), KalPage::LiveLevel);
  // The ticks of the window's timer, without waiting for it.
  for (int i = 0; i < 5; ++i) k.Tick();
  dlg.Refresh();
  EXPECT_TRUE(right->isVisible());
  Shot(dlg, "calibration-live");
  QTest::mouseClick(right, Qt::LeftButton);
  ASSERT_EQ(k.Page(), KalPage::Measuring);
  for (int i = 0; i < 40; ++i) k.Tick();
  dlg.Refresh();
  EXPECT_FALSE(right->isVisible());
  Shot(dlg, "calibration-measuring");
  for (int i = 0; i < 40; ++i) k.Tick();
  ASSERT_EQ(k.Page(), KalPage::Result);
  dlg.Refresh();
  EXPECT_EQ(right->text(), QString::fromStdString(GetLangText(939)));
  Shot(dlg, "calibration-result");
  QTest::mouseClick(right, Qt::LeftButton);
  EXPECT_EQ(k.Outcome(), calibration::KalOutcome::Ok);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_NEAR(k.GetCalM(), 120.0, 1e-9);
}

TEST(EditKorr, OkOnlyWithSixCharacters) {
  SetCurrentLanguage(kLangEnglish);
  TEditKorr e(1, {"Stage", "", "", ""}, nullptr);
  e.show();
  QPushButton* ok = nullptr;
  for (auto* b : e.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("OK")) ok = b;
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isVisible());
  auto* first = e.findChildren<QLineEdit*>().front();
  QTest::keyClicks(first, QStringLiteral("!"));
  EXPECT_TRUE(ok->isVisible());
  EXPECT_EQ(e.Lines()[0], "Stage!");
  EXPECT_EQ(e.windowTitle(), QString::fromStdString(GetLangText(636)));
}

}  // namespace
}  // namespace sv
