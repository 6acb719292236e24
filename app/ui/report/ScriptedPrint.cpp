#include "app/ui/report/ScriptedPrint.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "app/core/ProtocolProof.h"
#include "app/core/ProgramSettings.h"
#include "app/ui/report/HistoryPrintParts.h"
#include "app/ui/report/TProtocolPrint.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "history/HistoryFile.h"
#include "platform/OperatorNotices.h"
#include "platform/qt/QtSettingsStore.h"
#include "report/PrintChoices.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// A damaged file is reported, never repaired or reset on a question.
class NoQuestions final : public OperatorNotices {
 public:
  void Notify(NoticeKind, const std::string&, const std::string&) override {}
  Answer Ask(NoticeKind, const std::string&, const std::string&, AnswerChoice, Answer) override {
    return Answer::No;
  }
};

void Error(const std::string& text) {
  std::fputs(("Sv2019: " + text + "\n").c_str(), stderr);
}

// The parts --parts names, each a switch of the print dialog; a part added
// to the printout (the regulations' verdicts) gets its row here.
struct NamedPart {
  const char* name;
  bool PrintChoices::*on;
};
constexpr NamedPart kParts[] = {{"log", &PrintChoices::log},
                                {"values", &PrintChoices::values},
                                {"graph", &PrintChoices::graph},
                                {"rules", &PrintChoices::rules}};

std::string PartNames() {
  std::string names;
  const std::size_t n = std::size(kParts);
  for (std::size_t i = 0; i < n; ++i)
    names += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::string(kParts[i].name);
  return names;
}

}  // namespace

bool IsScriptedPrint(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--print") != args.end();
}

int RunScriptedPrint(const std::vector<std::string>& args) {
  std::string file, pdf, lang, parts = "log";
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto next = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    bool ok = true;
    if (args[i] == "--print")
      ok = next(file);
    else if (args[i] == "--pdf")
      ok = next(pdf);
    else if (args[i] == "--lang")
      ok = next(lang);
    else if (args[i] == "--parts")
      ok = next(parts);
    else {
      Error("unknown argument \"" + args[i] + "\"");
      return 2;
    }
    if (!ok) {
      Error("\"" + args[i] + "\" needs a value");
      return 2;
    }
  }
  if (file.empty() || pdf.empty()) {
    Error(
        "usage: Sv2019 --print FILE.svm --pdf OUT.pdf [--lang de|en] "
        "[--parts log,values,graph,rules]");
    return 2;
  }
  if (!lang.empty() && lang != "de" && lang != "en") {
    Error("--lang must be de or en, not \"" + lang + "\"");
    return 2;
  }
  const int language = lang.empty() ? CurrentLanguage() : lang == "de" ? kLangGerman : kLangEnglish;
  SetCurrentLanguage(language);

  PrintChoices chosen;
  for (const NamedPart& p : kParts) chosen.*p.on = false;
  std::size_t from = 0;
  while (from <= parts.size()) {
    const std::size_t comma = std::min(parts.find(',', from), parts.size());
    const std::string part = parts.substr(from, comma - from);
    const auto named = std::find_if(std::begin(kParts), std::end(kParts),
                                    [&](const NamedPart& p) { return part == p.name; });
    if (named == std::end(kParts)) {
      Error("--parts takes " + PartNames() + ", not \"" + part + "\"");
      return 2;
    }
    chosen.*named->on = true;
    from = comma + 1;
  }

  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    Error(fmt::format("\"{}\" does not exist or is not a file", file));
    return 1;
  }
  auto bytes = ReadWholeFile(file, kMaxMeasurementFileSize);
  if (!bytes.ok()) {
    Error(bytes.error());
    return 1;
  }
  TDaten record;
  NoQuestions noQuestions;
  record.SetNotices(&noQuestions);
  const bool loaded = record.LoadFromBytes(*bytes, false) && record.Loaded();
  record.SetNotices(nullptr);
  if (!loaded) {
    Error(fmt::format("\"{}\" is not a readable measurement file", file));
    return 1;
  }

  // Everything the record has, as the text protocol shows it: every
  // quantity and every extra Leq the print dialog would offer.
  PrintChoices choices = DefaultPrintChoices(record, language);
  choices.leq120 = OffersLeq120(record);
  choices.leqFull = OffersLeqFull(record);
  choices.logQuantities = {true, true, true};
  for (const NamedPart& p : kParts) choices.*p.on = chosen.*p.on;
  // A part asked for by name is printed even when the record shows none
  // of its quantities.
  if (choices.values) SwitchPart(choices.values, choices.valueQuantities, true);
  if (choices.graph) SwitchPart(choices.graph, choices.graphQuantities, true);
  // The rules the program watches (its option), judged from the history.
  const QtSettingsStore settings;
  PrintAdditions additions;
  additions.log = ProtocolProofInputs(record, file, language, FormatSettings::System());
  AddHistoryPrintParts(additions, record, file, choices,
                       settings.ReadString(kSettingsKey, "WatchedRules", ""));
  if (choices.rules && additions.parts.empty()) {
    Error(fmt::format("\"{}\" has no history beside it (\"{}\"): the regulations cannot be judged",
                      file, history::HistoryPathFor(file).string()));
    return 1;
  }
  const std::string error = PrintProtocolToPdf(record, choices, file, pdf, {}, additions);
  if (!error.empty()) {
    Error(error);
    return 1;
  }
  return 0;
}

}  // namespace sv
