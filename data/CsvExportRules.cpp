#include "data/CsvExportRules.h"

namespace sv {

bool CsvDecimalChoosable(const CsvExportChoice& c) {
  return c.separator != ',';
}

void SetCsvSeparator(CsvExportChoice& c, char separator) {
  c.separator = separator;
  if (!CsvDecimalChoosable(c)) c.decimal = '.';
}

bool CsvCanExport(const CsvExportChoice& c) {
  return !c.file.empty() && (c.leq || c.leqK || c.peak);
}

}  // namespace sv
