// What the fields and the web page show when the number is no level to go
// by: a short window still filling, levels without a calibration of the
// input, a run that ended without another value.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/core/MainDisplayLayout.h"
#include "app/core/MainDisplayState.h"
#include "engine/TWertCreate.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";
// The default fields: "Oben" the Leq (ID 2), "Mitte" the short-term Leq
// (ID 1), "UntenL" the percentage (ID 3), "UntenR" the expectation (ID 4).
constexpr int kSlotLeq = 0, kSlotLeqK = 1, kSlotPercent = 2, kSlotExpected = 3;

double ShownNumber(const LiveState& s, int slot) {
  return s.fields.Value(slot).value;
}

// After each thing that starts the short window afresh, a steady tone
// shows its own level at once, in the neutral colour, the caption saying
// the window is filling; once the window is full, the same level judged.
// The engine's own short-term Leq (what intervals store) is unchanged: the
// window's sum over its whole length.
TEST(ShownValues, ShortWindowFillingShowsWhatItHoldsMarkedAndNeutral) {
  struct Case {
    const char* what;
    int language;
    std::function<void(SessionRig&)> restart;
    const char* filling;  // the caption's mark, before the seconds
  };
  const Case cases[] = {
      {"the start of a run", kLangEnglish,
       [](SessionRig& rig) {
         rig.store.WriteBool(kKey, "AutoStart", true);
         rig.session->LoadOptions();
         ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
       },
       " (filling, "},
      // The wizard (closed at once: the operator cancels).
      {"a calibration", kLangEnglish,
       [](SessionRig& rig) { ASSERT_FALSE(rig.session->Calibrate(false).has_value()); },
       " (filling, "},
      {"the correction wizard", kLangEnglish,
       [](SessionRig& rig) { rig.session->DetermineCorrection(); }, " (filling, "},
      {"a switch to German", kLangGerman,
       [](SessionRig& rig) { rig.session->SetLanguage(kLangGerman); }, " (füllt sich, "},
  };
  const double amp = 0.01;
  const double level = SessionRig::ToneLevel(amp);  // 97.1 dB(A): a warning at the DIN limits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRig rig;
    rig.Run(12, amp);
    ASSERT_NO_FATAL_FAILURE(c.restart(rig));
    rig.Run(2, amp);
    const LiveState& s = rig.session->Live();
    EXPECT_NEAR(ShownNumber(s, kSlotLeqK), level, 0.1);
    EXPECT_EQ(s.fields.Field(kSlotLeqK).colorClass, 0);
    EXPECT_EQ(s.web.aStatusColor[kSlotLeqK], 0);
    EXPECT_EQ(s.shownLeqK, -1);
    // What the engine stores is still the whole window's sum (about 2 s of 10).
    double engineLeqK = 0;
    std::int32_t count = 0;
    rig.session->Werte().GetLeqk(engineLeqK, count);
    ASSERT_GT(count, 8);
    ASSERT_LT(count, 80);
    EXPECT_NEAR(engineLeqK, level + 10 * std::log10(count / 80.0), 0.1);
    // The caption says so, with the whole seconds the window holds.
    const std::string caption = s.fields.Caption(kSlotLeqK);
    EXPECT_EQ(caption, "LAeq10s" + std::string(c.filling) + std::to_string(count / 8) +
                           GetLangText(124, c.language))
        << caption;
    EXPECT_EQ(s.web.aFeldLabel[kSlotLeqK], caption);

    rig.Run(8.5, amp);
    const LiveState& full = rig.session->Live();
    EXPECT_NEAR(ShownNumber(full, kSlotLeqK), level, 0.05);
    EXPECT_EQ(full.fields.Field(kSlotLeqK).colorClass, 2);  // warning, as judged
    EXPECT_EQ(full.fields.Caption(kSlotLeqK).find('('), std::string::npos)
        << full.fields.Caption(kSlotLeqK);
    SetCurrentLanguage(kLangEnglish);
  }
}

// The record's calibration was made on another input than the one in use
// (the audio mode was switched): the levels are shown but no field is
// judged, the web page's tiles and the light get no state, the peak panel
// shows "CAL" instead of a level.
TEST(ShownValues, WithoutACalibrationOfThisInputNothingIsJudgedAndThePeakShowsCal) {
  SessionRig rig;
  // Calibrated on the scripted PulseAudio input.
  rig.store.WriteString(kKey, "KalIODev", "scripted");
  rig.store.WriteInteger(kKey, "KalIOMode", kModeWasapi);
  rig.store.WriteBool(kKey, "KalC1", false);
  rig.store.WriteString(kKey, "KalWasIn", "");
  rig.UseScriptedAudio(kModeWasapi);
  rig.session->StartAudio();
  ASSERT_TRUE(rig.session->Audio().IsAudioStarted());
  rig.session->DrainCommands(rig.poster);
  ASSERT_NE(rig.session->StatusID(), 2);
  rig.Run(12, 0.01);
  {
    const LiveState& s = rig.session->Live();
    EXPECT_TRUE(s.calibrationValid);
    EXPECT_EQ(s.fields.Field(kSlotLeqK).colorClass, 2);
    double last = -1;
    EXPECT_NE(FormatCurrentPeak(s.display.peaks.currentPeak, s.display.peaks.peakHeadroom, last,
                                1, '.')
                  .text,
              "CAL");
  }

  // The audio mode switched to ALSA: the readiness asks for a calibration.
  rig.session->Audio().StopAudio(false);
  rig.UseScriptedAudio(kModeWave);
  rig.session->StartAudio();
  rig.session->DrainCommands(rig.poster);
  ASSERT_EQ(rig.session->StatusID(), 2);
  rig.Run(1, 0.01);
  const LiveState& s = rig.session->Live();
  EXPECT_FALSE(s.calibrationValid);
  for (int slot = 0; slot < DisplayModel::kFields; ++slot) {
    EXPECT_EQ(s.fields.Field(slot).colorClass, 0) << slot;
    EXPECT_EQ(s.web.aStatusColor[static_cast<std::size_t>(slot)], 0) << slot;
  }
  EXPECT_TRUE(s.fields.Value(kSlotLeqK).hasValue);  // the number is there, judged by nothing
  EXPECT_EQ(s.statusLeq, -1);
  EXPECT_EQ(s.statusLeqK, -1);
  EXPECT_EQ(s.statusPeak, -1);
  EXPECT_EQ(s.WorstShownState(), -1);
  double last = 73.1;  // the panel's level from before
  EXPECT_EQ(FormatCurrentPeak(s.display.peaks.currentPeak, s.display.peaks.peakHeadroom, last, 1,
                              '.')
                .text,
            "CAL");
  // A calibration on this input makes the values judged again.
  rig.op.calibrations.push_back({SessionRig::kCal, rig.Now().local});
  rig.store.WriteInteger(kKey, "KalIOMode", kModeWave);
  rig.store.WriteInteger(kKey, "KalIOID", 0);
  ASSERT_TRUE(rig.session->Calibrate(false).has_value());
  rig.session->DrainCommands(rig.poster);
  rig.Run(11, 0.01);
  EXPECT_TRUE(rig.session->Live().calibrationValid);
  EXPECT_EQ(rig.session->Live().fields.Field(kSlotLeqK).colorClass, 2);
}

// A run ended by a lost device gets no further value from the engine: its
// fields (Leq, percentage, expectation) leave the screen and the web page
// at once, their captions without the run's "Current: n%".
TEST(ShownValues, RunFieldsGoWhenALostDeviceEndsTheRun) {
  SessionRig rig;
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.session->LoadOptions();
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
  rig.Run(60, 0.05);  // 111 dB(A): the run's fields in warning or over
  {
    const LiveState& s = rig.session->Live();
    for (int slot : {kSlotLeq, kSlotPercent, kSlotExpected}) {
      ASSERT_TRUE(s.fields.Value(slot).hasValue) << slot;
      ASSERT_GT(s.fields.Field(slot).colorClass, 0) << slot;
    }
    ASSERT_NE(s.fields.Caption(kSlotLeq).find(GetLangText(123)), std::string::npos);
  }
  rig.session->HandleCommand(kCmdDeviceLost, kArgDeviceNotResponding);
  ASSERT_FALSE(rig.session->MeasurementRunning());
  const LiveState& s = rig.session->Live();
  for (int slot : {kSlotLeq, kSlotPercent, kSlotExpected}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(s.fields.Field(slot).text, "---");
    EXPECT_EQ(s.fields.Field(slot).colorClass, 0);
    EXPECT_EQ(s.web.aFeldWert[static_cast<std::size_t>(slot)], "---");
    EXPECT_EQ(s.web.aStatusColor[static_cast<std::size_t>(slot)], 0);
    EXPECT_EQ(s.fields.Caption(slot).find(GetLangText(123)), std::string::npos)
        << s.fields.Caption(slot);
  }
}

}  // namespace
}  // namespace sv::test
