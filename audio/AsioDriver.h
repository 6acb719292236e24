#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sv {

// An ASIO-shaped driver interface: the calls the ASIO host makes, with the
// result codes, records and callbacks of the ASIO convention. Drivers are
// plain C++ objects created through a driver provider (TAsioDriverList.h);
// the JACK driver and the scriptable test drivers implement it.

using ASIOError = std::int32_t;
using ASIOBool = std::int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = std::int32_t;

inline constexpr ASIOBool ASIOFalse = 0;
inline constexpr ASIOBool ASIOTrue = 1;

inline constexpr ASIOError ASE_OK = 0;
inline constexpr ASIOError ASE_SUCCESS = 0x3F4847A0;
inline constexpr ASIOError ASE_NotPresent = -1000;
inline constexpr ASIOError ASE_HWMalfunction = -999;
inline constexpr ASIOError ASE_InvalidParameter = -998;
inline constexpr ASIOError ASE_InvalidMode = -997;
inline constexpr ASIOError ASE_SPNotAdvancing = -996;
inline constexpr ASIOError ASE_NoClock = -995;
inline constexpr ASIOError ASE_NoMemory = -994;

// Sample type codes (`vType`) are those of engine/SampleIntake.h (kAsioType*).

// asioMessage selectors.
inline constexpr std::int32_t kAsioSelectorSupported = 1;
inline constexpr std::int32_t kAsioEngineVersion = 2;
inline constexpr std::int32_t kAsioResetRequest = 3;
inline constexpr std::int32_t kAsioBufferSizeChange = 4;
inline constexpr std::int32_t kAsioResyncRequest = 5;
inline constexpr std::int32_t kAsioLatenciesChanged = 6;
inline constexpr std::int32_t kAsioSupportsTimeInfo = 7;
inline constexpr std::int32_t kAsioSupportsTimeCode = 8;
inline constexpr std::int32_t kAsioSupportsInputMonitor = 9;

// One channel's pair of half-buffers, filled in by CreateBuffers.
struct TASIOBufferInfo {
  ASIOBool isInput = ASIOFalse;
  std::int32_t channelNum = 0;
  void* buffers[2] = {nullptr, nullptr};
};

struct TASIOChannelInfo {
  std::int32_t channel = 0;      // in: channel number
  ASIOBool isInput = ASIOFalse;  // in
  ASIOBool isActive = ASIOFalse;
  std::int32_t channelGroup = 0;
  ASIOSampleType vType = 0;
  char name[32] = {};  // zero-terminated
};

struct TASIOTime {
  double samplePosition = 0;  // frames since Start
  double systemTime = 0;      // nanoseconds, steady clock
  ASIOSampleRate sampleRate = 0;
  std::uint32_t flags = 0;
};

// The host's callbacks. The driver calls them on its own thread with the
// context pointer the host put here; they must return quickly.
struct TASIOCallbacks {
  void* context = nullptr;
  void (*bufferSwitch)(void* context, std::int32_t index, ASIOBool directProcess) = nullptr;
  void (*sampleRateDidChange)(void* context, ASIOSampleRate rate) = nullptr;
  std::int32_t (*asioMessage)(void* context, std::int32_t selector, std::int32_t value,
                              void* message, double* opt) = nullptr;
  TASIOTime* (*bufferSwitchTimeInfo)(void* context, TASIOTime* params, std::int32_t index,
                                     ASIOBool directProcess) = nullptr;
};

class AsioDriver {
 public:
  virtual ~AsioDriver() = default;

  // Connects to the device; false when it cannot be used. `sysHandle` is the
  // host's window handle in the ASIO convention and may be null.
  virtual ASIOBool Init(void* sysHandle) = 0;
  // The reason of the last failed Init, for the operator.
  virtual std::string InitError() const = 0;
  virtual ASIOError Start() = 0;
  virtual ASIOError Stop() = 0;
  virtual ASIOError GetChannels(std::int32_t* numInputChannels,
                                std::int32_t* numOutputChannels) = 0;
  virtual ASIOError GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize,
                                  std::int32_t* preferredSize, std::int32_t* granularity) = 0;
  virtual ASIOError CanSampleRate(ASIOSampleRate rate) = 0;
  virtual ASIOError GetSampleRate(ASIOSampleRate* rate) = 0;
  virtual ASIOError SetSampleRate(ASIOSampleRate rate) = 0;
  virtual ASIOError GetChannelInfo(TASIOChannelInfo* info) = 0;
  // Allocates both half-buffers of every listed channel and remembers the
  // callbacks; the driver calls them only between Start and Stop.
  virtual ASIOError CreateBuffers(TASIOBufferInfo* bufferInfos, std::int32_t numChannels,
                                  std::int32_t bufferSize, const TASIOCallbacks* callbacks) = 0;
  virtual ASIOError DisposeBuffers() = 0;
  // The host has filled the output half-buffer of the current switch.
  virtual ASIOError OutputReady() = 0;
};

}  // namespace sv
