#pragma once

// What a regulation asks: a rule is an id, a name, its source and criteria;
// a criterion is a quantity judged over a window against a limit and an
// optional warning level, in dB.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryRow.h"

namespace sv::regulations {

enum class Quantity { LAeq, LCeq, LZeq, LCpeak, LAFmax, LASmax };
enum class WindowKind { Fixed, Moving, Whole };
enum class Verdict { Kept, Warning, Exceeded, NoData };

struct Criterion {
  Quantity quantity = Quantity::LAeq;
  WindowKind window = WindowKind::Whole;
  int seconds = 0;  // window length; 0 for whole
  double limit = 0;
  std::optional<double> warning;
};

struct Rule {
  std::string id;
  std::string name;
  std::string source;
  std::vector<Criterion> criteria;
};

inline constexpr Quantity kAllQuantities[] = {Quantity::LAeq,   Quantity::LCeq,   Quantity::LZeq,
                                              Quantity::LCpeak, Quantity::LAFmax, Quantity::LASmax};

// "LAeq", "LCeq", ... as rules files and the judge's output spell them.
const char* QuantityName(Quantity q);
std::optional<Quantity> ParseQuantity(std::string_view name);
// "fixed", "moving", "whole".
const char* WindowName(WindowKind w);
std::optional<WindowKind> ParseWindow(std::string_view name);
// "kept", "warning", "exceeded", "no data".
const char* VerdictName(Verdict v);

// The quantities judged second by second (their largest value) rather than
// as an energy mean over a window.
bool IsMaximum(Quantity q);
// Whether the peak correction (LCpeak) or the Leq correction (every RMS
// quantity) applies.
bool TakesPeakCorrection(Quantity q);

// A value is over a level only when it exceeds it by more than 0.05 dB, as
// a value shown with one decimal: 99.05 keeps 99, 99.06 exceeds it. (A
// billionth of a dB is allowed for the rounding of the mean.)
bool IsOver(double value, double level);

// The worse of two verdicts; "no data" yields to any judged one.
Verdict Worse(Verdict a, Verdict b);

// The second's value of the quantity (uncorrected), empty when not measured.
std::optional<double> LevelIn(const history::HistoryRow& row, Quantity q);

// The number k of the fixed clock window [k*n, (k+1)*n) of local time that
// Unix time `t` falls in at UTC offset `offset`.
std::int64_t ClockWindowIndex(std::int64_t t, int offset, std::int64_t n);

}  // namespace sv::regulations
