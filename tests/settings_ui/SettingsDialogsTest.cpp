#include <gtest/gtest.h>

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/ui/settings/OpenSettingsDialogs.h"
#include "app/ui/settings/TGrundeinstellung.h"
#include "app/ui/settings/TIOSelect.h"
#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "platform/CommandCodes.h"
#include "settings/AudioSetup.h"
#include "tests/settings_ui/SettingsUiRig.h"

namespace sv {
namespace {

using test::ListedDevices;

TDeviceInfo Endpoint(const std::string& name, const std::string& id, bool mono = false) {
  TDeviceInfo d;
  d.DeviceName = name;
  d.DeviceId = id;
  d.can16 = true;
  d.can48 = true;
  d.IsMono = mono;
  return d;
}

// Two wave inputs (the second takes only 16 bit), two outputs, two ASIO
// drivers, three capture endpoints (one mono) and two render endpoints.
ListedDevices Devices() {
  ListedDevices d;
  d.waveIn = {{"hw:0"}, {"svfile16", true, false}, {"svfile32"}};
  d.waveOut = {{"out0"}, {"out1"}};
  d.asio["JACK (a)"] = {{"system:capture_1", "system:capture_2"}, {"system:playback_1"}};
  d.asio["JACK (b)"] = {{"b:in_1", "b:in_2", "b:in_3"}, {"b:out_1", "b:out_2"}};
  d.captures = {Endpoint("Mono Mic", "mic.mono", true), Endpoint("Line", "line.in"),
                Endpoint("Monitor", "sink.monitor")};
  d.renders = {Endpoint("Sink", "sink"), Endpoint("Other", "other")};
  d.defaultCapture = "line.in";
  d.defaultRender = "sink";
  return d;
}

AudioSettings Stored() {
  AudioSettings s;
  s.IOMode = kModeWave;
  s.waveID = 2;
  s.waveOutID = 1;
  s.HighRes = true;
  s.isExt = true;
  s.Kanal = true;
  s.ASIODeviceName = "JACK (a)";
  s.ASIOInputID = 1;
  s.ASIOInputIDV = 0;
  s.ASIOOutputID = 0;
  s.WasKanal = true;
  s.wasIn = "sink.monitor";
  s.wasOut = "other";
  s.wasExclusive = true;
  return s;
}

template <typename W>
W* Find(QWidget& d, const char* name) {
  W* w = d.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void Choose(QWidget& d, const char* combo, const QString& text) {
  QComboBox* c = Find<QComboBox>(d, combo);
  const int i = c->findText(text);
  ASSERT_GE(i, 0) << combo << ": " << text.toStdString();
  c->setCurrentIndex(i);
}

class DeviceDialog : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  void Open(const AudioSettings& s, bool twoMics) {
    dialog = std::make_unique<TIOSelect>(devices, &notices);
    dialog->Fill(s, twoMics);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  bool OkShown() { return Find<QPushButton>(*dialog, "pbOk")->isVisible(); }

  ListedDevices devices = Devices();
  ScriptedNotices notices;
  std::unique_ptr<TIOSelect> dialog;
};

TEST_F(DeviceDialog, FillsEveryControlFromTheSettings) {
  Open(Stored(), false);
  TIOSelect& d = *dialog;
  EXPECT_EQ(d.windowTitle(), "Audio Device Setup");
  EXPECT_TRUE(Find<QRadioButton>(d, "rbModeWave")->isChecked());
  EXPECT_EQ(Find<QComboBox>(d, "cbWaveIn")->currentText(), "svfile32");
  EXPECT_EQ(Find<QComboBox>(d, "cbWaveOut")->currentText(), "out1");
  EXPECT_EQ(Find<QComboBox>(d, "cbWaveAssign")->currentText(), "Left input channel");
  EXPECT_EQ(Find<QComboBox>(d, "cbAsioDevice")->currentText(), "JACK (a)");
  EXPECT_EQ(Find<QComboBox>(d, "cbAsioIn")->currentText(), "system:capture_2");
  EXPECT_EQ(Find<QComboBox>(d, "cbWasIn")->currentText(), "Monitor");
  EXPECT_EQ(Find<QComboBox>(d, "cbWasOut")->currentText(), "Other");
  EXPECT_TRUE(Find<QCheckBox>(d, "cbExclusive")->isChecked());
  EXPECT_TRUE(OkShown());
  // A look at the other modes changes nothing: the same values come back.
  Find<QRadioButton>(d, "rbModeAsio")->setChecked(true);
  Find<QRadioButton>(d, "rbModeWas")->setChecked(true);
  Find<QRadioButton>(d, "rbModeWave")->setChecked(true);
  AudioSettings back = Stored();
  EXPECT_FALSE(ApplyIOSelectOk(d.Choice(), false, back, {}).has_value());
  AudioSettings want = Stored();
  EXPECT_EQ(back.IOMode, want.IOMode);
  EXPECT_EQ(back.waveID, want.waveID);
  EXPECT_EQ(back.waveOutID, want.waveOutID);
  EXPECT_EQ(back.Kanal, want.Kanal);
  EXPECT_EQ(back.WasKanal, want.WasKanal);
}

TEST_F(DeviceDialog, OkCopiesEveryControlBack) {
  Open(Stored(), true);
  TIOSelect& d = *dialog;
  Choose(d, "cbWaveIn", "hw:0");
  Choose(d, "cbWaveOut", "out0");
  Find<QComboBox>(d, "cbWaveAssign")->setCurrentIndex(1);
  Find<QCheckBox>(d, "cbHighRes")->setChecked(false);
  Choose(d, "cbWasIn", "Line");
  Choose(d, "cbWasOut", "Sink");
  Find<QComboBox>(d, "cbWasAssign")->setCurrentIndex(1);
  Find<QCheckBox>(d, "cbExclusive")->setChecked(false);
  Find<QRadioButton>(d, "rbModeAsio")->setChecked(true);
  Choose(d, "cbAsioDevice", "JACK (b)");
  Choose(d, "cbAsioIn", "b:in_3");
  Choose(d, "cbAsioInV", "b:in_2");
  Choose(d, "cbAsioOut", "b:out_2");
  ASSERT_TRUE(OkShown());
  QTest::keyClick(&d, Qt::Key_Return);  // Enter is OK
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);

  AudioSettings s = Stored();
  EXPECT_FALSE(ApplyIOSelectOk(d.Choice(), true, s, {}).has_value());
  EXPECT_EQ(s.IOMode, kModeAsio);
  EXPECT_EQ(s.waveID, 0);
  EXPECT_EQ(s.waveOutID, 0);
  EXPECT_FALSE(s.Kanal);
  EXPECT_FALSE(s.HighRes);
  EXPECT_TRUE(s.isExt);
  EXPECT_FALSE(s.WasKanal);
  EXPECT_FALSE(s.wasExclusive);
  EXPECT_EQ(s.ASIODeviceName, "JACK (b)");
  EXPECT_EQ(s.ASIOInputID, 2);
  EXPECT_EQ(s.ASIOInputIDV, 1);
  EXPECT_EQ(s.ASIOOutputID, 1);
  // The endpoints count in core-audio mode.
  Find<QRadioButton>(d, "rbModeWas")->setChecked(true);
  EXPECT_FALSE(ApplyIOSelectOk(d.Choice(), true, s, {}).has_value());
  EXPECT_EQ(s.wasIn, "line.in");
  EXPECT_EQ(s.wasOut, "sink");
}

TEST_F(DeviceDialog, ControlsShownAndEnabledByTheRules) {
  struct Case {
    const char* what;
    bool twoMics;
    std::function<void(ListedDevices&, AudioSettings&)> setUp;
    std::function<void(TIOSelect&)> act;
    std::function<void(TIOSelect&)> check;
  };
  auto none = [](ListedDevices&, AudioSettings&) {};
  auto nothing = [](TIOSelect&) {};
  const Case cases[] = {
      {"one mic: no second ASIO input", false,
       [](ListedDevices&, AudioSettings& s) { s.IOMode = kModeAsio; }, nothing,
       [](TIOSelect& d) {
         EXPECT_FALSE(Find<QComboBox>(d, "cbAsioInV")->isVisible());
         EXPECT_EQ(Find<QLabel>(d, "lbAsioIn")->text(), "Input Measurement Mic");
         EXPECT_TRUE(Find<QGroupBox>(d, "gbAsio")->isVisible());
         EXPECT_FALSE(Find<QGroupBox>(d, "gbWave")->isVisible());
       }},
      {"two mics on the same ASIO channel: no OK", true,
       [](ListedDevices&, AudioSettings& s) { s.IOMode = kModeAsio; },
       [](TIOSelect& d) { Choose(d, "cbAsioInV", "system:capture_2"); },
       [](TIOSelect& d) {
         EXPECT_TRUE(Find<QComboBox>(d, "cbAsioInV")->isVisible());
         EXPECT_EQ(Find<QLabel>(d, "lbAsioIn")->text(),
                   "Main Mic Input (Measurement during Event)");
         EXPECT_FALSE(Find<QPushButton>(d, "pbOk")->isVisible());
       }},
      {"another ASIO driver: second input on the first's position", true,
       [](ListedDevices&, AudioSettings& s) { s.IOMode = kModeAsio; },
       [](TIOSelect& d) { Choose(d, "cbAsioDevice", "JACK (b)"); },
       [](TIOSelect& d) {
         EXPECT_EQ(Find<QComboBox>(d, "cbAsioIn")->currentText(), "b:in_1");
         EXPECT_EQ(Find<QComboBox>(d, "cbAsioInV")->currentText(), "b:in_1");
         EXPECT_FALSE(Find<QPushButton>(d, "pbOk")->isVisible());
       }},
      {"a driver without outputs: not connected, no OK", false,
       [](ListedDevices& dev, AudioSettings& s) {
         s.IOMode = kModeAsio;
         dev.asio["JACK (a)"].outputs.clear();
       },
       nothing,
       [](TIOSelect& d) {
         EXPECT_EQ(Find<QComboBox>(d, "cbAsioOut")->currentText(), "Device not connected");
         EXPECT_FALSE(Find<QComboBox>(d, "cbAsioOut")->isEnabled());
         EXPECT_FALSE(Find<QPushButton>(d, "pbOk")->isVisible());
       }},
      {"no wave input: not connected, no OK", false,
       [](ListedDevices& dev, AudioSettings&) { dev.waveIn.clear(); }, nothing,
       [](TIOSelect& d) {
         EXPECT_EQ(Find<QComboBox>(d, "cbWaveIn")->currentText(), "Device not connected");
         EXPECT_FALSE(Find<QComboBox>(d, "cbWaveIn")->isEnabled());
         EXPECT_FALSE(d.validWave());
         EXPECT_FALSE(Find<QPushButton>(d, "pbOk")->isVisible());
       }},
      {"plain wave format: high resolution off and refilled in 16 bit", false, none,
       [](TIOSelect& d) { Find<QCheckBox>(d, "cbSoundEXT")->setChecked(false); },
       [](TIOSelect& d) {
         EXPECT_FALSE(Find<QCheckBox>(d, "cbHighRes")->isChecked());
         EXPECT_FALSE(Find<QCheckBox>(d, "cbHighRes")->isEnabled());
         EXPECT_GE(Find<QComboBox>(d, "cbWaveIn")->findText("svfile16"), 0);
         EXPECT_EQ(Find<QComboBox>(d, "cbWaveIn")->currentText(), "svfile32");
       }},
      {"32 bit: a 16-bit device is not listed", false, none, nothing,
       [](TIOSelect& d) { EXPECT_LT(Find<QComboBox>(d, "cbWaveIn")->findText("svfile16"), 0); }},
      {"two mics: no mono endpoint", true,
       [](ListedDevices&, AudioSettings& s) { s.IOMode = kModeWasapi; }, nothing,
       [](TIOSelect& d) {
         EXPECT_LT(Find<QComboBox>(d, "cbWasIn")->findText("Mono Mic"), 0);
         EXPECT_EQ(Find<QComboBox>(d, "cbWasAssign")->itemText(0),
                   "Left: Measurement (M), Right: Reference (R)");
       }},
      {"one mic on a mono endpoint: no assignment", false,
       [](ListedDevices&, AudioSettings& s) {
         s.IOMode = kModeWasapi;
         s.wasIn = "mic.mono";
       },
       nothing,
       [](TIOSelect& d) {
         EXPECT_FALSE(Find<QComboBox>(d, "cbWasAssign")->isVisible());
         EXPECT_EQ(Find<QLabel>(d, "lbWasCaps")->text(),
                   "Resolution: 16 Bits per sample, Samplerate: 48k samples/s, mono");
         EXPECT_TRUE(Find<QPushButton>(d, "pbOk")->isVisible());
       }},
      {"one render endpoint: nothing to choose", false,
       [](ListedDevices& dev, AudioSettings& s) {
         s.IOMode = kModeWasapi;
         dev.renders.resize(1);
       },
       nothing, [](TIOSelect& d) { EXPECT_FALSE(Find<QComboBox>(d, "cbWasOut")->isEnabled()); }},
      {"no core audio: its mode is not offered", false,
       [](ListedDevices& dev, AudioSettings& s) {
         dev.wasOk = false;
         s.IOMode = kModeWasapi;
       },
       nothing,
       [](TIOSelect& d) {
         EXPECT_FALSE(Find<QRadioButton>(d, "rbModeWas")->isVisible());
         EXPECT_TRUE(Find<QRadioButton>(d, "rbModeWave")->isChecked());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices = Devices();
    AudioSettings s = Stored();
    c.setUp(devices, s);
    Open(s, c.twoMics);
    c.act(*dialog);
    c.check(*dialog);
    dialog.reset();
  }
}

TEST_F(DeviceDialog, DeviceThatVanishesIsShownAsGone) {
  struct Case {
    const char* what;
    int mode;
    std::function<void(ListedDevices&)> remove;
    const char* combo;
  };
  const Case cases[] = {
      {"wave input", kModeWave, [](ListedDevices& d) { d.waveIn.pop_back(); }, "cbWaveIn"},
      {"ASIO driver", kModeAsio, [](ListedDevices& d) { d.asio.erase("JACK (a)"); },
       "cbAsioDevice"},
      {"capture endpoint", kModeWasapi, [](ListedDevices& d) { d.captures.pop_back(); }, "cbWasIn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices = Devices();
    AudioSettings s = Stored();
    s.IOMode = c.mode;
    Open(s, false);
    ASSERT_TRUE(OkShown());
    c.remove(devices);
    dialog->RefreshPresence();
    EXPECT_TRUE(Find<QComboBox>(*dialog, c.combo)
                    ->currentText()
                    .endsWith(QStringLiteral(" (Device not connected)")));
    EXPECT_FALSE(OkShown());
    const IOSelectChoice ch = dialog->Choice();
    EXPECT_TRUE(c.mode != kModeWave || ch.waveIn == -1);
    EXPECT_TRUE(c.mode != kModeAsio || ch.asioIn == -1);
    EXPECT_TRUE(c.mode != kModeWasapi || ch.wasIn.empty());
    // Enter does nothing while OK is hidden; Escape cancels.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog.reset();
  }
}

TEST_F(DeviceDialog, ControlPanelShowsTheDriversSettings) {
  AudioSettings s = Stored();
  s.IOMode = kModeAsio;
  Open(s, false);
  QTest::mouseClick(Find<QPushButton>(*dialog, "pbControlPanel"), Qt::LeftButton);
  ASSERT_EQ(notices.Log().size(), 1u);
  EXPECT_EQ(notices.Log()[0].caption, "Open Driver Control Panel");
  EXPECT_EQ(notices.Log()[0].text, "panel of JACK (a)");
}

// --- With the session and its settings file --------------------------------

TEST(AudioSetupFlow, CancelLeavesTheSettingsFileAsItWas) {
  test::FileSession fs;
  fs.session->StartAudio();
  fs.session->Audio().SaveSettings();
  fs.store->Flush();
  const std::string before = test::FileBytes(fs.IniFile());
  ASSERT_FALSE(before.empty());
  test::WhenModal<TIOSelect>([](TIOSelect& d) {
    Find<QCheckBox>(d, "cbSoundEXT")->setChecked(!Find<QCheckBox>(d, "cbSoundEXT")->isChecked());
    Find<QComboBox>(d, "cbWaveAssign")->setCurrentIndex(0);
    Find<QRadioButton>(d, "rbModeAsio")->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(d, "pbCancel"), Qt::LeftButton);
  });
  const bool autoStart = RunAudioSetupDialog(nullptr, *fs.session, *fs.store, fs.op, fs.poster);
  EXPECT_FALSE(autoStart);
  fs.store->Flush();
  EXPECT_EQ(test::FileBytes(fs.IniFile()), before);
}

// What OK chose is what the next start reads, field by field, in the two
// modes that use named devices; the wave choice travels in both.
TEST(AudioSetupFlow, OkSavesTheChoiceForTheNextStart) {
  auto fields = [](const AudioSettings& a) {
    return std::make_tuple(a.IOMode, a.waveID, a.waveOutID, a.HighRes, a.isExt, a.Kanal,
                           a.ASIODeviceName, a.ASIOInputID, a.ASIOInputIDV, a.ASIOOutputID,
                           a.WasKanal, a.wasIn, a.wasOut, a.wasExclusive);
  };
  struct Case {
    const char* what;
    std::function<void(TIOSelect&)> choose;
    std::function<void(const AudioSettings&)> check;
  } cases[] = {
      {"ASIO",
       [](TIOSelect& d) {
         Find<QRadioButton>(d, "rbModeAsio")->setChecked(true);
         Choose(d, "cbAsioDevice", "JACK (b)");
         Choose(d, "cbAsioIn", "b:in_3");
         Choose(d, "cbAsioOut", "b:out_2");
       },
       [](const AudioSettings& a) {
         EXPECT_EQ(a.ASIODeviceName, "JACK (b)");
         EXPECT_EQ(a.ASIOInputID, 2);
         EXPECT_EQ(a.ASIOOutputID, 1);
       }},
      {"core audio",
       [](TIOSelect& d) {
         Find<QRadioButton>(d, "rbModeWas")->setChecked(true);
         Choose(d, "cbWasIn", "Line");
         Choose(d, "cbWasOut", "Sink");
         Find<QComboBox>(d, "cbWasAssign")->setCurrentIndex(1);
         Find<QCheckBox>(d, "cbExclusive")->setChecked(false);
       },
       [](const AudioSettings& a) {
         EXPECT_EQ(a.wasIn, "line.in");
         EXPECT_EQ(a.wasOut, "sink");
         EXPECT_FALSE(a.WasKanal);
         EXPECT_FALSE(a.wasExclusive);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FileSession fs;
    ListedDevices devices = Devices();
    std::optional<IOSelectChoice> choice;
    {
      TIOSelect d(devices);
      d.Fill(Stored(), false);
      Choose(d, "cbWaveIn", "hw:0");
      Choose(d, "cbWaveOut", "out0");
      Find<QComboBox>(d, "cbWaveAssign")->setCurrentIndex(1);
      Find<QCheckBox>(d, "cbHighRes")->setChecked(false);
      c.choose(d);
      choice = d.Choice();
    }
    // The devices do not exist on this machine: audio does not start, the
    // choice is kept all the same.
    FinishAudioSetup(*fs.session, *fs.store, choice, 3, fs.op, fs.poster);
    const auto chosen = fields(fs.session->Audio().Settings());
    fs.Restart();
    const AudioSettings& a = fs.session->Audio().Settings();
    EXPECT_EQ(fields(a), chosen);
    c.check(a);
    EXPECT_EQ(a.waveID, 0);
    EXPECT_EQ(a.waveOutID, 0);
    EXPECT_FALSE(a.Kanal);
    EXPECT_FALSE(a.HighRes);
    EXPECT_EQ(fs.session->Settings().wasIn, a.wasIn);
    EXPECT_EQ(fs.session->Settings().ioMode, a.IOMode);
  }
}

// --- Basic settings ------------------------------------------------------------

TEST(BasicSettingsDialog, OneMicrophoneGreysOutTheMeterAssignment) {
  SetCurrentLanguage(kLangEnglish);
  TGrundeinstellung d;
  d.setVuAssign(1);
  d.SetMikroanzahl(2, true);
  EXPECT_EQ(d.windowTitle(), "Configuration");
  EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
  auto* group2 = Find<QGroupBox>(d, "RadioGroup2");
  EXPECT_TRUE(group2->isEnabled());
  EXPECT_TRUE(Find<QRadioButton>(d, "RadioGroup2_1")->isChecked());
  QTest::mouseClick(Find<QRadioButton>(d, "RadioGroup1_0"), Qt::LeftButton);
  EXPECT_FALSE(group2->isEnabled());
  EXPECT_EQ(d.GetMikroanzahl(), 1);
  QTest::mouseClick(Find<QRadioButton>(d, "RadioGroup1_1"), Qt::LeftButton);
  EXPECT_TRUE(group2->isEnabled());
  QTest::mouseClick(Find<QRadioButton>(d, "RadioGroup2_2"), Qt::LeftButton);
  EXPECT_EQ(d.GetVuAssign(), 3);
  // A value without an item selects none.
  d.setVuAssign(9);
  for (const char* item : {"RadioGroup2_0", "RadioGroup2_1", "RadioGroup2_2"})
    EXPECT_FALSE(Find<QRadioButton>(d, item)->isChecked()) << item;
}

TEST(BasicSettingsDialog, OkAppliesAndPersistsCancelChangesNothing) {
  test::FileSession fs;
  fs.session->Settings().grundEinstellung = true;
  fs.store->WriteBool(kSettingsKey, "GrundEinstellung", true);
  fs.store->Flush();
  TDaten& setup = fs.session->SetupData();
  setup.SetCalTimeVor(46000.5);
  setup.SetKorrArt(2);
  const std::string before = test::FileBytes(fs.IniFile());
  (void)fs.poster.TakeAll();

  test::WhenModal<TGrundeinstellung>([](TGrundeinstellung& d) {
    QTest::mouseClick(Find<QRadioButton>(d, "RadioGroup1_1"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(d, "pbCancel"), Qt::LeftButton);
  });
  RunBasicSettingsDialog(nullptr, *fs.session, *fs.store, fs.op, fs.poster);
  EXPECT_EQ(test::FileBytes(fs.IniFile()), before);
  EXPECT_FALSE(fs.session->Settings().useTwoMics);
  EXPECT_TRUE(fs.poster.TakeAll().empty());

  fs.op.answers.push_back(Answer::Yes);
  test::WhenModal<TGrundeinstellung>([](TGrundeinstellung& d) {
    QTest::mouseClick(Find<QRadioButton>(d, "RadioGroup1_1"), Qt::LeftButton);
    QTest::mouseClick(Find<QRadioButton>(d, "RadioGroup2_2"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(d, "pbOk"), Qt::LeftButton);
  });
  RunBasicSettingsDialog(nullptr, *fs.session, *fs.store, fs.op, fs.poster);
  ASSERT_EQ(fs.op.notices.size(), 1u);
  EXPECT_EQ(fs.op.notices[0].caption, "Change the amount of mics used");
  EXPECT_EQ(setup.GetCalTimeVor(), 0);
  EXPECT_EQ(setup.GetKorrArt(), -1);
  const auto posted = fs.poster.TakeAll();
  const std::vector<MainCommand> want = {{kCmdLayoutMeters, 0},
                                         {kCmdRepaintMeters, 5},
                                         {kCmdSetChannelMode, 3},
                                         {kCmdEvaluateReadiness, 0}};
  EXPECT_EQ(posted, want);

  fs.Restart();
  EXPECT_TRUE(fs.session->Settings().useTwoMics);
  EXPECT_EQ(fs.session->Settings().vuAssign, 3);
  EXPECT_TRUE(fs.session->Settings().grundEinstellung);
  EXPECT_TRUE(fs.session->Audio().Settings().bUseTwoMics);
}

}  // namespace
}  // namespace sv
