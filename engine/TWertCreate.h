#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "data/records/MeasurementRecords.h"
#include "engine/LevelSnapshot.h"
#include "engine/TCalcerBlocks.h"
#include "platform/TDateTime.h"

namespace sv {

// Every current level of one moment, in decibels (0 where there is none) as
// the single getters give them: taken from one copy of the published
// snapshot and block state, so no value of the set belongs to another tick
// (a block that closes between two getters resets the Leq energy between
// them).
struct LiveLevels {
  double leq = 0, leqFactor = 0;  // GetLeq
  double leqK = 0;                // GetLeqk (0 before the first 125-ms value)
  std::int32_t leqKCount = 0;
  // The short window while it fills (after a reset): its length in 125-ms
  // values, and the Leq of the values it holds so far (GetLeqk divides by
  // the whole length; the two agree once it is full).
  std::int32_t leqKWindow = 0;
  double leqKHeld = 0;
  double leq120 = 0, leqFull = 0;
  // GetErwartungLeq, and the expectation from the short-term Leq of the
  // values the short window holds (GetErwartungLeqK once it is full).
  double expected = 0, expectedK = 0;
  double leqMax = 0, leqKMax = 0;
  TDateTime leqMaxTime = 0, leqKMaxTime = 0;
  double maxPeak = 0;
  TDateTime maxPeakTime = 0;
  double blockPeak = 0;  // GetCurrentBlockPeak
  TDateTime blockPeakTime = 0;
  double rmsSlow = 0, rmsFast = 0, rmsPeak = 0;  // linear
  // The main display's peak hold (linear), read and reset only when asked.
  bool peakTaken = false;
  double peak1 = 0, peak2 = 0;
  TDateTime nextBlockTimeUtc = 0;
};

// The read side of the level engine: every current, maximum, projected and
// stored level is obtained here, converted from the published energies into
// decibels. Keeps the last 20 closed interval values so that a reader that
// fell behind still finds each one by its number. Each call copies under
// the engine mutex and lets go.
class TWertCreate {
 public:
  // Registers itself as the value store of `blocks` for its lifetime.
  TWertCreate(EngineState& state, TCalcerBlocks& blocks);
  ~TWertCreate();
  TWertCreate(const TWertCreate&) = delete;
  TWertCreate& operator=(const TWertCreate&) = delete;

  static constexpr std::int32_t aMax = 19;

  // Calculation thread, engine mutex held.
  void resetIt();
  void AddValue(const TSaveIT5& lastSave);

  // The interval value `id` (id < 0: the newest), converted to decibels;
  // not found: id = -1 and Leq = LeqK = -1.0.
  TSaveIT5 GetSaveData(std::int32_t id);
  void GetLeq(double& leqValue, double& leqFactor);
  void GetLeqk(double& leqk, std::int32_t& leqkCount);
  double GetLeq120();
  double GetLeqFull();
  // Exponential F and S A-weighted levels of the measurement channel (dB:
  // 10 log10 of the mean square plus the Leq offset; 0 while the mean square
  // is 0): now, and the largest since the setup or the last ResetMax.
  double GetLaf();
  double GetLas();
  double GetMaxLaf();
  double GetMaxLas();
  // The weighting the calculation measures with.
  WeightingInfo GetWeighting();
  double GetErwartungLeq();
  double GetErwartungLeqK();
  double GetCalLeqK1();
  double GetCalLeqK2();
  double GetMaxLeq();
  double GetMaxLeqK();
  TDateTime GetMaxLeqTime();
  TDateTime GetMaxLeqKTime();
  double GetMaxPeak();
  TDateTime GetMaxPeakTime();
  // A consumer of the current peak (display, Art-Net light, monitor ...)
  // opens a reader of its own: -1 when every reader is taken. Readers are
  // closed with ClosePeakReader (or by a TPeakReader going out of scope).
  int OpenPeakReader();
  void ClosePeakReader(int reader);
  // Linear full-scale amplitudes of the largest peak since `reader`'s last
  // read, then resets that reader's hold only (read-and-reset per
  // consumer); 0 for a reader that is not open.
  void GetPeak(int reader, double& peak1, double& peak2);
  // The same for the main display's reader, opened with this object.
  void GetPeak(double& peak1, double& peak2) { GetPeak(displayReader_, peak1, peak2); }
  void GetRMS(double& rmsS, double& rmsF);
  double GetRmsSlow(bool isSecondChannel);
  double GetRMSPeak();
  void ResetRMSPeak();
  // The last closed block in decibels; a block without energy has leq -100.
  TBlockDaten5 GetBlockData();
  TDateTime GetBlockStart();
  double GetCurrentBlockPeak();
  TDateTime GetCurrentBlockPeakTime();
  TDateTime GetNextBlockTimeUTC();
  TDateTime GetNextBlockTimeLocal();

  // The whole set under one hold of the engine mutex; with `takeDisplayPeak`
  // the display's peak hold is read (and reset) in the same hold.
  LiveLevels ReadLive(bool takeDisplayPeak);

  // The conversions.
  static double LeqLevel(double energy, double q);
  static double PeakLevel(double energy, std::int32_t peakWindow, double peakOffsetDb);

 private:
  // 10 lg of a mean square of the snapshot plus the Leq offset; 0 for 0.
  double MeanSquareLevel(double LevelSnapshot::*field);
  double PeakOf(const LevelSnapshot& s, double e) const {
    return PeakLevel(e, s.peakWindowSamples, s.peakOffsetDb);
  }
  static double ExpectedLeq(const LevelSnapshot& s);
  static double ExpectedLeqK(const LevelSnapshot& s);
  static double ExpectedLeqKFrom(const LevelSnapshot& s, double leqKEnergy);
  static void LinearPeaks(const LevelSnapshot& s, double e1, double e2, double& peak1,
                          double& peak2);

  EngineState& state_;
  TCalcerBlocks& blocks_;
  int displayReader_ = -1;
  std::atomic<std::int32_t> readId{0};
  std::array<TSaveIT5, aMax + 1> aPegel{};
};

// One consumer's reader of the current peak, open while this object lives.
class TPeakReader {
 public:
  explicit TPeakReader(TWertCreate& werte) : werte_(werte), id_(werte.OpenPeakReader()) {}
  ~TPeakReader() { werte_.ClosePeakReader(id_); }
  TPeakReader(const TPeakReader&) = delete;
  TPeakReader& operator=(const TPeakReader&) = delete;

  // False when every reader was taken (the reader then reads 0).
  bool IsOpen() const { return id_ >= 0; }
  void GetPeak(double& peak1, double& peak2) { werte_.GetPeak(id_, peak1, peak2); }

 private:
  TWertCreate& werte_;
  int id_;
};

}  // namespace sv
