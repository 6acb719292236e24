// Numbers the operator types into the tool: never a crash, a bad one named
// on stderr with a non-zero exit.

#include <gtest/gtest.h>

#include "tests/cli/CliProcess.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::Quote;
using test::RunCli;

class Cli : public test::GermanLocaleTest {
 protected:
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    if (test::CliPath().empty())
      GTEST_SKIP() << "SV_BUILD_DIR is not set or sv2019-cli is not built";
    SetCurrentLanguage(kLangEnglish);
  }
  test::TempDir dir;
};

TEST_F(Cli, MonitorNamesADeviceNumberOutOfRange) {
  struct Case {
    const char* mode;
    const char* device;
    const char* named;  // what the message must quote
  } cases[] = {
      {"wave", "99999999999999999999", "99999999999999999999"},
      {"wasapi", "99999999999999999999", "99999999999999999999"},
      {"wave", "18446744073709551616", "18446744073709551616"},
      {"asio", "JACK (x):99999999999", "99999999999"},
      {"asio", "99999999999", "99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.device);
    const auto r = RunCli(std::string("monitor --mode ") + c.mode + " --device " + Quote(c.device) +
                          " --seconds 1");
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  }
}

TEST_F(Cli, AnalyzeRefusesTimesItCannotRead) {
  struct Case {
    const char* args;
    const char* named;
  } cases[] = {
      {"--start 2026-13-01T20:00:00", "--start '2026-13-01T20:00:00'"},
      {"--start 2026-06-01T20:00:00x", "--start '2026-06-01T20:00:00x'"},
      {"--start ' 2026-06-01T20:00:00'", "--start ' 2026-06-01T20:00:00'"},
      {"--start 99999999999-06-01T20:00:00", "--start '99999999999-06-01T20:00:00'"},
      {"--start 2026-02-30T10:00:00", "--start '2026-02-30T10:00:00'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunCli("analyze " + Quote((dir / "none.wav").string()) + " " + c.args);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace sv
