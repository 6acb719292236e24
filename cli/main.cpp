#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/CliCommand.h"
#include "platform/Version.h"

int main(int argc, char** argv) {
  CLI::App app{"Sonvera 2019 command-line tool: measurement files, protocols, presets, "
               "offline analysis and live metering without a window."};
  app.set_version_flag("--version", std::string("sv2019-cli ") + sv::kVersionString);
  app.require_subcommand(0, 1);
  sv::cli::SetRawArgs(argc, argv);
  for (const auto& cmd : sv::cli::Commands()) cmd.attach(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return sv::cli::UsageExitCode(app, app.exit(e));
  }
  if (app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  return sv::cli::ExitCode();
}
