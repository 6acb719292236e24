#pragma once

// What `Sv2019 --help` prints. The manual page of the program is made from
// the same text at build time, so the two cannot drift apart.

#include <string>
#include <vector>

namespace sv {

struct ProgramHelpOption {
  std::string name;      // "--print"
  std::string argument;  // "RUN.svm", empty for a flag
  std::string text;      // one or more sentences
};

struct ProgramHelp {
  std::string summary;                     // one line: what the program is
  std::vector<std::string> usage;          // the command forms, one per line
  std::vector<std::string> description;    // paragraphs
  std::vector<ProgramHelpOption> options;  // in the order shown
  std::vector<std::string> files;          // "what: where" lines
};

const ProgramHelp& Sv2019Help();

// The text `Sv2019 --help` prints, made from Sv2019Help().
std::string Sv2019HelpText();

}  // namespace sv
