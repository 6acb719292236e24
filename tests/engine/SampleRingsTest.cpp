#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/IntakeWarnings.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"

namespace sv {
namespace {

class IntakeTest : public ::testing::Test {
 protected:
  void SetUp() override { rings = std::make_unique<SampleRings>(); }
  std::unique_ptr<SampleRings> rings;
  LatchedIntakeWarnings warnings;
};

TEST(SampleConversion, IntegerCodesScaleToFullScale) {
  EXPECT_EQ(ConvertInt16(32767), 1.0);
  EXPECT_NEAR(ConvertInt16(-32768), -1.0000305, 1e-7);
  EXPECT_EQ(ConvertInt32(2147483647), 1.0);
  EXPECT_NEAR(ConvertInt32(INT32_MIN), -1.0000000005, 1e-10);
  const unsigned char top[3] = {0xFF, 0xFF, 0x7F};
  const unsigned char bottom[3] = {0x00, 0x00, 0x80};
  EXPECT_NEAR(ConvertInt24(top), 0.99999988, 1e-8);
  EXPECT_NEAR(ConvertInt24(bottom), -1.0000000005, 1e-10);
}

TEST_F(IntakeTest, BlockEndingAtLastSlotWrapsIndexToZero) {
  rings->SetChannelMode(kChannelModeOne);
  std::vector<float> block(1000, 0.5f);
  // Walk the writer up to 719,000, then one block that ends at 719,999.
  for (int i = 0; i < 719; ++i) {
    ASSERT_TRUE(SampleIntake(*rings, &warnings)
                    .ConvertAsioBlock(kAsioTypeFloat32, block.data(), nullptr, 1000));
  }
  const std::int32_t lastReadPos = rings->SnapshotWriteIndex();
  EXPECT_EQ(lastReadPos, 719000);
  block.back() = 0.25f;
  SampleIntake(*rings, &warnings).ConvertAsioBlock(kAsioTypeFloat32, block.data(), nullptr, 1000);
  const std::int32_t snap = rings->SnapshotWriteIndex();
  EXPECT_EQ(snap, 0);
  EXPECT_EQ(rings->MeasRing()[719999], 0.25);
  EXPECT_EQ(SampleRings::NewSampleCount(lastReadPos, snap), 1000);
  EXPECT_EQ(SampleRings::NewSampleCount(snap, snap), 0);

  // A read across the wrap returns the samples in order.
  SampleIntake(*rings, &warnings).ConvertAsioBlock(kAsioTypeFloat32, block.data(), nullptr, 10);
  std::vector<double> out(1010);
  SampleRings::CopyOut(rings->MeasRing(), lastReadPos,
                       SampleRings::NewSampleCount(lastReadPos, rings->SnapshotWriteIndex()),
                       out.data());
  EXPECT_EQ(out[999], 0.25);
  EXPECT_EQ(out[1000], 0.5);
}

TEST_F(IntakeTest, AsioTypesConvertPerTable) {
  rings->SetChannelMode(kChannelModeTwo);
  const std::int16_t m16[2] = {32767, -32768};
  const std::int16_t r16[2] = {16384, 0};
  ASSERT_TRUE(SampleIntake(*rings, &warnings).ConvertAsioBlock(kAsioTypeInt16, m16, r16, 2));
  const unsigned char m24[6] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
  const unsigned char r24[6] = {0, 0, 0, 0, 0, 0x40};
  ASSERT_TRUE(SampleIntake(*rings, &warnings).ConvertAsioBlock(kAsioTypeInt24, m24, r24, 2));
  const std::int32_t m32[1] = {-2147483647};
  const std::int32_t r32[1] = {1073741824};
  ASSERT_TRUE(SampleIntake(*rings, &warnings).ConvertAsioBlock(kAsioTypeInt32, m32, r32, 1));
  const double m64[1] = {0.125};
  const double r64[1] = {-0.25};
  ASSERT_TRUE(SampleIntake(*rings, &warnings).ConvertAsioBlock(kAsioTypeFloat64, m64, r64, 1));

  const double* m = rings->MeasRing();
  const double* r = rings->RefRing();
  EXPECT_EQ(rings->SnapshotWriteIndex(), 6);
  EXPECT_EQ(m[0], 1.0);
  EXPECT_NEAR(m[1], -1.0000305, 1e-7);
  EXPECT_NEAR(r[0], 16384.0 / 32767.0, 1e-15);
  EXPECT_NEAR(m[2], 0.99999988, 1e-8);
  EXPECT_NEAR(m[3], -1.0000000005, 1e-10);
  EXPECT_NEAR(r[3], 0.5, 1e-9);
  EXPECT_EQ(m[4], -1.0);
  EXPECT_NEAR(r[4], 0.5, 1e-9);
  EXPECT_EQ(m[5], 0.125);
  EXPECT_EQ(r[5], -0.25);
  EXPECT_FALSE(warnings.TakePending().has_value());
}

TEST_F(IntakeTest, UnsupportedAsioTypeWarnsAndWritesNothing) {
  rings->SetChannelMode(kChannelModeOne);
  const float block[4] = {1, 1, 1, 1};
  for (std::int32_t type : {19, 20, 0}) {
    EXPECT_FALSE(SampleIntake(*rings, &warnings).ConvertAsioBlock(type, block, nullptr, 4));
    EXPECT_EQ(warnings.TakePending(), type);
  }
  EXPECT_EQ(rings->SnapshotWriteIndex(), 0);
  EXPECT_EQ(rings->MeasRing()[0], 0.0);
  EXPECT_EQ(FormatUnsupportedAsioType("Sonvera does not support the ASIO setting %s.", 19),
            "Sonvera does not support the ASIO setting 19.");
  // No sink: the block is still refused without crashing.
  EXPECT_FALSE(SampleIntake(*rings, nullptr).ConvertAsioBlock(19, block, nullptr, 4));
}

struct WaveCase {
  bool kanal;
  std::int32_t mode;
  double meas;
  double ref;  // expected RefRing value; NaN = untouched (stays 0)
};

TEST_F(IntakeTest, WaveInDiscardsFirstBufferAndRoutesChannels) {
  const WaveCase cases[] = {
      {true, kChannelModeOne, 0.5, 0.0},
      {false, kChannelModeOne, -0.25, 0.0},
      {true, kChannelModeTwo, 0.5, -0.25},
      {false, kChannelModeTwo, -0.25, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kanal=" << c.kanal << " mode=" << c.mode);
    rings = std::make_unique<SampleRings>();
    rings->SetChannelMode(c.mode);
    SampleIntake intake(*rings, &warnings);
    const std::int32_t frames32[4] = {1073741824, -536870912, 1073741824, -536870912};
    // Nothing while stopped.
    EXPECT_FALSE(intake.WaveInBlockDone(frames32, sizeof frames32));
    intake.StartWaveIn(/*highRes=*/true, c.kanal);
    EXPECT_FALSE(intake.WaveInBlockDone(frames32, sizeof frames32));  // first buffer
    EXPECT_EQ(rings->SnapshotWriteIndex(), 0);
    EXPECT_FALSE(intake.WaveInBlockDone(frames32, 0));  // empty buffer
    EXPECT_TRUE(intake.WaveInBlockDone(frames32, sizeof frames32));
    EXPECT_EQ(rings->SnapshotWriteIndex(), 2);
    EXPECT_NEAR(rings->MeasRing()[1], c.meas, 1e-9);
    EXPECT_NEAR(rings->RefRing()[1], c.ref, 1e-9);

    // 16 bit, restarted: the first buffer is discarded again.
    const std::int16_t frames16[2] = {16384, -8192};
    intake.StartWaveIn(/*highRes=*/false, c.kanal);
    EXPECT_FALSE(intake.WaveInBlockDone(frames16, sizeof frames16));
    EXPECT_TRUE(intake.WaveInBlockDone(frames16, sizeof frames16));
    EXPECT_EQ(rings->SnapshotWriteIndex(), 3);
    EXPECT_NEAR(rings->MeasRing()[2], c.meas, 1e-4);
    intake.StopWaveIn();
    EXPECT_FALSE(intake.WaveInBlockDone(frames16, sizeof frames16));
  }
}

TEST_F(IntakeTest, WasapiPacketsByDepthAndChannel) {
  SampleIntake intake(*rings, &warnings);
  rings->SetChannelMode(kChannelModeTwo);
  // Stereo 24 bit, WasKanal false: right is the measurement channel.
  const unsigned char p24[6] = {0x00, 0x00, 0x40, 0xFF, 0xFF, 0x7F};
  ASSERT_TRUE(intake.ConvertWasapiPacket(p24, 1, 2, 24, false));
  EXPECT_NEAR(rings->MeasRing()[0], 0.99999988, 1e-8);
  EXPECT_NEAR(rings->RefRing()[0], 0.5, 1e-9);
  // WasKanal true: left is the measurement channel.
  const std::int16_t p16[2] = {32767, -16384};
  ASSERT_TRUE(intake.ConvertWasapiPacket(p16, 1, 2, 16, true));
  EXPECT_EQ(rings->MeasRing()[1], 1.0);
  EXPECT_NEAR(rings->RefRing()[1], -0.5, 1e-4);
  // Mono: the only channel; the reference ring gets silence, not stale data.
  rings->RefRing()[2] = 7.0;
  const std::int32_t p32[1] = {-1073741824};
  ASSERT_TRUE(intake.ConvertWasapiPacket(p32, 1, 1, 32, false));
  EXPECT_NEAR(rings->MeasRing()[2], -0.5, 1e-9);
  EXPECT_EQ(rings->RefRing()[2], 0.0);
  // Other depths write nothing.
  EXPECT_FALSE(intake.ConvertWasapiPacket(p32, 1, 1, 8, false));
  EXPECT_EQ(rings->SnapshotWriteIndex(), 3);
  // One microphone: the reference ring keeps what it held.
  rings->SetChannelMode(kChannelModeOne);
  rings->RefRing()[3] = 7.0;
  ASSERT_TRUE(intake.ConvertWasapiPacket(p16, 1, 2, 16, false));
  EXPECT_NEAR(rings->MeasRing()[3], -0.5, 1e-4);
  EXPECT_EQ(rings->RefRing()[3], 7.0);
}

TEST(SampleRingsConcurrency, ReaderSeesEveryPublishedSampleAcrossWraps) {
  auto rings = std::make_unique<SampleRings>();
  rings->SetChannelMode(kChannelModeOne);
  constexpr int kBlocks = 4000;
  constexpr int kFrames = 480;
  // The writer stays within half a ring of the reader, as the real intake
  // does against a reader that runs every 25 ms.
  std::atomic<long> consumed{0};
  std::thread writer([&] {
    SampleIntake intake(*rings, nullptr);
    std::vector<double> block(kFrames);
    double v = 0;
    for (long b = 0; b < kBlocks; ++b) {
      while ((b + 1) * kFrames - consumed.load() > SampleRingLength / 2) std::this_thread::yield();
      for (auto& s : block) s = (v += 1.0);
      intake.ConvertAsioBlock(kAsioTypeFloat64, block.data(), nullptr, kFrames);
    }
  });
  std::int32_t lastReadPos = 0;
  double expect = 0;
  long mismatches = 0;
  std::vector<double> buf(SampleRingLength);
  while (expect < kBlocks * kFrames) {
    const std::int32_t snap = rings->SnapshotWriteIndex();
    const std::int32_t n = SampleRings::NewSampleCount(lastReadPos, snap);
    SampleRings::CopyOut(rings->MeasRing(), lastReadPos, n, buf.data());
    for (std::int32_t i = 0; i < n; ++i) mismatches += buf[i] != (expect += 1.0);
    lastReadPos = snap;
    consumed.fetch_add(n);
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(RecordRingTest, RestartClearsBeforeNextAppend) {
  RecordRing ring;
  const double s[3] = {1, 2, 3};
  EXPECT_FALSE(ring.Append(s, 3));  // not yet allocated
  ring.Restart();
  ASSERT_TRUE(ring.Exists());
  EXPECT_TRUE(ring.Append(s, 3));
  EXPECT_EQ(ring.SnapshotWriteIndex(), 3);
  EXPECT_FALSE(ring.Append(s, RecordRingLength));
  ring.Restart();
  EXPECT_TRUE(ring.Append(s, 2));
  EXPECT_EQ(ring.SnapshotWriteIndex(), 2);
  EXPECT_EQ(ring.Data()[2], 0.0);
  // Wrap: the copy splits in two.
  std::vector<double> big(RecordRingLength - 1, 0.5);
  EXPECT_TRUE(ring.Append(big.data(), RecordRingLength - 1));
  EXPECT_EQ(ring.SnapshotWriteIndex(), 1);
  EXPECT_EQ(ring.Data()[0], 0.5);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// An audio restart sets the write index back to 0. A reader whose position
// is from before must read the new samples from slot 0, not the stale ones
// between its old position and the end of the ring, even when its own
// reset request comes later (or never).
TEST(SampleRingsReset, ReadersReAlignWithTheRingOnEveryReset) {
  SampleRings rings;
  rings.SetChannelMode(kChannelModeOne);
  SampleRings::RingReader reader;
  rings.Align(reader);
  std::int32_t idx = 0;
  for (; idx < 600000; ++idx) rings.MeasRing()[idx] = 0.9;  // loud, before the reset
  rings.PublishWriteIndex(idx);
  EXPECT_EQ(rings.NewSamples(reader), 600000);
  reader.lastReadPos = 600000;

  rings.ResetWriteIndex();
  for (std::int32_t i = 0; i < 1000; ++i) rings.MeasRing()[i] = 0.0;
  rings.PublishWriteIndex(1000);
  EXPECT_EQ(rings.NewSamples(reader), 1000);
  EXPECT_EQ(reader.lastReadPos, 0);
  // Once re-aligned it reads on as usual.
  reader.lastReadPos = 1000;
  EXPECT_EQ(rings.NewSamples(reader), 0);
}

}  // namespace
}  // namespace sv
