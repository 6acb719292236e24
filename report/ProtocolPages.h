#pragma once

#include <vector>

#include "platform/TDateTime.h"

namespace sv {

// Page geometry of the printed protocol, in fractions of the page height
// (H) or width (W). One place for the numbers, so that the painter and the
// paging rules cannot disagree.
namespace print_geometry {
inline constexpr double kContentLeftW = 0.10;   // content from 10 % of W ...
inline constexpr double kContentRightW = 0.90;  // ... to 90 % of W
inline constexpr double kTitleTopH = 0.02;      // the framed title box
inline constexpr double kTitleHeightH = 0.062;
inline constexpr double kSubtitleTopH = 0.092;  // "for SPL logging according to DIN", page number
inline constexpr double kSubtitleHeightH = 0.029;
inline constexpr double kContentTopH = kSubtitleTopH + kSubtitleHeightH + 0.01;
inline constexpr double kValueBoxLeftW = 0.38;  // values of the log: box from 38 % of W
inline constexpr double kValueBoxWidthW = 0.52;
inline constexpr double kValueBoxMaxH = 0.40;
inline constexpr double kLogBottomH = 0.95;  // a log line must end above 95 % of H
inline constexpr double kSectionGapH = 0.01;
inline constexpr double kFirstHeadingGapH = 0.02;
inline constexpr double kBlockBreakH = 0.75;  // a block frame ending below this starts a new page
// The single-value list.
inline constexpr double kRowH = 0.02;
inline constexpr double kListBreakH = 0.90;
inline constexpr double kSignatureRowH = 0.87;
inline constexpr double kSignatureLineH = 0.95;
inline constexpr double kSignatureLineW = 0.60;
// The graph page.
inline constexpr double kGraphLeftW = 0.10;
inline constexpr double kGraphTopH = 0.12;
inline constexpr double kGraphSize = 0.80;
}  // namespace print_geometry

// One row of the printed single-value list.
struct ValueListRow {
  enum class Kind { Date, Value };
  Kind kind = Kind::Value;
  int valueIndex = 0;   // the value (Value rows) or the value the date row announces
  bool filled = false;  // every second row of a page is shaded
  double top = 0;       // in fractions of the page height
};

struct ValueListPage {
  double titleTop = 0;  // the title row
  std::vector<ValueListRow> rows;
};

struct ValueListLayout {
  std::vector<ValueListPage> pages;  // at least one
  double endOfListTop = 0;           // "*** END OF LIST ***" on the last page
};

// Lays out the single-value list: `stamps` are the values' time stamps
// (local time, in storage order). A date row stands before the first value
// and before every value of another calendar day than the last date row;
// each page holds a title row below the header. A page ends after a value
// row whose top lies below 90 % of the page height (less one row when the
// next value needs a date row); for the last ten values the bound is five
// rows higher, so the end of the list and the signature field fit, and the
// very last value never starts a page of its own.
ValueListLayout LayoutValueList(const std::vector<TDateTime>& stamps);

}  // namespace sv
