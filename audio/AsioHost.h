#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AsioDriver.h"
#include "audio/AudioBackend.h"
#include "audio/AutoResetEvent.h"
#include "audio/TAsioDriverList.h"
#include "audio/TAsioIn.h"
#include "audio/TOpenASIO.h"
#include "platform/OperatorNotices.h"

namespace sv {

// What the main window does with an ASIO reset request.
enum class AsioResetAction {
  None,        // no driver open or audio not running
  Restart,     // stop audio, then start it again
  DeviceLost,  // stop audio; code 17 with 2 has been posted
};

// The ASIO host: audio mode 1 on the ASIO-shaped driver layer. Opens the
// configured driver with one or two inputs (and the pink-noise output when
// requested), runs the double-buffered callbacks and hands every input
// half-buffer to the ASIO block converter of the intake.
//
// Every public call comes from the main thread. The driver callbacks, the
// input thread `TAsioIn` and the output fill thread `OutFill` only convert
// samples, fill output blocks and post messages.
class AsioHost final : public AudioBackend {
 public:
  // `providers` empty = the drivers this system has (JACK servers).
  explicit AsioHost(const AudioEnvironment& env, std::vector<AsioDriverProvider*> providers = {});
  ~AsioHost() override;
  AsioHost(const AsioHost&) = delete;
  AsioHost& operator=(const AsioHost&) = delete;

  int Mode() const override { return 1; }
  // Every input (output) channel of every listed driver: number = channel
  // number, id = driver name, name = driver name + ": " + channel name.
  std::vector<AudioDeviceInfo> InputDevices() override;
  std::vector<AudioDeviceInfo> OutputDevices() override;
  // Two inputs only when `ASIOInputIDV` >= 0 and differs from `ASIOInputID`.
  bool AllowsTwoInputs(const AudioSettings& s) const override;
  // Nothing to mend: a missing driver is reported by the start itself.
  bool PrepareSettings(AudioSettings& s) override;
  // Open and start. A failed start shows its notices; FallBackToWave() then
  // tells whether the next start must use classic wave input.
  Status StartInput(const AudioSettings& s) override;
  void StopInput(bool reportErrors) override;
  bool IsInputRunning() const override { return audioStarted_; }
  int SampleRate() const override { return sampleRate_; }
  DeviceDescription Describe(const AudioSettings& s, bool running) const override;
  std::string SettingsSummary(const AudioSettings& s, bool measurementRunning,
                              bool outputRunning) const override;
  bool OutputRunsWithInput() const override { return true; }
  void SetOutputRequested(bool on) override { outputFlag_ = on; }
  Status StartOutput(const AudioSettings& s) override;
  void StopOutput() override;
  bool IsOutputRunning() const override { return outputStarted_; }
  // Output blocks filled and waiting to be played (0 to 2); any thread.
  int ReadyOutputBlocks() const {
    int n = 0;
    for (const auto& state : outBlockState_) {
      n += state.load(std::memory_order_acquire) == kOutBlockReady ? 1 : 0;
    }
    return n;
  }

  // True after a start that failed in one of its driver steps: the main
  // window switches to audio mode 0 and wave device 0 for the next start.
  bool FallBackToWave() const { return fallBackToWave_; }

  // The reset request (window message 0x80B2, posted as command code
  // kAsioResetMessage) on the main thread: reads the driver's rate, calls
  // `stopAudio` (the main window's StopAudio with error reports) and then
  // `startAudio` when the rate could be read and is above 40,000; otherwise
  // posts code 17 with 2.
  AsioResetAction HandleResetRequest(const std::function<void()>& stopAudio,
                                     const std::function<void()>& startAudio);

  // Shows the warning a driver thread left for the main thread (a changed
  // sample rate); called by StartInput and StopInput, and by the main window
  // whenever it likes.
  void ShowPendingWarnings();

  // Channel names of the running session.
  const std::string& asioKanalLabel() const { return asioKanalLabel_; }
  const std::string& asioRefKanalLabel() const { return asioRefKanalLabel_; }
  // The open driver (diagnostics and tests), or null.
  AsioDriver* CurrentDriver() const { return driver_ ? driver_->driver() : nullptr; }
  // The half-buffer size of the running session.
  std::int32_t BufferSize() const { return bufferSize_; }

 private:
  static void BufferSwitchThunk(void* ctx, std::int32_t index, ASIOBool directProcess);
  static TASIOTime* BufferSwitchTimeInfoThunk(void* ctx, TASIOTime* params, std::int32_t index,
                                              ASIOBool directProcess);
  static void SampleRateDidChangeThunk(void* ctx, ASIOSampleRate rate);
  static std::int32_t AsioMessageThunk(void* ctx, std::int32_t selector, std::int32_t value,
                                       void* message, double* opt);

  void bufferSwitch(std::int32_t index, ASIOBool directProcess);
  void sampleRateDidChange(ASIOSampleRate rate);
  std::int32_t asioMessage(std::int32_t selector, std::int32_t value);
  void ProcessHalfBuffer(std::int32_t index);
  void RefillOutput();
  bool OpenAndStart(const AudioSettings& s);
  void ReleaseSession();
  std::string Text(int row) const;
  void Notify(NoticeKind kind, const std::string& caption, const std::string& text) const;
  std::vector<AsioDriverProvider*> Providers() const;

  AudioEnvironment env_;
  std::vector<AsioDriverProvider*> providers_;

  // Host state: written on the main thread while the driver is stopped.
  std::unique_ptr<TOpenASIO> driver_;
  std::vector<TASIOBufferInfo> bufferInfos_;
  TASIOCallbacks callbacks_{};
  std::int32_t bufferSize_ = 0;
  std::int32_t inputType_ = 0;
  bool twoInputs_ = false;
  std::int32_t outputType_ = 0;
  std::int32_t outputBlockBytes_ = 0;
  std::vector<unsigned char> outBlocks_[2];
  // Hand-over of each output block between the half-buffer side and the
  // fill thread: only the half-buffer side plays a Ready block and marks it
  // Played (release), only the fill thread refills a Played block and marks
  // it Ready (release). Neither side touches a block the other owns.
  enum OutBlockState : std::int32_t { kOutBlockReady, kOutBlockPlayed };
  std::atomic<std::int32_t> outBlockState_[2] = {kOutBlockReady, kOutBlockReady};
  std::int32_t nextBlock_ = 0;  // owned by whichever thread processes half-buffers
  std::atomic<std::int32_t> lastPlayedBlock_{0};
  std::atomic<bool> outputReadySupported_{true};
  std::atomic<std::int32_t> pendingIndex_{0};
  bool outputFlag_ = false;
  bool sessionOutput_ = false;  // the running session plays the output channel
  std::atomic<bool> intakeStop_{true};
  AutoResetEvent inputReady_;
  AutoResetEvent outputConsumed_;
  std::unique_ptr<TAsioIn> asioIn_;
  std::unique_ptr<OutFill> outFill_;

  bool audioStarted_ = false;
  bool outputStarted_ = false;
  bool fallBackToWave_ = false;
  int sampleRate_ = 48000;
  // The rate of the running input for the driver's rate-change callback; 0
  // while stopped.
  std::atomic<int> runningRate_{0};
  std::string deviceName_;
  std::string asioKanalLabel_;
  std::string asioRefKanalLabel_;

  // A changed rate seen on a driver thread, shown later on the main thread.
  std::atomic<std::int64_t> pendingRateWarning_{0};
};

}  // namespace sv
