#include "app/core/ProgramSettings.h"

#include <array>
#include <cctype>
#include <cmath>

namespace sv {
namespace {

using P = ProgramSettings;
using T = SettingType;

// E, C, L and O belong in a row's read column, the other five in its written column. Both sets
// reuse the same bits (kReadAtEntry and kWrittenAtShutdown are both 1), so a letter in the wrong
// column compiles and selects another moment.
constexpr unsigned E = kReadAtEntry;
constexpr unsigned C = kReadAtCreation;
constexpr unsigned L = kReadWithLayout;
constexpr unsigned O = kReadWithOptions;
constexpr unsigned X = kWrittenAtShutdown;
constexpr unsigned S = kWrittenWithOptions;
constexpr unsigned A = kWrittenByAudioSetup;
constexpr unsigned R = kWrittenByRun;
constexpr unsigned K = kWrittenByCorrection;

const std::array kTable{
    SettingRow{"isDay", T::Boolean, E, X, &P::isDay},
    SettingRow{"Lang", T::Integer, E, S, &P::lang},
    SettingRow{"AutoStart", T::Boolean, C, X, &P::autoStart},
    SettingRow{"MakeReadOnly", T::Boolean, C, X, &P::makeReadOnly},
    SettingRow{"FontName", T::String, C, X, &P::fontName},
    SettingRow{"wasExclusive", T::Boolean, C, X | A, &P::wasExclusive},
    SettingRow{"LastProt", T::String, L, X, &P::lastProt},
    SettingRow{"WaveID", T::Integer, L, A, &P::waveId},
    SettingRow{"WaveOutID", T::Integer, L, A, &P::waveOutId},
    SettingRow{"HighRes", T::Boolean, L, A, &P::highRes},
    SettingRow{"UseTwoMics", T::Boolean, L, X, &P::useTwoMics},
    SettingRow{"GrundEinstellung", T::Boolean, L, X, &P::grundEinstellung},
    SettingRow{"vuAssign", T::Integer, L, X, &P::vuAssign},
    SettingRow{"ShowInfo", T::Boolean, L, S, &P::showInfo},
    SettingRow{"IOMode", T::Integer, L, A, &P::ioMode},
    SettingRow{"ASIODeviceName", T::String, L, A, &P::asioDeviceName},
    SettingRow{"ASIOInputID", T::Integer, L, A, &P::asioInputId},
    SettingRow{"ASIOInputIDV", T::Integer, L, A, &P::asioInputIdV},
    SettingRow{"ASIOOutputID", T::Integer, L, A, &P::asioOutputId},
    SettingRow{"Kanal", T::Boolean, L, A, &P::kanal},
    SettingRow{"KalIOMode", T::Integer, L, X, &P::kalIoMode},
    SettingRow{"KalIOID", T::Integer, L, X, &P::kalIoId},
    SettingRow{"KalIOIN", T::Integer, L, X, &P::kalIoIn},
    SettingRow{"KalIODev", T::String, L, X, &P::kalIoDev},
    SettingRow{"KalASIOIn", T::String, L, X, &P::kalAsioIn},
    SettingRow{"KalWasIn", T::String, L, X, &P::kalWasIn},
    SettingRow{"KalC1", T::Boolean, L, X, &P::kalC1},
    SettingRow{"KalWasVol", T::Integer, L, X, &P::kalWasVol},
    SettingRow{"AELimit", T::Integer, L, X, &P::aeLimit},
    SettingRow{"AEMode", T::Integer, L, X, &P::aeMode},
    SettingRow{"AEMini", T::Boolean, kReadNever, X, &P::aeMini},
    SettingRow{"wasIn", T::String, L, A, &P::wasIn},
    SettingRow{"wasOut", T::String, L, A, &P::wasOut},
    SettingRow{"IOStart", T::Boolean, L, kWrittenByAudioStart, &P::ioStart},
    SettingRow{"SoundEXT", T::Boolean, L, A, &P::soundExt},
    SettingRow{"Umrandung", T::Boolean, L, S, &P::umrandung},
    SettingRow{"Blinkmode", T::Integer, L, X, &P::blinkmode},
    SettingRow{"ShowCmd", T::Integer, L, X, &P::showCmd},
    SettingRow{"Left", T::Integer, L, X, &P::left},
    SettingRow{"Top", T::Integer, L, X, &P::top},
    SettingRow{"Right", T::Integer, L, X, &P::right},
    SettingRow{"Bottom", T::Integer, L, X, &P::bottom},
    SettingRow{"showProgress", T::Boolean, L, X, &P::showProgress},
    SettingRow{"LineWidth", T::Integer, L, X, &P::lineWidth},
    SettingRow{"dLeq", T::Boolean, L, X, &P::dLeq},
    SettingRow{"dLeqK", T::Boolean, L, X, &P::dLeqK},
    SettingRow{"dPeak", T::Boolean, L, X, &P::dPeak},
    SettingRow{"dLeqP", T::Boolean, L, X, &P::dLeqP},
    SettingRow{"Leq", T::Colour, L, X, &P::colLeq},
    SettingRow{"LEQP", T::Colour, L, X, &P::colLeqP},
    SettingRow{"Label", T::Colour, L, X, &P::colLabel},
    SettingRow{"Peak", T::Colour, L, X, &P::colPeak},
    SettingRow{"LEQKurz", T::Colour, L, X, &P::colLeqKurz},
    SettingRow{"DruckLEQ", T::Colour, L, X, &P::druckLeq},
    SettingRow{"DruckLEQK", T::Colour, L, X, &P::druckLeqK},
    SettingRow{"DruckPeak", T::Colour, L, X, &P::druckPeak},
    SettingRow{"DruckGitter", T::Colour, L, X, &P::druckGitter},
    SettingRow{"Laeuft", T::Boolean, L, R, &P::laeuft},
    SettingRow{"useMyDocuments", T::Boolean, L, X, &P::useMyDocuments},
    SettingRow{"protPosX", T::Integer, O, S, &P::protPosX},
    SettingRow{"protPosY", T::Integer, O, S, &P::protPosY},
    SettingRow{"KalPosX", T::Integer, O, S, &P::kalPosX},
    SettingRow{"KalPosY", T::Integer, O, S, &P::kalPosY},
    SettingRow{"PosEditKorrX", T::Integer, O, S, &P::posEditKorrX},
    SettingRow{"PosEditKorrY", T::Integer, O, S, &P::posEditKorrY},
    SettingRow{"ZoomWindowX", T::Integer, O, S, &P::zoomWindowX},
    SettingRow{"ZoomWindowY", T::Integer, O, S, &P::zoomWindowY},
    SettingRow{"meValA", T::Float, O, K, &P::meValA},
    SettingRow{"meValC", T::Float, O, K, &P::meValC},
    SettingRow{"meValF", T::Float, O, K, &P::meValF},
    SettingRow{"meZeit", T::DateTime, O, K, &P::meZeit},
    SettingRow{"meVolOut", T::Integer, O, K, &P::meVolOut},
    SettingRow{"meVolIn", T::Integer, O, K, &P::meVolIn},
    SettingRow{"meUseTg", T::Boolean, O, K, &P::meUseTg},
    SettingRow{"meTgVol", T::Integer, O, K, &P::meTgVol},
    SettingRow{"enableVglKal", T::Boolean, O, S, &P::enableVglKal},
    SettingRow{"DrawMark", T::Boolean, O, X, &P::drawMark},
    SettingRow{"AutoFileName", T::Boolean, O, S, &P::autoFileName},
    SettingRow{"FileName", T::Boolean, O, S, &P::fileName},
    SettingRow{"Dateiname", T::String, O, S, &P::dateiname},
    SettingRow{"Verzeichnis", T::String, O, S, &P::verzeichnis},
    SettingRow{"recVor", T::Integer, O, S, &P::recVor},
    SettingRow{"recNach", T::Integer, O, S, &P::recNach},
    SettingRow{"recMax", T::Integer, O, S, &P::recMax},
    SettingRow{"recRecordP", T::Boolean, O, S, &P::recRecordP},
    SettingRow{"CheckCal", T::Boolean, O, S, &P::checkCal},
    SettingRow{"CheckMax", T::Boolean, O, S, &P::checkMax},
    SettingRow{"CalStop", T::Boolean, O, S, &P::calStop},
    SettingRow{"OverWritePrompt", T::Boolean, O, S, &P::overWritePrompt},
    SettingRow{"slowPC", T::Boolean, O, X, &P::slowPc},
    SettingRow{"usePics", T::Boolean, O, X, &P::usePics},
    SettingRow{"IpPort", T::Integer, O, S, &P::ipPort},
    SettingRow{"BlockWinExit", T::Boolean, O, X, &P::blockWinExit},
    SettingRow{"LastPresetId", T::Integer, O, S, &P::lastPresetId},
    SettingRow{"UseIps", T::Integer, O, S, &P::useIps},
    SettingRow{"RLZ", T::Float, O, S, &P::rlz},
    SettingRow{"Weighting", T::String, O, S, &P::weighting},
    SettingRow{"WatchedRules", T::String, O, S, &P::watchedRules},
    SettingRow{"CheckSetup", T::Boolean, O, S, &P::checkSetup},
    SettingRow{"CheckStart", T::Boolean, O, S, &P::checkStart},
    SettingRow{"MessDauerKor", T::Integer, O, S, &P::messDauerKor},
    SettingRow{"Oben", T::Integer, O, S, &P::oben},
    SettingRow{"Mitte", T::Integer, O, S, &P::mitte},
    SettingRow{"UntenL", T::Integer, O, S, &P::untenL},
    SettingRow{"UntenR", T::Integer, O, S, &P::untenR},
    SettingRow{"Zeitanzeige", T::Integer, O, S, &P::zeitanzeige},
    SettingRow{"FestivalOn", T::Boolean, O, S, &P::festivalOn},
    SettingRow{"FestivalBroker", T::String, O, S, &P::festivalBroker},
    SettingRow{"FestivalPasswordFile", T::String, O, S, &P::festivalPasswordFile},
    SettingRow{"FestivalCaFile", T::String, O, S, &P::festivalCaFile},
    SettingRow{"FestivalMeterId", T::String, O, S, &P::festivalMeterId},
    SettingRow{"FestivalMeterName", T::String, O, S, &P::festivalMeterName},
    // Kept by the run, the audio set-up and the calibration themselves.
    SettingRow{"Messung", T::Integer, C, R, {}},
    SettingRow{"Start", T::DateTime, kReadNever, R, {}},
    SettingRow{"WasKanal", T::Untyped, kReadNever, A, {}},
    SettingRow{"RefVal", T::Float, kReadByCalibration, kWrittenByCalibration, {}},
};

// Both texts must end together: "Left" against "LeftX" agrees for four characters and still fails.
// The casts matter because std::tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A bare ".svm" does not count, as the text must be longer than the tail; testing that first also
// keeps the subtraction from wrapping. "run.SVM" is compared from index 7 - 4 = 3.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() > t.size() && EqualNoCase(s.substr(s.size() - t.size()), tail);
}

// The lambda is compiled once per pointer type and keeps just the matching branch. One pointer
// serves both s and defaults, so a missing value falls back to its own member; std::monostate
// matches no branch and leaves s untouched.
void ReadRow(const SettingsStore& store, const SettingRow& row, ProgramSettings& s,
             const ProgramSettings& defaults) {
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, bool P::*>) {
          s.*member = store.ReadBool(kSettingsKey, row.name, defaults.*member);
        } else if constexpr (std::is_same_v<M, std::int32_t P::*>) {
          s.*member = store.ReadInteger(kSettingsKey, row.name, defaults.*member);
        } else if constexpr (std::is_same_v<M, double P::*>) {
          s.*member = row.type == T::DateTime
                          ? store.ReadDateTime(kSettingsKey, row.name, defaults.*member)
                          : store.ReadFloat(kSettingsKey, row.name, defaults.*member);
        } else if constexpr (std::is_same_v<M, std::string P::*>) {
          s.*member = store.ReadString(kSettingsKey, row.name, defaults.*member);
        }
      },
      row.field);
}

// The branches must mirror ReadRow, or a value would be written in one form and read back in
// another. An empty field writes nothing, so these saves cannot overwrite values kept elsewhere.
void WriteRow(SettingsStore& store, const SettingRow& row, const ProgramSettings& s) {
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, bool P::*>) {
          store.WriteBool(kSettingsKey, row.name, s.*member);
        } else if constexpr (std::is_same_v<M, std::int32_t P::*>) {
          store.WriteInteger(kSettingsKey, row.name, s.*member);
        } else if constexpr (std::is_same_v<M, double P::*>) {
          if (row.type == T::DateTime) {
            store.WriteDateTime(kSettingsKey, row.name, s.*member);
          } else {
            store.WriteFloat(kSettingsKey, row.name, s.*member);
          }
        } else if constexpr (std::is_same_v<M, std::string P::*>) {
          store.WriteString(kSettingsKey, row.name, s.*member);
        }
      },
      row.field);
}

}  // namespace

std::span<const SettingRow> SettingsTable() {
  return kTable;
}

// The first match wins, so names in the table must differ by more than case.
const SettingRow* FindSetting(const std::string& name) {
  for (const SettingRow& row : kTable) {
    if (EqualNoCase(name, row.name)) return &row;
  }
  return nullptr;
}

// Members whose rows the mask leaves out keep their values, so several loads can fill one object
// in turn; a selected value missing from the store is replaced by its default.
void LoadSettings(const SettingsStore& store, unsigned readMask, ProgramSettings& s,
                  const ProgramSettings& defaults) {
  for (const SettingRow& row : kTable) {
    // With readMask 3 (entry and creation), "isDay" gives 1 & 3 = 1 and is read, "WaveID" gives 4
    // & 3 = 0 and is skipped; kReadNever is 0 and matches no mask.
    if (row.read & readMask) ReadRow(store, row, s, defaults);
  }
}

void SaveSettings(SettingsStore& store, unsigned writeMask, const ProgramSettings& s) {
  for (const SettingRow& row : kTable) {
    // "wasExclusive" carries X | A = 1 | 4 = 5: written at shutdown (5 & 1 = 1), not with the
    // options (5 & 2 = 0).
    if (row.written & writeMask) WriteRow(store, row, s);
  }
}

// Missing values come from a fresh ProgramSettings, the default argument of LoadSettings, not from
// what s held before.
void LoadStartSettings(const SettingsStore& store, ProgramSettings& s) {
  LoadSettings(store, kReadAtEntry | kReadAtCreation, s);
}

// A 1280 x 1024 area at 0, 0 gives left 145, top 152, right 1135, bottom 872. In an area narrower
// than 990 the offset turns negative: width 800 puts left 95 pixels outside.
void CentreWindowPlacement(ProgramSettings& s, const WorkArea& workArea) {
  s.left = workArea.left + static_cast<std::int32_t>(std::lround((workArea.width - 990) / 2.0));
  s.top = workArea.top + static_cast<std::int32_t>(std::lround((workArea.height - 720) / 2.0));
  s.right = s.left + 990;
  s.bottom = s.top + 720;
  s.showCmd = 1;
}

// "Left" stands for the whole placement. If it is stored and another edge is missing, that edge
// takes the fixed default of ProgramSettings, not a centred one.
LayoutLoad LoadLayout(const SettingsStore& store, ProgramSettings& s, const WorkArea& workArea) {
  LayoutLoad out;
  out.placementStored = store.ValueExists(kSettingsKey, "Left");
  ProgramSettings defaults;
  if (!out.placementStored) CentreWindowPlacement(defaults, workArea);
  LoadSettings(store, kReadWithLayout, s, defaults);
  // Needed again after the load, because Top, Right, Bottom or ShowCmd may be stored without Left
  // and would otherwise be mixed with a centred left edge.
  if (!out.placementStored) CentreWindowPlacement(s, workArea);
  // Has to follow the load that fills s; a missing "Laeuft" counts as false.
  out.recordingWasRunning = s.laeuft;
  return out;
}

void LoadOptions(const SettingsStore& store, ProgramSettings& s, const std::string& userFolder) {
  ProgramSettings defaults;
  defaults.verzeichnis = userFolder;
  // "usePics" follows "slowPC" unless stored itself.
  defaults.slowPc = store.ReadBool(kSettingsKey, "slowPC", defaults.slowPc);
  // slowPC is read ahead of the table because a row's default cannot depend on another row. If
  // slowPC is stored as true and usePics is missing, usePics becomes false; a stored usePics still
  // wins in the load below.
  defaults.usePics = !defaults.slowPc;
  LoadSettings(store, kReadWithOptions, s, defaults);
}

// Covers less than LoadOptions reads: "slowPC", "usePics", "DrawMark" and "BlockWinExit" are
// written by SaveLayout instead.
void SaveOptions(SettingsStore& store, const ProgramSettings& s) {
  SaveSettings(store, kWrittenWithOptions, s);
}

// Audio values that LoadLayout reads, such as "WaveID", and "Laeuft" carry other write bits, so
// this save leaves them alone.
void SaveLayout(SettingsStore& store, const ProgramSettings& s) {
  SaveSettings(store, kWrittenAtShutdown, s);
}

// An empty ask counts as No. Declining changes nothing in the store, so a later call asks again
// while the current key is still absent.
SettingsImport ImportPreviousSettings(SettingsStore& store, const std::function<bool()>& ask) {
  if (!store.KeyExists(kPreviousSettingsKey) || store.KeyExists(kSettingsKey))
    return SettingsImport::NotOffered;
  if (!ask || !ask()) return SettingsImport::Declined;
  return store.MoveKey(kPreviousSettingsKey, kSettingsKey) ? SettingsImport::Imported
                                                           : SettingsImport::Failed;
}

// At most one field is filled, and an unknown extension leaves both empty. A path split at a space
// arrives as two arguments and asks for nothing.
CommandLineRequest ParseProgramArguments(const std::vector<std::string>& args) {
  CommandLineRequest out;
  if (args.size() != 1) return out;
  const std::string& a = args.front();
  if (EndsWithNoCase(a, ".svm")) {
    out.measurementFile = a;
  } else if (EndsWithNoCase(a, ".svo") || EndsWithNoCase(a, ".sup")) {
    out.presetFile = a;
  }
  return out;
}

}  // namespace sv
