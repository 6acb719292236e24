#include "report/ProtocolPages.h"

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

long long DayOf(TDateTime t) {
  return static_cast<long long>(std::floor(t));
}

// Fills one page from value `pos` on with at most `rows` rows per block
// and no value from `stop` on; returns the next value.
int FillPage(const std::vector<TDateTime>& stamps, int pos, int rows, int blocks, int stop,
             ValueListPage* page) {
  for (int b = 0; b < blocks && pos < stop; ++b) {
    std::vector<ValueListRow> column;
    auto place = [&](ValueListRow::Kind kind, int index) {
      const int line = static_cast<int>(column.size());
      column.push_back({kind, index, line % 2 == 1, line});
    };
    long long date = 0;
    while (pos < stop) {
      const bool dated = column.empty() || DayOf(stamps[pos]) != date;
      const int need = dated ? 2 : 1;
      if (static_cast<int>(column.size()) + need > rows) break;
      if (dated) {
        place(ValueListRow::Kind::Date, pos);
        date = DayOf(stamps[pos]);
      }
      place(ValueListRow::Kind::Value, pos);
      ++pos;
    }
    if (column.empty()) break;  // not even a date and a value fit
    if (page != nullptr) page->blocks.push_back(std::move(column));
  }
  return pos;
}

}  // namespace

ValueListLayout LayoutValueList(const std::vector<TDateTime>& stamps, const ValueListGeometry& g) {
  const int n = static_cast<int>(stamps.size());
  const int blocks = std::max(1, g.blocks);
  ValueListLayout layout;
  int pos = 0;
  for (int pageNo = 0;; ++pageNo) {
    const int rows = std::max(2, pageNo == 0 ? g.firstPageRows : g.pageRows);
    // The rest on this page with the closing rows and the end of the list
    // under it: the last page.
    const int closing = std::max(2, rows - std::max(0, g.closingRows) - 1);
    ValueListPage last;
    if (FillPage(stamps, pos, closing, blocks, n, &last) == n) {
      if (last.blocks.empty()) last.blocks.emplace_back();
      layout.endBlock = static_cast<int>(last.blocks.size()) - 1;
      layout.endLine = static_cast<int>(last.blocks.back().size());
      layout.pages.push_back(std::move(last));
      return layout;
    }
    // A full page, leaving at least two values for the last one.
    int stop = n;
    if (FillPage(stamps, pos, rows, blocks, n, nullptr) >= n - 1 && n - 2 > pos) stop = n - 2;
    ValueListPage page;
    // Every page holds at least a date and a value (rows >= 2).
    pos = FillPage(stamps, pos, rows, blocks, stop, &page);
    layout.pages.push_back(std::move(page));
  }
}

std::vector<GraphPageSpan> PlanGraphPages(int valueCount, int intervalSeconds, int pageSeconds) {
  const int interval = intervalSeconds < 1 ? 60 : intervalSeconds;
  const int perPage = std::max(1, pageSeconds / interval);
  // The first value stands at the left edge: n values span n - 1 intervals.
  if (valueCount - 1 <= perPage) return {GraphPageSpan{0, 0}};
  std::vector<GraphPageSpan> pages;
  for (int first = 0; first < valueCount - 1; first += perPage) pages.push_back({first, perPage});
  return pages;
}

}  // namespace sv
