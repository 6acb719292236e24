#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/AsioDriver.h"
#include "audio/TAsioDriverList.h"

namespace sv::testing {

// What a scripted driver reports and which calls fail.
struct AsioScript {
  std::int32_t minSize = 64;
  std::int32_t maxSize = 2048;
  std::int32_t preferred = 1024;
  std::set<double> rates{48000.0};
  std::int32_t numIn = 2;
  std::int32_t numOut = 2;
  std::int32_t inputType = 3;
  std::int32_t outputType = 3;
  bool directProcess = true;
  bool initOk = true;
  double currentRate = 48000.0;
  // Call -> result. Keys: "GetBufferSize", "GetChannelInfo in 0" (type,
  // channel), "CreateBuffers", "CanSampleRate 48000", "CanSampleRate 44100",
  // "SetSampleRate", "Start", "Stop", "DisposeBuffers", "GetSampleRate",
  // "OutputReady".
  std::map<std::string, ASIOError> results;
};

class ScriptedAsioProvider;

// A driver that does exactly what its script says. The test drives the
// half-buffer switches itself with Switch(), on its own thread, so every
// switch is deterministic.
class ScriptedAsioDriver final : public AsioDriver {
 public:
  ScriptedAsioDriver(AsioScript script, ScriptedAsioProvider* owner);
  ~ScriptedAsioDriver() override;

  ASIOBool Init(void* sysHandle) override;
  std::string InitError() const override { return "scripted driver refuses to start"; }
  ASIOError Start() override;
  ASIOError Stop() override;
  ASIOError GetChannels(std::int32_t* numIn, std::int32_t* numOut) override;
  ASIOError GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize, std::int32_t* preferred,
                          std::int32_t* granularity) override;
  ASIOError CanSampleRate(ASIOSampleRate rate) override;
  ASIOError GetSampleRate(ASIOSampleRate* rate) override;
  ASIOError SetSampleRate(ASIOSampleRate rate) override;
  ASIOError GetChannelInfo(TASIOChannelInfo* info) override;
  ASIOError CreateBuffers(TASIOBufferInfo* infos, std::int32_t num, std::int32_t size,
                          const TASIOCallbacks* callbacks) override;
  ASIOError DisposeBuffers() override;
  ASIOError OutputReady() override;

  // One half-buffer switch: fills the input half-buffers of the current
  // index with the next samples (measurement k: Signal(k), reference:
  // -Signal(k)), calls the host with the script's `directProcess` and
  // advances the index (0, 1, 0 ...). Returns the index used.
  std::int32_t Switch();
  static float Signal(std::int64_t k) { return static_cast<float>((k % 997) - 498) / 1000.0f; }

  // Calls the host's other callbacks as a driver thread would.
  std::int32_t Message(std::int32_t selector, std::int32_t value);
  void RateChanged(double rate);

  std::int32_t bufferSize() const { return bufferSize_; }
  std::vector<TASIOBufferInfo> bufferInfos() const { return infos_; }
  std::vector<std::string> Calls() const;
  int outputReadyCalls() const { return outputReadyCalls_.load(); }
  double setRate() const { return setRate_; }
  bool running() const { return running_; }
  AsioScript& script() { return script_; }

 private:
  ASIOError Scripted(const std::string& call, ASIOError fallback = ASE_OK);

  AsioScript script_;
  ScriptedAsioProvider* owner_;
  mutable std::mutex callsMutex_;
  std::vector<std::string> calls_;
  std::vector<TASIOBufferInfo> infos_;
  std::vector<std::vector<unsigned char>> storage_;
  TASIOCallbacks callbacks_{};
  std::int32_t bufferSize_ = 0;
  std::int32_t index_ = 0;
  std::int64_t sample_ = 0;
  bool running_ = false;
  double setRate_ = 0;
  std::atomic<int> outputReadyCalls_{0};
};

// Installed scripted drivers; a driver that is not `present` stands for an
// entry whose library was removed.
class ScriptedAsioProvider final : public AsioDriverProvider {
 public:
  void Add(const std::string& name, AsioScript script, bool present = true);

  std::vector<TAsioDriverEntry> Installed() override;
  bool Usable(const TAsioDriverEntry& entry) override;
  std::unique_ptr<AsioDriver> Create(const TAsioDriverEntry& entry) override;

  // The driver created last, while it lives.
  ScriptedAsioDriver* current() const { return current_; }
  int created() const { return created_; }

 private:
  friend class ScriptedAsioDriver;
  struct Item {
    TAsioDriverEntry entry;
    AsioScript script;
    bool present;
  };
  std::vector<Item> items_;
  ScriptedAsioDriver* current_ = nullptr;
  int created_ = 0;
};

}  // namespace sv::testing
