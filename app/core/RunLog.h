#pragma once

#include <string>
#include <vector>

#include "data/records/MeasurementRecords.h"
#include "platform/TDateTime.h"

namespace sv {

// A level in the program's number format: rounded to `decimals` + 3
// significant digits, shown with `decimals` decimals and the locale's
// separators.
std::string FormatRunLevel(double v, int decimals, const FormatSettings& fs);

// The measurement log of the main window (the right-hand memo): the start
// lines, the block summaries of a fixed-raster run, the maxima lines of the
// other runs, the Leq-over-limit notes and the end line.
class RunLog {
 public:
  struct Labels {
    std::string leqLabel;      // the record's Leq label
    std::string leqUnit;       // "dB(A)" ...
    std::string peakUnit;      // "dB(C)" ...
    std::string leqKMaxLabel;  // short-term window label, no mode
    std::string leqMaxLabel;   // long-term window label with mode
  };

  explicit RunLog(FormatSettings fs = FormatSettings::English()) : fs_(std::move(fs)) {}
  void SetFormat(FormatSettings fs) { fs_ = std::move(fs); }

  const std::vector<std::string>& Lines() const { return lines_; }
  int startLineIndex() const { return startLineIndex_; }
  void Clear();
  void Add(const std::string& line) { lines_.push_back(line); }
  // A line that stays where it is put (a published chain head): before the
  // provisional line of the running block, which the block's summary
  // replaces, else at the end.
  void Note(const std::string& line);

  // The start of a run named `runName` (without extension): the start
  // lines, and for a fixed-raster run the provisional line of the first
  // block, whose index becomes startLineIndex (else 0).
  void Begin(TDateTime start, const std::string& runName, bool fixedRaster);
  // The summary of a closed block of a fixed-raster run (code 42); the
  // provisional line of the next block follows while the run goes on. The
  // last block's summary, asked for again after the run, stays as it is
  // with the lines after it (the end of the run).
  void BlockSummary(const TBlockDaten5& b, const Labels& labels, int leqLimit, int decimals,
                    bool runContinues);
  // "LEQ > " + limit + " dB " + "starting at:" + time (code 54).
  void LeqHigh(int leqLimit, TDateTime since);
  // The six maxima lines of a run without fixed raster (code 11): appended
  // the first time, replaced in place afterwards.
  void MaximaLines(const Labels& labels, double leqKMax, TDateTime leqKMaxTime, double leqMax,
                   TDateTime leqMaxTime, int decimals);
  // Stop date-time + ": End of Measurement".
  void End(TDateTime stop);

  std::string DateTimeText(TDateTime t) const { return FormatDateTime(t, fs_); }
  std::string DateCommaTime(TDateTime t) const;

 private:
  FormatSettings fs_;
  std::vector<std::string> lines_;
  int startLineIndex_ = 0;
  bool provisional_ = false;  // startLineIndex_ is the running block's provisional line
  std::int32_t lastSummary_ = -1;  // id of the block summarised last
};

}  // namespace sv
