#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/IecWeighting.h"
#include "engine/SecondAccumulator.h"
#include "engine/TVuThread.h"
#include "tests/engine/KernelPathTest.h"
#include "tests/engine/WeightingRig.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using test::WeightingRig;

// 2026-06-01 12:00:00 UTC, a whole second.
constexpr std::int64_t kStartMs = 1780315200000LL;

double Db(double meanSquare) {
  return 10.0 * std::log10(meanSquare);
}

class SecondSummaries : public test::KernelPathTest {};

// A steady 1-kHz tone, live (tick clock): every full second holds its
// samples and the tone's levels; the first one, begun by the set-up, is
// marked. With the IEC design A and C read the tone's level at 1 kHz.
TEST_P(SecondSummaries, ToneGivesItsLevelsEverySecond) {
  for (bool two : {false, true}) {
    SCOPED_TRACE(two ? "two microphones" : "one microphone");
    WeightingRig rig(48000, two, FrequencyWeighting::Iec, kStartMs + 500);
    const std::vector<double> x = test::Sine(1000, 0.5, 6 * 48000);
    const std::vector<double> y = test::Sine(250, 0.1, 6 * 48000);
    rig.Feed(x, &y);
    const std::vector<SecondSummary> s = rig.Seconds();
    ASSERT_EQ(s.size(), 6u);
    // The set-up tick at .500; the samples of the next 20 ticks end the
    // second.
    EXPECT_EQ(s[0].t, kStartMs / 1000);
    EXPECT_EQ(s[0].flags, SecondSummary::kStart);
    EXPECT_EQ(s[0].frames, 20 * 1200);
    const double tone = 0.125;  // 0.5^2 / 2
    for (std::size_t i = 1; i < s.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s[i].t, s[0].t + static_cast<std::int64_t>(i));
      EXPECT_TRUE(s[i].Complete());
      EXPECT_EQ(s[i].frames, 48000);
      EXPECT_EQ(s[i].rate, 48000);
      EXPECT_NEAR(Db(s[i].meanSquareZ), Db(tone), 0.001);
      EXPECT_NEAR(Db(s[i].meanSquareA), Db(tone), 0.001);
      EXPECT_NEAR(Db(s[i].meanSquareC), Db(tone), 0.001);
      // F and S of a steady tone: its mean square (S settles over seconds).
      EXPECT_NEAR(Db(s[i].lafMax), Db(tone), 0.01);
      if (i >= 4) {
        EXPECT_NEAR(Db(s[i].lasMax), Db(tone), 0.1);
      }
      // The largest two-sample sum of squares of the C-weighted tone: at
      // most twice its peak square, and more than its mean.
      EXPECT_EQ(s[i].peakWindowSamples, 2);
      EXPECT_LE(s[i].lcPeakEnergy, 2 * 0.25 * 1.001);
      EXPECT_GT(s[i].lcPeakEnergy, 2 * 0.25 * 0.99);
      EXPECT_EQ(s[i].clipped, 0);
    }
  }
}

// Offline (sample clock): seconds follow the sample count exactly, whatever
// the tick sizes; a start within a second marks the first, the end of the
// input the last; the frames add up to the input.
TEST_P(SecondSummaries, SampleClockFollowsTheSampleCountThroughOddChunks) {
  for (int rate : {44100, 48000, 96000}) {
    for (bool two : {false, true}) {
      SCOPED_TRACE(std::to_string(rate) + (two ? " two" : " one"));
      const std::int64_t first = kStartMs + 250;  // the first sample: 12:00:00.250
      WeightingRig rig(rate, two, FrequencyWeighting::Iec, first, first);
      const int total = 3 * rate + rate / 3;
      const std::vector<double> x = test::PinkNoise(total, 5);
      // Ticks of odd sizes, some longer than a chunk of the calculation.
      const int sizes[] = {1, 977, 5003, 13, 4097, 2400, 333};
      int at = 0, k = 0;
      while (at < total) {
        const int n = std::min(total - at, sizes[k++ % 7]);
        rig.Write(x.data() + at, x.data() + at, n);
        rig.Tick();
        at += n;
      }
      rig.Calcer().FinishSeconds();
      const std::vector<SecondSummary> s = rig.Seconds();
      ASSERT_EQ(s.size(), 4u);
      // 0.75 s, then three whole seconds, and the rest.
      EXPECT_EQ(s[0].t, kStartMs / 1000);
      EXPECT_EQ(s[0].frames, rate * 3 / 4);
      EXPECT_EQ(s[0].flags, SecondSummary::kStart);
      for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(s[i].frames, rate);
        EXPECT_TRUE(s[i].Complete());
      }
      EXPECT_EQ(s[3].flags, SecondSummary::kEnd);
      std::int64_t frames = 0;
      double z = 0;
      for (const SecondSummary& r : s) {
        frames += r.frames;
        z += r.meanSquareZ * r.frames;
      }
      EXPECT_EQ(frames, total);
      // The unweighted energy of the input, second by second.
      double want = 0;
      for (double v : x) want += v * v;
      EXPECT_NEAR(z / want, 1.0, 1e-12);
      // Each second's own energy, from its exact sample range.
      std::int64_t from = 0;
      for (const SecondSummary& r : s) {
        double e = 0;
        for (std::int64_t i = from; i < from + r.frames; ++i) e += x[i] * x[i];
        EXPECT_NEAR(r.meanSquareZ * r.frames / e, 1.0, 1e-12);
        from += r.frames;
      }
    }
  }
}

// A stall of the device: the second the audio stopped in is summarised once
// the clock is 250 ms past its last sample, marked, and so is the one it
// resumed in; the seconds between have no summary.
TEST_P(SecondSummaries, DeviceGapMarksBothSidesAndLeavesNoEmptySeconds) {
  WeightingRig rig(48000, false, FrequencyWeighting::Iec, kStartMs);
  const std::vector<double> x = test::Sine(1000, 0.3, 2 * 48000 + 24000);
  rig.Feed(x);                              // 12:00:00 - 12:00:02.500
  for (int i = 0; i < 80; ++i) rig.Tick();  // two seconds without samples
  const std::vector<SecondSummary> before = rig.Seconds();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back().t, kStartMs / 1000 + 2);
  EXPECT_EQ(before.back().flags, SecondSummary::kGap);
  EXPECT_NEAR(before.back().frames, 24000, 1200);
  rig.Feed(test::Sine(1000, 0.3, 2 * 48000));  // from 12:00:04.5 on
  const std::vector<SecondSummary> after = rig.Seconds();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0].t, kStartMs / 1000 + 4);
  EXPECT_EQ(after[0].flags, SecondSummary::kGap);
  EXPECT_TRUE(after[1].Complete());
  EXPECT_EQ(after[1].t, kStartMs / 1000 + 5);
  for (const SecondSummary& r : after) EXPECT_NE(r.t, kStartMs / 1000 + 3);
}

// Driver blocks that arrive unevenly (none in one tick, two in the next)
// are jitter, not a gap: every second stays complete, and no sample is lost
// or counted twice.
TEST_P(SecondSummaries, UnevenDriverBlocksKeepSecondsComplete) {
  WeightingRig rig(48000, false, FrequencyWeighting::Fixed, kStartMs);
  const std::vector<double> x = test::Sine(1000, 0.3, 4800);
  std::int64_t written = 0;
  for (int tick = 0; tick < 40 * 6; ++tick) {
    // 2048-frame blocks, as the wave input delivers them.
    while (written < (tick + 1) * 1200 - 1000) {
      rig.Write(x.data(), nullptr, 2048);
      written += 2048;
    }
    rig.Tick();
  }
  const std::vector<SecondSummary> s = rig.Seconds();
  ASSERT_GE(s.size(), 5u);
  std::int64_t frames = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    frames += s[i].frames;
    if (i == 0) continue;
    EXPECT_TRUE(s[i].Complete()) << i;
    EXPECT_NEAR(s[i].frames, 48000, 2048) << i;
  }
  EXPECT_LE(frames, written);
  EXPECT_GE(frames, written - 2 * 48000);
}

// A set-up (run start, reset) cuts the open second short; the next one
// starts marked.
TEST_P(SecondSummaries, SetupEndsTheOpenSecond) {
  WeightingRig rig(48000, false, FrequencyWeighting::Iec, kStartMs);
  rig.Feed(test::Sine(1000, 0.3, 48000 + 12000));  // to 12:00:01.250
  rig.Reconfigure();
  rig.Feed(test::Sine(1000, 0.3, 48000));
  const std::vector<SecondSummary> s = rig.Seconds();
  ASSERT_GE(s.size(), 3u);
  EXPECT_TRUE(s[0].Complete());
  EXPECT_EQ(s[1].t, kStartMs / 1000 + 1);
  EXPECT_EQ(s[1].flags, SecondSummary::kEnd);
  EXPECT_EQ(s[2].t, kStartMs / 1000 + 1);
  EXPECT_EQ(s[2].flags, SecondSummary::kStart);
}

// Clipped samples by the meters' rule: x^2 above 0.98, one microphone only.
TEST_P(SecondSummaries, ClippedSamplesAsTheMetersCountThem) {
  for (bool two : {false, true}) {
    WeightingRig rig(48000, two, FrequencyWeighting::Fixed, kStartMs, kStartMs);
    std::vector<double> x(2 * 48000, 0.1);
    for (int i = 0; i < 100; ++i)
      x[static_cast<std::size_t>(48000 + 3 * i)] = (i % 2) ? 0.995 : -0.996;
    x[48000 + 400] = 0.989;  // x^2 = 0.978: not clipped
    rig.Feed(x, &x);
    const std::vector<SecondSummary> s = rig.Seconds();
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0].clipped, 0);
    EXPECT_EQ(s[1].clipped, two ? 0 : 100);
  }
}

// The fixed filters read their +0.13 dB at 1 kHz, the IEC design 0 dB; Z is
// the input either way.
TEST_P(SecondSummaries, FixedAndIecWeightingsAtOneKilohertz) {
  for (FrequencyWeighting w : {FrequencyWeighting::Fixed, FrequencyWeighting::Iec}) {
    WeightingRig rig(48000, false, w, kStartMs, kStartMs);
    rig.Feed(test::Sine(1000, 0.5, 3 * 48000));
    const std::vector<SecondSummary> s = rig.Seconds();
    ASSERT_GE(s.size(), 2u);
    const double a = Db(s[1].meanSquareA) - Db(0.125);
    EXPECT_NEAR(a, w == FrequencyWeighting::Fixed ? 0.13 : 0.0, 0.01);
    EXPECT_NEAR(Db(s[1].meanSquareZ), Db(0.125), 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SecondSummaries,
                         ::testing::Values(KernelPath::Portable, KernelPath::Avx2),
                         test::KernelPathName);

TEST(SecondSummaryRing, AFullRingDropsAndCountsInsteadOfWaiting) {
  auto ring = std::make_unique<SecondSummaryRing>();
  SecondSummary s;
  for (std::size_t i = 0; i < SecondSummaryRing::kCapacity + 5; ++i) {
    s.t = static_cast<std::int64_t>(i);
    ring->Push(s);
  }
  EXPECT_EQ(ring->Dropped(), 5u);
  SecondSummary out;
  ASSERT_TRUE(ring->Pop(out));
  EXPECT_EQ(out.t, 0);
  std::size_t n = 1;
  while (ring->Pop(out)) ++n;
  EXPECT_EQ(n, SecondSummaryRing::kCapacity);
  EXPECT_EQ(out.t, static_cast<std::int64_t>(SecondSummaryRing::kCapacity - 1));
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The live thread pushes while another thread pops: every summary arrives
// once, in order, and no more samples are counted than were written.
TEST(SecondSummaryThread, ReaderDrainsWhileTheCalculationRuns) {
  auto rings = std::make_unique<SampleRings>();
  rings->SetChannelMode(kChannelModeOne);
  EngineState state;
  TCalcer calcer(*rings, nullptr, state, nullptr);
  CalcerParameters p;
  p.leqSamples = CalcerParameters::WindowValues(-1800);
  calcer.SetParameters(p);
  calcer.ResetCalculation();
  calcer.Start();
  SampleIntake intake(*rings, nullptr);
  std::atomic<bool> done{false};
  std::int64_t written = 0;
  std::thread writer([&] {
    const std::vector<double> x = test::Sine(1000, 0.3, 1200);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      intake.ConvertAsioBlock(kAsioTypeFloat64, x.data(), nullptr, 1200);
      written += 1200;
      next += std::chrono::milliseconds(25);
      std::this_thread::sleep_until(next);
    }
    done.store(true);
  });
  std::vector<SecondSummary> got;
  SecondSummary s;
  while (!done.load()) {
    while (calcer.PopSecond(s)) got.push_back(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  writer.join();
  calcer.Terminate();
  while (calcer.PopSecond(s)) got.push_back(s);
  ASSERT_GE(got.size(), 2u);
  std::int64_t frames = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    frames += got[i].frames;
    EXPECT_GT(got[i].frames, 0);
    if (i > 0) {
      EXPECT_GE(got[i].t, got[i - 1].t);
    }
  }
  EXPECT_LE(frames, written);
  EXPECT_EQ(calcer.SecondsDropped(), 0u);
}

}  // namespace
}  // namespace sv
