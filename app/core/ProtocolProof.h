#pragma once

// What the printed protocol of a measurement file adds to its log from
// outside the record's own fields: after the calibration values the
// verdict on the drift between the calibrations before and after the run
// (and, for a void run, what the less favourable calibration changes), and
// under "Place, date, signature" the electronic signature the file carries,
// checked: its key id when the signature is valid and the file is the one
// signed, or what is wrong.

#include <filesystem>

#include "report/PrintedLog.h"

namespace sv {

class TDaten;

// `file` is where `record` was read from (empty: no signature is looked
// for). Texts in `language` (1 German, 2 English), numbers in `format`.
PrintedLogInputs ProtocolProofInputs(const TDaten& record, const std::filesystem::path& file,
                                     int language, const FormatSettings& format);

}  // namespace sv
