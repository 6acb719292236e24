#pragma once

// The calibration drift verdict of a measurement: the calibration value
// after the run minus the one before (Δ, the opposite sign of the record's
// own before-minus-after difference), judged on |Δ| rounded to one decimal
// against a limit (0.5 dB unless a caller knows another). Before judging,
// the two calibrations must be comparable where it is known what each was
// made with; where nothing is known they count as comparable. For a void
// run the judged quantities are looked at again with the less favourable
// calibration: the one that gives the higher levels.

#include <optional>
#include <string>
#include <vector>

#include "platform/TDateTime.h"

namespace sv {

class TDaten;

inline constexpr double kDefaultDriftLimitDb = 0.5;

enum class DriftVerdict { Passed, Void, NoCheckAfter, NotComparable };
// "passed", "void", "no check after", "not comparable" (the JSON words).
const char* DriftVerdictName(DriftVerdict verdict);

// What one calibration was made with, as far as it is known.
struct CalibrationConditions {
  std::optional<int> kind;                 // 0 acoustic calibrator, 1 comparison
  std::optional<std::string> instrument;   // the calibrator's or meter's description
  std::optional<std::string> audioDevice;  // the input device
  std::optional<std::string> channel;      // the input channel
  std::optional<int> inputVolume;          // the capture volume, percent
};

struct DriftInputs {
  // The record keeps one kind and one description for both calibrations,
  // so it compares nothing itself; a caller that kept what the calibration
  // before was made with passes both sides here.
  CalibrationConditions before;
  CalibrationConditions after;
  double limitDb = kDefaultDriftLimitDb;
};

struct CalibrationDrift {
  DriftVerdict verdict = DriftVerdict::NoCheckAfter;
  std::optional<double> driftDb;  // after minus before, when both exist
  double limitDb = kDefaultDriftLimitDb;

  // What differs between the two calibrations (not comparable).
  enum class Aspect { NoCalibrationBefore, Kind, Instrument, AudioDevice, Channel, InputVolume };
  struct Difference {
    Aspect aspect;
    std::string before, after;
  };
  std::vector<Difference> differences;

  // A void run: the judged quantities whose verdict the less favourable
  // calibration changes.
  enum class Quantity { Leq, LeqShort, Peak };
  struct Change {
    Quantity quantity;
    bool exceeded;  // it would be exceeded (true) or kept (false)
  };
  std::vector<Change> changes;
};

CalibrationDrift JudgeCalibrationDrift(const TDaten& record, const DriftInputs& inputs = {});

// The verdict as one sentence in `language` (1 German, 2 English), numbers
// with the separators of `format`, the sign of Δ in ASCII.
std::string DriftSentence(const CalibrationDrift& drift, int language,
                          const FormatSettings& format);
// "With the less favourable calibration, <quantity> would be exceeded."
// (or kept), one line per change, quantities named as the record names them.
std::vector<std::string> LessFavourableLines(const CalibrationDrift& drift, const TDaten& record,
                                             int language);
// Δ as the sentences show it: one decimal, "+" or "-" unless it rounds to 0.
std::string FormatDrift(double driftDb, const FormatSettings& format);

}  // namespace sv
