#include "report/WeightingText.h"

#include <fmt/format.h>

#include "texts/LangText.h"

namespace sv {
namespace {

// "48 kHz", "44.1 kHz" / "44,1 kHz".
std::string RateText(std::int32_t rate, bool german) {
  std::string text = rate % 1000 == 0 ? fmt::format("{}", rate / 1000)
                                      : fmt::format("{}.{}", rate / 1000, (rate % 1000) / 100);
  if (german) {
    for (char& c : text)
      if (c == '.') c = ',';
  }
  return text + " kHz";
}

}  // namespace

std::string WeightingLabel(int language) {
  return language == kLangGerman ? "Frequenzbewertung" : "Frequency weighting";
}

std::string WeightingValue(const WeightingInfo& w, int language) {
  const bool german = language == kLangGerman;
  if (w.kind == FrequencyWeighting::Iec) {
    return std::string(german ? "IEC 61672-1 Klasse 1, ausgelegt für "
                              : "IEC 61672-1 class 1, designed for ") +
           RateText(w.rate, german);
  }
  return std::string(german ? "feste Filter, ausgelegt für " : "fixed filters, designed for ") +
         RateText(48000, german);
}

std::string WeightingLine(const WeightingInfo& w, int language) {
  return WeightingLabel(language) + ": " + WeightingValue(w, language);
}

}  // namespace sv
