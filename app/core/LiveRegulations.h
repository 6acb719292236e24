#pragma once

// The regulations watched live: per watched rule and criterion the current
// window's value, its state and the allowance left (AllowanceCalculator),
// fed second by second from the same rows the run's history gets, and added
// to every live set as its rows (so the window, its web page and the
// monitor's page show them from one place).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/LiveState.h"
#include "history/HistoryRow.h"
#include "regulations/AllowanceCalculator.h"
#include "regulations/Regulation.h"

namespace sv {

class LiveRegulations {
 public:
  // The rules watched from the next Restart on.
  void Watch(std::vector<regulations::Rule> rules) { rules_ = std::move(rules); }
  const std::vector<regulations::Rule>& Watched() const { return rules_; }

  // A run (or the meter) begins: every window starts afresh, with the run's
  // correction factors and its planned end (Unix time; none without a
  // duration). Without watched rules it stays inactive.
  void Restart(double korrLeqDb, double korrPeakDb, std::optional<std::int64_t> runEndUnix);
  // The rows leave the live sets.
  void Stop() { calc_.reset(); }
  bool Active() const { return calc_.has_value(); }

  // One whole second of the measurement channel (as the history stores it).
  void Feed(const history::HistoryRow& row) {
    if (calc_) calc_->Feed(row);
  }

  // Appends one row per watched criterion to `s.rows`; states are left
  // unjudged (-1) while the levels are re full scale.
  void Provide(LiveState& s) const;

 private:
  std::vector<regulations::Rule> rules_;
  std::optional<regulations::AllowanceCalculator> calc_;
};

// A criterion as a row names it: "LAeq 30 min", "LAeq 15 min moving",
// "LAeq run", "LCpeak" (German: "gleitend", "Messung").
std::string LiveCriterionLabel(const regulations::Criterion& c, int language);
// "dB(A)", "dB(C)", "dB" for the quantity.
std::string LiveQuantityUnit(regulations::Quantity q);

// A row's texts as the window and the web page show them: the value with one
// decimal ("---" without one) and the allowance ("---" when the limit can no
// longer be kept, empty when it is not known: a whole run without a planned
// end).
struct LiveRowTexts {
  std::string value;
  std::string remaining;
};
LiveRowTexts FormatLiveRow(const LiveRow& row, char decimalSeparator);
// The caption before the allowance: "allowed" / "erlaubt".
std::string LiveAllowanceCaption(int language);

}  // namespace sv
