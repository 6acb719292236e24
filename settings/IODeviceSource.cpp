#include "settings/IODeviceSource.h"

#include <fmt/format.h>

#include <cstring>

#include "audio/TOpenASIO.h"
#include "platform/CommandCodes.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Hint descriptions come in two lines (card, then device).
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string RateText(double rate) {
  if (rate > 0 && rate < 1e9 && rate == static_cast<double>(static_cast<long long>(rate)))
    return fmt::format("{}", static_cast<long long>(rate));
  return fmt::format("{}", rate);
}

bool German() {
  return CurrentLanguage() == kLangGerman;
}

std::string GoneText(const std::string& driver) {
  return German() ? fmt::format("Das ASIO-Gerät \"{}\" ist nicht mehr vorhanden.", driver)
                  : fmt::format("The ASIO device \"{}\" is gone.", driver);
}

std::string CannotOpenText(const std::string& driver, const std::string& why) {
  return German() ? fmt::format(
                        "Das ASIO-Gerät \"{}\" lässt sich nicht öffnen: {}\r\nBitte "
                        "prüfen Sie, ob sein Server läuft.",
                        driver, why)
                  : fmt::format(
                        "The ASIO device \"{}\" cannot be opened: {}\r\nPlease check "
                        "that its server is running.",
                        driver, why);
}

}  // namespace

SystemIODeviceSource::SystemIODeviceSource(TWasAudio* was, MainCommandPoster* poster,
                                           std::vector<AsioDriverProvider*> providers)
    : was_(was), poster_(poster), providers_(std::move(providers)) {}

std::vector<AsioDriverProvider*> SystemIODeviceSource::Providers() const {
  return providers_.empty() ? SystemAsioDriverProviders() : providers_;
}

std::vector<AudioDeviceInfo> SystemIODeviceSource::WaveDevices(bool input, const WaveFormat& fmt) {
  std::vector<AudioDeviceInfo> out;
  const std::vector<WaveDevice> all = ListWaveDevices(input);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!WaveDeviceAccepts(all[i].name, input, fmt)) continue;
    const std::string desc = OneLine(all[i].description);
    out.push_back(AudioDeviceInfo{static_cast<int>(i), all[i].name,
                                  desc.empty() ? all[i].name : all[i].name + " - " + desc, 2});
  }
  return out;
}

std::vector<std::string> SystemIODeviceSource::WaveNames(bool input) {
  std::vector<std::string> names;
  for (const WaveDevice& d : ListWaveDevices(input)) names.push_back(d.name);
  return names;
}

std::string SystemIODeviceSource::WaveDefault(bool /*input*/) {
  // ALSA's "default" PCM is the device every other program of the desktop
  // uses (the sound server's plug-in, or the first card): a fresh set-up
  // starts there, not on the first hint ("null").
  return "default";
}

std::vector<std::string> SystemIODeviceSource::AsioDrivers() {
  TAsioDriverList list(Providers());
  list.Build();
  std::vector<std::string> names;
  for (const TAsioDriverEntry& e : list.Entries()) names.push_back(e.name);
  return names;
}

Result<IODeviceSource::AsioChannels> SystemIODeviceSource::AsioChannelsOf(
    const std::string& driver) {
  TAsioDriverList list(Providers());
  list.Build();
  const int index = list.Find(driver);
  if (index < 0) return Result<AsioChannels>::Fail(GoneText(driver));
  // "Create ASIO Device Change": the driver lives only while its channels are read.
  TOpenASIO drv(list.CreateDriver(index));
  if (!drv.HasDriver() || drv.Init(nullptr) == ASIOFalse)
    return Result<AsioChannels>::Fail(CannotOpenText(driver, drv.InitError()));
  std::int32_t numIn = 0, numOut = 0;
  const ASIOError r = drv.GetChannels(&numIn, &numOut);
  if (!AsioResultPasses(r))
    return Result<AsioChannels>::Fail(
        German()
            ? fmt::format("Das ASIO-Gerät \"{}\" nennt keine Kanäle: {}", driver, AsioErrorText(r))
            : fmt::format("The ASIO device \"{}\" lists no channels: {}", driver,
                          AsioErrorText(r)));
  AsioChannels ch;
  for (int side = 0; side < 2; ++side) {
    const bool input = side == 0;
    const std::int32_t n = input ? numIn : numOut;
    for (std::int32_t i = 0; i < n; ++i) {
      TASIOChannelInfo info;
      info.channel = i;
      info.isInput = input ? ASIOTrue : ASIOFalse;
      std::string name;
      if (AsioResultPasses(drv.GetChannelInfo(&info)))
        name.assign(info.name, strnlen(info.name, sizeof info.name));
      (input ? ch.inputs : ch.outputs).push_back(std::move(name));
    }
  }
  return ch;
}

Result<std::string> SystemIODeviceSource::AsioControlPanel(const std::string& driver) {
  TAsioDriverList list(Providers());
  list.Build();
  const int index = list.Find(driver);
  if (index < 0) return Result<std::string>::Fail(GoneText(driver));
  TOpenASIO drv(list.CreateDriver(index));
  if (!drv.HasDriver() || drv.Init(nullptr) == ASIOFalse)
    return Result<std::string>::Fail(CannotOpenText(driver, drv.InitError()));
  // The drivers of this system have no panel of their own: their settings
  // are those the server was started with, shown here.
  ASIOSampleRate rate = 0;
  std::int32_t minSize = 0, maxSize = 0, preferred = 0, granularity = 0, numIn = 0, numOut = 0;
  (void)drv.GetSampleRate(&rate);
  (void)drv.GetBufferSize(&minSize, &maxSize, &preferred, &granularity);
  (void)drv.GetChannels(&numIn, &numOut);
  if (German())
    return fmt::format(
        "{}\r\n\r\nAbtastrate: {} Hz\r\nPuffer: {} Samples\r\nEingänge: {}\r\nAusgänge: {}", driver,
        RateText(rate), preferred, numIn, numOut);
  return fmt::format(
      "{}\r\n\r\nSample rate: {} Hz\r\nBuffer: {} frames\r\nInputs: {}\r\nOutputs: {}", driver,
      RateText(rate), preferred, numIn, numOut);
}

bool SystemIODeviceSource::WasInitialised() {
  if (!was_) return false;
  if (!was_->Initialised()) (void)was_->Init(poster_, true, kCmdInputVolume);
  return was_->Initialised();
}

bool SystemIODeviceSource::WasRescan(bool preferExclusive) {
  if (!was_) return false;
  if (!was_->Initialised()) return was_->Init(poster_, preferExclusive, kCmdInputVolume);
  return was_->Rescan(preferExclusive, true);
}

std::vector<TDeviceInfo> SystemIODeviceSource::WasCaptures() {
  std::vector<TDeviceInfo> out;
  if (!was_) return out;
  for (int i = 0; i < was_->Num_in(); ++i) out.push_back(was_->Get_Info_In(i));
  return out;
}

std::vector<TDeviceInfo> SystemIODeviceSource::WasRenders() {
  std::vector<TDeviceInfo> out;
  if (!was_) return out;
  for (int i = 0; i < was_->Num_out(); ++i) out.push_back(was_->Get_Info_Out(i));
  return out;
}

std::string SystemIODeviceSource::WasDefaultCapture() {
  return was_ ? was_->GetInDefault() : std::string();
}

std::string SystemIODeviceSource::WasDefaultRender() {
  return was_ ? was_->GetOutDefault() : std::string();
}

}  // namespace sv
