#include "settings/MeasurementOptionsApply.h"

#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "settings/MeasurementOptionsRules.h"
#include "settings/SetupRecordFile.h"

namespace sv {

MeasurementOptionsOpening BeginMeasurementOptions(MeasurementSession& session) {
  MeasurementOptionsOpening o;
  o.userCopy = session.Presets().GetPreset(TSvPresetHandler::kUserId);
  o.checkKalStart = o.userCopy.kalAb;
  o.checkMax = session.Settings().checkMax;
  o.calStop = o.userCopy.kalNach;
  const EndDirectState ed = EndDirectFor(o.userCopy.kalNach, o.userCopy.endDirect);
  o.endDirectChecked = ed.checked;
  o.endDirectEnabled = ed.enabled;
  o.messDauer = session.SetupData().GetMessDauer();
  o.presetId = session.Settings().lastPresetId;
  return o;
}

void FinishMeasurementOptions(MeasurementSession& session, const MeasurementOptionsOpening& opening,
                              const MeasurementOptionsResult* result, OperatorNotices& notices) {
  TSvPresetHandler& presets = session.Presets();
  if (result) {
    TDaten& setup = session.SetupData();
    setup.SetMessDauer(result->messZeit);
    setup.SetNKS(result->nksPosition);
    ProgramSettings& s = session.Settings();
    s.checkCal = result->checkCal;
    s.checkMax = result->checkMax;
    s.calStop = result->calStop;
    (void)SaveSetupRecord(session, notices);
    s.lastPresetId = result->presetId;
    CurrentPresetId = result->presetId;
    presets.SetCurrent(result->presetId);
    session.ApplyPresetAndSettings();
    session.SaveOptions();
  } else {
    presets.SetPreset(TSvPresetHandler::kUserId, opening.userCopy);
  }
  presets.SavePresetIntern(session.Store(), kSettingsKey);
  session.Store().Flush();
  session.SetupData().CopyTo(session.AnzeigeDaten());
}

}  // namespace sv
