#pragma once

namespace sv {

class TDaten;

// What the print dialog collects: the three parts of the printed protocol,
// the quantities of each, and the language.
struct PrintChoices {
  struct Quantities {
    bool leq = false;
    bool leqK = false;
    bool peak = false;
    bool Any() const { return leq || leqK || peak; }
  };
  bool log = true;
  Quantities logQuantities;
  bool leq120 = true;
  bool leqFull = false;
  bool values = false;
  Quantities valueQuantities;
  bool markOverruns = false;
  bool graph = false;
  Quantities graphQuantities;
  bool colour = false;
  // The regulations' verdicts, judged from the run's history, on a page of
  // their own.
  bool rules = false;
  int language = 1;

  // A part counts only with at least one of its quantities.
  bool PrintsLog() const { return log && logQuantities.Any(); }
  bool PrintsValues() const { return values && valueQuantities.Any(); }
  bool PrintsGraph() const { return graph && graphQuantities.Any(); }
  bool PrintsAnything() const { return PrintsLog() || PrintsValues() || PrintsGraph() || rules; }
};

// The dialog's defaults for `record`: the log on, every group preset from
// the record's flags, the quantities the preset requires always on.
PrintChoices DefaultPrintChoices(const TDaten& record, int language);
// Whether the dialog offers the 120-minute Leq and the Leq of the whole
// measurement for `record`.
bool OffersLeq120(const TDaten& record);
bool OffersLeqFull(const TDaten& record);

// The dialog's group rules: switching a part on with none of its boxes
// checked checks all three; unchecking its last box switches it off.
void SwitchPart(bool& part, PrintChoices::Quantities& q, bool on);
void SetQuantity(bool& part, PrintChoices::Quantities& q, bool PrintChoices::Quantities::*box,
                 bool on);

// What the print dialog shows for `c`: the switch and the boxes of each
// part, checked or not, enabled or not. A quantity the preset requires
// (`forced`: Leq, short-term Leq, peak) is always checked in the log and
// cannot be unchecked; the boxes of the single values and of the graph
// (with "Mark overruns" and "Print coloured") are enabled only with their
// part; the print button is shown while any part is on.
struct PrintDialogView {
  struct Group {
    bool on = false;
    bool checked[3] = {};
    bool enabled[3] = {};
  };
  Group log, values, graph;
  bool markEnabled = false;
  bool colourEnabled = false;
  bool printShown = false;
};
PrintDialogView ViewPrintChoices(const PrintChoices& c, const bool forced[3]);

}  // namespace sv
