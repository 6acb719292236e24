#include "app/core/ProgramHelp.h"

namespace sv {
namespace {

// The words of `text` in lines of at most `width` characters, each line
// starting with `indent`.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width = 78) {
  std::string out, line = indent;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = indent;
    }
    if (line.size() > indent.size()) line += ' ';
    line += word;
    pos = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

const ProgramHelp& Sv2019Help() {
  static const ProgramHelp help{
      "sound-level meter and documentation tool for live music events (DIN 15905-5)",
      {"Sv2019 [FILE.svm | FILE.sup | FILE.svo]",
       "Sv2019 --print RUN.svm --pdf RUN.pdf [--lang de|en] [--parts log,values,graph]",
       "Sv2019 --help | --version"},
      {"Sv2019 measures the sound level of a live event at the mixing desk: one measurement "
       "microphone (and optionally a reference microphone) through ALSA, JACK or PulseAudio, A "
       "and C weighting, LAeq over clock-aligned blocks or a moving window, the short-term Leq, "
       "LCpeak and the limits of a preset with warning colours. A run is recorded crash-safely "
       "into a measurement file and documented in a text or printed protocol; a web page and "
       "an Art-Net traffic light show the state.",
       "Without arguments the program opens its main window. A measurement file (.svm) opens "
       "in the protocol viewer; a preset file (.sup or .svo) becomes the user preset and the "
       "current one. Only one program runs per user: a second start asks the first to show "
       "its window and ends.",
       "SIGTERM, SIGINT, SIGHUP and a shutdown of the system end a running measurement, save "
       "it with an emergency copy, and the program exits 0."},
      {{"--print", "RUN.svm",
        "Render the printed protocol of RUN.svm to a PDF without a window and exit: 0 done, 1 "
        "the file is missing or damaged or the PDF cannot be written (the reason on stderr), 2 "
        "bad arguments."},
       {"--pdf", "RUN.pdf", "The PDF file --print writes."},
       {"--lang", "de|en", "The language of the printout (default: the program's language)."},
       {"--parts", "LIST",
        "The parts of the printout, separated by commas: log (the measurement log, the "
        "default), values (the single values), graph (the level graph)."},
       {"--help", "", "Print this help and exit."},
       {"--version", "", "Print the program's version and exit."}},
      {"settings: $XDG_CONFIG_HOME/Orvant Soft/Sonvera2019.ini",
       "set-up record and crash backups: $XDG_DATA_HOME/Orvant Soft/Sonvera2019/Sonvera_2019/"
       "Sonvera_2019",
       "measurement files, emergency copies and backup folders: the documents folder + "
       "Sonvera_2019",
       "browser page and shipped presets: <prefix>/share/sv2019"}};
  return help;
}

std::string Sv2019HelpText() {
  const ProgramHelp& h = Sv2019Help();
  std::string out = "Sv2019 - " + h.summary + "\n\nUsage:\n";
  for (const auto& u : h.usage) out += "  " + u + "\n";
  for (const auto& d : h.description) out += "\n" + Wrapped(d, "");
  out += "\nOptions:\n";
  for (const auto& o : h.options) {
    out += "  " + o.name + (o.argument.empty() ? "" : " " + o.argument) + "\n" +
           Wrapped(o.text, "      ");
  }
  out += "\nFiles:\n";
  for (const auto& f : h.files) out += "  " + f + "\n";
  return out;
}

}  // namespace sv
