// `analyze` and the frequency weighting: the option, what `--json` reports
// of a run so that it can be checked from outside, 96-kHz files and rates
// that are refused.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using test::Quote;
using test::RunCli;

class CliWeighting : public test::GermanLocaleTest {
 protected:
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    if (test::CliPath().empty())
      GTEST_SKIP() << "SV_BUILD_DIR is not set or sv2019-cli is not built";
  }
  std::filesystem::path Tone(int rate, double seconds, double amp = 0.1414) {
    const auto file = dir / ("tone" + std::to_string(rate) + ".wav");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<double> x = test::Sine(1000, amp, static_cast<int>(seconds * rate), rate);
    sf_writef_double(f, x.data(), static_cast<sf_count_t>(x.size()));
    sf_close(f);
    return file;
  }
  nlohmann::json Json(const std::string& args, std::string* err = nullptr) {
    const auto r = RunCli("analyze " + args + " --json --start 2026-06-01T20:00:00", env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (err) *err = r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  }
  test::TempDir dir;
  const std::string env = "LC_ALL=de_DE.UTF-8";
};

TEST_F(CliWeighting, JsonNamesTheWeightingAndTheWholeRunsLevels) {
  const auto wav = Tone(48000, 3);
  for (const char* w : {"fixed", "iec"}) {
    SCOPED_TRACE(w);
    const nlohmann::json j = Json(Quote(wav.string()) + " --cal 114 --weighting " + w);
    ASSERT_FALSE(j.is_discarded());
    EXPECT_EQ(j["weighting"], w);
    for (const char* key : {"leqFullA", "leqFullC", "leqFullZ"}) {
      ASSERT_TRUE(j[key].is_number_float()) << key;
      // 0.1414 peak with 114 dB at full scale: 94.0 dB, A and C 0 dB at
      // 1 kHz with the IEC design, +0.13 dB with the fixed filters.
      EXPECT_NEAR(j[key].get<double>(), 94.0, 0.2) << key;
    }
    ASSERT_TRUE(j["maxima"]["lafMax"].is_number_float());
    ASSERT_TRUE(j["maxima"]["lasMax"].is_number_float());
    EXPECT_NEAR(j["maxima"]["lafMax"].get<double>(), 94.0, 0.2);
    if (std::string(w) == "iec") {
      EXPECT_NEAR(j["leqFullA"].get<double>(), 94.0, 0.02);
      EXPECT_NEAR(j["leqFullZ"].get<double>(), 94.0, 0.02);
    } else {
      EXPECT_NEAR(j["leqFullA"].get<double>() - j["leqFullZ"].get<double>(), 0.13, 0.02);
    }
  }
  // The default is the fixed filters.
  EXPECT_EQ(Json(Quote(wav.string()))["weighting"], "fixed");
  const auto bad = RunCli("analyze " + Quote(wav.string()) + " --weighting class1", env);
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("--weighting"), std::string::npos) << bad.err;
}

TEST_F(CliWeighting, NinetySixKilohertzIsMeasuredWithTheIecDesignAndSaysSoOnce) {
  const auto wav = Tone(96000, 2);
  std::string err;
  const nlohmann::json j = Json(Quote(wav.string()) + " --cal 114", &err);
  EXPECT_EQ(j["sampleRate"], 96000);
  EXPECT_EQ(j["weighting"], "iec");
  EXPECT_NEAR(j["leqFullA"].get<double>(), 94.0, 0.02);
  const auto first = err.find("96 kHz");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("96 kHz", err.find('\n', first)), std::string::npos) << err;
  // Asked for, nothing to say.
  Json(Quote(wav.string()) + " --weighting iec", &err);
  EXPECT_EQ(err.find("fixed filters"), std::string::npos) << err;
}

TEST_F(CliWeighting, OtherRatesAreRefusedNamingTheRate) {
  const auto wav = Tone(192000, 0.2);
  const auto r = RunCli("analyze " + Quote(wav.string()), env);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("192000 Hz"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace sv
