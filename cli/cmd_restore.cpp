// `sv2019-cli restore BACKUP_FOLDER OUT.svm`: rebuilds a measurement file
// from the crash backup files of an interrupted run and signs it
// ("origin: restored after a crash").

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/CliSigning.h"
#include "data/BackupRestore.h"
#include "history/HistoryBackup.h"
#include "history/HistoryFile.h"
#include "texts/LangText.h"

namespace {

int Run(const std::string& folder, const std::string& out, bool overwrite, int language) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    fmt::print(stderr, "error: \"{}\" is not a folder\n", folder);
    return 1;
  }
  if (std::filesystem::exists(out, ec) && !overwrite) {
    fmt::print(stderr, "error: \"{}\" exists; add --yes to replace it\n", out);
    return 1;
  }
  const sv::FormatSettings fs = sv::FormatSettings::System();
  const sv::BackupFolderInfo info = sv::ExamineBackupFolder(folder, fs, language);
  if (!info.okVisible) {
    fmt::print(stderr, "error: nothing to restore in \"{}\": {}\n", folder, info.infoText);
    return 1;
  }
  fmt::print("{}\n", info.infoText);
  const sv::Status s = sv::RestoreBackup(info, out, nullptr, language);
  if (!s.ok()) {
    fmt::print(stderr, "error: {}\n", s.error());
    return 1;
  }
  fmt::print("Restored to \"{}\"\n", out);
  // The run's history goes beside the file before the file is signed: the
  // signature covers it.
  if (const auto history = sv::history::RestoreHistoryBackup(folder, out); !history)
    fmt::print(stderr, "warning: {}\n", history.error());
  else if (*history)
    fmt::print("History: \"{}\"\n", sv::history::HistoryPathFor(out).string());
  sv::cli::SignWrittenFile(out, sv::signing::SignOrigin::Restored);
  return 0;
}

const sv::cli::CommandRegistration registration{
    "restore", [](CLI::App& app) {
      auto* cmd = app.add_subcommand(
          "restore", "Rebuild a measurement file from the backup files of a crashed run");
      auto folder = std::make_shared<std::string>();
      auto out = std::make_shared<std::string>();
      auto yes = std::make_shared<bool>(false);
      auto lang = std::make_shared<std::string>("en");
      cmd->add_option("BACKUP_FOLDER", *folder, "Folder with DatenBackup*.svb and werteBackup*.svb")
          ->required();
      cmd->add_option("OUT", *out, "Measurement file to write (.svm)")->required();
      cmd->add_flag("--yes,-y", *yes, "Replace OUT if it exists");
      cmd->add_option("--lang", *lang, "Language of the texts: de or en")
          ->check(CLI::IsMember({"de", "en"}))
          ->capture_default_str();
      // Copies the shared pointers, not the values, so the callback sees what parsing stored in
      // them later.
      cmd->callback([=] {
        const int language = *lang == "de" ? sv::kLangGerman : sv::kLangEnglish;
        sv::SetCurrentLanguage(language);
        sv::cli::SetExitCode(Run(*folder, *out, *yes, language));
      });
    }};

}  // namespace
