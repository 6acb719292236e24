// The "Current Settings" and about texts, and "Reset All Settings".

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "app/core/SettingsSummary.h"
#include "data/TDaten.h"
#include "tests/support/ScopedLocale.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Expected texts are built from the same table the summary reads, so the tests fix the order,
// separators and numbers and keep passing when a wording in the table changes.
std::string En(int row) {
  return GetLangText(row, kLangEnglish);
}

// Holds inputs that give a valid summary as they stand, so a test sets just what it is about.
// Number format and language are separate arguments: the format here is German while most calls
// ask for English text, which yields English words with decimal commas.
class CurrentSettingsTest : public test::GermanLocaleTest {
 protected:
  TSvPreset preset;  // the built-in one: long-term Leq and peak monitored
  SetupSummaryValues setup;
  ProgramSettings settings;
  SummaryDevices devices{"USB Audio", "Analog In 1"};
  FormatSettings format = FormatSettings::German();
};

// None of the values 2, 0 and -1 counts as monitored; the next test switches a quantity on with 1.
// The untouched setup has no calibration and no correction, and rows 170 and 174 take the place of
// those sections.
TEST_F(CurrentSettingsTest, WithoutMonitoredQuantitiesOnlyConfigurationCalibrationAndCorrection) {
  preset.stM1 = 2;
  preset.stM2 = 0;
  preset.stM3 = -1;
  const InfoTexts t = CurrentSettingsTexts(preset, setup, settings, devices, format, kLangEnglish);
  EXPECT_EQ(t.text, En(161) + ": Germany (DIN15905-5)\r\n" + En(170) + "\r\n\r\n" + En(174));
  EXPECT_EQ(t.header, En(175));
  EXPECT_EQ(t.button, En(19));
}

TEST_F(CurrentSettingsTest, EverySectionWithTheLocalesNumbersAndTimes) {
  preset.stM2 = 1;
  preset.roM1 = 100.0;
  preset.geM1 = 97.5;
  preset.idM2 = 1;  // the short-term Leq still carries the long-term Leq's unit
  setup.calTime = EncodeDateTime({2024, 5, 17}, {20, 15, 3});
  setup.refMicCalDate = EncodeDateTime({2024, 5, 17}, {20, 16, 0});
  // The two sources are printed differently: the calibration's with its whole path, the
  // correction's as the bare file name Hall.svm.
  setup.calCopiedFrom = "/home/op/Sonvera_2019/Gig.svm";
  setup.korrTime = EncodeDateTime({2024, 5, 16}, {9, 0, 0});
  setup.korrCopiedFrom = "/home/op/Sonvera_2019/Hall.svm";
  settings.ioMode = 0;
  settings.kalC1 = true;
  // With recRecordP set the summary ends in a recording section that lists the next three values
  // in seconds.
  settings.recRecordP = true;
  settings.recVor = 2;
  settings.recNach = 5;
  settings.recMax = 90;
  // A blank line starts a section and a single line break continues it; the text does not end in a
  // line break. The empty comments at the line ends keep a formatter from joining the pieces.
  const std::string expected =
      En(161) + ": Germany (DIN15905-5)" +                                 //
      "\r\n\r\n" + LeqWindowLabel(0, 1800, true, kLangEnglish) +           //
      "\r\n" + En(163) + "100,0dB(A)" + "\r\n" + En(164) + "97,5dB(A)" +   //
      "\r\n\r\nLCeq10s" +                                                  //
      "\r\n" + En(163) + "99,0dB(A)" + "\r\n" + En(164) + "95,0dB(A)" +    //
      "\r\n\r\nLCpeak" +                                                   //
      "\r\n" + En(163) + "135,0dB(C)" + "\r\n" + En(164) + "130,0dB(C)" +  //
      "\r\n\r\n" + En(165) + "17.05.2024 20:15:03" +                       //
      "\r\n" + En(166) + "USB Audio" + En(168) +                           //
      "\r\n" + En(171) + "17.05.2024 20:16:00" +                           //
      "\r\n" + En(172) + "/home/op/Sonvera_2019/Gig.svm)" +                //
      "\r\n\r\n" + En(173) + "16.05.2024 09:00:00" +                       //
      "\r\n" + En(172) + "Hall.svm)" +                                     //
      "\r\n\r\n" + En(881) + "\r\n" + En(883) + ": 2 s" + "\r\n" + En(884) + ": 5 s" + "\r\n" +
      En(885) + ": 90 s";
  EXPECT_EQ(CurrentSettingsTexts(preset, setup, settings, devices, format, kLangEnglish).text,
            expected);
}

// Mode 0 names the first device and lets kalC1 choose between two suffixes, mode 1 names the
// second device, and mode 2 prints a fixed text without a device. For the unlisted mode 7 the line
// stays but names nothing.
TEST_F(CurrentSettingsTest, CalibrationDeviceFollowsTheDriverType) {
  setup.calTime = EncodeDateTime({2024, 5, 17}, {20, 15, 3});
  struct Case {
    int ioMode;
    bool kalC1;
    std::string device;
  } cases[] = {{0, false, "USB Audio" + En(169)},
               {0, true, "USB Audio" + En(168)},
               {1, false, "Analog In 1" + En(167)},
               {2, false, En(851)},
               {7, false, ""}};
  for (const Case& c : cases) {
    settings.ioMode = c.ioMode;
    settings.kalC1 = c.kalC1;
    const std::string text =
        CurrentSettingsTexts(preset, setup, settings, devices, format, kLangEnglish).text;
    // The searched piece runs from the line break before the device line to the correction text
    // after it. A wrong suffix, or a further line such as the reference microphone's date,
    // therefore breaks the match.
    EXPECT_NE(text.find("\r\n" + En(166) + c.device + "\r\n\r\n" + En(174)), std::string::npos)
        << c.ioMode << ": " << text;
  }
}

TEST_F(CurrentSettingsTest, GermanNamesTheGermanPresetText) {
  const std::string text =
      CurrentSettingsTexts(preset, setup, settings, devices, format, kLangGerman).text;
  // rfind with position 0 can match at the start alone, so this is a test for a prefix.
  EXPECT_EQ(text.rfind(GetLangText(161, kLangGerman) + ": Deutschland (DIN15905-5)", 0), 0u);
}

TEST_F(CurrentSettingsTest, ReadsTheSetupRecord) {
  TDaten rec;
  rec.SetCalTimeVor(45000.25);
  rec.SetCalValVor(3.0);
  rec.SetKorrTime(45001.5);
  rec.SetCopyKorFrom("/a/b.svm");
  const SetupSummaryValues v = ReadSetupSummaryValues(rec);
  // The time is compared with what the record itself reports as current, not with the 45000.25
  // stored above, so the reader has to agree with TDaten's own choice.
  EXPECT_EQ(v.calTime, rec.GetCalTimeAktuell());
  EXPECT_EQ(v.korrTime, 45001.5);
  EXPECT_EQ(v.korrCopiedFrom, "/a/b.svm");
}

TEST(AboutTexts, NameVersionNoticesAndNext) {
  const InfoTexts t = AboutTexts("1.2.3.4", kLangEnglish);
  EXPECT_EQ(t.header, "Sonvera 2019 1.2.3.4");
  EXPECT_EQ(t.text, En(95) + ArtNetNotice() + "\r\n\r\n");
  EXPECT_EQ(t.button, "NEXT");
}

// Every field of the settings table that "Reset All Settings" returns to its
// default; all others keep their values.
const std::set<std::string> kResetNames = {
    "LastProt",     "WaveID",     "WaveOutID", "HighRes",        "UseTwoMics",  "GrundEinstellung",
    "vuAssign",     "ShowInfo",   "IOMode",    "ASIODeviceName", "ASIOInputID", "ASIOInputIDV",
    "ASIOOutputID", "Kanal",      "KalIOMode", "KalIOID",        "KalIOIN",     "KalIODev",
    "KalASIOIn",    "KalWasIn",   "KalC1",     "KalWasVol",      "AELimit",     "AEMode",
    "wasIn",        "wasOut",     "SoundEXT",  "Umrandung",      "Blinkmode",   "showProgress",
    "LineWidth",    "dLeq",       "dLeqK",     "dPeak",          "dLeqP",       "Leq",
    "LEQP",         "Label",      "Peak",      "LEQKurz",        "DruckLEQ",    "DruckLEQK",
    "DruckPeak",    "DruckGitter"};

// A settings object in which every field of the table differs from its default.
ProgramSettings Scrambled() {
  // Visits the member pointer of each table row and changes the field relative to its default, so
  // that it differs whatever the default is. Rows holding std::monostate have no field and match
  // no branch. A bool field must have just one row, as a second visit would flip it back. The
  // result is the same on each call, which lets the tests use a fresh call as the state before the
  // reset.
  ProgramSettings s;
  for (const SettingRow& row : SettingsTable()) {
    std::visit(
        [&s](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, bool ProgramSettings::*>) {
            s.*member = !(s.*member);
          } else if constexpr (std::is_same_v<M, std::int32_t ProgramSettings::*>) {
            s.*member += 7;
          } else if constexpr (std::is_same_v<M, double ProgramSettings::*>) {
            s.*member += 1.5;
          } else if constexpr (std::is_same_v<M, std::string ProgramSettings::*>) {
            s.*member = "scrambled";
          }
        },
        row.field);
  }
  return s;
}

bool FieldEqual(const SettingRow& row, const ProgramSettings& a, const ProgramSettings& b) {
  return std::visit(
      [&](auto member) {
        // The branch has to be if constexpr: for std::monostate the comparison below would not
        // compile. Rows without a field count as equal.
        if constexpr (std::is_same_v<decltype(member), std::monostate>)
          return true;
        else
          return a.*member == b.*member;
      },
      row.field);
}

TEST(ResetAllSettings, NoChangesNothing) {
  // The Yes test walks the table, not this set, so a name that the table lacks would go unnoticed
  // there.
  for (const std::string& name : kResetNames) ASSERT_NE(FindSetting(name), nullptr) << name;
  ProgramSettings s = Scrambled();
  ScriptedNotices notices;
  notices.QueueAnswer(Answer::No);
  EXPECT_FALSE(ResetAllSettings(s, notices, kLangEnglish));
  const ProgramSettings before = Scrambled();
  for (const SettingRow& row : SettingsTable()) EXPECT_TRUE(FieldEqual(row, s, before)) << row.name;

  const auto log = notices.Log();
  // An assertion rather than an expectation, because log[0] is read next.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].question);
  EXPECT_EQ(log[0].caption, En(852));
  EXPECT_EQ(log[0].text, En(853) + "\r\n\r\n" + En(854));
}

TEST(ResetAllSettings, YesResetsDeviceLayoutAndGraphSettingsOnly) {
  ProgramSettings s = Scrambled();
  ScriptedNotices notices;
  notices.QueueAnswer(Answer::Yes);
  // The stored audio set-up, as the device dialog left it.
  MemorySettingsStore store;
  SaveSettings(store, kWrittenByAudioSetup, s);
  EXPECT_TRUE(ResetAllSettings(s, notices, kLangEnglish, &store));
  // The next start reads the reset device back (the shutdown writes only
  // the layout and the options).
  ProgramSettings next = Scrambled();
  LoadSettings(store, kReadWithLayout, next);
  for (const char* name : {"IOMode", "WaveID", "WaveOutID", "wasIn", "wasOut", "ASIODeviceName",
                           "ASIOInputID", "Kanal", "HighRes", "SoundEXT"}) {
    const SettingRow* row = FindSetting(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_TRUE(FieldEqual(*row, next, ProgramSettings{})) << name << " read back";
  }
  const ProgramSettings defaults;
  const ProgramSettings scrambled = Scrambled();
  for (const SettingRow& row : SettingsTable()) {
    if (std::holds_alternative<std::monostate>(row.field)) continue;
    const bool reset = kResetNames.count(row.name) > 0;
    EXPECT_TRUE(FieldEqual(row, s, reset ? defaults : scrambled))
        << row.name << (reset ? " should be reset" : " should be kept");
  }
}

}  // namespace
}  // namespace sv
