#include "settings/MeasurementOptionsRules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/TSvPresetHandler.h"
#include "texts/LangText.h"

namespace sv {

const std::vector<OptionEntry>& LeqTimeEntries() {
  static const std::vector<OptionEntry> e = {{272, 60},    {273, 300},   {274, 600},  {275, 900},
                                             {276, 1800},  {277, 3600},  {278, 7200}, {279, -60},
                                             {280, -300},  {281, -600},  {282, -900}, {283, -1800},
                                             {284, -3600}, {285, -7200}, {716, -2}};
  return e;
}

const std::vector<OptionEntry>& Leq10Entries() {
  static const std::vector<OptionEntry> e = {{375, 2},  {376, 5},  {377, 10},  {378, 20},
                                             {379, 30}, {380, 60}, {381, 120}, {382, 300}};
  return e;
}

const std::vector<OptionEntry>& FilterEntries() {
  static const std::vector<OptionEntry> e = {{391, 0}, {392, 1}, {393, 2}};
  return e;
}

const std::vector<OptionEntry>& MittelungEntries() {
  static const std::vector<OptionEntry> e = {{395, 2}, {396, 1680}, {397, 6000}, {398, 48000}};
  return e;
}

const std::vector<OptionEntry>& NksEntries() {
  static const std::vector<OptionEntry> e = {{357, 0}, {358, 1}, {359, 2}};
  return e;
}

int IndexOfValue(const std::vector<OptionEntry>& entries, int value) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [value](const OptionEntry& e) { return e.value == value; });
  return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

int TranslateLeqTime(int leqTime) {
  if (leqTime < -30 || leqTime > 30 || leqTime == -2) return leqTime;
  switch (leqTime) {
    case 0:
      return 1800;
    case 1:
      return 3600;
    case 2:
      return -60;
    case 3:
      return -300;
    case 4:
      return -600;
    case 5:
      return -1800;
    default:
      return -3600;
  }
}

int LeqTimeIndexFor(int leqTime) {
  const int i = IndexOfValue(LeqTimeEntries(), TranslateLeqTime(leqTime));
  return i < 0 ? 4 : i;
}

std::vector<OptionEntry> DurationEntries(int leqWindow) {
  std::vector<OptionEntry> e = {{309, 0}};
  if (leqWindow < 0) {
    const int length = std::abs(leqWindow);
    e.push_back({310, 99});
    if (length < 600) e.push_back({311, 10});
    if (length < 1800) e.push_back({312, 30});
    if (length < 3600) e.push_back({313, 60});
  }
  return e;
}

int DurationAfterRebuild(int leqWindow, int remembered) {
  const auto e = DurationEntries(leqWindow);
  return IndexOfValue(e, remembered) >= 0 ? remembered : e.front().value;
}

int RoundLimit(double dB) {
  return static_cast<int>(std::nearbyint(dB));  // the default rounding mode: halves to even
}

EndDirectState EndDirectFor(bool kalNach, bool endDirect) {
  return {!kalNach, endDirect && !kalNach};
}

UserPresetView ShowUserPreset(const TSvPreset& stored) {
  UserPresetView v;
  v.preset = stored;
  TSvPreset& p = v.preset;
  v.geM3 = RoundLimit(p.geM3);
  v.roM3 = RoundLimit(p.roM3);
  v.geM1 = RoundLimit(p.geM1);
  v.roM1 = RoundLimit(p.roM1);
  // A list without the stored value shows the replacement, and the
  // replacement is what the user preset holds from then on.
  auto pick = [](const std::vector<OptionEntry>& list, int& value, int replacement) {
    int i = IndexOfValue(list, value);
    if (i < 0) {
      value = replacement;
      i = IndexOfValue(list, replacement);
    }
    return i;
  };
  v.leq10Index = pick(Leq10Entries(), p.paM2, 10);
  v.leqTimeIndex = LeqTimeIndexFor(p.paM1);
  v.mittelungIndex = pick(MittelungEntries(), p.paM3, 1680);
  v.filterIndex = pick(FilterEntries(), p.idM1, 0);
  v.peakModeIndex = pick(FilterEntries(), p.idM3, 1);
  const EndDirectState ed = EndDirectFor(p.kalNach, p.endDirect);
  v.endDirectEnabled = ed.enabled;
  v.endDirectChecked = ed.checked;
  v.nksIndex = pick(NksEntries(), p.naKoS, 0);
  return v;
}

std::vector<PresetChoice> PresetChoices(const TSvPresetHandler& handler, int language) {
  std::vector<PresetChoice> c;
  for (int id = 0; id < handler.GetPresetCount(); ++id) {
    std::string text = handler.GetPresetText(id, language);
    if (handler.IsUserPreset(id)) text = "* " + text + " *";
    c.push_back({std::move(text), id});
  }
  c.push_back({GetLangText(826, language), TSvPresetHandler::kUserId});
  return c;
}

int PresetChoiceIndex(const std::vector<PresetChoice>& choices, int presetId) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].id == presetId) return static_cast<int>(i);
  return 0;
}

std::string PanelLevel(double dB, int decimals, int weighting, char decimalSeparator) {
  std::string s = fmt::format("{:.{}f}", dB, std::clamp(decimals, 0, 2));
  if (decimalSeparator != '.') std::replace(s.begin(), s.end(), '.', decimalSeparator);
  return s + LevelUnitName(weighting);
}

std::vector<DescriptionItem> DescriptionPanel(const TSvPreset& p, int language,
                                              char decimalSeparator) {
  std::vector<DescriptionItem> items;
  auto label = [&](int row, int textRow) {
    items.push_back({row, false, GetLangText(textRow, language) + ":"});
  };
  auto value = [&](int row, std::string text) { items.push_back({row, true, std::move(text)}); };
  auto level = [&](double dB, int weighting) {
    return PanelLevel(dB, p.naKoS, weighting, decimalSeparator);
  };

  value(0, p.vor);
  value(2, TSvPresetHandler::GetInfo(p, 1));
  if (p.stM1 == 1) {
    value(3, level(p.roM1, p.idM1));
    label(2, 820);
    label(3, 822);
  }
  const int b = p.stM1 == 1 ? 5 : 4;
  int last = b;
  if (p.stM3 == 1) {
    value(b, TSvPresetHandler::GetInfo(p, 3));
    value(b + 1, level(p.roM3, p.idM3));
    value(b + 3, TSvPresetHandler::GetInfo(p, 2));
    last = b + 3;
  } else {
    value(b, TSvPresetHandler::GetInfo(p, 2));
    if (p.stM2 == 1) {
      value(b + 1, level(p.roM2, p.idM2));
      value(b + 3, TSvPresetHandler::GetInfo(p, 3));
      last = b + 3;
    } else {
      value(b + 1, TSvPresetHandler::GetInfo(p, 3));
      last = b + 1;
    }
  }
  if (p.stM2 == 1 || p.stM3 == 1) {
    label(b, p.stM1 == 1 ? 821 : 820);
    label(b + 1, 822);
    label(b + 3, 824);
  } else {
    label(b, 824);
  }
  value(last + 2, GetLangText(825, language));
  return items;
}

}  // namespace sv
