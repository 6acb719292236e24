// `sv2019-cli texts --lang de|en`: prints the text table, one row per line as
// index TAB text, with line breaks written as \r\n so that each row stays on
// one line.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "texts/LangText.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\n') {
      out += "\\n";
    } else {
      out += ch;
    }
  }
  return out;
}

const sv::cli::CommandRegistration registration{
    "texts", [](CLI::App& app) {
      auto* cmd = app.add_subcommand("texts", "Print the text table of one language");
      auto lang = std::make_shared<std::string>("en");
      cmd->add_option("--lang", *lang, "Language: de (German) or en (English)")
          ->check(CLI::IsMember({"de", "en"}))
          ->capture_default_str();
      cmd->callback([lang] {
        const int language = *lang == "de" ? sv::kLangGerman : sv::kLangEnglish;
        for (int i = 0; i < sv::kLangTextCount; ++i) {
          fmt::print("{}\t{}\n", i, Escaped(sv::GetLangText(i, language)));
        }
        std::fflush(stdout);
      });
    }};

}  // namespace
