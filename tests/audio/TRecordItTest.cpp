/*
 * Runs TRecordIt on a ring filled with a computable signal and checks the length, samples and
 * trailing text chunk of the WAV file as well as the command posted at the end. The recorder's
 * tick function feeds the next 250 ms, so recording time advances with the samples fed and not
 * with the clock. Since a sample's value depends only on its index, the file can be compared with
 * the signal sample by sample. Two further tests cover the file name and the rounding to 16 bits.
 */
#include "audio/TRecordIt.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/SampleRings.h"
#include "platform/Cp1252.h"
#include "platform/MainCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

constexpr int kTickSamples = 12000;  // 250 ms at 48 kHz

// Feeds `RecordRing` like the calculation thread would: a known signal,
// one 250-ms piece per recorder tick.
struct RingFeeder {
  RecordRing ring;
  // Also the index of the next sample, so the signal runs on without a jump from one piece to the
  // next.
  std::int64_t n = 0;  // samples written so far
  std::vector<double> chunk = std::vector<double>(kTickSamples);

  static double Signal(std::int64_t i) {
    // The sine reaches 0.8 and every seventh sample gains 0.3, so the sum can come to 1.1 and
    // exceed full scale.
    return test::SineSample(440.0, 0.8, i) + (i % 7 == 0 ? 0.3 : 0.0);  // clips now and then
  }
  // Takes at most kTickSamples, the size of chunk. A failed Append leaves n where it was.
  void Feed(int samples) {
    for (int i = 0; i < samples; ++i) chunk[static_cast<std::size_t>(i)] = Signal(n + i);
    ASSERT_TRUE(ring.Append(chunk.data(), samples));
    n += samples;
  }
};

std::vector<unsigned char> ReadAll(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class TRecordItTest : public ::testing::Test {
 protected:
  TRecordItTest() {
    // The ring has to be restarted before the first Append; one that never was makes a recorder
    // end at once, as NoRingEndsAtOnce shows.
    feeder.ring.Restart();
    for (int i = 0; i < 8; ++i) feeder.Feed(kTickSamples);  // 2 s before the event
  }

  // Runs one recording; `perTick` runs on the recorder's thread at each tick.
  std::size_t Record(int maxTime, int runTime, int preRun,
                     const std::function<void(TRecordIt&)>& perTick = {}) {
    // The tick function needs the recorder, which does not exist yet when the lambda is made. The
    // pointer is filled in before Start, so no tick sees it null.
    TRecordIt* self = nullptr;
    TRecordIt rec(feeder.ring, [&] {
      feeder.Feed(kTickSamples);
      if (perTick) perTick(*self);
    });
    self = &rec;
    rec.Init(&poster, file, maxTime, 7, runTime, preRun, Utf8ToCp1252("Bühne 1"));
    rec.Start();
    rec.WaitFor();
    EXPECT_TRUE(rec.Finished());
    return rec.SampleCount();
  }

  test::TempDir dir;
  std::string file = (dir / "Messung_REC_7.WAV").string();
  RingFeeder feeder;
  QueuedCommandPoster poster;
};

TEST_F(TRecordItTest, ShortExceedanceGivesOneSecondBeforeAndFourAfter) {
  // 96000 samples are in the ring at this point. With a pre-run of 48000, sample 0 of the file is
  // signal index 48000.
  const std::int64_t eventAt = feeder.n;
  const std::size_t n = Record(60, 4, 48000);
  const double seconds = static_cast<double>(n) / 48000.0;
  EXPECT_GE(seconds, 5.0);
  // The recorder sees new samples in pieces of 250 ms, so it may overshoot 1 s + 4 s by up to one
  // piece.
  EXPECT_LE(seconds, 5.25);
  const auto posted = poster.TakeAll();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (MainCommand{kCmdRecorderEnded, 7}));

  SF_INFO info{};
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(n));
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> pcm(n);
  ASSERT_EQ(sf_read_short(sf, pcm.data(), static_cast<sf_count_t>(n)), static_cast<sf_count_t>(n));
  const char* title = sf_get_string(sf, SF_STR_TITLE);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(Cp1252ToUtf8(title), "Bühne 1");
  sf_close(sf);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = RingFeeder::Signal(eventAt - 48000 + static_cast<std::int64_t>(i));
    // Scaled first, then rounded, then limited: 1.1 gives 36043.7, which rounds to 36044 and ends
    // at 32767.
    const double expected = std::clamp(std::nearbyint(x * 32767.0), -32768.0, 32767.0);
    ASSERT_EQ(pcm[i], static_cast<short>(expected)) << "sample " << i;
  }

  // The INFO list follows the data, with the RIFF pad after odd sub-chunks.
  const std::vector<unsigned char> bytes = ReadAll(file);
  // The header takes 44 bytes and each mono sample two, so the data length is even and needs no
  // pad byte before the list.
  const std::size_t list = 44 + 2 * n;
  ASSERT_GE(bytes.size(), list + 8);
  const std::string name = Utf8ToCp1252("Bühne 1");
  std::string expected = "LIST";
  std::string info4 = "INFO";
  // The name is 7 bytes in CP1252, where the umlaut takes one byte, and 8 with its zero.
  info4 += std::string("INAM") + std::string("\x08\0\0\0", 4) + name + std::string(1, '\0');
  // The track text is "7" with four zeros, 5 bytes. The extra zero after it is padding, which the
  // chunk size does not count.
  info4 += std::string("ITRK") + std::string("\x05\0\0\0", 4) + std::string("7\0\0\0\0", 5) +
           std::string(1, '\0');
  info4 += std::string("IART") + std::string("\x0c\0\0\0", 4) + std::string(kRecordArtist, 12);
  const auto size = static_cast<std::uint32_t>(info4.size());
  // The list holds 4 + 16 + 14 + 20 = 54 bytes, so the two upper bytes of its size are zero.
  expected += std::string{static_cast<char>(size & 0xFF), static_cast<char>(size >> 8), 0, 0};
  expected += info4;
  EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(list), bytes.end()), expected);
  const std::uint32_t riff = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
  EXPECT_EQ(riff, bytes.size() - 8);

  if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
    const std::string cmd = "soxi -s '" + file + "' > '" + (dir / "soxi.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream r(dir / "soxi.txt");
    std::size_t soxSamples = 0;
    r >> soxSamples;
    EXPECT_EQ(soxSamples, n);
  }
}

TEST_F(TRecordItTest, ContinuousExceedanceStopsAtTheMaximum) {
  // Triggering at every tick keeps the post-run from ever ending, so the maximum of 10 s has to
  // stop it. The second subtracted below is the pre-run.
  const std::size_t n = Record(10, 4, 48000, [](TRecordIt& r) { r.ReTrigger(); });
  const double after = static_cast<double>(n) / 48000.0 - 1.0;
  EXPECT_GE(after, 10.0);
  EXPECT_LE(after, 10.25);
}

TEST_F(TRecordItTest, ReTriggerExtendsThePostRun) {
  int ticks = 0;
  const std::size_t n = Record(60, 4, 48000, [&](TRecordIt& r) {
    // Eight ticks of 250 ms make 2 s; the 4 s of post-run count again from there, which gives 6 s
    // to 6.25 s.
    if (++ticks == 8) r.ReTrigger();  // the exceedance ends after 2 s
  });
  const double after = static_cast<double>(n) / 48000.0 - 1.0;
  EXPECT_GE(after, 2.0 + 4.0);
  EXPECT_LE(after, 2.0 + 4.25);
}

TEST_F(TRecordItTest, StopRecEndsEarlyAndStillWritesTheFile) {
  const std::size_t n = Record(60, 4, 48000, [](TRecordIt& r) { r.StopRec(); });
  // The stop comes in the first tick, after that tick's samples were fed, so they are still
  // written: 48000 + 12000 = 60000.
  EXPECT_EQ(n, 48000u + kTickSamples);
  EXPECT_EQ(poster.TakeAll().size(), 1u);
}

TEST_F(TRecordItTest, UnwritableFileReportsCode72) {
  // The folder "missing" is never created, so the file cannot be opened. The problem command is
  // then the single one posted, without a message that the recording ended.
  file = (dir / "missing" / "x.WAV").string();
  Record(60, 1, 100);
  const auto posted = poster.TakeAll();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (MainCommand{kCmdEngineProblem, 2}));
}

TEST(TRecordItRing, NoRingEndsAtOnce) {
  RecordRing ring;
  QueuedCommandPoster poster;
  TRecordIt rec(ring, [] {});
  rec.Init(&poster, "/nonexistent/never.WAV", 60, 1, 4, 48000);
  rec.Start();
  rec.WaitFor();
  EXPECT_TRUE(rec.Finished());
  // An attempt to write to this path would have posted a problem, so an empty queue shows that the
  // recorder left before that.
  EXPECT_EQ(poster.Pending(), 0u);
}

TEST(RecordFileNameTest, Rules) {
  // Returns the highest number allowed, which makes the generated name predictable.
  auto rnd = [](int below) { return below - 1; };
  EXPECT_EQ(RecordFileName("/data/Konzert.svm", 3, rnd), "/data/Konzert_REC_3.WAV");
  EXPECT_EQ(RecordFileName("a.b", 1, rnd), "Dummy_Save6008_REC_1.WAV");
  EXPECT_EQ(RecordFileName("", 12, rnd, "/home/x"), "/home/x/Dummy_Save6008_REC_12.WAV");
  // The last four characters are cut whatever they are, so nothing remains of "abcd". A shorter
  // name such as "a.b" gets the dummy name instead.
  EXPECT_EQ(RecordFileName("abcd", 2, rnd), "_REC_2.WAV");
}

TEST(RecordSampleTest, RoundsAndClips) {
  EXPECT_EQ(RecordSample(1.0), 32767);
  // The scale is 32767 in both directions, so -32768 is reached only by values below -1.0.
  EXPECT_EQ(RecordSample(-1.0), -32767);
  EXPECT_EQ(RecordSample(1.5), 32767);
  EXPECT_EQ(RecordSample(-1.5), -32768);
  EXPECT_EQ(RecordSample(0.5 / 32767.0), 0);  // ties to even
  EXPECT_EQ(RecordSample(1.5 / 32767.0), 2);
}

}  // namespace
}  // namespace sv
