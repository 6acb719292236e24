// Throughput of the level calculation against libebur128 on the same
// signal: 48 kHz pink noise as 32-bit float blocks, the form JACK delivers.
//
// The headline figure is the whole per-block work of the live program: the
// intake converting each driver block of floats into the rings, the tick
// every 20 ms (both weightings, peak window, RMS windows, Leq energies,
// 125-ms values, sliding sums) and its copy of the measurement samples into
// the recording ring. libebur128 gets the same float blocks and runs
// integrated, momentary and short-term loudness plus sample peak, feed only.
// The ticks-only figure (the intake's writes done beforehand and not timed,
// no recording ring) is printed beside it.
//
// First a paired comparison (round by round, the engine and libebur128
// alternate which runs first; each ratio printed is the median of the
// per-round ratios), then the usual Google Benchmark runs.

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/EngineKernels.h"
#include "engine/LevelSnapshot.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "tests/support/TestSignals.h"

namespace {

using namespace sv;

constexpr int kRate = 48000;
constexpr int kChunk = kRate / 50;  // 20 ms: one tick
constexpr int kDriverBlock = 256;   // frames per driver callback
constexpr int kSeconds = 10;
constexpr int kSamples = kRate * kSeconds;

std::vector<float> ToFloat(const std::vector<double>& v) {
  return std::vector<float>(v.begin(), v.end());
}

// Per channel as the driver's ports deliver them, and interleaved for
// libebur128. The "burst" signals are 2 s of noise, then digital silence.
struct Signals {
  std::vector<float> ch1 = ToFloat(test::PinkNoise(kSamples, 1));
  std::vector<float> ch2 = ToFloat(test::PinkNoise(kSamples, 2));
  std::vector<float> burst1, burst2;
  std::vector<float> interleaved;
  Signals() {
    burst1.assign(kSamples, 0.0f);
    burst2.assign(kSamples, 0.0f);
    std::copy(ch1.begin(), ch1.begin() + 2 * kRate, burst1.begin());
    std::copy(ch2.begin(), ch2.begin() + 2 * kRate, burst2.begin());
    interleaved.resize(2 * kSamples);
    for (int i = 0; i < kSamples; ++i) {
      interleaved[2 * i] = ch1[i];
      interleaved[2 * i + 1] = ch2[i];
    }
  }
};

const Signals& Sig() {
  static const Signals s;
  return s;
}

// The machine may be shared: time is this thread's CPU time, not the wall
// clock, so other processes do not count against either side.
struct CpuClock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
  }
};

// One engine, set up like a DIN run: LAeq 30-min blocks, LCpeak, LAeq 5 s,
// with the fixed filters or the IEC design (the exponential F and S
// detectors and the second summaries run with both). `withRecord` gives the
// tick its recording ring, as in the live program.
struct Engine {
  std::unique_ptr<SampleRings> rings = std::make_unique<SampleRings>();
  RecordRing record;
  EngineState state;
  std::unique_ptr<TCalcer> calcer;
  std::unique_ptr<SampleIntake> intake;
  int mics;
  double clock = 46000;
  Engine(int mics, bool withRecord, FrequencyWeighting weighting = FrequencyWeighting::Fixed)
      : mics(mics) {
    rings->SetChannelMode(mics == 2 ? kChannelModeTwo : kChannelModeOne);
    if (withRecord) record.Restart();
    calcer = std::make_unique<TCalcer>(*rings, withRecord ? &record : nullptr, state, nullptr);
    intake = std::make_unique<SampleIntake>(*rings, nullptr);
    CalcerParameters p;
    p.peakWindowSamples = 2;
    p.peakWeighting = kWeightingC;
    p.leqWeighting = kWeightingA;
    p.leqSamples = CalcerParameters::WindowValues(-1800);  // sliding 30 min
    p.leqKSamples = CalcerParameters::WindowValues(5);
    p.leqOffsetDb = 120;
    p.weighting = weighting;
    calcer->SetParameters(p);
    calcer->ResetCalculation();
    Tick();
  }
  void Tick() {
    calcer->Tick(TickTime{clock, clock});
    clock += 0.02 / 86400;
    // The history's reader, as the program drains the second summaries.
    SecondSummary s;
    while (calcer->PopSecond(s)) benchmark::DoNotOptimize(s.meanSquareA);
  }
  const float* Ref(const std::vector<float>* b, int s) const {
    return mics == 2 && b ? b->data() + s : nullptr;
  }
  // The whole work on [from, to) of the signal(s): the driver's float
  // blocks through the intake, a tick (with its recording copy) after each
  // 20 ms of samples. Returns the CPU time. The clock is read per pass, not
  // per block, since reading a thread's CPU time is itself a system call.
  double FeedWhole(const std::vector<float>& a, const std::vector<float>* b, int from, int to) {
    const double t0 = CpuClock::now();
    int nextTick = from + kChunk;
    for (int s = from; s < to; s += kDriverBlock) {
      const int n = std::min(kDriverBlock, to - s);
      intake->ConvertAsioBlock(kAsioTypeFloat32, a.data() + s, Ref(b, s), n);
      if (s + n >= nextTick || s + n == to) {
        Tick();
        nextTick += kChunk;
      }
    }
    return CpuClock::now() - t0;
  }
  // The ticks alone on [from, to): the intake writes the whole pass into
  // the rings first, untimed (they hold 15 s, a pass at most 10 s, and the
  // ticks have read everything before it); the timed part then moves the
  // published write index on by 20 ms before each tick.
  double FeedTicks(const std::vector<float>& a, const std::vector<float>* b, int from, int to) {
    const std::int32_t start = rings->WriteIndexForWriter();
    for (int s = from; s < to; s += kDriverBlock) {
      intake->ConvertAsioBlock(kAsioTypeFloat32, a.data() + s, Ref(b, s),
                               std::min(kDriverBlock, to - s));
    }
    rings->PublishWriteIndex(start);
    const double t0 = CpuClock::now();
    std::int32_t index = start;
    for (int s = from; s < to; s += kChunk) {
      index = (index + std::min(kChunk, to - s)) % SampleRingLength;
      rings->PublishWriteIndex(index);
      Tick();
    }
    return CpuClock::now() - t0;
  }
};

// Samples per second per channel of one pass over the signal. The engines
// and the libebur128 state live across rounds (as they do in a run), so no
// round pays for first-touch page faults of its buffers.
double WholeRate(Engine& e, const std::vector<float>& a, const std::vector<float>& b) {
  const double s = e.FeedWhole(a, &b, 0, kSamples);
  benchmark::DoNotOptimize(e.state.levelSnapshot.leqEnergy);
  return kSamples / s;
}
double TicksRate(Engine& e, const std::vector<float>& a, const std::vector<float>& b) {
  const double s = e.FeedTicks(a, &b, 0, kSamples);
  benchmark::DoNotOptimize(e.state.levelSnapshot.leqEnergy);
  return kSamples / s;
}

struct Ebur {
  ebur128_state* st;
  int mics;
  explicit Ebur(int mics)
      : st(ebur128_init(
            static_cast<unsigned>(mics), kRate,
            EBUR128_MODE_I | EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK)),
        mics(mics) {}
  ~Ebur() { ebur128_destroy(&st); }
  Ebur(const Ebur&) = delete;
  Ebur& operator=(const Ebur&) = delete;
};

// libebur128 on the same float blocks, interleaved as it takes them.
double EburRate(Ebur& eb) {
  const float* data = eb.mics == 2 ? Sig().interleaved.data() : Sig().ch1.data();
  const auto t0 = CpuClock::now();
  for (int s = 0; s < kSamples; s += kDriverBlock) {
    ebur128_add_frames_float(eb.st, data + static_cast<size_t>(s) * eb.mics,
                             static_cast<size_t>(std::min(kDriverBlock, kSamples - s)));
  }
  return kSamples / (CpuClock::now() - t0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char* WeightingLabel(FrequencyWeighting w) {
  return w == FrequencyWeighting::Iec ? "iec" : "fixed";
}

void PairedComparison(KernelPath path, const char* pathName, FrequencyWeighting weighting) {
  char name[32];
  std::snprintf(name, sizeof name, "%s %s", pathName, WeightingLabel(weighting));
  if (!SelectKernelPath(path)) {
    std::printf("%s kernels: not supported by this CPU, skipped\n", name);
    return;
  }
  constexpr int kRounds = 25;
  for (int mics : {1, 2}) {
    Engine whole(mics, true, weighting), ticks(mics, false, weighting);
    Ebur eb(mics);
    WholeRate(whole, Sig().ch1, Sig().ch2);  // warm-up
    TicksRate(ticks, Sig().ch1, Sig().ch2);
    EburRate(eb);
    std::vector<double> wholeRatio, ticksRatio, wholeRate, ticksRate, ebur;
    for (int r = 0; r < kRounds; ++r) {
      // Alternate which side runs first, so that neither always finds the
      // caches as the other left them.
      double w = 0, t = 0, l = 0;
      if (r % 2 == 0) {
        w = WholeRate(whole, Sig().ch1, Sig().ch2);
        t = TicksRate(ticks, Sig().ch1, Sig().ch2);
        l = EburRate(eb);
      } else {
        l = EburRate(eb);
        t = TicksRate(ticks, Sig().ch1, Sig().ch2);
        w = WholeRate(whole, Sig().ch1, Sig().ch2);
      }
      wholeRate.push_back(w);
      ticksRate.push_back(t);
      ebur.push_back(l);
      wholeRatio.push_back(w / l);
      ticksRatio.push_back(t / l);
    }
    std::printf(
        "%-14s %d mic(s): whole work %7.1f M samples/s/ch (%6.0fx real time), libebur128 %7.1f M "
        "samples/s/ch, RATIO %.2fx; ticks only %7.1f M samples/s/ch, ratio %.2fx (medians of %d "
        "paired rounds)\n",
        name, mics, Median(wholeRate) / 1e6, Median(wholeRate) / kRate, Median(ebur) / 1e6,
        Median(wholeRatio), Median(ticksRate) / 1e6, Median(ticksRatio), kRounds);
  }
  // Digital silence after a burst: the filter tails must not slow the tick.
  for (int mics : {1, 2}) {
    std::vector<double> noise, silence, ratio;
    Engine e(mics, true, weighting);
    e.FeedWhole(Sig().ch1, &Sig().ch2, 0, kSamples);  // warm-up
    for (int r = 0; r < kRounds; ++r) {
      const double n = 2.0 * kRate / e.FeedWhole(Sig().burst1, &Sig().burst2, 0, 2 * kRate);
      const double s =
          (kSamples - 2.0 * kRate) / e.FeedWhole(Sig().burst1, &Sig().burst2, 2 * kRate, kSamples);
      noise.push_back(n);
      silence.push_back(s);
      ratio.push_back(s / n);
    }
    std::printf(
        "%-14s %d mic(s), 2 s noise then silence (whole work): noise %7.1f M samples/s/ch, "
        "silence %7.1f M samples/s/ch, silence/noise %.0f%%\n",
        name, mics, Median(noise) / 1e6, Median(silence) / 1e6, 100 * Median(ratio));
  }
}

void BM_EngineWholeWork(benchmark::State& state) {
  const int mics = static_cast<int>(state.range(0));
  if (!SelectKernelPath(state.range(1) ? KernelPath::Avx2 : KernelPath::Portable)) {
    state.SkipWithError("CPU lacks AVX2/FMA");
    return;
  }
  Engine e(mics, true, state.range(2) ? FrequencyWeighting::Iec : FrequencyWeighting::Fixed);
  WholeRate(e, Sig().ch1, Sig().ch2);
  for (auto _ : state) WholeRate(e, Sig().ch1, Sig().ch2);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
  SelectKernelPath(DetectedKernelPath());
}

void BM_EngineTicksOnly(benchmark::State& state) {
  const int mics = static_cast<int>(state.range(0));
  Engine e(mics, false);
  TicksRate(e, Sig().ch1, Sig().ch2);
  for (auto _ : state) TicksRate(e, Sig().ch1, Sig().ch2);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Ebur128(benchmark::State& state) {
  Ebur eb(static_cast<int>(state.range(0)));
  EburRate(eb);
  for (auto _ : state) EburRate(eb);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EngineNoiseThenSilence(benchmark::State& state) {
  const int mics = static_cast<int>(state.range(0));
  Engine e(mics, true);
  WholeRate(e, Sig().burst1, Sig().burst2);
  for (auto _ : state) WholeRate(e, Sig().burst1, Sig().burst2);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineWholeWork)
    ->ArgsProduct({{1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"mics", "avx2", "iec"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineTicksOnly)->Arg(1)->Arg(2)->ArgName("mics")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ebur128)->Arg(1)->Arg(2)->ArgName("mics")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineNoiseThenSilence)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("mics")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf(
      "Signal: %d s of 48 kHz pink noise, float blocks of %d frames, a tick per 20 ms; "
      "detected kernels: %s\n",
      kSeconds, kDriverBlock, DetectedKernelPath() == KernelPath::Avx2 ? "AVX2+FMA" : "portable");
  for (FrequencyWeighting w : {FrequencyWeighting::Fixed, FrequencyWeighting::Iec}) {
    PairedComparison(KernelPath::Avx2, "AVX2", w);
    PairedComparison(KernelPath::Portable, "portable", w);
  }
  SelectKernelPath(DetectedKernelPath());
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
