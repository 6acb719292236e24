#include "app/ui/settings/OpenSettingsDialogs.h"

#include <optional>

#include "settings/AudioSetup.h"
#include "app/core/MeasurementSession.h"
#include "app/ui/settings/TGrundeinstellung.h"
#include "app/ui/settings/TIOSelect.h"
#include "audio/AudioMaster.h"
#include "audio/WasapiBackend.h"
#include "settings/IODeviceSource.h"

namespace sv {

bool RunAudioSetupDialog(QWidget* parent, MeasurementSession& session, SettingsStore& store,
                         OperatorNotices& notices, MainCommandPoster& poster) {
  BeginAudioSetup(session);
  auto* was = dynamic_cast<WasapiBackend*>(session.Audio().Backend(kModeWasapi));
  SystemIODeviceSource source(was ? &was->Was() : nullptr, &poster);
  std::optional<IOSelectChoice> choice;
  std::size_t waveInputs = 0;
  {
    TIOSelect d(source, &notices, parent);
    d.Fill(session.Audio().Settings(), session.Settings().useTwoMics);
    if (d.exec() == QDialog::Accepted) choice = d.Choice();
    waveInputs = d.WaveInputCount();
  }
  return FinishAudioSetup(session, store, choice, waveInputs, notices, poster);
}

void RunBasicSettingsDialog(QWidget* parent, MeasurementSession& session, SettingsStore& store,
                            OperatorNotices& notices, MainCommandPoster& poster) {
  const BasicSettingsModel start = OpenBasicSettings(session.Settings());
  TGrundeinstellung d(parent);
  d.setVuAssign(start.GetVuAssign());
  d.SetMikroanzahl(start.GetMikroanzahl(), true);
  if (d.exec() != QDialog::Accepted) return;
  FinishBasicSettings(session, store, d.Model(), notices, poster);
}

}  // namespace sv
