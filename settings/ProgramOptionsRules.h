#pragma once

// The rules of the program options dialog: the fixed lists and the values
// their items stand for, what a stored value no list offers selects, the
// file-name check boxes, the labels under the file buttons and of the
// recording bars, and the plain values the dialog is filled with and read
// back from on OK.

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/ProgramSettings.h"
#include "data/records/WeightingInfo.h"
#include "settings/FestivalOptions.h"
#include "settings/MeasurementOptionsRules.h"

namespace sv {

class TIpHandling;

// The pages in page-index order.
enum ProgramOptionsPage : int {
  kPageLayout = 0,
  kPageSave = 1,
  kPageIp = 2,
  kPageInfo = 3,
  kPageRecording = 4,
  kPageDmx = 5,
  kPageSonstiges = 6,
  kPageRules = 7,  // "Regulations watched"
  kProgramOptionsPageCount = 8
};
// The page Select_Window shows: `id`, or 0 outside the pages.
int SelectWindowPage(int id);

// The display value list of the four display boxes (text row -> value ID).
const std::vector<OptionEntry>& DisplayValueEntries();
// The item for a stored value ID; a value not in the list selects
// `fallbackItem` (0, 1, 2, 3 for the top, middle, lower-left, lower-right box).
int DisplayItemFor(int valueId, int fallbackItem);

// The drawing interval items 0-8 (seconds); a stored interval not listed
// selects the item of 10 s.
const std::vector<int>& IntervalSeconds();
int IntervalItemFor(int seconds);
// "AELimit" items 0-6 <-> 10, 5, 3, 2, 1, 0, -1; not listed: the item of 0.
const std::vector<int>& AeLimitValues();
int AeLimitItemFor(int value);
// "RLZ" items 0-7 <-> 0.25, 0.5, 1, 2, 3, 4, 5, 0 s; not listed: item 2.
const std::vector<double>& RlzValues();
int RlzItemFor(double seconds);

// The frequency weighting's list: item 0 the fixed filters, 1 the IEC
// design; its caption, items and the note under it in `language`.
inline constexpr int kWeightingItems = 2;
int WeightingItemFor(FrequencyWeighting w);
FrequencyWeighting WeightingForItem(int item);
std::string WeightingCaption(int language);
std::string WeightingItemText(int item, int language);
std::string WeightingNote(int language);
// An item index of a list of `count` items; outside it 0.
int ItemInRange(int index, int count);

// The pop-up presets of the web port.
const std::vector<int>& PortPresets();

// The file-name check boxes: "create the filename" and "use fixed filename"
// are never both checked; auto start is possible only with one of them.
struct FileNameChecks {
  bool autoFileName = true;
  bool useFileName = false;
  bool autoStart = false;
  bool autoStartEnabled = true;
  bool operator==(const FileNameChecks&) const = default;
};
// checkAutoStart: neither box checked unchecks and disables auto start.
FileNameChecks CheckAutoStart(FileNameChecks c);
FileNameChecks ClickAutoFileName(FileNameChecks c, bool checked);
FileNameChecks ClickUseFileName(FileNameChecks c, bool checked);

// The label under a file button: `label` + ": " + name; a name longer than
// 64 characters (code points) as `label` + ": ..." + its last 64.
std::string FileLabel(const std::string& label, const std::string& name);

// The recording bars: enabled only while recording is on; the label is the
// value + "s " + the row's text.
inline bool RecordingBarsEnabled(bool recPeak) {
  return recPeak;
}
std::string RecordingBarLabel(int seconds, int textRow, int language);
struct BarRange {
  int min = 0;
  int max = 0;
  int step = 1;
};
BarRange RecVorRange();
BarRange RecNachRange();
BarRange RecMaxRange();
// A stored value as a bar shows it (clamped, recMax in steps of 10).
int RecVorShown(int v);
int RecNachShown(int v);
int RecMaxShown(int v);

// Everything the dialog edits apart from the Art-Net page (which writes into
// the Art-Net data at once): what the main window fills in and reads back.
struct ProgramOptionsValues {
  // Page 0.
  int oben = 2, mitte = 1, untenL = 3, untenR = 4;  // value IDs
  bool showInfo = true;
  // Page 1.
  FileNameChecks files;
  std::string verzeichnis;  // dnl
  std::string dateiname;    // fnl
  bool makeReadOnly = true;
  int drawInterval = 10;  // seconds
  // Page 2.
  int ipPort = 80;
  std::vector<bool> ipStates;  // aLocalIpState
  FestivalOptionsValues festival;
  // Page 3.
  int blinkmode = 0;
  int aeMode = 2;
  int aeLimit = 0;
  double rlz = 1.0;
  bool showProgress = true;
  FrequencyWeighting weighting = FrequencyWeighting::Fixed;
  // Page 4.
  bool recRecordP = false;
  int recVor = 1, recNach = 4, recMax = 60;
  // Page 6.
  bool umrandung = true, slowPc = false, usePics = true, useMyDocuments = false;
  bool checkStart = true, checkSetup = true, overWritePrompt = true;
  WinColour druckLeq = 8388608, druckLeqK = 65280, druckPeak = 255, druckGitter = 8421504;
  bool blockWinExit = false, enableVglKal = false;
  // The page "Regulations watched": the ids checked, separated by commas.
  std::string watchedRules;

  bool operator==(const ProgramOptionsValues&) const = default;
};

// The values as the dialog shows them: every list value mapped onto an item
// the list has (a value not listed becomes that item's value) and the
// file-name rule applied.
ProgramOptionsValues OptionsFromSettings(const ProgramSettings& s, int drawInterval,
                                         const TIpHandling* ips);
// The page "Regulations watched": its tab, the note above the list, and the
// list of ids kept in the settings (comma separated; blanks around an id are
// passed over).
std::string WatchedRulesCaption(int language);
std::string WatchedRulesNote(int language);
bool IsWatchedRule(const std::string& list, const std::string& id);
std::string WatchedRulesList(const std::vector<std::string>& ids);

// OK: the values into the settings (the drawing interval and the address
// states are the caller's: the set-up record and the address list; the
// festival view's too, through ApplyFestivalOptions, which may write a
// password file).
void OptionsToSettings(const ProgramOptionsValues& v, ProgramSettings& s);
// The address states into the list; entries beyond either end are left.
void OptionsToIpList(const ProgramOptionsValues& v, TIpHandling& ips);

}  // namespace sv
