// `analyze --out` writes the run's history beside the file: every whole
// second of a generated recording is a row whose A, C and Z levels are the
// tone's level through the chosen weighting (the analytic curves of the
// standard for the IEC design, the fixed filters' own response for them),
// whose clip count is the samples of the passage at full scale, and nothing
// else is in it.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sqlite3.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/IecWeighting.h"
#include "history/HistoryFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/engine/FixedFilterGain.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using test::Quote;
using test::RunCli;

constexpr int kRate = 48000;
constexpr double kCal = 100.0;
// 2026-06-01 20:00:00 in Berlin.
constexpr std::int64_t kStart = 1780336800;

struct Passage {
  double freq;
  double amp;  // peak, full scale 1
  int seconds;
  bool clipped = false;  // amp above full scale, cut at +-1
};

// Rises, a fall of more than 10 dB (4 kHz after 125 Hz), a clipped end.
const Passage kShow[] = {
    {1000, 0.1, 3}, {125, 0.3, 3}, {4000, 0.05, 3}, {2000, 0.2, 3}, {1000, 1.5, 2, true}};

struct Row {
  std::int64_t t = 0;
  double la = 0, lc = 0, lz = 0;
  std::optional<double> lcpeak;
  std::int64_t clipped = 0;
};

double Db(double gain) {
  return 20 * std::log10(gain);
}

class HistoryOfAnalysis : public test::GermanLocaleTest {
 protected:
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    if (test::CliPath().empty())
      GTEST_SKIP() << "SV_BUILD_DIR is not set or sv2019-cli is not built";
    wav_ = dir_ / "show.wav";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(wav_.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::int64_t i = 0;
    for (const Passage& p : kShow) {
      std::vector<double> x(static_cast<std::size_t>(p.seconds) * kRate);
      for (double& v : x) {
        v = test::SineSample(p.freq, p.amp, i++, kRate);
        if (p.clipped) v = std::clamp(v, -1.0, 1.0);
      }
      for (std::size_t k = 0; k < x.size(); k += kRate) {
        std::int64_t clipped = 0;
        for (std::size_t n = k; n < k + kRate; ++n) clipped += x[n] * x[n] > 0.98;
        clippedPerSecond_.push_back(clipped);
      }
      sf_writef_double(f, x.data(), static_cast<sf_count_t>(x.size()));
    }
    sf_close(f);
  }

  std::vector<Row> Analyze(const std::string& weighting, std::map<std::string, std::string>& run) {
    const auto out = dir_ / ("show-" + weighting + ".svm");
    const auto r =
        RunCli("analyze " + Quote(wav_.string()) + " --cal 100 --weighting " + weighting +
                   " --start 2026-06-01T20:00:00 --out " + Quote(out.string()),
               "TZ=Europe/Berlin LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto history = history::HistoryPathFor(out);
    EXPECT_TRUE(std::filesystem::exists(history));
    EXPECT_FALSE(std::filesystem::exists(history.string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".history-part"));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(history.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT t, la, lc, lz, lcpeak, clipped FROM second ORDER BY t", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row row;
      row.t = sqlite3_column_int64(st, 0);
      row.la = sqlite3_column_double(st, 1);
      row.lc = sqlite3_column_double(st, 2);
      row.lz = sqlite3_column_double(st, 3);
      if (sqlite3_column_type(st, 4) != SQLITE_NULL) row.lcpeak = sqlite3_column_double(st, 4);
      row.clipped = sqlite3_column_int64(st, 5);
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT key, value FROM run", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      run[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  test::TempDir dir_;
  std::filesystem::path wav_;
  std::vector<std::int64_t> clippedPerSecond_;
};

TEST_F(HistoryOfAnalysis, EveryWholeSecondCarriesTheTonesWeightedLevels) {
  for (const std::string weighting : {"iec", "fixed"}) {
    SCOPED_TRACE(weighting);
    std::map<std::string, std::string> run;
    const std::vector<Row> rows = Analyze(weighting, run);
    EXPECT_EQ(run["format"], "sv2019-history 1");
    EXPECT_EQ(run["weighting"], weighting);
    EXPECT_EQ(run["sample_rate"], "48000");
    EXPECT_EQ(run["calibration_db"], "100");
    EXPECT_EQ(run["timezone"], "Europe/Berlin");
    EXPECT_EQ(run["start"], "2026-06-01T20:00:00+02:00");
    EXPECT_EQ(run["measurement_file"], "show-" + weighting + ".svm");
    int total = 0;
    for (const Passage& p : kShow) total += p.seconds;
    ASSERT_EQ(static_cast<int>(rows.size()), total);
    int second = 0;
    double lastLz = -1e9;
    for (const Passage& p : kShow) {
      const double lz = kCal + Db(p.amp / std::sqrt(2.0));
      const double a = weighting == "iec" ? Db(IecAnalyticA(p.freq))
                                          : test::FixedFilterGainDb(true, p.freq, kRate);
      const double c = weighting == "iec" ? Db(IecAnalyticC(p.freq))
                                          : test::FixedFilterGainDb(false, p.freq, kRate);
      for (int k = 0; k < p.seconds; ++k, ++second) {
        const Row& r = rows[static_cast<std::size_t>(second)];
        SCOPED_TRACE(testing::Message() << "second " << second << ", " << p.freq << " Hz");
        EXPECT_EQ(r.t, kStart + second);
        EXPECT_EQ(r.clipped, clippedPerSecond_[static_cast<std::size_t>(second)]);
        EXPECT_TRUE(r.lcpeak.has_value());
        if (p.clipped) {
          EXPECT_GT(r.clipped, 1000);
          continue;
        }
        EXPECT_EQ(r.clipped, 0);
        // The filters' decay after a fall of more than 10 dB still sounds in
        // the first second.
        if (k == 0 && lastLz - lz > 10) continue;
        EXPECT_NEAR(r.lz, lz, 0.05);
        EXPECT_NEAR(r.la, lz + a, 0.05);
        EXPECT_NEAR(r.lc, lz + c, 0.05);
      }
      lastLz = lz;
    }
  }
}

TEST_F(HistoryOfAnalysis, AMeasurementFileNamedLikeAHistoryIsRefused) {
  const auto r = RunCli("analyze " + Quote(wav_.string()) + " --out " +
                        Quote((dir_ / "show.sqlite").string()));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find(".sqlite"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "show.sqlite"));
}

}  // namespace
}  // namespace sv
