#include "audio/AsioHost.h"
#include "platform/CommandCodes.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <exception>

#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"

namespace sv {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::int32_t kMinBufferFrames = 1024;

// Whole rates print without a fraction: 48000.0 gives "48000", 44100.5 gives "44100.5". The 1e12
// bound keeps the cast within long long and sends infinity to the general format.
std::string RateText(double rate) {
  if (rate == std::floor(rate) && std::fabs(rate) < 1e12) {
    return fmt::format("{}", static_cast<long long>(rate));
  }
  return fmt::format("{}", rate);
}

// A device whose rate the level calculation cannot measure at, named.
std::string RateRefusalText(double rate) {
  const std::string r = rate > 0 ? RateText(rate) : std::string("?");
  if (CurrentLanguage() == kLangGerman) {
    return "Das Gerät arbeitet mit " + r +
           " Samples/s. Sonvera misst mit 44100, 48000 oder 96000 Samples/s; stellen Sie das "
           "Gerät auf eine dieser Abtastraten ein.";
  }
  return "The device runs at " + r +
         " samples/s. Sonvera measures at 44100, 48000 or 96000 samples/s; set the device to one "
         "of these rates.";
}

}  // namespace

AsioHost::AsioHost(const AudioEnvironment& env, std::vector<AsioDriverProvider*> providers)
    : env_(env), providers_(std::move(providers)) {
  // The driver takes plain function pointers, so the static thunks get back to this object through
  // the context. CreateBuffers is given the address of callbacks_, which therefore has to outlive
  // the driver.
  callbacks_.context = this;
  callbacks_.bufferSwitch = &AsioHost::BufferSwitchThunk;
  callbacks_.sampleRateDidChange = &AsioHost::SampleRateDidChangeThunk;
  callbacks_.asioMessage = &AsioHost::AsioMessageThunk;
  callbacks_.bufferSwitchTimeInfo = &AsioHost::BufferSwitchTimeInfoThunk;
}

AsioHost::~AsioHost() {
  // A running session needs the orderly stop; false keeps a failed disposal silent. Otherwise only
  // leftovers of a session have to go.
  if (audioStarted_) {
    StopInput(false);
  } else {
    ReleaseSession();
  }
}

std::vector<AsioDriverProvider*> AsioHost::Providers() const {
  return providers_.empty() ? SystemAsioDriverProviders() : providers_;
}

// Without a text source the row number stands in, so row 52 reads "[52]".
std::string AsioHost::Text(int row) const {
  return env_.text ? env_.text(row) : fmt::format("[{}]", row);
}

void AsioHost::Notify(NoticeKind kind, const std::string& caption, const std::string& text) const {
  if (env_.notices != nullptr) {
    env_.notices->Notify(kind, caption, text);
  }
}

// ---------------------------------------------------------------------------
// Devices and descriptions

namespace {

// Opens the listed drivers one after another just to ask for their channels; drv goes out of scope
// before the next driver is created. A driver that fails Init or cannot tell its channel counts is
// skipped without a notice.
std::vector<AudioDeviceInfo> ListChannels(const std::vector<AsioDriverProvider*>& providers,
                                          bool inputs) {
  std::vector<AudioDeviceInfo> out;
  TAsioDriverList list(providers);
  list.Build();
  for (std::size_t d = 0; d < list.Entries().size(); ++d) {
    const std::string& driverName = list.Entries()[d].name;
    TOpenASIO drv(list.CreateDriver(static_cast<int>(d)));
    if (drv.Init(nullptr) == ASIOFalse) continue;
    std::int32_t numIn = 0;
    std::int32_t numOut = 0;
    if (!AsioResultPasses(drv.GetChannels(&numIn, &numOut))) continue;
    const std::int32_t n = inputs ? numIn : numOut;
    for (std::int32_t ch = 0; ch < n; ++ch) {
      TASIOChannelInfo info;
      info.channel = ch;
      info.isInput = inputs ? ASIOTrue : ASIOFalse;
      std::string channelName;
      // A channel whose info fails is still listed, with nothing after the colon, so its number
      // can still be chosen.
      if (AsioResultPasses(drv.GetChannelInfo(&info))) channelName = info.name;
      out.push_back(AudioDeviceInfo{ch, driverName, driverName + ": " + channelName, 1});
    }
  }
  return out;
}

}  // namespace

std::vector<AudioDeviceInfo> AsioHost::InputDevices() {
  return ListChannels(Providers(), true);
}

std::vector<AudioDeviceInfo> AsioHost::OutputDevices() {
  return ListChannels(Providers(), false);
}

bool AsioHost::AllowsTwoInputs(const AudioSettings& s) const {
  return s.ASIOInputIDV >= 0 && s.ASIOInputIDV != s.ASIOInputID;
}

bool AsioHost::PrepareSettings(AudioSettings& /*s*/) {
  return true;
}

DeviceDescription AsioHost::Describe(const AudioSettings& s, bool running) const {
  DeviceDescription d;
  d.currentDeviceName = s.ASIODeviceName;
  d.currentInputName = asioKanalLabel_;
  if (!running) {
    d.soundLabel = Text(6);
    return d;
  }
  d.soundLabel = AudioSystemName(kModeAsio) + ": " + s.ASIODeviceName + Text(4) + asioKanalLabel_;
  if (twoInputs_) d.soundLabel += Text(5) + asioRefKanalLabel_;
  d.soundLabel += ".";
  d.recordSoundCard =
      s.ASIODeviceName + Text(4) + asioKanalLabel_ + " (" + AudioSystemName(kModeAsio) + ")";
  return d;
}

std::string AsioHost::SettingsSummary(const AudioSettings& s, bool measurementRunning,
                                      bool /*outputRunning*/) const {
  std::string out = "ASIO-Audio: " + s.ASIODeviceName + kCrLf;
  out += Text(264) + asioKanalLabel_ + kCrLf;
  out += Text(265) + asioRefKanalLabel_ + kCrLf;
  if (measurementRunning) {
    out += Text(12);
  } else {
    out += Text(13) + kCrLf + Text(14);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Open and start

Status AsioHost::StartInput(const AudioSettings& s) {
  // A warning left by the previous session comes out before the new session can leave its own.
  ShowPendingWarnings();
  if (audioStarted_) StopInput(true);
  // Cleared for each attempt, so the flag speaks of the latest start only.
  fallBackToWave_ = false;
  if (OpenAndStart(s)) return Status();
  return Status::Fail(
      fmt::format("The ASIO device \"{}\" could not be started.", s.ASIODeviceName));
}

bool AsioHost::OpenAndStart(const AudioSettings& s) {
  OperatorNotices* notices = env_.notices;
  try {
    // 1. The driver of that name (the last one wins).
    TAsioDriverList list(Providers());
    list.Build();
    const int index = list.Find(s.ASIODeviceName);
    if (index < 0) {
      Notify(NoticeKind::Warning, Text(52), Text(50) + s.ASIODeviceName + kCrLf + Text(51));
      throw std::runtime_error("ASIO driver not found");
    }
    deviceName_ = s.ASIODeviceName;

    bool ok = true;
    // 2. Create and initialise.
    driver_ = std::make_unique<TOpenASIO>(list.CreateDriver(index));
    ok = AsioCheck(driver_->HasDriver() ? ASE_OK : ASE_NotPresent, "Create ASIO", notices);
    if (ok && driver_->Init(nullptr) == ASIOFalse) {
      Notify(NoticeKind::Warning, Text(792), driver_->InitError());
    }

    // 3. Buffer size: at least 1,024 frames when the driver allows it.
    std::int32_t minSize = 0;
    std::int32_t maxSize = 0;
    std::int32_t preferred = 0;
    std::int32_t granularity = 0;
    if (ok) {
      ok = AsioCheck(driver_->GetBufferSize(&minSize, &maxSize, &preferred, &granularity),
                     "Get Buffer Size", notices);
    }
    if (ok) {
      bufferSize_ = preferred;
      if (preferred < kMinBufferFrames) {
        bufferSize_ = maxSize >= kMinBufferFrames ? kMinBufferFrames : maxSize;
      }
      if (bufferSize_ <= 0) ok = AsioCheck(ASE_InvalidMode, "Get Buffer Size", notices);
    }

    const bool withOutput = outputFlag_;
    sessionOutput_ = withOutput;
    twoInputs_ =
        env_.rings != nullptr && env_.rings->ChannelMode() == kChannelModeTwo && AllowsTwoInputs(s);
    // 4. The output fill thread, started only when everything else worked.
    if (ok && withOutput) {
      outFill_ = std::make_unique<OutFill>(outputConsumed_, [this] { RefillOutput(); });
    }

    // 5. Buffer infos: measurement input, reference input, output.
    bufferInfos_.clear();
    if (ok) {
      TASIOBufferInfo meas;
      meas.isInput = ASIOTrue;
      meas.channelNum = s.ASIOInputID;
      bufferInfos_.push_back(meas);
      if (twoInputs_) {
        TASIOBufferInfo ref;
        ref.isInput = ASIOTrue;
        ref.channelNum = s.ASIOInputIDV;
        bufferInfos_.push_back(ref);
      }
      if (withOutput) {
        TASIOBufferInfo out;
        out.isInput = ASIOFalse;
        out.channelNum = s.ASIOOutputID;
        bufferInfos_.push_back(out);
      }
    }

    // 6. Channel names and sample types.
    if (ok) {
      TASIOChannelInfo info;
      info.channel = s.ASIOInputID;
      info.isInput = ASIOTrue;
      ok = AsioCheck(driver_->GetChannelInfo(&info), "GetChannelInfo 1", notices);
      if (ok) {
        asioKanalLabel_ = std::string(info.name, strnlen(info.name, sizeof info.name));
        inputType_ = info.vType;
      }
    }
    if (ok && twoInputs_) {
      TASIOChannelInfo info;
      info.channel = s.ASIOInputIDV;
      info.isInput = ASIOTrue;
      ok = AsioCheck(driver_->GetChannelInfo(&info), "GetChannelInfo Ref", notices);
      if (ok) asioRefKanalLabel_ = std::string(info.name, strnlen(info.name, sizeof info.name));
    } else if (ok) {
      asioRefKanalLabel_.clear();
    }
    if (ok && withOutput) {
      TASIOChannelInfo info;
      info.channel = s.ASIOOutputID;
      info.isInput = ASIOFalse;
      ok = AsioCheck(driver_->GetChannelInfo(&info), "GetChannelInfo Output", notices);
      if (ok) outputType_ = info.vType;
    }

    // 7. The callbacks record was filled by the constructor.
    // 8. Both output blocks, filled before the driver starts.
    if (ok && withOutput) {
      outputBlockBytes_ = AsioBytesPerSample(outputType_) * bufferSize_;
      for (auto& block : outBlocks_) block.assign(static_cast<std::size_t>(outputBlockBytes_), 0);
      if (env_.pink != nullptr && IsSupportedOutType(outputType_)) {
        for (auto& block : outBlocks_) {
          env_.pink->FillBlock(static_cast<OutSampleType>(outputType_), block.data(), bufferSize_,
                               1);
        }
      }
      nextBlock_ = 0;
      lastPlayedBlock_.store(0);
      for (auto& state : outBlockState_) state.store(kOutBlockReady, std::memory_order_release);
    }

    // 9. Buffers; the step name tells the arrangement.
    if (ok) {
      const char* step = withOutput ? (twoInputs_ ? "Create Buffers 1" : "Create Buffers 2")
                                    : (twoInputs_ ? "Create Buffers 3" : "Create Buffers 4");
      ok = AsioCheck(driver_->CreateBuffers(bufferInfos_.data(),
                                            static_cast<std::int32_t>(bufferInfos_.size()),
                                            bufferSize_, &callbacks_),
                     step, notices);
    }

    // 10. Sample rate: 48,000, else 44,100, else 96,000 (the rates the level
    // calculation measures at). A rejected rate is an answer, not a failure;
    // when none is accepted the operator learns the rate the device runs at.
    double rate = 0;
    if (ok) {
      ASIOError last = ASE_OK;
      for (double r : {48000.0, 44100.0, 96000.0}) {
        last = driver_->CanSampleRate(r);
        if (AsioResultPasses(last)) {
          rate = r;
          break;
        }
      }
      if (rate == 0) {
        ASIOSampleRate current = 0;
        if (!AsioResultPasses(driver_->GetSampleRate(&current))) current = 0;
        Notify(NoticeKind::Error, "Check 96000",
               AsioErrorText(last) + kCrLf + RateRefusalText(current));
        ok = false;
      }
    }
    if (ok) {
      ok = AsioCheck(driver_->SetSampleRate(rate), "SetSampleRate " + RateText(rate), notices);
      if (ok) sampleRate_ = static_cast<int>(rate);
      // The rings hold the same seconds at every rate.
      if (ok && env_.rings) env_.rings->SetSampleRate(sampleRate_);
    }

    // 11. The intake may convert from now on; wake-ups left over from an
    // earlier session must not replay an old half-buffer.
    inputReady_.Reset();
    outputConsumed_.Reset();
    if (ok) intakeStop_.store(false, std::memory_order_release);
    outputReadySupported_.store(true);

    // 12. Start, then the input thread.
    if (ok) {
      asioIn_ = std::make_unique<TAsioIn>(inputReady_,
                                          [this] { ProcessHalfBuffer(pendingIndex_.load()); });
      ok = AsioCheck(driver_->Start(), "Start ASIO", notices);
      if (ok) asioIn_->Start();
    }

    // 13. Outcome.
    if (ok) {
      if (withOutput) {
        outFill_->Start();
        outputStarted_ = true;
      }
      audioStarted_ = true;
      runningRate_.store(sampleRate_, std::memory_order_release);
      return true;
    }
    ReleaseSession();
    fallBackToWave_ = true;
    Notify(NoticeKind::Warning, Text(55), Text(53) + kCrLf + kCrLf + Text(54));
    return false;
  } catch (const std::exception&) {
    // 14.
    ReleaseSession();
    Notify(NoticeKind::Warning, Text(59), Text(56) + kCrLf + Text(57) + kCrLf + Text(58));
    return false;
  }
}

void AsioHost::ReleaseSession() {
  runningRate_.store(0, std::memory_order_release);
  intakeStop_.store(true, std::memory_order_release);
  if (asioIn_) asioIn_->TerminateAndWait();
  asioIn_.reset();
  if (outFill_) outFill_->TerminateAndWait();
  outFill_.reset();
  // Destroying the driver stops it and frees its buffers.
  driver_.reset();
  for (auto& block : outBlocks_) {
    block.clear();
    block.shrink_to_fit();
  }
  bufferInfos_.clear();
  audioStarted_ = false;
  outputStarted_ = false;
}

// ---------------------------------------------------------------------------
// Stop

void AsioHost::StopInput(bool reportErrors) {
  // The order matters: the flag turns away new half-buffers, Stop ends the callbacks that could
  // wake the input thread, and only after both waits are the driver's buffers disposed of.
  // `reportErrors` covers the disposal alone; a failing Stop is checked with the notices either
  // way.
  if (audioStarted_ && driver_) {
    intakeStop_.store(true, std::memory_order_release);
    AsioCheck(driver_->Stop(), "Stop ASIO", env_.notices);
    // No half-buffer may be in work when the buffers go.
    if (asioIn_) asioIn_->TerminateAndWait();
    if (outFill_) outFill_->TerminateAndWait();
    const ASIOError disposed = driver_->DisposeBuffers();
    if (reportErrors) AsioCheck(disposed, "Dispose Buffer", env_.notices);
  }
  ReleaseSession();
  // Comes last because a notice may wait for the operator, and by now no audio thread is left
  // running.
  ShowPendingWarnings();
}

// ---------------------------------------------------------------------------
// Pink noise: the output runs inside the driver session; the master stops
// audio, sets the flag and starts audio again.

Status AsioHost::StartOutput(const AudioSettings& s) {
  // With no session running this only records the wish, and the noise begins with the next
  // StartInput. A running session has to be rebuilt, because the output channel belongs to the
  // buffer list fixed at CreateBuffers.
  outputFlag_ = true;
  if (!audioStarted_) return Status();
  StopInput(true);
  return StartInput(s);
}

void AsioHost::StopOutput() {
  // Affects the next start only. The current session plays on, and IsOutputRunning stays true,
  // until the input is stopped.
  outputFlag_ = false;
}

// ---------------------------------------------------------------------------
// Half-buffers and callbacks

void AsioHost::ProcessHalfBuffer(std::int32_t index) {
  if (index < 0 || index > 1 || intakeStop_.load(std::memory_order_acquire)) return;
  if (sessionOutput_) {
    const TASIOBufferInfo& out = bufferInfos_.back();
    if (out.isInput == ASIOFalse && out.buffers[index] != nullptr && outputBlockBytes_ > 0) {
      // The acquire pairs with the release store in RefillOutput: once Ready is seen, the whole
      // block is visible.
      const bool ready =
          outBlockState_[nextBlock_].load(std::memory_order_acquire) == kOutBlockReady;
      if (ready) {
        std::memcpy(out.buffers[index], outBlocks_[nextBlock_].data(),
                    static_cast<std::size_t>(outputBlockBytes_));
      } else {
        // The fill thread is still writing this block (it woke late): a
        // period of silence, never a half-written block.
        std::memset(out.buffers[index], 0, static_cast<std::size_t>(outputBlockBytes_));
      }
      // The first result that does not pass ends these calls for the rest of the session.
      if (outputReadySupported_.load(std::memory_order_relaxed) &&
          !AsioResultPasses(driver_->OutputReady())) {
        outputReadySupported_.store(false, std::memory_order_relaxed);
      }
      // After a period of silence nextBlock_ stays put, so the same block is tried again and no
      // noise is skipped. Otherwise the turn goes 0, 1, 0. lastPlayedBlock_ is stored before the
      // event wakes the fill thread, which takes its refill order from it.
      if (ready) {
        lastPlayedBlock_.store(nextBlock_, std::memory_order_relaxed);
        outBlockState_[nextBlock_].store(kOutBlockPlayed, std::memory_order_release);
        outputConsumed_.Set();
        nextBlock_ = 1 - nextBlock_;
      }
    }
  }
  if (env_.intake == nullptr) return;
  const void* meas = bufferInfos_[0].buffers[index];
  const void* ref = twoInputs_ ? bufferInfos_[1].buffers[index] : nullptr;
  env_.intake->ConvertAsioBlock(inputType_, meas, ref, bufferSize_);
}

// Body of the fill thread, woken through outputConsumed_ after a block was played.
void AsioHost::RefillOutput() {
  if (env_.pink == nullptr || !IsSupportedOutType(outputType_)) return;
  // Both blocks may wait when this thread woke late; the older one is
  // played next, so it takes the noise first.
  const std::int32_t newest = lastPlayedBlock_.load(std::memory_order_relaxed);
  // If block 0 and then block 1 were played, newest is 1 and the order is 0, 1, matching
  // nextBlock_, which is back at 0.
  for (const std::int32_t block : {1 - newest, newest}) {
    // A block that is still Ready belongs to the playing side, which may be copying it at this
    // moment.
    if (outBlockState_[block].load(std::memory_order_acquire) != kOutBlockPlayed) continue;
    env_.pink->FillBlock(static_cast<OutSampleType>(outputType_), outBlocks_[block].data(),
                         bufferSize_, 1);
    outBlockState_[block].store(kOutBlockReady, std::memory_order_release);
  }
}

void AsioHost::bufferSwitch(std::int32_t index, ASIOBool directProcess) {
  if (directProcess == ASIOTrue) {
    ProcessHalfBuffer(index);
  } else {
    // The index is stored before the event is set, so the woken thread finds it. There is a single
    // slot: if two switches arrive before the thread wakes, only the later half is processed.
    pendingIndex_.store(index, std::memory_order_release);
    inputReady_.Set();
  }
}

void AsioHost::sampleRateDidChange(ASIOSampleRate /*rate*/) {
  ASIOSampleRate current = 0;
  if (driver_) driver_->GetSampleRate(&current);
  // The rate the input runs at is no change (before a start: 48,000).
  const int running = runningRate_.load(std::memory_order_acquire);
  if (current == (running > 0 ? running : 48000.0)) return;
  if (env_.poster != nullptr) env_.poster->Post(kCmdStopAudioInput, 0);
  // The warning waits for the main thread; the driver thread must not wait
  // for the operator.
  pendingRateWarning_.store(current > 0 ? static_cast<std::int64_t>(current) : -1);
}

std::int32_t AsioHost::asioMessage(std::int32_t selector, std::int32_t value) {
  switch (selector) {
    case kAsioSelectorSupported:
      return (value == 2 || value == 3 || value == 4 || value == 6 || value == 7 || value == 9) ? 1
                                                                                                : 0;
    case kAsioEngineVersion:
      return 2;
    case kAsioResetRequest:
      // Only posted, because handling a reset destroys the driver, which cannot be done from
      // inside its own callback. HandleResetRequest does the work on the main thread.
      if (env_.poster != nullptr) env_.poster->Post(static_cast<int>(kAsioResetMessage), 0);
      return 1;
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
      return 1;
    default:
      return 0;
  }
}

void AsioHost::ShowPendingWarnings() {
  // The exchange reads and clears in one step, so a warning is shown once and one stored by a
  // driver thread meanwhile is not lost.
  const std::int64_t rate = pendingRateWarning_.exchange(0);
  if (rate == 0) return;
  Notify(NoticeKind::Warning, Text(101),
         Text(712) + (rate > 0 ? std::to_string(rate) : std::string("?")) + " " + Text(713) +
             kCrLf + Text(714));
}

AsioResetAction AsioHost::HandleResetRequest(const std::function<void()>& stopAudio,
                                             const std::function<void()>& startAudio) {
  if (!driver_ || !audioStarted_) return AsioResetAction::None;
  // The rate has to be read before the stop, as StopInput destroys the driver.
  ASIOSampleRate rate = 0;
  const bool rateRead = AsioResultPasses(driver_->GetSampleRate(&rate));
  if (stopAudio) {
    stopAudio();
  } else {
    StopInput(true);
  }
  // 44,100 and 48,000 restart; 32,000, exactly 40,000 or an unreadable rate count as a lost
  // device. Audio is already stopped in either case, and without `startAudio` the caller has to
  // restart it on seeing Restart.
  if (rateRead && rate > 40000.0) {
    if (startAudio) startAudio();
    return AsioResetAction::Restart;
  }
  if (env_.poster != nullptr) env_.poster->Post(kCmdDeviceLost, kArgDeviceNotResponding);
  return AsioResetAction::DeviceLost;
}

void AsioHost::BufferSwitchThunk(void* ctx, std::int32_t index, ASIOBool directProcess) {
  static_cast<AsioHost*>(ctx)->bufferSwitch(index, directProcess);
}

TASIOTime* AsioHost::BufferSwitchTimeInfoThunk(void* ctx, TASIOTime* params, std::int32_t index,
                                               ASIOBool directProcess) {
  // Both forms of the switch callback end in the same bufferSwitch; the time record is not read
  // and goes back unchanged.
  static_cast<AsioHost*>(ctx)->bufferSwitch(index, directProcess);
  return params;
}

void AsioHost::SampleRateDidChangeThunk(void* ctx, ASIOSampleRate rate) {
  static_cast<AsioHost*>(ctx)->sampleRateDidChange(rate);
}

std::int32_t AsioHost::AsioMessageThunk(void* ctx, std::int32_t selector, std::int32_t value,
                                        void* /*message*/, double* /*opt*/) {
  return static_cast<AsioHost*>(ctx)->asioMessage(selector, value);
}

}  // namespace sv
