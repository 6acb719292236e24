#include "settings/AudioSetup.h"

#include "app/core/MeasurementSession.h"
#include "app/core/ProgramSettings.h"
#include "audio/AudioMaster.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/SettingsStore.h"
#include "settings/SetupRecordFile.h"
#include "texts/LangText.h"

namespace sv {
namespace {

TextLookup Texts() {
  return [](int row) { return GetLangText(row); };
}

void SaveAudioChoice(MeasurementSession& session, SettingsStore& store) {
  ProgramSettings& o = session.Settings();
  SyncAudioOptions(session.Audio().Settings(), o);
  session.Audio().SaveSettings();
  SaveSettings(store, kWrittenByAudioSetup, o);
  store.Flush();
}

}  // namespace

void SyncAudioOptions(const AudioSettings& a, ProgramSettings& o) {
  o.ioMode = a.IOMode;
  o.waveId = static_cast<std::int32_t>(a.waveID);
  o.waveOutId = a.waveOutID;
  o.highRes = a.HighRes;
  o.soundExt = a.isExt;
  o.kanal = a.Kanal;
  o.asioDeviceName = a.ASIODeviceName;
  o.asioInputId = a.ASIOInputID;
  o.asioInputIdV = a.ASIOInputIDV;
  o.asioOutputId = a.ASIOOutputID;
  o.wasIn = a.wasIn;
  o.wasOut = a.wasOut;
  o.wasExclusive = a.wasExclusive;
  o.useTwoMics = a.bUseTwoMics;
}

void BeginAudioSetup(MeasurementSession& session) {
  session.Audio().StopAudio(true);
}

bool FinishAudioSetup(MeasurementSession& session, SettingsStore& store,
                      const std::optional<IOSelectChoice>& choice, std::size_t waveInputCount,
                      OperatorNotices& notices, MainCommandPoster& poster) {
  AudioSettings& a = session.Audio().Settings();
  // The number of microphones belongs to the basic settings, not to this dialog.
  a.bUseTwoMics = session.Settings().useTwoMics;
  const AudioSettings before = a;
  std::optional<IOSelectNotice> notice;
  if (choice) {
    notice = ApplyIOSelectOk(*choice, a.bUseTwoMics, a, Texts());
  } else {
    notice = ApplyIOSelectCancel(waveInputCount, a, Texts());
  }
  if (notice) notices.Notify(notice->kind, notice->caption, notice->text);
  poster.Post(kCmdLayoutMeters, 0);
  // Cancel leaves the stored settings as they were unless the fall-back
  // changed a value.
  const bool changed = a.IOMode != before.IOMode || a.waveID != before.waveID;
  if (choice || changed) SaveAudioChoice(session, store);
  session.StartAudio();
  return session.Settings().autoStart && !session.MeasurementRunning();
}

BasicSettingsModel OpenBasicSettings(const ProgramSettings& o) {
  BasicSettingsModel m;
  m.setVuAssign(o.vuAssign);
  m.SetMikroanzahl(o.useTwoMics ? 2 : 1, true);
  return m;
}

void FinishBasicSettings(MeasurementSession& session, SettingsStore& store,
                         const BasicSettingsModel& result, OperatorNotices& notices,
                         MainCommandPoster& poster) {
  ProgramSettings& o = session.Settings();
  BasicSettingsChange in;
  in.oldVuAssign = o.vuAssign;
  in.oldTwoMics = o.useTwoMics;
  in.confirmedBefore = o.grundEinstellung;
  in.newVuAssign = result.GetVuAssign();
  in.newCount = result.GetMikroanzahl();
  const BasicSettingsOutcome out = ApplyBasicSettings(in, notices, session.SetupData(), Texts());
  if (out.vuChanged) {
    o.vuAssign = out.vuAssign;
    poster.Post(kCmdLayoutMeters, 0);
    poster.Post(kCmdRepaintMeters, 5);
  }
  if (out.storeCount) {
    o.useTwoMics = out.useTwoMics;
    session.Audio().Settings().bUseTwoMics = out.useTwoMics;
    poster.Post(kCmdSetChannelMode, out.channelModeArg);
  }
  o.grundEinstellung = true;
  // The cleared calibration belongs with the new number of microphones,
  // which the settings file holds from now on: both go to disk at once.
  if (out.setupCleared) (void)SaveSetupRecord(session, notices);
  store.WriteInteger(kSettingsKey, "vuAssign", o.vuAssign);
  store.WriteBool(kSettingsKey, "UseTwoMics", o.useTwoMics);
  store.WriteBool(kSettingsKey, "GrundEinstellung", true);
  store.Flush();
  poster.Post(kCmdEvaluateReadiness, 0);
}

}  // namespace sv
