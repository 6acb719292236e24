#include "report/ProtocolPages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sv {
namespace {

using Kind = ValueListRow::Kind;

std::vector<TDateTime> Stamps(TDateTime first, int count, int intervalSeconds) {
  std::vector<TDateTime> s;
  for (int i = 0; i < count; ++i) s.push_back(first + i * intervalSeconds / 86400.0);
  return s;
}

ValueListGeometry Geometry(int first, int rows, int blocks, int closing) {
  ValueListGeometry g;
  g.firstPageRows = first;
  g.pageRows = rows;
  g.blocks = blocks;
  g.closingRows = closing;
  return g;
}

// What every layout must keep: every value once and in order, each block
// starting with a date row, a date row before every change of day and
// never at a block's end, shading from the block's second row, rows within
// the page, and on the last page room for the end of the list and the
// signature field.
void ExpectSound(const std::vector<TDateTime>& stamps, const ValueListGeometry& g,
                 const ValueListLayout& layout) {
  ASSERT_FALSE(layout.pages.empty());
  int expected = 0;
  long long lastDay = -1;
  for (std::size_t p = 0; p < layout.pages.size(); ++p) {
    const ValueListPage& page = layout.pages[p];
    const int rows = p == 0 ? g.firstPageRows : g.pageRows;
    const bool last = p + 1 == layout.pages.size();
    EXPECT_LE(static_cast<int>(page.blocks.size()), g.blocks);
    for (const std::vector<ValueListRow>& block : page.blocks) {
      if (stamps.empty()) break;
      ASSERT_FALSE(block.empty());
      EXPECT_EQ(block.front().kind, Kind::Date);
      EXPECT_EQ(block.back().kind, Kind::Value);
      EXPECT_LE(static_cast<int>(block.size()), last ? rows - g.closingRows - 1 : rows);
      for (std::size_t k = 0; k < block.size(); ++k) {
        const ValueListRow& row = block[k];
        EXPECT_EQ(row.line, static_cast<int>(k));
        EXPECT_EQ(row.filled, k % 2 == 1);
        EXPECT_EQ(row.valueIndex, expected);
        const long long day = static_cast<long long>(std::floor(stamps[row.valueIndex]));
        if (row.kind == Kind::Date) {
          lastDay = day;
        } else {
          EXPECT_EQ(day, lastDay) << "a value of another day without its date row";
          ++expected;
        }
      }
    }
  }
  EXPECT_EQ(expected, static_cast<int>(stamps.size()));
  const ValueListPage& last = layout.pages.back();
  ASSERT_LT(layout.endBlock, std::max<int>(1, static_cast<int>(last.blocks.size())));
  if (!last.blocks.empty())
    EXPECT_EQ(layout.endLine, static_cast<int>(last.blocks[layout.endBlock].size()));
}

// A 24-hour run from noon to noon in two column blocks: every value once,
// a date row at the top of every block and at midnight, and fewer than
// half the pages of one block per page.
TEST(ValueListLayoutTest, DayLongRunInTwoBlocks) {
  const TDateTime start = EncodeDate(2026, 7, 4) + EncodeTime(12, 0, 10, 0);
  const std::vector<TDateTime> stamps = Stamps(start, 8640, 10);
  const ValueListGeometry two = Geometry(52, 58, 2, 5);
  const ValueListLayout layout = LayoutValueList(stamps, two);
  ExpectSound(stamps, two, layout);
  // Noon plus 11 h 59 min 50 s: the value at 00:00:00 is the 4319th; it
  // gets a date row.
  int midnight = -1;
  for (const ValueListPage& page : layout.pages)
    for (const auto& block : page.blocks)
      for (const ValueListRow& row : block)
        if (row.kind == Kind::Date && std::floor(stamps[row.valueIndex]) > std::floor(start) &&
            midnight < 0)
          midnight = row.valueIndex;
  EXPECT_EQ(midnight, 4319);
  const ValueListGeometry one = Geometry(52, 58, 1, 5);
  const ValueListLayout single = LayoutValueList(stamps, one);
  ExpectSound(stamps, one, single);
  EXPECT_LE(layout.pages.size() * 2, single.pages.size() + 2);
  EXPECT_LE(layout.pages.size(), 8640u / (2 * 57) + 2);
}

TEST(ValueListLayoutTest, EdgeCases) {
  // No values: one page, the end of the list at the top of the first block.
  const ValueListLayout empty = LayoutValueList({}, Geometry(40, 40, 2, 5));
  ASSERT_EQ(empty.pages.size(), 1u);
  EXPECT_EQ(empty.endBlock, 0);
  EXPECT_EQ(empty.endLine, 0);

  // Lists of every length around one and two pages, in one and two
  // blocks: the last page never holds fewer than two values of a longer
  // list, and all the rules hold.
  for (int blocks : {1, 2}) {
    const ValueListGeometry g = Geometry(20, 24, blocks, 4);
    for (int n = 1; n <= 130; ++n) {
      SCOPED_TRACE(std::to_string(blocks) + " blocks, " + std::to_string(n) + " values");
      const std::vector<TDateTime> stamps = Stamps(EncodeDate(2026, 7, 4), n, 10);
      const ValueListLayout l = LayoutValueList(stamps, g);
      ExpectSound(stamps, g, l);
      int valuesOnLast = 0;
      for (const auto& block : l.pages.back().blocks)
        for (const ValueListRow& r : block) valuesOnLast += r.kind == Kind::Value;
      EXPECT_GE(valuesOnLast, std::min(n, 2));
    }
  }

  // A change of day at the last row of a block moves the value on: a date
  // row never ends a block.
  std::vector<TDateTime> stamps = Stamps(EncodeDate(2026, 7, 4) + 0.999, 3, 10);
  for (const TDateTime t : Stamps(EncodeDate(2026, 7, 5) + 0.001, 30, 10)) stamps.push_back(t);
  for (int rows = 4; rows <= 8; ++rows) {
    const ValueListGeometry g = Geometry(rows, rows, 2, 1);
    ExpectSound(stamps, g, LayoutValueList(stamps, g));
  }
}

// The graph of a long run: one page per six hours at one scale; a run of
// up to six hours on one page at its own.
TEST(GraphPagesTest, SixHoursAPage) {
  const struct {
    int values, interval;
    std::vector<GraphPageSpan> pages;
  } cases[] = {
      {0, 10, {{0, 0}}},
      {1, 10, {{0, 0}}},
      {2161, 10, {{0, 0}}},  // 6 h from the first value to the last
      {2162, 10, {{0, 2160}, {2160, 2160}}},
      {8640, 10, {{0, 2160}, {2160, 2160}, {4320, 2160}, {6480, 2160}}},
      {8641, 10, {{0, 2160}, {2160, 2160}, {4320, 2160}, {6480, 2160}}},
      {1441, 60, {{0, 360}, {360, 360}, {720, 360}, {1080, 360}}},
      {100, 0, {{0, 0}}},  // an interval below 1 counts as 60 s
  };
  for (const auto& c : cases) {
    const std::vector<GraphPageSpan> pages = PlanGraphPages(c.values, c.interval);
    ASSERT_EQ(pages.size(), c.pages.size()) << c.values;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].firstValue, c.pages[i].firstValue) << c.values << " " << i;
      EXPECT_EQ(pages[i].values, c.pages[i].values) << c.values << " " << i;
    }
  }
}

}  // namespace
}  // namespace sv
