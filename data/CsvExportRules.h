#pragma once

#include <string>

namespace sv {

// What the CSV export dialog collects; its creator presets the three value
// boxes and reads the whole back on OK.
struct CsvExportChoice {
  char separator = ',';
  char decimal = '.';
  bool header = true;
  bool leq = false;
  bool leqK = false;
  bool peak = false;
  std::string file;  // empty until a target is chosen
};

// One entry of the dialog's lists: its text-table entry and its character.
struct CsvListEntry {
  int entry;
  char character;
};
inline constexpr CsvListEntry kCsvSeparators[] = {{693, ','}, {695, ';'}, {696, '\t'}, {697, ' '}};
inline constexpr CsvListEntry kCsvDecimals[] = {{692, '.'}, {693, ','}};

// The decimal separator can be chosen unless the field separator is the
// comma, which fixes it to the dot.
bool CsvDecimalChoosable(const CsvExportChoice& c);
// A new field separator; the comma sets the decimal separator to the dot.
void SetCsvSeparator(CsvExportChoice& c, char separator);
// The export can start with a target file and at least one quantity.
bool CsvCanExport(const CsvExportChoice& c);

}  // namespace sv
