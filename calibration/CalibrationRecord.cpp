#include "calibration/CalibrationRecord.h"

#include "data/TDaten.h"

namespace sv::calibration {

bool StoreCalibration(const TKalibrierung& k, TDaten& record) {
  const bool ok = k.Outcome() == KalOutcome::Ok;
  if (!ok && !k.GetMCG()) return false;
  record.SetCalArt(k.Method());
  record.SetCalText(k.GetCalText(0), 0);
  record.SetCalText(k.GetCalText(1), 1);
  record.SetRechMax(k.GetCalM());
  if (k.KalPos() == 2) {
    record.SetCalTimeNach(k.GetCTM());
    record.SetCalValNach(k.GetCalM());
  } else {
    record.SetCalTimeVor(k.GetCTM());
    record.SetCalValVor(k.GetCalM());
    if (k.CalMode() == 1 && ok) {
      record.SetVMicCal(k.GetCalR());
      record.SetVMicCalTime(k.GetCTR());
    }
  }
  return true;
}

bool AsksToResetCorrection(const TKalibrierung& k, const TDaten& record) {
  return k.KalPos() == 1 && (record.GetKorrLEQ() != 0 || record.GetKorrPeak() != 0);
}

}  // namespace sv::calibration
