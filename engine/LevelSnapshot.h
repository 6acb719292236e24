#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "data/records/WeightingInfo.h"

namespace sv {

// q = 3/log10(2): equivalent levels are averaged as energies 10^(L/q) and
// turned back into decibels as q*log10(e), an exchange rate of exactly 3 dB.
inline constexpr double kExchangeDivisor = 9.965784284662087;

// One hold of the published peak per consumer (the display, the Art-Net
// light, the command-line monitor ...): each consumer takes the largest peak
// since its own last read, so a read by one consumer takes nothing from the
// others, and a smaller peak after a large one does not hide the large one
// from a consumer that has not read yet. Guarded by the engine mutex like
// the rest of the snapshot; of fixed size, so the tick that feeds it
// allocates nothing.
struct PeakHolds {
  static constexpr int kReaders = 8;
  struct Hold {
    bool open = false;
    double energy1 = 0;
    double energy2 = 0;
  };

  // A free hold for a new consumer, empty; -1 when every hold is taken.
  int Open() {
    for (int i = 0; i < kReaders; ++i) {
      if (!holds[i].open) {
        holds[i] = Hold{true, 0, 0};
        return i;
      }
    }
    return -1;
  }
  void Close(int reader) {
    if (Valid(reader)) holds[reader] = Hold{};
  }
  // The calculation tick: every open hold keeps the larger peak.
  void Feed(double e1, double e2) {
    for (Hold& h : holds) {
      if (!h.open) continue;
      h.energy1 = std::max(h.energy1, e1);
      h.energy2 = std::max(h.energy2, e2);
    }
  }
  // A new set-up starts every hold from nothing; the readers stay open.
  void Clear() {
    for (Hold& h : holds) h.energy1 = h.energy2 = 0;
  }
  // Read-and-reset of one consumer's hold; false (and zeros) for a reader
  // that is not open.
  bool Take(int reader, double& e1, double& e2) {
    e1 = e2 = 0;
    if (!Valid(reader)) return false;
    e1 = holds[reader].energy1;
    e2 = holds[reader].energy2;
    holds[reader].energy1 = holds[reader].energy2 = 0;
    return true;
  }
  bool Valid(int reader) const { return reader >= 0 && reader < kReaders && holds[reader].open; }

  std::array<Hold, kReaders> holds{};
};

// What the calculation thread publishes after every tick. Written only by
// that thread (except where a reader resets its own hold or the RMS peak), always under
// EngineState::engineMutex; energies as the calculation keeps them, turned
// into decibels only by the reader.
struct LevelSnapshot {
  double leqEnergy = 0;      // long-window Leq energy
  double leqFactor = 0;      // filled fraction of the window or block
  double leqFullEnergy = 0;  // mean of all 125-ms energies of the run
  double leq120Energy = 0;   // sum of the 125-ms energies / 57,600 (2 h)
  // The tick's largest peak-window sum (held for the peak and impulse
  // windows): what the engine judges and takes its maximum from. Consumers
  // read the peak through their own hold in `peakHolds`.
  double peakEnergy1 = 0;
  double peakEnergy2 = 0;
  PeakHolds peakHolds;
  double rmsSlow = 0;  // sqrt of the 1-s mean square
  double rmsFast = 0;  // sqrt of the 1/8-s mean square
  double rmsSlowRef = 0;
  double rmsPeak = 0;  // largest rmsSlow since the reader's last reset
  double leqKEnergy1 = 0;
  double leqKEnergy2 = 0;
  std::int32_t leqKCount = 0;        // 125-ms values the short window holds
  std::int32_t leqKWindowCount = 0;  // ... and its length (full at this count)
  std::int32_t leqCount = 0;
  std::int32_t leqWindowCount = 0;
  std::int32_t peakWindowSamples = 0;
  double exchangeDivisor = kExchangeDivisor;
  double leqOffsetDb = 0;
  double peakOffsetDb = 0;
  // Exponential time weighting of the A-weighted signal, F (125 ms) and S
  // (1 s), as mean squares of full-scale samples (no offset): at the end of
  // the tick, and the largest since the setup (or the last ResetMax).
  // Channel 2 only with two microphones.
  double lafMeanSquare1 = 0, lasMeanSquare1 = 0;
  double lafMeanSquare2 = 0, lasMeanSquare2 = 0;
  double lafMax1 = 0, lasMax1 = 0;
  double lafMax2 = 0, lasMax2 = 0;
  // How this setup weights: the fixed filters or the IEC design for the rate.
  WeightingInfo weighting;
};

// The engine mutex and what it guards: `LevelSnapshot`, the published
// correction sums and the value store of the level reader. Holders copy
// values and let go; nobody blocks while holding it.
struct EngineState {
  std::mutex engineMutex;
  LevelSnapshot levelSnapshot;
};

}  // namespace sv
