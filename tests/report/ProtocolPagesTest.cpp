#include "report/ProtocolPages.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

using Kind = ValueListRow::Kind;
namespace g = print_geometry;

std::vector<TDateTime> Stamps(TDateTime first, int count, int intervalSeconds) {
  std::vector<TDateTime> s;
  for (int i = 0; i < count; ++i) s.push_back(first + i * intervalSeconds / 86400.0);
  return s;
}

// The list of a 24-hour run from noon to noon: every value once and in
// order, a date row before the first value and at midnight, rows inside the
// page, shading starting afresh on every page, room for the signature field.
TEST(ValueListLayoutTest, DayLongRunLosesAndRepeatsNoValue) {
  const TDateTime start = EncodeDate(2026, 7, 4) + EncodeTime(12, 0, 10, 0);
  const std::vector<TDateTime> stamps = Stamps(start, 8640, 10);
  const ValueListLayout layout = LayoutValueList(stamps);

  ASSERT_GT(layout.pages.size(), 100u);
  int expected = 0;
  std::vector<int> dateRowsBefore;
  for (const ValueListPage& page : layout.pages) {
    ASSERT_FALSE(page.rows.empty());
    EXPECT_DOUBLE_EQ(page.rows.front().top, page.titleTop + g::kRowH);
    for (std::size_t k = 0; k < page.rows.size(); ++k) {
      const ValueListRow& row = page.rows[k];
      EXPECT_EQ(row.filled, k % 2 == 1);
      EXPECT_LE(row.top + g::kRowH, g::kListBreakH + 2 * g::kRowH + 1e-9);
      if (row.kind == Kind::Date) {
        dateRowsBefore.push_back(row.valueIndex);
        EXPECT_EQ(row.valueIndex, expected);
      } else {
        EXPECT_EQ(row.valueIndex, expected);
        ++expected;
      }
    }
  }
  EXPECT_EQ(expected, 8640);
  // Noon plus 11 h 59 min 50 s: the value at 00:00:00 is the 4319th.
  EXPECT_EQ(dateRowsBefore, (std::vector<int>{0, 4319}));
  EXPECT_LE(layout.endOfListTop + g::kRowH, g::kSignatureRowH + 1e-9);
}

TEST(ValueListLayoutTest, EdgeCases) {
  // No values: the title row and the end of the list on one page.
  const ValueListLayout empty = LayoutValueList({});
  ASSERT_EQ(empty.pages.size(), 1u);
  EXPECT_TRUE(empty.pages[0].rows.empty());
  EXPECT_DOUBLE_EQ(empty.endOfListTop, empty.pages[0].titleTop + g::kRowH);

  // Lists of every length around one page: the last value never stands
  // alone on a page, and the end of the list fits above the signature.
  for (int n = 1; n <= 90; ++n) {
    const ValueListLayout l = LayoutValueList(Stamps(EncodeDate(2026, 7, 4), n, 10));
    const ValueListPage& last = l.pages.back();
    int valuesOnLast = 0;
    for (const ValueListRow& r : last.rows) valuesOnLast += r.kind == Kind::Value;
    if (n > 1) {
      EXPECT_GE(valuesOnLast, 2) << n;
    }
    EXPECT_LE(l.endOfListTop + g::kRowH, g::kSignatureRowH + 1e-9) << n;
  }
}

}  // namespace
}  // namespace sv
