#pragma once

// Every value the program keeps under its settings key, with its name, type,
// default and the moments it is read and written; the loads and saves of the
// main window go through one table so that a name or default exists once.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/SettingsStore.h"
#include "platform/TDateTime.h"

namespace sv {

inline constexpr const char* kSettingsKey = "Software\\Orvant Soft\\Sonvera2019";
inline constexpr const char* kPreviousSettingsKey = "Software\\Orvant Soft\\Sonvera2018";

// Colours are Windows colour values: 0x00BBGGRR, red in the low byte.
using WinColour = std::int32_t;

struct ProgramSettings {
  // Program entry.
  bool isDay = true;
  std::int32_t lang = -1;  // -1: choose from the system's language
  // Main window creation.
  bool autoStart = false;
  bool makeReadOnly = true;
  std::string fontName = "Verdana";
  bool wasExclusive = true;
  // Layout.
  std::string lastProt;
  std::int32_t waveId = -1;
  std::int32_t waveOutId = -1;
  bool highRes = true;
  bool useTwoMics = false;
  bool grundEinstellung = false;
  std::int32_t vuAssign = 2;
  bool showInfo = true;
  std::int32_t ioMode = 0;
  std::string asioDeviceName;
  std::int32_t asioInputId = 0;
  std::int32_t asioInputIdV = 0;
  std::int32_t asioOutputId = 0;
  bool kanal = false;
  std::int32_t kalIoMode = -1;
  std::int32_t kalIoId = -1;
  std::int32_t kalIoIn = -1;
  std::string kalIoDev;
  std::string kalAsioIn;
  std::string kalWasIn;
  bool kalC1 = false;
  std::int32_t kalWasVol = 0;
  std::int32_t aeLimit = 0;
  std::int32_t aeMode = 2;
  bool aeMini = false;  // written only
  std::string wasIn;
  std::string wasOut;
  bool ioStart = false;
  bool soundExt = true;
  bool umrandung = true;
  std::int32_t blinkmode = 0;
  std::int32_t showCmd = 1;
  std::int32_t left = 0;  // placement: see LoadLayout for the default
  std::int32_t top = 0;
  std::int32_t right = 990;
  std::int32_t bottom = 720;
  bool showProgress = true;
  std::int32_t lineWidth = 2;
  bool dLeq = true;
  bool dLeqK = true;
  bool dPeak = true;
  bool dLeqP = false;
  WinColour colLeq = 65280;
  WinColour colLeqP = 32768;
  WinColour colLabel = 8421504;
  WinColour colPeak = 16777215;
  WinColour colLeqKurz = 16711680;
  WinColour druckLeq = 8388608;
  WinColour druckLeqK = 65280;
  WinColour druckPeak = 255;
  WinColour druckGitter = 8421504;
  bool laeuft = false;
  bool useMyDocuments = false;
  // Options.
  std::int32_t protPosX = -1;
  std::int32_t protPosY = -1;
  std::int32_t kalPosX = -1;
  std::int32_t kalPosY = -1;
  std::int32_t posEditKorrX = -1;
  std::int32_t posEditKorrY = -1;
  std::int32_t zoomWindowX = -1;
  std::int32_t zoomWindowY = -1;
  double meValA = 0;
  double meValC = 0;
  double meValF = 0;
  TDateTime meZeit = 0;
  std::int32_t meVolOut = -300;
  std::int32_t meVolIn = -300;
  bool meUseTg = false;
  std::int32_t meTgVol = -60;
  bool enableVglKal = false;
  bool drawMark = false;
  bool autoFileName = true;
  bool fileName = false;
  std::string dateiname;
  std::string verzeichnis;  // default: the user folder, given to LoadOptions
  std::int32_t recVor = 1;
  std::int32_t recNach = 4;
  std::int32_t recMax = 60;
  bool recRecordP = false;
  bool checkCal = true;
  bool checkMax = true;
  bool calStop = true;
  bool overWritePrompt = true;
  bool slowPc = false;
  bool usePics = true;  // default: not slowPc
  std::int32_t ipPort = 80;
  bool blockWinExit = false;
  std::int32_t lastPresetId = -2;
  std::int32_t useIps = 0;
  double rlz = 1.0;
  // The frequency weighting: "fixed" (the fixed filters) or "iec" (IEC
  // 61672-1 class 1, designed for the input's rate). An unknown name is
  // "fixed".
  std::string weighting = "fixed";
  // "Regulations watched": the ids of the rules whose windows and
  // allowances the main display and the web page show while a run records,
  // separated by commas; none by default (the preset's own limits are shown
  // anyway). An id the program does not know is passed over.
  std::string watchedRules;
  bool checkSetup = true;
  bool checkStart = true;
  std::int32_t messDauerKor = 30;
  std::int32_t oben = 2;
  std::int32_t mitte = 1;
  std::int32_t untenL = 3;
  std::int32_t untenR = 4;
  std::int32_t zeitanzeige = 1;
  // The festival view (FestivalSettings.h): the broker URL without its
  // password, the password file, the CA file, the meter's id and name.
  bool festivalOn = false;
  std::string festivalBroker;
  std::string festivalPasswordFile;
  std::string festivalCaFile;
  std::string festivalMeterId;
  std::string festivalMeterName;
};

enum class SettingType { Boolean, Integer, Colour, Float, DateTime, String, Untyped };

// When a value is read. Bits, so one row can name several moments.
enum SettingRead : unsigned {
  kReadNever = 0,
  kReadAtEntry = 1u << 0,       // program entry, before any window
  kReadAtCreation = 1u << 1,    // main window creation
  kReadWithLayout = 1u << 2,    // LoadLayout
  kReadWithOptions = 1u << 3,   // LoadOptions
  kReadByCalibration = 1u << 4  // the calibration reads it itself
};

// When a value is written.
enum SettingWrite : unsigned {
  kWrittenNever = 0,
  kWrittenAtShutdown = 1u << 0,   // SaveLayout
  kWrittenWithOptions = 1u << 1,  // SaveOptions: at shutdown and at every run start
  kWrittenByAudioSetup = 1u << 2,
  kWrittenByRun = 1u << 3,
  kWrittenByCorrection = 1u << 4,  // the correction measurement
  kWrittenByAudioStart = 1u << 5,  // set while the audio device starts
  kWrittenByCalibration = 1u << 6
};

// One value of the table. `field` is empty for values another part of the
// program keeps itself ("Messung", "Start", "WasKanal", "RefVal").
struct SettingRow {
  using Field =
      std::variant<std::monostate, bool ProgramSettings::*, std::int32_t ProgramSettings::*,
                   double ProgramSettings::*, std::string ProgramSettings::*>;
  const char* name;
  SettingType type;
  unsigned read;
  unsigned written;
  Field field;
};

// The whole table, in the order the values are documented.
std::span<const SettingRow> SettingsTable();
// The row of `name` (compared without case), or null.
const SettingRow* FindSetting(const std::string& name);

// Reads every value whose row has a bit of `readMask`; missing values take
// their defaults from `defaults`.
void LoadSettings(const SettingsStore& store, unsigned readMask, ProgramSettings& s,
                  const ProgramSettings& defaults = {});
// Writes every value whose row has a bit of `writeMask`.
void SaveSettings(SettingsStore& store, unsigned writeMask, const ProgramSettings& s);

// The screen area the main window is centred in when no placement is stored.
struct WorkArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 1280;
  std::int32_t height = 1024;
};

struct LayoutLoad {
  bool placementStored = false;      // "Left" was present
  bool recordingWasRunning = false;  // "Laeuft": the last run did not end
};

// The values of program entry ("isDay", "Lang") and of the main window's
// creation ("AutoStart", "MakeReadOnly", "FontName", "wasExclusive").
void LoadStartSettings(const SettingsStore& store, ProgramSettings& s);
// The layout values; without a stored "Left" the window is 990 x 720,
// centred in `workArea`, shown normally.
LayoutLoad LoadLayout(const SettingsStore& store, ProgramSettings& s, const WorkArea& workArea);
// The option values; "Verzeichnis" defaults to `userFolder`, "usePics" to
// not "slowPC".
void LoadOptions(const SettingsStore& store, ProgramSettings& s, const std::string& userFolder);
// The values written with the options (at shutdown and at every run start).
void SaveOptions(SettingsStore& store, const ProgramSettings& s);
// The values written at shutdown.
void SaveLayout(SettingsStore& store, const ProgramSettings& s);

// The window placement used when none is stored.
void CentreWindowPlacement(ProgramSettings& s, const WorkArea& workArea);

enum class SettingsImport { NotOffered, Declined, Imported, Failed };

// Offers to take over the previous version's settings: only when its key
// exists and this version's key does not. `ask` puts the question to the
// operator and returns true for Yes; on Yes the old key is moved to the new
// name, so the offer is never made again.
SettingsImport ImportPreviousSettings(SettingsStore& store, const std::function<bool()>& ask);

// What the program's arguments ask for (without the program name): exactly
// one argument ending in ".svm" is a measurement file to show; ending in
// ".svo" or ".sup" it names a preset. Extensions compare without case. Any
// other number of arguments asks for nothing.
struct CommandLineRequest {
  std::string measurementFile;
  std::string presetFile;
};
CommandLineRequest ParseProgramArguments(const std::vector<std::string>& args);

}  // namespace sv
