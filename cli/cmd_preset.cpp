// `sv2019-cli preset seal IN.sup OUT.svl`: enciphers a user preset file into
// the sealed form the program ships in its Presets folder.
// `sv2019-cli preset show FILE`: prints the fields of a ".sup" or ".svl" file.
// Both take the pass phrase of sealed files from --pass-phrase-file (its first
// line) or use the program's default; a pass phrase is never an argument, so
// that it does not show in process lists.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliCommand.h"
#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "data/TSvPreset.h"

namespace {

namespace fs = std::filesystem;

// Writes an enciphered copy of a user preset, or prints the decoded fields of a plain or sealed
// one. Both subcommands fill one shared PresetOptions and run from their callbacks once the
// command line is parsed. Each takes its phrase from PassPhrase and reads the input through
// ReadPresetFile. Errors go through Fail, which prints and sets the exit code but does not end the
// run, so a caller has to return right after it.
constexpr int kEnglish = 2;

struct PresetOptions {
  std::string in;
  std::string out;
  std::string passPhraseFile;
  bool json = false;
};

void Fail(const std::string& message) {
  fmt::print(stderr, "sv2019-cli preset: {}\n", message);
  sv::cli::SetExitCode(1);
}

// An empty result means the message is already printed and the exit code set, so callers just
// return. Without a file name the program's default phrase is used.
std::optional<std::string> PassPhrase(const PresetOptions& o) {
  if (o.passPhraseFile.empty()) return sv::DefaultPresetPassPhrase();
  std::ifstream in(o.passPhraseFile);
  std::string line;
  // A file with no content at all fails here, because getline reads nothing; one that starts with
  // a blank line gets through and is refused by the check further down.
  if (!in || !std::getline(in, line)) {
    Fail(
        fmt::format("cannot read the pass phrase from \"{}\"; give a readable file whose first "
                    "line is the pass phrase",
                    o.passPhraseFile));
    return std::nullopt;
  }
  // getline removes only the line feed, so a file with CRLF line ends would leave a carriage
  // return in the phrase: "abc\r" becomes "abc". Other spaces stay part of the phrase.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    Fail(fmt::format("the first line of \"{}\" is empty; it must hold the pass phrase",
                     o.passPhraseFile));
    return std::nullopt;
  }
  return line;
}

void Seal(const PresetOptions& o) {
  // Both file kinds are checked before the phrase is fetched, so a mistaken or swapped argument
  // ends the command before any file is read or written.
  if (sv::PresetFileKindOf(o.in) != sv::PresetFileKind::User) {
    return Fail(fmt::format("\"{}\" is not a user preset file; give a .sup file", o.in));
  }
  if (sv::PresetFileKindOf(o.out) != sv::PresetFileKind::Sealed) {
    return Fail(fmt::format("\"{}\" must have the extension .svl", o.out));
  }
  const auto phrase = PassPhrase(o);
  if (!phrase) return;
  sv::PresetParse read = sv::ReadPresetFile(o.in, *phrase);
  if (!read.preset) {
    return Fail(fmt::format("\"{}\": {}; correct the file and seal it again", o.in,
                            sv::DescribePresetError(*read.error, kEnglish)));
  }
  // The sealed text is written anew from the fields read, with '.' as the
  // decimal separator, so that the result does not depend on the locale of
  // the machine that builds it.
  const std::string text = sv::PresetToIniText(*read.preset, '.');
  const auto sealed = sv::SealPresetText(text, *phrase);
  // The result is deciphered again and compared with the text before anything is written, so a
  // failed encipherment leaves an existing OUT untouched.
  const auto check =
      sv::UnsealPresetText({reinterpret_cast<const char*>(sealed.data()), sealed.size()}, *phrase);
  if (sealed.empty() || !check.text || *check.text != text) {
    return Fail("enciphering failed; check the installation of libgcrypt");
  }
  // The returned value is an error when present; an empty one means the file was written.
  if (auto err = sv::WritePresetFile(
          o.out, {reinterpret_cast<const char*>(sealed.data()), sealed.size()})) {
    return Fail(fmt::format("\"{}\": {}; choose a writable folder", o.out,
                            sv::DescribePresetError(*err, kEnglish)));
  }
}

void Show(const PresetOptions& o) {
  const auto phrase = PassPhrase(o);
  if (!phrase) return;
  if (sv::PresetFileKindOf(o.in) == sv::PresetFileKind::Other) {
    return Fail(fmt::format("\"{}\" is not a preset file; give a .sup or .svl file", o.in));
  }
  sv::PresetParse read = sv::ReadPresetFile(o.in, *phrase);
  if (!read.preset) {
    return Fail(fmt::format("\"{}\": {}", o.in, sv::DescribePresetError(*read.error, kEnglish)));
  }
  const sv::TSvPreset& p = *read.preset;
  // The ordered variant keeps the fields in the order of insertion below, where plain
  // nlohmann::json would sort them by key. Both output forms rely on it.
  nlohmann::ordered_json j;
  j["idM1"] = p.idM1;
  j["paM1"] = p.paM1;
  j["geM1"] = p.geM1;
  j["roM1"] = p.roM1;
  j["stM1"] = p.stM1;
  j["idM2"] = p.idM2;
  j["paM2"] = p.paM2;
  j["geM2"] = p.geM2;
  j["roM2"] = p.roM2;
  j["stM2"] = p.stM2;
  j["idM3"] = p.idM3;
  j["paM3"] = p.paM3;
  j["geM3"] = p.geM3;
  j["roM3"] = p.roM3;
  j["stM3"] = p.stM3;
  j["vor"] = p.vor;
  j["InfoD"] = p.InfoD;
  j["InfoE"] = p.InfoE;
  j["kalNach"] = p.kalNach;
  j["kalAb"] = p.kalAb;
  j["naKoS"] = p.naKoS;
  j["checkH"] = p.checkH;
  j["isUser"] = p.isUser;
  j["endDirect"] = p.endDirect;
  if (o.json) {
    fmt::print("{}\n", j.dump(2));
    return;
  }
  for (const auto& [key, value] : j.items()) {
    // dump() would put quotes and escapes around a string, so strings are printed raw and other
    // values as JSON text.
    fmt::print("{}\t{}\n", key, value.is_string() ? value.get<std::string>() : value.dump());
  }
}

const sv::cli::CommandRegistration registration{
    "preset", [](CLI::App& app) {
      auto* cmd = app.add_subcommand("preset", "Seal and inspect preset files (.sup, .svl)");
      // Exactly one of seal and show must be given, which is why both can bind their input path to
      // the same field.
      cmd->require_subcommand(1);
      // The options are bound by reference and filled during parsing, after this lambda has
      // returned; the copies of the pointer in the callbacks keep them alive until then.
      auto opts = std::make_shared<PresetOptions>();

      auto* seal = cmd->add_subcommand("seal", "Encipher a user preset (.sup) into a .svl file");
      seal->add_option("IN", opts->in, "User preset file (.sup)")->required();
      seal->add_option("OUT", opts->out, "Sealed preset file to write (.svl)")->required();
      seal->add_option("--pass-phrase-file", opts->passPhraseFile,
                       "File whose first line is the pass phrase (default: the program's)");
      seal->callback([opts] { Seal(*opts); });

      auto* show = cmd->add_subcommand("show", "Print the fields of a preset file");
      show->add_option("FILE", opts->in, "Preset file (.sup or .svl)")->required();
      show->add_option("--pass-phrase-file", opts->passPhraseFile,
                       "File whose first line is the pass phrase (default: the program's)");
      show->add_flag("--json", opts->json, "Print the fields as a JSON object");
      show->callback([opts] {
        Show(*opts);
        std::fflush(stdout);
      });
    }};

}  // namespace
