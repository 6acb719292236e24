#pragma once

// Manual pages and shell completion made from the very texts the programs'
// --help prints, so that none of them can drift from the programs.

#include <CLI/CLI.hpp>
#include <string>

namespace sv::cli {

// The roff page of sv2019-cli: the tool's description and options, then
// every command with its help text as `sv2019-cli COMMAND --help` prints it.
std::string ToolManPage(const CLI::App& app);

// The roff page of the program Sv2019, from the text of `Sv2019 --help`.
std::string ProgramManPage();

// A bash completion script for sv2019-cli (commands, each command's options,
// file names) and for Sv2019 (its options, measurement and preset files).
std::string BashCompletion(const CLI::App& app);

}  // namespace sv::cli
