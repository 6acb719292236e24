#include "report/PrintChoices.h"

#include "data/TDaten.h"

namespace sv {

PrintChoices DefaultPrintChoices(const TDaten& record, int language) {
  PrintChoices c;
  c.language = language;
  PrintChoices::Quantities q;
  record.GetFlags(q.leq, q.leqK, q.peak);
  c.valueQuantities = q;
  c.graphQuantities = q;
  q.leq = q.leq || record.ForceProtLeq();
  q.leqK = q.leqK || record.ForceProtLeqK();
  q.peak = q.peak || record.ForceProtPeak();
  c.logQuantities = q;
  c.leq120 = OffersLeq120(record);
  c.leqFull = false;
  return c;
}

bool OffersLeq120(const TDaten& record) {
  return record.GetLEQ120() > 10;
}

bool OffersLeqFull(const TDaten& record) {
  return record.GetDauerInMinuten() >= 2 && record.GetLeqFull() > 30;
}

void SwitchPart(bool& part, PrintChoices::Quantities& q, bool on) {
  part = on;
  if (on && !q.Any()) q.leq = q.leqK = q.peak = true;
}

void SetQuantity(bool& part, PrintChoices::Quantities& q, bool PrintChoices::Quantities::*box,
                 bool on) {
  q.*box = on;
  if (!q.Any()) part = false;
}

PrintDialogView ViewPrintChoices(const PrintChoices& c, const bool forced[3]) {
  PrintDialogView v;
  auto group = [](bool on, const PrintChoices::Quantities& q, bool enabled) {
    PrintDialogView::Group g;
    g.on = on;
    g.checked[0] = q.leq;
    g.checked[1] = q.leqK;
    g.checked[2] = q.peak;
    for (bool& e : g.enabled) e = enabled;
    return g;
  };
  v.log = group(c.log, c.logQuantities, true);
  for (int i = 0; i < 3; ++i) {
    if (!forced[i]) continue;
    v.log.checked[i] = true;
    v.log.enabled[i] = false;
  }
  v.values = group(c.values, c.valueQuantities, c.values);
  v.graph = group(c.graph, c.graphQuantities, c.graph);
  v.markEnabled = c.values;
  v.colourEnabled = c.graph;
  v.printShown = c.log || c.values || c.graph;
  return v;
}

}  // namespace sv
