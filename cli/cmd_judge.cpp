// `sv2019-cli judge FILE [--rules all|ID,ID...] [--rules-file F] [--json]
// [--lang de|en]`: judges a run's history against regulations. FILE is a
// measurement file (its history is beside it) or a history. Exit 0 when
// judged, whatever the verdict; 1 for a file that cannot be judged; 2 for
// bad options or rules.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include <cctype>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/CliCommand.h"
#include "cli/MeasurementFileLoad.h"
#include "data/TDaten.h"
#include "report/CalibrationDrift.h"
#include "cli/RegulationsInput.h"
#include "regulations/BuiltInRules.h"
#include "regulations/VerdictReport.h"
#include "texts/LangText.h"

namespace {

struct JudgeOptions {
  std::string file;
  std::string rules = "din-15905-5";
  std::string rulesFile;
  bool json = false;
  std::string lang;
};

// The measurement file of `file`: itself, or the one its history belongs to
// (the same name with ".svm").
std::optional<std::filesystem::path> MeasurementFileOf(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".sqlite") return file;
  std::error_code ec;
  for (const char* e : {".svm", ".SVM"}) {
    std::filesystem::path p = file;
    p.replace_extension(e);
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

// The verdict on the drift between the calibrations before and after the
// run, from the measurement file; null when there is none to read.
nlohmann::json CalibrationJson(const std::filesystem::path& file, int language) {
  const auto measurement = MeasurementFileOf(file);
  if (!measurement) return nullptr;
  sv::TDaten record;
  if (!sv::cli::LoadMeasurementFile(*measurement, record).ok()) return nullptr;
  const sv::CalibrationDrift drift = sv::JudgeCalibrationDrift(record);
  const sv::FormatSettings fs = language == sv::kLangGerman ? sv::FormatSettings::German()
                                                            : sv::FormatSettings::English();
  return {{"drift_db", drift.driftDb ? nlohmann::json(*drift.driftDb) : nlohmann::json()},
          {"verdict", sv::DriftVerdictName(drift.verdict)},
          {"sentence", sv::DriftSentence(drift, language, fs)}};
}

int RunJudge(const JudgeOptions& o) {
  int language = sv::SystemUiLanguage();
  if (o.lang == "de") language = sv::kLangGerman;
  if (o.lang == "en") language = sv::kLangEnglish;
  const bool german = language == sv::kLangGerman;

  auto rules = sv::cli::ChooseCommandLineRules(o.rules, o.rulesFile);
  if (!rules) {
    fmt::print(stderr, "sv2019-cli judge: {}\n", rules.error());
    return 2;
  }
  auto history = sv::cli::LoadHistoryOf(o.file);
  if (!history) {
    fmt::print(stderr, "sv2019-cli judge: {}\n", history.error());
    return 1;
  }
  const auto verdicts = sv::cli::JudgeHistory(*history, *rules);
  if (o.json) {
    auto doc = sv::regulations::VerdictsJson(o.file, verdicts);
    doc["calibration"] = CalibrationJson(o.file, language);
    fmt::print("{}\n", doc.dump(2));
  } else {
    fmt::print("{}: {}\n", german ? "Verlauf" : "History", history->path.string());
    for (const std::string& line :
         sv::regulations::VerdictLines(verdicts, german, german ? ',' : '.'))
      fmt::print("{}\n", line);
  }
  std::fflush(stdout);
  return 0;
}

const sv::cli::CommandRegistration registration{
    "judge",
    [](CLI::App& app) {
      auto* cmd =
          app.add_subcommand("judge", "Judge a run's second-by-second history against regulations");
      auto o = std::make_shared<JudgeOptions>();
      cmd->add_option("file", o->file,
                      "Measurement file (.svm, its history beside it as .sqlite) or history")
          ->required();
      cmd->add_option("--rules", o->rules, "Rules to judge: all, or ids separated by commas")
          ->capture_default_str();
      cmd->add_option("--rules-file", o->rulesFile,
                      "JSON file of further rules (judged when --rules names them or is all)");
      cmd->add_flag("--json", o->json, "Print the verdicts as JSON");
      cmd->add_option("--lang", o->lang, "Language: de or en (default: the system's)")
          ->check(CLI::IsMember({"de", "en"}));
      cmd->footer("Built-in rules (levels in dB):\n" + sv::regulations::BuiltInRulesHelp() +
                  "Exit codes: 0 judged (whatever the verdict), 1 a file that cannot be judged, "
                  "2 bad options or rules.");
      cmd->callback([o] { sv::cli::SetExitCode(RunJudge(*o)); });
    },
    2};

}  // namespace
