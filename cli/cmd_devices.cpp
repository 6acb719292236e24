// `sv2019-cli devices [--json]`: the input and output devices of every audio
// mode with the numbers or identifiers that the audio set-up stores and that
// `monitor --device` accepts.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "audio/AudioBackends.h"
#include "cli/CliCommand.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"

namespace {

// Ties a mode number of the audio layer to the short name used in the output and to a line of
// explanation, which only the text output shows.
struct ModeName {
  int mode;
  const char* name;
  const char* what;
};
// The order here is the order of the listing in both output forms.
constexpr ModeName kModes[] = {
    {sv::kModeWave, "wave", "classic wave input/output (ALSA PCM); number = wave device number"},
    {sv::kModeAsio, "asio", "ASIO-shaped drivers (JACK); number = channel, id = driver"},
    {sv::kModeWasapi, "wasapi", "core audio (PulseAudio); id = endpoint identifier"},
};

const sv::cli::CommandRegistration registration{
    "devices", [](CLI::App& app) {
      auto* cmd =
          app.add_subcommand("devices", "List the input and output devices of every audio mode");
      // The flag is bound to this bool by reference, so it has to outlive the set-up function; the
      // callback's copy of the pointer sees to that.
      auto json = std::make_shared<bool>(false);
      cmd->add_flag("--json", *json, "Print JSON instead of text");
      cmd->callback([json] {
        // Language rows are looked up through env.text, so a language must be set before a backend
        // is made; one already chosen is kept.
        if (sv::CurrentLanguage() == sv::kLangNotChosen)
          sv::SetCurrentLanguage(sv::SystemUiLanguage());
        // These three are declared outside the loop so that they outlive each backend, which is
        // created from an environment holding their addresses.
        sv::ScriptedNotices notices;
        sv::QueuedCommandPoster poster;
        sv::AudioEnvironment env;
        env.notices = &notices;
        env.poster = &poster;
        env.text = [](int row) { return sv::GetLangText(row); };
        // The ordered variant keeps the keys as inserted (mode, name, available, inputs, outputs);
        // the plain JSON type would sort them.
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const ModeName& m : kModes) {
          std::unique_ptr<sv::AudioBackend> b = sv::MakeAudioBackend(m.mode, env);
          nlohmann::ordered_json jm;
          jm["mode"] = m.mode;
          jm["name"] = m.name;
          if (!*json) fmt::print("Audio mode {} ({}): {}\n", m.mode, m.name, m.what);
          // A mode without a backend is still listed, with available set to false and no device
          // lists, and the loop goes on to the next mode.
          if (!b) {
            jm["available"] = false;
            if (!*json) fmt::print("  not available in this build\n");
            out.push_back(jm);
            continue;
          }
          jm["available"] = true;
          // Pass 0 lists the inputs, pass 1 the outputs. The JSON is filled in both output forms,
          // while the text is printed as the devices are found.
          for (int dir = 0; dir < 2; ++dir) {
            const auto list = dir == 0 ? b->InputDevices() : b->OutputDevices();
            nlohmann::ordered_json jl = nlohmann::ordered_json::array();
            if (!*json)
              fmt::print("  {}:{}\n", dir == 0 ? "Inputs" : "Outputs", list.empty() ? " none" : "");
            for (const auto& d : list) {
              jl.push_back(
                  {{"number", d.number}, {"id", d.id}, {"name", d.name}, {"channels", d.channels}});
              // The channel count appears in the JSON only.
              if (!*json) fmt::print("    {:>3}  {:<28}  {}\n", d.number, d.id, d.name);
            }
            jm[dir == 0 ? "inputs" : "outputs"] = jl;
          }
          out.push_back(jm);
        }
        // Dumped once after the last mode, so stdout holds a single valid document.
        if (*json) fmt::print("{}\n", out.dump(2));
        std::fflush(stdout);
      });
    }};

}  // namespace
