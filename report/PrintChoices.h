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
  int language = 1;

  // A part counts only with at least one of its quantities.
  bool PrintsLog() const { return log && logQuantities.Any(); }
  bool PrintsValues() const { return values && valueQuantities.Any(); }
  bool PrintsGraph() const { return graph && graphQuantities.Any(); }
  bool PrintsAnything() const { return PrintsLog() || PrintsValues() || PrintsGraph(); }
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

}  // namespace sv
