#pragma once

// The program's vocabulary: every text the user sees is a row of one
// compiled-in table, held in German and in English, plus the small functions
// that build the names of acoustic quantities (LAeq, LCpeak, LAeq30min
// (Fixed), dB(A)) from the quantity codes of a preset.
//
// All texts are UTF-8. Rows never change at run time; leading and trailing
// blanks are significant, and line breaks are CR LF ("\r\n").

#include <optional>
#include <string>
#include <string_view>

#include "platform/TDateTime.h"

namespace sv {

inline constexpr int kLangGerman = 1;
inline constexpr int kLangEnglish = 2;
// The language is not chosen yet (early start-up).
inline constexpr int kLangNotChosen = -1;
// Rows 0 .. kLangTextCount - 1.
inline constexpr int kLangTextCount = 972;

// The process-wide language: -1 until start-up has chosen one, then 1
// (German) or 2 (English). Any thread may read it; only the main thread
// sets it.
int CurrentLanguage();
void SetCurrentLanguage(int language);

// The text of row `index` in `language`. Never fails: an index outside
// 0..971 gives "Ungültiger Textindex <index>" (German) or
// "Invalid String ID: <index>" (English); any language other than 1 or 2
// gives "Invalid Language: <language>", whatever the index.
std::string GetLangText(int index, int language);
// The same in CurrentLanguage().
std::string GetLangText(int index);

// The language a POSIX locale name stands for: 1 for German (Germany)
// ("de_DE.UTF-8", "de_DE@euro", or "de" without territory), 2 for every
// other name, including an empty one, "C" and "POSIX".
int LanguageForLocaleName(std::string_view localeName);
// The user-interface language of this process's environment, looked up as
// the C library does for messages: LC_ALL, then LC_MESSAGES, then LANG (the
// first one set and non-empty decides); 2 when none is set.
int SystemUiLanguage();
// The language at start-up: the stored "Lang" setting when it is 1 or 2,
// otherwise the system's user-interface language.
int ChooseStartLanguage(std::optional<int> storedLang);

// Weighting codes of a preset (idM1, idM2, idM3): 0 = A, 1 = C, other = none.
// "LAeq", "LCeq", "Leq".
std::string LeqQuantityName(int weighting);
// "dB(A)", "dB(C)", "dB".
std::string LevelUnitName(int weighting);
// Prefix "LA", "LC" or "L", then the detector word of the peak code (paM3):
// 2 "peak", 1680 "impuls" (German) / "impulse" (English), 6000 "fast",
// 48000 "slow"; for any other code only the prefix. The word for 1680
// follows `language` (CurrentLanguage() in the short form; anything other
// than German gives the English word).
std::string PeakQuantityName(int weighting, int peakCode, int language);
std::string PeakQuantityName(int weighting, int peakCode);
// The label of an Leq over a window of `window` seconds (paM1, paM2): positive
// = fixed raster, 0 or below = moving window of |window|, -2 = the whole
// measurement. "LAeq10s", "LAeq30min", with mode "LAeq30min (Fixed)" or
// "LCeq30min (Moving)"; for -2 "LAeq of the whole measurement" (never with a
// mode).
std::string LeqWindowLabel(int weighting, int window, bool withMode, int language);

// The Art-Net trademark notice of the protocol's owner.
std::string ArtNetNotice();

// The name of the sound system behind audio mode 0, 1 or 2, as the
// operator knows it on this machine: "ALSA", "JACK", "PulseAudio" (the same
// in both languages; the stored mode numbers stay those of the settings).
// Any other mode gives "".
std::string AudioSystemName(int mode);

// What the captions of the main display's values are built from: the
// preset's first (long-window Leq) and second (short-term Leq) quantities and
// the live state of the run.
struct DisplayCaptionInput {
  int idM1 = 0;                // weighting of the long-window Leq
  int paM1 = 1800;             // its window in seconds (see LeqWindowLabel)
  int idM2 = 0;                // weighting of the short-term Leq
  int paM2 = 10;               // its window in seconds
  bool measuring = false;      // a measurement run is in progress
  int sekFertig = 0;           // seconds of short-term data collected so far
  bool leqKFilling = false;    // the short window is still filling
  double leqFactor = 0.0;      // elapsed fraction (0..1) of the current interval
  TDateTime leqMaxTime = 0.0;  // local time of the highest Leq of the run
  FormatSettings format;       // short date and long time of the system
};

// The caption of display value `id` (0-15, 101, 102) in `language`; any
// other id gives an empty text.
std::string DisplayValueCaption(int id, const DisplayCaptionInput& in, int language);

}  // namespace sv
