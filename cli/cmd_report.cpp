// `sv2019-cli report FILE.svm [--lang de|en] [--gap N] [--locale NAME]
// [--rules all|ID,ID... [--rules-file F]]`: prints the measurement protocol
// of any supported measurement file. Older file versions are converted in
// memory only; the file is never rewritten. With --rules the verdicts of
// the file's history follow the protocol, which stays as it is without.

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/MeasurementFileLoad.h"
#include "cli/RegulationsInput.h"
#include "data/TDaten.h"
#include "regulations/VerdictReport.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace {

struct ReportOptions {
  std::string file;
  std::string lang;
  int gap = 45;
  std::string locale;
  std::string rules;
  std::string rulesFile;
};

int RunReport(const ReportOptions& o) {
  int language = sv::SystemUiLanguage();
  if (o.lang == "de") language = sv::kLangGerman;
  if (o.lang == "en") language = sv::kLangEnglish;
  sv::SetCurrentLanguage(language);
  const sv::FormatSettings fs =
      o.locale.empty() ? sv::FormatSettings::System() : sv::FormatSettings::ForLocaleName(o.locale);

  sv::TDaten record;
  if (const sv::Status st = sv::cli::LoadMeasurementFile(o.file, record); !st) {
    fmt::print(stderr, "sv2019-cli report: {}\n", st.error());
    std::error_code ec;
    return std::filesystem::is_regular_file(o.file, ec) ? 1 : 2;
  }
  // The rules and the history are checked before anything is printed.
  std::vector<std::string> regulations;
  if (!o.rules.empty() || !o.rulesFile.empty()) {
    auto rules = sv::cli::ChooseCommandLineRules(o.rules.empty() ? "din-15905-5" : o.rules,
                                                 o.rulesFile);
    if (!rules) {
      fmt::print(stderr, "sv2019-cli report: {}\n", rules.error());
      return 2;
    }
    auto history = sv::cli::LoadHistoryOf(o.file);
    if (!history) {
      fmt::print(stderr, "sv2019-cli report: {}\n", history.error());
      return 1;
    }
    const bool german = language == sv::kLangGerman;
    regulations = sv::regulations::VerdictLines(sv::cli::JudgeHistory(*history, *rules), german,
                                                fs.decimalSeparator);
    regulations.insert(regulations.begin(), {"", german ? "Vorschriften" : "Regulations"});
  }
  sv::TAuswertung auswertung(language, fs);
  std::string error;
  for (const std::string& line : auswertung.MemoProtokoll(o.gap, &record, &error)) {
    fmt::print("{}\n", line);
  }
  for (const std::string& line : regulations) fmt::print("{}\n", line);
  std::fflush(stdout);
  if (!error.empty()) {
    fmt::print(stderr, "sv2019-cli report: the protocol is incomplete: {}\n", error);
    return 1;
  }
  return 0;
}

const sv::cli::CommandRegistration registration{
    "report", [](CLI::App& app) {
      auto* cmd = app.add_subcommand("report", "Print the measurement protocol of a file");
      auto o = std::make_shared<ReportOptions>();
      cmd->add_option("file", o->file, "Measurement file (.svm), any supported version")
          ->required();
      cmd->add_option("--lang", o->lang, "Language: de or en (default: the system's)")
          ->check(CLI::IsMember({"de", "en"}));
      cmd->add_option("--gap", o->gap, "Width of the label column in characters")
          ->check(CLI::Range(2, 200))
          ->capture_default_str();
      cmd->add_option("--locale", o->locale,
                      "Date and number conventions, e.g. de_DE or en_US (default: the "
                      "system's)");
      cmd->add_option("--rules", o->rules,
                      "Append the verdicts of the file's history for these rules: all, or ids "
                      "separated by commas (see `judge --help`)");
      cmd->add_option("--rules-file", o->rulesFile, "JSON file of further rules");
      cmd->callback([o] { sv::cli::SetExitCode(RunReport(*o)); });
    }};

}  // namespace
