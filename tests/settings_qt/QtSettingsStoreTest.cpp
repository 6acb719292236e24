#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/SettingsStore.h"
#include "platform/qt/QtFolderProvider.h"
#include "platform/qt/QtSettingsStore.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

constexpr const char* kRoot = "Software\\Orvant Soft\\Sonvera2019";

// Each store the program can run on passes the same cases. The factory
// makes a fresh, empty store in `dir`.
struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<SettingsStore>(const std::filesystem::path& dir)> make;
};

const StoreKind kStores[] = {
    {"Memory",
     [](const std::filesystem::path&) { return std::make_unique<MemorySettingsStore>(); }},
    {"QSettings",
     [](const std::filesystem::path& dir) {
       return std::make_unique<QtSettingsStore>((dir / "settings.ini").string());
     }},
};

class SettingsStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  test::TempDir dir;
  std::unique_ptr<SettingsStore> store = GetParam().make(dir.path());
};

TEST_P(SettingsStoreContract, NamesAndKeysIgnoreCase) {
  SettingsStore& s = *store;
  s.WriteInteger(kRoot, "ipPort", 8080);
  EXPECT_TRUE(s.ValueExists("software\\orvant soft\\SONVERA2019", "IPPORT"));
  EXPECT_EQ(s.ReadInteger(kRoot, "ipport", 0), 8080);
  EXPECT_TRUE(s.KeyExists("Software\\Orvant Soft"));  // parents exist
  EXPECT_FALSE(s.KeyExists("Software\\Other"));
  EXPECT_EQ(s.ValueNames(kRoot), std::vector<std::string>{"ipPort"});
  s.WriteInteger("SOFTWARE\\orvant soft\\sonvera2019", "IPPORT", 81);  // same value
  EXPECT_EQ(s.ValueNames(kRoot), std::vector<std::string>{"ipPort"});
  EXPECT_EQ(s.ReadInteger(kRoot, "IpPort", 0), 81);
}

TEST_P(SettingsStoreContract, TypedValuesRoundTrip) {
  SettingsStore& s = *store;
  s.WriteBool(kRoot, "b", true);
  s.WriteFloat(kRoot, "f", 93.25);
  s.WriteDateTime(kRoot, "d", 46000.5);
  s.WriteString(kRoot, "s", "Lärm");
  s.WriteBinary(kRoot, "raw", {0, 1, 0xFF, '\n', ','});
  s.WriteInteger(kRoot, "neg", -2147483647 - 1);
  EXPECT_TRUE(s.ReadBool(kRoot, "b", false));
  EXPECT_DOUBLE_EQ(s.ReadFloat(kRoot, "f", 0), 93.25);
  EXPECT_DOUBLE_EQ(s.ReadDateTime(kRoot, "d", 0), 46000.5);
  EXPECT_EQ(s.ReadString(kRoot, "s", ""), "Lärm");
  EXPECT_EQ(s.ReadBinary(kRoot, "raw"), (std::vector<std::uint8_t>{0, 1, 0xFF, '\n', ','}));
  EXPECT_EQ(s.ReadInteger(kRoot, "neg", 0), -2147483647 - 1);
  // Doubles are 8-byte binary values.
  const auto raw = s.ReadBinary(kRoot, "f");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->size(), 8u);
  // A value of another kind gives the fallback.
  EXPECT_EQ(s.ReadInteger(kRoot, "s", -7), -7);
  EXPECT_DOUBLE_EQ(s.ReadFloat(kRoot, "b", 1.5), 1.5);
  EXPECT_TRUE(s.DeleteValue(kRoot, "S"));
  EXPECT_FALSE(s.ValueExists(kRoot, "s"));
  EXPECT_FALSE(s.DeleteValue(kRoot, "s"));
}

TEST_P(SettingsStoreContract, StringsThatLookLikeOtherKindsStayStrings) {
  SettingsStore& s = *store;
  const std::string texts[] = {
      "2019", "-5", "'quoted", "''", "", "a, b", "@ByteArray(x)", "Bühne 1; Halle=2", " 7", "0x10"};
  for (const std::string& t : texts) s.WriteString(kRoot, "v" + t, t);
  for (const std::string& t : texts) {
    const auto v = s.Get(kRoot, "v" + t);
    ASSERT_TRUE(v.has_value()) << t;
    ASSERT_TRUE(std::holds_alternative<std::string>(*v)) << t;
    EXPECT_EQ(std::get<std::string>(*v), t);
  }
  s.WriteInteger(kRoot, "i", 2019);
  EXPECT_TRUE(std::holds_alternative<std::int32_t>(*s.Get(kRoot, "i")));
}

TEST_P(SettingsStoreContract, MoveAndDeleteKeysWithTheirChildren) {
  SettingsStore& s = *store;
  const std::string a = std::string(kRoot) + "\\Presets\\A";
  s.WriteInteger(a, "x", 1);
  s.WriteInteger(a + "\\Sub", "y", 2);
  const std::string b = std::string(kRoot) + "\\Presets\\B";
  ASSERT_TRUE(s.MoveKey(a, b));
  EXPECT_FALSE(s.KeyExists(a));
  EXPECT_EQ(s.ReadInteger(b, "x", 0), 1);
  EXPECT_EQ(s.ReadInteger(b + "\\sub", "y", 0), 2);
  EXPECT_EQ(s.SubKeys(std::string(kRoot) + "\\Presets"), std::vector<std::string>{"B"});
  EXPECT_FALSE(s.MoveKey(a, b));  // source gone
  s.WriteInteger(a, "x", 3);
  EXPECT_FALSE(s.MoveKey(a, b));               // target exists
  EXPECT_FALSE(s.MoveKey(a, a + "\\Inside"));  // into itself
  EXPECT_TRUE(s.DeleteKey(b));
  EXPECT_FALSE(s.KeyExists(b + "\\Sub"));
  EXPECT_TRUE(s.KeyExists(a));
  EXPECT_FALSE(s.DeleteKey(b));
}

TEST_P(SettingsStoreContract, ThePreviousVersionsKeyMovesUnderTheNewName) {
  SettingsStore& s = *store;
  s.WriteString("Software\\Orvant Soft\\Sonvera2018", "FontName", "Comic Sans MS");
  s.WriteFloat("Software\\Orvant Soft\\Sonvera2018\\Presets", "RLZ", 0.5);
  ASSERT_TRUE(s.MoveKey("software\\orvant soft\\sonvera2018", kRoot));
  EXPECT_EQ(s.ReadString(kRoot, "fontname", ""), "Comic Sans MS");
  EXPECT_DOUBLE_EQ(s.ReadFloat(std::string(kRoot) + "\\Presets", "rlz", 0), 0.5);
  EXPECT_FALSE(s.KeyExists("Software\\Orvant Soft\\Sonvera2018"));
  EXPECT_EQ(s.SubKeys("Software\\Orvant Soft"), std::vector<std::string>{"Sonvera2019"});
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreContract, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtSettingsStore, ValuesLastInTheFileAndReadBackAfterReopening) {
  test::TempDir dir;
  const std::string file = (dir / "s.ini").string();
  {
    QtSettingsStore s(file);
    s.WriteInteger(kRoot, "IpPort", 8080);
    s.WriteString(kRoot, "Dateiname", "2019");
    s.WriteFloat(kRoot, "RLZ", 1.0);
    ASSERT_TRUE(s.Flush());
  }
  QtSettingsStore again(file);
  EXPECT_EQ(again.ReadInteger(kRoot, "ipport", 0), 8080);
  EXPECT_EQ(again.ReadString(kRoot, "dateiname", ""), "2019");
  EXPECT_DOUBLE_EQ(again.ReadFloat(kRoot, "rlz", 0), 1.0);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("IpPort=8080"), std::string::npos) << text;  // readable by hand
}

TEST(QtSettingsStore, TheProgramsFileLiesInTheXdgConfigFolder) {
  QtSettingsStore s;
  const std::string expected =
      std::string(std::getenv("XDG_CONFIG_HOME")) + "/Orvant Soft/Sonvera2019.ini";
  EXPECT_EQ(s.FileName(), expected);
  s.WriteBool(kRoot, "isDay", false);
  ASSERT_TRUE(s.Flush());
  EXPECT_TRUE(std::filesystem::exists(expected));
  QtSettingsStore other;  // a second user of the file (the tool) sees it
  EXPECT_FALSE(other.ReadBool(kRoot, "isday", true));
}

TEST(QtFolderProvider, FoldersComeFromTheXdgVariables) {
  QtFolderProvider p;
  ASSERT_TRUE(p.AppDataFolder().has_value());
  EXPECT_EQ(*p.AppDataFolder(),
            std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Orvant Soft" / "Sonvera2019");
  ASSERT_TRUE(p.DocumentsFolder().has_value());
  EXPECT_FALSE(p.DocumentsFolder()->empty());
  EXPECT_TRUE(std::filesystem::is_directory(p.ProgramFolder()));
}

}  // namespace
}  // namespace sv
