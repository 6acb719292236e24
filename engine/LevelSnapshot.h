#pragma once

#include <cstdint>
#include <mutex>

namespace sv {

// q = 3/log10(2): equivalent levels are averaged as energies 10^(L/q) and
// turned back into decibels as q*log10(e), an exchange rate of exactly 3 dB.
inline constexpr double kExchangeDivisor = 9.965784284662087;

// What the calculation thread publishes after every tick. Written only by
// that thread (except where a reader resets a value), always under
// EngineState::engineMutex; energies as the calculation keeps them, turned
// into decibels only by the reader.
struct LevelSnapshot {
  double leqEnergy = 0;      // long-window Leq energy
  double leqFactor = 0;      // filled fraction of the window or block
  double leqFullEnergy = 0;  // mean of all 125-ms energies of the run
  double leq120Energy = 0;   // sum of the 125-ms energies / 57,600 (2 h)
  double peakEnergy1 = 0;    // largest peak-window sum since the reader's last reset
  double peakEnergy2 = 0;
  double rmsSlow = 0;  // sqrt of the 1-s mean square
  double rmsFast = 0;  // sqrt of the 1/8-s mean square
  double rmsSlowRef = 0;
  double rmsPeak = 0;  // largest rmsSlow since the reader's last reset
  double leqKEnergy1 = 0;
  double leqKEnergy2 = 0;
  std::int32_t leqKCount = 0;
  std::int32_t leqCount = 0;
  std::int32_t leqWindowCount = 0;
  std::int32_t peakWindowSamples = 0;
  double exchangeDivisor = kExchangeDivisor;
  double leqOffsetDb = 0;
  double peakOffsetDb = 0;
};

// The engine mutex and what it guards: `LevelSnapshot`, the published
// correction sums and the value store of the level reader. Holders copy
// values and let go; nobody blocks while holding it.
struct EngineState {
  std::mutex engineMutex;
  LevelSnapshot levelSnapshot;
};

}  // namespace sv
