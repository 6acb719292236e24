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
// (the limit) and the highest value measured with its date and time.
struct PrintedQuantity {
  std::string name;
  PrintedItem benchmark;
  PrintedItem maximum;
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
};

struct PrintedLog {
  std::vector<PrintedSection> sections;  // the event and the measurement
  PrintedSummary summary;
  std::optional<PrintedTable> table;
  std::string eventsTitle;  // empty when there are no special events
  std::vector<std::string> events;
  std::string signatory;  // "Signatory of the report: <name>"
  std::string signature;  // "Place, date, signature"
  // "This document contains %d pages." with "%d" left for the painter,
  // which knows the number of log pages only after the layout.
  std::string pageCount;
  std::string attachments;  // " Attachements: ..." or empty
  std::string error;        // why building stopped early
  bool empty = true;        // no loaded record
};

}  // namespace sv
