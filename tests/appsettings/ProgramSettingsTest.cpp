#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "app/core/ProgramSettings.h"

namespace sv {
namespace {

// The value of a row's field as text, for comparing with the documented
// default.
std::string FieldText(const ProgramSettings& s, const SettingRow& row) {
  // The type of the member pointer selects the format. The monostate case needs its own branch
  // because there is no member to read, and strings get quotes so that an empty one stays visible.
  // Numbers use the shortest form: a double 1.0 gives "1", a colour its decimal value.
  return std::visit(
      [&](auto member) -> std::string {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, std::monostate>) {
          return "-";
        } else if constexpr (std::is_same_v<M, bool ProgramSettings::*>) {
          return s.*member ? "true" : "false";
        } else if constexpr (std::is_same_v<M, std::string ProgramSettings::*>) {
          return "\"" + s.*member + "\"";
        } else {
          return fmt::format("{}", s.*member);
        }
      },
      row.field);
}

// One expected table row, written out by hand so that a change in the table itself is noticed;
// read and written are masks of moments.
struct DocumentedRow {
  const char* name;
  SettingType type;
  const char* defaultText;
  unsigned read;
  unsigned written;
};

TEST(ProgramSettingsTable, DocumentedRowsHaveTheirTypeDefaultAndMoments) {
  const DocumentedRow rows[] = {
      {"isDay", SettingType::Boolean, "true", kReadAtEntry, kWrittenAtShutdown},
      {"Lang", SettingType::Integer, "-1", kReadAtEntry, kWrittenWithOptions},
      {"FontName", SettingType::String, "\"Verdana\"", kReadAtCreation, kWrittenAtShutdown},
      {"wasExclusive", SettingType::Boolean, "true", kReadAtCreation,
       kWrittenAtShutdown | kWrittenByAudioSetup},
      {"WaveID", SettingType::Integer, "-1", kReadWithLayout, kWrittenByAudioSetup},
      {"vuAssign", SettingType::Integer, "2", kReadWithLayout, kWrittenAtShutdown},
      {"KalIOIN", SettingType::Integer, "-1", kReadWithLayout, kWrittenAtShutdown},
      {"AEMode", SettingType::Integer, "2", kReadWithLayout, kWrittenAtShutdown},
      {"AEMini", SettingType::Boolean, "false", kReadNever, kWrittenAtShutdown},
      {"IOStart", SettingType::Boolean, "false", kReadWithLayout, kWrittenByAudioStart},
      {"showProgress", SettingType::Boolean, "true", kReadWithLayout, kWrittenAtShutdown},
      {"LEQP", SettingType::Colour, "32768", kReadWithLayout, kWrittenAtShutdown},
      {"Peak", SettingType::Colour, "16777215", kReadWithLayout, kWrittenAtShutdown},
      {"DruckLEQ", SettingType::Colour, "8388608", kReadWithLayout, kWrittenAtShutdown},
      {"Laeuft", SettingType::Boolean, "false", kReadWithLayout, kWrittenByRun},
      {"meZeit", SettingType::DateTime, "0", kReadWithOptions, kWrittenByCorrection},
      {"meVolIn", SettingType::Integer, "-300", kReadWithOptions, kWrittenByCorrection},
      {"meTgVol", SettingType::Integer, "-60", kReadWithOptions, kWrittenByCorrection},
      {"recNach", SettingType::Integer, "4", kReadWithOptions, kWrittenWithOptions},
      {"slowPC", SettingType::Boolean, "false", kReadWithOptions, kWrittenAtShutdown},
      {"IpPort", SettingType::Integer, "80", kReadWithOptions, kWrittenWithOptions},
      {"LastPresetId", SettingType::Integer, "-2", kReadWithOptions, kWrittenWithOptions},
      {"RLZ", SettingType::Float, "1", kReadWithOptions, kWrittenWithOptions},
      {"UntenL", SettingType::Integer, "3", kReadWithOptions, kWrittenWithOptions},
      {"Zeitanzeige", SettingType::Integer, "1", kReadWithOptions, kWrittenWithOptions},
      {"Messung", SettingType::Integer, "-", kReadAtCreation, kWrittenByRun},
  };
  // Defaults as the loads give them from an empty store.
  MemorySettingsStore empty;
  ProgramSettings loaded;
  LoadSettings(empty, ~0u, loaded);
  for (const DocumentedRow& d : rows) {
    SCOPED_TRACE(d.name);
    const SettingRow* row = FindSetting(d.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, d.type);
    EXPECT_EQ(row->read, d.read);
    EXPECT_EQ(row->written, d.written);
    EXPECT_EQ(FieldText(loaded, *row), d.defaultText);
  }
  EXPECT_EQ(FindSetting("ipport"), FindSetting("IpPort"));  // names ignore case
  EXPECT_EQ(FindSetting("NoSuchValue"), nullptr);
}

TEST(ProgramSettingsTable, NamesAreUniqueWithoutRegardToCase) {
  std::set<std::string> seen;
  for (const SettingRow& row : SettingsTable()) {
    // Lookups ignore case, so two names that differ only in case would mean the same stored value.
    std::string lower = row.name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(lower).second) << row.name;
  }
}

// Gives every field a value other than its default.
ProgramSettings Changed() {
  ProgramSettings s;
  // Counts the rows, so that numeric members with equal defaults get different values and a mix-up
  // between two rows shows. An integer with default -1 in row 5 becomes -1 + 1005 = 1004. Rows
  // without a member match no branch below and are passed over.
  int n = 0;
  for (const SettingRow& row : SettingsTable()) {
    ++n;
    std::visit(
        [&](auto member) {
          using M = decltype(member);
          if constexpr (std::is_same_v<M, bool ProgramSettings::*>) {
            s.*member = !(s.*member);
          } else if constexpr (std::is_same_v<M, std::int32_t ProgramSettings::*>) {
            s.*member += 1000 + n;
          } else if constexpr (std::is_same_v<M, double ProgramSettings::*>) {
            // The quarter is exact in binary and would be lost if the value were stored as an
            // integer.
            s.*member += 0.25 + n;
          } else if constexpr (std::is_same_v<M, std::string ProgramSettings::*>) {
            // The row's name makes the text unique, and the umlaut checks that characters outside
            // ASCII survive the store.
            s.*member = std::string("Wert ä ") + row.name;
          }
        },
        row.field);
  }
  return s;
}

TEST(ProgramSettingsTable, EveryValueRoundTripsThroughTheStore) {
  const ProgramSettings changed = Changed();
  MemorySettingsStore store;
  SaveSettings(store, ~0u, changed);
  ProgramSettings loaded;
  LoadSettings(store, ~0u, loaded);
  const ProgramSettings defaults;
  for (const SettingRow& row : SettingsTable()) {
    // Nothing in ProgramSettings can be compared for such a row.
    if (std::holds_alternative<std::monostate>(row.field)) continue;
    SCOPED_TRACE(row.name);
    // A change comes back only if the value is both written and read. showProgress is never
    // written and AEMini never read, so both must load with their defaults.
    const bool travels = row.read != kReadNever && row.written != kWrittenNever;
    EXPECT_EQ(FieldText(loaded, row), FieldText(travels ? changed : defaults, row));
    // Stored kinds as the registry has them.
    const auto raw = store.Get(kSettingsKey, row.name);
    if (row.written == kWrittenNever) {
      EXPECT_FALSE(raw.has_value());
      continue;
    }
    ASSERT_TRUE(raw.has_value());
    switch (row.type) {
      // These three types share one stored kind, a 32-bit integer.
      case SettingType::Boolean:
      case SettingType::Integer:
      case SettingType::Colour:
        EXPECT_TRUE(std::holds_alternative<std::int32_t>(*raw));
        break;
      case SettingType::String:
        EXPECT_TRUE(std::holds_alternative<std::string>(*raw));
        break;
      default:
        // The remaining types, such as Float and DateTime, are stored as the 8 raw bytes of a
        // double.
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(*raw));
        EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*raw).size(), 8u);
    }
  }
}

TEST(ProgramSettingsTable, OptionsAndLayoutWriteExactlyTheirValues) {
  const ProgramSettings s;
  for (const auto& [save, mask] :
       {std::pair{&SaveOptions, kWrittenWithOptions}, std::pair{&SaveLayout, kWrittenAtShutdown}}) {
    // A fresh store for each function, so that names written by one cannot hide a gap in the
    // other.
    MemorySettingsStore store;
    save(store, s);
    std::set<std::string> expected;
    for (const SettingRow& row : SettingsTable())
      if (row.written & mask) expected.insert(row.name);
    const auto names = store.ValueNames(kSettingsKey);
    // Comparing whole sets catches both a value that is missing and one that should not be
    // written.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  }
}

TEST(ProgramSettingsTable, ColoursStayWindowsColourValues) {
  MemorySettingsStore store;
  ProgramSettings s;
  s.colLeq = 0x000000FF;  // red in the low byte
  SaveLayout(store, s);
  EXPECT_EQ(store.ReadInteger(kSettingsKey, "Leq", 0), 255);
  // 16711680 is 0x00FF0000, so red and blue must keep their places when loading as well as when
  // saving.
  store.WriteInteger(kSettingsKey, "DruckGitter", 16711680);  // blue
  ProgramSettings loaded;
  LoadLayout(store, loaded, WorkArea{});
  EXPECT_EQ(loaded.druckGitter, 0x00FF0000);
}

TEST(ProgramSettingsLayout, WithoutAStoredPlacementTheWindowIsCentred) {
  MemorySettingsStore store;
  // A stored value that is not part of the placement: it must not count as one, and it comes back
  // as recordingWasRunning.
  store.WriteBool(kSettingsKey, "Laeuft", true);
  ProgramSettings s;
  // The work area is left, top, width and height. The window is 990 by 720, so the margins are
  // (1920 - 990) / 2 = 465 and (1041 - 720) / 2 = 160.5.
  const LayoutLoad r = LoadLayout(store, s, WorkArea{100, 20, 1920, 1041});
  EXPECT_FALSE(r.placementStored);
  EXPECT_TRUE(r.recordingWasRunning);
  EXPECT_EQ(s.left, 100 + 465);
  EXPECT_EQ(s.top, 20 + 161);  // 160.5 rounds up
  EXPECT_EQ(s.right - s.left, 990);
  EXPECT_EQ(s.bottom - s.top, 720);
  EXPECT_EQ(s.showCmd, 1);

  // Two of the four edges are enough to count as a stored placement, and their names are found in
  // this spelling too.
  store.WriteInteger(kSettingsKey, "LEFT", 7);
  store.WriteInteger(kSettingsKey, "Right", 500);
  ProgramSettings t;
  EXPECT_TRUE(LoadLayout(store, t, WorkArea{}).placementStored);
  EXPECT_EQ(t.left, 7);
  EXPECT_EQ(t.right, 500);
}

TEST(ProgramSettingsOptions, FolderAndIconDefaultsFollowTheirSources) {
  MemorySettingsStore store;
  ProgramSettings s;
  // The folder passed in is the default for verzeichnis while the store holds none.
  LoadOptions(store, s, "/home/op/Sonvera_2019");
  EXPECT_EQ(s.verzeichnis, "/home/op/Sonvera_2019");
  EXPECT_TRUE(s.usePics);

  // A stored slowPC turns the default of usePics to false; a usePics value stored below takes
  // precedence over that default.
  store.WriteBool(kSettingsKey, "slowPC", true);
  LoadOptions(store, s, "/x");
  EXPECT_FALSE(s.usePics);
  store.WriteBool(kSettingsKey, "usePics", true);
  store.WriteString(kSettingsKey, "Verzeichnis", "/data/runs");
  LoadOptions(store, s, "/x");
  EXPECT_TRUE(s.usePics);
  EXPECT_EQ(s.verzeichnis, "/data/runs");
}

TEST(ProgramSettingsImport, ThePreviousSettingsAreTakenOverOnlyOnce) {
  MemorySettingsStore store;
  store.WriteInteger(kPreviousSettingsKey, "IpPort", 8080);
  // Counts how often the question is put, which shows that NotOffered is returned without asking.
  int asked = 0;
  auto no = [&] {
    ++asked;
    return false;
  };
  auto yes = [&] {
    ++asked;
    return true;
  };
  // Declining creates no new key and keeps the old one, so the next call asks again.
  EXPECT_EQ(ImportPreviousSettings(store, no), SettingsImport::Declined);
  EXPECT_FALSE(store.KeyExists(kSettingsKey));
  // Importing moves the values: they are found under the new key and the old key is gone.
  EXPECT_EQ(ImportPreviousSettings(store, yes), SettingsImport::Imported);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(store.ReadInteger(kSettingsKey, "ipport", 0), 8080);
  EXPECT_FALSE(store.KeyExists(kPreviousSettingsKey));

  // An old key that reappears is not offered again: the new key exists.
  store.WriteInteger(kPreviousSettingsKey, "IpPort", 1);
  EXPECT_EQ(ImportPreviousSettings(store, yes), SettingsImport::NotOffered);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(store.ReadInteger(kSettingsKey, "IpPort", 0), 8080);

  MemorySettingsStore fresh;  // nothing to import
  EXPECT_EQ(ImportPreviousSettings(fresh, yes), SettingsImport::NotOffered);
  EXPECT_EQ(asked, 2);
}

TEST(ProgramArguments, OneArgumentNamesAFileOrAPreset) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    const char* preset;
  };
  // The extension decides, in upper or lower case, and the argument is passed on unchanged. Two
  // arguments give no request, even when both name measurements.
  const Case cases[] = {
      {{"/runs/Show.SVM"}, "/runs/Show.SVM", ""},
      {{"show.svm"}, "show.svm", ""},
      {{"Club.SvO"}, "", "Club.SvO"},
      {{"/p/club.sup"}, "", "/p/club.sup"},
      {{"notes.txt"}, "", ""},
      {{"a.svm", "b.svm"}, "", ""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLineRequest r = ParseProgramArguments(c.args);
    EXPECT_EQ(r.measurementFile, c.file);
    EXPECT_EQ(r.presetFile, c.preset);
  }
}

}  // namespace
}  // namespace sv
