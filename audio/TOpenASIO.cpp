/*
 * Puts a null check in front of an ASIO driver and turns driver results into text for the
 * operator. Each forwarding call tests the owned pointer and passes the driver's own result
 * through unchanged, so callers need no check of their own. The open and stop steps hand such
 * results to AsioCheck(), which decides whether to go on.
 */
#include "audio/TOpenASIO.h"

#include <fmt/format.h>

#include "platform/OperatorNotices.h"

namespace sv {

std::string AsioErrorText(ASIOError result) {
  switch (result) {
    case ASE_OK:
      return "Success";
    case ASE_SUCCESS:
      return "SUCCESS (Futurecall)";
    case ASE_NotPresent:
      return "Hardware input or output is not present or available.";
    case ASE_HWMalfunction:
      return "Hardware is malfunctioning.";
    case ASE_InvalidParameter:
      return "Input parameter invalid.";
    case ASE_InvalidMode:
      return "Hardware is in a bad mode or used in a bad mode.";
    case ASE_SPNotAdvancing:
      return "Hardware is not running when sample position is inquired.";
    case ASE_NoClock:
      return "Sample clock or rate cannot be determined or is not present.";
    case ASE_NoMemory:
      return "Not enough memory for completing the request.";
    default:
      // The number is kept in the text, as a driver may return codes outside the table.
      return fmt::format("Unknow ASIO Error, ID: {}", result);
  }
}

bool AsioCheck(ASIOError result, const std::string& step, OperatorNotices* notices) {
  // Both passing codes leave without a notice, so a caller can chain steps and stop at the first
  // false.
  if (AsioResultPasses(result)) return true;
  if (notices != nullptr) notices->Notify(NoticeKind::Error, step, AsioErrorText(result));
  return false;
}

// The size is the space one sample takes in a buffer: type 17 takes 3 bytes, so 512 samples need
// 1,536. The caller must test for 0 before dividing by the result or sizing a buffer with it.
int AsioBytesPerSample(std::int32_t vType) {
  switch (vType) {
    case 0:
    case 16:
      return 2;
    case 1:
    case 17:
      return 3;
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 18:
    case 19:
    case 24:
    case 25:
    case 26:
    case 27:
      return 4;
    case 4:
    case 20:
      return 8;
    case 32:
    case 33:
    case 40:
      return 1;
    default:
      return 0;
  }
}

ASIOBool TOpenASIO::Init(void* sysHandle) {
  // Init() reports a truth value and not an error code, so a missing driver is ASIOFalse here, and
  // InitError() then gives an empty text.
  return Driver ? Driver->Init(sysHandle) : ASIOFalse;
}
std::string TOpenASIO::InitError() const {
  return Driver ? Driver->InitError() : std::string();
}
ASIOError TOpenASIO::Start() {
  return Driver ? Driver->Start() : ASE_NotPresent;
}
ASIOError TOpenASIO::Stop() {
  return Driver ? Driver->Stop() : ASE_NotPresent;
}
ASIOError TOpenASIO::GetChannels(std::int32_t* numInputChannels, std::int32_t* numOutputChannels) {
  // Without a driver the output arguments stay untouched; read them only after a passing result.
  return Driver ? Driver->GetChannels(numInputChannels, numOutputChannels) : ASE_NotPresent;
}
ASIOError TOpenASIO::GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize,
                                   std::int32_t* preferredSize, std::int32_t* granularity) {
  return Driver ? Driver->GetBufferSize(minSize, maxSize, preferredSize, granularity)
                : ASE_NotPresent;
}
ASIOError TOpenASIO::CanSampleRate(ASIOSampleRate rate) {
  return Driver ? Driver->CanSampleRate(rate) : ASE_NotPresent;
}
ASIOError TOpenASIO::GetSampleRate(ASIOSampleRate* rate) {
  return Driver ? Driver->GetSampleRate(rate) : ASE_NotPresent;
}
ASIOError TOpenASIO::SetSampleRate(ASIOSampleRate rate) {
  return Driver ? Driver->SetSampleRate(rate) : ASE_NotPresent;
}
ASIOError TOpenASIO::GetChannelInfo(TASIOChannelInfo* info) {
  return Driver ? Driver->GetChannelInfo(info) : ASE_NotPresent;
}
ASIOError TOpenASIO::CreateBuffers(TASIOBufferInfo* bufferInfos, std::int32_t numChannels,
                                   std::int32_t bufferSize, const TASIOCallbacks* callbacks) {
  return Driver ? Driver->CreateBuffers(bufferInfos, numChannels, bufferSize, callbacks)
                : ASE_NotPresent;
}
ASIOError TOpenASIO::DisposeBuffers() {
  return Driver ? Driver->DisposeBuffers() : ASE_NotPresent;
}
ASIOError TOpenASIO::OutputReady() {
  return Driver ? Driver->OutputReady() : ASE_NotPresent;
}

}  // namespace sv
