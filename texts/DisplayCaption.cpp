#include <fmt/format.h>

#include <cmath>

#include "texts/LangText.h"

namespace sv {

namespace {

constexpr int kRowNoDisplay = 120;
constexpr int kRowCurrent = 123;
constexpr int kRowSeconds = 124;
constexpr int kRowExpectation = 126;
constexpr int kRowMaxOfMeasurement = 127;
constexpr int kRowMax = 128;
constexpr int kRowToGive = 131;
constexpr int kRowToGiveExpectation = 133;
constexpr int kRowRmsFast = 135;
constexpr int kRowRmsSlow = 136;
constexpr int kRowPeakRmsSlow = 137;
constexpr int kRowRelatedToPeak = 138;
constexpr int kRowOfTheWholeMeasurement = 823;
// Must stay equal to the -2 that LeqWindowLabel tests for, or the captions and the labels would
// disagree.
constexpr int kWholeMeasurement = -2;
constexpr int kTwoHours = 7200;

// Row 127 carries one "%s" for the quantity.
std::string MaxOfMeasurement(const std::string& quantity, int language) {
  std::string text = GetLangText(kRowMaxOfMeasurement, language);
  const auto pos = text.find("%s");
  // Only the first placeholder is filled; a text without one, such as an invalid-language message,
  // comes back unchanged and without the quantity.
  if (pos != std::string::npos) text.replace(pos, 2, quantity);
  return text;
}

// The elapsed percentage of the current interval, fraction cut off; a value
// that is not a number shows as 0 instead of an undefined conversion.
long long PercentOf(double fraction) {
  const double percent = std::trunc(fraction * 100.0);
  if (!std::isfinite(percent)) return 0;
  // The clamp keeps huge finite values inside the range of long long, where the cast is defined.
  // 0.456 gives 45.
  return static_cast<long long>(std::fmax(-1e15, std::fmin(1e15, percent)));
}

}  // namespace

std::string DisplayValueCaption(int id, const DisplayCaptionInput& in, int language) {
  const std::string m1 = LeqWindowLabel(in.idM1, in.paM1, false, language);
  const std::string m2 = LeqWindowLabel(in.idM2, in.paM2, false, language);
  switch (id) {
    case 0:
      return GetLangText(kRowNoDisplay, language);
    case 1: {
      std::string text = m2;
      if (in.leqKFilling) {
        // Marked, so that nobody reads the Leq of a few seconds as the level.
        text += std::string(language == kLangGerman ? " (füllt sich, " : " (filling, ") +
                fmt::format("{}", in.sekFertig) + GetLangText(kRowSeconds, language);
      } else if (in.sekFertig < in.paM2) {
        text += fmt::format(" ({}", in.sekFertig) + GetLangText(kRowSeconds, language);
      }
      return text;
    }
    case 2:
    case 3: {
      std::string text = LeqWindowLabel(in.idM1, in.paM1, true, language);
      if (in.measuring && in.paM1 != kWholeMeasurement) {
        text += GetLangText(kRowCurrent, language) + fmt::format("{}%", PercentOf(in.leqFactor));
      }
      return text;
    }
    case 4:
      return GetLangText(kRowExpectation, language) + m1 + ")";
    case 5:
      return GetLangText(kRowExpectation, language) + m2 + ")";
    case 6:
      return MaxOfMeasurement(m2, language);
    case 7: {
      std::string text = in.paM1 == kWholeMeasurement ? GetLangText(kRowMax, language) + m1
                                                      : MaxOfMeasurement(m1, language);
      if (in.measuring) {
        text += ": " + FormatShortDate(in.leqMaxTime, in.format) + " " +
                FormatLongTime(in.leqMaxTime, in.format);
      }
      return text;
    }
    case 8:
      return GetLangText(kRowToGive, language) + m1 + ")";
    case 9:
      return GetLangText(kRowToGive, language) + m2 + ")";
    case 10:
      return GetLangText(kRowToGiveExpectation, language) + m1 + ")";
    case 11:
      return GetLangText(kRowToGiveExpectation, language) + m2 + ")";
    case 12:
      return LeqWindowLabel(in.idM1, kTwoHours, false, language);
    case 13:
      return GetLangText(kRowRmsFast, language);
    case 14:
      return GetLangText(kRowRmsSlow, language);
    case 15:
      return LeqQuantityName(in.idM1) + " " + GetLangText(kRowOfTheWholeMeasurement, language);
    case 101:
      return GetLangText(kRowPeakRmsSlow, language);
    case 102:
      return GetLangText(kRowRelatedToPeak, language);
    default:
      return {};
  }
}

}  // namespace sv
