#pragma once

#include <vector>

#include "platform/TDateTime.h"

namespace sv {

// Page geometry of the printed protocol, in fractions of the printable
// height (H) or width (W) of a page. One place for the numbers, so that the
// painter and the paging rules cannot disagree.
namespace print_geometry {
inline constexpr double kContentLeftW = 0.10;   // content from 10 % of W ...
inline constexpr double kContentRightW = 0.90;  // ... to 90 % of W
// The first page's header: the framed title, then the line naming the
// standard with the page number.
inline constexpr double kTitleTopH = 0.02;
inline constexpr double kTitleHeightH = 0.062;
inline constexpr double kSubtitleTopH = 0.092;
inline constexpr double kSubtitleHeightH = 0.029;
inline constexpr double kContentTopH = kSubtitleTopH + kSubtitleHeightH + 0.01;
inline constexpr double kLogBottomH = 0.95;  // a log line must end above 95 % of H
inline constexpr double kSectionGapH = 0.01;
inline constexpr double kFirstHeadingGapH = 0.02;
inline constexpr double kBlockBreakH =
    0.88;  // a block table row ending below this starts a new page
// The value box of the log never grows narrower than this part of the
// content width, however long the labels are.
inline constexpr double kMinValueShareW = 0.45;
// The signature field of the single-value list, above the note and the
// file line at the page's bottom.
inline constexpr double kSignatureLineW = 0.60;
// The level graph: one landscape page per this many seconds of a run.
inline constexpr int kGraphPageSeconds = 6 * 3600;
}  // namespace print_geometry

// The room of the single-value list, in rows of the list's row height.
struct ValueListGeometry {
  int firstPageRows = 38;  // rows per column block on the list's first page
  int pageRows = 38;       // rows per column block on its further pages
  int blocks = 1;          // column blocks side by side on a page
  // Rows at the bottom of the last page kept free for the signature field.
  int closingRows = 5;
};

// One row of the printed single-value list.
struct ValueListRow {
  enum class Kind { Date, Value };
  Kind kind = Kind::Value;
  int valueIndex = 0;   // the value (Value rows) or the value the date row announces
  bool filled = false;  // every second row of a column block is shaded
  int line = 0;         // the row's place in its column block, from 0
};

struct ValueListPage {
  // The column blocks, read one after the other; each starts with a date row.
  std::vector<std::vector<ValueListRow>> blocks;
};

struct ValueListLayout {
  std::vector<ValueListPage> pages;  // at least one
  // "*** END OF LIST ***" on the last page: its column block and line.
  int endBlock = 0;
  int endLine = 0;
};

// Lays out the single-value list: `stamps` are the values' time stamps
// (local time, in storage order). Every column block starts with a date
// row, so every page starts with the date of its first value; a date row
// also stands before every value of another calendar day than the last
// date row, and never ends a block. The last page keeps the closing rows
// free under every block and one row under the last value for the end of
// the list; a list that would leave fewer than two values to a page of
// their own keeps them together.
ValueListLayout LayoutValueList(const std::vector<TDateTime>& stamps, const ValueListGeometry& g);

// One page of the level graph: the values it shows from `firstValue`, and
// how many values its width stands for (0: the whole record at the full
// width, for a run of up to one page's time).
struct GraphPageSpan {
  int firstValue = 0;
  int values = 0;
};

// The graph's pages: one for a run of up to `pageSeconds`, else one per
// `pageSeconds` at one common time scale (the value at a page's right
// edge is the first of the next page).
std::vector<GraphPageSpan> PlanGraphPages(int valueCount, int intervalSeconds,
                                          int pageSeconds = print_geometry::kGraphPageSeconds);

}  // namespace sv
