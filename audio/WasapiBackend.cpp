#include "audio/WasapiBackend.h"

#include <fmt/format.h>

#include "engine/SampleRings.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"

namespace sv {

namespace {
constexpr int kRowNotRunning = 6;
constexpr int kRowLeftChannel = 0;
constexpr int kRowRightChannel = 1;
constexpr int kRowOutput = 326;
constexpr int kRowOutputFailed = 898;
}  // namespace

WasapiBackend::WasapiBackend(const AudioEnvironment& env, std::string server)
    : env_(env), was_(std::move(server)) {}

WasapiBackend::~WasapiBackend() {
  StopOutput();
  StopInput(false);
}

std::string WasapiBackend::Text(int row) const {
  return env_.text ? env_.text(row) : GetLangText(row);
}

// Once the layer is initialised, later calls succeed at once and their preferExclusive value has
// no effect.
bool WasapiBackend::EnsureInit(bool preferExclusive) {
  if (was_.Initialised()) return true;
  return was_.Init(env_.poster, preferExclusive, kCmdInputVolume);
}

std::vector<AudioDeviceInfo> WasapiBackend::InputDevices() {
  std::vector<AudioDeviceInfo> out;
  // The first call initialises the layer and later calls rescan it; if either fails, the list
  // comes back empty.
  if (!(was_.Initialised() ? was_.Rescan(true, true) : EnsureInit(true))) return out;
  for (int i = 0; i < was_.Num_in(); ++i) {
    const TDeviceInfo d = was_.Get_Info_In(i);
    out.push_back(AudioDeviceInfo{i, d.DeviceId, d.DeviceName, d.IsMono ? 1 : 2});
  }
  return out;
}

std::vector<AudioDeviceInfo> WasapiBackend::OutputDevices() {
  std::vector<AudioDeviceInfo> out;
  if (!(was_.Initialised() ? was_.Rescan(true, true) : EnsureInit(true))) return out;
  for (int i = 0; i < was_.Num_out(); ++i) {
    const TDeviceInfo d = was_.Get_Info_Out(i);
    out.push_back(AudioDeviceInfo{i, d.DeviceId, d.DeviceName, d.IsMono ? 1 : 2});
  }
  return out;
}

bool WasapiBackend::PrepareSettings(AudioSettings& s) {
  if (!EnsureInit(s.wasExclusive)) return false;
  // The settings are left unchanged: an empty or unknown endpoint id gives false, with no fallback
  // to another device.
  return !s.wasIn.empty() && was_.GetInId(s.wasIn) >= 0;
}

Status WasapiBackend::StartInput(const AudioSettings& s) {
  if (inputRunning_) StopInput(true);
  if (!EnsureInit(s.wasExclusive)) {
    const std::string msg = was_.LastError();
    if (env_.notices) env_.notices->Notify(NoticeKind::Warning, AudioSystemName(kModeWasapi), msg);
    return Status::Fail(msg);
  }
  int r = was_.Init_Capture(s.wasIn);
  if (r == 0) {
    r = was_.StartIn();
    if (r != 0) was_.StopIn();
  }
  if (r != 0) {
    const std::string msg = fmt::format("{} ({})", was_.LastError(), r);
    if (env_.notices) env_.notices->Notify(NoticeKind::Warning, AudioSystemName(kModeWasapi), msg);
    return Status::Fail(msg);
  }
  const TDevInfo info = was_.GetInInfo();
  // Before the capture thread, the rings' only writer, starts.
  if (env_.rings) env_.rings->SetSampleRate(info.sr);
  twasIn_ = std::make_unique<TwasIn>(was_, *env_.intake, s.WasKanal);
  twasIn_->Start();
  sampleRate_ = info.sr;
  inputRunning_ = true;
  return {};
}

void WasapiBackend::StopInput(bool reportErrors) {
  (void)reportErrors;  // stopping a stream cannot fail in a way worth a message
  // With no input there is nothing to do, and a running output is left alone; the destructor
  // therefore calls StopOutput itself.
  if (!inputRunning_ && !twasIn_) return;
  // The output runs on the same server connection; it stops with the input
  // so that no render thread outlives the flag that says it is off.
  StopOutput();
  was_.StopIn();
  if (twasIn_) twasIn_->Terminate();
  twasIn_.reset();
  inputRunning_ = false;
}

DeviceDescription WasapiBackend::Describe(const AudioSettings& s, bool running) const {
  DeviceDescription d;
  if (!running) {
    d.soundLabel = Text(kRowNotRunning);
    return d;
  }
  const TDevInfo info = was_.GetInInfo();
  d.soundLabel = AudioSystemName(kModeWasapi) + ": " + info.Name;
  if (info.isMono) {
    d.soundLabel += " (mono)";
  } else {
    d.soundLabel += ", " + Text(s.WasKanal ? kRowLeftChannel : kRowRightChannel);
  }
  d.recordSoundCard = d.soundLabel;
  d.currentDeviceName = info.Name;
  d.currentInputName = info.Name;
  return d;
}

std::string WasapiBackend::SettingsSummary(const AudioSettings&, bool, bool outputRunning) const {
  const TDevInfo in = was_.GetInInfo();
  std::string text = AudioSystemName(kModeWasapi) + "\r\n" + in.Name + (in.isMono ? " (Mono)" : "");
  const int vol = was_.GetInVol();
  text += fmt::format("\r\nVol: {:.1f}dB", vol / 10.0);
  text += fmt::format("\r\n{}Bits{}", in.bits, in.isEx ? " (Exclusive Mode)" : "");
  if (outputRunning) text += "\r\n" + Text(kRowOutput) + " " + was_.GetOutInfo().Name;
  return text;
}

Status WasapiBackend::StartOutput(const AudioSettings& s) {
  if (outputRunning_) return {};
  if (env_.pink == nullptr || !EnsureInit(s.wasExclusive))
    return Status::Fail(Text(kRowOutputFailed));
  // Tries up to six formats, and rate takes priority over depth. After a 44100 input the order is
  // 44100 at 32, 24 and 16 bits, then 48000 at the same depths; any other input rate, such as
  // 96000, begins with 48000.
  const int first = sampleRate_ == 44100 ? 44100 : 48000;
  const int second = first == 48000 ? 44100 : 48000;
  bool opened = false;
  for (int rate : {first, second}) {
    for (int bits : {32, 24, 16}) {
      if (was_.Init_Render(s.wasOut, rate, false, bits) == 0) {
        opened = true;
        break;
      }
    }
    if (opened) break;
  }
  if (!opened) return Status::Fail(Text(kRowOutputFailed) + ": " + was_.LastError());
  twasOut_ = std::make_unique<TwasOut>(was_, *env_.pink);
  twasOut_->Start();
  if (was_.Start_Render() != 0) {
    // The error text is taken before the clean-up calls, so they cannot replace it. The render
    // thread is joined before the stream is stopped.
    const std::string msg = Text(kRowOutputFailed) + ": " + was_.LastError();
    twasOut_->Terminate();
    twasOut_.reset();
    was_.Stop_Render();
    return Status::Fail(msg);
  }
  outputRunning_ = true;
  return {};
}

int WasapiBackend::OutputVolume(const AudioSettings& s) {
  if (!EnsureInit(s.wasExclusive)) return -1;
  return was_.GetOutVolOf(s.wasOut);
}

void WasapiBackend::StopOutput() {
  if (twasOut_) twasOut_->Terminate();
  twasOut_.reset();
  was_.Stop_Render();
  outputRunning_ = false;
}

}  // namespace sv
