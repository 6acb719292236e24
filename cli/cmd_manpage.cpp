// `sv2019-cli manpage sv2019-cli|Sv2019` and `sv2019-cli completion bash`:
// the build makes the manual pages and the shell completion with these, from
// the texts --help prints. Not listed in the help.

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/ManPage.h"

namespace {

// Writes to `file`, or to stdout when it is empty; a failure is named.
void Emit(const std::string& text, const std::string& file) {
  if (file.empty()) {
    std::fputs(text.c_str(), stdout);
    return;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    fmt::print(stderr, "sv2019-cli: cannot write \"{}\"\n", file);
    sv::cli::SetExitCode(1);
  }
}

const sv::cli::CommandRegistration manpage{
    "manpage", [](CLI::App& app) {
      auto* cmd = app.add_subcommand("manpage", "Print a manual page in roff");
      cmd->group("");
      auto which = std::make_shared<std::string>("sv2019-cli");
      auto out = std::make_shared<std::string>();
      cmd->add_option("PROGRAM", *which, "sv2019-cli or Sv2019")
          ->check(CLI::IsMember({"sv2019-cli", "Sv2019"}));
      cmd->add_option("-o,--out", *out, "Write the page to this file instead of stdout");
      cmd->callback([which, out, &app] {
        Emit(*which == "Sv2019" ? sv::cli::ProgramManPage() : sv::cli::ToolManPage(app), *out);
      });
    }};

const sv::cli::CommandRegistration completion{
    "completion", [](CLI::App& app) {
      auto* cmd = app.add_subcommand("completion", "Print a shell completion script");
      cmd->group("");
      auto shell = std::make_shared<std::string>("bash");
      auto out = std::make_shared<std::string>();
      cmd->add_option("SHELL", *shell, "bash")->check(CLI::IsMember({"bash"}));
      cmd->add_option("-o,--out", *out, "Write the script to this file instead of stdout");
      cmd->callback([shell, out, &app] { Emit(sv::cli::BashCompletion(app), *out); });
    }};

}  // namespace
