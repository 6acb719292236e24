// Renders every page of the settings dialogs into build/test/screenshots for
// a person to look at, in both languages.

#include <gtest/gtest.h>

#include <QDir>
#include <QRadioButton>
#include <QTabWidget>

#include "app/ui/settings/TDMXSetup.h"
#include "app/ui/settings/TGrundeinstellung.h"
#include "app/ui/settings/TIOSelect.h"
#include "app/ui/settings/TOptionenMessung.h"
#include "app/ui/settings/TsvpOptionen.h"
#include "data/TSvPresetHandler.h"
#include "remote/TDMXData.h"
#include "remote/TIpHandling.h"
#include "tests/settings_ui/SettingsUiRig.h"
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

// Devices with long names, as real cards and servers have them.
test::ListedDevices Devices() {
  test::ListedDevices d;
  d.waveIn = {{"hw:CARD=USB,DEV=0 - USB Audio CODEC"}, {"svfile32"}};
  d.waveOut = {{"hw:CARD=USB,DEV=0 - USB Audio CODEC"}};
  d.asio["JACK (default)"] = {{"system:capture_1", "system:capture_2"},
                              {"system:playback_1", "system:playback_2"}};
  TDeviceInfo in;
  in.DeviceName = "Monitor of Built-in Audio Analog Stereo";
  in.DeviceId = "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor";
  in.can16 = in.can48 = in.can441 = true;
  d.captures = {in};
  TDeviceInfo out = in;
  out.DeviceName = "Built-in Audio Analog Stereo";
  out.DeviceId = "alsa_output.pci-0000_00_1f.3.analog-stereo";
  d.renders = {out};
  return d;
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
    for (bool twoMics : {false, true}) {
      test::ListedDevices devices = Devices();
      TIOSelect io(devices);
      AudioSettings a;
      a.ASIOInputIDV = 1;
      io.Fill(a, twoMics);
      const char* modes[] = {"rbModeWave", "rbModeAsio", "rbModeWas"};
      const char* names[] = {"wave", "asio", "coreaudio"};
      for (int m = 0; m < 3; ++m) {
        io.findChild<QRadioButton*>(QString::fromLatin1(modes[m]))->setChecked(true);
        io.adjustSize();
        Save(io, QStringLiteral("TIOSelect-%1%2-%3")
                     .arg(QLatin1String(names[m]), twoMics ? QStringLiteral("-2mics") : QString(),
                          suffix));
      }
    }
    TGrundeinstellung g;
    g.setVuAssign(2);
    g.SetMikroanzahl(2, true);
    Save(g, QStringLiteral("TGrundeinstellung-%1").arg(suffix));
    dmx.GetData(1)[0] = 255;
    TDMXSetup s(dmx, 1);
    s.Select(3);
    Save(s, QStringLiteral("dmx-channels-%1").arg(suffix));
  }
  SetCurrentLanguage(kLangEnglish);
}

}  // namespace
}  // namespace sv
