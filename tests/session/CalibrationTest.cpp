#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/MainDisplayLayout.h"
#include "audio/AsioHost.h"
#include "audio/AudioMaster.h"
#include "audio/AudioSettings.h"
#include "audio/JackAsioDriver.h"
#include "audio/WasapiBackend.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"
#include "tests/session/SessionRig.h"
#include "tests/support/JackTone.h"

extern char** environ;

namespace sv::test {
namespace {

using calibration::KalOutcome;
using calibration::KalPage;
using calibration::TKalibrierung;

// The operator's side of the calibration: `drive` plays the wizard's
// window (buttons and its 250-ms timer); questions get `answer`.
class WizardOperator final : public SessionOperator {
 public:
  void Notify(NoticeKind, const std::string& caption, const std::string& text) override {
    notices.push_back(caption + ": " + text);
  }
  Answer Ask(NoticeKind, const std::string& caption, const std::string&, AnswerChoice,
             Answer preselected) override {
    questions.push_back(caption);
    return answer.value_or(preselected);
  }
  std::optional<std::string> ChooseSaveFile(const SaveFileRequest&) override {
    return std::nullopt;
  }
  PreStartAnswer ShowPreStartCheck(const PreStartCheck&) override { return PreStartAnswer::Cancel; }
  int ShowHeadroomCheck(HeadroomCheck&) override { return 0; }
  void ShowCalibration(TKalibrierung& wizard) override {
    if (drive) drive(wizard);
  }
  void ShowCorrection(calibration::TaKorr& wizard) override {
    if (driveKorr) driveKorr(wizard);
  }

  std::function<void(TKalibrierung&)> drive;
  std::function<void(calibration::TaKorr&)> driveKorr;
  std::optional<Answer> answer;
  std::vector<std::string> notices, questions;
};

// Plays the wizard through: pages to the live level, the level until
// `ready`, the measurement, then whatever `finish` does.
void RunWizard(TKalibrierung& k, const std::function<void()>& quarterSecond,
               const std::function<bool(const TKalibrierung&)>& ready) {
  while (k.Page() != KalPage::Preparation && k.Page() != KalPage::Closed) k.RightButton();
  k.ControlKal(1);
  ASSERT_EQ(k.Page(), KalPage::LiveLevel);
  for (int i = 0; i < 200 && !(k.RightVisible() && ready(k)); ++i) {
    quarterSecond();
    k.Tick();
  }
  ASSERT_TRUE(k.RightVisible()) << "the live level never became usable";
  k.RightButton();
  ASSERT_EQ(k.Page(), KalPage::Measuring);
  for (int i = 0; i < TKalibrierung::kMeasureTicks && k.Page() == KalPage::Measuring; ++i) {
    quarterSecond();
    k.Tick();
  }
}

// After a run on the simulated clock: the wizard measures the tone the rig
// writes; the end window shows the difference and the record keeps both.
TEST(SessionCalibration, AfterTheRunTheEndWindowShowsTheDifference) {
  WizardOperator op;  // outlives the session
  SessionRig rig;
  rig.customOp = &op;
  rig.Make(true);
  rig.store.WriteBool(kSettingsKey, "AutoStart", true);
  rig.session->LoadOptions();
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
  rig.Run(60, 0.01);
  rig.session->stopMessung(3);
  ASSERT_TRUE(rig.session->EndWindow().has_value());
  const double before = rig.session->protDaten().GetCalValVor();
  ASSERT_NEAR(before, SessionRig::kCal, 1e-9);

  // 94 dB at an amplitude of 0.05: the calibration is 94 - (20 log10(0.05/sqrt 2) + 0.13).
  const double amp = 0.05;
  const double expected = 94.0 - (20 * std::log10(amp / std::sqrt(2.0)) + SessionRig::kAGain1k);
  op.drive = [&](TKalibrierung& k) {
    EXPECT_EQ(k.KalPos(), 2);
    EXPECT_EQ(k.Page(), KalPage::Description);
    RunWizard(
        k, [&] { rig.Run(0.25, amp); },
        [](const TKalibrierung& w) {
          return w.LiveLevel().readings >= 12;  // the 10-s window has the tone
        });
    if (k.Page() == KalPage::Warning) k.RightButton();  // differs by more than 1 dB
    ASSERT_EQ(k.Page(), KalPage::Result);
    k.RightButton();
    EXPECT_EQ(k.Outcome(), KalOutcome::Ok);
  };
  // The wizard measures re full scale with its own windows.
  rig.session->HandleCommand(kCmdEndWindowCalibrate, 0);
  const TDaten& d = rig.session->protDaten();
  EXPECT_NEAR(d.GetCalValNach(), expected, 0.05);
  EXPECT_NEAR(d.GetCalValVor(), SessionRig::kCal, 1e-9);
  EXPECT_GT(d.GetCalTimeNach(), 0);
  ASSERT_TRUE(rig.session->EndWindow().has_value());
  EXPECT_TRUE(rig.session->EndWindow()->DoneVisible());
  EXPECT_NEAR(rig.session->EndWindow()->cnd(), d.GetCalDif(), 1e-9);
  // The end window shows the difference with one decimal.
  std::string diff = GetLangText(951);
  diff.replace(diff.find("%s"), 2, fmt::format("{:.1f}", std::fabs(d.GetCalDif())));
  EXPECT_NE(rig.session->EndWindow()->InfoText(FormatSettings::English()).find(diff),
            std::string::npos);
  EXPECT_GT(std::fabs(d.GetCalDif()), 1.0);
  // Afterwards the engine measures with the record's offsets again.
  EXPECT_NEAR(
      rig.session->LeqHeadroom(),
      rig.session->SetupData().GetMostCurrentCalVal() + rig.session->SetupData().GetKorrLEQ(),
      1e-9);
  // The end window closed, the run's file holds both calibrations.
  const std::string file = d.GetSaveName();
  const double after = d.GetCalValNach();
  rig.session->HandleCommand(kCmdEndWindowDone, 0);
  ASSERT_FALSE(rig.session->EndWindow().has_value());
  TDaten saved;
  ASSERT_TRUE(saved.LoadFromFile(file, false)) << file;
  EXPECT_NEAR(saved.GetCalValVor(), SessionRig::kCal, 1e-9);
  EXPECT_NEAR(saved.GetCalValNach(), after, 1e-9);
  EXPECT_GT(saved.GetCalTimeNach(), saved.GetCalTimeVor());
}

// The web page's buttons reach the open wizard as command messages, and
// only while its remote-control box is ticked.
TEST(SessionCalibration, WebPageCommandsDriveTheWizard) {
  WizardOperator op;
  SessionRig rig;
  rig.customOp = &op;
  rig.Make(true);
  const double amp = 0.05;
  std::vector<int> states;
  op.drive = [&](TKalibrierung& k) {
    MeasurementSession& s = *rig.session;
    auto state = [&] { return s.CalibrationWebState(); };
    s.HandleCommand(kCmdKalNext, 0);
    EXPECT_EQ(k.Page(), KalPage::Description) << "remote control is off";
    EXPECT_FALSE(state().ipEnabled);
    EXPECT_NE(s.WebActivityState(), 5);
    k.SetIpEnabled(true);
    EXPECT_TRUE(state().open);
    EXPECT_EQ(s.WebActivityState(), 5);
    EXPECT_EQ(state().kalStatus, calibration::kKalWaitCalibrator);
    s.HandleCommand(kCmdKalNext, 0);
    s.HandleCommand(kCmdKalNext, 0);
    ASSERT_EQ(k.Page(), KalPage::Preparation);
    s.HandleCommand(kCmdKalShowLevel, 0);
    ASSERT_EQ(k.Page(), KalPage::LiveLevel);
    EXPECT_EQ(state().kalStatus, calibration::kKalLiveLevel);
    for (int i = 0; i < 12; ++i) {
      rig.Run(0.25, amp);
      k.Tick();
    }
    // "Max:" is the level at which the input clips: 94 dB at a peak of
    // 0.05 (-26 dB(FS)) clips at 120 dB, whatever the page.
    const double clips = 94.0 - 20 * std::log10(amp);
    EXPECT_NEAR(state().maxDb, clips, 0.3);
    s.HandleCommand(kCmdKalNext, 0);
    ASSERT_EQ(k.Page(), KalPage::Measuring);
    EXPECT_NEAR(state().maxDb, clips, 0.3);
    for (int i = 0; i < 40; ++i) {
      rig.Run(0.25, amp);
      k.Tick();
    }
    EXPECT_EQ(state().kalStatus, calibration::kKalMeasuring);
    EXPECT_EQ(state().proz, 50);
    EXPECT_EQ(state().micId, 1);
    EXPECT_NEAR(state().maxDb, clips, 0.3);
    for (int i = 0; i < 40; ++i) {
      rig.Run(0.25, amp);
      k.Tick();
    }
    states.push_back(state().kalStatus);
    if (k.Page() == KalPage::Warning) {
      EXPECT_FALSE(state().infoText.empty());
      // The warning speaks of the maximum level; "Max:" shows it, not the
      // calibration value.
      EXPECT_NEAR(state().maxDb, k.ResultMaxLevel(), 1e-9);
      EXPECT_NEAR(state().maxDb, clips, 0.3);
      s.HandleCommand(kCmdKalNext, 0);
    }
    ASSERT_EQ(k.Page(), KalPage::Result);
    EXPECT_EQ(state().kalStatus, calibration::kKalResult);
    EXPECT_NEAR(state().crest, 3.0, 0.1);
    EXPECT_NEAR(state().maxDb, clips, 0.3);
    EXPECT_GT(std::fabs(k.ResultCal() - state().maxDb), 2.0);
    s.HandleCommand(kCmdKalApply, 0);
    EXPECT_EQ(k.Outcome(), KalOutcome::Ok);
  };
  const auto cal = rig.session->Calibrate(false);
  ASSERT_TRUE(cal.has_value());
  EXPECT_FALSE(rig.session->CalibrationWebState().open);
  // 94 dB at -29 dB(FS) clips at 120 dB: below the DIN preset's 135-dB peak limit.
  EXPECT_EQ(states, std::vector<int>{calibration::kKalWarningUsable});
  EXPECT_NEAR(cal->value, 94.0 - (20 * std::log10(amp / std::sqrt(2.0)) + SessionRig::kAGain1k),
              0.05);
}

// "Show no values" from the moment the wizard opens: the four fields and
// the web page's tiles empty, no colour, the peak panel "CAL", no limit
// state for the light; while it measures re full scale and until it
// closes. Afterwards the levels are shown again.
TEST(SessionCalibration, EnteringShowsNoValuesAtOnce) {
  WizardOperator op;
  SessionRig rig;
  rig.customOp = &op;
  rig.Make(true);
  const double amp = 0.05;
  rig.Run(12, amp);
  {
    const LiveState& s = rig.session->Live();
    ASSERT_TRUE(s.fields.Value(1).hasValue);  // the short-term Leq, judged
    ASSERT_GT(s.web.aStatusColor[1], 0);
  }
  auto expectBlank = [&](const char* when) {
    SCOPED_TRACE(when);
    const LiveState& s = rig.session->Live();
    for (int slot = 0; slot < DisplayModel::kFields; ++slot) {
      EXPECT_TRUE(s.fields.Field(slot).text.empty()) << slot;
      EXPECT_EQ(s.fields.Field(slot).colorClass, 0) << slot;
      EXPECT_TRUE(s.web.aFeldWert[static_cast<std::size_t>(slot)].empty()) << slot;
      EXPECT_EQ(s.web.aStatusColor[static_cast<std::size_t>(slot)], 0) << slot;
    }
    double last = 97.0;  // a level the panel held before
    EXPECT_EQ(FormatCurrentPeak(s.display.peaks.currentPeak, s.display.peaks.peakHeadroom, last,
                                1, '.')
                  .text,
              "CAL");
    EXPECT_EQ(s.statusLeq, -1);
    EXPECT_EQ(s.statusPeak, -1);
    EXPECT_EQ(s.shownLeqK, -1);
  };
  int sets = 0;
  op.drive = [&](TKalibrierung& k) {
    sets = rig.view.liveSets;
    expectBlank("the wizard has just opened");
    while (k.Page() != KalPage::Preparation) k.RightButton();
    k.ControlKal(1);
    for (int i = 0; i < 8; ++i) {
      rig.Run(0.25, amp);
      k.Tick();
    }
    expectBlank("the live level is shown");
    EXPECT_GT(rig.view.liveSets, sets);  // sets came, blank ones
    k.ControlKal(0);
  };
  EXPECT_FALSE(rig.session->Calibrate(false).has_value());
  rig.Run(1, amp);
  EXPECT_TRUE(rig.session->Live().fields.Value(1).hasValue);
}

// The calibration codes sit among the commands the session hands to the
// window: those still reach the window, the calibration codes without an
// open wizard reach nothing.
TEST(SessionCalibration, WindowCommandsStillReachTheWindow) {
  SessionRig rig;
  const int forwarded[] = {kCmdInfoWindowAction, kCmdProtocolViewer, kCmdLayoutMeters,
                           kCmdHintsSaved,       kCmdIntervalButton, kCmdForgetUpperTexts,
                           kCmdKalStep,          kCmdKalRemote};
  for (int code : forwarded) {
    const int before = rig.view.Count(code);
    rig.session->HandleCommand(code, 1);
    EXPECT_EQ(rig.view.Count(code), before + 1) << code;
  }
  const std::size_t before = rig.view.commands.size();
  for (int code : {kCmdKalShowLevel, kCmdKalCancel, kCmdKalRepeat, kCmdKalApply, kCmdKalNext})
    rig.session->HandleCommand(code, 0);
  EXPECT_EQ(rig.view.commands.size(), before);
}

// ---- On real audio: a tone into a null sink of the private PulseAudio
// server, captured from its monitor through the core-audio input.

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The volume of the one stream playing into `sink` (the program's pink
// noise): the level at the microphone changes, no mixer volume does.
bool SetStreamVolume(const std::string& sink, const std::string& volume) {
  std::string sinkIndex;
  {
    std::istringstream sinks(Shell("pactl list short sinks"));
    for (std::string line; std::getline(sinks, line);) {
      std::istringstream f(line);
      std::string index, name;
      if (f >> index >> name && name == sink) sinkIndex = index;
    }
  }
  if (sinkIndex.empty()) return false;
  std::istringstream inputs(Shell("pactl list short sink-inputs"));
  for (std::string line; std::getline(inputs, line);) {
    std::istringstream f(line);
    std::string index, on;
    if (f >> index >> on && on == sinkIndex) {
      Shell("pactl -- set-sink-input-volume " + index + " " + volume);
      return true;
    }
  }
  return false;
}

// A player of raw stereo float samples into a sink, stopped when it goes.
class TonePlayer {
 public:
  TonePlayer(const std::string& sink, const std::filesystem::path& file) {
    const std::string dev = "--device=" + sink;
    const std::string path = file.string();
    std::vector<std::string> args = {
        "pacat", "--playback",        dev, "--format=float32le", "--rate=48000", "--channels=2",
        "--raw", "--latency-msec=40", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "pacat", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~TonePlayer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// `seconds` of a 1 kHz tone whose RMS level re full scale is `levelAt(t)`.
void WriteTone(const std::filesystem::path& file, double seconds,
               const std::function<double(double)>& levelAt, double rightDb = 0) {
  const double rightGain = std::pow(10.0, rightDb / 20);
  std::ofstream out(file, std::ios::binary);
  const long n = std::lround(seconds * 48000);
  std::vector<float> frame(2);
  for (long i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 48000;
    const double amp = std::pow(10.0, levelAt(t) / 20) * std::sqrt(2.0);
    const float v = static_cast<float>(amp * std::sin(2 * M_PI * static_cast<double>(i % 48) / 48));
    frame[0] = v;
    frame[1] = static_cast<float>(v * rightGain);
    out.write(reinterpret_cast<const char*>(frame.data()), sizeof(float) * 2);
  }
}

class RealAudioCalibration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("SV_TEST_PULSE") == nullptr)
      GTEST_SKIP() << "no private PulseAudio server (scripts/run-tests.sh starts one)";
    sink_ = "svcal" + std::to_string(::getpid());
    module_ =
        Shell("pactl load-module module-null-sink sink_name=" + sink_ + " rate=48000 channels=2");
    ASSERT_FALSE(module_.empty()) << "cannot make a null sink";
    rig_.customOp = &op_;
    rig_.store.WriteInteger(kAudioSettingsKey, "IOMode", kModeWasapi);
    rig_.store.WriteString(kAudioSettingsKey, "wasIn", sink_ + ".monitor");
    rig_.Make(true);
  }
  void TearDown() override {
    if (rig_.session) rig_.session->Audio().StopAudio(false);
    if (!module_.empty()) Shell("pactl unload-module " + module_);
  }

  // The engine ticks every 25 ms of the wall clock, as its thread would.
  void QuarterSecond() {
    for (int i = 0; i < 10; ++i) {
      next_ += std::chrono::milliseconds(25);
      std::this_thread::sleep_until(next_);
      rig_.AdvanceMs(25);
      rig_.session->Tick(rig_.Now());
      rig_.session->DrainCommands(rig_.poster);
    }
  }

  // Audio on, the input at the volume of the last calibration.
  void StartAtTheCalibratedVolume() {
    rig_.session->StartAudio();
    ASSERT_TRUE(rig_.session->Audio().IsAudioStarted());
    auto* was = dynamic_cast<WasapiBackend*>(rig_.session->Audio().Backend(kModeWasapi));
    ASSERT_NE(was, nullptr);
    rig_.store.WriteInteger(kSettingsKey, "KalWasVol", was->Was().GetInVol());
  }

  std::optional<CalibrationOutcome> Calibrate(const std::function<void(TKalibrierung&)>& finish) {
    rig_.session->StartAudio();
    EXPECT_TRUE(rig_.session->Audio().IsAudioStarted());
    next_ = std::chrono::steady_clock::now();
    op_.drive = [&](TKalibrierung& k) {
      RunWizard(
          k, [this] { QuarterSecond(); },
          [](const TKalibrierung& w) {
            // The tone has arrived and the slow RMS has had two seconds.
            return w.LiveLevel().valid && !w.LiveLevel().lowInput && w.LiveLevel().readings >= 12;
          });
      finish(k);
    };
    return rig_.session->Calibrate(false);
  }

  WizardOperator op_;  // outlives the session
  SessionRig rig_;
  std::string sink_, module_;
  std::chrono::steady_clock::time_point next_;
};

TEST_F(RealAudioCalibration, CalibratorAt94dBAndMinus26dBFullScale) {
  const auto file = rig_.Folder() / "tone.raw";
  WriteTone(file, 60, [](double) { return -26.0; });
  TonePlayer player(sink_ + "", file);
  ASSERT_TRUE(player.Running());
  const auto cal = Calibrate([](TKalibrierung& k) {
    // 94 dB at -26 dB(FS) clips at 117 dB, below the preset's 135-dB peak limit.
    ASSERT_EQ(k.Page(), KalPage::Warning);
    EXPECT_EQ(k.WarningHeader(), GetLangText(559));
    EXPECT_TRUE(k.WarningUsable());
    // The peak is C-weighted, which lifts 1 kHz by about a tenth of a decibel.
    EXPECT_NEAR(k.ResultMaxLevel(), 94.0 + 26.0 - 3.01, 0.2);
    EXPECT_NEAR(k.ResultCrest(), 3.0, 0.1);
    k.RightButton();
    k.RightButton();
    EXPECT_EQ(k.Outcome(), KalOutcome::Ok);
  });
  ASSERT_TRUE(cal.has_value());
  // The level re full scale the engine measures for the tone (A weighting at 1 kHz).
  const double expected = 94.0 - (-26.0 + SessionRig::kAGain1k);
  EXPECT_NEAR(cal->value, expected, 0.05);
  const TDaten& d = rig_.session->SetupData();
  EXPECT_NEAR(d.GetCalValVor(), cal->value, 1e-12);
  EXPECT_EQ(d.GetCalTimeVor(), cal->time);
  EXPECT_EQ(rig_.store.ReadInteger(kSettingsKey, "KalIOMode", -1), kModeWasapi);
  EXPECT_EQ(rig_.store.ReadString(kSettingsKey, "KalWasIn", ""), sink_ + ".monitor");
  EXPECT_NEAR(rig_.store.ReadFloat(kSettingsKey, "RefVal", 0), 94.0, 1e-9);
  EXPECT_NEAR(rig_.session->LeqHeadroom(), cal->value + d.GetKorrLEQ(), 1e-9);
}

TEST_F(RealAudioCalibration, ToneSteppingByTwoDecibelsIsRefused) {
  const auto file = rig_.Folder() / "steps.raw";
  // Steady for 6 s (live level and settling), then 2 dB up and down every second.
  WriteTone(file, 60,
            [](double t) { return t < 6 ? -26.0 : -26.0 + 2.0 * (static_cast<long>(t) % 2); });
  TonePlayer player(sink_, file);
  ASSERT_TRUE(player.Running());
  const TDateTime calBefore = rig_.session->SetupData().GetCalTimeVor();
  const auto cal = Calibrate([](TKalibrierung& k) {
    ASSERT_EQ(k.Page(), KalPage::Warning);
    EXPECT_EQ(k.WarningHeader(), GetLangText(940));
    EXPECT_FALSE(k.WarningUsable());
    EXPECT_FALSE(k.RightVisible());
    k.ControlKal(0);
  });
  EXPECT_FALSE(cal.has_value());
  EXPECT_EQ(rig_.session->SetupData().GetCalTimeVor(), calBefore);
}

// The correction factors from the program's own pink noise: the loudest
// point with the noise stream at full volume, the measuring position with
// the stream 4 dB down; the factors come out +4 dB.
TEST_F(RealAudioCalibration, PinkNoiseOnePlaceAfterTheOther) {
  rig_.store.WriteString(kAudioSettingsKey, "wasOut", sink_);
  rig_.store.WriteInteger(kAudioSettingsKey, "WaveOutID", 0);
  rig_.Make(false);
  ASSERT_NO_FATAL_FAILURE(StartAtTheCalibratedVolume());
  next_ = std::chrono::steady_clock::now();
  auto tenth = [this] {
    for (int i = 0; i < 4; ++i) {
      next_ += std::chrono::milliseconds(25);
      std::this_thread::sleep_until(next_);
      rig_.AdvanceMs(25);
      rig_.session->Tick(rig_.Now());
      rig_.session->DrainCommands(rig_.poster);
    }
  };
  auto seconds = [&](double s) {
    for (long i = 0; i < std::lround(s * 10); ++i) tenth();
  };
  op_.driveKorr = [&](calibration::TaKorr& k) {
    k.SetCorrMode(0);
    k.Next();
    ASSERT_EQ(k.cIndex(), 23);
    k.SetDuration(15);
    k.SetUseTg(true);
    k.Next();
    k.SetPlaceText(true, 0, "In front of the stage");
    k.SetPlaceText(false, 0, "Mixing desk");
    k.Next();
    ASSERT_EQ(k.cIndex(), 4);
    k.SetNoiseLevel(-20);
    // The output takes a few seconds to reach the capture; then the slow
    // RMS gets two seconds to settle.
    for (int i = 0; i < 200 && rig_.session->Werte().GetRmsSlow(false) < 0.003; ++i) tenth();
    ASSERT_GE(rig_.session->Werte().GetRmsSlow(false), 0.003) << "the pink noise never arrived";
    seconds(2);
    k.Next();
    ASSERT_EQ(k.cIndex(), 5);
    for (int i = 0; i < 300 && k.StatusText() != GetLangText(879) && !k.IsWarning(); ++i) {
      tenth();
      k.Tick();
    }
    ASSERT_FALSE(k.IsWarning()) << k.WarningHeader();
    ASSERT_TRUE(k.LoudestPointMeasured());
    k.Next();
    k.Next();
    ASSERT_EQ(k.cIndex(), 7);
    // The measuring position: the noise reaches the microphone 4 dB
    // weaker, the mixer's input and output volumes stay as they are.
    ASSERT_TRUE(SetStreamVolume(sink_, "-4dB"));
    seconds(0.5);
    k.Next();
    ASSERT_EQ(k.cIndex(), 8);
    for (int i = 0; i < 300 && k.cIndex() == 8 && !k.IsWarning(); ++i) {
      tenth();
      k.Tick();
    }
    ASSERT_TRUE(k.IsWarning());
    EXPECT_EQ(k.WarningHeader(), GetLangText(786));  // positive factors
    k.Next();
    ASSERT_EQ(k.cIndex(), 10);
    k.Next();
    EXPECT_TRUE(k.Ok());
  };
  ASSERT_TRUE(rig_.session->DetermineCorrection());
  const TDaten& d = rig_.session->SetupData();
  EXPECT_NEAR(d.GetKorrLEQ(), 4.0, 0.2);
  EXPECT_NEAR(d.GetKorrFlat(), 4.0, 0.2);
  EXPECT_NEAR(d.GetKorrPeak(), 4.0, 0.2);
  EXPECT_EQ(d.GetKorrArt(), 0);
  EXPECT_EQ(d.GetKorrImText(0), "In front of the stage");
  // The loudest point is kept for the next time.
  EXPECT_GT(rig_.store.ReadFloat(kSettingsKey, "meValA", 0), 0);
  EXPECT_EQ(rig_.store.ReadInteger(kSettingsKey, "meTgVol", 0), -20);
}

// The correction window keeps answering when the pink noise starts: the
// start (and the input's) are answered by the sound server, they do not
// sit out its three-second operation timeout.
TEST_F(RealAudioCalibration, PinkNoiseStartsWithoutWaitingOutATimeout) {
  rig_.store.WriteString(kAudioSettingsKey, "wasOut", sink_);
  rig_.Make(false);
  const auto input = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(StartAtTheCalibratedVolume());
  EXPECT_LT(std::chrono::steady_clock::now() - input, std::chrono::seconds(2));
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    rig_.session->HandleCommand(kCmdPinkNoise, 1);
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(rig_.session->Audio().IsAudioOutStarted());
    EXPECT_LT(took, std::chrono::seconds(2)) << i;
    rig_.session->HandleCommand(kCmdPinkNoise, 0);
    EXPECT_FALSE(rig_.session->Audio().IsAudioOutStarted());
  }
}

// The input volume changed while the correction wizard measures: the
// wizard is cancelled (the factors would belong to no calibration), the
// noise stops and nothing is stored.
TEST_F(RealAudioCalibration, InputVolumeChangeCancelsTheCorrectionWizard) {
  rig_.store.WriteString(kAudioSettingsKey, "wasOut", sink_);
  rig_.store.WriteInteger(kAudioSettingsKey, "WaveOutID", 0);
  rig_.Make(true);
  ASSERT_NO_FATAL_FAILURE(StartAtTheCalibratedVolume());
  TDaten& d = rig_.session->SetupData();
  d.SetKorrLEQ(-1.5);
  const TDateTime korrTime = d.GetKorrTime();
  op_.driveKorr = [&](calibration::TaKorr& k) {
    k.SetCorrMode(0);
    k.Next();
    k.SetUseTg(true);
    k.Next();
    k.SetPlaceText(true, 0, "In front of the stage");
    k.Next();
    k.SetNoiseLevel(-20);
    k.Next();
    ASSERT_EQ(k.cIndex(), 5);
    ASSERT_TRUE(rig_.session->Audio().IsAudioOutStarted());
    Shell("pactl -- set-source-volume " + sink_ + ".monitor -6dB");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!k.Closed() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      rig_.session->DrainCommands(rig_.poster);
      k.Tick();
    }
    EXPECT_TRUE(k.Closed());
    EXPECT_FALSE(k.Ok());
  };
  EXPECT_FALSE(rig_.session->DetermineCorrection());
  rig_.session->DrainCommands(rig_.poster);
  EXPECT_FALSE(rig_.session->Audio().IsAudioOutStarted());
  EXPECT_DOUBLE_EQ(d.GetKorrLEQ(), -1.5);
  EXPECT_EQ(d.GetKorrTime(), korrTime);
  EXPECT_FALSE(d.GetCalTimeAktuell() > 0);
}

// Two microphones at once: the measurement microphone on the left channel
// 3 dB below the reference on the right; with the reference calibrated
// 0.7 dB above the measurement microphone the factors are 3.7 dB.
TEST_F(RealAudioCalibration, TwoMicrophonesAtOnce) {
  const auto file = rig_.Folder() / "two.raw";
  WriteTone(
      file, 60, [](double) { return -23.0; }, 3.0);
  TonePlayer player(sink_, file);
  ASSERT_TRUE(player.Running());
  // The session saves its settings when it goes: the new ones after that.
  rig_.session.reset();
  rig_.store.WriteBool(kSettingsKey, "UseTwoMics", true);
  rig_.store.WriteBool(kAudioSettingsKey, "WasKanal", true);
  rig_.Make(true);
  rig_.session->LoadOptions();
  ASSERT_TRUE(rig_.session->Settings().useTwoMics);
  TDaten& d = rig_.session->SetupData();
  d.SetCalValVor(120.0);
  d.SetVMicCal(120.7);
  d.SetVMicCalTime(rig_.Now().local);
  ASSERT_NO_FATAL_FAILURE(StartAtTheCalibratedVolume());
  next_ = std::chrono::steady_clock::now();
  auto tenth = [this] {
    for (int i = 0; i < 4; ++i) {
      next_ += std::chrono::milliseconds(25);
      std::this_thread::sleep_until(next_);
      rig_.AdvanceMs(25);
      rig_.session->Tick(rig_.Now());
      rig_.session->DrainCommands(rig_.poster);
    }
  };
  op_.driveKorr = [&](calibration::TaKorr& k) {
    k.SetCorrMode(3);
    ASSERT_EQ(k.GetCorrMode(), 3);
    k.Next();
    ASSERT_EQ(k.cIndex(), 21);
    k.Next();
    k.SetDuration(15);
    k.SetUseTg(false);
    k.Next();
    k.SetPlaceText(true, 0, "In front of the stage");
    k.SetPlaceText(false, 0, "Mixing desk");
    k.Next();
    ASSERT_EQ(k.cIndex(), 6);
    // Both channels carry the tone, and their slow RMS has settled.
    MeasurementSession& s = *rig_.session;
    for (int i = 0;
         i < 200 && (s.Werte().GetRmsSlow(false) < 0.003 || s.Werte().GetRmsSlow(true) < 0.003);
         ++i)
      tenth();
    ASSERT_GE(s.Werte().GetRmsSlow(true), 0.003) << "the reference channel never had the tone";
    for (int i = 0; i < 20; ++i) tenth();
    k.Next();
    ASSERT_EQ(k.cIndex(), 5);
    for (int i = 0; i < 300 && k.cIndex() == 5 && !k.IsWarning(); ++i) {
      tenth();
      k.Tick();
    }
    ASSERT_TRUE(k.IsWarning());
    EXPECT_EQ(k.WarningHeader(), GetLangText(786));
    k.Next();
    ASSERT_EQ(k.cIndex(), 10);
    k.Next();
  };
  ASSERT_TRUE(rig_.session->DetermineCorrection());
  EXPECT_NEAR(d.GetKorrLEQ(), 3.7, 0.1);
  EXPECT_NEAR(d.GetKorrFlat(), 3.7, 0.1);
  EXPECT_EQ(d.GetKorrArt(), 3);
}

// ---- On real audio: a tone played by a client of the private JACK server
// into the program's input port.

// The calibrator on the JACK input: the value is 94 dB minus the level the
// engine measures for the tone; a tone that lets the input clip below the
// preset's 135-dB peak limit is flagged by the maximum-level check and may
// still be used.
TEST(JackCalibration, CalibratorToneWithinFiveHundredthsOfADecibel) {
  const char* server = std::getenv("SV_TEST_JACK");
  if (server == nullptr) GTEST_SKIP() << "no private JACK server (scripts/run-tests.sh starts one)";
  struct Case {
    double rmsDb;
    bool flagged;  // 94 dB at this level clips below 135 dB
  } cases[] = {{-26.0, true}, {-50.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rmsDb);
    WizardOperator op;
    SessionRig rig;
    rig.customOp = &op;
    JackAsioDriver* driver = rig.StartOnJack(server);
    ASSERT_NE(driver, nullptr);
    JackTone tone(server, "svcal-tone", std::pow(10.0, c.rmsDb / 20) * std::sqrt(2.0));
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(tone.ConnectTo(driver->OwnPortName(true, 0)));

    auto next = std::chrono::steady_clock::now();
    auto quarterSecond = [&] {
      for (int i = 0; i < 10; ++i) {
        next += std::chrono::milliseconds(25);
        std::this_thread::sleep_until(next);
        rig.AdvanceMs(25);
        rig.session->Tick(rig.Now());
        rig.session->DrainCommands(rig.poster);
      }
    };
    op.drive = [&](TKalibrierung& k) {
      RunWizard(k, quarterSecond, [](const TKalibrierung& w) {
        return w.LiveLevel().valid && !w.LiveLevel().lowInput && w.LiveLevel().readings >= 12;
      });
      if (c.flagged) {
        ASSERT_EQ(k.Page(), KalPage::Warning);
        EXPECT_EQ(k.WarningHeader(), GetLangText(559));
        ASSERT_TRUE(k.WarningUsable());
        k.RightButton();
      }
      ASSERT_EQ(k.Page(), KalPage::Result);
      EXPECT_NEAR(k.ResultMaxLevel(), 94.0 - c.rmsDb - 3.01, 0.2);
      EXPECT_NEAR(k.ResultCrest(), 3.0, 0.1);
      k.RightButton();
      EXPECT_EQ(k.Outcome(), KalOutcome::Ok);
    };
    const auto cal = rig.session->Calibrate(false);
    ASSERT_TRUE(cal.has_value());
    EXPECT_NEAR(cal->value, 94.0 - (c.rmsDb + SessionRig::kAGain1k), 0.05);
    EXPECT_NEAR(rig.session->SetupData().GetCalValVor(), cal->value, 1e-12);
    EXPECT_EQ(rig.store.ReadInteger(kSettingsKey, "KalIOMode", -1), kModeAsio);
    EXPECT_FALSE(rig.store.ReadString(kSettingsKey, "KalASIOIn", "").empty());
    rig.session->Audio().StopAudio(false);
  }
}

}  // namespace
}  // namespace sv::test
