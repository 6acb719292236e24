// `sv2019-cli monitor --mode wave|asio|wasapi --device D [--cal DB]
// [--seconds S] [--preset FILE]`: the live meter without a window. Starts
// the input through the program's own audio start, runs the level
// calculation and prints once per second the time, the long-window Leq so
// far, the short-term Leq, the peak level of that second and the meter peak
// (largest sample of that second). Ctrl+C stops cleanly.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/AsioHost.h"
#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "cli/CliCommand.h"
#include "cli/CliNumbers.h"
#include "cli/MonitorRemote.h"
#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "data/TSvPreset.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace {

std::atomic<bool> gStop{false};

extern "C" void OnSignal(int) {
  gStop.store(true);
}

struct MonitorOptions {
  std::string mode = "wave";
  std::string device;
  double cal = 0.0;
  double seconds = 0.0;  // 0 = until Ctrl+C
  std::string preset;
  std::string web;     // ADDRESS:PORT of the web display
  std::string artnet;  // IP[:PORT] of the Art-Net node
};

void Fail(const std::string& message) {
  fmt::print(stderr, "sv2019-cli monitor: {}\n", message);
  sv::cli::SetExitCode(1);
}

const char* ModeName(int mode) {
  return mode == sv::kModeWave ? "wave" : mode == sv::kModeAsio ? "ASIO" : "core-audio";
}

// Applies the --device choice to the settings of the mode; false (with the
// message printed) when the device is unknown or its number cannot be read.
bool ChooseDevice(sv::AudioMaster& master, int mode, const std::string& device) {
  sv::AudioBackend* b = master.Backend(mode);
  if (!b) {
    Fail("this build has no backend for that audio mode");
    return false;
  }
  const auto inputs = b->InputDevices();
  sv::AudioSettings& s = master.Settings();
  s.IOMode = mode;
  if (mode == sv::kModeWave || mode == sv::kModeWasapi) {
    // An identifier first, then a position in the list.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < inputs.size() && !chosen; ++i) {
      if (inputs[i].id == device) chosen = i;
    }
    if (!chosen && sv::cli::IsDigits(device)) {
      chosen = sv::cli::ParseWholeNumber<std::size_t>(device, 0, inputs.size() - 1);
      if (!chosen || inputs.empty()) {
        Fail(
            fmt::format("--device {}: there is no {} input device with that number ({}); list "
                        "them with `sv2019-cli devices`",
                        device, ModeName(mode),
                        inputs.empty() ? std::string("none is available")
                                       : fmt::format("0 to {}", inputs.size() - 1)));
        return false;
      }
    }
    if (chosen) {
      if (mode == sv::kModeWave)
        s.waveID = static_cast<std::int64_t>(*chosen);
      else
        s.wasIn = inputs[*chosen].id;
      return true;
    }
  } else if (mode == sv::kModeAsio) {
    // "driver:channel", "driver" (channel 0) or a channel number of the first driver.
    std::string driver = device;
    std::string channelText;
    const auto colon = device.rfind(':');
    if (colon != std::string::npos && sv::cli::IsDigits(device.substr(colon + 1))) {
      driver = device.substr(0, colon);
      channelText = device.substr(colon + 1);
    } else if (sv::cli::IsDigits(device)) {
      driver.clear();
      channelText = device;
    }
    int channel = 0;
    if (!channelText.empty()) {
      const auto n =
          sv::cli::ParseWholeNumber<int>(channelText, 0, std::numeric_limits<int>::max());
      if (!n) {
        Fail(
            fmt::format("--device {}: the channel number {} is out of range; list the channels "
                        "with `sv2019-cli devices`",
                        device, channelText));
        return false;
      }
      channel = *n;
    }
    for (const auto& d : inputs) {
      if ((driver.empty() || d.id == driver) && d.number == channel) {
        s.ASIODeviceName = d.id;
        s.ASIOInputID = d.number;
        s.ASIOInputIDV = -1;
        s.ASIOOutputID = 0;
        return true;
      }
    }
  }
  Fail(fmt::format("no {} input device \"{}\"; list them with `sv2019-cli devices`", ModeName(mode),
                   device));
  return false;
}

double LeqDb(double e) {
  return e > 0 ? sv::kExchangeDivisor * std::log10(e) : 0.0;
}

std::string Clock() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// What the drivers posted that ends the monitor's run, as the reason to
// print; empty while it goes on. A driver reset ends the run as a lost
// device does: the restart that follows begins the level calculation
// afresh, so the levels "so far" would silently start again from nothing.
std::string EndOfRun(sv::QueuedCommandPoster& poster, sv::AudioMaster& master,
                     const std::string& device) {
  for (const sv::MainCommand& c : poster.TakeAll()) {
    if (c.code == static_cast<int>(sv::kAsioResetMessage)) {
      const sv::AsioResetAction action = master.HandleAsioResetRequest();
      if (action == sv::AsioResetAction::None) continue;  // nothing was running
      if (action == sv::AsioResetAction::DeviceLost)
        return fmt::format("the audio device \"{}\" does not respond", device);
      return fmt::format(
          "the audio device \"{}\" was reset by its driver (a changed period, repeated "
          "dropouts or a restarted server); the measurement ended there, as for a lost device",
          device);
    }
    if (c.code == sv::kCmdDeviceLost)
      return fmt::format("the audio device \"{}\" does not respond", device);
  }
  if (!master.IsAudioStarted()) return fmt::format("the audio input \"{}\" stopped", device);
  return {};
}

void RunMonitor(const MonitorOptions& o) {
  if (sv::CurrentLanguage() == sv::kLangNotChosen) sv::SetCurrentLanguage(sv::SystemUiLanguage());
  const int mode = o.mode == "wave"   ? sv::kModeWave
                   : o.mode == "asio" ? sv::kModeAsio
                                      : sv::kModeWasapi;

  sv::TSvPreset preset;
  if (!o.preset.empty()) {
    sv::PresetParse read = sv::ReadPresetFile(o.preset, sv::DefaultPresetPassPhrase());
    if (!read.preset)
      return Fail(fmt::format("\"{}\": {}", o.preset,
                              sv::DescribePresetError(*read.error, sv::kLangEnglish)));
    preset = *read.preset;
  }

  sv::MemorySettingsStore store;  // the operator's stored settings stay untouched
  sv::SampleRings rings;
  sv::SampleIntake intake(rings, nullptr);
  sv::RecordRing recordRing;
  sv::EngineState state;
  sv::ScriptedNotices notices;
  sv::QueuedCommandPoster poster;
  sv::PinkNoise pink;
  sv::TCalcer calcer(rings, &recordRing, state, nullptr);
  // The monitor reads the peak through a reader of its own, as every
  // consumer does, so its once-a-second read takes nothing from others.
  sv::TWertCreate werte(state, calcer.Blocks());

  sv::CalcerParameters p;
  p.leqWeighting = preset.idM1;
  p.leqSamples = sv::CalcerParameters::WindowValues(preset.paM1);
  p.leqKSamples = std::max(1, std::abs(preset.paM2) * 8);
  p.peakWeighting = preset.idM3;
  p.peakWindowSamples = preset.paM3;
  p.leqOffsetDb = o.cal;
  p.peakOffsetDb = o.cal;
  calcer.SetParameters(p);
  calcer.Start();

  sv::AudioMaster::Parts parts;
  parts.store = &store;
  parts.rings = &rings;
  parts.intake = &intake;
  parts.recordRing = &recordRing;
  parts.notices = &notices;
  parts.poster = &poster;
  parts.pink = &pink;
  parts.ResetCalculation = [&calcer] { calcer.ResetCalculation(); };
  sv::AudioMaster master(parts);
  if (!ChooseDevice(master, mode, o.device)) {
    calcer.Terminate();
    return;
  }
  master.SetChannelMode(1);
  if (!master.IsAudioStarted()) {
    std::string why;
    for (const auto& e : notices.Log()) why += fmt::format("\n  {}: {}", e.caption, e.text);
    calcer.Terminate();
    return Fail(
        fmt::format("the input \"{}\" did not start; check the device and its format "
                    "(stereo, 48 kHz){}",
                    o.device, why));
  }
  if (master.SampleRate() != p.samplesPerSecond) {
    p.samplesPerSecond = master.SampleRate();
    calcer.SetParameters(p);
    calcer.ResetCalculation();
  }

  sv::cli::MonitorRemote remote(preset, poster);
  if (!o.web.empty()) {
    if (const sv::Status st = remote.StartWeb(o.web); !st) {
      master.StopAudio(false);
      calcer.Terminate();
      return Fail(st.error());
    }
    fmt::print("# web display on http://{}/ (port {})\n", o.web, remote.WebPort());
  }
  if (!o.artnet.empty()) {
    if (const sv::Status st = remote.StartArtNet(o.artnet); !st) {
      master.StopAudio(false);
      calcer.Terminate();
      return Fail(st.error());
    }
    fmt::print("# Art-Net: {}\n", remote.ArtNetStatus());
  }

  gStop.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);

  const std::string leqLabel =
      sv::LeqWindowLabel(preset.idM1, preset.paM1, false, sv::CurrentLanguage());
  const std::string leqKLabel =
      sv::LeqWindowLabel(preset.idM1, -std::abs(preset.paM2), false, sv::CurrentLanguage());
  const std::string peakLabel = sv::PeakQuantityName(preset.idM3, preset.paM3);
  fmt::print("# {}  device: {}  rate: {} Hz  calibration: {:+.1f} dB\n", master.sound_label(),
             o.device, master.SampleRate(), o.cal);
  fmt::print("# time      {:>12} {:>12} {:>12} {:>12}\n", leqLabel + " so far", leqKLabel,
             peakLabel, "meter peak");
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  auto next = start + std::chrono::seconds(1);
  sv::SampleRings::RingReader reader;
  rings.Align(reader);
  double samplePeak = 0;
  while (!gStop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A reader of the measurement ring of its own for the meter peak.
    std::int32_t n = rings.NewSamples(reader);
    const double* meas = rings.MeasRing();
    for (; n > 0; --n) {
      samplePeak = std::max(samplePeak, std::fabs(meas[reader.lastReadPos]));
      reader.lastReadPos = sv::SampleRings::WrapIndex(reader.lastReadPos + 1);
    }
    if (std::chrono::steady_clock::now() < next) continue;
    next += std::chrono::seconds(1);
    double leq, leqK, peak, leqFactor, peakOffsetDb;
    {
      std::lock_guard<std::mutex> lock(state.engineMutex);
      const sv::LevelSnapshot& s = state.levelSnapshot;
      leq = s.leqEnergy > 1e-6 && s.leqFactor > 1e-10 ? LeqDb(s.leqEnergy / s.leqFactor) : 0.0;
      leqK = LeqDb(s.leqKEnergy1);
      leqFactor = s.leqFactor;
      peakOffsetDb = s.peakOffsetDb;
    }
    // The largest peak of the second since the monitor's last read.
    double peak1 = 0, peak2 = 0;
    werte.GetPeak(peak1, peak2);
    peak = peak1 > 0 ? 20 * std::log10(peak1) + peakOffsetDb : 0.0;
    remote.Update(leq, leqK, peak, leqFactor);
    const double meter = samplePeak > 0 ? 20 * std::log10(samplePeak) + o.cal : 0.0;
    samplePeak = 0;
    fmt::print("{}  {:>12.1f} {:>12.1f} {:>12.1f} {:>12.1f}\n", Clock(), leq, leqK, peak, meter);
    std::fflush(stdout);
    // Handle what the engine and the drivers posted, in order, as the main
    // window would; draining the queue also keeps it from growing over a
    // long run.
    const std::string ended = EndOfRun(poster, master, o.device);
    if (!ended.empty()) {
      fmt::print(stderr, "sv2019-cli monitor: {}\n", ended);
      sv::cli::SetExitCode(1);
      break;
    }
    if (o.seconds > 0 &&
        std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(o.seconds))
      break;
  }
  master.StopAudio(false);
  calcer.Terminate();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

const sv::cli::CommandRegistration registration{
    "monitor", [](CLI::App& app) {
      auto* cmd =
          app.add_subcommand("monitor", "Live level meter on an audio input, without a window");
      auto o = std::make_shared<MonitorOptions>();
      cmd->add_option("--mode", o->mode,
                      "Audio mode: wave (ALSA), asio (JACK), wasapi (PulseAudio)")
          ->check(CLI::IsMember({"wave", "asio", "wasapi"}))
          ->capture_default_str();
      cmd->add_option("--device", o->device,
                      "Input device: number or identifier as `sv2019-cli devices` lists them "
                      "(asio: driver:channel)")
          ->required();
      cmd->add_option("--cal", o->cal, "Calibration value in dB added to every level")
          ->check(sv::cli::FiniteNumber())
          ->capture_default_str();
      cmd->add_option("--seconds", o->seconds, "Stop after this many seconds (default: Ctrl+C)")
          ->check(CLI::NonNegativeNumber);
      cmd->add_option("--preset", o->preset,
                      "Preset file (.sup or .svl) with windows and weightings");
      cmd->add_option("--web", o->web,
                      "Serve the live display to browsers on ADDRESS:PORT (e.g. 0.0.0.0:8080)");
      cmd->add_option("--artnet", o->artnet,
                      "Drive an Art-Net traffic light at IP[:PORT] (channels 1-3: green, "
                      "yellow, red by the worst status)");
      cmd->callback([o] { RunMonitor(*o); });
    }};

}  // namespace
