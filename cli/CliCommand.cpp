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

void SetRawArgs(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}
int RawArgc() { return gArgc; }
char** RawArgv() { return gArgv; }

}  // namespace sv::cli
