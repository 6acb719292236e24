// `sv2019-cli info FILE.svm`: prints the header fields and the counts of a
// measurement file of any supported version. The file is never changed.

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/CliCommand.h"
#include "cli/MeasurementFileLoad.h"
#include "data/TDaten.h"
#include "platform/ProgramVersion.h"
#include "texts/LangText.h"

namespace {

// A time of 0 or less is no usable date, so the bare number is shown instead; an unset field then
// stands out and is not mistaken for a real day.
std::string Time(sv::TDateTime t, const sv::FormatSettings& fs) {
  if (t <= 0) return fmt::format("{}", t);
  return sv::FormatStoredDateTime(t, fs);
}

// Returns the exit code. The load comes before any output, so a file that cannot be used leaves
// stdout empty and gives one message on stderr with code 1.
int Run(const std::string& file, int language) {
  // Fetched separately because the header read below has the version 9 layout whatever the file
  // holds.
  int storedVersion = -1;
  sv::TDaten d;
  if (const sv::Status st = sv::cli::LoadMeasurementFile(file, d, &storedVersion); !st) {
    fmt::print(stderr, "error: {}\n", st.error());
    return 1;
  }
  const sv::FormatSettings fs = sv::FormatSettings::System();
  // One header copy supplies the plain fields; texts, labels and counts are asked of the record
  // itself.
  const sv::TsaveItHeader9 h = d.GetHeader();
  // The colon is added before padding, so it stays next to the key and the values start in column
  // 23. A key longer than 21 characters would not be cut but would push its value to the right.
  auto line = [](const char* key, const std::string& value) {
    fmt::print("{:<22}{}\n", std::string(key) + ":", value);
  };
  line("File", file);
  // A file of version 5 prints "5 (converted to 9)": the conversion happened in memory, for this
  // output.
  line("File version",
       storedVersion == 9 ? "9" : fmt::format("{} (converted to 9)", storedVersion));
  line("Event", d.GetVeranstaltung());
  line("Organiser", d.GetVeranstalter());
  line("Location", d.GetLocationText(0));
  line("Location 2", d.GetLocationText(1));
  line("Address", fmt::format("{}, {} {}", d.GetAdresse(), d.GetPLZ(), d.GetORT()));
  line("Measuring company", d.GetMessFirma());
  line("Regulation", d.GetVorschrift());
  line("Sound card", d.GetSoundCard());
  line("Start", Time(h.Start, fs));
  line("Stop", Time(h.STOP, fs));
  line("Duration [min]", fmt::format("{}", d.GetDauerInMinuten()));
  // The two Leq labels depend on the language passed in; the peak label takes none.
  line("Long-term Leq", d.GetLEQLabel(language));
  line("Short-term Leq", d.GetLEQKurzLabel(language));
  line("Peak", d.GetPeakLabel());
  // Limits are printed as stored, without rounding, whereas the measured levels further down are
  // rounded to one decimal, so 98.46 shows as 98.5.
  line("Leq limit / warning", fmt::format("{} / {} {}", h.LIMITLEQ, h.WARNLEQ, d.GetLeqDbLabel()));
  line("Peak limit / warning", fmt::format("{} / {} {}", h.LIMITPEAK, h.WARNPEAK, d.GetCDBLabel()));
  line("Storing interval [s]", fmt::format("{}", h.INTERVAL));
  line("Decimals", fmt::format("{}", h.NachKomma));
  // A calibration without a stored time still gets its line, with the bare number after "at".
  line("Calibration before", fmt::format("{} dB at {}", h.kalValVor, Time(h.KALTIMEVOR, fs)));
  line("Calibration after", fmt::format("{} dB at {}", h.kalValNach, Time(h.KALTIMENACH, fs)));
  line("Correction Leq/peak",
       fmt::format("{} / {} dB (kind {})", h.KORRLEQ, h.KORRPEAK, h.KORRTYP));
  line("Max Leq", fmt::format("{:.1f} at {}", h.LEQMaxVal, Time(h.LEQMaxTime, fs)));
  line("Max short-term Leq", fmt::format("{:.1f} at {}", h.LEQKMaxVal, Time(h.LEQKMaxTime, fs)));
  line("Max peak", fmt::format("{:.1f} at {}", h.PEAKMaxVal, Time(h.PEAKMaxTime, fs)));
  line("Leq 120 min", fmt::format("{:.1f}", h.LEQ120));
  line("Leq whole run", fmt::format("{:.1f}", h.LEQFull));
  line("Program version", sv::MakeVersionString(h.SVVERSION));
  line("Saved as", d.GetSaveName());
  line("Values", fmt::format("{}", d.GetWerteAnzahl()));
  line("Blocks", fmt::format("{}", d.GetNumBlocks()));
  line("Events", fmt::format("{}", d.GetSmsCount()));
  std::fflush(stdout);
  return 0;
}

const sv::cli::CommandRegistration registration{
    "info", [](CLI::App& app) {
      auto* cmd = app.add_subcommand("info", "Print the header and counts of a measurement file");
      // Both texts are bound by reference and filled during parsing, so they are shared with the
      // callback to stay alive until then.
      auto file = std::make_shared<std::string>();
      auto lang = std::make_shared<std::string>("en");
      cmd->add_option("FILE", *file, "Measurement file (.svm), any supported version")->required();
      cmd->add_option("--lang", *lang, "Language of labels: de or en")
          ->check(CLI::IsMember({"de", "en"}))
          ->capture_default_str();
      cmd->callback([file, lang] {
        // The check on --lang lets only "de" and "en" through, so everything but "de" is English
        // here.
        const int language = *lang == "de" ? sv::kLangGerman : sv::kLangEnglish;
        // Set before Run, so that texts which depend on the current language match the labels that
        // get the language as an argument.
        sv::SetCurrentLanguage(language);
        sv::cli::SetExitCode(Run(*file, language));
      });
    }};

}  // namespace
