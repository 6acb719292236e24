#include "audio/PinkNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/MainCommand.h"

namespace sv {
namespace {

class PinkNoiseTest : public ::testing::Test {
 protected:
  PinkNoise pink{12345};
  const std::vector<double>& table() { return pink.PinkTable(); }
};

TEST_F(PinkNoiseTest, TableIsFourSecondsPeakNormalised) {
  ASSERT_EQ(table().size(), 192000u);
  double peak = 0;
  for (double v : table()) peak = std::max(peak, std::fabs(v));
  EXPECT_DOUBLE_EQ(peak, 1.0);
}

// Pink noise loses 3 dB per octave: the energy per octave stays the same,
// while white noise would gain 3 dB per octave. Compare two octave bands by
// a direct DFT over a few bins.
TEST_F(PinkNoiseTest, SpectrumFallsAboutThreeDbPerOctave) {
  const auto& t = table();
  // Bins of 3 Hz over the first third of a second.
  constexpr int n = 16000;
  auto meanBinPower = [&](int f0, int f1, int step) {
    double sum = 0;
    int bins = 0;
    for (int k = f0 / 3; k < f1 / 3; k += step, ++bins) {
      double re = 0, im = 0;
      for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * k * i / n;
        re += t[static_cast<std::size_t>(i)] * std::cos(a);
        im -= t[static_cast<std::size_t>(i)] * std::sin(a);
      }
      sum += re * re + im * im;
    }
    return sum / bins;
  };
  // [200, 300) Hz against [3200, 4800) Hz: four octaves apart, so about
  // 12 dB more power per bin in the lower band.
  const double low = meanBinPower(200, 300, 1);
  const double high = meanBinPower(3200, 4800, 4);
  EXPECT_NEAR(10 * std::log10(low / high), 12.0, 2.5);
}

TEST_F(PinkNoiseTest, MakePinkWarmsUpTenStepsAndNormalises) {
  // With w fixed at 1 every stage rises towards its limit; the first stored
  // sample is the eleventh step, the last one the peak.
  std::vector<double> d(5);
  makePink(d, [] { return 1.0; });
  EXPECT_DOUBLE_EQ(d.back(), 1.0);
  for (std::size_t i = 1; i < d.size(); ++i) EXPECT_LT(d[i - 1], d[i]);
  // A silent generator leaves the table at zero (no division by zero).
  std::vector<double> z(4, 7.0);
  makePink(z, [] { return 0.5; });
  for (double v : z) EXPECT_EQ(v, 0.0);
}

TEST_F(PinkNoiseTest, SetLevelGivesGainAndRoundedLevel) {
  QueuedCommandPoster poster;
  pink.SetLevel(-60, &poster);
  EXPECT_DOUBLE_EQ(pink.OutGain(), 0.001);
  EXPECT_EQ(pink.OutLevelDB(), -60);
  auto posted = poster.TakeAll();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, 16);
  pink.SetLevel(-20.6);
  EXPECT_EQ(pink.OutLevelDB(), -21);
  EXPECT_NEAR(pink.OutGain(), std::pow(10.0, -20.6 / 20), 1e-15);
}

TEST_F(PinkNoiseTest, ZeroDbPeaksAtFullScaleInEveryType) {
  pink.SetLevel(0);
  const auto& t = table();
  const auto peakAt = static_cast<std::int32_t>(
      std::max_element(t.begin(), t.end(),
                       [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
      t.begin());
  const double sign = t[static_cast<std::size_t>(peakAt)] > 0 ? 1.0 : -1.0;

  pink.SetPinkPos(peakAt);
  std::int16_t s16[2];
  pink.FillBlock(OutSampleType::Int16, s16, 1, 2);
  EXPECT_EQ(s16[0], static_cast<std::int16_t>(sign * 32767));
  EXPECT_EQ(s16[1], s16[0]);

  pink.SetPinkPos(peakAt);
  std::int32_t s32;
  pink.FillBlock(OutSampleType::Int32, &s32, 1, 1);
  EXPECT_EQ(s32, static_cast<std::int32_t>(sign * 2147483647.0));

  pink.SetPinkPos(peakAt);
  unsigned char b24[3];
  pink.FillBlock(OutSampleType::Int24, b24, 1, 1);
  std::int32_t v24 = b24[0] | (b24[1] << 8) | (b24[2] << 16);
  if (v24 & 0x800000) v24 -= 0x1000000;
  EXPECT_EQ(v24, static_cast<std::int32_t>(sign * 8388607));

  pink.SetPinkPos(peakAt);
  float f;
  pink.FillBlock(OutSampleType::Float32, &f, 1, 1);
  EXPECT_FLOAT_EQ(f, static_cast<float>(sign));
  pink.SetPinkPos(peakAt);
  double d;
  pink.FillBlock(OutSampleType::Float64, &d, 1, 1);
  EXPECT_DOUBLE_EQ(d, sign);
}

TEST_F(PinkNoiseTest, IntegerBlocksRoundTableTimesGain) {
  pink.SetLevel(-6);
  const double g = pink.OutGain();
  std::vector<std::int32_t> s32(64);
  std::vector<std::int16_t> s16(64);
  std::vector<unsigned char> s24(64 * 3);
  pink.SetPinkPos(1000);
  pink.FillBlock(OutSampleType::Int32, s32.data(), 64, 1);
  pink.SetPinkPos(1000);
  pink.FillBlock(OutSampleType::Int16, s16.data(), 64, 1);
  pink.SetPinkPos(1000);
  pink.FillBlock(OutSampleType::Int24, s24.data(), 64, 1);
  for (int i = 0; i < 64; ++i) {
    const double x = table()[static_cast<std::size_t>(1000 + i)] * g;
    EXPECT_EQ(s32[static_cast<std::size_t>(i)], std::lround(x * 2147483647.0));
    EXPECT_EQ(s16[static_cast<std::size_t>(i)], std::lround(x * 32767.0));
    const unsigned char* b = &s24[static_cast<std::size_t>(3 * i)];
    std::int32_t v = b[0] | (b[1] << 8) | (b[2] << 16);
    if (v & 0x800000) v -= 0x1000000;
    EXPECT_EQ(v, std::lround(x * 8388607.0));
  }
}

// Float output channels get the table × gain as floating point, whatever
// the input type is.
TEST_F(PinkNoiseTest, FloatBlocksCarryFloatSamples) {
  pink.SetLevel(-60);
  std::vector<float> f(10);
  std::vector<double> d(10);
  pink.SetPinkPos(5);
  pink.FillBlock(OutSampleType::Float32, f.data(), 10, 1);
  pink.SetPinkPos(5);
  pink.FillBlock(OutSampleType::Float64, d.data(), 10, 1);
  for (int i = 0; i < 10; ++i) {
    const double x = table()[static_cast<std::size_t>(5 + i)] * 0.001;
    EXPECT_EQ(d[static_cast<std::size_t>(i)], x);
    EXPECT_EQ(f[static_cast<std::size_t>(i)], static_cast<float>(x));
    EXPECT_LT(std::fabs(d[static_cast<std::size_t>(i)]), 0.0011);
  }
}

TEST_F(PinkNoiseTest, TableWrapsWithoutDiscontinuity) {
  pink.SetLevel(0);
  pink.SetPinkPos(kPinkTableLength - 3);
  double d[6];
  pink.FillBlock(OutSampleType::Float64, d, 6, 1);
  EXPECT_EQ(d[0], table()[191997]);
  EXPECT_EQ(d[2], table()[191999]);
  EXPECT_EQ(d[3], table()[0]);
  EXPECT_EQ(d[5], table()[2]);
  EXPECT_EQ(pink.PinkPos(), 3);
  // A whole cycle in odd-sized blocks comes back to the same position.
  std::vector<double> block(7001);
  for (int n = 0; n < kPinkTableLength;) {
    const int frames = std::min(7001, kPinkTableLength - n);
    pink.FillBlock(OutSampleType::Float64, block.data(), frames, 1);
    n += frames;
  }
  EXPECT_EQ(pink.PinkPos(), 3);
}

TEST_F(PinkNoiseTest, StereoFramesRepeatTheValueAndAdvanceOncePerFrame) {
  pink.SetLevel(-3);
  pink.SetPinkPos(0);
  std::int16_t s[8];
  pink.FillBlock(OutSampleType::Int16, s, 4, 2);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(s[2 * f], s[2 * f + 1]);
  EXPECT_EQ(pink.PinkPos(), 4);
}

TEST_F(PinkNoiseTest, GainAboveFullScaleClipsInsteadOfWrapping) {
  pink.SetLevel(20);
  std::vector<std::int16_t> s(20000);
  pink.SetPinkPos(0);
  pink.FillBlock(OutSampleType::Int16, s.data(), 20000, 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double x = table()[i] * 10.0;
    if (x >= 1.0) {
      EXPECT_EQ(s[i], 32767);
    }
    if (x <= -1.0) {
      EXPECT_EQ(s[i], -32768);
    }
  }
}

}  // namespace
}  // namespace sv
