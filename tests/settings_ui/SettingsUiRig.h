#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/MeasurementSession.h"
#include "app/core/SessionOperator.h"
#include "audio/AudioMaster.h"
#include "platform/MainCommand.h"
#include "platform/qt/QtSettingsStore.h"
#include "tests/settings_ui/ModalWait.h"
#include "settings/IODeviceSource.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::test {

// Devices as a fixed table: what the dialog lists without any server. Wave
// devices accept a format when their bit depth is listed for it.
class ListedDevices final : public IODeviceSource {
 public:
  struct Wave {
    std::string name;
    bool accepts16 = true;
    bool accepts32 = true;
  };
  std::vector<Wave> waveIn, waveOut;
  std::string defaultWaveIn, defaultWaveOut;  // PCM names of the system's defaults
  std::map<std::string, AsioChannels> asio;  // by driver name, in name order
  bool wasOk = true;
  std::vector<TDeviceInfo> captures, renders;
  std::string defaultCapture, defaultRender;
  int rescans = 0;

  std::vector<AudioDeviceInfo> WaveDevices(bool input, const WaveFormat& fmt) override {
    std::vector<AudioDeviceInfo> out;
    const auto& list = input ? waveIn : waveOut;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (fmt.bitsPerSample == 32 ? list[i].accepts32 : list[i].accepts16)
        out.push_back({static_cast<int>(i), list[i].name, list[i].name, 2});
    return out;
  }
  std::vector<std::string> WaveNames(bool input) override {
    std::vector<std::string> out;
    for (const Wave& w : input ? waveIn : waveOut) out.push_back(w.name);
    return out;
  }
  std::string WaveDefault(bool input) override { return input ? defaultWaveIn : defaultWaveOut; }
  std::vector<std::string> AsioDrivers() override {
    std::vector<std::string> out;
    for (const auto& [name, ch] : asio) out.push_back(name);
    return out;
  }
  Result<AsioChannels> AsioChannelsOf(const std::string& driver) override {
    auto it = asio.find(driver);
    if (it == asio.end()) return Result<AsioChannels>::Fail("gone");
    return it->second;
  }
  Result<std::string> AsioControlPanel(const std::string& driver) override {
    return "panel of " + driver;
  }
  bool WasInitialised() override { return wasOk; }
  bool WasRescan(bool) override {
    ++rescans;
    return wasOk;
  }
  std::vector<TDeviceInfo> WasCaptures() override { return captures; }
  std::vector<TDeviceInfo> WasRenders() override { return renders; }
  std::string WasDefaultCapture() override { return defaultCapture; }
  std::string WasDefaultRender() override { return defaultRender; }
};

// A session on temporary folders whose settings live in a real settings
// file, as the program's; engine threads off.
class FileSession {
 public:
  FileSession() {
    SetCurrentLanguage(kLangEnglish);
    std::filesystem::create_directories(dir_ / "user");
    std::filesystem::create_directories(dir_ / "base");
    Open();
  }
  void Open() {
    session.reset();
    store = std::make_unique<QtSettingsStore>(IniFile().string());
    MeasurementSession::Parts p;
    p.store = store.get();
    p.op = &op;
    p.poster = &poster;
    p.folders.basisPfad = dir_ / "base";
    p.folders.userRoot = dir_.path();
    p.folders.userPfad = dir_ / "user";
    p.folders.shippedPresets = dir_ / "presets";
    p.folders.userPresets = dir_ / "user" / "SV_PRESETS";
    p.folders.defaultDatenDatei = dir_ / "base" / "Default.svm";
    p.engineThreads = false;
    p.saveSetup = false;
    session = std::make_unique<MeasurementSession>(p);
  }
  // Closes the session and the store, as the program ends, and starts again.
  void Restart() {
    session->Audio().StopAudio(false);
    session.reset();
    store.reset();
    Open();
  }
  std::filesystem::path IniFile() const { return dir_ / "Sonvera2019.ini"; }

  ScriptedSessionOperator op;
  QueuedCommandPoster poster;
  std::unique_ptr<QtSettingsStore> store;
  std::unique_ptr<MeasurementSession> session;

 private:
  TempDir dir_;
};

}  // namespace sv::test
