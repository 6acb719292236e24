#pragma once

// The main menu as data: every item with its caption row and the rules
// that decide which items are visible, enabled and checked in the two
// states of the program (idle, a run in progress). The window builds its
// menu from this table and applies the state; nothing here knows a widget.

#include <array>
#include <cstddef>
#include <string>

#include "platform/TDateTime.h"

namespace sv {

enum class MenuItem : int {
  // Top-level menus.
  MenuProgram,
  MenuSettings,
  MenuData,
  MenuMeasure,
  MenuReport,
  MenuInfo,
  MenuLayout,
  ResetVuPeakHold,  // a top-level item, no menu
  // First menu.
  Exit,
  // Settings.
  Configuration,
  AudioSetup,  // aSelectSC
  Calibrate,   // aPegel
  LoudestPointMeasurement,
  LoudestPointReference,
  GetCorrection,  // aGetKorr
  Options,
  Language,
  LanguageGerman,
  LanguageEnglish,
  ResetAllSettings,
  // Data and hints.
  Description,
  EditHints,
  PlaceOfImmission,
  PlaceOfMeasurement,
  // Measure.
  SelectLimits,
  StartMeasurement,  // aMessungStarten
  StopMeasurement,   // aStopMessung
  // Report.
  ShowReport,  // aShowProt
  PrintReportFromFile,
  PrintLastReport,
  RestoreCrashedReport,
  // Info.
  CurrentSettings,
  About,
  AudioInput,
  // Layout.
  Day,
  Night,
  FontVerdana,
  FontComicSans,
  Count
};
inline constexpr std::size_t kMenuItemCount = static_cast<std::size_t>(MenuItem::Count);

// The text-table row of an item's caption; -1 for the items whose caption
// is not a row (the layout menu and its font names): see FixedCaption.
int MenuCaptionRow(MenuItem item);
// The caption of the items without a row ("Layout", "Verdana", "Comic Sans MS").
const char* FixedCaption(MenuItem item);
// The item's caption in the current language.
std::string MenuCaption(MenuItem item);

struct MenuInputs {
  // A run is in progress: recording, or waiting in the end window.
  bool running = false;
  bool twoMicrophones = false;
  int correctionMode = 0;  // the set-up record's correction mode (2: no place of measurement)
  bool lastProtExists = false;
  std::string lastProt;      // the file name, for the hint of "print the last report"
  double releaseTime = 1.0;  // "RLZ": 0 means the meters hold their peak
  int language = 2;
  bool isDay = true;
  std::string fontName = "Verdana";
  // The readiness status: 1 ready, 2 no valid calibration, 3 no correction
  // factors, 4 audio not usable.
  int readiness = 1;
  // The audio input runs (with usable inputs the status is not 4 then).
  bool audioRunning = false;
  // The loudest-point search: 0 off, 1 with the measurement microphone, 2
  // with the reference microphone.
  int loudestPoint = 0;
  // The current calibration's time, for the calibration action's hint.
  TDateTime calibrationTime = 0;
  FormatSettings format = FormatSettings::English();
};

// What opening the "Measure" menu while idle and not ready shows: an
// information window titled with the readiness hint, with a "Close" button
// and a button leading to the remedy; the button posts code 21 with
// `action`.
struct ReadinessInfo {
  bool show = false;
  int textRow = 0;
  int buttonRow = 0;
  int action = 0;  // 1 audio set-up, 5 correction assistant, 6 calibration
};

struct MainMenuState {
  struct Item {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
  };
  std::array<Item, kMenuItemCount> items{};
  // The hint of "Print Report of the last measurement": the file, or row 109.
  std::string printLastHint;
  // The hints of the calibration and the correction action (empty: none).
  std::string calibrateHint;
  std::string correctionHint;
  ReadinessInfo readinessInfo;

  const Item& operator[](MenuItem m) const { return items[static_cast<std::size_t>(m)]; }
  Item& operator[](MenuItem m) { return items[static_cast<std::size_t>(m)]; }
};

MainMenuState ComputeMainMenu(const MenuInputs& in);

// The action code 21 carries for each readiness status (0 when ready).
ReadinessInfo ReadinessInfoFor(int readiness);

}  // namespace sv
