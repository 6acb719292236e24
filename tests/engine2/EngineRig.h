#pragma once

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "engine/TCalcerBlocks.h"
#include "engine/TWertCreate.h"
#include "platform/MainCommand.h"
#include "platform/TDateTime.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TestSignals.h"

namespace sv::test {

// The level engine with a simulated clock: samples go into the rings as an
// intake would write them, then one tick runs 25 ms later.
class EngineRig {
 public:
  EngineRig() {
    rings = std::make_unique<SampleRings>();
    rings->SetChannelMode(kChannelModeOne);
    calcer = std::make_unique<TCalcer>(*rings, nullptr, state, &poster);
    werte = std::make_unique<TWertCreate>(state, calcer->Blocks());
  }

  static CalcerParameters Params(int paM1) {
    CalcerParameters p;
    p.samplesPerSecond = 48000;
    p.peakWindowSamples = 2;
    p.peakWeighting = kWeightingC;
    p.leqWeighting = kWeightingA;
    p.leqSamples = CalcerParameters::WindowValues(paM1);
    p.leqKSamples = 80;
    // Levels as a calibrated input gives them (above 0 dB).
    p.leqOffsetDb = 100;
    p.peakOffsetDb = 100;
    return p;
  }

  // Sets up at the UTC time `startUtc`.
  void Start(TDateTime startUtc, const CalcerParameters& p, const BlockParameters& bp = {}) {
    utcMs = DateTimeToMs(startUtc);
    calcer->SetParameters(p);
    calcer->Blocks().SetParameters(bp);
    calcer->ResetCalculation();
    Tick();
  }
  TickTime Now() const {
    TickTime t;
    t.utc = MsToDateTime(utcMs);
    t.local = UtcToLocal(t.utc);
    return t;
  }
  void Tick() { calcer->Tick(Now()); }
  void Write(int n, double amp = 0.1) {
    std::int32_t idx = rings->WriteIndexForWriter();
    double* m = rings->MeasRing();
    for (int i = 0; i < n; ++i) {
      m[idx] = test::SineSample(1000.0, amp, written++);
      idx = SampleRings::WrapIndex(idx + 1);
    }
    rings->PublishWriteIndex(idx);
  }
  // `ticks` ticks of 25 ms, each after `perTick` new samples; `onTick` sees
  // the commands posted by each.
  template <typename F>
  void Run(long ticks, int perTick, F&& onTick, double amp = 0.1) {
    for (long k = 0; k < ticks; ++k) {
      Write(perTick, amp);
      utcMs += 25;
      Tick();
      onTick(poster.TakeAll());
    }
  }
  void Run(long ticks, int perTick = 1200, double amp = 0.1) {
    Run(
        ticks, perTick, [](const std::vector<MainCommand>&) {}, amp);
  }

  std::unique_ptr<SampleRings> rings;
  EngineState state;
  QueuedCommandPoster poster;
  std::unique_ptr<TCalcer> calcer;
  std::unique_ptr<TWertCreate> werte;
  std::int64_t utcMs = 0;
  std::int64_t written = 0;  // samples of the tone written so far
};

inline TDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

inline std::vector<std::intptr_t> ArgsOf(const std::vector<MainCommand>& cmds, int code) {
  std::vector<std::intptr_t> out;
  for (const auto& c : cmds) {
    if (c.code == code) out.push_back(c.argument);
  }
  return out;
}

}  // namespace sv::test
