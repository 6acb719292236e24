/*
 * Checks the buffer cycle of AlsaWaveStream: a stream is opened, its buffers are prepared and
 * queued, Start lets them fill, and the callback queues each one again until a flag tells it to
 * stop. The callback runs while the test thread polls, so the counters and flags they share are
 * atomic. Shutdown has a fixed order: flag, Reset, waiting until neither buffer is queued, then
 * Close.
 */
#include "audio/AlsaWave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/audio/AlsaTestConfig.h"

namespace sv {
namespace {

using namespace std::chrono_literals;

// The sizes follow from the frame: 2 channels of 16 bits make 4 bytes, and 48000 frames 192000
// bytes per second; with 32 bits it is 8 and 384000.
TEST(WaveFormatTest, StereoFortyEightKilohertz) {
  const WaveFormat lo = MakeWaveFormat(false, false);
  EXPECT_EQ(lo.channels, 2);
  EXPECT_EQ(lo.samplesPerSec, 48000u);
  EXPECT_EQ(lo.bitsPerSample, 16);
  EXPECT_EQ(lo.blockAlign, 4);
  EXPECT_EQ(lo.avgBytesPerSec, 192000u);
  EXPECT_FALSE(lo.extensible);
  const WaveFormat hi = MakeWaveFormat(true, true);
  EXPECT_EQ(hi.bitsPerSample, 32);
  EXPECT_EQ(hi.validBits, 32);
  EXPECT_EQ(hi.blockAlign, 8);
  EXPECT_EQ(hi.avgBytesPerSec, 384000u);
  EXPECT_EQ(hi.channelMask, 3u);
  EXPECT_TRUE(hi.extensible);
}

TEST(AlsaWaveStreamTest, BuffersComeBackInOrderAndCloseWaitsForThem) {
  test::AlsaConfig();
  AlsaWaveStream in(true);
  WaveHeader h[2];
  std::atomic<int> done{0};
  std::atomic<bool> stopping{false};
  std::atomic<std::uint32_t> lastUser{0};
  std::atomic<bool> outOfOrder{false};
  ASSERT_EQ(in.Open(
                "svfile16", MakeWaveFormat(false, true), 2048,
                [&](WaveHeader& b) {
                  // The buffers are numbered 1 and 2, so the same number twice in a row means the
                  // other one was passed over; the start value 0 matches neither.
                  if (lastUser.load() == b.user) outOfOrder.store(true);
                  lastUser.store(b.user);
                  ++done;
                  if (!stopping.load()) in.AddBuffer(b);
                },
                nullptr),
            0);
  EXPECT_EQ(in.AddBuffer(h[0]), -EINVAL);  // not prepared
  for (int i = 0; i < 2; ++i) {
    h[i].data.assign(2048 * 4, 0);
    h[i].user = static_cast<std::uint32_t>(i + 1);
    ASSERT_EQ(in.Prepare(h[i]), 0);
    ASSERT_EQ(in.AddBuffer(h[i]), 0);
  }
  EXPECT_EQ(in.AddBuffer(h[0]), -EBUSY);  // already queued
  EXPECT_EQ(in.Close(), -EBUSY);          // buffers still queued
  ASSERT_EQ(in.Start(), 0);
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (done.load() < 10 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  EXPECT_GE(done.load(), 10);
  // Set before Reset, or the callback would queue again the buffers that Reset hands back and the
  // wait below could run into its deadline.
  stopping.store(true);
  ASSERT_EQ(in.Reset(), 0);
  while ((h[0].inQueue || h[1].inQueue) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(h[0].inQueue);
  EXPECT_FALSE(h[1].inQueue);
  EXPECT_TRUE(h[0].done && h[1].done);
  EXPECT_FALSE(outOfOrder.load());
  EXPECT_EQ(in.Unprepare(h[0]), 0);
  EXPECT_EQ(in.Unprepare(h[1]), 0);
  EXPECT_EQ(in.Close(), 0);
}

// A callback that stalls far longer than the device buffer: the driver
// keeps delivering (recovering an overrun where the device reports one);
// nothing counts as lost.
TEST(AlsaWaveStreamTest, KeepsDeliveringAfterAStalledConsumer) {
  if (!std::getenv("SV_TEST_PULSE")) GTEST_SKIP() << "needs the private PulseAudio (SV_TEST_PULSE)";
  test::AlsaConfig();
  AlsaWaveStream in(true);
  WaveHeader h[2];
  std::atomic<int> done{0};
  std::atomic<bool> stopping{false};
  std::atomic<int> lost{0};
  ASSERT_EQ(in.Open(
                "svmon", MakeWaveFormat(false, true), 2048,
                [&](WaveHeader& b) {
                  // 2048 frames last about 43 ms at 48 kHz, so 600 ms is about seven times what
                  // both buffers hold together.
                  if (++done == 3) std::this_thread::sleep_for(600ms);
                  if (!stopping.load()) in.AddBuffer(b);
                },
                [&](int) { ++lost; }),
            0);
  for (auto& b : h) {
    b.data.assign(2048 * 4, 0);
    ASSERT_EQ(in.Prepare(b), 0);
    ASSERT_EQ(in.AddBuffer(b), 0);
  }
  ASSERT_EQ(in.Start(), 0);
  const auto end = std::chrono::steady_clock::now() + 10s;
  // The stall sits in the third callback, so reaching fifteen takes twelve more deliveries after
  // it.
  while (done.load() < 15 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  EXPECT_GE(done.load(), 15) << "the stream did not continue after the stall";
  EXPECT_EQ(lost.load(), 0);
  RecordProperty("xruns", static_cast<int>(in.Xruns()));
  stopping.store(true);
  in.Reset();
  while ((h[0].inQueue || h[1].inQueue) && std::chrono::steady_clock::now() < end + 2s)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(in.Close(), 0);
}

}  // namespace
}  // namespace sv
