#pragma once

#include <string>
#include <vector>

#include "platform/TDateTime.h"

namespace sv {

class TDaten;

// Renders a measurement record as its protocol. The text rendering is a list
// of lines in the chosen language; the protocol viewer shows them in a
// fixed-pitch memo, the command-line tool prints them.
class TAuswertung {
 public:
  // `language` 1 (German) or 2 (English); `format` gives the short date,
  // long time, decimal and thousands separators of the system's locale.
  TAuswertung(int language, FormatSettings format);

  // The protocol lines of `record`, labels cut and padded to `Gap`
  // characters (the viewer uses 45). An empty list when the record is
  // missing or holds no loaded measurement. `error`, when given, receives
  // the reason if building stopped early (the lines built so far are kept).
  std::vector<std::string> MemoProtokoll(int Gap, TDaten* record, std::string* error = nullptr);

  // hh:mm:ss of `t`, the seconds rounded; 60 s carry into the minutes, 60
  // minutes into the hours, hour 24 becomes 0.
  static std::string ClockText(TDateTime t);
  // `label` cut to Gap - 1 characters, padded with blanks to Gap
  // characters, then `value`.
  static std::string LabelLine(const std::string& label, const std::string& value, int Gap);
  // Fixed notation with `decimals` decimals and the locale's separators.
  static std::string FormatLevel(double v, int decimals, const FormatSettings& fs,
                                 bool thousands = true);

 private:
  std::string Text(int index) const;
  std::string Date(TDateTime t) const;
  std::string DateTime(TDateTime t) const;

  int language_;
  FormatSettings format_;
};

}  // namespace sv
