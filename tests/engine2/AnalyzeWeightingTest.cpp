#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/core/TOfflineAnalysis.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "report/TAuswertung.h"
#include "tests/engine2/EngineRig.h"
#include "tests/engine2/FixedWeightingCases.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::ScopedTimeZone;
using test::Utc;

void WriteTone(const std::filesystem::path& file, int rate, double seconds, double amp,
               double freq = 1000.0) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const std::vector<double> x = test::Sine(freq, amp, static_cast<int>(seconds * rate), rate);
  sf_writef_double(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
}

std::vector<std::string> Protocol(const TDaten& d, int language) {
  return TAuswertung(language, FormatSettings::English()).MemoProtokoll(45, &d);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

class AnalyzeWeighting : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  ScopedTimeZone tz{"Europe/Berlin"};
  test::TempDir dir;
};

// With the fixed filters (the default) a measurement file is what the build
// before the IEC weighting wrote, byte for byte (the file's own path and the
// program version aside, which differ anyway): checksums of that build's
// files for the same recordings and options.
TEST_F(AnalyzeWeighting, FixedFiltersWriteTheFilesOfBefore) {
  const std::uint64_t expected[] = {0xb9011e91d2ffb70eULL, 0x5324afec14eaff89ULL};
  std::size_t i = 0;
  for (const test::FixedWeightingCase& k : test::FixedWeightingCases()) {
    SCOPED_TRACE(k.name);
    const auto wav = dir / (std::string(k.name) + ".wav");
    ASSERT_TRUE(test::WriteFixedWeightingCase(k, wav));
    AnalysisOptions o;
    o.audioFile = wav;
    int y, mo, d, h, mi, s;
    ASSERT_EQ(std::sscanf(k.start, "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
    o.startLocal = EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
    o.calDb = k.cal;
    o.intervalSec = k.interval;
    o.refChannel = k.refChannel;
    o.korrLeq = k.korrLeq;
    o.outFile = dir / (std::string(k.name) + ".svm");
    const auto r = AnalyzeRecording(o);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->weighting, WeightingInfo{});
    const auto bytes = ReadWholeFile(o.outFile, 1 << 26);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(test::MeasurementFileHash(*bytes), expected[i++]);
  }
}

// A calibrator at 44.1 and 48 kHz with the IEC design reads the same within
// 0.02 dB (the fixed filters: 0.24 dB apart); the run records the design,
// the protocol names it, the whole run's A, C and Z levels and the F and S
// maxima are those of the tone.
TEST_F(AnalyzeWeighting, IecDesignReadsTheCalibratorAlikeAtEveryRate) {
  struct Run {
    double leqA, leqC, leqZ, laf, las, block;
  };
  auto run = [&](int rate, FrequencyWeighting w) {
    const std::string base = "cal" + std::to_string(rate) + std::string(WeightingName(w));
    const auto wav = dir / (base + ".wav");
    WriteTone(wav, rate, 70, 0.1414);
    AnalysisOptions o;
    o.audioFile = wav;
    o.startLocal = Utc(2026, 6, 1, 20, 0, 0);
    o.calDb = 114;
    o.weighting = w;
    o.preset.paM1 = 60;
    o.outFile = dir / (base + ".svm");
    const auto r = AnalyzeRecording(o);
    EXPECT_TRUE(r.ok()) << r.error();
    if (!r.ok()) return Run{};
    EXPECT_EQ(r->weighting.kind, w);
    EXPECT_TRUE(r->weightingNotice.empty());
    TDaten loaded;
    EXPECT_TRUE(loaded.LoadFromFile(o.outFile, false));
    EXPECT_EQ(loaded.GetWeighting(), r->weighting);
    // Seconds follow the sample count: 70 whole ones from a whole second.
    EXPECT_EQ(r->seconds.size(), 70u);
    for (const SecondSummary& s : r->seconds) {
      EXPECT_TRUE(s.Complete()) << s.t;
      EXPECT_EQ(s.frames, rate);
    }
    return Run{r->leqFullA, r->leqFullC, r->leqFullZ,
               r->lafMax,   r->lasMax,   r->blocks.at(0).block.leq};
  };
  const Run i44 = run(44100, FrequencyWeighting::Iec), i48 = run(48000, FrequencyWeighting::Iec);
  const Run f44 = run(44100, FrequencyWeighting::Fixed),
            f48 = run(48000, FrequencyWeighting::Fixed);
  EXPECT_NEAR(i44.leqA, i48.leqA, 0.02);
  EXPECT_NEAR(i44.block, i48.block, 0.02);
  EXPECT_NEAR(f44.leqA - f48.leqA, 0.24, 0.03);
  // 0.1414 peak: 94.0 dB with 114 dB at full scale; A and C are 0 dB at 1 kHz.
  for (const Run& r : {i44, i48}) {
    EXPECT_NEAR(r.leqA, 94.0, 0.02);
    EXPECT_NEAR(r.leqC, 94.0, 0.02);
    EXPECT_NEAR(r.leqZ, 94.0, 0.02);
    EXPECT_NEAR(r.laf, 94.0, 0.02);
    EXPECT_NEAR(r.las, 94.0, 0.02);
  }

  TDaten loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir / "cal44100iec.svm", false));
  EXPECT_TRUE(HasLine(Protocol(loaded, kLangEnglish),
                      "Frequency weighting: IEC 61672-1 class 1, designed for 44.1 kHz"));
  EXPECT_TRUE(HasLine(Protocol(loaded, kLangGerman),
                      "Frequenzbewertung: IEC 61672-1 Klasse 1, ausgelegt für 44,1 kHz"));
}

// A 96-kHz recording is measured with the IEC design whatever is asked, and
// the analysis says so when the fixed filters were asked for; its levels are
// those at 48 kHz.
TEST_F(AnalyzeWeighting, NinetySixKilohertzMeasuresWithTheIecDesign) {
  const auto wav = dir / "cal96.wav";
  WriteTone(wav, 96000, 5, 0.1414);
  AnalysisOptions o;
  o.audioFile = wav;
  o.startLocal = Utc(2026, 6, 1, 20, 0, 0);
  o.calDb = 114;
  o.outFile = dir / "cal96.svm";
  const auto r = AnalyzeRecording(o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->sampleRate, 96000);
  EXPECT_EQ(r->weighting, (WeightingInfo{FrequencyWeighting::Iec, 96000}));
  EXPECT_NE(r->weightingNotice.find("96 kHz"), std::string::npos) << r->weightingNotice;
  EXPECT_NEAR(r->leqFullA, 94.0, 0.02);
  EXPECT_EQ(r->seconds.size(), 5u);
  EXPECT_EQ(r->seconds.at(1).frames, 96000);
  TDaten loaded;
  ASSERT_TRUE(loaded.LoadFromFile(o.outFile, false));
  EXPECT_TRUE(HasLine(Protocol(loaded, kLangEnglish),
                      "Frequency weighting: IEC 61672-1 class 1, designed for 96 kHz"));

  o.weighting = FrequencyWeighting::Iec;
  const auto asked = AnalyzeRecording(o);
  ASSERT_TRUE(asked.ok());
  EXPECT_TRUE(asked->weightingNotice.empty());
}

TEST_F(AnalyzeWeighting, OtherRatesAreRefusedNamingTheRate) {
  const auto wav = dir / "r192.wav";
  WriteTone(wav, 192000, 0.5, 0.1);
  AnalysisOptions o;
  o.audioFile = wav;
  const auto r = AnalyzeRecording(o);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("192000 Hz"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("96000"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace sv
