#include "audio/AudioMaster.h"
#include "platform/CommandCodes.h"

#include <filesystem>
#include <fstream>

#include "audio/AsioHost.h"
#include "audio/AudioBackends.h"
#include "audio/PinkNoise.h"
#include "audio/TRecordIt.h"
#include "engine/SampleRings.h"
#include "platform/Cp1252.h"
#include "platform/MainCommand.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace sv {

namespace {

// 300 MiB, that is 314,572,800 bytes; StartRecording refuses to begin with less.
constexpr std::uintmax_t kRecordMinFree = 300ull * 1024 * 1024;

}  // namespace

AudioMaster::AudioMaster(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.text) parts_.text = [](int row) { return GetLangText(row); };
  env_.rings = parts_.rings;
  env_.intake = parts_.intake;
  env_.notices = parts_.notices;
  env_.poster = parts_.poster;
  env_.text = parts_.text;
  env_.pink = parts_.pink;
  // env_ must be complete here because the backends are built from it. A mode without a backend
  // keeps a null slot.
  for (int mode = 0; mode < static_cast<int>(backends_.size()); ++mode)
    backends_[static_cast<std::size_t>(mode)] = MakeAudioBackend(mode, env_);
  sound_label_ = Text(6);
}

AudioMaster::~AudioMaster() {
  // The recorder ends first, then every backend is stopped, not just the started one, since noise
  // can play without input.
  StopRecording();
  for (auto& b : backends_)
    if (b) {
      b->StopOutput();
      b->StopInput(false);
    }
}

std::string AudioMaster::Text(int row) const {
  return parts_.text(row);
}

void AudioMaster::Post(int code, std::intptr_t arg) {
  if (parts_.poster) parts_.poster->Post(code, arg);
}

void AudioMaster::SetBackend(int mode, std::unique_ptr<AudioBackend> backend) {
  if (mode < 0 || mode >= static_cast<int>(backends_.size())) return;
  auto& slot = backends_[static_cast<std::size_t>(mode)];
  // StopAudio looks the backend up in this slot, so it must run before the old object is replaced.
  if (slot && IsAudioStarted_ && startedMode_ == mode) StopAudio(false);
  slot = std::move(backend);
}

AudioBackend* AudioMaster::Backend(int mode) const {
  if (mode < 0 || mode >= static_cast<int>(backends_.size())) return nullptr;
  return backends_[static_cast<std::size_t>(mode)].get();
}

void AudioMaster::LoadSettings() {
  if (parts_.store) settings_.Load(*parts_.store);
}

void AudioMaster::SaveSettings() {
  if (parts_.store) settings_.Save(*parts_.store);
}

bool AudioMaster::ApplyCrashMarker() {
  if (!parts_.store || !parts_.store->ReadBool(kAudioSettingsKey, "IOStart", false)) return false;
  settings_.IOMode = kModeWave;
  settings_.waveID = -1;
  parts_.store->WriteInteger(kAudioSettingsKey, "IOMode", settings_.IOMode);
  parts_.store->WriteInteger(kAudioSettingsKey, "WaveID", -1);
  // Clearing the marker here makes the fallback happen once per unfinished start.
  parts_.store->WriteBool(kAudioSettingsKey, "IOStart", false);
  return true;
}

void AudioMaster::StartAudio() {
  AudioBackend* wave = Backend(kModeWave);
  // 1. A stored wave device number beyond the list falls back to device 0.
  // A running input is still stopped below: two writers must never share
  // the rings.
  if (wave && settings_.IOMode == kModeWave &&
      !IsValidWaveId(settings_.waveID, wave->InputDevices().size()))
    settings_.waveID = 0;
  // 2.
  if (IsAudioStarted_) StopAudio(true);
  // 3. The crash marker stays set if the driver takes the program down.
  if (parts_.store) {
    parts_.store->WriteBool(kAudioSettingsKey, "IOStart", true);
    parts_.store->Flush();
  }
  // 4.
  if (parts_.rings) {
    // StartInput expects the channel mode to be 1 or 3 already.
    if (parts_.rings->ChannelMode() == kChannelModeNone)
      parts_.rings->SetChannelMode(kChannelModeOne);
    parts_.rings->ResetWriteIndex();
  }
  if (parts_.recordRing) parts_.recordRing->Restart();
  // 5.
  AudioBackend* b = Backend(settings_.IOMode);
  bool started = false;
  if (b) {
    // The backend mends a copy, so settings it refuses leave settings_ as they were.
    AudioSettings s = settings_;
    if (b->PrepareSettings(s)) {
      settings_ = s;
      const Status st = b->StartInput(settings_);
      started = st.ok() && b->IsInputRunning();
    }
  }
  IsAudioStarted_ = started;
  // Remembered apart from IOMode, which can be changed through Settings() while the input runs.
  startedMode_ = started ? settings_.IOMode : -1;
  // After a failed start the previous rate stays, 48000 if there was none.
  if (started) sampleRate_ = b->SampleRate();
  // A mode whose driver failed (or that this build lacks) is not retried:
  // the next start uses classic wave input.
  if (!started && (settings_.IOMode == kModeAsio || !b)) {
    // A failed wave or core-audio start with its backend present keeps its mode; ASIO or a null
    // slot lands here.
    settings_.IOMode = kModeWave;
    settings_.waveID = 0;
    if (parts_.store) {
      parts_.store->WriteInteger(kAudioSettingsKey, "IOMode", kModeWave);
      parts_.store->WriteInteger(kAudioSettingsKey, "WaveID", 0);
    }
  }
  // 6.
  if (parts_.store) {
    parts_.store->WriteBool(kAudioSettingsKey, "IOStart", false);
    parts_.store->Flush();
  }
  // 7.
  if (parts_.resetLevelCalc) parts_.resetLevelCalc();
  if (parts_.ResetCalculation) parts_.ResetCalculation();
  // 8.
  UpdateDeviceDescription();
  Post(kCmdReadinessAfterAudio, 0);
  Post(kCmdLiveValues, 5);
  Post(kCmdSoundCardLine, 0);
  Post(kCmdRepaintMeters, 0);
}

AsioResetAction AudioMaster::HandleAsioResetRequest() {
  auto* asio = dynamic_cast<AsioHost*>(Backend(kModeAsio));
  // A request can arrive after the input was stopped or the mode changed; it is then ignored.
  if (!asio || !IsAudioStarted_ || startedMode_ != kModeAsio) return AsioResetAction::None;
  return asio->HandleResetRequest([this] { StopAudio(true); }, [this] { StartAudio(); });
}

void AudioMaster::StopAudio(bool reportErrors) {
  // With no input running nothing is stopped, neither a separate noise output nor a recorder.
  if (!IsAudioStarted_) return;
  sound_label_ = Text(24);
  Post(kCmdSoundCardLine, 0);
  if (AudioBackend* b = Backend(startedMode_)) {
    b->StopInput(reportErrors);
    // An output that is part of the input session has already ended with StopInput.
    if (!b->OutputRunsWithInput() && b->IsOutputRunning()) b->StopOutput();
  }
  IsAudioStarted_ = false;
  startedMode_ = -1;
  StopRecording();
  sound_label_ = Text(25);
}

void AudioMaster::SetChannelMode(int mode) {
  // Any value but 3 counts as 1, and 3 also drops to 1 when the selected device cannot deliver two
  // inputs.
  if (mode != kChannelModeTwo) mode = kChannelModeOne;
  if (mode == kChannelModeTwo) {
    AudioBackend* b = Backend(settings_.IOMode);
    if (!b || !b->AllowsTwoInputs(settings_)) mode = kChannelModeOne;
  }
  if (!parts_.rings || mode == parts_.rings->ChannelMode()) return;
  // The driver thread uses the channel mode while it runs, so the input has to be stopped around
  // the change. StartAudio follows even if audio was off before.
  StopAudio(true);
  parts_.rings->SetChannelMode(mode);
  StartAudio();
  Post(kCmdLayoutMeters, 0);
  Post(kCmdRepaintMeters, 5);
}

bool AudioMaster::IsAudioOutStarted() const {
  for (const auto& b : backends_)
    if (b && b->IsOutputRunning()) return true;
  return false;
}

DeviceDescription AudioMaster::UpdateDeviceDescription() {
  DeviceDescription d;
  // While audio runs, the started mode is described, even if another one has been selected since.
  AudioBackend* b = Backend(IsAudioStarted_ ? startedMode_ : settings_.IOMode);
  if (IsAudioStarted_ && b) {
    d = b->Describe(settings_, true);
  } else {
    d.soundLabel = Text(6);
  }
  description_ = d;
  sound_label_ = d.soundLabel;
  return d;
}

std::string AudioMaster::AudioSettingsSummary(const std::string& recordSoundCard,
                                              bool measurementRunning) const {
  std::string text = recordSoundCard;
  if (AudioBackend* b = Backend(settings_.IOMode)) {
    const std::string lines =
        b->SettingsSummary(settings_, measurementRunning, b->IsOutputRunning());
    if (!lines.empty()) text += "\r\n" + lines;
  }
  return text;
}

Answer AudioMaster::AskDeviceLost(bool measurementStopped, const std::string& runNote) {
  std::string text =
      Text(199) + "\r\n" + description_.currentDeviceName + "\r\n" + Text(200) + "\r\n\r\n";
  if (measurementStopped)
    text += Text(201) + (runNote.empty() ? "" : "\r\n" + runNote) + "\r\n\r\n";
  if (IsAudioStarted_ && startedMode_ == kModeWave) StopAudio(false);
  text += Text(202);
  if (!parts_.notices) return Answer::No;
  return parts_.notices->Ask(NoticeKind::Warning, Text(6), text, AnswerChoice::YesNo, Answer::Yes);
}

void AudioMaster::startPinkNoise() {
  AudioBackend* b = Backend(settings_.IOMode);
  if (!b || b->IsOutputRunning()) return;
  if (b->OutputRunsWithInput()) {
    StopAudio(true);
    // The request only takes effect when the session opens, hence the stop before it and the start
    // after it.
    b->SetOutputRequested(true);
    StartAudio();
    return;
  }
  const Status st = b->StartOutput(settings_);
  if (!st.ok() && parts_.notices && !st.error().empty())
    parts_.notices->Notify(NoticeKind::Warning, Text(6), st.error());
}

void AudioMaster::stopAudioOut() {
  AudioBackend* b = Backend(settings_.IOMode);
  if (!b) return;
  if (b->OutputRunsWithInput()) {
    // Without this check a stop request with no noise playing would restart the input for nothing.
    if (!b->IsOutputRunning()) return;
    StopAudio(true);
    b->SetOutputRequested(false);
    StartAudio();
    return;
  }
  b->StopOutput();
}

void AudioMaster::SetLevel(double DB) {
  if (parts_.pink) parts_.pink->SetLevel(DB, parts_.poster);
}

AudioMaster::RecordStart AudioMaster::StartRecording(const RecordRequest& r) {
  if (IsRecording()) {
    hRec_->ReTrigger();
    return RecordStart::ReTriggered;
  }
  if (hRec_) {
    hRec_->WaitFor();
    hRec_.reset();
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(r.fileName);
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = fs::current_path(ec);
  const bool existed = fs::exists(file, ec);
  {
    std::ofstream probe(file, std::ios::binary | std::ios::app);
    if (!probe) return RecordStart::CannotCreate;
  }
  if (!existed) fs::remove(file, ec);
  const fs::space_info space = fs::space(folder, ec);
  if (ec || space.available < kRecordMinFree) return RecordStart::NoDiskSpace;
  if (!parts_.recordRing) return RecordStart::Failed;
  try {
    auto rec = std::make_unique<TRecordIt>(*parts_.recordRing);
    rec->Init(parts_.poster, r.fileName, settings_.recMax, r.trackId, settings_.recNach,
              settings_.recVor * sampleRate_, Utf8ToCp1252(r.eventName), sampleRate_);
    rec->Start();
    hRec_ = std::move(rec);
  } catch (...) {
    return RecordStart::Failed;
  }
  return RecordStart::Started;
}

void AudioMaster::ReTriggerRecording() {
  if (IsRecording()) hRec_->ReTrigger();
}

bool AudioMaster::IsRecording() const {
  return hRec_ && !hRec_->Finished();
}

void AudioMaster::RecorderEnded() {
  // The finished check protects a newer recorder from a late end message of an earlier one.
  if (hRec_ && hRec_->Finished()) {
    hRec_->WaitFor();
    hRec_.reset();
  }
}

void AudioMaster::StopRecording() {
  if (!hRec_) return;
  // The request to stop must precede the wait, and the wait must precede destruction, as the
  // recorder still uses the ring until it ends.
  hRec_->StopRec();
  hRec_->WaitFor();
  hRec_.reset();
}

}  // namespace sv
