// `sv2019-cli analyze AUDIO_FILE [options]`: runs a recording (WAV, FLAC or
// AIFF at 44.1, 48 or 96 kHz) through the level engine with a simulated clock
// and prints the blocks and maxima of the run; optionally writes the run as
// a measurement file.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "app/core/TOfflineAnalysis.h"
#include "cli/CliCommand.h"
#include "cli/CliNumbers.h"
#include "cli/CliSigning.h"
#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "platform/TDateTime.h"
#include "report/WeightingText.h"
#include "texts/LangText.h"

namespace {

struct AnalyzeCliOptions {
  std::string file;
  std::string start;
  std::string calTime;
  std::string preset;
  double cal = 0;
  double korrLeq = 0;
  double korrPeak = 0;
  int interval = 0;
  int channel = 1;
  int refChannel = 0;
  std::string out;
  bool json = false;
  std::string lang;
  std::string weighting = std::string(sv::kWeightingNameFixed);
};

// "YYYY-MM-DDTHH:MM:SS" (month, day and the time fields may have one digit)
// as a local time; nothing for any other text or a date that does not exist.
std::optional<sv::TDateTime> ParseLocalTime(std::string_view s) {
  constexpr char kSeparators[] = {'-', '-', 'T', ':', ':'};
  int f[6] = {};
  std::size_t pos = 0;
  // Reads six digit fields with a fixed separator after each of the first five: "2024-3-5T9:05:00"
  // fills f with 2024, 3, 5, 9, 5, 0. The widths are upper bounds; a longer run of digits fails at
  // the separator check that follows, or for the last field at the end check.
  for (int i = 0; i < 6; ++i) {
    const std::size_t width = i == 0 ? 4 : 2;
    std::size_t end = pos;
    while (end < s.size() && end - pos < width && s[end] >= '0' && s[end] <= '9') ++end;
    const auto n = sv::cli::ParseWholeNumber<int>(s.substr(pos, end - pos), 0, 9999);
    if (!n) return std::nullopt;
    f[i] = *n;
    pos = end;
    if (i < 5) {
      if (pos >= s.size() || s[pos] != kSeparators[i]) return std::nullopt;
      ++pos;
    }
  }
  // Turns away anything after the seconds, such as a "Z" or a fraction.
  if (pos != s.size()) return std::nullopt;
  const auto [y, mo, d, h, mi, se] = f;
  // No lower bounds are needed for the time, because the fields hold digits only and cannot be
  // negative. A leap second (60) is refused.
  if (!sv::IsValidDate(y, mo, d) || h > 23 || mi > 59 || se > 59) return std::nullopt;
  return sv::EncodeDate(y, mo, d) + sv::EncodeTime(h, mi, se);
}

// One decimal, for the text output only; the JSON carries the numbers unrounded.
std::string Level(double v) {
  return fmt::format("{:.1f}", v);
}

// Times for the JSON. A value of 0 or less stands for "no time" and becomes an empty string
// instead of a date. The fixed pattern with English settings keeps the result independent of the
// user's locale.
std::string Iso(sv::TDateTime t) {
  if (t <= 0) return "";
  return sv::FormatDateTimePattern("yyyy-MM-dd'T'HH:mm:ss", t, sv::FormatSettings::English());
}

int RunAnalyze(const AnalyzeCliOptions& o) {
  int language = sv::SystemUiLanguage();
  if (o.lang == "de") language = sv::kLangGerman;
  if (o.lang == "en") language = sv::kLangEnglish;
  sv::SetCurrentLanguage(language);

  sv::AnalysisOptions a;
  a.audioFile = o.file;
  for (const auto& [name, text, target] : {std::tuple{"--start", &o.start, &a.startLocal},
                                           std::tuple{"--cal-time", &o.calTime, &a.calTimeLocal}}) {
    if (text->empty()) continue;
    const auto t = ParseLocalTime(*text);
    if (!t) {
      fmt::print(stderr,
                 "sv2019-cli analyze: {} '{}' is not a local time of the form "
                 "YYYY-MM-DDTHH:MM:SS.\n",
                 name, *text);
      return 2;
    }
    *target = *t;
  }
  if (!o.preset.empty()) {
    const sv::PresetParse parsed = sv::ReadPresetFile(o.preset, sv::DefaultPresetPassPhrase());
    if (!parsed.preset) {
      fmt::print(stderr, "sv2019-cli analyze: the preset '{}' cannot be used: {}\n", o.preset,
                 parsed.error ? sv::DescribePresetError(*parsed.error, language)
                              : std::string("unknown problem"));
      return 2;
    }
    a.preset = *parsed.preset;
  }
  a.calDb = o.cal;
  a.korrLeq = o.korrLeq;
  a.korrPeak = o.korrPeak;
  a.intervalSec = o.interval;
  a.channel = o.channel;
  a.refChannel = o.refChannel;
  a.outFile = o.out;
  a.weighting = sv::ParseWeightingName(o.weighting).value_or(sv::FrequencyWeighting::Fixed);

  const auto began = std::chrono::steady_clock::now();
  auto lastReport = began;
  const auto progress = [&](std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport < std::chrono::seconds(2)) return;
    lastReport = now;
    if (total > 0) {
      fmt::print(stderr, "analyze: {:3.0f}% ({} of {} samples)\n", 100.0 * done / total, done,
                 total);
    } else {
      fmt::print(stderr, "analyze: {} samples\n", done);
    }
  };
  const auto r = sv::AnalyzeRecording(a, progress);
  if (!r) {
    fmt::print(stderr, "sv2019-cli analyze: {}\n", r.error());
    return 1;
  }
  const sv::AnalysisResult& res = *r;
  const sv::FormatSettings fs = sv::FormatSettings::System();
  if (!res.weightingNotice.empty()) fmt::print(stderr, "analyze: {}\n", res.weightingNotice);

  if (o.json) {
    nlohmann::json j;
    j["file"] = o.file;
    j["sampleRate"] = res.sampleRate;
    j["frames"] = res.frames;
    j["start"] = Iso(res.start);
    j["stop"] = Iso(res.stop);
    j["leqLabel"] = res.leqLabel;
    j["peakLabel"] = res.peakLabel;
    j["leqUnit"] = res.leqUnit;
    j["peakUnit"] = res.peakUnit;
    j["weighting"] = std::string(sv::WeightingName(res.weighting.kind));
    j["leqFullA"] = res.leqFullA;
    j["leqFullC"] = res.leqFullC;
    j["leqFullZ"] = res.leqFullZ;
    nlohmann::json blocks = nlohmann::json::array();
    for (const auto& b : res.blocks) {
      blocks.push_back({{"id", b.block.id},
                        {"start", Iso(b.block.start)},
                        {"end", Iso(b.block.ende)},
                        {"leq", b.block.leq},
                        {"peakMax", b.block.dBCMax},
                        {"peakTime", Iso(b.block.maxTime)},
                        {"leqHighTime", Iso(b.block.LeqHighTime)},
                        {"valDif", b.block.valDif},
                        {"complete", b.complete},
                        {"remark", b.block.remark.Utf8()}});
    }
    j["blocks"] = blocks;
    j["maxima"] = {{"peak", res.maxima.maxPeak},
                   {"peakTime", Iso(res.maxima.maxPeakTime)},
                   {"leq", res.maxima.LocalLEQMax},
                   {"leqTime", Iso(res.maxima.LEQMaxTime)},
                   {"leqK", res.maxima.localLEQKmax},
                   {"leqKTime", Iso(res.maxima.LEQKMaxTime)},
                   {"leq120", res.leq120},
                   {"leqFull", res.leqFull},
                   {"lafMax", res.lafMax},
                   {"lasMax", res.lasMax}};
    nlohmann::json events = nlohmann::json::array();
    for (const auto& e : res.events) events.push_back({{"time", Iso(e.time)}, {"text", e.text}});
    j["events"] = events;
    j["values"] = res.values.size();
    if (!o.out.empty()) {
      j["out"] = o.out;
      j["chain"] = sv::cli::BlockChainLines(o.out);
    }
    fmt::print("{}\n", j.dump(2));
  } else {
    const std::vector<std::string> chain =
        o.out.empty() ? std::vector<std::string>() : sv::cli::BlockChainLines(o.out);
    fmt::print("{}: {} Hz, {:.1f} s, {} - {}\n", o.file, res.sampleRate,
               static_cast<double>(res.frames) / res.sampleRate, sv::FormatDateTime(res.start, fs),
               sv::FormatDateTime(res.stop, fs));
    fmt::print("{}\n", sv::WeightingLine(res.weighting, language));
    for (const auto& b : res.blocks) {
      fmt::print("Block {}: {} - {}  {} {} {}  {} max {} {}  {}{}\n", b.block.id,
                 sv::FormatDateTime(b.block.start, fs), sv::FormatLongTime(b.block.ende, fs),
                 res.leqLabel, Level(b.block.leq), res.leqUnit, res.peakLabel,
                 Level(b.block.dBCMax), res.peakUnit, b.block.remark.Utf8(),
                 b.complete ? "" : " (partial)");
      if (const std::size_t k = static_cast<std::size_t>(&b - res.blocks.data()); k < chain.size())
        fmt::print("{}\n", chain[k]);
    }
    fmt::print("Maximum {}: {} {} at {}\n", res.peakLabel, Level(res.maxima.maxPeak), res.peakUnit,
               sv::FormatDateTime(res.maxima.maxPeakTime, fs));
    fmt::print("Maximum {}: {} {} at {}\n", res.leqLabel, Level(res.maxima.LocalLEQMax),
               res.leqUnit, sv::FormatDateTime(res.maxima.LEQMaxTime, fs));
    fmt::print("Maximum short-term Leq: {} {} at {}\n", Level(res.maxima.localLEQKmax), res.leqUnit,
               sv::FormatDateTime(res.maxima.LEQKMaxTime, fs));
    fmt::print("Leq 120 min: {} {}, Leq of the whole run: {} {}\n", Level(res.leq120), res.leqUnit,
               Level(res.leqFull), res.leqUnit);
    fmt::print(
        "Whole run: LAeq {} dB(A), LCeq {} dB(C), LZeq {} dB; LAFmax {} dB(A), LASmax {} "
        "dB(A)\n",
        Level(res.leqFullA), Level(res.leqFullC), Level(res.leqFullZ), Level(res.lafMax),
        Level(res.lasMax));
    for (const auto& e : res.events) {
      fmt::print("Event {}: {}\n", sv::FormatDateTime(e.time, fs), e.text);
    }
    if (!o.out.empty()) fmt::print("Written: {} ({} values)\n", o.out, res.values.size());
  }
  if (!o.out.empty())
    sv::cli::SignWrittenFile(o.out, sv::signing::SignOrigin::OfflineAnalysis,
                             o.json ? stderr : stdout);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  fmt::print(stderr, "analyze: {:.1f} s of audio in {:.2f} s\n",
             static_cast<double>(res.frames) / res.sampleRate, secs);
  return 0;
}

const sv::cli::CommandRegistration registration{
    "analyze", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "analyze",
          "Analyse a recording (WAV, FLAC, AIFF at 44.1, 48 or 96 kHz) as a measurement run");
      auto o = std::make_shared<AnalyzeCliOptions>();
      cmd->add_option("file", o->file, "Audio file")->required();
      cmd->add_option("--start", o->start,
                      "Local time of the first sample, YYYY-MM-DDTHH:MM:SS (default: now)");
      cmd->add_option("--preset", o->preset,
                      "Preset file (.sup or .svl; default: the built-in DIN 15905-5 preset)");
      auto* cal = cmd->add_option("--cal", o->cal,
                                  "Calibration: level of a full-scale input in dB (0 = dBFS); "
                                  "the file records it as the calibration before the run")
                      ->check(sv::cli::FiniteNumber())
                      ->capture_default_str();
      cmd->add_option("--cal-time", o->calTime,
                      "Local time of that calibration, YYYY-MM-DDTHH:MM:SS (default: the start "
                      "of the recording)")
          ->needs(cal);
      cmd->add_option("--korr-leq", o->korrLeq, "Leq correction factor in dB")
          ->check(sv::cli::FiniteNumber())
          ->capture_default_str();
      cmd->add_option("--korr-peak", o->korrPeak, "Peak correction factor in dB")
          ->check(sv::cli::FiniteNumber())
          ->capture_default_str();
      cmd->add_option("--interval", o->interval,
                      "Storing interval in seconds (default: the record's, 60)")
          ->check(CLI::Range(1, 86400));
      cmd->add_option("--channel", o->channel, "Measurement channel (1-based)")
          ->check(CLI::PositiveNumber)
          ->capture_default_str();
      cmd->add_option("--ref-channel", o->refChannel,
                      "Reference microphone channel (1-based); two microphones")
          ->check(CLI::PositiveNumber);
      cmd->add_option("--out", o->out, "Write the run as a measurement file (.svm, version 9)");
      cmd->add_flag("--json", o->json, "Print the summary as JSON");
      cmd->add_option("--weighting", o->weighting,
                      "Frequency weighting: fixed (the fixed filters designed for 48 kHz) or iec "
                      "(IEC 61672-1 class 1, designed for the file's rate; always at 96 kHz)")
          ->check(CLI::IsMember(
              {std::string(sv::kWeightingNameFixed), std::string(sv::kWeightingNameIec)}))
          ->capture_default_str();
      cmd->add_option("--lang", o->lang, "Language of the event texts: de or en")
          ->check(CLI::IsMember({"de", "en"}));
      cmd->callback([o] { sv::cli::SetExitCode(RunAnalyze(*o)); });
    }};

}  // namespace
