// The loudest-point search on the session: its activity states, the noise
// commands it posts, the RMS peak hold resets, each microphone measured on
// its own calibration, and what ends it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/core/MainDisplayState.h"
#include "engine/TWertCreate.h"
#include "tests/session/SessionRig.h"

namespace sv {
namespace {

bool Posted(const std::vector<MainCommand>& v, int code, std::intptr_t arg) {
  return std::any_of(v.begin(), v.end(),
                     [&](const MainCommand& c) { return c.code == code && c.argument == arg; });
}

TEST(LoudestPoint, StatesNoiseAndPeakHold) {
  test::SessionRig rig;
  MeasurementSession& s = *rig.session;
  rig.UseScriptedAudio(kModeWave).outputs = {{0, "out", "Scripted output", 2}};
  s.Audio().Settings().waveOutID = 0;
  rig.Run(2, 0.5);
  s.ToggleLoudestPointSearch(false);
  EXPECT_TRUE(s.IsFindPeak());
  EXPECT_FALSE(s.UseSecondIn());  // one microphone
  EXPECT_EQ(s.WebActivityState(), 1);
  auto posted = rig.poster.TakeAll();
  EXPECT_TRUE(Posted(posted, kCmdEvaluateReadiness, 0));
  EXPECT_TRUE(Posted(posted, kCmdLiveValues, 8));
  // The fields show the RMS levels and the hold.
  const MainDisplayState st = ReadDisplayState(s, rig.Now().local, FormatSettings::German());
  EXPECT_TRUE(st.isFindPeak);
  EXPECT_TRUE(st.peaks.noiseControl);

  // Noise on and off while searching: the browsers see 4 and 1 again.
  s.HandleCommand(kCmdPinkNoise, 1);
  EXPECT_EQ(s.WebActivityState(), 4);
  s.HandleCommand(kCmdPinkNoise, 0);
  EXPECT_EQ(s.WebActivityState(), 1);

  // The RMS peak hold is reset by the web page, a right click on the
  // fields and nothing else.
  struct Reset {
    const char* what;
    std::function<void()> act;
    bool resets;
  };
  const Reset resets[] = {
      {"web page", [&] { s.HandleCommand(kCmdWebPeakReset, 0); }, true},
      {"right click on pTop (idle)", [&] { s.FieldsRightClicked(true); }, true},
      {"right click on pbMitte", [&] { s.FieldsRightClicked(false); }, true},
      {"a repaint", [&] { s.HandleCommand(kCmdLiveValues, 8); }, false},
  };
  for (const Reset& r : resets) {
    SCOPED_TRACE(r.what);
    rig.Run(1, 0.5);
    ASSERT_GT(s.Werte().GetRMSPeak(), 0.1);
    r.act();
    EXPECT_EQ(s.Werte().GetRMSPeak() == 0, r.resets);
  }

  s.HandleCommand(kCmdPinkNoise, 1);
  rig.poster.TakeAll();
  s.ToggleLoudestPointSearch(false);
  EXPECT_FALSE(s.IsFindPeak());
  EXPECT_EQ(s.WebActivityState(), 2);
  posted = rig.poster.TakeAll();
  EXPECT_TRUE(Posted(posted, kCmdPinkNoise, 0));
  // The noise's stop arriving after the switch leaves the page at 2.
  for (const MainCommand& c : posted) s.HandleCommand(c.code, c.argument);
  EXPECT_EQ(s.WebActivityState(), 2);
  // Off, a right click and the web page leave the hold alone.
  rig.Run(1, 0.5);
  s.FieldsRightClicked(false);
  s.HandleCommand(kCmdWebPeakReset, 0);
  EXPECT_GT(s.Werte().GetRMSPeak(), 0.1);
}

// "(REF)" with two microphones measures the reference input alone on the
// reference microphone's calibration; "(Mic)", and "(REF)" with one
// microphone, the measurement input on its own. Each entry toggles the one
// search; off, the levels are the measurement microphone's again.
TEST(LoudestPoint, EachMicrophoneOnItsOwnCalibration) {
  test::SessionRig rig;
  MeasurementSession& s = *rig.session;
  constexpr double kRefCal = 120.0;  // neither the rig's nor the record's default
  TDaten& d = s.SetupData();
  d.SetVMicCal(kRefCal);
  d.SetVMicCalTime(rig.Now().local - 0.01);
  const double meas = 0.01, ref = 0.5;
  const struct {
    bool two, reference, second;
    double cal, amp;
  } cases[] = {
      {true, true, true, kRefCal, ref},
      {true, false, false, test::SessionRig::kCal, meas},
      {false, true, false, test::SessionRig::kCal, meas},
  };
  auto rmsSlow = [&] {
    const MainDisplayState st = ReadDisplayState(s, rig.Now().local, FormatSettings::German());
    const DisplayValue v = JudgeDisplayValue(14, st.inputs);
    EXPECT_TRUE(v.hasValue);
    return v.value;
  };
  auto level = [](double cal, double amp) {
    return cal + 20 * std::log10(amp / std::sqrt(2.0)) + test::SessionRig::kAGain1k;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "two " << c.two << " reference " << c.reference);
    s.Settings().useTwoMics = c.two;
    s.Rings().SetChannelMode(c.two ? kChannelModeTwo : kChannelModeOne);
    s.ValidateCalibration(false);
    // No search: the measurement microphone, also with two.
    EXPECT_NEAR(s.RmsOffset(), test::SessionRig::kCal, 1e-9);

    s.ToggleLoudestPointSearch(c.reference);
    s.DrainCommands(rig.poster);
    ASSERT_TRUE(s.IsFindPeak());
    EXPECT_EQ(s.UseSecondIn(), c.second);
    EXPECT_NEAR(s.RmsOffset(), c.cal, 1e-9);
    rig.Run(3, meas, ref);
    EXPECT_NEAR(rmsSlow(), level(c.cal, c.amp), 0.3);

    s.ToggleLoudestPointSearch(c.reference);
    s.DrainCommands(rig.poster);
    EXPECT_FALSE(s.IsFindPeak());
    EXPECT_FALSE(s.UseSecondIn());
    EXPECT_NEAR(s.RmsOffset(), test::SessionRig::kCal, 1e-9);
    rig.Run(3, meas, ref);
    EXPECT_NEAR(rmsSlow(), level(test::SessionRig::kCal, meas), 0.3);
  }
}

// A run's start, a calibration and the correction assistant each end a
// The noise switch of the search and the web page's "Start pink noise":
// without an output device of the audio mode the noise cannot start, and
// the operator is told so and offered the audio set-up; with one it plays.
TEST(LoudestPoint, NoiseWithoutAnOutputSaysWhyAndOffersTheSetup) {
  struct Case {
    const char* what;
    int mode;
    std::function<void(AudioSettings&)> output;  // sets an output up
  };
  const Case cases[] = {
      {"ALSA", kModeWave, [](AudioSettings& a) { a.waveOutID = 0; }},
      {"PulseAudio", kModeWasapi, [](AudioSettings& a) { a.wasOut = "OUT"; }},
      {"JACK", kModeAsio,
       [](AudioSettings& a) {
         a.ASIODeviceName = "JACK (default)";
         a.ASIOOutputID = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SessionRig rig;
    MeasurementSession& s = *rig.session;
    test::ScriptedAudioBackend& audio = rig.UseScriptedAudio(c.mode);
    audio.outputs = {{0, "out", "Null Output", 2}};
    AudioSettings& a = s.Audio().Settings();
    a.waveOutID = -1;
    a.wasOut.clear();
    a.ASIOOutputID = -1;
    s.ToggleLoudestPointSearch(false);
    const int setups = rig.view.Count(kCmdInfoWindowAction);
    for (bool web : {false, true}) {
      rig.op.answers.push_back(Answer::Yes);
      if (web)
        s.HandleCommand(kCmdPinkNoise, 1);  // as the page's request arrives
      else
        rig.poster.Post(kCmdPinkNoise, 1);  // as the switch posts it
      rig.session->DrainCommands(rig.poster);
    }
    EXPECT_EQ(audio.outputStarts, 0);
    EXPECT_EQ(s.WebActivityState(), 1);  // the browsers do not see it playing
    ASSERT_EQ(rig.op.notices.size(), 2u);
    for (const auto& n : rig.op.notices) {
      EXPECT_TRUE(n.question);
      EXPECT_EQ(n.caption, GetLangText(21));
      EXPECT_NE(n.text.find("No output device is set for the pink noise"), std::string::npos)
          << n.text;
    }
    // Yes: the audio set-up, as the information window's button opens it.
    EXPECT_EQ(rig.view.Count(kCmdInfoWindowAction), setups + 2);
    // An output set up: the noise plays.
    c.output(a);
    s.HandleCommand(kCmdPinkNoise, 1);
    EXPECT_EQ(audio.outputStarts, 1);
    EXPECT_EQ(s.WebActivityState(), 4);
    EXPECT_EQ(rig.op.notices.size(), 2u);
  }
  // In German too.
  test::SessionRig rig;
  SetCurrentLanguage(kLangGerman);
  rig.UseScriptedAudio(kModeWasapi);
  rig.session->Audio().Settings().wasOut = "gone";
  rig.op.answers.push_back(Answer::No);
  rig.session->HandleCommand(kCmdPinkNoise, 1);
  ASSERT_EQ(rig.op.notices.size(), 1u);
  EXPECT_NE(rig.op.notices[0].text.find("kein Ausgabegerät"), std::string::npos);
  SetCurrentLanguage(kLangEnglish);
}

// "(REF)" search first, so that none of them measures the reference input
// by mistake; during a run the entries do nothing.
TEST(LoudestPoint, WhatEndsTheSearch) {
  const struct {
    const char* what;
    std::function<void(test::SessionRig&)> act;
  } cases[] = {
      {"a run's start",
       [](test::SessionRig& rig) {
         EXPECT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
       }},
      {"a calibration",
       [](test::SessionRig& rig) {
         rig.op.calibrations.push_back({test::SessionRig::kCal, rig.Now().local});
         EXPECT_TRUE(rig.session->Calibrate(false).has_value());
       }},
      {"the correction assistant",
       [](test::SessionRig& rig) {
         rig.session->DetermineCorrection();
         EXPECT_EQ(rig.op.correctionAssistantRuns, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SessionRig rig;
    rig.store.WriteBool("Software\\Orvant Soft\\Sonvera2019", "AutoStart", true);
    rig.store.WriteBool("Software\\Orvant Soft\\Sonvera2019", "UseTwoMics", true);
    rig.session->LoadOptions();
    MeasurementSession& s = *rig.session;
    s.Rings().SetChannelMode(kChannelModeTwo);
    s.SetupData().SetVMicCal(120.0);
    s.ToggleLoudestPointSearch(true);
    ASSERT_TRUE(s.UseSecondIn());
    rig.poster.TakeAll();
    c.act(rig);
    EXPECT_FALSE(s.IsFindPeak());
    EXPECT_FALSE(s.UseSecondIn());
    EXPECT_TRUE(Posted(rig.poster.TakeAll(), kCmdPinkNoise, 0));
    if (s.MeasurementRunning()) {
      EXPECT_EQ(s.WebActivityState(), 2);
      s.ToggleLoudestPointSearch(false);
      EXPECT_FALSE(s.IsFindPeak());
      rig.op.answers.push_back(Answer::Yes);
      s.stopMessung(1);
    }
  }
}

}  // namespace
}  // namespace sv
