#include "audio/TWaveBackend.h"
#include "platform/CommandCodes.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"

namespace sv {

namespace {

// The position in the list becomes the device number, which StartInput and StartOutput later use
// to index a freshly read list. An empty description falls back to the name.
std::vector<AudioDeviceInfo> ToInfo(const std::vector<WaveDevice>& list) {
  std::vector<AudioDeviceInfo> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    out.push_back(AudioDeviceInfo{static_cast<int>(i), list[i].name,
                                  list[i].description.empty() ? list[i].name : list[i].description,
                                  2});
  return out;
}

}  // namespace

TWaveBackend::TWaveBackend(const AudioEnvironment& env) : env_(env) {}

TWaveBackend::~TWaveBackend() {
  // The output is stopped explicitly because StopInput returns early, before its own StopOutput
  // call, when there is no input stream.
  StopOutput();
  StopInput(false);
}

std::string TWaveBackend::Text(int row) const {
  return env_.text ? env_.text(row) : std::string();
}

std::vector<AudioDeviceInfo> TWaveBackend::InputDevices() {
  return ToInfo(ListWaveDevices(true));
}

std::vector<AudioDeviceInfo> TWaveBackend::OutputDevices() {
  return ToInfo(ListWaveDevices(false));
}

bool TWaveBackend::PrepareSettings(AudioSettings& s) {
  const std::size_t count = ListWaveDevices(true).size();
  // A rejected number falls back to device 0 even when the list is empty; the false result then
  // tells the caller that there is nothing to open.
  if (!IsValidWaveId(s.waveID, count)) s.waveID = 0;
  return count > 0;
}

// Code 0 is success. `report` controls only the notice: a failed step still returns false when it
// is silent or when no notice sink is set.
bool TWaveBackend::Check(int code, const char* step, bool report) {
  if (code == 0) return true;
  if (report && env_.notices) env_.notices->Notify(NoticeKind::Warning, step, WaveErrorText(code));
  return false;
}

Status TWaveBackend::StartInput(const AudioSettings& s) {
  if (inRunning_) StopInput(true);
  const std::vector<WaveDevice> devices = ListWaveDevices(true);
  if (!IsValidWaveId(s.waveID, devices.size())) {
    WaveDeviceName_ = Text(3);
    return Status::Fail(Text(3));
  }
  const WaveDevice& dev = devices[static_cast<std::size_t>(s.waveID)];
  // 96 kHz only from a device that runs at it and not at 48 kHz; the
  // buffers keep their duration.
  const std::uint32_t rate = WaveInputRate(dev.name, MakeWaveFormat(s.HighRes, s.isExt));
  const WaveFormat fmt = MakeWaveFormat(s.HighRes, s.isExt, rate);
  const std::uint32_t frames =
      kWaveInFrames * static_cast<std::uint32_t>(RateFactor(static_cast<std::int32_t>(rate)));

  if (env_.intake) env_.intake->StartWaveIn(s.HighRes, s.Kanal);
  in_ = std::make_unique<StreamSet>();
  in_->stream = std::make_unique<AlsaWaveStream>(true);
  in_->stopping.store(false);
  in_->hdr[0].user = 1;
  in_->hdr[1].user = 2;
  // The callbacks reach only the stream set and objects of the program's
  // lifetime, never this backend: a stream given up at a stop may still
  // wake later.
  StreamSet* set = in_.get();
  SampleIntake* intake = env_.intake;
  MainCommandPoster* poster = env_.poster;
  const char* openStep = s.isExt ? "Open Wave In" : " Open Wave In Normal";
  int rc = set->stream->Open(
      dev.name, fmt, frames,
      [set, intake](WaveHeader& h) {
        // Driver thread. The intake converts nothing while stopped; the
        // buffer goes back to the driver at once unless the input is being
        // stopped.
        if (set->stopping.load(std::memory_order_acquire)) return;
        if (h.bytesRecorded > 0 && intake) intake->WaveInBlockDone(h.data.data(), h.bytesRecorded);
        set->stream->AddBuffer(h);
      },
      [set, poster](int) {
        if (set->stopping.load(std::memory_order_acquire)) return;
        if (!set->lostPosted.exchange(true) && poster)
          poster->Post(kCmdDeviceLost, kArgDeviceNotResponding);
      });
  if (!Check(rc, openStep, true)) {
    in_.reset();
    if (env_.intake) env_.intake->StopWaveIn();
    WaveDeviceName_ = Text(3);
    return Status::Fail(dev.name + ": " + WaveErrorText(rc));
  }
  for (WaveHeader& h : set->hdr) {
    h.data.assign(static_cast<std::size_t>(frames) * fmt.blockAlign, 0);
    h.bytesRecorded = 0;
  }
  // The rings follow the rate before the driver writes them.
  if (env_.rings) env_.rings->SetSampleRate(static_cast<std::int32_t>(rate));
  inRate_ = static_cast<int>(rate);
  AlsaWaveStream& st = *set->stream;
  bool ok = Check(st.Prepare(set->hdr[0]), "Prep Header 1", true) &&
            Check(st.Prepare(set->hdr[1]), "Prep Header 2", true) &&
            Check(st.AddBuffer(set->hdr[0]), "Add buffer 1", true) &&
            Check(st.AddBuffer(set->hdr[1]), "Add buffer 2", true) &&
            Check(st.Start(), "Start Waveinput", true);
  if (!ok) {
    inRunning_ = true;  // let the stop release what was set up
    StopInput(false);
    WaveDeviceName_ = Text(3);
    return Status::Fail(dev.name + ": the wave input did not start");
  }
  inRunning_ = true;
  WaveDeviceName_ = dev.name;
  return Status();
}

bool TWaveBackend::WaitUntilBack(const StreamSet& set) const {
  // The caller's event loop is not run here: a stop is called from that
  // loop, and a re-entered loop could start audio again in the middle of
  // it. The buffers come back within one period; the driver thread looks
  // at the reset request at least every 20 ms.
  const auto deadline = std::chrono::steady_clock::now() + buffersBackTimeout_;
  while (set.hdr[0].inQueue.load(std::memory_order_acquire) ||
         set.hdr[1].inQueue.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

std::mutex gAbandonedMutex;
// Never freed: a given-up driver thread may wake and touch its set.
std::vector<std::unique_ptr<TWaveBackend::StreamSet>>* gAbandoned = nullptr;

}  // namespace

int TWaveBackend::AbandonedStreams() {
  std::lock_guard lock(gAbandonedMutex);
  return gAbandoned ? static_cast<int>(gAbandoned->size()) : 0;
}

// Moves the set out of the caller's in_ or out_, which is null afterwards, so the next start
// builds a new one. The decision to post is therefore taken before the move.
void TWaveBackend::Abandon(std::unique_ptr<StreamSet>& set) {
  set->stopping.store(true, std::memory_order_release);
  set->stream->GiveUp();
  const bool post = !set->lostPosted.exchange(true);
  {
    std::lock_guard lock(gAbandonedMutex);
    if (!gAbandoned) gAbandoned = new std::vector<std::unique_ptr<StreamSet>>();
    gAbandoned->push_back(std::move(set));
  }
  if (post && env_.poster) env_.poster->Post(kCmdDeviceLost, kArgDeviceNotResponding);
}

void TWaveBackend::StopInput(bool reportErrors) {
  if (!in_) {
    inRunning_ = false;
    return;
  }
  if (env_.intake) env_.intake->StopWaveIn();
  StreamSet& set = *in_;
  // Must be raised before Reset: otherwise the callback would queue a returned buffer again, and
  // WaitUntilBack could time out on a healthy device.
  set.stopping.store(true, std::memory_order_release);
  Check(set.stream->Reset(), "RESET", reportErrors);
  inRunning_ = false;
  if (!WaitUntilBack(set)) {
    Abandon(in_);
  } else {
    // The headers are released only once both buffers are back, since until then the driver may
    // still write to them.
    Check(set.stream->Unprepare(set.hdr[0]), "Free 1", reportErrors);
    Check(set.stream->Unprepare(set.hdr[1]), "Free 2", reportErrors);
    Check(set.stream->Stop(), "STOP", reportErrors);
    Check(set.stream->Close(), "CLOSE", reportErrors);
    in_.reset();
  }
  if (outRunning_) StopOutput();
}

DeviceDescription TWaveBackend::Describe(const AudioSettings& s, bool running) const {
  DeviceDescription d;
  if (!running) {
    d.soundLabel = Text(6);
    return d;
  }
  if (WaveDeviceName_.empty() || WaveDeviceName_ == Text(3)) {
    d.soundLabel = Text(3);
    return d;
  }
  // The device name and the channel kept apart as on the other audio modes.
  std::string rest = WaveDeviceName_ + ", " + Text(s.Kanal ? 0 : 1);
  if (s.HighRes) rest += ", 32Bit";
  if (s.isExt) rest += ", EXT";
  // The line names the sound system as the other modes do; the record
  // leaves out the words "Input Channel (Mic)".
  d.soundLabel = AudioSystemName(kModeWave) + ": " + Text(2) + rest;
  d.recordSoundCard = AudioSystemName(kModeWave) + ": " + rest;
  d.currentDeviceName = WaveDeviceName_;
  d.currentInputName = WaveDeviceName_;
  return d;
}

std::string TWaveBackend::SettingsSummary(const AudioSettings& s, bool, bool) const {
  return Text(s.isExt ? 7 : 8) + "\r\n" + Text(s.HighRes ? 9 : 10);
}

Status TWaveBackend::StartOutput(const AudioSettings& s) {
  if (outRunning_) return Status();
  if (s.waveOutID < 0 || !env_.pink) return Status();  // no output chosen: nothing plays
  const std::vector<WaveDevice> devices = ListWaveDevices(false);
  if (static_cast<std::size_t>(s.waveOutID) >= devices.size())
    return Status::Fail("The wave output device " + std::to_string(s.waveOutID) +
                        " does not exist; choose an output in the audio set-up.");
  const WaveDevice& dev = devices[static_cast<std::size_t>(s.waveOutID)];
  const WaveFormat fmt = MakeWaveFormat(s.HighRes, s.isExt);
  outHighRes_ = s.HighRes;
  out_ = std::make_unique<StreamSet>();
  out_->stream = std::make_unique<AlsaWaveStream>(false);
  out_->stopping.store(false);
  out_->hdr[0].user = 1;
  out_->hdr[1].user = 2;
  StreamSet* set = out_.get();
  PinkNoise* pink = env_.pink;
  const OutSampleType type = s.HighRes ? OutSampleType::Int32 : OutSampleType::Int16;
  int rc = set->stream->Open(
      dev.name, fmt, kWaveOutFrames,
      [set, pink, type](WaveHeader& h) {
        if (set->stopping.load(std::memory_order_acquire)) return;
        pink->FillBlock(type, h.data.data(), static_cast<std::int32_t>(kWaveOutFrames), 2);
        set->stream->AddBuffer(h);
      },
      nullptr);
  if (!Check(rc, s.isExt ? "Open Wave Out Ext" : "Open Wave Out", true)) {
    out_.reset();
    return Status::Fail(dev.name + ": " + WaveErrorText(rc));
  }
  for (WaveHeader& h : set->hdr) {
    h.data.assign(static_cast<std::size_t>(kWaveOutFrames) * fmt.blockAlign, 0);
    pink->FillBlock(type, h.data.data(), static_cast<std::int32_t>(kWaveOutFrames), 2);
  }
  AlsaWaveStream& st = *set->stream;
  bool ok = Check(st.Prepare(set->hdr[0]), "Prepare Header Out", true) &&
            Check(st.Prepare(set->hdr[1]), "Prepare Header Out 2", true) &&
            Check(st.AddBuffer(set->hdr[0]), "Write Out 1", true) &&
            Check(st.AddBuffer(set->hdr[1]), "Write Out 2", true) &&
            Check(st.Start(), "Start Wave Out", true);
  outRunning_ = true;
  if (!ok) {
    StopOutput();
    return Status::Fail(dev.name + ": the wave output did not start");
  }
  outDeviceName_ = dev.name;
  return Status();
}

void TWaveBackend::StopOutput() {
  if (!out_) {
    outRunning_ = false;
    return;
  }
  StreamSet& set = *out_;
  set.stopping.store(true, std::memory_order_release);
  Check(set.stream->Reset(), "Reset", true);
  outRunning_ = false;
  if (!WaitUntilBack(set)) {
    Abandon(out_);
    return;
  }
  Check(set.stream->Unprepare(set.hdr[0]), "Out UNP 1", true);
  Check(set.stream->Unprepare(set.hdr[1]), "Out UNP 2", true);
  Check(set.stream->Close(), "Close", true);
  out_.reset();
}

std::uint64_t TWaveBackend::InputXruns() const {
  // The count lives in the stream, so it starts afresh with each new stream and reads 0 after a
  // stop.
  return in_ ? in_->stream->Xruns() : 0;
}
int TWaveBackend::BuffersQueued() const {
  if (!in_) return 0;
  return static_cast<int>(in_->hdr[0].inQueue.load()) +
         static_cast<int>(in_->hdr[1].inQueue.load());
}

std::uint64_t TWaveBackend::OutputXruns() const {
  return out_ ? out_->stream->Xruns() : 0;
}

}  // namespace sv
