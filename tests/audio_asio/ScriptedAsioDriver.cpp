/*
 * Stands in for an ASIO driver so that a host can be tested without audio hardware. Driver calls
 * are logged by Scripted(), which returns the script's result for that key or a fallback;
 * OutputReady() is only counted. The test supplies the clock: once CreateBuffers() has stored the
 * callbacks, Switch() fills the input halves and calls the host directly. The provider creates
 * drivers by clsid, and both classes share its current_ pointer, so the provider must outlive its
 * drivers.
 */
#include "tests/audio_asio/ScriptedAsioDriver.h"

#include <fmt/format.h>

#include <cstring>

#include "audio/TOpenASIO.h"

namespace sv::testing {

ScriptedAsioDriver::ScriptedAsioDriver(AsioScript script, ScriptedAsioProvider* owner)
    : script_(std::move(script)), owner_(owner) {
  owner_->current_ = this;
}

ScriptedAsioDriver::~ScriptedAsioDriver() {
  // A newer driver may have registered itself before this one dies, and its pointer must survive.
  if (owner_->current_ == this) owner_->current_ = nullptr;
}

// The key must match a results entry exactly. The mutex guards only the log; script_ is read
// without it, so changes through script() must not overlap driver calls.
ASIOError ScriptedAsioDriver::Scripted(const std::string& call, ASIOError fallback) {
  {
    std::lock_guard lock(callsMutex_);
    calls_.push_back(call);
  }
  const auto it = script_.results.find(call);
  return it != script_.results.end() ? it->second : fallback;
}

std::vector<std::string> ScriptedAsioDriver::Calls() const {
  std::lock_guard lock(callsMutex_);
  return calls_;
}

ASIOBool ScriptedAsioDriver::Init(void*) {
  Scripted("Init");
  // Only initOk decides here; a results entry for "Init" has no effect.
  return script_.initOk ? ASIOTrue : ASIOFalse;
}

ASIOError ScriptedAsioDriver::Start() {
  const ASIOError r = Scripted("Start");
  if (AsioResultPasses(r)) running_ = true;
  return r;
}

ASIOError ScriptedAsioDriver::Stop() {
  // Cleared before the result is known, so running() is false even after a scripted Stop failure.
  running_ = false;
  return Scripted("Stop");
}

ASIOError ScriptedAsioDriver::GetChannels(std::int32_t* numIn, std::int32_t* numOut) {
  *numIn = script_.numIn;
  *numOut = script_.numOut;
  return Scripted("GetChannels");
}

// The sizes are written even when the scripted result is a failure. In ASIO a granularity of -1
// means powers of two, so the default script offers 64, 128 and so on up to 2048.
ASIOError ScriptedAsioDriver::GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize,
                                            std::int32_t* preferred, std::int32_t* granularity) {
  *minSize = script_.minSize;
  *maxSize = script_.maxSize;
  *preferred = script_.preferred;
  *granularity = -1;
  return Scripted("GetBufferSize");
}

ASIOError ScriptedAsioDriver::CanSampleRate(ASIOSampleRate rate) {
  // The key drops the fraction, so 44100.0 is looked up as "CanSampleRate 44100". A results entry
  // wins over the rates set, which is compared as exact doubles.
  return Scripted(fmt::format("CanSampleRate {}", static_cast<long>(rate)),
                  script_.rates.count(rate) != 0 ? ASE_OK : ASE_NoClock);
}

ASIOError ScriptedAsioDriver::GetSampleRate(ASIOSampleRate* rate) {
  *rate = script_.currentRate;
  return Scripted("GetSampleRate");
}

ASIOError ScriptedAsioDriver::SetSampleRate(ASIOSampleRate rate) {
  const ASIOError r = Scripted("SetSampleRate");
  if (AsioResultPasses(r)) setRate_ = rate;
  return r;
}

ASIOError ScriptedAsioDriver::GetChannelInfo(TASIOChannelInfo* info) {
  const bool in = info->isInput != ASIOFalse;
  const std::string key = fmt::format("GetChannelInfo {} {}", in ? "in" : "out", info->channel);
  // With numIn = 2, input channels 0 and 1 are valid and 2 yields ASE_InvalidParameter, unless
  // results has an entry for that key.
  if (info->channel < 0 || info->channel >= (in ? script_.numIn : script_.numOut)) {
    return Scripted(key, ASE_InvalidParameter);
  }
  info->vType = in ? script_.inputType : script_.outputType;
  const std::string name = fmt::format("{} {}", in ? "Input" : "Output", info->channel + 1);
  std::memset(info->name, 0, sizeof info->name);
  // The copy stops one byte short of the zeroed array, so the name stays terminated.
  std::strncpy(info->name, name.c_str(), sizeof info->name - 1);
  return Scripted(key);
}

ASIOError ScriptedAsioDriver::CreateBuffers(TASIOBufferInfo* infos, std::int32_t num,
                                            std::int32_t size, const TASIOCallbacks* callbacks) {
  const ASIOError r = Scripted("CreateBuffers");
  // A scripted failure leaves earlier buffers and callbacks as they were.
  if (!AsioResultPasses(r)) return r;
  bufferSize_ = size;
  callbacks_ = *callbacks;
  storage_.clear();
  infos_.clear();
  for (std::int32_t i = 0; i < num; ++i) {
    const std::int32_t type = infos[i].isInput ? script_.inputType : script_.outputType;
    const int bytes = AsioBytesPerSample(type) * size;
    for (int h = 0; h < 2; ++h) {
      storage_.emplace_back(static_cast<std::size_t>(bytes), 0);
      infos[i].buffers[h] = storage_.back().data();
    }
  }
  // The vectors' heap blocks stay where they are when the outer vector grows.
  for (std::int32_t i = 0; i < num; ++i) {
    // Blocks lie two per channel: entry 3 gets storage_[6] and storage_[7].
    infos[i].buffers[0] = storage_[2 * i].data();
    infos[i].buffers[1] = storage_[2 * i + 1].data();
    infos_.push_back(infos[i]);
  }
  return r;
}

ASIOError ScriptedAsioDriver::DisposeBuffers() {
  // The memory goes before the result is known, so the host's buffer pointers are invalid even if
  // the scripted result is a failure.
  infos_.clear();
  storage_.clear();
  return Scripted("DisposeBuffers");
}

ASIOError ScriptedAsioDriver::OutputReady() {
  ++outputReadyCalls_;
  const auto it = script_.results.find("OutputReady");
  return it != script_.results.end() ? it->second : ASE_OK;
}

// Needs a successful CreateBuffers() first, because the callbacks are null until then. The host's
// callback runs on the calling thread and has finished when this returns.
std::int32_t ScriptedAsioDriver::Switch() {
  const std::int32_t i = index_;
  std::int64_t start = sample_;
  bool firstInput = true;
  for (const TASIOBufferInfo& info : infos_) {
    if (!info.isInput) continue;
    // Just the first input gets the positive signal; each later one gets it negated.
    const float sign = firstInput ? 1.0f : -1.0f;
    firstInput = false;
    for (std::int32_t k = 0; k < bufferSize_; ++k) {
      const float v = sign * Signal(start + k);
      if (script_.inputType == 3) {
        static_cast<float*>(info.buffers[i])[k] = v;
      } else if (script_.inputType == 16) {
        // Signal() stays within -0.498 to 0.498, so the product fits: 0.498 becomes 16317 after
        // truncation.
        static_cast<std::int16_t*>(info.buffers[i])[k] = static_cast<std::int16_t>(v * 32767.0f);
      }
    }
  }
  sample_ += bufferSize_;
  TASIOTime t;
  // The position is that of the half's first sample. With 1024 samples per half, the third switch
  // from a fresh driver reports 2048 and index 0.
  t.samplePosition = static_cast<double>(start);
  callbacks_.bufferSwitchTimeInfo(callbacks_.context, &t, i,
                                  script_.directProcess ? ASIOTrue : ASIOFalse);
  index_ = 1 - i;
  return i;
}

std::int32_t ScriptedAsioDriver::Message(std::int32_t selector, std::int32_t value) {
  return callbacks_.asioMessage(callbacks_.context, selector, value, nullptr, nullptr);
}

void ScriptedAsioDriver::RateChanged(double rate) {
  // Set before the callback, so a host that calls GetSampleRate() from inside it already gets the
  // new rate.
  script_.currentRate = rate;
  callbacks_.sampleRateDidChange(callbacks_.context, rate);
}

void ScriptedAsioProvider::Add(const std::string& name, AsioScript script, bool present) {
  // The position in items_ makes the id, so two drivers with the same name still differ: "test:0",
  // "test:1".
  const std::string id = fmt::format("test:{}", items_.size());
  items_.push_back(Item{TAsioDriverEntry{id, name, "/scripted/" + id}, std::move(script), present});
}

std::vector<TAsioDriverEntry> ScriptedAsioProvider::Installed() {
  std::vector<TAsioDriverEntry> out;
  for (const Item& i : items_) out.push_back(i.entry);
  return out;
}

bool ScriptedAsioProvider::Usable(const TAsioDriverEntry& entry) {
  for (const Item& i : items_) {
    if (i.entry.clsid == entry.clsid) return i.present;
  }
  return false;
}

// Each driver gets its own copy of the script, so edits through script() don't reach drivers
// created later. `present` is not checked here, and an unknown clsid gives null.
std::unique_ptr<AsioDriver> ScriptedAsioProvider::Create(const TAsioDriverEntry& entry) {
  for (const Item& i : items_) {
    if (i.entry.clsid == entry.clsid) {
      ++created_;
      return std::make_unique<ScriptedAsioDriver>(i.script, this);
    }
  }
  return nullptr;
}

}  // namespace sv::testing
