/*
 * Moves the audio choices between the AudioSettings fields and the settings store, under one key
 * and fixed value names. Load passes each field's current value as the default, so an absent entry
 * changes nothing. The value names must stay the same in both directions, or saved choices are
 * lost at the next load.
 */
#include "audio/AudioSettings.h"

#include "platform/SettingsStore.h"

namespace sv {

void AudioSettings::Load(const SettingsStore& st) {
  const char* k = kAudioSettingsKey;
  IOMode = st.ReadInteger(k, "IOMode", IOMode);
  // The store holds 32 bits; -1 is widened with its sign and still means no device.
  waveID = st.ReadInteger(k, "WaveID", static_cast<std::int32_t>(waveID));
  waveOutID = st.ReadInteger(k, "WaveOutID", waveOutID);
  HighRes = st.ReadBool(k, "HighRes", HighRes);
  isExt = st.ReadBool(k, "SoundEXT", isExt);
  Kanal = st.ReadBool(k, "Kanal", Kanal);
  ASIODeviceName = st.ReadString(k, "ASIODeviceName", ASIODeviceName);
  ASIOInputID = st.ReadInteger(k, "ASIOInputID", ASIOInputID);
  ASIOInputIDV = st.ReadInteger(k, "ASIOInputIDV", ASIOInputIDV);
  ASIOOutputID = st.ReadInteger(k, "ASIOOutputID", ASIOOutputID);
  WasKanal = st.ReadBool(k, "WasKanal", WasKanal);
  wasIn = st.ReadString(k, "wasIn", wasIn);
  wasOut = st.ReadString(k, "wasOut", wasOut);
  wasExclusive = st.ReadBool(k, "wasExclusive", wasExclusive);
  bUseTwoMics = st.ReadBool(k, "UseTwoMics", bUseTwoMics);
  recRecordP = st.ReadBool(k, "recRecordP", recRecordP);
  recVor = st.ReadInteger(k, "recVor", recVor);
  recNach = st.ReadInteger(k, "recNach", recNach);
  recMax = st.ReadInteger(k, "recMax", recMax);
}

// The four rec fields that Load reads are not written here, so changes to them stay in memory.
void AudioSettings::Save(SettingsStore& st) const {
  const char* k = kAudioSettingsKey;
  st.WriteInteger(k, "IOMode", IOMode);
  st.WriteInteger(k, "WaveID", static_cast<std::int32_t>(waveID));
  st.WriteInteger(k, "WaveOutID", waveOutID);
  st.WriteBool(k, "HighRes", HighRes);
  st.WriteBool(k, "SoundEXT", isExt);
  st.WriteBool(k, "Kanal", Kanal);
  st.WriteString(k, "ASIODeviceName", ASIODeviceName);
  st.WriteInteger(k, "ASIOInputID", ASIOInputID);
  st.WriteInteger(k, "ASIOInputIDV", ASIOInputIDV);
  st.WriteInteger(k, "ASIOOutputID", ASIOOutputID);
  st.WriteBool(k, "WasKanal", WasKanal);
  st.WriteString(k, "wasIn", wasIn);
  st.WriteString(k, "wasOut", wasOut);
  st.WriteBool(k, "wasExclusive", wasExclusive);
  st.WriteBool(k, "UseTwoMics", bUseTwoMics);
}

bool IsValidWaveId(std::int64_t waveID, std::size_t deviceCount) {
  // A negative high part means "no device chosen".
  if ((waveID >> 32) < 0 || waveID < 0) return false;
  // The negative case is gone, so the cast is exact. With 3 devices 0 to 2 pass and 3 fails; with
  // none, nothing passes.
  return static_cast<std::uint64_t>(waveID) < deviceCount;
}

}  // namespace sv
