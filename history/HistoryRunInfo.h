#pragma once

// The `run` table of a history: what the seconds were measured with.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Result.h"

namespace sv::history {

inline constexpr const char* kHistoryFormat = "sv2019-history 1";

struct HistoryRunInfo {
  std::string timezone;             // zone database name or POSIX TZ string of the run
  std::string start;                // local ISO 8601 with UTC offset
  int sampleRate = 48000;           // Hz
  std::string weighting = "fixed";  // "fixed" or "iec"
  double calibrationDb = 0;         // 0: the levels are dB re full scale
  double korrLeqDb = 0;             // added to the RMS quantities when judging
  double korrPeakDb = 0;            // added to LCpeak when judging
  std::string channel;              // the measured input channel
  std::string preset;               // the preset's name
  std::string measurementFile;      // base name of the measurement file
};

// Sets `timezone` to this process's zone and `start` to Unix time `t` as
// local ISO 8601 in it, as a run starting now records them.
void SetStartInThisZone(HistoryRunInfo& info, std::int64_t t);

// The keys in their stored order, `format` first. Numbers are written in
// the shortest form that reads back exactly, never by the locale.
std::vector<std::pair<std::string, std::string>> RunKeys(const HistoryRunInfo& info);

// Reads the keys back. `format` must be kHistoryFormat; `timezone`, `start`
// and the two correction factors must be present, and every number must be
// one. Fails with a clause naming the key and what is wrong with it.
Result<HistoryRunInfo> ParseRunKeys(const std::map<std::string, std::string>& keys);

}  // namespace sv::history
