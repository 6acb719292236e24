#include "settings/ProgramOptionsRules.h"

#include <algorithm>

#include "app/core/EngineSetup.h"
#include "regulations/RulesFile.h"
#include "remote/TIpHandling.h"
#include "texts/LangText.h"

namespace sv {

int SelectWindowPage(int id) {
  return id >= 0 && id < kProgramOptionsPageCount ? id : 0;
}

const std::vector<OptionEntry>& DisplayValueEntries() {
  static const std::vector<OptionEntry> e = {
      {409, 0}, {410, 1}, {411, 2}, {412, 3}, {421, 12}, {710, 15}, {413, 4},  {414, 5},
      {415, 6}, {416, 7}, {417, 8}, {418, 9}, {419, 10}, {420, 11}, {422, 13}, {423, 14}};
  return e;
}

int DisplayItemFor(int valueId, int fallbackItem) {
  const int i = IndexOfValue(DisplayValueEntries(), valueId);
  return i < 0 ? fallbackItem : i;
}

const std::vector<int>& IntervalSeconds() {
  static const std::vector<int> v = {1, 2, 5, 10, 20, 30, 60, 120, 300};
  return v;
}

namespace {
template <typename T>
int ItemOf(const std::vector<T>& list, T value, int fallback) {
  const auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? fallback : static_cast<int>(it - list.begin());
}
}  // namespace

int IntervalItemFor(int seconds) {
  return ItemOf(IntervalSeconds(), seconds, 3);
}

const std::vector<int>& AeLimitValues() {
  static const std::vector<int> v = {10, 5, 3, 2, 1, 0, -1};
  return v;
}

int AeLimitItemFor(int value) {
  return ItemOf(AeLimitValues(), value, 5);
}

const std::vector<double>& RlzValues() {
  static const std::vector<double> v = {0.25, 0.5, 1, 2, 3, 4, 5, 0};
  return v;
}

int RlzItemFor(double seconds) {
  return ItemOf(RlzValues(), seconds, 2);
}

int ItemInRange(int index, int count) {
  return index >= 0 && index < count ? index : 0;
}

const std::vector<int>& PortPresets() {
  static const std::vector<int> v = {12, 14, 80, 81, 8080};
  return v;
}

FileNameChecks CheckAutoStart(FileNameChecks c) {
  c.autoStartEnabled = c.autoFileName || c.useFileName;
  if (!c.autoStartEnabled) c.autoStart = false;
  return c;
}

FileNameChecks ClickAutoFileName(FileNameChecks c, bool checked) {
  c.autoFileName = checked;
  if (checked) c.useFileName = false;
  return CheckAutoStart(c);
}

FileNameChecks ClickUseFileName(FileNameChecks c, bool checked) {
  c.useFileName = checked;
  if (checked) c.autoFileName = false;
  return CheckAutoStart(c);
}

std::string FileLabel(const std::string& label, const std::string& name) {
  // Count code points, so a cut never splits a UTF-8 sequence.
  std::size_t points = 0;
  for (unsigned char ch : name)
    if ((ch & 0xC0) != 0x80) ++points;
  if (points <= 64) return label + ": " + name;
  std::size_t skip = points - 64, at = 0;
  for (; at < name.size(); ++at) {
    if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80) {
      if (skip == 0) break;
      --skip;
    }
  }
  return label + ": ..." + name.substr(at);
}

std::string RecordingBarLabel(int seconds, int textRow, int language) {
  return std::to_string(seconds) + "s " + GetLangText(textRow, language);
}

BarRange RecVorRange() {
  return {1, 10, 1};
}
BarRange RecNachRange() {
  return {1, 30, 1};
}
BarRange RecMaxRange() {
  return {10, 120, 10};
}

int RecVorShown(int v) {
  const BarRange r = RecVorRange();
  return std::clamp(v, r.min, r.max);
}
int RecNachShown(int v) {
  const BarRange r = RecNachRange();
  return std::clamp(v, r.min, r.max);
}
int RecMaxShown(int v) {
  const BarRange r = RecMaxRange();
  return std::clamp((v + 5) / 10 * 10, r.min, r.max);
}

ProgramOptionsValues OptionsFromSettings(const ProgramSettings& s, int drawInterval,
                                         const TIpHandling* ips) {
  ProgramOptionsValues v;
  const auto& d = DisplayValueEntries();
  v.oben = d[static_cast<std::size_t>(DisplayItemFor(s.oben, 0))].value;
  v.mitte = d[static_cast<std::size_t>(DisplayItemFor(s.mitte, 1))].value;
  v.untenL = d[static_cast<std::size_t>(DisplayItemFor(s.untenL, 2))].value;
  v.untenR = d[static_cast<std::size_t>(DisplayItemFor(s.untenR, 3))].value;
  v.showInfo = s.showInfo;
  v.files = CheckAutoStart({s.autoFileName, s.fileName, s.autoStart, true});
  v.festival = FestivalOptionsFromSettings(s);
  // Both set (an edited settings file): the fixed name wins, as its click would.
  if (v.files.autoFileName && v.files.useFileName) v.files.autoFileName = false;
  v.verzeichnis = s.verzeichnis;
  v.dateiname = s.dateiname;
  v.makeReadOnly = s.makeReadOnly;
  v.drawInterval = IntervalSeconds()[static_cast<std::size_t>(IntervalItemFor(drawInterval))];
  v.ipPort = s.ipPort;
  if (ips)
    for (int i = 0; i < ips->GetNumIps(); ++i) v.ipStates.push_back(ips->GetIpState(i));
  v.blinkmode = ItemInRange(s.blinkmode, 6);
  v.aeMode = ItemInRange(s.aeMode, 5);
  v.aeLimit = AeLimitValues()[static_cast<std::size_t>(AeLimitItemFor(s.aeLimit))];
  v.rlz = RlzValues()[static_cast<std::size_t>(RlzItemFor(s.rlz))];
  v.weighting = WeightingOption(s.weighting);
  v.showProgress = s.showProgress;
  v.recRecordP = s.recRecordP;
  v.recVor = RecVorShown(s.recVor);
  v.recNach = RecNachShown(s.recNach);
  v.recMax = RecMaxShown(s.recMax);
  v.umrandung = s.umrandung;
  v.slowPc = s.slowPc;
  v.usePics = s.usePics;
  v.useMyDocuments = s.useMyDocuments;
  v.checkStart = s.checkStart;
  v.checkSetup = s.checkSetup;
  v.overWritePrompt = s.overWritePrompt;
  v.druckLeq = s.druckLeq;
  v.druckLeqK = s.druckLeqK;
  v.druckPeak = s.druckPeak;
  v.druckGitter = s.druckGitter;
  v.blockWinExit = s.blockWinExit;
  v.enableVglKal = s.enableVglKal;
  v.watchedRules = s.watchedRules;
  return v;
}

void OptionsToSettings(const ProgramOptionsValues& v, ProgramSettings& s) {
  s.oben = v.oben;
  s.mitte = v.mitte;
  s.untenL = v.untenL;
  s.untenR = v.untenR;
  s.showInfo = v.showInfo;
  s.autoFileName = v.files.autoFileName;
  s.fileName = v.files.useFileName;
  s.autoStart = v.files.autoStart;
  s.verzeichnis = v.verzeichnis;
  s.dateiname = v.dateiname;
  s.makeReadOnly = v.makeReadOnly;
  s.ipPort = v.ipPort;
  s.blinkmode = v.blinkmode;
  s.aeMode = v.aeMode;
  s.aeLimit = v.aeLimit;
  s.rlz = v.rlz;
  s.weighting = std::string(WeightingName(v.weighting));
  s.showProgress = v.showProgress;
  s.recRecordP = v.recRecordP;
  s.recVor = v.recVor;
  s.recNach = v.recNach;
  s.recMax = v.recMax;
  s.umrandung = v.umrandung;
  s.slowPc = v.slowPc;
  s.usePics = v.usePics;
  s.useMyDocuments = v.useMyDocuments;
  s.checkStart = v.checkStart;
  s.checkSetup = v.checkSetup;
  s.overWritePrompt = v.overWritePrompt;
  s.druckLeq = v.druckLeq;
  s.druckLeqK = v.druckLeqK;
  s.druckPeak = v.druckPeak;
  s.druckGitter = v.druckGitter;
  s.blockWinExit = v.blockWinExit;
  s.enableVglKal = v.enableVglKal;
  s.watchedRules = v.watchedRules;
}

void OptionsToIpList(const ProgramOptionsValues& v, TIpHandling& ips) {
  const int n = std::min(ips.GetNumIps(), static_cast<int>(v.ipStates.size()));
  for (int i = 0; i < n; ++i) ips.SetIpState(i, v.ipStates[static_cast<std::size_t>(i)]);
}

int WeightingItemFor(FrequencyWeighting w) {
  return w == FrequencyWeighting::Iec ? 1 : 0;
}

FrequencyWeighting WeightingForItem(int item) {
  return item == 1 ? FrequencyWeighting::Iec : FrequencyWeighting::Fixed;
}

std::string WeightingCaption(int language) {
  return language == kLangGerman ? "Frequenzbewertung" : "Frequency weighting";
}

std::string WeightingItemText(int item, int language) {
  const bool de = language == kLangGerman;
  if (item == 1) {
    return de ? "IEC 61672-1 Klasse 1, für die Abtastrate ausgelegt"
              : "IEC 61672-1 class 1, designed for the sample rate";
  }
  return de ? "Feste Filter (ausgelegt für 48 kHz)" : "Fixed filters (designed for 48 kHz)";
}

std::string WeightingNote(int language) {
  return language == kLangGerman ? "Bei 96 kHz gilt immer IEC 61672-1 Klasse 1."
                                 : "At 96 kHz always IEC 61672-1 class 1.";
}

std::string WatchedRulesCaption(int language) {
  return language == kLangGerman ? "Überwachte Regelwerke" : "Regulations watched";
}

std::string WatchedRulesNote(int language) {
  return language == kLangGerman
             ? "Die angehakten Regelwerke werden während einer Messung live verfolgt: der Wert "
               "des laufenden Fensters und der noch erlaubte Pegel jedes Kriteriums stehen über "
               "der Grafik und auf der Webseite. Die Grenzwerte der Voreinstellung werden immer "
               "angezeigt. Eine Änderung gilt ab der nächsten Messung."
             : "The checked regulations are watched live during a run: the current window's "
               "value and the level still allowed for each criterion appear above the graph and "
               "on the web page. The preset's own limits are always shown. A change applies "
               "from the next run on.";
}

bool IsWatchedRule(const std::string& list, const std::string& id) {
  for (const std::string& have : regulations::SplitRuleIds(list))
    if (have == id) return true;
  return false;
}

std::string WatchedRulesList(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

}  // namespace sv
