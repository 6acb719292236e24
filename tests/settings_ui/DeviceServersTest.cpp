#include <fmt/format.h>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/ui/settings/TIOSelect.h"
#include "audio/AsioHost.h"
#include "audio/AudioMaster.h"
#include "audio/JackAsioDriver.h"
#include "audio/WasapiBackend.h"
#include "settings/AudioSetup.h"
#include "tests/audio/AlsaTestConfig.h"
#include "tests/audio_wasapi/PulseTestSupport.h"
#include "tests/settings_ui/SettingsUiRig.h"
#include "tests/support/JackTone.h"
#include "tests/support/PrivateJackServer.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using namespace std::chrono_literals;

bool HaveServers() {
  return std::getenv("SV_TEST_JACK") && std::getenv("SV_TEST_PULSE") && std::getenv("PULSE_SERVER");
}

#define REQUIRE_SERVERS()                                                               \
  if (!HaveServers()) {                                                                 \
    GTEST_SKIP() << "needs the test JACK and PulseAudio servers (scripts/run-tests.sh " \
                    "starts them)";                                                     \
  }

std::string JackDriverName() {
  return std::string("JACK (") + std::getenv("SV_TEST_JACK") + ")";
}

// A JACK server of the test's own, started at once, stopped on demand.
class OwnJackServer {
 public:
  explicit OwnJackServer(std::string name) : server_(std::move(name)) { ready_ = server_.Start(); }
  bool ok() const { return ready_; }
  void Stop() { server_.Stop(); }

 private:
  test::PrivateJackServer server_;
  bool ready_ = false;
};

// Selects the entry of `combo` whose choice gives `pred` true.
bool SelectWhere(TIOSelect& d, const char* combo, const std::function<bool()>& pred) {
  auto* c = d.findChild<QComboBox*>(QString::fromLatin1(combo));
  if (!c) return false;
  for (int i = 0; i < c->count(); ++i) {
    c->setCurrentIndex(i);
    if (pred()) return true;
  }
  return false;
}

// The PCMs of the tone files of AlsaTestConfig, without its named pipes: the
// dialog opens every listed device in its format query, and a pipe would
// hold that open until somebody writes.
void UseToneFilePcms() {
  static const std::string path = [] {
    const test::AlsaTestConfig& c = test::AlsaConfig();
    const std::string file = c.dir + "/devsel.asoundrc";
    std::ofstream f(file);
    f << "pcm.svfile32 { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << c.dir
      << "/in32.raw\" format \"raw\" }\n";
    f << "pcm.svfile_rt { type file slave.pcm \"svmon\" file \"/dev/null\" infile \"" << c.dir
      << "/in32.raw\" format \"raw\" }\n";
    f << "pcm.svmon { type pulse device \"svtest.monitor\" }\n";
    f << "pcm.svout { type file slave.pcm \"null\" file \"" << c.dir
      << "/devsel-out.raw\" format \"raw\" }\n";
    return "/usr/share/alsa/alsa.conf:" + file;
  }();
  ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

struct Rig {
  Rig() : sink() {
    UseToneFilePcms();  // before anything lists ALSA devices
    fs = std::make_unique<test::FileSession>();
    auto* was = dynamic_cast<WasapiBackend*>(fs->session->Audio().Backend(kModeWasapi));
    source = std::make_unique<SystemIODeviceSource>(was ? &was->Was() : nullptr, &fs->poster);
  }
  test::PrivateSink sink;
  std::unique_ptr<test::FileSession> fs;
  std::unique_ptr<SystemIODeviceSource> source;
};

TEST(DeviceDialogOnServers, ListsTheDevicesTheServersHave) {
  REQUIRE_SERVERS();
  Rig rig;
  ASSERT_TRUE(rig.sink.ok());
  TIOSelect d(*rig.source);
  d.Fill(rig.fs->session->Audio().Settings(), false);

  auto* asio = d.findChild<QComboBox*>("cbAsioDevice");
  EXPECT_GE(asio->findText(QString::fromStdString(JackDriverName())), 0);
  asio->setCurrentIndex(asio->findText(QString::fromStdString(JackDriverName())));
  EXPECT_GE(d.findChild<QComboBox*>("cbAsioIn")->findText("system:capture_1"), 0);
  EXPECT_GE(d.findChild<QComboBox*>("cbAsioOut")->findText("system:playback_1"), 0);

  EXPECT_TRUE(SelectWhere(d, "cbWasIn", [&] { return d.Choice().wasIn == rig.sink.monitor(); }));
  EXPECT_TRUE(SelectWhere(d, "cbWasOut", [&] { return d.Choice().wasOut == rig.sink.name(); }));

  const int svfile = test::WaveNumberOf("svfile32", true);
  ASSERT_GE(svfile, 0);
  EXPECT_TRUE(SelectWhere(d, "cbWaveIn", [&] { return d.Choice().waveIn == svfile; }));
  EXPECT_GE(d.findChild<QComboBox*>("cbWaveOut")->findText("svout", Qt::MatchStartsWith), 0);

  // The sink goes while the dialog is open: its monitor is shown as gone.
  d.findChild<QRadioButton*>("rbModeWas")->setChecked(true);
  ASSERT_TRUE(SelectWhere(d, "cbWasIn", [&] { return d.Choice().wasIn == rig.sink.monitor(); }));
  rig.sink.Remove();
  d.RefreshPresence();
  EXPECT_TRUE(d.findChild<QComboBox*>("cbWasIn")->currentText().endsWith("(Device not connected)"));
  EXPECT_TRUE(d.Choice().wasIn.empty());
}

// The driver's "control panel" shows the settings the server runs with, in
// the operator's language; a driver that is not there is named.
TEST(DeviceDialogOnServers, ControlPanelShowsTheServersSettings) {
  REQUIRE_SERVERS();
  Rig rig;
  struct Case {
    int lang;
    const char* rate;
    const char* gone;
  } cases[] = {{kLangEnglish, "Sample rate: 48000 Hz", "is gone"},
               {kLangGerman, "Abtastrate: 48000 Hz", "nicht mehr vorhanden"}};
  for (const Case& c : cases) {
    SetCurrentLanguage(c.lang);
    const Result<std::string> panel = rig.source->AsioControlPanel(JackDriverName());
    ASSERT_TRUE(panel) << panel.error();
    EXPECT_NE(panel->find(c.rate), std::string::npos) << *panel;
    EXPECT_NE(panel->find(": 1024"), std::string::npos) << *panel;
    const Result<std::string> none = rig.source->AsioControlPanel("JACK (svdevsel-nowhere)");
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().find(c.gone), std::string::npos) << none.error();
  }
  SetCurrentLanguage(kLangEnglish);
}

// Choosing a device and OK starts audio on it: the known tone arrives at
// its level.
TEST(DeviceDialogOnServers, OkStartsAudioOnTheChosenDevice) {
  REQUIRE_SERVERS();
  const double kAmp = 0.5;
  enum Mode { kAlsa, kJack, kPulse };
  for (Mode mode : {kPulse, kAlsa, kJack}) {
    SCOPED_TRACE(mode == kAlsa ? "ALSA file PCM" : mode == kJack ? "JACK" : "PulseAudio");
    Rig rig;
    ASSERT_TRUE(rig.sink.ok());
    std::unique_ptr<test::TonePlayer> player;
    if (mode == kPulse) player = std::make_unique<test::TonePlayer>(rig.sink.name(), kAmp, kAmp);
    MeasurementSession& s = *rig.fs->session;
    BeginAudioSetup(s);
    std::optional<IOSelectChoice> choice;
    {
      TIOSelect d(*rig.source);
      d.Fill(s.Audio().Settings(), false);
      d.show();
      switch (mode) {
        case kAlsa: {
          // Paced in real time by the test server; its left channel is the tone.
          const int dev = test::WaveNumberOf("svfile_rt", true);
          d.findChild<QRadioButton*>("rbModeWave")->setChecked(true);
          ASSERT_TRUE(SelectWhere(d, "cbWaveIn", [&] { return d.Choice().waveIn == dev; }));
          d.findChild<QComboBox*>("cbWaveAssign")->setCurrentIndex(0);
          break;
        }
        case kJack: {
          d.findChild<QRadioButton*>("rbModeAsio")->setChecked(true);
          auto* asio = d.findChild<QComboBox*>("cbAsioDevice");
          asio->setCurrentIndex(asio->findText(QString::fromStdString(JackDriverName())));
          break;
        }
        case kPulse:
          d.findChild<QRadioButton*>("rbModeWas")->setChecked(true);
          ASSERT_TRUE(
              SelectWhere(d, "cbWasIn", [&] { return d.Choice().wasIn == rig.sink.monitor(); }));
          break;
      }
      auto* ok = d.findChild<QPushButton*>("pbOk");
      ASSERT_TRUE(ok->isVisible());
      QTest::mouseClick(ok, Qt::LeftButton);
      ASSERT_EQ(d.result(), QDialog::Accepted);
      choice = d.Choice();
    }
    FinishAudioSetup(s, *rig.fs->store, choice, 1, rig.fs->op, rig.fs->poster);
    ASSERT_TRUE(s.Audio().IsAudioStarted()) << "the chosen device did not start";
    EXPECT_EQ(s.Audio().IOMode(), mode == kAlsa   ? kModeWave
                                  : mode == kJack ? kModeAsio
                                                  : kModeWasapi);
    std::unique_ptr<test::JackTone> tone;
    if (mode == kJack) {
      auto* host = dynamic_cast<AsioHost*>(s.Audio().Backend(kModeAsio));
      ASSERT_NE(host, nullptr);
      auto* drv = dynamic_cast<JackAsioDriver*>(host->CurrentDriver());
      ASSERT_NE(drv, nullptr);
      tone = std::make_unique<test::JackTone>(std::getenv("SV_TEST_JACK"), "svdevsel-tone", kAmp);
      ASSERT_TRUE(tone->Ok());
      ASSERT_TRUE(tone->ConnectTo(drv->OwnPortName(true, 0)));
    }
    const auto got = test::CaptureSine(s.Rings(), 9600, 48000, 10s);
    ASSERT_TRUE(got.has_value()) << "no tone arrived";
    const double offDb = test::Db(test::Rms(got->meas) / (kAmp / std::sqrt(2.0)));
    fmt::print("tone level off by {:.4f} dB\n", offDb);
    EXPECT_NEAR(offDb, 0.0, 0.1);
    s.Audio().StopAudio(false);
  }
}

// A JACK server that stops while the dialog shows it: its entry and its
// channels are marked as gone, OK goes away, nothing crashes.
TEST(DeviceDialogOnServers, JackServerThatStopsIsShownAsGone) {
  REQUIRE_SERVERS();
  const std::string name = std::string(std::getenv("SV_TEST_JACK")) + "-gone";
  OwnJackServer server(name);
  ASSERT_TRUE(server.ok());
  Rig rig;
  TIOSelect d(*rig.source);
  AudioSettings s = rig.fs->session->Audio().Settings();
  s.IOMode = kModeAsio;
  s.ASIODeviceName = "JACK (" + name + ")";
  s.ASIOInputID = 0;
  s.ASIOOutputID = 0;
  d.Fill(s, false);
  d.show();
  auto* device = d.findChild<QComboBox*>("cbAsioDevice");
  ASSERT_EQ(device->currentText().toStdString(), s.ASIODeviceName);
  ASSERT_TRUE(d.findChild<QPushButton*>("pbOk")->isVisible());

  server.Stop();
  d.RefreshPresence();
  EXPECT_EQ(device->currentText().toStdString(), s.ASIODeviceName + " (Device not connected)");
  EXPECT_TRUE(
      d.findChild<QComboBox*>("cbAsioIn")->currentText().endsWith("(Device not connected)"));
  EXPECT_FALSE(d.findChild<QPushButton*>("pbOk")->isVisible());
  EXPECT_EQ(d.Choice().asioIn, -1);
  // The other server is still offered.
  EXPECT_GE(device->findText(QString::fromStdString(JackDriverName())), 0);
}

// A JACK server that starts while the dialog is open is offered within the
// dialog's 2-s look, and one that stops and comes back can be chosen again.
TEST(DeviceDialogOnServers, JackServerThatStartsOrComesBackIsOffered) {
  REQUIRE_SERVERS();
  const std::string name = std::string(std::getenv("SV_TEST_JACK")) + "-late";
  const QString driver = QString::fromStdString("JACK (" + name + ")");
  Rig rig;
  TIOSelect d(*rig.source);
  AudioSettings s = rig.fs->session->Audio().Settings();
  s.IOMode = kModeAsio;
  d.Fill(s, false);
  d.show();
  auto* device = d.findChild<QComboBox*>("cbAsioDevice");
  ASSERT_LT(device->findText(driver), 0);
  auto offered = [&](std::chrono::seconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
      if (device->findText(driver) >= 0) return true;
      QTest::qWait(50);
    }
    return false;
  };
  {
    OwnJackServer server(name);
    ASSERT_TRUE(server.ok());
    // The dialog's own timer looks again; nobody calls it here.
    ASSERT_TRUE(offered(std::chrono::seconds(10)));
    device->setCurrentIndex(device->findText(driver));
    EXPECT_GE(d.findChild<QComboBox*>("cbAsioIn")->findText("system:capture_1"), 0);
    EXPECT_TRUE(d.findChild<QPushButton*>("pbOk")->isVisible());
    server.Stop();
    d.RefreshPresence();
    EXPECT_FALSE(d.findChild<QPushButton*>("pbOk")->isVisible());
  }
  OwnJackServer again(name);
  ASSERT_TRUE(again.ok());
  d.RefreshPresence();
  EXPECT_EQ(device->currentText(), driver);
  EXPECT_TRUE(d.findChild<QPushButton*>("pbOk")->isVisible());
  EXPECT_EQ(d.Choice().asioDevice, driver.toStdString());
}

// Each page of the dialog on the machine's real devices: the sound systems
// by their names, the ALSA list on the default device with its whole name,
// and a dialog as large as the page shown, no larger (screenshots for a
// person to look at).
TEST(DeviceDialogOnServers, EveryPageShowsWholeNamesAndFitsItsContent) {
  REQUIRE_SERVERS();
  Rig rig;
  TIOSelect d(*rig.source);
  AudioSettings s = rig.fs->session->Audio().Settings();
  s.waveID = -1;  // nothing chosen yet, as on a fresh install
  d.Fill(s, false);
  d.show();
  QTest::qWait(50);
  EXPECT_EQ(d.findChild<QRadioButton*>("rbModeWave")->text(), "ALSA");
  EXPECT_EQ(d.findChild<QRadioButton*>("rbModeAsio")->text(), "JACK");
  EXPECT_EQ(d.findChild<QRadioButton*>("rbModeWas")->text(), "PulseAudio");
  auto* waveIn = d.findChild<QComboBox*>("cbWaveIn");
  EXPECT_TRUE(waveIn->currentText().startsWith("default")) << waveIn->currentText().toStdString();
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  const char* modes[] = {"rbModeWave", "rbModeAsio", "rbModeWas"};
  const char* names[] = {"alsa", "jack", "pulseaudio"};
  // The widest page first: the narrower ones must not keep its width.
  for (int m : {0, 2, 1}) {
    SCOPED_TRACE(names[m]);
    d.findChild<QRadioButton*>(QString::fromLatin1(modes[m]))->setChecked(true);
    QTest::qWait(50);
    EXPECT_EQ(d.size(), d.sizeHint());
    for (QComboBox* box : d.findChildren<QComboBox*>()) {
      if (!box->isVisible()) continue;
      // The closed list shows its whole entry.
      const int text = box->fontMetrics().horizontalAdvance(box->currentText());
      EXPECT_GT(box->width(), text) << box->objectName().toStdString();
    }
    EXPECT_TRUE(d.grab().save(
        QStringLiteral(SV_SCREENSHOT_DIR "/TIOSelect-servers-%1.png").arg(QLatin1String(names[m]))));
  }
}

}  // namespace
}  // namespace sv
