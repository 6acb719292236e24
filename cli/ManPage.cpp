#include "cli/ManPage.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "app/core/ProgramHelp.h"
#include "platform/Version.h"

namespace sv::cli {
namespace {

// One line of running text for roff: backslashes escaped, hyphens as minus
// signs (so options can be copied), and a leading dot or quote kept literal.
std::string Roff(const std::string& line) {
  std::string out;
  for (char ch : line) {
    if (ch == '\\')
      out += "\\e";
    else if (ch == '-')
      out += "\\-";
    else
      out += ch;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A block of preformatted lines (a --help text) kept as it is.
std::string Verbatim(const std::string& text) {
  std::string out = ".PP\n.nf\n";
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out += Roff(line) + "\n";
  return out + ".fi\n";
}

std::string Header(const std::string& name, const std::string& summary) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return fmt::format(".TH {} 1 \"\" \"{} {}\" \"User Commands\"\n.SH NAME\n{} \\- {}\n",
                     Roff(upper), Roff(name), kVersionString, Roff(name), Roff(summary));
}

std::vector<const CLI::App*> VisibleCommands(const CLI::App& app) {
  std::vector<const CLI::App*> out;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (!sub->get_group().empty()) out.push_back(sub);
  }
  std::sort(out.begin(), out.end(),
            [](const CLI::App* a, const CLI::App* b) { return a->get_name() < b->get_name(); });
  return out;
}

std::string OptionWords(const CLI::App& app) {
  std::set<std::string> words;
  for (const CLI::Option* opt : app.get_options()) {
    for (const auto& l : opt->get_lnames()) words.insert("--" + l);
    for (const auto& s : opt->get_snames()) words.insert("-" + s);
  }
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

}  // namespace

std::string ToolManPage(const CLI::App& app) {
  std::string page = Header("sv2019-cli", "command-line tool of the sound-level meter Sv2019");
  page += ".SH SYNOPSIS\n.B sv2019\\-cli\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n";
  page += ".SH DESCRIPTION\n" + Roff(app.get_description()) + "\n";
  page += ".PP\nEach command's options follow below as `sv2019\\-cli COMMAND \\-\\-help` prints "
          "them.\n";
  // The formatter directly: App::help() would show the running command's help.
  const auto formatter = app.get_formatter();
  page += ".SH OPTIONS\n" + Verbatim(formatter->make_help(&app, "sv2019-cli", CLI::AppFormatMode::Normal));
  page += ".SH COMMANDS\n";
  for (const CLI::App* sub : VisibleCommands(app)) {
    page += ".SS " + Roff(sub->get_name()) + "\n";
    page += Verbatim(formatter->make_help(sub, "sv2019-cli " + sub->get_name(),
                                          CLI::AppFormatMode::Normal));
  }
  page += ".SH FILES\n";
  for (const auto& f : Sv2019Help().files) page += ".TP\n" + Roff(f) + "\n";
  page += ".SH SEE ALSO\n.BR Sv2019 (1)\n";
  return page;
}

std::string ProgramManPage() {
  const ProgramHelp& h = Sv2019Help();
  std::string page = Header("Sv2019", h.summary);
  page += ".SH SYNOPSIS\n.nf\n";
  for (const auto& u : h.usage) page += Roff(u) + "\n";
  page += ".fi\n.SH DESCRIPTION\n";
  for (const auto& d : h.description) page += Roff(d) + "\n.PP\n";
  page += ".SH OPTIONS\n";
  for (const auto& o : h.options) {
    page += ".TP\n.B " + Roff(o.name) +
            (o.argument.empty() ? "" : " \\fI" + Roff(o.argument) + "\\fR") + "\n" +
            Roff(o.text) + "\n";
  }
  page += ".SH FILES\n";
  for (const auto& f : h.files) page += ".TP\n" + Roff(f) + "\n";
  page += ".SH SEE ALSO\n.BR sv2019\\-cli (1)\n";
  return page;
}

std::string BashCompletion(const CLI::App& app) {
  std::string commands;
  std::string cases;
  for (const CLI::App* sub : VisibleCommands(app)) {
    commands += (commands.empty() ? "" : " ") + sub->get_name();
    cases += fmt::format("    {}) opts=\"{}\" ;;\n", sub->get_name(), OptionWords(*sub));
  }
  std::string program;
  for (const auto& o : Sv2019Help().options) program += (program.empty() ? "" : " ") + o.name;
  return fmt::format(
      R"(# bash completion for sv2019-cli and Sv2019, made from their --help texts.

_sv2019_cli() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}" cmd="" i opts
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${{COMP_WORDS[i]}}" in
      -*) ;;
      *) cmd="${{COMP_WORDS[i]}}"; break ;;
    esac
  done
  if [[ -z "$cmd" ]]; then
    COMPREPLY=($(compgen -W "{} --help --version" -- "$cur"))
    return
  fi
  case "$cmd" in
{}    *) opts="" ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$opts --help" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}}
complete -o filenames -F _sv2019_cli sv2019-cli

_sv2019() {{
  local cur="${{COMP_WORDS[COMP_CWORD]}}"
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "{}" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -X '!*.@(svm|SVM|sup|SUP|svo|SVO|pdf)' -- "$cur") $(compgen -d -- "$cur"))
  fi
}}
complete -o filenames -F _sv2019 Sv2019
)",
      commands, cases, program);
}

}  // namespace sv::cli
