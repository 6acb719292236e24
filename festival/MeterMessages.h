#pragma once

// What a meter tells the festival hub, as plain structs the measuring side
// fills without knowing anything of MQTT, and the JSON payloads built from
// them (UTF-8, times as UTC ISO 8601, levels in dB with two decimals, null
// where there is no value).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/records/MeasurementRecords.h"
#include "platform/TDateTime.h"

namespace sv::festival {

// A limit state as the display judges it; Unknown before the first
// judgement or without a calibration (sent as null).
enum class LimitState { Unknown, Normal, Warning, Over };

// "normal", "warning", "over", or nullptr for Unknown.
const char* StateName(LimitState s);

// Who the meter is; fixed while it runs.
struct MeterIdentity {
  std::string id;       // topic level, see ValidMeterId
  std::string name;     // shown on the hub; the id when empty
  std::string version;  // program version
};

// What the retained status carries beside the identity and the run.
struct MeterStatus {
  std::string preset;
  std::optional<double> calibrationDb;  // the calibration value in use
  bool iecWeighting = false;            // the class-1 design, else the fixed filters
  int leqWeighting = kWeightingA;       // kWeightingA, kWeightingC or kWeightingNone
  int peakWeighting = kWeightingC;
};

// One criterion of a watched rule with its remaining allowance.
struct Allowance {
  std::string rule;             // rule id, e.g. "din-15905-5"
  std::string quantity;         // "LAeq", "LCpeak", ...
  std::optional<double> value;  // the criterion's current window value, dB
  LimitState state = LimitState::Unknown;
  std::optional<double> remaining;  // the remaining allowance as a level, dB; none: "---"
};

// The live values as the display has them, once a second.
struct LiveSet {
  TDateTime time = 0;               // local time of the values
  std::optional<double> leqShort;   // short-term Leq, dB
  std::optional<double> leqWindow;  // Leq of the long window, dB
  std::optional<double> lcpeak;     // peak level, dB
  LimitState leqShortState = LimitState::Unknown;
  LimitState leqWindowState = LimitState::Unknown;
  LimitState peakState = LimitState::Unknown;
  std::vector<Allowance> allowances;  // empty unless rules are watched
  // The worst of the three states (Over before Warning before Normal).
  LimitState Overall() const;
};

// The hash-chain head after a closed block.
struct ChainHead {
  std::int32_t blockIndex = 0;  // the block it follows (from 1)
  std::int64_t count = 0;       // records chained so far
  TDateTime time = 0;           // local time the block closed
  std::string head;             // the head as hex digits
};

// Times: local TDateTime to UTC ISO 8601 ("2024-07-13T20:14:05Z", with
// ".mmm" when the milliseconds are not 0); the local time is converted by
// the system's time-zone rules.
std::string UtcIso(TDateTime local);
std::string UtcIsoFromUtc(TDateTime utc);
// The level rounded to two decimals, or none for a value that is not finite.
std::optional<double> Level2(double db);

// "<meter-id>/<run start as UTC ISO 8601, whole seconds>".
std::string RunId(const std::string& meterId, TDateTime startLocal);

// The payloads, one compact JSON object each.
std::string StatusOnlineJson(const MeterIdentity& who, const MeterStatus& status,
                             const std::optional<std::string>& run);
// reason: "lost" (the last will) or "stopped" (a clean stop).
std::string StatusOfflineJson(const char* reason);
std::string LiveJson(const LiveSet& live);
std::string ValueJson(const std::string& run, const TSaveIT5& v);
std::string BlockJson(const std::string& run, const TBlockDaten5& b);
// `index`: the event's place in the stored order, from 1.
std::string EventJson(const std::string& run, std::int32_t index, const TSMS& e);
std::string ChainJson(const std::string& run, const ChainHead& c);

}  // namespace sv::festival
