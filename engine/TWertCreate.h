#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "data/records/MeasurementRecords.h"
#include "engine/LevelSnapshot.h"
#include "engine/TCalcerBlocks.h"
#include "platform/TDateTime.h"

namespace sv {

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

  // The conversions.
  static double LeqLevel(double energy, double q);
  static double PeakLevel(double energy, std::int32_t peakWindow, double peakOffsetDb);

 private:
  // 10 lg of a mean square of the snapshot plus the Leq offset; 0 for 0.
  double MeanSquareLevel(double LevelSnapshot::*field);
  double PeakOf(const LevelSnapshot& s, double e) const {
    return PeakLevel(e, s.peakWindowSamples, s.peakOffsetDb);
  }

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
