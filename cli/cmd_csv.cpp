// `sv2019-cli csv FILE.svm OUT.csv`: exports the stored values of a
// measurement file as delimited text.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/MeasurementFileLoad.h"
#include "data/TDaten.h"
#include "texts/LangText.h"

namespace {

// Answers the overwrite question from the command line.
class FlagNotices final : public sv::OperatorNotices {
 public:
  explicit FlagNotices(bool overwrite) : overwrite_(overwrite) {}
  void Notify(sv::NoticeKind, const std::string&, const std::string&) override {}
  // Gives the same answer to whatever is asked, without looking at the kind of question, so it
  // should be attached only where Yes is acceptable for all of them.
  sv::Answer Ask(sv::NoticeKind, const std::string&, const std::string&, sv::AnswerChoice,
                 sv::Answer) override {
    return overwrite_ ? sv::Answer::Yes : sv::Answer::No;
  }

 private:
  bool overwrite_;
};

// The three column flags all being false means that no choice was made; Run then picks the
// columns.
struct Options {
  std::string file;
  std::string out;
  std::string sep = "comma";
  std::string decimal = "dot";
  bool noHeader = false;
  bool leq = false, leqk = false, peak = false;
  bool yes = false;
  std::string lang = "en";
};

int Run(const Options& o) {
  const int language = o.lang == "de" ? sv::kLangGerman : sv::kLangEnglish;
  sv::SetCurrentLanguage(language);
  sv::TDaten d;
  if (const sv::Status st = sv::cli::LoadMeasurementFile(o.file, d); !st) {
    fmt::print(stderr, "error: {}\n", st.error());
    return 1;
  }
  // Attached only after loading: LoadMeasurementFile installs its own notices and clears them on
  // the way out, so an earlier setting would be lost. This also keeps --yes from answering the
  // loader's questions.
  FlagNotices notices(o.yes);
  d.SetNotices(&notices);
  const char sep = o.sep == "semicolon" ? ';'
                   : o.sep == "tab"     ? '\t'
                   : o.sep == "space"   ? ' '
                                        : ',';
  // With the comma as separator the decimal separator is always the dot.
  const char dec = sep == ',' ? '.' : (o.decimal == "comma" ? ',' : '.');
  bool leq = o.leq, leqk = o.leqk, peak = o.peak;
  // The columns are chosen in three steps: flags from the command line, else those the measurement
  // itself has switched on, else all three. With --peak alone, both fallbacks are skipped and only
  // the peak is exported.
  if (!leq && !leqk && !peak) d.GetFlags(leq, leqk, peak);
  if (!leq && !leqk && !peak) leq = leqk = peak = true;
  std::error_code existsEc;
  // Noted before saving, because afterwards a file that was just written could not be told from an
  // old one. The error code form reports a failed query as false instead of throwing.
  const bool existed = std::filesystem::exists(o.out, existsEc);
  auto r = d.SaveAsCSV(o.out, sep, dec, !o.noHeader, leq, leqk, peak);
  if (!r.ok()) {
    fmt::print(stderr, "error: {}\n", r.error());
    return 1;
  }
  // A false value without an error means that nothing was written. It is read as a refused
  // overwrite when the target was there and --yes was not given, otherwise as a measurement
  // without values.
  if (!r.value()) {
    if (existed && !o.yes) {
      fmt::print(stderr, "error: \"{}\" exists; add --yes to overwrite it\n", o.out);
      return 1;
    }
    fmt::print(stderr, "\"{}\" holds no stored values; nothing written\n", o.file);
    // Having nothing to export is not treated as an error, so scripts see success.
    return 0;
  }
  fmt::print("{} values written to \"{}\"\n", d.GetWerteAnzahl(), o.out);
  return 0;
}

const sv::cli::CommandRegistration registration{
    "csv", [](CLI::App& app) {
      auto* cmd =
          app.add_subcommand("csv", "Export the stored values of a measurement file as CSV");
      // Held by a shared pointer because parsing and the callback come after this function has
      // returned.
      auto o = std::make_shared<Options>();
      cmd->add_option("FILE", o->file, "Measurement file (.svm)")->required();
      cmd->add_option("OUT", o->out, "Target file (.csv)")->required();
      cmd->add_option("--sep", o->sep, "Field separator: comma, semicolon, tab or space")
          ->check(CLI::IsMember({"comma", "semicolon", "tab", "space"}))
          ->capture_default_str();
      // The choice is accepted with any separator, but Run ignores "comma" when the separator is a
      // comma too, as 98,5 would otherwise read as two fields.
      cmd->add_option("--decimal", o->decimal,
                      "Decimal separator: dot or comma (always dot with --sep comma)")
          ->check(CLI::IsMember({"dot", "comma"}))
          ->capture_default_str();
      cmd->add_flag("--no-header", o->noHeader, "Leave out the first row with the column labels");
      cmd->add_flag("--leq", o->leq, "Export the long-term Leq column");
      cmd->add_flag("--leqk", o->leqk, "Export the short-term Leq column");
      cmd->add_flag("--peak", o->peak, "Export the peak column");
      cmd->add_flag("--yes,-y", o->yes, "Overwrite OUT if it exists");
      cmd->add_option("--lang", o->lang, "Language of the labels: de or en")
          ->check(CLI::IsMember({"de", "en"}))
          ->capture_default_str();
      cmd->footer(
          "Without --leq/--leqk/--peak the columns the measurement shows in its graph are "
          "exported. Dates and times follow the locale (LC_ALL, LC_TIME, LANG).");
      // Runs after parsing, when the checks above have already limited the separator, decimal and
      // language texts to the listed words.
      cmd->callback([o] { sv::cli::SetExitCode(Run(*o)); });
    }};

}  // namespace
