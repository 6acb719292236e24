// The loudest-point search on the session: its activity states, the noise
// commands it posts, the RMS peak hold resets, the reference microphone
// measured on its own calibration, and the start of a run ending it.

#include <gtest/gtest.h>

#include <algorithm>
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
  rig.Run(2, 0.5);
  s.ToggleLoudestPointSearch(false);
  EXPECT_TRUE(s.IsFindPeak());
  EXPECT_FALSE(s.UseSecondIn());  // one microphone
  EXPECT_EQ(s.statusMessung(), 1);
  auto posted = rig.poster.TakeAll();
  EXPECT_TRUE(Posted(posted, kCmdEvaluateReadiness, 0));
  EXPECT_TRUE(Posted(posted, kCmdLiveValues, 8));
  // The fields show the RMS levels and the hold.
  const MainDisplayState st = ReadDisplayState(s, rig.Now().local, FormatSettings::German());
  EXPECT_TRUE(st.isFindPeak);
  EXPECT_TRUE(st.peaks.noiseControl);

  // Noise on and off while searching: the browsers see 4 and 1 again.
  s.HandleCommand(kCmdPinkNoise, 1);
  EXPECT_EQ(s.statusMessung(), 4);
  s.HandleCommand(kCmdPinkNoise, 0);
  EXPECT_EQ(s.statusMessung(), 1);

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

  rig.poster.TakeAll();
  s.ToggleLoudestPointSearch(false);
  EXPECT_FALSE(s.IsFindPeak());
  EXPECT_EQ(s.statusMessung(), 2);
  posted = rig.poster.TakeAll();
  EXPECT_TRUE(Posted(posted, kCmdPinkNoise, 0));
  // Off, a right click and the web page leave the hold alone.
  rig.Run(1, 0.5);
  s.FieldsRightClicked(false);
  s.HandleCommand(kCmdWebPeakReset, 0);
  EXPECT_GT(s.Werte().GetRMSPeak(), 0.1);
}

// With two microphones and "(REF)" the meters and the fields measure the
// reference microphone on its own calibration; "(Mic)" switches it off,
// since each entry toggles the one search.
TEST(LoudestPoint, ReferenceMicrophoneOnItsCalibration) {
  test::SessionRig rig;
  MeasurementSession& s = *rig.session;
  s.Settings().useTwoMics = true;
  s.Rings().SetChannelMode(kChannelModeTwo);
  TDaten& d = s.SetupData();
  d.SetVMicCal(120.0);
  d.SetVMicCalTime(rig.Now().local - 0.01);
  s.ToggleLoudestPointSearch(true);
  ASSERT_TRUE(s.UseSecondIn());
  // Silence on the measurement input, a tone on the reference.
  rig.Run(3, 0.0, 0.5);
  MainDisplayState st = ReadDisplayState(s, rig.Now().local, FormatSettings::German());
  const DisplayValue rmsSlow = JudgeDisplayValue(14, st.inputs);
  ASSERT_TRUE(rmsSlow.hasValue);
  EXPECT_NEAR(rmsSlow.value, 120.0 + 20 * std::log10(0.5 / std::sqrt(2.0)) + 0.13, 0.3);

  s.ToggleLoudestPointSearch(false);
  EXPECT_FALSE(s.IsFindPeak());
  EXPECT_FALSE(s.UseSecondIn());
  // Back on the measurement microphone and its calibration.
  rig.Run(3, 0.5, 0.0);
  st = ReadDisplayState(s, rig.Now().local, FormatSettings::German());
  EXPECT_NEAR(JudgeDisplayValue(14, st.inputs).value, test::SessionRig::ToneLevel(0.5), 0.3);
}

TEST(LoudestPoint, StartingARunEndsIt) {
  test::SessionRig rig;
  MeasurementSession& s = *rig.session;
  rig.store.WriteBool("Software\\Orvant Soft\\Sonvera2019", "AutoStart", true);
  s.LoadOptions();
  s.ToggleLoudestPointSearch(false);
  ASSERT_TRUE(s.IsFindPeak());
  rig.poster.TakeAll();
  EXPECT_EQ(s.StartMeasurement(), MeasurementSession::StartResult::Started);
  EXPECT_FALSE(s.IsFindPeak());
  EXPECT_TRUE(Posted(rig.poster.TakeAll(), kCmdPinkNoise, 0));
  EXPECT_EQ(s.statusMessung(), 2);
  rig.op.answers.push_back(Answer::Yes);
  s.stopMessung(1);
}

}  // namespace
}  // namespace sv
