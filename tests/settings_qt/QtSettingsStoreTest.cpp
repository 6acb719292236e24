/*
 * Runs the shared settings-store cases on the QSettings-backed store, then checks what is
 * particular to it: the text in the INI file, the file's place and the folders QtFolderProvider
 * reports. The shared cases get their stores from the factory specialisation, which must therefore
 * precede the suite's instantiation. XDG_CONFIG_HOME and XDG_DATA_HOME have to be set in the
 * environment, as the expected paths are built from them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/SettingsStore.h"
#include "platform/qt/QtFolderProvider.h"
#include "platform/qt/QtSettingsStore.h"
#include "tests/platform/SettingsStoreContract.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

// Still visible to the tests further down: the unnamed namespace reopened there is the same one
// within this translation unit.
constexpr const char* kRoot = "Software\\Orvant Soft\\Sonvera2019";

}  // namespace
}  // namespace sv

// The QSettings store passes the same cases as the in-memory one, each on an
// INI file of its own that survives reopening.
namespace sv::test {
template <>
struct SettingsStoreFactory<QtSettingsStore> {
  static constexpr bool kPersistent = true;
  TempDir dir;
  // The path stays the same for the factory's lifetime, so a second Open finds what an earlier
  // store wrote.
  std::unique_ptr<SettingsStore> Open() {
    return std::make_unique<QtSettingsStore>((dir.path() / "settings.ini").string());
  }
};
INSTANTIATE_TYPED_TEST_SUITE_P(QSettings, SettingsStoreContract, ::testing::Types<QtSettingsStore>);
}  // namespace sv::test

namespace sv {
namespace {

TEST(QtSettingsStore, ValuesLastInTheFileAndReadBackAfterReopening) {
  test::TempDir dir;
  const std::string file = (dir / "s.ini").string();
  {
    // The inner scope flushes and destroys the writer before the file is opened again.
    QtSettingsStore s(file);
    s.WriteInteger(kRoot, "IpPort", 8080);
    // Text that looks like a number must still come back as a string.
    s.WriteString(kRoot, "Dateiname", "2019");
    s.WriteFloat(kRoot, "RLZ", 1.0);
    ASSERT_TRUE(s.Flush());
  }
  QtSettingsStore again(file);
  // Lower-case names find values written in mixed case, while the file keeps the spelling of the
  // write.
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
  // Written to the program's own file, where it stays after the test. Reading it back with a
  // default of true proves that the stored false was found.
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
