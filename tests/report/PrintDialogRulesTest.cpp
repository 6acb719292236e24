#include <gtest/gtest.h>

#include <memory>

#include "data/TDaten.h"
#include "report/PrintChoices.h"

namespace sv {
namespace {

std::unique_ptr<TDaten> Loaded(double leq120, double leqFull, int minutes, int force) {
  TDaten d;
  d.SetLEQ120(leq120);
  d.SetLeqFull(leqFull);
  const TDateTime start = EncodeDate(2026, 5, 16) + EncodeTime(20, 0, 0, 0);
  d.SetStartTime(start);
  d.SetStopTime(start + minutes / 1440.0);
  d.SetShowLeq(false);
  d.SetShowLeqK(true);
  d.SetShowPeak(false);
  d.SetForceProt(force & 1 ? 1 : 0, force & 2 ? 1 : 0, force & 4 ? 1 : 0);
  auto out = std::make_unique<TDaten>();
  d.CopyTo(*out);
  return out;
}

// The boxes for the 120-minute Leq and the Leq of the whole measurement are
// offered only when there is something to print.
TEST(PrintDialogRules, ExtraLeqsOfferedOnlyWithAValue) {
  const struct {
    double leq120, leqFull;
    int minutes;
    bool offers120, offersFull;
  } cases[] = {
      {10.0, 30.0, 2, false, false},
      {10.1, 30.1, 2, true, true},
      {98.0, 98.0, 1, true, false},
      {0, 0, 600, false, false},
  };
  for (const auto& c : cases) {
    const auto d = Loaded(c.leq120, c.leqFull, c.minutes, 0);
    EXPECT_EQ(OffersLeq120(*d), c.offers120) << c.leq120;
    EXPECT_EQ(OffersLeqFull(*d), c.offersFull) << c.leqFull << " " << c.minutes;
    const PrintChoices p = DefaultPrintChoices(*d, 1);
    EXPECT_EQ(p.leq120, c.offers120);
    EXPECT_FALSE(p.leqFull);
  }
}

// The groups follow the record's show flags; the log always carries what
// the preset requires; a part counts only with one of its quantities.
TEST(PrintDialogRules, DefaultsAndGroupSwitches) {
  const auto d = Loaded(98, 98, 90, 1 | 4);
  PrintChoices p = DefaultPrintChoices(*d, 2);
  EXPECT_EQ(p.language, 2);
  EXPECT_TRUE(p.log);
  EXPECT_FALSE(p.values);
  EXPECT_FALSE(p.graph);
  EXPECT_TRUE(p.logQuantities.leq && p.logQuantities.leqK && p.logQuantities.peak);
  EXPECT_TRUE(!p.valueQuantities.leq && p.valueQuantities.leqK && !p.valueQuantities.peak);
  EXPECT_TRUE(p.PrintsLog());

  // Switching a group on with none of its boxes checks all three.
  p.graphQuantities = {};
  SwitchPart(p.graph, p.graphQuantities, true);
  EXPECT_TRUE(p.graph && p.graphQuantities.leq && p.graphQuantities.leqK && p.graphQuantities.peak);
  // Unchecking the last box switches the group off; another box keeps it.
  SetQuantity(p.values, p.valueQuantities, &PrintChoices::Quantities::leq, true);
  SwitchPart(p.values, p.valueQuantities, true);
  EXPECT_TRUE(p.valueQuantities.leq && p.valueQuantities.leqK && !p.valueQuantities.peak);
  SetQuantity(p.values, p.valueQuantities, &PrintChoices::Quantities::leq, false);
  EXPECT_TRUE(p.values);
  SetQuantity(p.values, p.valueQuantities, &PrintChoices::Quantities::leqK, false);
  EXPECT_FALSE(p.values);
  EXPECT_FALSE(p.PrintsValues());

  p.log = false;
  p.graph = false;
  EXPECT_FALSE(p.PrintsAnything());
  p.graph = true;
  p.graphQuantities = {};
  EXPECT_FALSE(p.PrintsAnything());
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(PrintDialogRules, WhatTheDialogShows) {
  PrintChoices c;
  c.logQuantities = {true, false, false};
  c.valueQuantities = {false, true, false};
  const bool forced[3] = {false, false, true};
  PrintDialogView v = ViewPrintChoices(c, forced);
  EXPECT_TRUE(v.log.on);
  EXPECT_TRUE(v.log.checked[0] && !v.log.checked[1] && v.log.checked[2]);
  EXPECT_TRUE(v.log.enabled[0] && v.log.enabled[1] && !v.log.enabled[2]);
  EXPECT_FALSE(v.values.on || v.values.enabled[1] || v.markEnabled);
  EXPECT_TRUE(v.values.checked[1]);
  EXPECT_FALSE(v.graph.enabled[0] || v.colourEnabled);
  EXPECT_TRUE(v.printShown);

  c.values = true;
  c.graph = true;
  c.log = false;
  v = ViewPrintChoices(c, forced);
  EXPECT_TRUE(v.values.enabled[0] && v.markEnabled && v.graph.enabled[2] && v.colourEnabled);
  EXPECT_TRUE(v.printShown);
  c.values = c.graph = false;
  EXPECT_FALSE(ViewPrintChoices(c, forced).printShown);
}

}  // namespace
}  // namespace sv
