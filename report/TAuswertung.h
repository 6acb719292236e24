#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/TDateTime.h"

#include "data/records/MeasurementRecords.h"
#include "data/records/WeightingInfo.h"

namespace sv {

class TDaten;
struct PrintChoices;
struct PrintedLog;
struct PrintedLogInputs;

// The protocol as a structure, for the text rendering and for a printed
// layout: sections with an optional title, rows (a line of its own, a
// label with its value, or an empty line) and, in one section, the block
// table. Texts are final (language, number format, units); only the layout
// is left to the renderer.
struct ProtocolRow {
  enum class Kind { Line, Label, Empty };
  Kind kind = Kind::Line;
  std::string label;        // Label rows; empty for a continuation of the row above
  std::string value;        // the value, or the whole text of a Line
  bool emphasised = false;  // a measured result of the summary
};

// The block table: four columns, two header lines, two lines per block.
struct ProtocolBlockTable {
  std::array<std::array<std::string, 4>, 2> header;
  struct Block {
    std::array<std::string, 4> first;   // date, duration, Leq, peak
    std::array<std::string, 4> second;  // start, end, clipping, remark
    bool deviates = false;              // the remark is a step deviation (marked "*")
  };
  std::vector<Block> blocks;
  std::string footnote;  // explains the "*"; empty when no block deviates
};

struct ProtocolSection {
  std::string title;         // a heading; empty for a section without one
  bool spaceBefore = false;  // an empty line before the section
  std::vector<ProtocolRow> rows;
  std::optional<ProtocolBlockTable> table;  // after the rows
};

struct Protocol {
  std::vector<ProtocolSection> sections;
  std::string error;  // why building stopped early; the sections so far are kept
};

// Renders a measurement record as its protocol. The text rendering is a list
// of lines in the chosen language; the protocol viewer shows them in a
// fixed-pitch memo, the command-line tool prints them.
class TAuswertung {
 public:
  // `language` 1 (German) or 2 (English); `format` gives the short date,
  // long time, decimal and thousands separators of the system's locale.
  TAuswertung(int language, FormatSettings format);

  // The protocol of `record` as a structure; no sections when the record is
  // missing or holds no loaded measurement. Blocks and events come from one
  // snapshot of the record.
  Protocol BuildProtokoll(const TDaten* record) const;
  // The same, naming `weighting` as the run's frequency weighting instead
  // of what the record keeps (a record that keeps nothing names the fixed
  // filters).
  Protocol BuildProtokoll(const TDaten* record, const WeightingInfo& weighting) const;
  // The text lines of a protocol, labels cut and padded to `Gap` characters.
  static std::vector<std::string> RenderText(const Protocol& protocol, int Gap);

  // The protocol lines of `record`, labels cut and padded to `Gap`
  // characters (the viewer uses 45). An empty list when the record is
  // missing or holds no loaded measurement. `error`, when given, receives
  // the reason if building stopped early (the lines built so far are kept).
  std::vector<std::string> MemoProtokoll(int Gap, const TDaten* record,
                                         std::string* error = nullptr) const;

  // The content of the printed measurement log (report/PrintedLog.h): the
  // text protocol's values in the printed form's wording and grouping, for
  // the quantities `choices` prints. Empty when the record is missing or
  // holds no loaded measurement.
  PrintedLog BuildPrintedLog(const TDaten* record, const PrintChoices& choices) const;
  // The same with what the record alone does not give (PrintedLogInputs).
  PrintedLog BuildPrintedLog(const TDaten* record, const PrintChoices& choices,
                             const PrintedLogInputs& inputs) const;

  // The block table's cells (Leq and peak columns headed "LAr", "LCpeak").
  // `spacedUnits`: a blank before every unit, as the printout has it.
  ProtocolBlockTable BlockTable(const TDaten& record, const std::vector<TBlockDaten5>& blocks,
                                bool spacedUnits = false) const;

  // hh:mm:ss of `t`, the seconds rounded; 60 s carry into the minutes, 60
  // minutes into the hours, hour 24 becomes 0.
  static std::string ClockText(TDateTime t);
  // `label` cut to Gap - 1 characters, padded with blanks to Gap
  // characters, then `value`.
  static std::string LabelLine(const std::string& label, const std::string& value, int Gap);
  // Fixed notation with `decimals` decimals and the locale's separators.
  static std::string FormatLevel(double v, int decimals, const FormatSettings& fs,
                                 bool thousands = true);

 private:
  std::string Text(int index) const;
  std::string Date(TDateTime t) const;
  std::string DateTime(TDateTime t) const;
  // `v` with its unit and, when `t` is after 1, ", " and its date and time.
  std::string WithTime(double v, int decimals, const std::string& unit, TDateTime t) const;
  // The program version that wrote the record (this program's when unknown).
  static std::string VersionText(const TDaten& record);

  int language_;
  FormatSettings format_;
};

}  // namespace sv
