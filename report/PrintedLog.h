#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "report/TAuswertung.h"

namespace sv {

// The content of the printed measurement log, built by
// TAuswertung::BuildPrintedLog from the same record getters and wording as
// the text protocol. The printed form differs from the text: labels are the
// text-table entries as they stand (no colon), a text of several lines is one
// value with its lines separated by '\n', the summary is grouped by quantity,
// and the interval table names the printed quantities. Only the layout is
// left to the painter.
struct PrintedItem {
  enum class Kind {
    Pair,      // a label with its value
    Sentence,  // a text across the content's width
    Gap,       // space between two groups of lines
  };
  Kind kind = Kind::Pair;
  std::string label;
  std::string value;  // Pair: the value; Sentence: the text
};

struct PrintedSection {
  std::string title;
  std::vector<PrintedItem> items;
};

// A quantity the preset requires, in the summary: its name, its benchmark
// (the limit), the highest value measured with its date and time, and
// whether the limit was kept ("kept", "exceeded (2 of 8 blocks)").
struct PrintedQuantity {
  std::string name;
  PrintedItem benchmark;
  PrintedItem maximum;
  PrintedItem verdict;
  bool exceeded = false;
};

struct PrintedSummary {
  std::string title;  // "Summary of results", on a page of its own
  std::vector<PrintedQuantity> required;
  std::string informativeTitle;  // "Informative readings"; empty when there are none
  std::vector<PrintedItem> informative;
  std::string correctionTitle;  // "Correction factors": K1, K2 (and the regulation)
  std::vector<PrintedItem> corrections;
};

// The interval table: the header names the printed quantities in full; a
// table continued on a new page names them short ("LAr", "LCpeak").
struct PrintedTable {
  ProtocolBlockTable table;
  std::array<std::string, 4> continuedHeader;
  bool leq = true;   // the Leq column is printed
  bool peak = true;  // the peak column is printed
  // Per block, in the order of table.blocks: its Leq or peak is above the
  // limit as printed (the painter marks the cell).
  struct Marks {
    bool leq = false;
    bool peak = false;
  };
  std::vector<Marks> marks;
};

// A part of the printout on pages of its own after the log, laid out as
// the log's sections are (the verdicts of the regulations a run was judged
// by). `name` is what the log's attachments call it.
struct PrintedPart {
  std::string name;
  std::string title;
  std::vector<PrintedSection> sections;
};

// What the printed log takes from outside the record: values the record
// does not hold, and the lines other parts of the program add. Everything
// left empty is built from the record alone.
struct PrintedLogInputs {
  // The frequency weighting of the heading; empty: the record's weightings
  // with the program's fixed filters named.
  std::string weighting;
  // The sample rate in Hz; 0: the one the sound-card line names, if any.
  int sampleRate = 0;
  // The calibrator's nominal level in dB, where the record holds one.
  std::optional<double> calibratorLevel;
  // Lines after the calibration values (the verdict on the drift).
  std::vector<PrintedItem> calibration;
  // Lines under the signature field (the key the record is signed with).
  std::vector<std::string> signature;
  // Parts printed after the log on pages of their own (the regulations'
  // verdicts), named with the attachments before the single values.
  std::vector<std::string> furtherParts;
};

struct PrintedLog {
  // The first page's heading under the title: the frequency weighting,
  // the sample rate and the standard.
  std::vector<PrintedItem> heading;
  // "Overall: exceeded" between the heading and the event data; empty
  // when the log prints no required quantity.
  std::string overall;
  bool overallExceeded = false;
  std::vector<PrintedSection> sections;  // the event and the measurement
  PrintedSummary summary;
  std::optional<PrintedTable> table;
  std::string eventsTitle;  // empty when there are no special events
  std::vector<std::string> events;
  std::string signatory;                    // "Signatory of the report: <name>"
  std::string signature;                    // "Place, date, signature"
  std::vector<std::string> signatureLines;  // under it, from PrintedLogInputs
  // "This document contains %d pages." with "%d" left for the painter,
  // which knows the number of pages of the whole printout only after the
  // layout.
  std::string pageCount;
  std::string attachments;  // " Attachements: ..." or empty
  std::string markLegend;   // what the mark of a value over its limit means
  std::string error;        // why building stopped early
  bool empty = true;        // no loaded record
};

}  // namespace sv
