#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/TDaten.h"

namespace sv::test {

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0);

// A DIN 15905-5 run: three 30-minute blocks (one deviating), correction by
// comparison, calibration before and after, two events, a few values.
void FillDinRun(TDaten& d);
// A moving-window run over midnight, correction at the place of immission.
void FillMovingRun(TDaten& d);
// `count` values every `intervalSeconds` from `first`; every 100th value
// above the Leq limit.
void AddValues(TDaten& d, TDateTime first, int count, int intervalSeconds);

// Saves `d` as a measurement file; returns the path.
std::filesystem::path SaveRecord(TDaten& d, const std::filesystem::path& file);

// Runs a program, returns its exit code; stdout and stderr into `output`.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr);
std::string ReadText(const std::filesystem::path& p);

}  // namespace sv::test
