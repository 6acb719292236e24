// Renders every page of the settings dialogs into build/test/screenshots for
// a person to look at, in both languages.

#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>

#include "app/ui/settings/TDMXSetup.h"
#include "app/ui/settings/TOptionenMessung.h"
#include "app/ui/settings/TsvpOptionen.h"
#include "data/TSvPresetHandler.h"
#include "remote/TDMXData.h"
#include "remote/TIpHandling.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

void Save(QWidget& w, const QString& name) {
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  w.show();
  EXPECT_TRUE(w.grab().save(QStringLiteral(SV_SCREENSHOT_DIR "/%1.png").arg(name)))
      << name.toStdString();
}

TEST(SettingsScreenshots, EveryPageInBothLanguages) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "ship");
  std::filesystem::create_directories(dir / "user");
  TSvPresetHandler presets(dir / "ship", dir / "user");
  TIpHandling ips(TANetInfo{{"127.0.0.1", "lo: loopback"}, {"192.168.178.20", "eth0: Ethernet"}});
  ips.SetIpState(1, true);
  TDMXData dmx;
  for (int lang : {kLangEnglish, kLangGerman}) {
    SetCurrentLanguage(lang);
    const QString suffix = lang == kLangGerman ? QStringLiteral("de") : QStringLiteral("en");
    TOptionenMessung m(presets, -2);
    auto* mPages = m.findChild<QTabWidget*>();
    for (int i = 0; i < mPages->count(); ++i) {
      mPages->setCurrentIndex(i);
      Save(m, QStringLiteral("measurement-options-%1-%2").arg(i).arg(suffix));
    }
    TsvpOptionen o(&dmx, &ips);
    o.SetValues(OptionsFromSettings(ProgramSettings{}, 10, &ips));
    for (int i = 0; i < kProgramOptionsPageCount; ++i) {
      o.Select_Window(i);
      Save(o, QStringLiteral("program-options-%1-%2").arg(i).arg(suffix));
    }
    dmx.GetData(1)[0] = 255;
    TDMXSetup s(dmx, 1);
    s.Select(3);
    Save(s, QStringLiteral("dmx-channels-%1").arg(suffix));
  }
  SetCurrentLanguage(kLangEnglish);
}

}  // namespace
}  // namespace sv
