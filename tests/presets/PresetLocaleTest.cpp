/*
 * Checks that a preset file written with decimal commas still loads once the process is back in
 * the "C" locale. The fixture builds and activates the comma locale, one handler saves the preset
 * under it, and a second handler reads the file back under the dot locale. The locale and LOCPATH
 * belong to the whole process, so TearDown puts both back for later tests.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/PresetFile.h"
#include "data/TSvPresetHandler.h"
#include "tests/presets/PresetTestUtil.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

// A locale whose numbers use a decimal comma, compiled into a temporary
// folder with the system's localedef, since the machine may have no German
// locale installed.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto def = dir_ / "comma.def";
    std::ofstream(def) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                          "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                          "grouping 3;3\nEND LC_NUMERIC\n";
    const std::string cmd = "timeout 60 localedef -c -i '" + def.string() + "' -f UTF-8 '" +
                            (dir_ / "svcomma.UTF-8").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(cmd.c_str());
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    // LOCPATH must already be set here, as setlocale looks there for the compiled folder. A null
    // result decides on skipping, whatever localedef returned.
    active_ = std::setlocale(LC_NUMERIC, "svcomma.UTF-8") != nullptr;
  }
  void TearDown() override {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }

  test::TempDir dir_;
  bool active_ = false;
};

TEST_F(CommaLocale, FileWrittenWithDecimalCommaLoadsAfterSwitchingLocale) {
  if (!active_) GTEST_SKIP() << "localedef could not build a decimal-comma locale here";
  ASSERT_EQ(SystemDecimalSeparator(), ',');
  const auto folder = dir_ / "SV_PRESETS";
  std::filesystem::create_directories(folder);
  const auto file = folder / "komma.sup";

  TSvPreset p = test::EveryFieldChanged();
  TSvPresetHandler writer(dir_ / "Presets", folder);
  writer.SetPreset(-2, p);
  ASSERT_TRUE(writer.SavePresetToFile(file.string(), -2).ok());
  const std::string text = test::ReadBytes(file);
  // 91.25 is geM1 of the preset. Without this check a file written with a dot would let the rest
  // pass and prove nothing.
  EXPECT_NE(text.find("Gelb=91,25\r\n"), std::string::npos) << text;

  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(SystemDecimalSeparator(), '.');
  // A fresh handler, so slot -2 can only be filled from the file.
  TSvPresetHandler reader(dir_ / "Presets", folder);
  reader.LoadUserPreset(file.string());
  EXPECT_EQ(reader.GetPreset(-2), p);
  ASSERT_EQ(reader.GetPresetCount(), 1);
  EXPECT_EQ(reader.GetPreset(0).geM1, 91.25);
}

}  // namespace
}  // namespace sv
