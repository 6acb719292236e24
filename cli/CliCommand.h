#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace sv::cli {

// Each command of the tool lives in its own file and registers itself with a
// static CommandRegistration; `attach` adds its sub-command and options to
// the application and sets the callback that runs it.
struct CommandEntry {
  std::string name;
  std::function<void(CLI::App&)> attach;
  // The exit code for options the command cannot parse; 0 leaves CLI11's.
  int usageExitCode = 0;
};

std::vector<CommandEntry>& Commands();

struct CommandRegistration {
  CommandRegistration(std::string name, std::function<void(CLI::App&)> attach,
                      int usageExitCode = 0) {
    Commands().push_back(CommandEntry{std::move(name), std::move(attach), usageExitCode});
  }
};

// The exit code for a failed parse of `app`'s command line: the chosen
// command's own code for unusable options where it has one, else `code`.
int UsageExitCode(const CLI::App& app, int code);

// The exit code the running command chose (0 when it set none).
int ExitCode();
void SetExitCode(int code);

// The process's own argument vector, for a command that must overwrite a
// secret in it once the options are read (so `ps` no longer shows it).
void SetRawArgs(int argc, char** argv);
int RawArgc();
char** RawArgv();

}  // namespace sv::cli
