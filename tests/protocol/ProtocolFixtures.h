#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/TDaten.h"
#include "tests/report/ReportFixtures.h"

namespace sv::test {

// The DIN run of the report tests with 540 values every 10 s, the remarks
// holding the euro sign, the rating level and the peak required.
void FillDinRun(TDaten& d);
// A moving-window run over midnight, correction at the place of immission.
void FillMovingRun(TDaten& d);
// `count` values every `intervalSeconds` from `first`; every 100th value
// above the Leq limit.
void AddValues(TDaten& d, TDateTime first, int count, int intervalSeconds);

// A 24-hour DIN run from noon to noon: 48 blocks of 30 minutes (blocks 4
// and 30 over the Leq limit as shown, block 12 at 99.04, shown 99.0, within
// it; block 30's peak over its limit), 8640 values every 10 s, 25 remark
// lines.
void FillDayRun(TDaten& d);

// Saves `d` as a measurement file; returns the path.
std::filesystem::path SaveRecord(TDaten& d, const std::filesystem::path& file);

// Runs a program, returns its exit code; stdout and stderr into `output`.
// `environment` adds or replaces variables of this process's environment.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr,
               const std::vector<std::pair<std::string, std::string>>& environment = {});
std::string ReadText(const std::filesystem::path& p);

}  // namespace sv::test
