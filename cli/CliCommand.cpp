#include "cli/CliCommand.h"

namespace sv::cli {
namespace {
int gExitCode = 0;
int gArgc = 0;
char** gArgv = nullptr;
}  // namespace

std::vector<CommandEntry>& Commands() {
  static std::vector<CommandEntry> commands;
  return commands;
}

int ExitCode() { return gExitCode; }

void SetExitCode(int code) { gExitCode = code; }

int UsageExitCode(const CLI::App& app, int code) {
  if (code == 0) return 0;
  for (const CLI::App* sub : app.get_subcommands()) {
    for (const CommandEntry& c : Commands()) {
      if (c.name == sub->get_name() && c.usageExitCode != 0) return c.usageExitCode;
    }
  }
  return code;
}

void SetRawArgs(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}
int RawArgc() { return gArgc; }
char** RawArgv() { return gArgv; }

}  // namespace sv::cli
