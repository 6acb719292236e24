#include "report/ProtocolPages.h"

#include <cmath>

namespace sv {

namespace {
long long DayOf(TDateTime t) {
  return static_cast<long long>(std::floor(t));
}
}  // namespace

ValueListLayout LayoutValueList(const std::vector<TDateTime>& stamps) {
  using namespace print_geometry;
  const double r = kRowH;
  const double b = kListBreakH;
  const int n = static_cast<int>(stamps.size());

  ValueListLayout layout;
  double y = 0;  // top of the next row
  int rowOnPage = 0;
  auto newPage = [&] {
    ValueListPage& p = layout.pages.emplace_back();
    p.titleTop = kContentTopH + 0.01;
    y = p.titleTop + r;
    rowOnPage = 0;
  };
  auto place = [&](ValueListRow::Kind kind, int index) {
    ValueListRow row;
    row.kind = kind;
    row.valueIndex = index;
    row.filled = rowOnPage % 2 == 1;
    row.top = y;
    layout.pages.back().rows.push_back(row);
    ++rowOnPage;
    y += r;
    return row.top;
  };

  newPage();
  bool haveDate = false;
  long long lastDate = 0;
  auto needsDate = [&](int i) { return !haveDate || DayOf(stamps[i]) != lastDate; };
  for (int i = 0; i < n; ++i) {
    if (needsDate(i)) {
      place(ValueListRow::Kind::Date, i);
      haveDate = true;
      lastDate = DayOf(stamps[i]);
    }
    const double top = place(ValueListRow::Kind::Value, i);
    const int next = i + 1;
    if (next >= n || next == n - 1) continue;
    double bound = needsDate(next) ? b - r : b;
    if (next > n - 10) bound = b - 5 * r;
    if (top > bound) newPage();
  }
  layout.endOfListTop = y;
  return layout;
}

}  // namespace sv
