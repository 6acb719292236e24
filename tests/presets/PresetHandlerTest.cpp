/*
 * Checks the handler that lists presets from a shipped and a user folder, keeps a few special ones
 * and stores them in the settings. Ids from 0 count through the list, while -1 is the current
 * preset, -2 the user's editable one and -3 the fixed built-in one. The constructor already scans
 * the folders, so files have to be in place before a handler is built, or ScanForData must be
 * called again. Missing values come from three different sets of defaults, for files, for settings
 * and for the built-in preset, and the tests keep these apart. Problems reach the caller through a
 * notices object or a returned status.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "data/TSvPresetHandler.h"
#include "platform/OperatorNotices.h"
#include "platform/SettingsStore.h"
#include "tests/presets/PresetTestUtil.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

const std::string kKey = "Software\\Orvant Soft\\Sonvera2019";

class PresetHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is shared by the whole process, so it is saved here and put back in TearDown.
    // Tests may then switch it freely.
    savedLanguage_ = CurrentLanguage();
    SetCurrentLanguage(kLangEnglish);
  }
  void TearDown() override { SetCurrentLanguage(savedLanguage_); }

  std::filesystem::path Shipped() const { return dir_ / "Presets"; }
  std::filesystem::path User() const { return dir_ / "SV_PRESETS"; }

  // Starts from a default preset and changes the texts and the user flag, so an entry in the list
  // can be recognised by its vor text.
  static std::string Ini(const std::string& vor, bool isUser) {
    TSvPreset p;
    p.vor = vor;
    p.InfoD = vor + " (de)";
    p.InfoE = vor + " (en)";
    p.isUser = isUser;
    return PresetToIniText(p, '.');
  }

  // Warnings the handler gave, each naming a file.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    // Entries of every kind are copied, errors included, so an empty result means that nothing was
    // reported.
    for (const auto& e : notices_.Log()) out.push_back(e.text);
    return out;
  }

  test::TempDir dir_;
  ScriptedNotices notices_;
  int savedLanguage_ = kLangEnglish;
};

TEST_F(PresetHandler, ShippedFilesComeFirstThenUserFiles) {
  test::WriteSealed(Shipped() / "b.svl", Ini("Second", false));
  test::WriteSealed(Shipped() / "A.SVL", Ini("First", false));
  test::WriteBytes(User() / "mine.sup", Ini("Mine", true));
  test::WriteBytes(User() / "ignored.svl", Ini("Ignored", false));
  test::WriteBytes(Shipped() / "ignored.sup", Ini("Ignored", true));

  TSvPresetHandler h(Shipped(), User(), &notices_);
  // The constructor has scanned once already. The count stays at 3 after this second scan, so a
  // scan replaces the list and does not append to it.
  EXPECT_TRUE(h.ScanForData());
  // Five files exist, but the shipped folder is searched for .svl and the user folder for .sup, so
  // the two misplaced ones are left out. The extension matches in upper case too.
  ASSERT_EQ(h.GetPresetCount(), 3);
  EXPECT_EQ(h.GetVorschrift(0), "First");
  EXPECT_EQ(h.GetVorschrift(1), "Second");
  EXPECT_EQ(h.GetVorschrift(2), "Mine");
  EXPECT_FALSE(h.IsUserPreset(0));
  EXPECT_TRUE(h.IsUserPreset(2));
  // The list keeps the full path of the source file in fn.
  EXPECT_EQ(h.GetPreset(0).fn, (Shipped() / "A.SVL").string());
  EXPECT_EQ(h.GetPreset(2).fn, (User() / "mine.sup").string());
  EXPECT_EQ(h.GetPresetText(2, kLangGerman), "Mine (de)");
  EXPECT_EQ(h.GetPresetText(2, kLangEnglish), "Mine (en)");
  EXPECT_TRUE(Warnings().empty());
}

// Missing folders and empty ones are treated alike. The scan returns false, yet the list holds one
// built-in entry, so id 0 can be used without checking the count first.
TEST_F(PresetHandler, NoFilesGiveOneBuiltInEntry) {
  for (bool foldersExist : {false, true}) {
    if (foldersExist) {
      std::filesystem::create_directories(Shipped());
      std::filesystem::create_directories(User());
    }
    TSvPresetHandler h(Shipped(), User(), &notices_);
    EXPECT_FALSE(h.ScanForData());
    ASSERT_EQ(h.GetPresetCount(), 1);
    EXPECT_EQ(h.GetPreset(0), DinPreset());
    EXPECT_EQ(h.GetPreset(-3), DinPreset());
    // The current preset starts out as the built-in one.
    EXPECT_EQ(h.GetPreset(-1), DinPreset());
  }
}

TEST_F(PresetHandler, BuiltInPresetIsDin15905) {
  const TSvPreset p = DinPreset();
  // GetInfo shows these first values as a fixed LAeq over 30 minutes: 1800 is a time in seconds.
  EXPECT_EQ((std::tuple{p.idM1, p.paM1, p.geM1, p.roM1, p.stM1}),
            (std::tuple{0, 1800, 95.0, 99.0, 1}));
  EXPECT_EQ((std::tuple{p.idM2, p.paM2, p.geM2, p.roM2, p.stM2}),
            (std::tuple{0, 10, 95.0, 99.0, 2}));
  // Mode 1 with parameter 2 is what GetInfo calls LCpeak, which is why the limits are higher than
  // for the other two quantities.
  EXPECT_EQ((std::tuple{p.idM3, p.paM3, p.geM3, p.roM3, p.stM3}),
            (std::tuple{1, 2, 130.0, 135.0, 1}));
  // Written with a space here, but without one in the file and settings defaults. The spelling
  // shows which set a preset came from.
  EXPECT_EQ(p.vor, "DIN 15905-5");
  EXPECT_EQ(p.InfoD, "Deutschland (DIN15905-5)");
  EXPECT_EQ(p.InfoE, "Germany (DIN15905-5)");
  EXPECT_EQ((std::tuple{p.kalNach, p.kalAb, p.endDirect, p.checkH, p.naKoS, p.isUser}),
            (std::tuple{true, true, false, true, 0, false}));
}

// A damaged file keeps its place in the list with built-in values, so the remaining files are
// still loaded. The numbers at the start of the names fix the sort order, which makes index 4 the
// intact file.
TEST_F(PresetHandler, DamagedFilesKeepBuiltInValuesAndAreReported) {
  const std::string good = Ini("Good", false);
  const std::string sealed = test::AsString(SealPresetText(good, DefaultPresetPassPhrase()));
  test::WriteSealed(Shipped() / "1-wrong-key.svl", good, "not the pass phrase");
  // Taking 8 bytes off leaves whole blocks, while 5 bytes in the next file does not, so two
  // different checks are reached.
  test::WriteBytes(Shipped() / "2-truncated.svl", sealed.substr(0, sealed.size() - 8));
  test::WriteBytes(Shipped() / "3-odd-size.svl", sealed.substr(0, sealed.size() - 5));
  // Readable INI text under the sealed extension is not accepted as a fallback.
  test::WriteBytes(Shipped() / "4-plain.svl", good);
  test::WriteSealed(Shipped() / "5-good.svl", good);
  test::WriteBytes(User() / "6-binary.sup", std::string("\x00\x01\xFF\xFE\x00", 5));
  test::WriteBytes(User() / "7-bad-number.sup", "[Messung 1]\r\nRot=neunzig\r\n");
  test::WriteBytes(User() / "8-empty.sup", "");

  TSvPresetHandler h(Shipped(), User(), &notices_);
  ASSERT_EQ(h.GetPresetCount(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(h.GetPreset(i).fn);
    TSvPreset expected = i == 4 ? *PresetFromIniText(good).preset : DinPreset();
    // The path is taken over from the entry, because the comparison is about the remaining fields.
    expected.fn = h.GetPreset(i).fn;
    EXPECT_EQ(h.GetPreset(i), expected);
  }
  const auto warnings = Warnings();
  // Seven of the eight files are damaged, so there must be one warning for each and none for the
  // intact one.
  ASSERT_EQ(warnings.size(), 7u);
  for (const char* name : {"1-wrong-key.svl", "2-truncated.svl", "3-odd-size.svl", "4-plain.svl",
                           "6-binary.sup", "7-bad-number.sup", "8-empty.sup"}) {
    bool named = false;
    for (const auto& w : warnings) named = named || w.find(name) != std::string::npos;
    EXPECT_TRUE(named) << name;
  }
  EXPECT_EQ(notices_.Log()[0].kind, NoticeKind::Warning);
}

TEST_F(PresetHandler, DecimalCommaFileLoadsWhateverTheLocale) {
  // As written by the program under a German locale.
  test::WriteBytes(User() / "komma.sup",
                   "[Messung 1]\r\nGelb=91,5\r\nRot=93,25\r\n[Messung 3]\r\nRot=125,5\r\n");
  TSvPresetHandler h(Shipped(), User(), &notices_);
  // Gelb goes to the ge fields and Rot to the ro fields, both written here with decimal commas.
  const TSvPreset p = h.GetPreset(0);
  EXPECT_EQ(p.geM1, 91.5);
  EXPECT_EQ(p.roM1, 93.25);
  EXPECT_EQ(p.roM3, 125.5);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(PresetHandler, MissingModeOfQuantityTwoReadsThree) {
  test::WriteBytes(User() / "x.sup", "[Messung 2]\r\nParameter=20\r\n");
  // The notices argument can be left out.
  TSvPresetHandler h(Shipped(), User());
  // This is the file default. The built-in preset and the settings use 0 for the same field.
  EXPECT_EQ(h.GetPreset(0).idM2, 3);
  EXPECT_EQ(h.GetPreset(0).paM2, 20);
}

TEST_F(PresetHandler, InvalidIdsAndLanguages) {
  TSvPresetHandler h(Shipped(), User());
  // With no files the list holds the one built-in entry, so this is 1, the first id past the end.
  const int beyond = h.GetPresetCount();
  // Languages 1 and 2 exist, so 3 and 0 lie just outside on either side. The id is valid here,
  // which leaves the language as the cause.
  EXPECT_EQ(h.GetPresetText(-1, 3), "Invalid Language Id: 3");
  EXPECT_EQ(h.GetPresetText(-1, 0), "Invalid Language Id: 0");
  EXPECT_EQ(h.GetPresetText(beyond, 1), "Invalid Preset Id: 1");
  EXPECT_EQ(h.GetPresetText(-4, 2), "Invalid Preset Id: -4");
  EXPECT_EQ(h.GetVorschrift(-4), "Invalid Preset Id: -4");
  EXPECT_EQ(h.GetVorschrift(7), "Invalid Preset Id: 7");
  // Bad ids do not throw: this method gives dashes, the text methods name the id, and GetPreset
  // returns the built-in preset.
  EXPECT_EQ(h.GetInfoById(beyond, 1), "---");
  EXPECT_EQ(h.GetInfoById(-5, 1), "---");
  EXPECT_FALSE(h.IsUserPreset(beyond));
  EXPECT_EQ(h.GetPreset(beyond), DinPreset());
  EXPECT_FALSE(h.SavePresetToFile((User() / "x.sup").string(), 9).ok());
  // The id is checked before a file is created.
  EXPECT_FALSE(std::filesystem::exists(User() / "x.sup"));

  TSvPreset changed = test::EveryFieldChanged();
  // These three writes must have no effect: the built-in preset is read-only, and the other two
  // ids do not exist.
  h.SetPreset(-3, changed);
  h.SetPreset(beyond, changed);
  h.SetPreset(-4, changed);
  EXPECT_EQ(h.GetPreset(-3), DinPreset());
  EXPECT_EQ(h.GetPreset(0), DinPreset());
  // An unknown id leaves the current preset as it was.
  h.SetCurrent(42);
  EXPECT_EQ(h.GetPreset(-1), DinPreset());

  h.SetPreset(-2, changed);
  EXPECT_EQ(h.GetPreset(-2), changed);
  EXPECT_TRUE(h.IsUserPreset(-2));
  h.SetCurrent(-2);
  EXPECT_EQ(h.GetPreset(-1), changed);
  // With no files, entry 0 looks the same as the built-in preset but is separate from it: it can
  // be overwritten, and -3 still gives the original values below.
  h.SetPreset(0, changed);
  EXPECT_EQ(h.GetPreset(0), changed);
  h.SetCurrent(-3);
  EXPECT_EQ(h.GetPreset(-1), DinPreset());
}

TEST_F(PresetHandler, InfoLines) {
  struct Case {
    int idM1, paM1;
    const char* line1;
  };
  // The sign of paM1 selects the kind: positive is fixed, zero or negative is moving. The amount
  // is in seconds and is divided down to whole minutes, so -600 gives 10 and 119 gives 1. Mode 2
  // ignores the duration.
  const Case cases[] = {
      {0, 1800, "LAeq30min (Fixed)"}, {0, -600, "LAeq10min (Moving)"},
      {1, 0, "LCeq0min (Moving)"},    {2, -2, "Leq of the whole measurement"},
      {0, 119, "LAeq1min (Fixed)"},
  };
  for (const auto& c : cases) {
    TSvPreset p;
    p.idM1 = c.idM1;
    p.paM1 = c.paM1;
    EXPECT_EQ(TSvPresetHandler::GetInfo(p, 1), c.line1);
  }
  TSvPreset p;
  // The second line shows seconds, not minutes, and drops the sign, as -30 below becomes 30s.
  EXPECT_EQ(TSvPresetHandler::GetInfo(p, 2), "LAeq10s");
  EXPECT_EQ(TSvPresetHandler::GetInfo(p, 3), "LCpeak");
  // Line numbers run from 1 to 3, and others give an empty text.
  EXPECT_EQ(TSvPresetHandler::GetInfo(p, 0), "");
  EXPECT_EQ(TSvPresetHandler::GetInfo(p, 4), "");
  p.paM2 = -30;
  p.idM2 = 1;
  p.idM3 = 0;
  p.paM3 = 6000;
  EXPECT_EQ(TSvPresetHandler::GetInfo(p, 2), "LCeq30s");
  EXPECT_EQ(TSvPresetHandler::GetInfo(p, 3), "LAfast");
  SetCurrentLanguage(kLangGerman);
  // The part after the duration comes from the language table, so it changes with the current
  // language.
  EXPECT_EQ(TSvPresetHandler::GetInfo(DinPreset(), 1), "LAeq30min " + GetLangText(121, 1));
}

TEST_F(PresetHandler, UserFileRoundTripsEveryField) {
  TSvPresetHandler h(Shipped(), User(), &notices_);
  TSvPreset p = test::EveryFieldChanged();
  p.fn = "edited.sup";
  h.SetPreset(-2, p);
  const std::string file = (User() / "edited.sup").string();
  // Saving does not create folders; FailedSaveIsReported covers the missing one.
  std::filesystem::create_directories(User());
  ASSERT_TRUE(h.SavePresetToFile(file, -2).ok());
  // The slot is reset first, so the values compared below must have come from the file.
  h.SetPreset(-2, DinPreset());
  h.LoadUserPreset(file);
  TSvPreset back = h.GetPreset(-2);
  EXPECT_EQ(back.fn, "");  // not part of the file
  back.fn = p.fn;
  EXPECT_EQ(back, p);

  // A shipped preset saved as a user file becomes a user preset.
  ASSERT_TRUE(h.SavePresetToFile(file, -3).ok());
  EXPECT_TRUE(h.ScanForData());
  // The new file replaces the built-in stand-by entry instead of being added after it.
  ASSERT_EQ(h.GetPresetCount(), 1);
  TSvPreset listed = h.GetPreset(0);
  EXPECT_TRUE(listed.isUser);
  listed.isUser = false;
  listed.fn.clear();
  EXPECT_EQ(listed, DinPreset());
}

TEST_F(PresetHandler, SavingWritesEndDirectOnlyWithoutCalibrationAfterwards) {
  TSvPresetHandler h(Shipped(), User());
  TSvPreset p;
  p.kalNach = true;
  p.endDirect = true;
  h.SetPreset(-2, p);
  std::filesystem::create_directories(User());
  const auto file = User() / "e.sup";
  ASSERT_TRUE(h.SavePresetToFile(file.string(), -2).ok());
  const std::string text = test::ReadBytes(file);
  EXPECT_NE(text.find("[Ende]\r\nEndDirect=0\r\n"), std::string::npos) << text;
  // The preset was saved with isUser at its default of false, but a user file is marked as a user
  // preset.
  EXPECT_NE(text.find("[User]\r\nPreset=1"), std::string::npos) << text;
}

TEST_F(PresetHandler, SealedFileRoundTripsEveryField) {
  const TSvPreset p = test::EveryFieldChanged();
  test::WriteSealed(Shipped() / "all.svl", PresetToIniText(p, ','));
  TSvPresetHandler h(Shipped(), User(), &notices_);
  ASSERT_EQ(h.GetPresetCount(), 1);
  TSvPreset back = h.GetPreset(0);
  back.fn.clear();
  EXPECT_EQ(back, p);
  // Sealed files can be loaded into the user slot as well, and the path is not kept in fn there.
  h.LoadUserPreset((Shipped() / "all.svl").string());
  EXPECT_EQ(h.GetPreset(-2), p);
}

TEST_F(PresetHandler, PassPhraseComesFromTheSettings) {
  test::WriteSealed(Shipped() / "own.svl", Ini("Own", false), "own phrase");
  MemorySettingsStore store;
  // An empty store gives the default pass phrase.
  EXPECT_EQ(ReadPresetPassPhrase(store, kKey), DefaultPresetPassPhrase());
  store.WriteString(kKey, "presetpassphrase", "own phrase");
  TSvPresetHandler h(Shipped(), User(), &notices_, ReadPresetPassPhrase(store, kKey));
  EXPECT_EQ(h.GetVorschrift(0), "Own");
  h.SetPassPhrase({});  // back to the default, which does not open this file
  h.ScanForData();
  // The file is still listed, but the new scan cannot open it, so its entry shows the built-in
  // name.
  EXPECT_EQ(h.GetVorschrift(0), DinPreset().vor);
}

// A missing file or a foreign extension leaves the user preset untouched, so edits are not lost to
// a wrong path.
TEST_F(PresetHandler, LoadUserPresetIgnoresMissingAndForeignFiles) {
  TSvPresetHandler h(Shipped(), User());
  const TSvPreset p = test::EveryFieldChanged();
  h.SetPreset(-2, p);
  h.LoadUserPreset((User() / "missing.sup").string());
  EXPECT_EQ(h.GetPreset(-2), p);
  test::WriteBytes(User() / "other.ini", Ini("Other", true));
  h.LoadUserPreset((User() / "other.ini").string());
  EXPECT_EQ(h.GetPreset(-2), p);
}

TEST_F(PresetHandler, FailedSaveIsReported) {
  TSvPresetHandler h(Shipped(), User(), &notices_);
  const auto file = dir_ / "no such folder" / "x.sup";
  const Status s = h.SavePresetToFile(file.string(), -3);
  EXPECT_FALSE(s.ok());
  // The failure is given twice: as a status whose text contains the path, and as one error notice.
  EXPECT_NE(s.error().find(file.string()), std::string::npos) << s.error();
  ASSERT_EQ(notices_.Log().size(), 1u);
  EXPECT_EQ(notices_.Log()[0].kind, NoticeKind::Error);
  EXPECT_EQ(h.GetPresetDir(), User().string());
}

TEST_F(PresetHandler, SettingsRoundTripEveryStoredField) {
  MemorySettingsStore store;
  TSvPresetHandler h(Shipped(), User());
  TSvPreset current = test::EveryFieldChanged();
  // The two presets differ in this flag: the current one is expected back with false, the user's
  // with true.
  current.isUser = false;
  TSvPreset user = test::EveryFieldChanged();
  user.vor = "Eigene Vorgabe";
  // A third has no exact short decimal form, so storing it as rounded text would be noticed.
  user.geM3 = 1.0 / 3.0;
  h.SetPreset(-1, current);
  h.SetPreset(-2, user);
  h.SavePresetIntern(store, kKey);

  // Doubles are kept as 8-byte binary values.
  const auto ge = store.Get(kKey, "CM1Ge");
  // The type is checked first, because std::get throws if the value is held as something else.
  ASSERT_TRUE(ge && std::holds_alternative<std::vector<std::uint8_t>>(*ge));
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*ge).size(), 8u);
  // Values of the user preset have a U in front of the name, so both presets share one key without
  // overwriting each other.
  EXPECT_EQ(store.ReadBool(kKey, "EndDirect", false), true);
  EXPECT_EQ(store.ReadBool(kKey, "UendDirect", false), true);

  // A second handler has none of the values in memory, so what it returns was read from the store.
  TSvPresetHandler fresh(Shipped(), User());
  fresh.SetCurrent(-3);
  fresh.GetPresetIntern(store, kKey);
  EXPECT_EQ(fresh.GetPreset(-1), current);
  EXPECT_EQ(fresh.GetPreset(-2), user);
}

TEST_F(PresetHandler, SettingsEndDirectRuleBothWays) {
  MemorySettingsStore store;
  TSvPresetHandler h(Shipped(), User());
  TSvPreset p;
  p.kalNach = true;
  p.endDirect = true;
  h.SetPreset(-1, p);
  h.SetPreset(-2, p);
  h.SavePresetIntern(store, kKey);
  // The default passed in is the opposite of the expected value, so a missing entry would fail.
  // The spelling differs from the one used elsewhere: names match without regard to case.
  EXPECT_FALSE(store.ReadBool(kKey, "endDirect", true));
  EXPECT_FALSE(store.ReadBool(kKey, "UEndDirect", true));

  // Writing to the store directly gets past the rule applied on saving. With KalNach still true,
  // the reader has to switch the flag off itself; once KalNach is false, the stored true takes
  // effect.
  store.WriteBool(kKey, "EndDirect", true);
  store.WriteBool(kKey, "UendDirect", true);
  h.GetPresetIntern(store, kKey);
  EXPECT_FALSE(h.GetPreset(-1).endDirect);
  EXPECT_FALSE(h.GetPreset(-2).endDirect);
  store.WriteBool(kKey, "KalNach", false);
  store.WriteBool(kKey, "UKalNach", false);
  h.GetPresetIntern(store, kKey);
  EXPECT_TRUE(h.GetPreset(-1).endDirect);
  EXPECT_TRUE(h.GetPreset(-2).endDirect);
}

TEST_F(PresetHandler, SettingsDefaults) {
  MemorySettingsStore store;
  // The existence of the key decides which defaults apply. With the key present, missing values
  // take the settings defaults; without it, as in the next test, the built-in preset is used.
  store.WriteInteger(kKey, "LastPresetId", 0);  // the key exists, the preset values do not
  TSvPresetHandler h(Shipped(), User());
  h.GetPresetIntern(store, kKey);
  const TSvPreset c = h.GetPreset(-1);
  EXPECT_EQ(c.idM2, 0);  // not the file default 3
  EXPECT_EQ(c.idM3, 1);
  EXPECT_EQ(c.paM1, 1800);
  EXPECT_EQ(c.roM3, 135.0);
  EXPECT_EQ(c.vor, "DIN15905-5");
  EXPECT_EQ(c.InfoD, "DIN15905-5 (11/2007)");
  EXPECT_EQ(c.InfoE, "DIN15905-5 (German Code)");
  EXPECT_TRUE(c.kalNach && c.kalAb && c.checkH && !c.endDirect);
  const TSvPreset u = h.GetPreset(-2);
  EXPECT_EQ(u.idM2, 0);
  EXPECT_EQ(u.vor, GetLangText(826, kLangEnglish));
  EXPECT_EQ(u.InfoD, GetLangText(826, kLangGerman));
  EXPECT_EQ(u.InfoE, GetLangText(826, kLangEnglish));
  // The user preset is marked as such although no flag was stored.
  EXPECT_TRUE(u.isUser);
}

TEST_F(PresetHandler, SettingsWithoutKeyGiveBuiltInPresets) {
  MemorySettingsStore store;
  TSvPresetHandler h(Shipped(), User());
  // Both slots are filled with other values first, to show that reading replaces them even when
  // the key is missing.
  h.SetPreset(-1, test::EveryFieldChanged());
  h.SetPreset(-2, test::EveryFieldChanged());
  h.GetPresetIntern(store, kKey);
  EXPECT_EQ(h.GetPreset(-1), DinPreset());
  TSvPreset u = h.GetPreset(-2);
  EXPECT_EQ(u.InfoD, GetLangText(846, kLangGerman));
  EXPECT_EQ(u.InfoE, GetLangText(846, kLangEnglish));
  // The two texts are the sole difference from the built-in preset, so they are levelled before
  // the comparison. Unlike in the test above, isUser is false here.
  u.InfoD = DinPreset().InfoD;
  u.InfoE = DinPreset().InfoE;
  EXPECT_EQ(u, DinPreset());
}

}  // namespace
}  // namespace sv
