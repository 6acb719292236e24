#include "audio/TWaveBackend.h"
#include "platform/CommandCodes.h"

#include <chrono>
#include <thread>

#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"

namespace sv {

namespace {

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

TWaveBackend::TWaveBackend(const AudioEnvironment& env) : env_(env) {
  inHdr_[0].user = 1;
  inHdr_[1].user = 2;
  outHdr_[0].user = 1;
  outHdr_[1].user = 2;
}

TWaveBackend::~TWaveBackend() {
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
  if (!IsValidWaveId(s.waveID, count)) s.waveID = 0;
  return count > 0;
}

bool TWaveBackend::Check(int code, const char* step, bool report) {
  if (code == 0) return true;
  if (report && env_.notices) env_.notices->Notify(NoticeKind::Warning, step, WaveErrorText(code));
  return false;
}

void TWaveBackend::InBufferDone(WaveHeader& h) {
  // Driver thread. The intake converts nothing while stopped; the buffer
  // goes back to the driver at once unless the input is being stopped.
  if (inStopping_.load(std::memory_order_acquire)) return;
  if (h.bytesRecorded > 0 && env_.intake)
    env_.intake->WaveInBlockDone(h.data.data(), h.bytesRecorded);
  in_->AddBuffer(h);
}

Status TWaveBackend::StartInput(const AudioSettings& s) {
  if (inRunning_) StopInput(true);
  const std::vector<WaveDevice> devices = ListWaveDevices(true);
  if (!IsValidWaveId(s.waveID, devices.size())) {
    WaveDeviceName_ = Text(3);
    return Status::Fail(Text(3));
  }
  const WaveDevice& dev = devices[static_cast<std::size_t>(s.waveID)];
  const WaveFormat fmt = MakeWaveFormat(s.HighRes, s.isExt);

  if (env_.intake) env_.intake->StartWaveIn(s.HighRes, s.Kanal);
  inStopping_.store(false);
  lostPosted_.store(false);
  in_ = std::make_unique<AlsaWaveStream>(true);
  const char* openStep = s.isExt ? "Open Wave In" : " Open Wave In Normal";
  int rc = in_->Open(
      dev.name, fmt, kWaveInFrames, [this](WaveHeader& h) { InBufferDone(h); },
      [this](int) {
        if (!lostPosted_.exchange(true) && env_.poster)
          env_.poster->Post(kCmdDeviceLost, kArgDeviceNotResponding);
      });
  if (!Check(rc, openStep, true)) {
    in_.reset();
    inStopping_.store(true);
    if (env_.intake) env_.intake->StopWaveIn();
    WaveDeviceName_ = Text(3);
    return Status::Fail(dev.name + ": " + WaveErrorText(rc));
  }
  for (WaveHeader& h : inHdr_) {
    h.data.assign(static_cast<std::size_t>(kWaveInFrames) * fmt.blockAlign, 0);
    h.bytesRecorded = 0;
  }
  bool ok = Check(in_->Prepare(inHdr_[0]), "Prep Header 1", true) &&
            Check(in_->Prepare(inHdr_[1]), "Prep Header 2", true) &&
            Check(in_->AddBuffer(inHdr_[0]), "Add buffer 1", true) &&
            Check(in_->AddBuffer(inHdr_[1]), "Add buffer 2", true) &&
            Check(in_->Start(), "Start Waveinput", true);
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

void TWaveBackend::WaitUntilBack(WaveHeader& a, WaveHeader& b) {
  while (a.inQueue.load(std::memory_order_acquire) || b.inQueue.load(std::memory_order_acquire)) {
    if (env_.processMessages) env_.processMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TWaveBackend::StopInput(bool reportErrors) {
  if (!in_) {
    inRunning_ = false;
    return;
  }
  if (env_.intake) env_.intake->StopWaveIn();
  inStopping_.store(true, std::memory_order_release);
  Check(in_->Reset(), "RESET", reportErrors);
  WaitUntilBack(inHdr_[0], inHdr_[1]);
  Check(in_->Unprepare(inHdr_[0]), "Free 1", reportErrors);
  Check(in_->Unprepare(inHdr_[1]), "Free 2", reportErrors);
  inRunning_ = false;
  Check(in_->Stop(), "STOP", reportErrors);
  Check(in_->Close(), "CLOSE", reportErrors);
  in_.reset();
  for (WaveHeader& h : inHdr_) std::vector<unsigned char>().swap(h.data);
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
  std::string rest = WaveDeviceName_ + Text(s.Kanal ? 0 : 1);
  if (s.HighRes) rest += ", 32Bit";
  if (s.isExt) rest += ", EXT";
  d.soundLabel = Text(2) + rest;
  d.recordSoundCard = rest;
  d.currentDeviceName = WaveDeviceName_;
  d.currentInputName = WaveDeviceName_;
  return d;
}

std::string TWaveBackend::SettingsSummary(const AudioSettings& s, bool, bool) const {
  return Text(s.isExt ? 7 : 8) + "\r\n" + Text(s.HighRes ? 9 : 10);
}

void TWaveBackend::OutBufferDone(WaveHeader& h) {
  if (outStopping_.load(std::memory_order_acquire)) return;
  if (env_.pink)
    env_.pink->FillBlock(outHighRes_ ? OutSampleType::Int32 : OutSampleType::Int16, h.data.data(),
                         static_cast<std::int32_t>(kWaveOutFrames), 2);
  out_->AddBuffer(h);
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
  outStopping_.store(false);
  out_ = std::make_unique<AlsaWaveStream>(false);
  int rc = out_->Open(
      dev.name, fmt, kWaveOutFrames, [this](WaveHeader& h) { OutBufferDone(h); }, nullptr);
  if (!Check(rc, s.isExt ? "Open Wave Out Ext" : "Open Wave Out", true)) {
    out_.reset();
    outStopping_.store(true);
    return Status::Fail(dev.name + ": " + WaveErrorText(rc));
  }
  for (WaveHeader& h : outHdr_) {
    h.data.assign(static_cast<std::size_t>(kWaveOutFrames) * fmt.blockAlign, 0);
    env_.pink->FillBlock(s.HighRes ? OutSampleType::Int32 : OutSampleType::Int16, h.data.data(),
                         static_cast<std::int32_t>(kWaveOutFrames), 2);
  }
  bool ok = Check(out_->Prepare(outHdr_[0]), "Prepare Header Out", true) &&
            Check(out_->Prepare(outHdr_[1]), "Prepare Header Out 2", true) &&
            Check(out_->AddBuffer(outHdr_[0]), "Write Out 1", true) &&
            Check(out_->AddBuffer(outHdr_[1]), "Write Out 2", true);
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
  outStopping_.store(true, std::memory_order_release);
  Check(out_->Reset(), "Reset", true);
  WaitUntilBack(outHdr_[0], outHdr_[1]);
  Check(out_->Unprepare(outHdr_[0]), "Out UNP 1", true);
  Check(out_->Unprepare(outHdr_[1]), "Out UNP 2", true);
  Check(out_->Close(), "Close", true);
  out_.reset();
  for (WaveHeader& h : outHdr_) std::vector<unsigned char>().swap(h.data);
  outRunning_ = false;
}

std::uint64_t TWaveBackend::InputXruns() const {
  return in_ ? in_->Xruns() : 0;
}
int TWaveBackend::BuffersQueued() const {
  return static_cast<int>(inHdr_[0].inQueue.load()) + static_cast<int>(inHdr_[1].inQueue.load());
}

std::uint64_t TWaveBackend::OutputXruns() const {
  return out_ ? out_->Xruns() : 0;
}

}  // namespace sv
