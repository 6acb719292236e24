#pragma once

// Runs the built sv2019-cli as a separate process and collects what it
// prints and how it ended.

#include <filesystem>
#include <string>

namespace sv::test {

struct CliResult {
  int exitCode = -1;
  bool crashed = false;  // ended by a signal (an abort is exit 134 through the shell)
  std::string out;
  std::string err;
};

// The tool of the build (SV_BUILD_DIR/cli/sv2019-cli); empty when the
// variable is not set or the tool is not built.
std::filesystem::path CliPath();

// Runs the tool with `args` (shell words, quoted by the caller) and `env`
// (assignments put before the command, e.g. "LC_ALL=de_DE.UTF-8"). Stops it
// after 60 s.
CliResult RunCli(const std::string& args, const std::string& env = "");

// A single-quoted shell word.
std::string Quote(const std::string& text);

}  // namespace sv::test
