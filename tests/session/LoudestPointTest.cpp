#include <gtest/gtest.h>

#include <cmath>

#include "app/core/MainDisplayState.h"
#include "app/core/MainMenuRules.h"
#include "audio/AudioMaster.h"
#include "engine/TWertCreate.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

// `seconds` of a 1 kHz tone: amplitude `meas` on the measurement input,
// `ref` on the reference input, with the engine ticking every 25 ms.
void Play(SessionRig& rig, double seconds, double meas, double ref) {
  static int phase = 0;
  for (long k = 0; k < std::lround(seconds * 40); ++k) {
    SampleRings& r = rig.session->Rings();
    std::int32_t idx = r.WriteIndexForWriter();
    for (int i = 0; i < 1200; ++i) {
      const double s = std::sin(2 * M_PI * static_cast<double>(phase) / 48.0);
      r.MeasRing()[idx] = meas * s;
      r.RefRing()[idx] = ref * s;
      phase = (phase + 1) % 48;
      idx = SampleRings::WrapIndex(idx + 1);
    }
    r.PublishWriteIndex(idx);
    rig.AdvanceMs(25);
    rig.session->Tick(rig.Now());
    rig.session->DrainCommands(rig.poster);
  }
}

double RmsSlowDb(SessionRig& rig) {
  double slow = 0, fast = 0;
  rig.session->Werte().GetRMS(slow, fast);
  return 20 * std::log10(slow) + rig.session->RmsOffset();
}

// The search with the measurement microphone: the display shows the slow
// and fast levels and the held maximum, the page offers the pink noise and
// the reset of the held maximum; switching off stops the noise; a run's
// start ends the search.
TEST(LoudestPoint, SearchWithTheMeasurementMicrophone) {
  SessionRig rig;
  MeasurementSession& s = *rig.session;
  s.ToggleLoudestPointSearch(false);
  rig.session->DrainCommands(rig.poster);
  ASSERT_TRUE(s.IsFindPeak());
  EXPECT_FALSE(s.UseSecondIn());
  EXPECT_EQ(s.WebActivityState(), 1);
  EXPECT_TRUE(ReadDisplayState(s, rig.Now().local, FormatSettings::English()).isFindPeak);
  EXPECT_NEAR(s.RmsOffset(), SessionRig::kCal, 1e-9);

  Play(rig, 3, 0.1, 0);
  EXPECT_NEAR(RmsSlowDb(rig), SessionRig::kCal + 20 * std::log10(0.1 / std::sqrt(2.0)), 0.3);
  EXPECT_GT(s.Werte().GetRMSPeak(), 0);
  s.HandleCommand(kCmdWebPeakReset, 0);
  EXPECT_EQ(s.Werte().GetRMSPeak(), 0);

  s.HandleCommand(kCmdPinkNoise, 1);
  EXPECT_EQ(s.WebActivityState(), 4);
  s.HandleCommand(kCmdPinkNoise, 0);
  EXPECT_EQ(s.WebActivityState(), 1);
  s.HandleCommand(kCmdPinkNoise, 1);

  s.ToggleLoudestPointSearch(false);
  rig.session->DrainCommands(rig.poster);
  EXPECT_FALSE(s.IsFindPeak());
  EXPECT_EQ(s.WebActivityState(), 2);
  EXPECT_FALSE(s.Audio().IsAudioOutStarted());
  // Without the search the page's peak reset does nothing.
  Play(rig, 1, 0.1, 0);
  s.HandleCommand(kCmdWebPeakReset, 0);
  EXPECT_GT(s.Werte().GetRMSPeak(), 0);

  s.ToggleLoudestPointSearch(false);
  ASSERT_TRUE(s.IsFindPeak());
  (void)s.StartMeasurement();
  EXPECT_FALSE(s.IsFindPeak());
}

// With two microphones "(REF)" measures the reference input alone, shown
// with the reference microphone's calibration; "(Mic)" the measurement
// input with its own.
TEST(LoudestPoint, ReferenceMicrophoneWithItsOwnCalibration) {
  SessionRig rig;
  rig.store.WriteBool(kSettingsKey, "UseTwoMics", true);
  rig.session->LoadOptions();
  MeasurementSession& s = *rig.session;
  s.Rings().SetChannelMode(kChannelModeTwo);
  TDaten& d = s.SetupData();
  d.SetVMicCal(130.0);
  d.SetVMicCalTime(rig.Now().local - 0.01);
  s.ValidateCalibration(false);
  EXPECT_NEAR(s.RmsOffset(), SessionRig::kCal, 1e-9);  // no search: the measurement microphone

  const double ref = 0.2, meas = 0.01;
  const struct {
    bool reference;
    double offset, amp;
  } cases[] = {{true, 130.0, ref}, {false, SessionRig::kCal, meas}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    s.ToggleLoudestPointSearch(c.reference);
    rig.session->DrainCommands(rig.poster);
    ASSERT_TRUE(s.IsFindPeak());
    EXPECT_EQ(s.UseSecondIn(), c.reference);
    EXPECT_NEAR(s.RmsOffset(), c.offset, 1e-9);
    Play(rig, 3, meas, ref);
    EXPECT_NEAR(RmsSlowDb(rig), c.offset + 20 * std::log10(c.amp / std::sqrt(2.0)), 0.3);
    MenuInputs in;
    in.twoMicrophones = true;
    in.findPeak = s.IsFindPeak();
    in.findPeakReference = s.UseSecondIn();
    const MainMenuState menu = ComputeMainMenu(in);
    EXPECT_EQ(menu[MenuItem::LoudestPointReference].checked, c.reference);
    EXPECT_EQ(menu[MenuItem::LoudestPointMeasurement].checked, !c.reference);
    s.ToggleLoudestPointSearch(c.reference);
    EXPECT_FALSE(s.IsFindPeak());
    EXPECT_NEAR(s.RmsOffset(), SessionRig::kCal, 1e-9);
  }
}

}  // namespace
}  // namespace sv::test
