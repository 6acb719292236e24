#include "app/core/MainMenuRules.h"

#include <algorithm>
#include <cctype>

#include "texts/LangText.h"

namespace sv {

// An item missing from this switch gets -1, and MenuCaption then asks FixedCaption, which returns
// an empty string for items it does not list either. A new menu item therefore needs an entry in
// one of the two.
int MenuCaptionRow(MenuItem item) {
  switch (item) {
    case MenuItem::MenuProgram:
      return 207;
    case MenuItem::MenuSettings:
      return 209;
    case MenuItem::MenuData:
      return 221;
    case MenuItem::MenuMeasure:
      return 224;
    case MenuItem::MenuReport:
      return 228;
    case MenuItem::MenuInfo:
      return 233;
    case MenuItem::ResetVuPeakHold:
      return 236;
    case MenuItem::Exit:
      return 208;
    case MenuItem::Configuration:
      return 210;
    case MenuItem::AudioSetup:
      return 211;
    case MenuItem::Calibrate:
      return 212;
    case MenuItem::LoudestPointMeasurement:
      return 213;
    case MenuItem::LoudestPointReference:
      return 300;
    case MenuItem::GetCorrection:
      return 214;
    case MenuItem::Options:
      return 217;
    case MenuItem::Language:
      return 261;
    case MenuItem::LanguageGerman:
      return 262;
    case MenuItem::LanguageEnglish:
      return 263;
    case MenuItem::ResetAllSettings:
      return 852;
    case MenuItem::Description:
      return 222;
    case MenuItem::EditHints:
      return 223;
    case MenuItem::PlaceOfImmission:
      return 636;
    case MenuItem::PlaceOfMeasurement:
      return 638;
    case MenuItem::SelectLimits:
      return 215;
    case MenuItem::StartMeasurement:
      return 225;
    case MenuItem::StopMeasurement:
      return 227;
    case MenuItem::ShowReport:
      return 229;
    case MenuItem::PrintReportFromFile:
      return 230;
    case MenuItem::PrintLastReport:
      return 231;
    case MenuItem::RestoreCrashedReport:
      return 232;
    case MenuItem::CurrentSettings:
      return 234;
    case MenuItem::About:
      return 101;
    case MenuItem::AudioInput:
      return 235;
    case MenuItem::Day:
      return 114;
    case MenuItem::Night:
      return 113;
    default:
      return -1;
  }
}

const char* FixedCaption(MenuItem item) {
  switch (item) {
    case MenuItem::MenuLayout:
      return "Layout";
    case MenuItem::FontVerdana:
      return "Verdana";
    case MenuItem::FontComicSans:
      return "Comic Sans MS";
    default:
      return "";
  }
}

std::string MenuCaption(MenuItem item) {
  const int row = MenuCaptionRow(item);
  return row >= 0 ? GetLangText(row) : std::string(FixedCaption(item));
}

ReadinessInfo ReadinessInfoFor(int readiness) {
  switch (readiness) {
    case 2:
      // The fields are show, text row, button row and action.
      return {true, 86, 85, 6};
    case 3:
      return {true, 84, 83, 5};
    case 4:
      return {true, 82, 81, 1};
    // Readiness 1 and unlisted values return the default, whose `show` is false, so no window
    // appears.
    default:
      return {};
  }
}

namespace {

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, and a plain char above
           // 127 may be negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

MainMenuState ComputeMainMenu(const MenuInputs& in) {
  MainMenuState s;
  const bool idle = !in.running;
  // Hidden while a run is in progress, shown when idle.
  for (MenuItem m :
       {MenuItem::StartMeasurement, MenuItem::SelectLimits, MenuItem::MenuSettings,
        MenuItem::Description, MenuItem::PlaceOfImmission, MenuItem::PlaceOfMeasurement,
        MenuItem::PrintReportFromFile, MenuItem::Options, MenuItem::ResetAllSettings})
    s[m].visible = idle;
  s[MenuItem::StopMeasurement].visible = in.running;
  // The place of measurement has no meaning in correction mode 2.
  if (in.correctionMode == 2) s[MenuItem::PlaceOfMeasurement].visible = false;
  s[MenuItem::ShowReport].visible = true;
  s[MenuItem::PrintLastReport].enabled = in.lastProtExists && idle;
  s.printLastHint = in.lastProtExists ? in.lastProt : GetLangText(109);
  s[MenuItem::RestoreCrashedReport].visible = idle;
  s[MenuItem::LoudestPointReference].visible = in.twoMicrophones;
  s[MenuItem::ResetVuPeakHold].visible = in.releaseTime == 0.0;
  s[MenuItem::LanguageGerman].checked = in.language == kLangGerman;
  s[MenuItem::LanguageEnglish].checked = in.language != kLangGerman;
  s[MenuItem::Day].checked = in.isDay;
  s[MenuItem::Night].checked = !in.isDay;
  s[MenuItem::FontVerdana].checked = SameNameNoCase(in.fontName, "Verdana");
  s[MenuItem::FontComicSans].checked = SameNameNoCase(in.fontName, "Comic Sans MS");
  // Calibration and correction follow the readiness: the calibration (and
  // the loudest-point search) needs usable, running inputs, the correction
  // a valid calibration. A search once on can always be left.
  const bool usable = in.audioRunning && in.readiness != 4;
  const bool calibrated = usable && in.readiness != 2;
  s[MenuItem::Calibrate].enabled = usable;
  for (MenuItem m : {MenuItem::LoudestPointMeasurement, MenuItem::LoudestPointReference})
    s[m].enabled = usable || in.loudestPoint != 0;
  s[MenuItem::GetCorrection].enabled = calibrated;
  if (usable) {
    s.calibrateHint = calibrated ? GetLangText(in.twoMicrophones ? 193 : 194) +
                                       FormatDateTime(in.calibrationTime, in.format)
                                 : GetLangText(in.twoMicrophones ? 190 : 191);
  }
  if (!calibrated) s.correctionHint = GetLangText(in.twoMicrophones ? 196 : 197);
  s[MenuItem::LoudestPointMeasurement].checked = in.loudestPoint == 1;
  s[MenuItem::LoudestPointReference].checked = in.loudestPoint == 2;
  if (idle) s.readinessInfo = ReadinessInfoFor(in.readiness);
  return s;
}

}  // namespace sv
