#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/AsioDriver.h"

namespace sv {

class OperatorNotices;

// The operator's text for a driver result: the error table, "Success" and
// "SUCCESS (Futurecall)" for the two passing results, "Unknow ASIO Error,
// ID: <n>" for anything else.
std::string AsioErrorText(ASIOError result);

// Results 0 and 0x3F4847A0 pass.
constexpr bool AsioResultPasses(ASIOError result) {
  return result == ASE_OK || result == ASE_SUCCESS;
}

// The result check of the open and stop sequences: a failing result shows
// one error notice (caption = the step name, text = AsioErrorText) and
// returns false. `notices` may be null (nothing is shown).
bool AsioCheck(ASIOError result, const std::string& step, OperatorNotices* notices);

// Bytes per sample of an ASIO sample type; 0 for unknown types.
int AsioBytesPerSample(std::int32_t vType);

// Owns one driver (field `Driver`) and forwards every call to it. Without a
// driver every call returns ASE_NotPresent (Init: false).
class TOpenASIO {
 public:
  explicit TOpenASIO(std::unique_ptr<AsioDriver> driver) : Driver(std::move(driver)) {}

  bool HasDriver() const { return Driver != nullptr; }
  AsioDriver* driver() const { return Driver.get(); }

  ASIOBool Init(void* sysHandle);
  std::string InitError() const;
  ASIOError Start();
  ASIOError Stop();
  ASIOError GetChannels(std::int32_t* numInputChannels, std::int32_t* numOutputChannels);
  ASIOError GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize, std::int32_t* preferredSize,
                          std::int32_t* granularity);
  ASIOError CanSampleRate(ASIOSampleRate rate);
  ASIOError GetSampleRate(ASIOSampleRate* rate);
  ASIOError SetSampleRate(ASIOSampleRate rate);
  ASIOError GetChannelInfo(TASIOChannelInfo* info);
  ASIOError CreateBuffers(TASIOBufferInfo* bufferInfos, std::int32_t numChannels,
                          std::int32_t bufferSize, const TASIOCallbacks* callbacks);
  ASIOError DisposeBuffers();
  ASIOError OutputReady();

 private:
  std::unique_ptr<AsioDriver> Driver;
};

}  // namespace sv
