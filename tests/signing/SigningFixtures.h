#pragma once

// A small signed run for the signing tests: a measurement with values,
// blocks and events, stored in the order the program stores them (a block
// before the value that ends with it, events stamped a little late), the
// heads a witness noted while it ran, and helpers to run OpenSSL.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/TDaten.h"
#include "signing/LiveChain.h"

namespace sv::test {

TDateTime LocalAt(int y, int mo, int d, int h, int mi, int s, int ms = 0);

// One record as it is stored, in storing order.
struct StoredRecord {
  enum Kind { Value, Block, Event } kind;
  TSaveIT5 value;
  TBlockDaten5 block;
  TSMS event;
};

// A run of `minutes` one-minute values with 10-minute blocks from 20:00,
// limit events now and then, in the order the program stores them.
std::vector<StoredRecord> RunRecords(int minutes, double leqOffset = 0);
// The header of such a run (start, preset, calibration before and after).
TsaveItHeader9 RunHeader();

// The record of a run, as it would be saved at its end.
void FillRun(TDaten& d, const TsaveItHeader9& header, const std::vector<StoredRecord>& records);
// The heads a witness notes: a live chain fed in storing order, the line
// "<i> <first 16 hex digits>" after every block.
std::string WitnessText(const TsaveItHeader9& header, const std::vector<StoredRecord>& records);

// Runs a shell command; its output (stdout and stderr) and exit code.
struct Shell {
  int exitCode = -1;
  std::string out;
};
Shell RunShell(const std::string& command);
std::string Quote(const std::string& text);
bool HaveOpenSsl();

std::string ReadText(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);
void FlipByte(const std::filesystem::path& file, std::size_t offset);

}  // namespace sv::test
