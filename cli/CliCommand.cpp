/*
 * Holds the exit code and the command list, built on first call so static registrations work in
 * any order.
 */
#include "cli/CliCommand.h"

namespace sv::cli {
namespace {
int gExitCode = 0;
}

std::vector<CommandEntry>& Commands() {
  static std::vector<CommandEntry> commands;
  return commands;
}

int ExitCode() { return gExitCode; }
void SetExitCode(int code) { gExitCode = code; }

}  // namespace sv::cli
