// Throughput of the level calculation against libebur128 on the same
// signal: 48 kHz pink noise fed in 20-ms chunks. The engine does the whole
// tick (both weightings, peak window, RMS windows, Leq energies, 125-ms
// values, sliding sums); libebur128 runs integrated, momentary and
// short-term loudness plus sample peak, feed only.
//
// Engine figures are the CPU time of the ticks (what the calculation thread
// spends). The intake's ring writes run on the driver thread: a pass puts
// its samples into the rings first, then releases them to the ticks 20 ms
// at a time, as the intake's publishing does; the writes are reported
// apart. First a paired comparison (engine and libebur128 alternate round by round;
// the ratio printed is the median of the per-round ratios), then the usual
// Google Benchmark runs.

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
constexpr int kChunk = kRate / 50;  // 20 ms
constexpr int kSeconds = 10;
constexpr int kSamples = kRate * kSeconds;

struct Signals {
  std::vector<double> ch1 = test::PinkNoise(kSamples, 1);
  std::vector<double> ch2 = test::PinkNoise(kSamples, 2);
  std::vector<double> interleaved;
  std::vector<double> burstThenSilence;  // 2 s noise, then digital silence
  Signals() {
    interleaved.resize(2 * kSamples);
    for (int i = 0; i < kSamples; ++i) {
      interleaved[2 * i] = ch1[i];
      interleaved[2 * i + 1] = ch2[i];
    }
    burstThenSilence.assign(kSamples, 0.0);
    std::copy(ch1.begin(), ch1.begin() + 2 * kRate, burstThenSilence.begin());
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

double Seconds(double d) {
  return d;
}

// One engine, set up like a DIN run: LAeq 30-min blocks, LCpeak, LAeq 5 s.
struct Engine {
  std::unique_ptr<SampleRings> rings = std::make_unique<SampleRings>();
  EngineState state;
  std::unique_ptr<TCalcer> calcer;
  std::unique_ptr<SampleIntake> intake;
  double clock = 46000;
  explicit Engine(int mics) {
    rings->SetChannelMode(mics == 2 ? kChannelModeTwo : kChannelModeOne);
    calcer = std::make_unique<TCalcer>(*rings, nullptr, state, nullptr);
    intake = std::make_unique<SampleIntake>(*rings, nullptr);
    CalcerParameters p;
    p.peakWindowSamples = 2;
    p.peakWeighting = kWeightingC;
    p.leqWeighting = kWeightingA;
    p.leqSamples = CalcerParameters::WindowValues(-1800);  // sliding 30 min
    p.leqKSamples = CalcerParameters::WindowValues(5);
    p.leqOffsetDb = 120;
    calcer->SetParameters(p);
    calcer->ResetCalculation();
    Tick();
  }
  void Tick() {
    calcer->Tick(TickTime{clock, clock});
    clock += 0.02 / 86400;
  }
  // Feeds [from, to) of the signal(s) in 20-ms chunks, one tick per chunk,
  // and returns the CPU time of the ticks. The intake writes the whole pass
  // into the rings first (they hold 15 s, a pass at most 10 s, and the
  // ticks have read everything before it); the timed part then moves the
  // published write index on by a chunk before each tick. So the ticks read
  // samples another thread wrote, and the driver's writes do not count
  // against them. The clock is read per pass, not per tick, since reading
  // a thread's CPU time is itself a system call.
  double Feed(const std::vector<double>& a, const std::vector<double>* b, int from, int to) {
    const std::int32_t start = rings->WriteIndexForWriter();
    const double t0 = CpuClock::now();
    for (int s = from; s < to; s += kChunk) {
      const int n = std::min(kChunk, to - s);
      intake->ConvertAsioBlock(kAsioTypeFloat64, a.data() + s, b ? b->data() + s : nullptr, n);
    }
    const double t1 = CpuClock::now();
    intakeSeconds += t1 - t0;
    rings->PublishWriteIndex(start);
    std::int32_t index = start;
    for (int s = from; s < to; s += kChunk) {
      index = (index + std::min(kChunk, to - s)) % SampleRingLength;
      rings->PublishWriteIndex(index);
      Tick();
    }
    return CpuClock::now() - t1;
  }
  double intakeSeconds = 0;
};

// Samples per second per channel of one pass over the signal. The engine
// and the libebur128 state live across rounds (as they do in a run), so no
// round pays for first-touch page faults of its buffers.
double EngineRate(Engine& e, int mics, const std::vector<double>& signal) {
  const double s = e.Feed(signal, mics == 2 ? &Sig().ch2 : nullptr, 0, kSamples);
  benchmark::DoNotOptimize(e.state.levelSnapshot.leqEnergy);
  return kSamples / s;
}

struct Ebur {
  ebur128_state* st;
  explicit Ebur(int mics)
      : st(ebur128_init(
            static_cast<unsigned>(mics), kRate,
            EBUR128_MODE_I | EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_SAMPLE_PEAK)) {}
  ~Ebur() { ebur128_destroy(&st); }
  Ebur(const Ebur&) = delete;
  Ebur& operator=(const Ebur&) = delete;
};

double EburRate(Ebur& eb, int mics) {
  const double* data = mics == 2 ? Sig().interleaved.data() : Sig().ch1.data();
  const auto t0 = CpuClock::now();
  for (int s = 0; s < kSamples; s += kChunk) {
    ebur128_add_frames_double(eb.st, data + static_cast<size_t>(s) * mics, kChunk);
  }
  return kSamples / Seconds(CpuClock::now() - t0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PairedComparison(KernelPath path, const char* name) {
  if (!SelectKernelPath(path)) {
    std::printf("%s kernels: not supported by this CPU, skipped\n", name);
    return;
  }
  constexpr int kRounds = 25;
  for (int mics : {1, 2}) {
    Engine e(mics);
    Ebur eb(mics);
    EngineRate(e, mics, Sig().ch1);  // warm-up
    EburRate(eb, mics);
    std::vector<double> ratios, engine, ebur;
    e.intakeSeconds = 0;
    for (int r = 0; r < kRounds; ++r) {
      const double en = EngineRate(e, mics, Sig().ch1);
      const double l = EburRate(eb, mics);
      engine.push_back(en);
      ebur.push_back(l);
      ratios.push_back(en / l);
    }
    std::printf(
        "%-8s %d mic(s): engine %7.1f M samples/s/ch (%6.0fx real time), libebur128 %7.1f M "
        "samples/s/ch, ratio %.2fx (median of %d paired rounds)\n",
        name, mics, Median(engine) / 1e6, Median(engine) / kRate, Median(ebur) / 1e6,
        Median(ratios), kRounds);
    std::printf("%-8s %d mic(s): intake ring writes (not in the figures above) %.1f ns/frame\n",
                name, mics, 1e9 * e.intakeSeconds / (static_cast<double>(kRounds) * kSamples));
  }
  // Digital silence after a burst: the filter tails must not slow the tick.
  std::vector<double> noise, silence, ratio;
  Engine e(1);
  e.Feed(Sig().ch1, nullptr, 0, kSamples);  // warm-up
  for (int r = 0; r < kRounds; ++r) {
    const double n = 2.0 * kRate / e.Feed(Sig().burstThenSilence, nullptr, 0, 2 * kRate);
    const double s =
        (kSamples - 2.0 * kRate) / e.Feed(Sig().burstThenSilence, nullptr, 2 * kRate, kSamples);
    noise.push_back(n);
    silence.push_back(s);
    ratio.push_back(s / n);
  }
  std::printf(
      "%-8s 2 s noise then silence: noise %7.1f M samples/s, silence %7.1f M samples/s, "
      "silence/noise %.0f%%\n",
      name, Median(noise) / 1e6, Median(silence) / 1e6, 100 * Median(ratio));
}

void BM_Engine(benchmark::State& state) {
  const int mics = static_cast<int>(state.range(0));
  if (!SelectKernelPath(state.range(1) ? KernelPath::Avx2 : KernelPath::Portable)) {
    state.SkipWithError("CPU lacks AVX2/FMA");
    return;
  }
  Engine e(mics);
  EngineRate(e, mics, Sig().ch1);
  for (auto _ : state) EngineRate(e, mics, Sig().ch1);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
  SelectKernelPath(DetectedKernelPath());
}

void BM_Ebur128(benchmark::State& state) {
  const int mics = static_cast<int>(state.range(0));
  Ebur eb(mics);
  EburRate(eb, mics);
  for (auto _ : state) EburRate(eb, mics);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EngineNoiseThenSilence(benchmark::State& state) {
  Engine e(1);
  EngineRate(e, 1, Sig().burstThenSilence);
  for (auto _ : state) EngineRate(e, 1, Sig().burstThenSilence);
  state.counters["samples/s/ch"] = benchmark::Counter(
      static_cast<double>(kSamples) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Engine)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"mics", "avx2"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ebur128)->Arg(1)->Arg(2)->ArgName("mics")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineNoiseThenSilence)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("Signal: %d s of 48 kHz pink noise in 20-ms chunks; detected kernels: %s\n", kSeconds,
              DetectedKernelPath() == KernelPath::Avx2 ? "AVX2+FMA" : "portable");
  PairedComparison(KernelPath::Avx2, "AVX2");
  PairedComparison(KernelPath::Portable, "portable");
  SelectKernelPath(DetectedKernelPath());
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
