#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "engine/TVuThread.h"
#include "tests/engine/KernelPathTest.h"
#include "tests/engine/WeightingRig.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using test::WeightingRig;

constexpr double q = kExchangeDivisor;

// At 96 kHz the rings hold the same 15 s: twice the slots, and every writer
// and reader wraps at that length.
TEST(SampleRates, RingsHoldTheSameSecondsAtNinetySixKilohertz) {
  auto rings = std::make_unique<SampleRings>();
  rings->SetChannelMode(kChannelModeOne);
  EXPECT_EQ(rings->Length(), SampleRingLength);
  rings->SetSampleRate(96000);
  EXPECT_EQ(rings->Length(), 2 * SampleRingLength);
  EXPECT_EQ(rings->SampleRate(), 96000);
  SampleRings::RingReader reader;
  rings->Align(reader);
  EXPECT_EQ(reader.length, 2 * SampleRingLength);
  SampleIntake intake(*rings, nullptr);
  std::vector<double> block(1000, 0.5);
  for (int i = 0; i < 1439; ++i)
    ASSERT_TRUE(intake.ConvertAsioBlock(kAsioTypeFloat64, block.data(), nullptr, 1000));
  EXPECT_EQ(rings->SnapshotWriteIndex(), 1439000);
  block.back() = 0.25;
  intake.ConvertAsioBlock(kAsioTypeFloat64, block.data(), nullptr, 1000);
  EXPECT_EQ(rings->SnapshotWriteIndex(), 0);  // wrapped at 1,440,000
  EXPECT_EQ(rings->MeasRing()[1439999], 0.25);
  // A rate change is a reset: readers start anew at the new length.
  rings->SetSampleRate(48000);
  EXPECT_EQ(rings->Length(), SampleRingLength);
  EXPECT_EQ(rings->NewSamples(reader), 0);
  EXPECT_EQ(reader.length, SampleRingLength);
}

TEST(SampleRates, RecordRingFollowsTheRate) {
  RecordRing ring;
  ring.Restart();
  EXPECT_EQ(ring.Length(), RecordRingLength);
  ring.SetSampleRate(96000);
  EXPECT_EQ(ring.Length(), 2 * RecordRingLength);
  std::vector<double> big(RecordRingLength + 10, 0.5);
  EXPECT_TRUE(ring.Append(big.data(), static_cast<std::int32_t>(big.size())));
  EXPECT_EQ(ring.SnapshotWriteIndex(), RecordRingLength + 10);
  ring.SetSampleRate(44100);
  EXPECT_EQ(ring.Length(), RecordRingLength);
}

class Rates : public test::KernelPathTest {};

// At 96 kHz every window keeps its duration: 125-ms values of 12,000
// samples, the peak window twice the preset's samples, the RMS windows one
// second and an eighth; a calibrator reads as at 48 kHz. The fixed filters
// do not exist there: the IEC design measures whatever is asked.
TEST_P(Rates, NinetySixKilohertzKeepsEveryDuration) {
  const std::vector<double> x96 = test::Sine(1000, 0.5, 4 * 96000, 96000);
  const std::vector<double> x48 = test::Sine(1000, 0.5, 4 * 48000, 48000);
  WeightingRig r96(96000, false, FrequencyWeighting::Fixed);
  WeightingRig r48(48000, false, FrequencyWeighting::Iec);
  r96.Params().peakWindowSamples = 6000;  // "fast": 125 ms
  r48.Params().peakWindowSamples = 6000;
  r96.Reconfigure();
  r48.Reconfigure();
  r96.Feed(x96);
  r48.Feed(x48);
  const LevelSnapshot a = r96.Snap(), b = r48.Snap();
  EXPECT_EQ(a.weighting, (WeightingInfo{FrequencyWeighting::Iec, 96000}));
  EXPECT_EQ(b.weighting, (WeightingInfo{FrequencyWeighting::Iec, 48000}));
  EXPECT_EQ(a.peakWindowSamples, 12000);
  EXPECT_EQ(b.peakWindowSamples, 6000);
  // Four seconds: 32 values of 125 ms in both.
  EXPECT_EQ(a.leqKCount, 8);
  EXPECT_NEAR(q * std::log10(a.leqKEnergy1), q * std::log10(b.leqKEnergy1), 0.02);
  EXPECT_NEAR(q * std::log10(a.leqFullEnergy), q * std::log10(b.leqFullEnergy), 0.02);
  EXPECT_NEAR(a.rmsSlow, b.rmsSlow, 1e-3 * b.rmsSlow);
  EXPECT_NEAR(a.rmsFast, b.rmsFast, 1e-3 * b.rmsFast);
  // Peak window sums: twice the samples, the same mean square.
  EXPECT_NEAR(a.peakEnergy1 / 12000, b.peakEnergy1 / 6000, 1e-3 * b.peakEnergy1 / 6000);
  EXPECT_NEAR(10 * std::log10(a.lafMeanSquare1), 10 * std::log10(b.lafMeanSquare1), 0.01);
}

// A 1-kHz calibrator at 44.1 kHz reads with the IEC design what it reads
// at 48 kHz, within 0.02 dB (the fixed filters differ by 0.24 dB).
TEST_P(Rates, CalibratorReadsTheSameAtEveryRateWithTheIecDesign) {
  double leq[3];
  int i = 0;
  for (int rate : {44100, 48000, 96000}) {
    WeightingRig rig(rate, false, FrequencyWeighting::Iec);
    rig.Feed(test::Sine(1000, 0.1414, 3 * rate, rate));
    leq[i++] = q * std::log10(rig.Snap().leqKEnergy1);
  }
  EXPECT_NEAR(leq[0], leq[1], 0.02);
  EXPECT_NEAR(leq[2], leq[1], 0.02);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Rates, ::testing::Values(KernelPath::Portable, KernelPath::Avx2),
                         test::KernelPathName);

TEST(SampleRates, OtherRatesLeaveTheCalculationIdle) {
  for (int rate : {192000, 88200, 32000}) {
    WeightingRig rig(rate, false, FrequencyWeighting::Iec);
    EXPECT_FALSE(rig.Calcer().SetupValid()) << rate;
  }
  WeightingRig ok(96000, true, FrequencyWeighting::Fixed);
  EXPECT_TRUE(ok.Calcer().SetupValid());
}

// The meters at 96 kHz: their RMS window and return time keep their
// durations; clipped samples count in 48-kHz samples, as the stored counts
// are read.
TEST(SampleRates, MetersFollowTheRate) {
  auto rings = std::make_unique<SampleRings>();
  rings->SetChannelMode(kChannelModeOne);
  rings->SetSampleRate(96000);
  std::atomic<std::int32_t> clips{0};
  TVuThread vu(*rings, nullptr, clips);
  vu.SetRuecklaufZeit(1.0);
  vu.Pass();
  SampleIntake intake(*rings, nullptr);
  std::vector<double> x(102, 0.999);
  x[0] = 1.0;
  intake.ConvertAsioBlock(kAsioTypeFloat64, x.data(), nullptr, 102);
  vu.Pass();
  double p1, p2, r1, r2;
  vu.getLevels(p1, p2, r1, r2);
  EXPECT_EQ(p1, 1.0);
  EXPECT_EQ(clips.load(), 51);  // 102 clipped samples at 96 kHz
  // One second of silence: the peak square decays by e once (as 48,000
  // samples do at 48 kHz); the RMS window (12,000 samples) holds zeros.
  const std::vector<double> silence(96000, 0.0);
  intake.ConvertAsioBlock(kAsioTypeFloat64, silence.data(), nullptr, 96000);
  vu.Pass();
  vu.getLevels(p1, p2, r1, r2);
  EXPECT_NEAR(p1, 1.0 / std::sqrt(std::exp(1.0)), 1e-9);
  EXPECT_NEAR(r1, 0.0, 1e-6);
  std::vector<double> tone(12000, 0.5);
  intake.ConvertAsioBlock(kAsioTypeFloat64, tone.data(), nullptr, 12000);
  vu.Pass();
  vu.getLevels(p1, p2, r1, r2);
  EXPECT_NEAR(r1, 0.5, 1e-9);
}

}  // namespace
}  // namespace sv
