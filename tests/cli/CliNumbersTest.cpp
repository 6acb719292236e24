// Numbers the operator types into the tool: never a crash, a bad one named
// on stderr with a non-zero exit; and the calibration given to `analyze`
// kept in the file it writes.

#include <gtest/gtest.h>

#include "data/TDaten.h"
#include "report/TAuswertung.h"
#include "tests/cli/CliProcess.h"
#include "tests/cli/ToneFile.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::Quote;
using test::RunCli;
using test::WriteTone;

// Runs the built command line tool as a child process and checks its exit code, its output and the
// files it writes. The German locale of the base class makes a mix-up of decimal comma and point
// show.
class Cli : public test::GermanLocaleTest {
 protected:
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    if (test::CliPath().empty())
      GTEST_SKIP() << "SV_BUILD_DIR is not set or sv2019-cli is not built";
    // Expected texts looked up in this process are English ones, whatever the locale says.
    SetCurrentLanguage(kLangEnglish);
  }
  test::TempDir dir;
};

// The numbers overflow in different ways: 99999999999 exceeds 32 bits but fits into 64,
// 99999999999999999999 exceeds both, and 18446744073709551616 is 2 to the power of 64, which would
// wrap to 0 and quietly pick the first device.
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
    // Checked apart from the exit code, because a crash is not a zero exit either.
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // The C++ runtime prints this word when an exception is not caught.
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  }
}

TEST_F(Cli, AnalyzeRefusesNumbersAndTimesItCannotRead) {
  // args goes into the command line as it stands, so the single quotes in the third case keep the
  // leading blank inside the argument. 1e999 is beyond the range of a double.
  struct Case {
    const char* args;
    const char* named;
  } cases[] = {
      {"--start 2026-13-01T20:00:00", "--start '2026-13-01T20:00:00'"},
      {"--start 2026-06-01T20:00:00x", "--start '2026-06-01T20:00:00x'"},
      {"--start ' 2026-06-01T20:00:00'", "--start ' 2026-06-01T20:00:00'"},
      {"--start 99999999999-06-01T20:00:00", "--start '99999999999-06-01T20:00:00'"},
      {"--cal 114 --cal-time 2026-06-01T24:00:00", "--cal-time '2026-06-01T24:00:00'"},
      {"--cal 114 --cal-time 2026-02-30T10:00:00", "--cal-time '2026-02-30T10:00:00'"},
      {"--cal-time 2026-06-01T10:00:00", "--cal"},  // a time without a calibration
      {"--cal 1e999", "--cal"},
      {"--cal nan", "--cal"},
      {"--korr-leq inf", "--korr-leq"},
      {"--korr-peak 3dB", "--korr-peak"},
      {"--channel 99999999999999999999", "--channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // none.wav is never created, so a non-zero exit alone would prove little; the option named in
    // the message shows that the argument itself was refused.
    const auto r = RunCli("analyze " + Quote((dir / "none.wav").string()) + " " + c.args);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

// The child runs with the German locale in its environment as well.
TEST_F(Cli, AnalyzeKeepsItsCalibrationInTheFile) {
  const auto wav = dir / "tone.wav";
  WriteTone(wav, 2, 0.1414);
  // The written file is signed with a key made in the test's own folder.
  const std::string env = "LC_ALL=de_DE.UTF-8 XDG_CONFIG_HOME=" + Quote((dir / "config").string());
  struct Case {
    const char* calTime;  // nullptr: the recording's start
    TDateTime expected;
  } cases[] = {{nullptr, EncodeDate(2026, 6, 1) + EncodeTime(20, 0, 30)},
               {"2026-06-01T18:45:10", EncodeDate(2026, 6, 1) + EncodeTime(18, 45, 10)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calTime ? c.calTime : "start");
    const auto svm = dir / "run.svm";
    std::filesystem::remove(svm);
    auto r =
        RunCli("analyze " + Quote(wav.string()) + " --start 2026-06-01T20:00:30 --cal 114 --out " +
                   Quote(svm.string()) + (c.calTime ? std::string(" --cal-time ") + c.calTime : ""),
               env);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    TDaten loaded;
    ASSERT_TRUE(loaded.LoadFromFile(svm, false));
    EXPECT_DOUBLE_EQ(loaded.GetCalValVor(), 114.0);
    EXPECT_NEAR(loaded.GetCalTimeVor(), c.expected, 0.5 / kMsPerDay);
    EXPECT_DOUBLE_EQ(loaded.GetRechMax(), 114.0);

    r = RunCli("info " + Quote(svm.string()), env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Calibration before:   114 dB at " +
                         FormatStoredDateTime(c.expected, FormatSettings::German())),
              std::string::npos)
        << r.out;

    r = RunCli("report " + Quote(svm.string()) + " --lang en --locale de_DE", env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const FormatSettings de = FormatSettings::German();
    EXPECT_NE(r.out.find(TAuswertung::LabelLine(
                  GetLangText(744, kLangEnglish) + ":",
                  TAuswertung::FormatLevel(114.0, loaded.GetNKS(), de) + " dB", 45)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(TAuswertung::LabelLine(GetLangText(736, kLangEnglish) + ":",
                                                "On: " + FormatShortDate(c.expected, de) +
                                                    " at: " + TAuswertung::ClockText(c.expected),
                                                45)),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
}  // namespace sv
