// `sv2019-cli upgrade OLD.svm NEW.svm`: loads a measurement file of any
// supported version and saves it in the current format.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/MeasurementFileLoad.h"
#include "data/TDaten.h"
#include "texts/LangText.h"

namespace {

// Checks both paths before loading anything, so a refused call writes nothing. The result is the
// exit code: 0 after a successful save, 1 after a failure, with its reason on stderr.
int Run(const std::string& in, const std::string& out, bool overwrite) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(in, ec)) {
    fmt::print(stderr, "error: \"{}\" does not exist or is not a file\n", in);
    return 1;
  }
  if (std::filesystem::exists(out, ec) && !overwrite) {
    fmt::print(stderr, "error: \"{}\" exists; add --yes to replace it\n", out);
    return 1;
  }
  // The old file itself is never replaced and an unreadable one never reset.
  sv::TDaten d;
  // A failed load returns before SaveToFile is reached, so an existing NEW stays as it was even
  // with --yes.
  if (const sv::Status st = sv::cli::LoadMeasurementFile(in, d); !st) {
    fmt::print(stderr, "error: {}\n", st.error());
    return 1;
  }
  if (!d.SaveToFile(out)) {
    fmt::print(stderr, "error: cannot write \"{}\" (folder missing, read-only or disk full?)\n",
               out);
    return 1;
  }
  fmt::print("\"{}\" saved as version 9 to \"{}\" ({} values, {} blocks, {} events)\n", in, out,
             d.GetWerteAnzahl(), d.GetNumBlocks(), d.GetSmsCount());
  return 0;
}

const sv::cli::CommandRegistration registration{
    "upgrade", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "upgrade", "Convert a measurement file of an older version to the current format");
      // Held by shared pointers because the options bind to these values now, while the callback
      // reads them during parsing, after this function has returned.
      auto in = std::make_shared<std::string>();
      auto out = std::make_shared<std::string>();
      auto yes = std::make_shared<bool>(false);
      cmd->add_option("OLD", *in, "Measurement file of any supported version")->required();
      cmd->add_option("NEW", *out, "File to write in the current format")->required();
      cmd->add_flag("--yes,-y", *yes, "Replace NEW if it exists");
      cmd->callback([=] {
        // Set before Run, so that the language is in force while the file is loaded and saved.
        sv::SetCurrentLanguage(sv::kLangEnglish);
        // A callback has no return value; the code is stored here and main returns it after
        // parsing.
        sv::cli::SetExitCode(Run(*in, *out, *yes));
      });
    }};

}  // namespace
