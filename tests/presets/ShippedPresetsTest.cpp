/*
 * Checks the presets that ship with the program, once from their readable sources and once from
 * the sealed folder the build makes. The first test parses each source, seals it again into a
 * temporary folder and loads that folder through a handler; the second loads the built folder
 * directly. Both then pass the handler to the same rule check and expect no operator notice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/PresetCipher.h"
#include "data/PresetFile.h"
#include "data/TSvPresetHandler.h"
#include "platform/OperatorNotices.h"
#include "tests/presets/PresetTestUtil.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = SV_PRESET_SOURCES;
const fs::path kSealed = SV_PRESET_SEALED;

// The rules each shipped preset must carry.
void ExpectShippedRules(const TSvPresetHandler& h) {
  // A failed ASSERT leaves only this helper, which is enough to keep the reads of entries 0 to 2
  // below from running on a shorter list.
  ASSERT_EQ(h.GetPresetCount(), 3);

  TSvPreset din = h.GetPreset(0);
  // The name field is cleared so that it does not count in the comparison with the built-in
  // preset.
  din.fn.clear();
  EXPECT_EQ(din, DinPreset());

  const TSvPreset ch = h.GetPreset(1);
  EXPECT_EQ(ch.vor, "V-NISSG");
  EXPECT_EQ((std::tuple{ch.idM1, ch.paM1, ch.geM1, ch.roM1, ch.stM1}),
            (std::tuple{0, -3600, 91.0, 93.0, 1}));
  EXPECT_EQ((std::tuple{ch.idM3, ch.paM3, ch.roM3, ch.stM3}), (std::tuple{0, 6000, 125.0, 1}));
  EXPECT_EQ(TSvPresetHandler::GetInfo(ch, 3), "LAfast");
  EXPECT_NE(ch.InfoD.find("V-NISSG"), std::string::npos);
  EXPECT_NE(ch.InfoE.find("V-NISSG"), std::string::npos);
  EXPECT_FALSE(ch.isUser);

  const TSvPreset who = h.GetPreset(2);
  EXPECT_NE(who.vor.find("WHO"), std::string::npos);
  EXPECT_EQ((std::tuple{who.idM1, who.paM1, who.geM1, who.roM1, who.stM1}),
            (std::tuple{0, -900, 97.0, 100.0, 1}));
  EXPECT_EQ((std::tuple{who.idM3, who.paM3, who.stM3}), (std::tuple{1, 2, 2}));
  EXPECT_EQ(TSvPresetHandler::GetInfo(who, 3), "LCpeak");
  EXPECT_NE(who.InfoD.find("WHO"), std::string::npos);
  EXPECT_NE(who.InfoE.find("WHO global standard for safe listening venues and events"),
            std::string::npos);
  EXPECT_FALSE(who.isUser);
}

TEST(ShippedPresets, SourcesSealAndCarryTheirRules) {
  test::TempDir dir;
  int count = 0;
  for (const auto& e : fs::directory_iterator(kSources)) {
    // Files of another kind are passed over and do not raise the count.
    if (PresetFileKindOf(e.path()) != PresetFileKind::User) continue;
    const PresetParse read = ReadPresetFile(e.path(), DefaultPresetPassPhrase());
    ASSERT_TRUE(read.preset) << e.path();
    // The sealed copy keeps the stem of its source, and the text is written with a dot whatever
    // the locale.
    test::WriteSealed(dir / (e.path().stem().string() + ".svl"),
                      PresetToIniText(*read.preset, '.'));
    ++count;
  }
  EXPECT_EQ(count, 3);
  ScriptedNotices notices;
  // The test never creates "none", so no user preset adds to the expected three.
  TSvPresetHandler h(dir.path(), dir / "none", &notices);
  ExpectShippedRules(h);
  EXPECT_TRUE(notices.Log().empty());
}

TEST(ShippedPresets, BuiltFolderHoldsTheSealedFiles) {
  if (!fs::is_directory(kSealed)) {
    GTEST_SKIP() << "the sealed presets are made by the build target sv_presets; " << kSealed
                 << " does not exist yet";
  }
  ScriptedNotices notices;
  TSvPresetHandler h(kSealed, kSealed / "none", &notices);
  ExpectShippedRules(h);
  EXPECT_TRUE(notices.Log().empty());
  for (const auto& e : fs::directory_iterator(kSealed)) {
    const std::string bytes = test::ReadBytes(e.path());
    // These keys and names occur in the readable text. Finding one in the raw bytes means that a
    // file was stored unsealed.
    for (const char* word :
         {"Messung", "Gelb", "Vorschrift", "EndDirect", "[Info]", "DIN", "WHO", "NISSG"}) {
      EXPECT_EQ(bytes.find(word), std::string::npos) << e.path() << " shows " << word;
    }
  }
}

}  // namespace
}  // namespace sv
