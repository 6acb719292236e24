/*
 * Checks AnalyzeRecording end to end by writing short synthetic recordings into a temporary
 * directory, analysing them and comparing the result with levels worked out by hand. The
 * successful runs also load the written measurement file into a TDaten, so engine, saving and
 * loading are covered together. Start times are wall-clock values built with Utc() while the zone
 * is Europe/Berlin, and blocks are expected on whole minutes of that clock. The tone levels follow
 * from calDb plus the tone's RMS level in dB relative to 1.0.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "app/core/TOfflineAnalysis.h"
#include "data/TDaten.h"
#include "report/TAuswertung.h"
#include "tests/engine2/EngineRig.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::ScopedTimeZone;
using test::Utc;

// A 1 kHz sine of `seconds` in `channels` channels (the tone in channel 1,
// `other` times the tone in the others), written as 16-bit or float WAV.
void WriteTone(const std::filesystem::path& file, int rate, double seconds, double amp,
               int channels = 1, double other = 0.0, int subtype = SF_FORMAT_PCM_16) {
  // The tone is written in chunks of 4800 frames and the last chunk may be shorter. Using s + i as
  // the sample index keeps the phase continuous from one chunk to the next.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const long frames = std::lround(seconds * rate);
  std::vector<double> buf(static_cast<size_t>(4800) * channels);
  for (long s = 0; s < frames; s += 4800) {
    const long n = std::min<long>(4800, frames - s);
    for (long i = 0; i < n; ++i) {
      const double x = test::SineSample(1000.0, amp, s + i, rate);
      for (int c = 0; c < channels; ++c) buf[i * channels + c] = c == 0 ? x : other * x;
    }
    sf_writef_double(f, buf.data(), n);
  }
  sf_close(f);
}

// Sixty-second blocks let a recording of a few minutes, or even 40 s, cross block boundaries. The
// same 60 appears in the expected event text "LAeq60s".
TSvPreset OneMinutePreset() {
  TSvPreset p = DinPreset();
  p.paM1 = 60;
  return p;
}

class AnalyzeTest : public ::testing::Test {
 protected:
  // Event texts depend on the current language, and the loud-tone test compares one with its
  // English wording.
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  ScopedTimeZone tz{"Europe/Berlin"};
  test::TempDir dir;
};

TEST_F(AnalyzeTest, CalibratorToneGives94DbInEveryCompleteBlock) {
  const auto wav = dir / "cal.wav";
  // A sine of amplitude 0.1414 has an RMS of 0.1, which is -20 dB, so calDb 114 gives 94 dB. Its
  // peak is 20 * log10(0.1414) = -17 dB, which gives the 97 dB expected for dBCMax.
  WriteTone(wav, 48000, 190, 0.1414);
  AnalysisOptions o;
  o.audioFile = wav;
  o.startLocal = Utc(2026, 6, 1, 20, 0, 30);
  o.preset = OneMinutePreset();
  o.calDb = 114;
  o.intervalSec = 10;
  o.outFile = dir / "cal.svm";
  const auto r = AnalyzeRecording(o);
  ASSERT_TRUE(r.ok()) << r.error();
  // 20:00:30 - 20:01, two whole minutes, then 20:03 - 20:03:40.
  ASSERT_EQ(r->blocks.size(), 4u);
  int complete = 0;
  for (const auto& b : r->blocks) {
    SCOPED_TRACE(b.block.id);
    // The first block covers just 30 s and the last 40 s, so the level checks are limited to the
    // two whole minutes. Counting them guards against the loop passing without having checked a
    // block.
    if (!b.complete) continue;
    ++complete;
    EXPECT_NEAR(b.block.leq, 94.0, 0.2);
    EXPECT_EQ(b.block.remark.Raw(), "---");
    EXPECT_NEAR(b.block.dBCMax, 97.0, 0.5);  // C-weighted peak of the sine
  }
  EXPECT_EQ(complete, 2);
  EXPECT_DOUBLE_EQ(r->blocks[0].block.start, o.startLocal);
  EXPECT_DOUBLE_EQ(r->blocks[1].block.start, Utc(2026, 6, 1, 20, 1, 0));
  EXPECT_DOUBLE_EQ(r->stop, Utc(2026, 6, 1, 20, 3, 40));
  EXPECT_NEAR(r->maxima.localLEQKmax, 94.0, 0.2);
  EXPECT_TRUE(r->events.empty());  // 94 dB stays below the warning of 95

  // The measurement file holds the same run.
  TDaten loaded;
  ASSERT_TRUE(loaded.LoadFromFile(o.outFile, false));
  EXPECT_EQ(loaded.GetNumBlocks(), 4);
  EXPECT_EQ(loaded.GetWerteAnzahl(), static_cast<int>(r->values.size()));
  // The 190 s recording holds 19 intervals of 10 s, the first ending 10 s after the start and the
  // last exactly at the stop.
  EXPECT_EQ(loaded.GetWerteAnzahl(), 19);  // 20:00:40 ... 20:03:40
  EXPECT_NEAR(loaded.GetBlock(1).leq, 94.0, 0.2);
  EXPECT_DOUBLE_EQ(loaded.GetStartTime(), o.startLocal);
}

// The event has to carry the time inside the recording, not the time at which the analysis ran.
// The quiet first channel would give only about 51 dB, so an event also proves that channel 2 was
// measured.
TEST_F(AnalyzeTest, LoudToneRecordsTheExcessAtItsSimulatedTime) {
  const auto wav = dir / "loud.flac";
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<double> buf(2 * 44100);
    for (int s = 0; s < 40; ++s) {
      // Restarting the sine at index 0 every second causes no jump, because 1000 Hz completes
      // exactly 1000 cycles in 44100 samples.
      for (int i = 0; i < 44100; ++i) {
        buf[2 * i] = test::SineSample(1000.0, 0.001, i, 44100);
        buf[2 * i + 1] = test::SineSample(1000.0, 0.5, i, 44100);
      }
      sf_writef_double(f, buf.data(), 44100);
    }
    sf_close(f);
  }
  AnalysisOptions o;
  o.audioFile = wav;
  o.startLocal = Utc(2026, 6, 1, 21, 59, 30);
  o.preset = OneMinutePreset();
  o.calDb = 114;
  o.channel = 2;  // 0.5 peak: 105 dB
  o.outFile = dir / "loud.svm";
  const auto r = AnalyzeRecording(o);
  ASSERT_TRUE(r.ok()) << r.error();
  // 105 dB for a 1-minute block passes the limit (99.5) after about 17 s.
  ASSERT_EQ(r->events.size(), 1u);
  EXPECT_EQ(r->events[0].text, "Exceed LAeq60s (Fixed)");
  // Times count in days, hence the division. The window of 15 to 19 s leaves about 2 s on either
  // side of the calculated crossing.
  EXPECT_GT(r->events[0].time, o.startLocal + 15.0 / kSecondsPerDay);
  EXPECT_LT(r->events[0].time, o.startLocal + 19.0 / kSecondsPerDay);
  TDaten loaded;
  ASSERT_TRUE(loaded.LoadFromFile(o.outFile, false));
  ASSERT_GE(loaded.GetSmsCount(), 1);
  EXPECT_DOUBLE_EQ(loaded.GetSms(0).zeitpunkt, r->events[0].time);
  EXPECT_EQ(r->blocks.size(), 2u);  // 21:59:30 - 22:00, 22:00 - 22:00:10
}

// The calibration of an analysed run is stored as an accepted calibration
// before the run: value, a valid time and the level at which the input clips,
// so that loading the file keeps it and the protocol shows it.
class AnalyzeCalibration : public test::GermanLocaleTest {
 protected:
  // The base class SetUp has to be called explicitly because this override hides it; the English
  // texts are needed for the label lookup below.
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    SetCurrentLanguage(kLangEnglish);
  }
  ScopedTimeZone tz{"Europe/Berlin"};
  test::TempDir dir;
};

TEST_F(AnalyzeCalibration, SurvivesSavingAndLoading) {
  const auto wav = dir / "cal.wav";
  WriteTone(wav, 48000, 3, 0.1414);
  struct Case {
    const char* name;
    TDateTime calTime;  // 0: the recording's start
  } cases[] = {{"at the start", 0}, {"given time", Utc(2026, 6, 1, 18, 45, 10)}};
  // Both cases write the same output file, so the second run also replaces an existing
  // measurement. Its calibration time lies before the recording's start and must be kept as given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisOptions o;
    o.audioFile = wav;
    o.startLocal = Utc(2026, 6, 1, 20, 0, 30);
    o.calDb = 114;
    o.calTimeLocal = c.calTime;
    o.outFile = dir / "cal.svm";
    const auto r = AnalyzeRecording(o);
    ASSERT_TRUE(r.ok()) << r.error();

    TDaten loaded;
    ASSERT_TRUE(loaded.LoadFromFile(o.outFile, false));
    const TDateTime expectedTime = c.calTime > 0 ? c.calTime : o.startLocal;
    EXPECT_DOUBLE_EQ(loaded.GetCalValVor(), 114.0);
    EXPECT_DOUBLE_EQ(loaded.GetCalTimeVor(), expectedTime);
    EXPECT_DOUBLE_EQ(loaded.GetRechMax(), 114.0);

    const FormatSettings fs = FormatSettings::German();
    TAuswertung a(kLangEnglish, fs);
    const auto lines = a.MemoProtokoll(45, &loaded);
    // Finds the first protocol line that begins with the label of the given text number. If there
    // is none it returns an empty string, so the comparison fails instead of reading past the
    // list.
    auto line = [&](int row) {
      const std::string label = GetLangText(row, kLangEnglish) + ":";
      for (const auto& l : lines) {
        if (l.rfind(label, 0) == 0) return l;
      }
      return std::string();
    };
    // Expected and actual lines share the same formatting helpers, width and settings, so these
    // checks are about the stored values reaching the protocol and not about its layout.
    EXPECT_EQ(line(736), TAuswertung::LabelLine(GetLangText(736, kLangEnglish) + ":",
                                                "On: " + FormatShortDate(expectedTime, fs) +
                                                    " at: " + TAuswertung::ClockText(expectedTime),
                                                45));
    EXPECT_EQ(line(744), TAuswertung::LabelLine(
                             GetLangText(744, kLangEnglish) + ":",
                             TAuswertung::FormatLevel(114.0, loaded.GetNKS(), fs) + " dB", 45));
  }
}

// With calDb left at its default the loaded file must report no calibration: a value of 0 and a
// time that is zero or negative.
TEST_F(AnalyzeTest, WithoutCalibrationNoneIsRecorded) {
  const auto wav = dir / "fs.wav";
  WriteTone(wav, 48000, 2, 0.1);
  AnalysisOptions o;
  o.audioFile = wav;
  o.startLocal = Utc(2026, 6, 1, 20, 0, 30);
  o.outFile = dir / "fs.svm";
  ASSERT_TRUE(AnalyzeRecording(o).ok());
  TDaten loaded;
  ASSERT_TRUE(loaded.LoadFromFile(o.outFile, false));
  EXPECT_LE(loaded.GetCalTimeVor(), 0.0);
  EXPECT_DOUBLE_EQ(loaded.GetCalValVor(), 0.0);
}

// The three refusals share one options object, so each step changes just what it needs. The error
// text must name the cause: the sample rate, the option or the file.
TEST_F(AnalyzeTest, RefusesWhatItCannotMeasure) {
  const auto wav32 = dir / "r32.wav";
  WriteTone(wav32, 32000, 1, 0.1);
  AnalysisOptions o;
  o.audioFile = wav32;
  auto r = AnalyzeRecording(o);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("32000 Hz"), std::string::npos) << r.error();

  const auto mono = dir / "mono.wav";
  WriteTone(mono, 48000, 1, 0.1);
  o.audioFile = mono;
  o.channel = 2;
  r = AnalyzeRecording(o);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("--channel"), std::string::npos);

  // Channel 1 is restored first, so that the missing file is the only remaining reason to refuse.
  o.channel = 1;
  o.audioFile = dir / "missing.wav";
  r = AnalyzeRecording(o);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("missing.wav"), std::string::npos);
}

}  // namespace
}  // namespace sv
