/*
 * Feeds synthetic signals through the intake into the sample rings, runs TCalcer over them and
 * compares the published levels with closed-form values or with a slow sample-by-sample
 * recomputation. In the fixture tests a simulated clock and explicit ticks replace the calcer's
 * thread, so results do not depend on timing. A tick that sets up measures nothing, which is why
 * parameters and a reset come before the signal is fed. The closing tests start the real thread
 * instead and poll for its results until a deadline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineKernels.h"
#include "engine/LevelSnapshot.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "platform/MainCommand.h"
#include "tests/engine/PlainReference.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using test::Sine;

constexpr double q = kExchangeDivisor;

// Leq energies are squares raised to 10 / q, so q * log10 brings back ordinary decibels: a steady
// 0.1 has the square 0.01, the energy 0.01^(10 / q) and the level -20 whatever q is.
double Db(double energy) {
  return q * std::log10(energy);
}

class CalcerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rings = std::make_unique<SampleRings>();
    rings->SetChannelMode(kChannelModeOne);
    intake = std::make_unique<SampleIntake>(*rings, nullptr);
    calcer = std::make_unique<TCalcer>(*rings, &record, state, &poster);
    std::lock_guard lock(state.engineMutex);
    peakReader = state.levelSnapshot.peakHolds.Open();
  }

  // Writes samples (channel 2 only in two-microphone mode) as the intake
  // would, in driver-sized blocks.
  void Write(const std::vector<double>& ch1, const std::vector<double>* ch2 = nullptr) {
    for (size_t s = 0; s < ch1.size(); s += 480) {
      const int n = static_cast<int>(std::min<size_t>(480, ch1.size() - s));
      intake->ConvertAsioBlock(kAsioTypeFloat64, ch1.data() + s, ch2 ? ch2->data() + s : nullptr,
                               n);
    }
  }
  void Tick() {
    calcer->Tick(clock);
    clock.utc += 0.025 / kSecondsPerDay;
    clock.local += 0.025 / kSecondsPerDay;
  }
  // Sets up with `p`: the first tick only sets up.
  void Setup(const CalcerParameters& p) {
    calcer->SetParameters(p);
    calcer->ResetCalculation();
    Tick();
  }
  // Feeds `x` in 25-ms ticks of `perTick` samples.
  void Feed(const std::vector<double>& x, int perTick = 1200,
            const std::vector<double>* ch2 = nullptr) {
    for (size_t s = 0; s < x.size(); s += perTick) {
      const size_t n = std::min<size_t>(perTick, x.size() - s);
      std::vector<double> part(x.begin() + s, x.begin() + s + n);
      if (ch2) {
        std::vector<double> part2(ch2->begin() + s, ch2->begin() + s + n);
        Write(part, &part2);
      } else {
        Write(part);
      }
      Tick();
    }
  }
  LevelSnapshot Snap() {
    std::lock_guard lock(state.engineMutex);
    return state.levelSnapshot;
  }
  // The largest peak since the set-up or the last TakePeak, as a consumer's
  // hold keeps it.
  PeakHolds::Hold HeldPeak() {
    std::lock_guard lock(state.engineMutex);
    return state.levelSnapshot.peakHolds.holds[peakReader];
  }
  void TakePeak() {
    double e1, e2;
    std::lock_guard lock(state.engineMutex);
    state.levelSnapshot.peakHolds.Take(peakReader, e1, e2);
  }

  static CalcerParameters Params() {
    CalcerParameters p;
    p.samplesPerSecond = 48000;
    p.peakWindowSamples = 2;
    p.peakWeighting = kWeightingC;
    p.leqWeighting = kWeightingNone;
    // A negative count asks for a sliding window. One value covers an eighth of a second, 6,000
    // samples at 48 kHz, so -8 keeps the last second, as does the LeqK window of 8.
    p.leqSamples = -8;
    p.leqKSamples = 8;
    return p;
  }

  std::unique_ptr<SampleRings> rings;
  std::unique_ptr<SampleIntake> intake;
  RecordRing record;
  EngineState state;
  QueuedCommandPoster poster;
  // Declared after the rings, record, state and poster it is built on, so it is destroyed before
  // them.
  std::unique_ptr<TCalcer> calcer;
  int peakReader = -1;
  TickTime clock{EncodeDate(2026, 6, 1) + EncodeTime(12, 17, 40),
                 EncodeDate(2026, 6, 1) + EncodeTime(14, 17, 40)};
};

TEST_F(CalcerTest, FirstTickAfterResetOnlySetsUpAndSkipsOlderSamples) {
  // No ResetCalculation here: a new calcer sets up on its first tick by itself.
  calcer->SetParameters(Params());
  Write(Sine(1000, 1.0, 4800));
  Tick();  // setup: the loud samples written before it are skipped
  EXPECT_TRUE(calcer->SetupValid());
  Tick();
  EXPECT_EQ(Snap().rmsSlow, 0.0);
  EXPECT_EQ(Snap().peakEnergy1, 0.0);
  Feed(Sine(1000, 0.5, 1200));
  EXPECT_GT(Snap().rmsSlow, 0.0);
  // A reset skips what arrived before it, again.
  calcer->ResetCalculation();
  Write(Sine(1000, 1.0, 1200));
  Tick();
  Tick();
  EXPECT_EQ(Snap().rmsSlow, 0.0);
}

TEST_F(CalcerTest, InvalidSetupsLeaveTheThreadIdle) {
  struct Case {
    const char* name;
    void (*change)(CalcerParameters&);
  };
  const Case cases[] = {
      {"rate 32000", [](CalcerParameters& p) { p.samplesPerSecond = 32000; }},
      {"peak window 0", [](CalcerParameters& p) { p.peakWindowSamples = 0; }},
      {"peak window beyond ring", [](CalcerParameters& p) { p.peakWindowSamples = 262145; }},
      {"LeqK window 0", [](CalcerParameters& p) { p.leqKSamples = 0; }},
      {"LeqK window beyond ring", [](CalcerParameters& p) { p.leqKSamples = 30002; }},
      {"Leq window 0", [](CalcerParameters& p) { p.leqSamples = 0; }},
      {"sliding window beyond ring", [](CalcerParameters& p) { p.leqSamples = -30002; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CalcerParameters p = Params();
    c.change(p);
    Setup(p);
    EXPECT_FALSE(calcer->SetupValid());
    Feed(Sine(1000, 1.0, 4800));
    EXPECT_EQ(Snap().rmsSlow, 0.0);
    EXPECT_EQ(Snap().leqEnergy, 0.0);
  }
  // No main window: no parameters.
  calcer->SetParameters(std::nullopt);
  calcer->ResetCalculation();
  Tick();
  EXPECT_FALSE(calcer->SetupValid());
  // And a valid setup brings it back.
  Setup(Params());
  EXPECT_TRUE(calcer->SetupValid());
}

TEST_F(CalcerTest, FullScaleSineGivesExchangeRateLevel) {
  // The offset multiplies the energy by 10^(offset / q), so it shows up as plain decibels in both
  // Leq levels and leaves the RMS values, which are amplitudes, alone.
  for (double offset : {0.0, 120.0}) {
    SCOPED_TRACE(offset);
    CalcerParameters p = Params();
    p.leqOffsetDb = offset;
    Setup(p);
    Feed(Sine(1000, 1.0, 48000 * 2));
    const auto s = Snap();
    EXPECT_EQ(s.leqCount, 8);
    // Not 10 * log10(0.5) = -3.010: each square is raised to 10 / q before averaging, which shifts
    // the mean of a sine slightly. A steady signal would show no such shift.
    EXPECT_NEAR(Db(s.leqEnergy), offset - 3.006, 0.0005);
    EXPECT_NEAR(Db(s.leqKEnergy1), offset - 3.006, 0.0005);
    EXPECT_DOUBLE_EQ(s.leqFactor, 1.0);
    EXPECT_NEAR(s.rmsSlow, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(s.rmsFast, std::sqrt(0.5), 1e-9);
  }
}

TEST_F(CalcerTest, ExactZerosAddNoEnergy) {
  Setup(Params());
  Feed(std::vector<double>(48000, 0.0));
  // Zero has no finite logarithm, so it must contribute nothing instead of minus infinity or NaN;
  // the values are still counted, 48,000 / 6,000 = 8.
  EXPECT_EQ(Snap().leqEnergy, 0.0);
  EXPECT_EQ(Snap().leqKEnergy1, 0.0);
  EXPECT_EQ(Snap().leqCount, 8);
}

// An eighth of a second at 44.1 kHz is 5,512.5 samples, so values take 5,512 and 5,513 in turn,
// and eight such pairs use exactly 88,200. A fixed length of either size would drift against real
// time.
TEST_F(CalcerTest, At44100SixteenValuesConsume88200Samples) {
  CalcerParameters p = Params();
  p.samplesPerSecond = 44100;
  // Wide enough that leqCount can reach 16; the usual window would stop it at 8.
  p.leqSamples = -100;
  Setup(p);
  const auto x = Sine(1000, 0.5, 88200, 44100);
  std::vector<double> first(x.begin(), x.begin() + 5511);
  Feed(first, 5511);
  EXPECT_EQ(Snap().leqCount, 0);
  Feed({x[5511]}, 1);
  EXPECT_EQ(Snap().leqCount, 1);
  std::vector<double> upToSecond(x.begin() + 5512, x.begin() + 11025);
  Feed(upToSecond, 1102);
  EXPECT_EQ(Snap().leqCount, 2);  // 5,512 + 5,513
  std::vector<double> rest(x.begin() + 11025, x.end() - 1);
  Feed(rest, 1102);
  EXPECT_EQ(Snap().leqCount, 15);
  Feed({x.back()}, 1);
  EXPECT_EQ(Snap().leqCount, 16);
}

TEST_F(CalcerTest, WholeRunLeqFollowsMeanOfAllValues) {
  CalcerParameters p = Params();
  // The mean runs over everything since setup: one loud second and three at a tenth of the
  // amplitude, so (loud + 3 * quiet) / 4. A sliding window of three seconds or less would end up
  // holding the quiet part alone.
  p.leqSamples = CalcerParameters::WindowValues(-2);
  Setup(p);
  Feed(Sine(1000, 1.0, 48000));
  const double loud = Snap().leqEnergy;
  EXPECT_NEAR(Db(loud), -3.006, 0.0005);
  EXPECT_DOUBLE_EQ(Snap().leqFactor, 1.0);
  Feed(Sine(1000, 0.1, 48000 * 3));
  const double quiet = std::pow(0.01, 10 / q) * loud;
  EXPECT_NEAR(Snap().leqEnergy / ((loud + 3 * quiet) / 4), 1.0, 1e-6);
  EXPECT_NEAR(Snap().leqFullEnergy, Snap().leqEnergy, 0);
  EXPECT_DOUBLE_EQ(Snap().leqFactor, 1.0);
}

TEST_F(CalcerTest, PeakHoldOnlyForPeakAndImpulseWindows) {
  struct Case {
    int window;
    bool hold;
  };
  for (const Case c : {Case{2, true}, Case{1680, true}, Case{6000, false}, Case{48000, false}}) {
    SCOPED_TRACE(c.window);
    CalcerParameters p = Params();
    p.peakWindowSamples = c.window;
    p.peakWeighting = kWeightingNone;
    Setup(p);
    Feed(Sine(1000, 1.0, 1200));
    const double loud = Snap().peakEnergy1;
    EXPECT_GT(loud, 0.0);
    // Silence long enough to empty the window, then a tick after the
    // reader took the value: the reader sees what the tick published.
    Feed(std::vector<double>(c.window, 0.0), c.window);
    // The tick that emptied the window still began with tone in it, so its maximum is not zero.
    // Only the next tick tells a hold from none, and taking the value here leaves that tick's peak
    // alone in the reader.
    TakePeak();
    Feed(std::vector<double>(1200, 0.0));
    if (c.hold) {
      EXPECT_GT(Snap().peakEnergy1, 0.0);
      EXPECT_LE(Snap().peakEnergy1, loud * std::exp(-1.0 / 12));
    } else {
      EXPECT_EQ(Snap().peakEnergy1, 0.0);
    }
    EXPECT_EQ(HeldPeak().energy1, Snap().peakEnergy1);
  }
}

TEST_F(CalcerTest, CorrectionFactorsAccumulateFromTheTickAfterTheRequest) {
  rings->SetChannelMode(kChannelModeTwo);
  Setup(Params());
  double a, c, f;
  calcer->StartGetKorr();
  calcer->GetKorrVal(a, c, f);
  EXPECT_EQ(f, 0.0);
  const auto ch1 = Sine(1000, 0.5, 48000), ch2 = Sine(1000, 0.25, 48000);
  const std::vector<double> head2(ch2.begin(), ch2.begin() + 1200);
  Feed(std::vector<double>(ch1.begin(), ch1.begin() + 1200), 1200, &head2);
  calcer->GetKorrVal(a, c, f);
  EXPECT_EQ(f, 0.0);  // the request began in this tick
  std::vector<double> rest1(ch1.begin() + 1200, ch1.end()), rest2(ch2.begin() + 1200, ch2.end());
  Feed(rest1, 1200, &rest2);
  calcer->GetKorrVal(a, c, f);
  EXPECT_NEAR(f, 0.5 / std::sqrt(2), 1e-6);
  // f is unweighted, and a and c exceed it by the gain their filters have at 1 kHz, about 0.13 dB.
  EXPECT_NEAR(20 * std::log10(a / f), 0.13, 0.03);
  EXPECT_NEAR(20 * std::log10(c / f), 0.13, 0.03);
  double va, vc, vf;
  calcer->GetKorrVgl(va, vc, vf);
  EXPECT_NEAR(vf, 0.25 / std::sqrt(2), 1e-6);
  double sa, sc, sf;
  calcer->StopGetKorr(sa, sc, sf);
  EXPECT_EQ(sf, f);
  Feed(Sine(1000, 1.0, 4800));
  calcer->GetKorrVal(a, c, f);
  EXPECT_EQ(f, sf);  // published values keep their last state
}

TEST_F(CalcerTest, TwoMicrophonesAndReferenceInput) {
  rings->SetChannelMode(kChannelModeTwo);
  Setup(Params());
  const auto ch1 = Sine(1000, 0.5, 48000), ch2 = Sine(1000, 0.25, 48000);
  Feed(ch1, 1200, &ch2);
  auto s = Snap();
  // Half the amplitude is a quarter of the square. Leq raises that to 10 / q, while the peak
  // energies compared below are plain sums of squares and keep the ratio 0.25.
  EXPECT_NEAR(s.leqKEnergy2 / s.leqKEnergy1, std::pow(0.25, 10 / q), 1e-9);
  EXPECT_NEAR(s.rmsSlowRef, 0.25 / std::sqrt(2) * std::pow(10, 0.13 / 20), 0.003);
  EXPECT_NEAR(s.peakEnergy2 / s.peakEnergy1, 0.25, 0.01);
  // Measuring from the reference microphone alone.
  CalcerParameters p = Params();
  // Channel 2 now takes the place of channel 1: its RMS of 0.177 appears in rmsSlow, without the
  // 0.13 dB because leqWeighting applies here, and no second channel is reported.
  p.useReferenceInput = true;
  Setup(p);
  Feed(ch1, 1200, &ch2);
  s = Snap();
  EXPECT_NEAR(s.rmsSlow, 0.25 / std::sqrt(2), 1e-6);
  EXPECT_EQ(s.leqKEnergy2, 0.0);
}

TEST_F(CalcerTest, RecordRingGetsTheConsumedSamples) {
  record.Restart();
  Setup(Params());
  const auto x = Sine(1000, 0.5, 2400);
  Feed(x);
  ASSERT_EQ(record.SnapshotWriteIndex(), 2400);
  for (int i = 0; i < 2400; ++i) ASSERT_EQ(record.Data()[i], x[i]);
  for (const auto& m : poster.TakeAll()) EXPECT_NE(m.code, kCmdEngineProblem);
}

// The fast paths against the per-sample formulas written out plainly, for
// one microphone and for two (channel 2 a different signal).
struct PrecisionCase {
  KernelPath path;
  int mics;
};

void PrintTo(const PrecisionCase& c, std::ostream* os) {
  *os << (c.path == KernelPath::Avx2 ? "AVX2" : "portable") << ", " << c.mics << " mic(s)";
}

class CalcerPrecision : public CalcerTest, public ::testing::WithParamInterface<PrecisionCase> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp with rings still null. The test body is then not run but
    // TearDown is, so TearDown must not use the fixture's objects.
    if (!SelectKernelPath(GetParam().path)) GTEST_SKIP() << "CPU lacks AVX2/FMA";
    CalcerTest::SetUp();
    if (GetParam().mics == 2) rings->SetChannelMode(kChannelModeTwo);
  }
  void TearDown() override { SelectKernelPath(DetectedKernelPath()); }
};

// The plain levels of one channel.
struct PlainLevels {
  // Sums, not means: leq16 and leq8 add up 125-ms values, the slow and fast fields add squares
  // over 48,000 and 6,000 samples, and the caller divides.
  double leq16 = 0, leq8 = 0, slowA = 0, fastA = 0, slowC = 0, peakMax = 0;
};

// Recomputes the levels from silence over the whole signal. x must hold at least 96,000 samples,
// sixteen values of 6,000, or the index values.size() - 16 wraps around.
PlainLevels PlainLevelsOf(const std::vector<double>& x, int peakWindow) {
  const int total = static_cast<int>(x.size());
  test::PlainFilter plain;
  std::vector<double> a(total), c(total);
  for (int i = 0; i < total; ++i) a[i] = plain.A(x[i], 1.1547819846894583);
  for (int i = 0; i < total; ++i) c[i] = plain.C(x[i], 1.0221155606000722);
  PlainLevels l;
  std::deque<double> values;
  double latch = 0;
  for (int i = 0; i < total; ++i) {
    // Spelled as decibels plus offset, then back to energy. 6,000 samples of 1.0 make a value of
    // 10^(97.5 / q), which Db turns into 97.5. Zeros are skipped because their logarithm is minus
    // infinity.
    if (a[i] != 0) latch += std::pow(10.0, (10 * std::log10(a[i] * a[i]) + 97.5) / q) / 6000;
    if ((i + 1) % 6000 == 0) {
      values.push_back(latch);
      latch = 0;
    }
  }
  for (size_t k = values.size() - 16; k < values.size(); ++k) l.leq16 += values[k];
  for (size_t k = values.size() - 8; k < values.size(); ++k) l.leq8 += values[k];
  // These windows end at the very last sample, while an unfinished block is left out of the Leq
  // values: of 144,777 samples the final 777 count here but in no Leq value.
  for (int i = total - 48000; i < total; ++i) l.slowA += a[i] * a[i];
  for (int i = total - 6000; i < total; ++i) l.fastA += a[i] * a[i];
  for (int i = total - 48000; i < total; ++i) l.slowC += c[i] * c[i];
  // Largest sum over the peak window anywhere in the run.
  long double window = 0;
  for (int i = 0; i < total; ++i) {
    // One running sum adds and subtracts along the whole signal, so extended precision limits the
    // rounding that builds up. Until the window is full, shorter sums count as well.
    window += static_cast<long double>(c[i]) * c[i];
    if (i >= peakWindow) window -= static_cast<long double>(c[i - peakWindow]) * c[i - peakWindow];
    l.peakMax = std::max(l.peakMax, static_cast<double>(window));
  }
  return l;
}

// Peak windows longer than a tick (its ring wraps inside a tick) and
// shorter (a tick overwrites the whole ring).
TEST_P(CalcerPrecision, LevelsMatchPlainPerSampleFormula) {
  // Not a multiple of 6,000 or of the 1,111-sample tick, so Leq values end inside ticks and the
  // last tick is short, 347 samples.
  const int total = 48000 * 3 + 777;
  const std::vector<double> noise = test::GaussianNoise(2 * total, 0.2, 3);
  std::vector<double> x(total), y(total);
  // The loud stretches lie at opposite ends, x in its first second and y in its third, so swapped
  // channels or a window over the wrong part of the run show up as large errors.
  for (int i = 0; i < total; ++i) x[i] = noise[i] * (i > 48000 ? 0.1 : 1.0);
  for (int i = 0; i < total; ++i) y[i] = noise[total + i] * (i > 96000 ? 0.3 : 0.05);
  const bool two = GetParam().mics == 2;

  for (const int peakWindow : {1680, 5}) {
    SCOPED_TRACE(peakWindow);
    CalcerParameters p = Params();
    p.leqWeighting = kWeightingA;
    p.peakWeighting = kWeightingC;
    p.peakWindowSamples = peakWindow;
    p.leqSamples = -16;
    p.leqKSamples = 8;
    // Has to equal the offset written into PlainLevelsOf.
    p.leqOffsetDb = 97.5;
    Setup(p);
    Feed(x, 1111, two ? &y : nullptr);
    const auto s = Snap();
    const PlainLevels l1 = PlainLevelsOf(x, peakWindow);
    EXPECT_NEAR(Db(s.leqEnergy), Db(l1.leq16 / 16), 1e-6);
    EXPECT_NEAR(Db(s.leqKEnergy1), Db(l1.leq8 / 8), 1e-6);
    EXPECT_NEAR(20 * std::log10(s.rmsSlow), 10 * std::log10(l1.slowA / 48000), 1e-6);
    EXPECT_NEAR(20 * std::log10(s.rmsFast), 10 * std::log10(l1.fastA / 6000), 1e-6);
    // For x the snapshot's own peak has decayed since the loud stretch, while peakMax covers the
    // whole run; the reader's hold is the matching quantity.
    const PeakHolds::Hold held = HeldPeak();
    EXPECT_NEAR(Db(held.energy1), Db(l1.peakMax), 1e-6);
    if (two) {
      const PlainLevels l2 = PlainLevelsOf(y, peakWindow);
      EXPECT_NEAR(Db(s.leqKEnergy2), Db(l2.leq8 / 8), 1e-6);
      EXPECT_NEAR(20 * std::log10(s.rmsSlowRef), 10 * std::log10(l2.slowC / 48000), 1e-6);
      EXPECT_NEAR(Db(held.energy2), Db(l2.peakMax), 1e-6);
    } else {
      EXPECT_EQ(s.leqKEnergy2, 0.0);
      EXPECT_EQ(s.rmsSlowRef, 0.0);
    }
  }
}

// A group of loud samples as long as the window, straddling a tick
// boundary, in soft ones: the largest window sum is exactly the group's, and
// only if the samples leaving at the start of the tick are the previous
// tick's, in order. Channel 2 has its group at another boundary.
TEST_P(CalcerPrecision, PeakWindowAcrossTickBoundary) {
  constexpr int kTick = 1111;
  const bool two = GetParam().mics == 2;
  for (const int window : {2, 3, 5, 1680}) {
    SCOPED_TRACE(window);
    auto signal = [&](int boundary) {
      std::vector<double> x(kTick * 8);
      for (size_t i = 0; i < x.size(); ++i) x[i] = i % 2 ? 0.1 : -0.1;
      // Half the group falls before the boundary: for window 5 and boundary 3 it starts at 3,333 -
      // 2 = 3,331, two samples in one tick and three in the next. Even 1,680 spans just two ticks,
      // 840 on each side.
      const int start = boundary * kTick - window / 2;
      for (int i = start; i < start + window; ++i) x[i] = i % 2 ? 1.0 : -1.0;
      return x;
    };
    const auto x = signal(3), y = signal(5);
    CalcerParameters p = Params();
    p.peakWeighting = kWeightingNone;
    p.peakWindowSamples = window;
    Setup(p);
    Feed(x, kTick, two ? &y : nullptr);
    const PeakHolds::Hold held = HeldPeak();
    // Unweighted, each group sample adds 1, so the full window sums to its own length. With one
    // group sample missed, window 3 would give 2.01.
    EXPECT_NEAR(held.energy1, window, 1e-9);
    if (two) {
      EXPECT_NEAR(held.energy2, window, 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, CalcerPrecision,
    ::testing::Values(PrecisionCase{KernelPath::Portable, 1}, PrecisionCase{KernelPath::Avx2, 1},
                      PrecisionCase{KernelPath::Portable, 2}, PrecisionCase{KernelPath::Avx2, 2}),
    [](const auto& info) {
      return std::string(info.param.path == KernelPath::Avx2 ? "Avx2" : "Portable") +
             (info.param.mics == 2 ? "TwoMics" : "OneMic");
    });

TEST(CalcerThread, TicksOnItsOwnAndStops) {
  SampleRings rings;
  rings.SetChannelMode(kChannelModeOne);
  EngineState state;
  QueuedCommandPoster poster;
  TCalcer calcer(rings, nullptr, state, &poster);
  CalcerParameters p;
  p.leqSamples = -8;
  p.peakWeighting = kWeightingNone;
  calcer.SetParameters(p);
  calcer.Start();
  SampleIntake intake(rings, nullptr);
  std::vector<double> block(480, 0.5);
  double peak = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (peak == 0 && std::chrono::steady_clock::now() < deadline) {
    // Written on every pass, because samples that arrive before the thread's setup tick are
    // skipped and the test cannot know when that happens.
    intake.ConvertAsioBlock(kAsioTypeFloat64, block.data(), nullptr, 480);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken after the sleep and released at the end of each pass, so polling does not keep the
    // calcer from publishing.
    std::lock_guard lock(state.engineMutex);
    peak = state.levelSnapshot.peakEnergy1;
  }
  EXPECT_NEAR(peak, 0.5, 1e-12);  // two samples of 0.5^2
  calcer.Terminate();
  EXPECT_FALSE(calcer.Crashed());
  for (const auto& m : poster.TakeAll()) EXPECT_NE(m.code, kCmdEngineProblem);
}

// A poster whose window is gone mid-run: the first block message fails.
class FailingPoster final : public MainCommandPoster {
 public:
  void Post(int code, std::intptr_t argument) override {
    // Problem reports still get through to the inner queue, so the test can see the crash that any
    // other post causes.
    if (code != kCmdEngineProblem) throw std::runtime_error("window gone");
    queue.Post(code, argument);
  }
  QueuedCommandPoster queue;
};

TEST(CalcerThread, CrashIsReportedOnceAndStopsComputing) {
  SampleRings rings;
  rings.SetChannelMode(kChannelModeOne);
  EngineState state;
  FailingPoster poster;
  TCalcer calcer(rings, nullptr, state, &poster);
  CalcerParameters p;
  p.leqSamples = CalcerParameters::WindowValues(60);  // block mode posts at setup
  calcer.SetParameters(p);
  calcer.Start();
  SampleIntake intake(rings, nullptr);
  std::vector<double> block(480, 0.5);
  std::optional<MainCommand> crash;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!crash && std::chrono::steady_clock::now() < deadline) {
    intake.ConvertAsioBlock(kAsioTypeFloat64, block.data(), nullptr, 480);
    crash = poster.queue.WaitNext(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(crash.has_value());
  EXPECT_EQ(*crash, (MainCommand{kCmdEngineProblem, 0}));
  EXPECT_TRUE(calcer.Crashed());
  // No further ticks: nothing is computed and nothing more is posted.
  intake.ConvertAsioBlock(kAsioTypeFloat64, block.data(), nullptr, 480);
  EXPECT_FALSE(poster.queue.WaitNext(std::chrono::milliseconds(100)).has_value());
  {
    std::lock_guard lock(state.engineMutex);
    // The failing post came out of the setup, before any samples were measured, so the peak never
    // left zero.
    EXPECT_EQ(state.levelSnapshot.peakEnergy1, 0.0);
  }
  calcer.Terminate();
}

}  // namespace
}  // namespace sv
