#include "settings/ProgramOptionsApply.h"

#include "app/core/MeasurementSession.h"
#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "platform/SettingsStore.h"
#include "remote/TIpHandling.h"
#include "settings/ProgramOptionsRules.h"

namespace sv {

void ApplyProgramOptions(MeasurementSession& session, TIpHandling& ips,
                         const ProgramOptionsValues& v) {
  ProgramSettings& o = session.Settings();
  OptionsToSettings(v, o);
  OptionsToIpList(v, ips);
  o.useIps = ips.GetUseState();
  session.SetupData().SetDrawInterval(v.drawInterval);
  AudioSettings& a = session.Audio().Settings();
  a.recRecordP = v.recRecordP;
  a.recVor = v.recVor;
  a.recNach = v.recNach;
  a.recMax = v.recMax;
  session.ResetMeterCalculation();
  session.ApplyPresetAndSettings();
}

void SaveProgramOptions(MeasurementSession& session) {
  session.SaveOptions();
  SaveSettings(session.Store(), kWrittenAtShutdown, session.Settings());
  session.Store().Flush();
}

}  // namespace sv
