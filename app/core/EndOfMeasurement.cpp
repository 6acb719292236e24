#include "app/core/EndOfMeasurement.h"

#include <cmath>

#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {

void EndOfMeasurement::SetForceKal(bool needToKal) {
  noForceKal_ = !needToKal;
  // Checked when the calibration is not required; enabled only when it is.
  skipChecked_ = noForceKal_;
}

void EndOfMeasurement::SetKalDone(double pegelDiff, TDateTime kalTime) {
  if (!(kalTime > 0) || pegelDiff <= -200) return;
  calDone_ = true;
  cnd_ = pegelDiff;
  cnt_ = kalTime;
}

void EndOfMeasurement::SetDrift(const CalibrationDrift& drift,
                                std::vector<std::string> lessFavourableGerman,
                                std::vector<std::string> lessFavourableEnglish) {
  drift_ = drift;
  lessFavourable_ = {std::move(lessFavourableGerman), std::move(lessFavourableEnglish)};
}

void EndOfMeasurement::SetSkipChecked(bool checked) {
  // Once the calibration is done or not required the tick is frozen, so a late click changes
  // nothing.
  if (SkipEnabled()) skipChecked_ = checked;
}

EndOfMeasurement::Symbol EndOfMeasurement::symbol() const {
  if (calDone_) return Symbol::Information;
  if (!noForceKal_) return Symbol::Warning;
  return Symbol::None;
}

int EndOfMeasurement::SymbolKind() const {
  switch (symbol()) {
    case Symbol::Information:
      return 0;
    case Symbol::Warning:
      return 2;
    case Symbol::None:
      break;
  }
  return -1;
}

IRect EndOfMeasurement::CalibrateMark(int width, int height) {
  const int left = width - height;
  const int top = RoundHalfEven(0.2 * height);
  return {left, top, RoundHalfEven(left + 0.6 * height) - left, RoundHalfEven(0.8 * height) - top};
}

std::string EndOfMeasurement::InfoText(const FormatSettings& fs) const {
  if (calDone_) {
    std::string diff = GetLangText(951);
    const std::string value = TAuswertung::FormatLevel(std::fabs(cnd_), 1, fs, false);
    if (const auto at = diff.find("%s"); at != std::string::npos) diff.replace(at, 2, value);
    std::string text = GetLangText(129) + ": " + FormatDateTime(cnt_, fs) + "\r\n" + diff;
    if (drift_) {
      const int language = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
      text += "\r\n" + DriftSentence(*drift_, language, fs);
      for (const std::string& line : lessFavourable_[language == kLangGerman ? 0 : 1])
        text += "\r\n" + line;
    }
    return text;
  }
  if (!noForceKal_) return GetLangText(65);
  return "";
}

}  // namespace sv
