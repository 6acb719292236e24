#include "texts/LangText.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>

#include "texts/LangTable.h"

namespace sv {

namespace {

// Relaxed access is enough because the number stands alone: no other data is published through it,
// and the table rows are constant.
std::atomic<int> gCurrentLanguage{kLangNotChosen};

constexpr int kRowOfTheWholeMeasurement = 823;
constexpr int kRowFixed = 121;
constexpr int kRowMoving = 122;

std::string WeightingPrefix(int weighting) {
  switch (weighting) {
    case 0:
      return "LA";
    case 1:
      return "LC";
    default:
      return "L";
  }
}

}  // namespace

int CurrentLanguage() {
  return gCurrentLanguage.load(std::memory_order_relaxed);
}

void SetCurrentLanguage(int language) {
  gCurrentLanguage.store(language, std::memory_order_relaxed);
}

std::string GetLangText(int index, int language) {
  // The cast turns a negative index into a very large number, so one comparison rejects both ends
  // of the range.
  const bool inRange = static_cast<unsigned>(index) < static_cast<unsigned>(kLangTextCount);
  switch (language) {
    case kLangGerman:
      if (!inRange) return fmt::format("Ungültiger Textindex {}", index);
      return std::string(detail::kLangRows[index].german);
    case kLangEnglish:
      if (!inRange) return fmt::format("Invalid String ID: {}", index);
      return std::string(detail::kLangRows[index].english);
    default:
      return fmt::format("Invalid Language: {}", language);
  }
}

std::string GetLangText(int index) {
  return GetLangText(index, CurrentLanguage());
}

int LanguageForLocaleName(std::string_view localeName) {
  // "language[_territory][.codeset][@modifier]"
  const auto end = localeName.find_first_of(".@");
  // Without a separator, end is npos and substr keeps the whole name.
  const std::string_view base = localeName.substr(0, end);
  // The match is exact, so "de_DE.UTF-8" gives German while "de_AT.UTF-8" gives English.
  return (base == "de" || base == "de_DE") ? kLangGerman : kLangEnglish;
}

int SystemUiLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable ends the search even if it is not German: LC_ALL=C with
    // LANG=de_DE gives English.
    if (value != nullptr && *value != '\0') return LanguageForLocaleName(value);
  }
  return kLangEnglish;
}

int ChooseStartLanguage(std::optional<int> storedLang) {
  // A stored -1 or any other unknown number is treated like a missing setting.
  if (storedLang && (*storedLang == kLangGerman || *storedLang == kLangEnglish)) {
    return *storedLang;
  }
  return SystemUiLanguage();
}

std::string LeqQuantityName(int weighting) {
  switch (weighting) {
    case 0:
      return "LAeq";
    case 1:
      return "LCeq";
    default:
      return "Leq";
  }
}

std::string LevelUnitName(int weighting) {
  switch (weighting) {
    case 0:
      return "dB(A)";
    case 1:
      return "dB(C)";
    default:
      return "dB";
  }
}

std::string PeakQuantityName(int weighting, int peakCode, int language) {
  // Weighting 1 with code 1680 gives "LCimpuls" in German and "LCimpulse" otherwise.
  std::string name = WeightingPrefix(weighting);
  switch (peakCode) {
    case 2:
      name += "peak";
      break;
    case 1680:
      name += language == kLangGerman ? "impuls" : "impulse";
      break;
    case 6000:
      name += "fast";
      break;
    case 48000:
      name += "slow";
      break;
    default:
      break;
  }
  return name;
}

std::string PeakQuantityName(int weighting, int peakCode) {
  return PeakQuantityName(weighting, peakCode, CurrentLanguage());
}

std::string LeqWindowLabel(int weighting, int window, bool withMode, int language) {
  std::string label = LeqQuantityName(weighting);
  // Tested before the magnitude is taken, since -2 would otherwise read as a moving window of
  // "2s".
  if (window == -2) {
    return label + " " + GetLangText(kRowOfTheWholeMeasurement, language);
  }
  // In 64 bits so that the magnitude of INT_MIN stays defined.
  const long long magnitude = window < 0 ? -static_cast<long long>(window) : window;
  // 60 still reads "60s"; above that whole minutes are shown with the remainder dropped, so 1800
  // gives "30min" and 90 gives "1min".
  if (magnitude <= 60) {
    label += fmt::format("{}s", magnitude);
  } else {
    label += fmt::format("{}min", magnitude / 60);
  }
  if (withMode) {
    label += " ";
    label += GetLangText(window > 0 ? kRowFixed : kRowMoving, language);
  }
  return label;
}

std::string ArtNetNotice() {
  // The escape becomes UTF-8 bytes only if the compiler's narrow execution character set is UTF-8.
  return "Art-Net\u2122 Designed by and Copyright Artistic Licence Holdings Ltd";
}

std::string AudioSystemName(int mode) {
  switch (mode) {
    case 0:
      return "ALSA";
    case 1:
      return "JACK";
    case 2:
      return "PulseAudio";
    default:
      return {};
  }
}

}  // namespace sv
