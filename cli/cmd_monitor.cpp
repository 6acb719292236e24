// `sv2019-cli monitor --mode wave|asio|wasapi --device D [--cal DB] ...`:
// the live meter without a window, on the same measurement session as the
// program (engine, audio start, records, limits). It prints once per second
// the time, the long-window Leq so far, the short-term Leq, the peak level of
// that second and the meter peak (largest sample of that second). With
// --record it records a run as the program does (values, blocks, events,
// crash backup, the saved file, its signature) and prints the head of the
// run's hash chain ("Chain <i>: <hex>") whenever one is published. With
// --mqtt (or the program's festival settings) it publishes to the festival
// view's broker. Ctrl+C or SIGTERM stops cleanly.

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

#include "app/core/FestivalLink.h"
#include "app/core/FestivalSettings.h"
#include "app/core/MeasurementSession.h"
#include "app/core/ProgramFolders.h"
#include "app/core/ProgramSettings.h"
#include "audio/AsioHost.h"
#include "audio/AudioMaster.h"
#include "audio/AudioSettings.h"
#include "cli/CliCommand.h"
#include "cli/CliNumbers.h"
#include "cli/MonitorRemote.h"
#include "cli/RegulationsInput.h"
#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "data/TDaten.h"
#include "data/TSvPreset.h"
#include "data/TSvPresetHandler.h"
#include "engine/SampleRings.h"
#include "engine/TWertCreate.h"
#include "festival/MqttEndpoint.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "platform/OverlaySettingsStore.h"
#include "platform/SettingsStore.h"
#include "platform/SystemClockWatcher.h"
#include "platform/qt/ProgramLock.h"
#include "platform/qt/QtFolderProvider.h"
#include "platform/qt/QtSettingsStore.h"
#include "texts/LangText.h"

namespace {

std::atomic<bool> gStop{false};

extern "C" void OnSignal(int) {
  gStop.store(true);
}

struct MonitorOptions {
  std::string mode;    // empty: "wave" with --device, else the program's audio set-up
  std::string device;  // empty: the device of the program's audio set-up
  std::optional<double> cal;  // default: the program's calibration
  std::optional<double> korrLeq, korrPeak;
  std::string kanal;     // "left" / "right"; default: the program's setting
  double seconds = 0.0;  // 0 = until Ctrl+C
  int interval = 0;      // save interval in seconds; 0 = the program's
  std::string preset;
  std::string record;  // a measurement file or a folder
  std::optional<bool> readOnly;
  std::string settings;  // the program's settings file
  std::string web;       // ADDRESS:PORT of the web display
  std::string artnet;    // IP[:PORT] of the Art-Net node

  std::string weighting;  // "fixed" / "iec"; default: the program's setting
  std::string rules;      // watched live: "all" or ids; empty: the program's option
  std::string rulesFile;  // further rules for --rules

  // The festival view; without --mqtt the program's settings.
  std::string mqtt, mqttPasswordFile, mqttCa, meterId, meterName;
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

// What the monitor's run shows and hears of the session: events go to
// stdout, a lost device and the end window are noted for the loop.
class MonitorView final : public sv::SessionView {
 public:
  void DeviceLost(bool) override { deviceLost = true; }
  void EventAdded(const sv::SpecialEventEntry& e) override {
    fmt::print("# event: {}\n", e.text);
    std::fflush(stdout);
  }
  // As it stands, so that a witness can keep these lines as they are.
  void ChainHeadPublished(const std::string& line) override {
    fmt::print("{}\n", line);
    std::fflush(stdout);
  }
  bool deviceLost = false;
};

void PrintNotice(sv::NoticeKind, const std::string& caption, const std::string& text) {
  std::string flat = text;
  for (char& c : flat)
    if (c == '\r' || c == '\n') c = ' ';
  fmt::print(stderr, "sv2019-cli monitor: {}: {}\n", caption, flat);
}

std::string Level(double v) {
  return std::isfinite(v) ? fmt::format("{:.1f}", v) : std::string("---");
}

// Where the program keeps its settings and files, as the tool sees them.
struct ProgramPlace {
  std::unique_ptr<sv::QtSettingsStore> file;
  std::unique_ptr<sv::OverlaySettingsStore> store;
  sv::ProgramFolders folders;
};

bool OpenProgramPlace(const MonitorOptions& o, ProgramPlace& place) {
  place.file = o.settings.empty() ? std::make_unique<sv::QtSettingsStore>()
                                  : std::make_unique<sv::QtSettingsStore>(o.settings);
  place.store = std::make_unique<sv::OverlaySettingsStore>(*place.file);
  sv::QtFolderProvider provider;
  auto folders = sv::MakeProgramFolders(provider);
  if (!folders) {
    Fail(folders.error());
    return false;
  }
  place.folders = *folders;
  return true;
}

// The options that override the program's settings, written into the
// overlay before the session reads them.
void ApplyOverrides(const MonitorOptions& o, sv::SettingsStore& s) {
  const char* key = sv::kSettingsKey;
  if (!o.kanal.empty()) s.WriteBool(sv::kAudioSettingsKey, "Kanal", o.kanal == "left");
  if (!o.record.empty()) {
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(o.record, ec);
    s.WriteBool(key, "AutoStart", true);
    s.WriteBool(key, "FileName", !folder);
    s.WriteBool(key, "AutoFileName", folder);
    s.WriteString(key, folder ? "Verzeichnis" : "Dateiname", o.record);
    s.WriteBool(key, "OverWritePrompt", false);
    if (o.readOnly) s.WriteBool(key, "MakeReadOnly", *o.readOnly);
  }
}

// The festival view's broker and meter: the options, else the program's
// settings when they switch it on. False (with the message printed) when
// the options are wrong; settings that are wrong are said and measuring
// goes on without the festival view.
bool StartFestival(const MonitorOptions& o, sv::MeasurementSession& session,
                   sv::FestivalLink& link) {
  sv::FestivalChoice c;
  const bool own = !o.mqtt.empty();
  if (own) {
    c = {true, o.mqtt, o.mqttPasswordFile, o.mqttCa, o.meterId, o.meterName};
  } else {
    c = sv::FestivalChoiceOf(session.Settings());
    if (!c.on) return true;
    if (!o.meterId.empty()) c.meterId = o.meterId;
    if (!o.meterName.empty()) c.meterName = o.meterName;
  }
  auto options = sv::PublisherOptionsFor(c, session.Folders().basisPfad);
  if (options) {
    const std::string broker = options->broker.Redacted();
    const std::string id = options->meter.id;
    if (const sv::Status st = link.Apply(*options); st) {
      fmt::print("# festival view: {} as meter \"{}\" (queue {})\n", broker, id,
                 link.Publisher()->QueueFile().string());
      return true;
    } else if (own) {
      Fail(st.error());
      return false;
    }
    return true;
  }
  if (own) {
    Fail(options.error());
    return false;
  }
  fmt::print(stderr,
             "sv2019-cli monitor: the festival view of the program's settings is not used: {}\n",
             options.error());
  return true;
}

void RunMonitor(const MonitorOptions& o) {
  // The options are read: no password stays visible to `ps`.
  sv::festival::HideUrlPasswordsInArgs(sv::cli::RawArgc(), sv::cli::RawArgv());
  if (sv::CurrentLanguage() == sv::kLangNotChosen) sv::SetCurrentLanguage(sv::SystemUiLanguage());
  if (o.device.empty() && !o.mode.empty())
    return Fail("--mode needs --device; without both the program's audio set-up is used");
  const int mode = o.mode == "asio"     ? sv::kModeAsio
                   : o.mode == "wasapi" ? sv::kModeWasapi
                                        : sv::kModeWave;
  std::optional<sv::TSvPreset> preset;
  if (!o.preset.empty()) {
    sv::PresetParse read = sv::ReadPresetFile(o.preset, sv::DefaultPresetPassPhrase());
    if (!read.preset)
      return Fail(fmt::format("\"{}\": {}", o.preset,
                              sv::DescribePresetError(*read.error, sv::kLangEnglish)));
    preset = *read.preset;
  }
  std::optional<std::vector<sv::regulations::Rule>> watched;
  if (!o.rules.empty() || !o.rulesFile.empty()) {
    auto rules = sv::cli::ChooseCommandLineRules(o.rules.empty() ? "all" : o.rules, o.rulesFile);
    if (!rules) {
      fmt::print(stderr, "sv2019-cli monitor: {}\n", rules.error());
      sv::cli::SetExitCode(2);
      return;
    }
    watched = std::move(*rules);
  }

  // A recording writes the crash backups of the program's base folder: it
  // holds the program's own lock, so neither the program nor a second
  // recording monitor writes there at the same time.
  sv::ProgramRunLock runLock;
  if (!o.record.empty()) {
    if (!runLock.TryLock())
      return Fail(
          "the program Sv2019 (or another recording monitor) is running and writes the crash "
          "backups of the same base folder; end it before recording here");
  }

  ProgramPlace place;
  if (!OpenProgramPlace(o, place)) return;
  ApplyOverrides(o, *place.store);
  // Backups a crashed run left behind are secured first, as the program's
  // start does, so a new run cannot overwrite them.
  if (auto offer = sv::PrepareRestoreOffer(place.folders, *place.file, sv::Now(), true);
      offer && !offer->backupFolder.empty()) {
    fmt::print(
        "# the backups of an unfinished run were moved to {}; rebuild it with: sv2019-cli "
        "restore \"{}\" RUN.svm\n",
        offer->backupFolder.string(), offer->backupFolder.string());
    if (!offer->historyProblem.empty())
      fmt::print(stderr, "sv2019-cli monitor: {}\n", offer->historyProblem);
  }

  sv::HeadlessOperator op(PrintNotice);
  MonitorView view;
  sv::QueuedCommandPoster poster;
  sv::MeasurementSession::Parts parts;
  parts.store = place.store.get();
  parts.op = &op;
  parts.view = &view;
  parts.poster = &poster;
  parts.folders = place.folders;
  parts.saveSetup = false;  // the overrides stay the tool's own
  parts.liveAsRunning = true;  // a meter: its browsers and light show the levels
  // The key beside the settings file the monitor reads.
  parts.keyFolder = place.file->Folder();
  parts.signOrigin = sv::signing::SignOrigin::Monitor;
  parts.historyProblem = [](const std::string& text) {
    fmt::print(stderr, "sv2019-cli monitor: {}\n", text);
  };
  sv::MeasurementSession session(parts);

  // Calibration and correction: the program's set-up, unless given here.
  sv::TDaten& setup = session.SetupData();
  if (o.cal) {
    setup.SetCalValVor(*o.cal);
    setup.SetCalTimeVor(sv::Now());
    setup.SetCalValNach(0);
    setup.SetCalTimeNach(0);
    setup.SetRechMax(*o.cal);
  }
  if (o.korrLeq || o.korrPeak) {
    setup.SetKorrLEQ(o.korrLeq.value_or(setup.GetKorrLEQ()));
    setup.SetKorrPeak(o.korrPeak.value_or(setup.GetKorrPeak()));
    setup.SetKorrArt(std::max(0, setup.GetKorrArt()));
    setup.SetKorrTime(sv::Now());
  }
  if (o.interval > 0) setup.SetDrawInterval(o.interval);
  if (preset) {
    session.Presets().SetPreset(sv::TSvPresetHandler::kUserId, *preset);
    session.Presets().SetCurrent(sv::TSvPresetHandler::kUserId);
  }
  session.ValidateCalibration(false);
  if (watched) session.WatchRules(std::move(*watched));
  const bool calibrated = setup.GetCalTimeAktuell() > 0;
  session.SetLevelsReFullScale(!calibrated);
  if (!calibrated) {
    fmt::print(
        "# no calibration: neither --cal nor a calibration of the program. Levels are dB re "
        "full scale, and the web page and the traffic light cannot judge them against the "
        "limits.\n");
  }

  if (!o.device.empty() && !ChooseDevice(session.Audio(), mode, o.device)) return;
  if (!o.weighting.empty()) session.Settings().weighting = o.weighting;
  session.StartAudio();
  if (!session.Audio().IsAudioStarted())
    return Fail(fmt::format(
        "the input \"{}\" did not start; check the device and its format (stereo, 48 kHz)",
        o.device.empty() ? session.Audio().sound_label() : o.device));

  const sv::TSvPreset& p = session.CurrentPreset();
  // Without a calibration the levels are re full scale: the live sets
  // judge nothing then (every state unknown).
  sv::cli::MonitorRemote remote(session.Publisher(), poster);
  if (!o.web.empty()) {
    if (const sv::Status st = remote.StartWeb(o.web); !st) return Fail(st.error());
    fmt::print("# web display on http://{}/ (port {})\n", o.web, remote.WebPort());
  }
  if (!o.artnet.empty()) {
    if (const sv::Status st = remote.StartArtNet(o.artnet); !st) return Fail(st.error());
    fmt::print("# Art-Net: {}\n", remote.ArtNetStatus());
  }
  // What happens to the broker goes to stderr; the queue's overflow is an
  // event of the run as well.
  sv::FestivalLink festival(session, {false, [](const std::string& line) {
                                        fmt::print(stderr, "sv2019-cli monitor: {}\n", line);
                                      }});
  if (!StartFestival(o, session, festival)) return;

  if (!o.record.empty()) {
    if (!calibrated)
      return Fail("a recording needs a calibration: give --cal or calibrate in the program first");
    if (setup.GetKorrArt() < 0) {
      setup.SetKorrArt(0);
      setup.SetKorrTime(sv::Now());
    }
    const auto started = session.StartMeasurement();
    if (started != sv::MeasurementSession::StartResult::Started)
      return Fail(fmt::format("the recording did not start ({}); see the messages above",
                              static_cast<int>(started)));
    fmt::print("# recording to {} (crash backup in {})\n", session.protDaten().GetSaveName(),
               place.folders.basisPfad.string());
  }

  gStop.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
  sv::SystemClockWatcher clockWatcher;
  const bool watching = clockWatcher.Open().ok();

  const int lang = sv::CurrentLanguage();
  const std::string leqLabel = sv::LeqWindowLabel(p.idM1, p.paM1, false, lang);
  const std::string leqKLabel = sv::LeqWindowLabel(p.idM1, -std::abs(p.paM2), false, lang);
  const std::string peakLabel = sv::PeakQuantityName(p.idM3, p.paM3);
  const double offset = calibrated ? session.LeqHeadroom() : 0.0;
  fmt::print("# {}  device: {}  rate: {} Hz  calibration: {}\n", session.Audio().sound_label(),
             o.device, session.Audio().SampleRate(),
             calibrated ? fmt::format("{:.1f} dB", setup.GetMostCurrentCalVal()) : "none");
  fmt::print("# time      {:>12} {:>12} {:>12} {:>12}\n", leqLabel + " so far", leqKLabel,
             peakLabel, "meter peak");
  std::fflush(stdout);

  sv::SampleRings& rings = session.Rings();
  sv::TPeakReader peaks(session.Werte());
  const auto start = std::chrono::steady_clock::now();
  auto next = start + std::chrono::seconds(1);
  sv::SampleRings::RingReader reader;
  rings.Align(reader);
  double samplePeak = 0;
  std::string ended;
  bool stopped = false;
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Everything the engine and the drivers posted, in order, as the main
    // window handles it.
    session.DrainCommands(poster);
    festival.Poll();
    if (watching && clockWatcher.CheckChanged()) session.SystemTimeChanged();
    const bool recording = !o.record.empty();
    if (view.deviceLost) {
      ended = fmt::format("the audio device \"{}\" does not respond", o.device);
      break;
    }
    if (recording && !session.MeasurementRunning()) {
      // The preset's duration ended the run (or the engine did).
      stopped = true;
      break;
    }
    if (!session.Audio().IsAudioStarted()) {
      ended = fmt::format("the audio input \"{}\" stopped", o.device);
      break;
    }
    if (gStop.load()) break;
    // A reader of the measurement ring of its own for the meter peak.
    std::int32_t n = rings.NewSamples(reader);
    const double* meas = rings.MeasRing();
    for (; n > 0; --n) {
      samplePeak = std::max(samplePeak, std::fabs(meas[reader.lastReadPos]));
      reader.lastReadPos = sv::SampleRings::WrapIndex(reader.lastReadPos + 1, reader.length);
    }
    if (std::chrono::steady_clock::now() < next) continue;
    next += std::chrono::seconds(1);
    double leq = NAN, leqK = NAN, peakOffsetDb = 0;
    {
      sv::EngineState& state = session.Engine();
      std::lock_guard<std::mutex> lock(state.engineMutex);
      const sv::LevelSnapshot& s = state.levelSnapshot;
      if (s.leqEnergy > 0 && s.leqFactor > 1e-10) leq = LeqDb(s.leqEnergy / s.leqFactor);
      if (s.leqKEnergy1 > 0) leqK = LeqDb(s.leqKEnergy1);
      peakOffsetDb = s.peakOffsetDb;
    }
    // The largest peak of the second since the monitor's last read.
    double peak1 = 0, peak2 = 0;
    peaks.GetPeak(peak1, peak2);
    const double peak = peak1 > 0 ? 20 * std::log10(peak1) + peakOffsetDb : NAN;
    const double meter = samplePeak > 0 ? 20 * std::log10(samplePeak) + offset : NAN;
    samplePeak = 0;
    fmt::print("{}  {:>12} {:>12} {:>12} {:>12}\n", Clock(), Level(leq), Level(leqK), Level(peak),
               Level(meter));
    std::fflush(stdout);
    if (o.seconds > 0 &&
        std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(o.seconds))
      break;
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);

  // The end of a recorded run: the operator's stop asks nothing here, the
  // end window's "Done" follows at once.
  if (!o.record.empty()) {
    if (session.MeasurementRunning()) {
      op.QueueAnswer(sv::Answer::Yes);
      session.stopMessung(1);
    }
    session.CloseEndWindow(1);
    const sv::MeasurementSession::RunSave& save = session.LastRunSave();
    if (save.saved) {
      for (const auto& copy : session.EmergencyCopies())
        fmt::print("# emergency copy: {}\n", copy.string());
      fmt::print("# saved: {}{}\n", save.file.string(),
                 stopped ? " (the run's duration ended)" : "");
      if (!save.keyNote.empty()) fmt::print(stderr, "sv2019-cli monitor: {}\n", save.keyNote);
      // A file that stays unsigned was reported on stderr (the operator's
      // message above).
      if (!save.sidecar.empty())
        fmt::print("# signed: {} (key id {})\n", save.sidecar.string(), save.keyId);
    } else {
      // The operator's message (on stderr above) says where the run is.
      Fail(save.emergencyCopy.empty()
               ? fmt::format("the run is not saved; its crash backup is in {}",
                             place.folders.basisPfad.string())
               : fmt::format("the run is not saved to {}; it is in the emergency copy {}",
                             save.target.string(), save.emergencyCopy.string()));
    }
  }
  // What the run stored last goes out while the broker takes it, up to 5 s.
  festival.Stop(std::chrono::seconds(5));
  session.Shutdown();
  if (!ended.empty()) {
    fmt::print(stderr, "sv2019-cli monitor: {}\n", ended);
    sv::cli::SetExitCode(1);
  }
}

const sv::cli::CommandRegistration registration{
    "monitor", [](CLI::App& app) {
      auto* cmd =
          app.add_subcommand("monitor", "Live level meter on an audio input, without a window");
      auto o = std::make_shared<MonitorOptions>();
      cmd->add_option("--mode", o->mode,
                      "Audio mode of --device: wave (ALSA, the default), asio (JACK), wasapi "
                      "(PulseAudio)")
          ->check(CLI::IsMember({"wave", "asio", "wasapi"}));
      cmd->add_option("--device", o->device,
                      "Input device: number or identifier as `sv2019-cli devices` lists them "
                      "(asio: driver:channel); default: the mode and device of the program's "
                      "audio set-up");
      cmd->add_option("--cal", o->cal,
                      "Calibration value in dB (the level of a full-scale input); default: the "
                      "program's calibration")
          ->check(sv::cli::FiniteNumber());
      cmd->add_option("--korr-leq", o->korrLeq, "Leq correction factor in dB")
          ->check(sv::cli::FiniteNumber());
      cmd->add_option("--korr-peak", o->korrPeak, "Peak correction factor in dB")
          ->check(sv::cli::FiniteNumber());
      cmd->add_option("--kanal", o->kanal,
                      "Stereo channel of the measurement microphone (wave and core-audio modes)")
          ->check(CLI::IsMember({"left", "right"}));
      cmd->add_option("--seconds", o->seconds, "Stop after this many seconds (default: Ctrl+C)")
          ->check(CLI::NonNegativeNumber);
      cmd->add_option("--preset", o->preset,
                      "Preset file (.sup or .svl); default: the program's current preset");
      cmd->add_option("--interval", o->interval,
                      "Save interval of the recorded values in seconds (default: the program's)")
          ->check(CLI::Range(1, 3600));
      cmd->add_option("--record", o->record,
                      "Record the run into this measurement file, or into a folder with "
                      "automatic names; Ctrl+C or SIGTERM ends and saves it");
      cmd->add_option("--read-only", o->readOnly,
                      "Mark the finished file read-only (default: the program's setting)");
      cmd->add_option("--settings", o->settings,
                      "The program's settings file to read (default: the one the program uses)");
      cmd->add_option("--web", o->web,
                      "Serve the live display to browsers on ADDRESS:PORT (e.g. 0.0.0.0:8080)");
      cmd->add_option("--weighting", o->weighting,
                      "Frequency weighting: fixed (the fixed filters designed for 48 kHz) or iec "
                      "(IEC 61672-1 class 1, designed for the input's rate; always at 96 kHz); "
                      "default: the program's setting")
          ->check(CLI::IsMember({"fixed", "iec"}));
      cmd->add_option("--rules", o->rules,
                      "Watch these regulations live (all, or ids separated by commas; see "
                      "`sv2019-cli judge --help`): the web page shows each criterion's window "
                      "value and the allowance left; default: the program's option "
                      "\"Regulations watched\"");
      cmd->add_option("--rules-file", o->rulesFile,
                      "A JSON file of further rules for --rules (as `judge` reads it)");
      cmd->add_option("--artnet", o->artnet,
                      "Drive an Art-Net traffic light at IP[:PORT] (channels 1-3: green, "
                      "yellow, red by the worst status)");
      cmd->add_option("--mqtt", o->mqtt,
                      "Publish to the festival view's MQTT broker: "
                      "mqtt://[user[:password]@]host:port or mqtts://... (default: the "
                      "program's festival settings, when they are on)");
      cmd->add_option("--mqtt-password-file", o->mqttPasswordFile,
                      "A file whose first line is the broker password (preferred over a "
                      "password in the URL, which `ps` shows)");
      cmd->add_option("--mqtt-ca", o->mqttCa, "CA certificate of the broker for mqtts://");
      cmd->add_option("--meter-id", o->meterId,
                      "The meter's id in the festival view (default: the host name)");
      cmd->add_option("--meter-name", o->meterName,
                      "The name the festival page shows (default: the id)");
      cmd->callback([o] { RunMonitor(*o); });
    }};

}  // namespace
