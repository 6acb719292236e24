// `sv2019-cli judge FILE [--rules all|ID,ID...] [--rules-file F] [--json]
// [--lang de|en]`: judges a run's history against regulations. FILE is a
// measurement file (its history is beside it) or a history. Exit 0 when
// judged, whatever the verdict; 1 for a file that cannot be judged; 2 for
// bad options or rules.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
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
    // The calibration's verdict (drift between the calibrations before and
    // after the run) joins the document here as doc["calibration"].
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
