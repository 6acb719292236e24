#include "app/core/SettingsSummary.h"

#include <filesystem>

#include "data/TDaten.h"
#include "texts/LangText.h"

namespace sv {

namespace {

// A plain pointer, so it can only be joined with + when a std::string stands on one side. Two
// breaks in a row therefore need two += steps, or a string to their left.
constexpr const char* kBr = "\r\n";

// Driver types of "IOMode".
constexpr int kIoWave = 0;
constexpr int kIoAsio = 1;
constexpr int kIoCoreAudio = 2;

std::string Level(double v, const FormatSettings& format) {
  return FormatCsvLevel(v, format.decimalSeparator);
}

// Starts with two breaks, which leave one blank line above the label, then adds a limit line and a
// warning line. The unit comes from unitWeighting, which the caller may take from another quantity
// than the label.
void AppendQuantity(std::string& out, const std::string& label, double limit, double warning,
                    int unitWeighting, const FormatSettings& format, int language) {
  const std::string unit = LevelUnitName(unitWeighting);
  out += kBr;
  out += kBr;
  out += label;
  out += kBr + GetLangText(163, language) + Level(limit, format) + unit;
  out += kBr + GetLangText(164, language) + Level(warning, format) + unit;
}

}  // namespace

// Takes a copy of the values, so the text builder works without access to the record.
SetupSummaryValues ReadSetupSummaryValues(TDaten& setupData) {
  SetupSummaryValues v;
  v.calTime = setupData.GetCalTimeAktuell();
  v.refMicCalDate = setupData.GetVMicCalDate();
  v.calCopiedFrom = setupData.GetCopyKalFrom();
  v.korrTime = setupData.GetKorrTime();
  v.korrCopiedFrom = setupData.GetCopyKorFrom();
  return v;
}

InfoTexts CurrentSettingsTexts(const TSvPreset& preset, const SetupSummaryValues& setup,
                               const ProgramSettings& settings, const SummaryDevices& devices,
                               const FormatSettings& format, int language) {
  std::string t =
      GetLangText(161, language) + ": " + (language == kLangGerman ? preset.InfoD : preset.InfoE);

  if (preset.stM1 == 1)
    AppendQuantity(t, LeqWindowLabel(preset.idM1, preset.paM1, true, language), preset.roM1,
                   preset.geM1, preset.idM1, format, language);
  // The short-term Leq carries the long-term Leq's unit.
  if (preset.stM2 == 1)
    AppendQuantity(t, LeqWindowLabel(preset.idM2, preset.paM2, false, language), preset.roM2,
                   preset.geM2, preset.idM1, format, language);
  // Only a status of exactly 1 lists a quantity; any other value leaves it out together with its
  // blank line.
  if (preset.stM3 == 1)
    AppendQuantity(t, PeakQuantityName(preset.idM3, preset.paM3, language), preset.roM3,
                   preset.geM3, preset.idM3, format, language);

  // A calibration time of 0 or less gives the single line of text 170, without time or input.
  if (!(setup.calTime > 0)) {
    t += kBr + GetLangText(170, language);
  } else {
    t += kBr;
    t += kBr + GetLangText(165, language) + FormatDateTime(setup.calTime, format);
    t += kBr + GetLangText(166, language);
    // Names the input after text 166 on the same line. Wave adds the device and text 168 or 169
    // depending on kalC1, ASIO the channel name, and Core Audio a fixed text. An unknown mode
    // leaves the line as it is.
    switch (settings.ioMode) {
      case kIoWave:
        t += devices.waveCalDevice + GetLangText(settings.kalC1 ? 168 : 169, language);
        break;
      case kIoAsio:
        t += devices.asioChannel + GetLangText(167, language);
        break;
      case kIoCoreAudio:
        t += GetLangText(851, language);
        break;
      default:
        break;
    }
  }
  // The bound here is 1, not 0 as for calTime: a value of exactly 1 still counts as no date.
  if (setup.refMicCalDate > 1)
    t += kBr + GetLangText(171, language) + FormatDateTime(setup.refMicCalDate, format);
  if (!setup.calCopiedFrom.empty())
    t += kBr + GetLangText(172, language) + setup.calCopiedFrom + ")";

  t += kBr;
  if (!(setup.korrTime > 1)) {
    t += kBr + GetLangText(174, language);
  } else {
    t += kBr + GetLangText(173, language) + FormatDateTime(setup.korrTime, format);
    // Only the file name is shown: "/data/old.dat" becomes "old.dat". The closing parenthesis is
    // added here, so text 172 has to bring the opening one.
    if (!setup.korrCopiedFrom.empty())
      t += kBr + GetLangText(172, language) +
           std::filesystem::path(setup.korrCopiedFrom).filename().string() + ")";
  }

  if (settings.recRecordP) {
    t += kBr;
    t += kBr + GetLangText(881, language);
    t += kBr + GetLangText(883, language) + ": " + std::to_string(settings.recVor) + " s";
    t += kBr + GetLangText(884, language) + ": " + std::to_string(settings.recNach) + " s";
    t += kBr + GetLangText(885, language) + ": " + std::to_string(settings.recMax) + " s";
  }
  return {GetLangText(175, language), t, GetLangText(19, language)};
}

InfoTexts AboutTexts(const std::string& version, int language) {
  return {GetLangText(101, language) + " " + version,
          GetLangText(95, language) + ArtNetNotice() + kBr + kBr, GetLangText(103, language)};
}

InfoTexts WelcomeTexts(const std::string& version, int language) {
  return {"Sonvera Pro, Version " + version, GetLangText(568, language),
          GetLangText(562, language)};
}

// Plain values are set from the literals below, while the colour and print fields are copied from
// a fresh ProgramSettings. A changed default in that struct therefore reaches only the copied
// fields; the literals need the same change by hand.
void ResetSettingsToDefaults(ProgramSettings& s) {
  const ProgramSettings d;
  s.lastProt.clear();
  s.waveId = -1;
  s.waveOutId = -1;
  s.highRes = true;
  s.useTwoMics = false;
  s.grundEinstellung = false;
  s.vuAssign = 2;
  s.showInfo = true;
  // The same value as kIoWave above.
  s.ioMode = 0;
  s.asioDeviceName.clear();
  s.asioInputId = 0;
  s.asioInputIdV = 0;
  s.asioOutputId = 0;
  s.kanal = false;  // the measurement microphone on the right channel
  s.kalIoMode = -1;
  s.kalIoId = -1;
  s.kalIoIn = -1;
  s.kalIoDev.clear();
  s.kalAsioIn.clear();
  s.kalWasIn.clear();
  s.kalC1 = false;
  s.kalWasVol = 0;
  s.aeLimit = 0;
  s.aeMode = 2;
  s.wasIn.clear();
  s.wasOut.clear();
  s.soundExt = true;
  s.umrandung = true;
  s.blinkmode = 0;
  s.showProgress = true;
  s.lineWidth = 2;
  s.dLeq = true;
  s.dLeqK = true;
  s.dPeak = true;
  s.dLeqP = false;
  s.colLeq = d.colLeq;
  s.colLeqP = d.colLeqP;
  s.colLabel = d.colLabel;
  s.colPeak = d.colPeak;
  s.colLeqKurz = d.colLeqKurz;
  s.druckLeq = d.druckLeq;
  s.druckLeqK = d.druckLeqK;
  s.druckPeak = d.druckPeak;
  s.druckGitter = d.druckGitter;
}

bool ResetAllSettings(ProgramSettings& s, OperatorNotices& notices, int language,
                      SettingsStore* store) {
  const Answer a = notices.Ask(NoticeKind::Question, GetLangText(852, language),
                               GetLangText(853, language) + kBr + kBr + GetLangText(854, language),
                               AnswerChoice::YesNo, Answer::No);
  if (a != Answer::Yes) return false;
  ResetSettingsToDefaults(s);
  if (store) {
    SaveSettings(*store, kWrittenByAudioSetup, s);
    store->Flush();
  }
  return true;
}

}  // namespace sv
