#pragma once

// The crash backup of a running measurement's events, beside the header,
// value and block backups: two files ("SmsBackup1.svb", "SmsBackup2.svb")
// of 112-byte event records, written alternately and each replaced whole
// (temporary file, flush, rename) when the run has new events, so that a
// complete copy survives a crash at any moment. A restore puts the events back with their own
// times, so that the restored file holds every record the run's hash chain was built from.

#include <array>
#include <filesystem>
#include <vector>

#include "data/records/MeasurementRecords.h"

namespace sv {

class TDaten;

class EventBackup {
 public:
  // A new run backs up into `folder`: event backups of an earlier run there
  // are removed.
  void Start(const std::filesystem::path& folder);
  // Writes the events of `record` to the next file when it lacks some and
  // switches to the other file; false when it could not be written (the
  // other file stays complete up to its own last write).
  bool Save(const TDaten& record);

 private:
  std::filesystem::path folder_;
  int next_ = 1;
  std::array<int, 2> have_{0, 0};
};

// The events backed up in `folder`: those of the file with more whole
// records (a record cut short by a crash is dropped); none without files.
std::vector<TSMS> ReadEventBackup(const std::filesystem::path& folder);

}  // namespace sv
