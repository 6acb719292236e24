// The meter's queue on disk: order across reopening, removal only of what
// the broker acknowledged, a record cut off by a kill, the bound, a second
// opener and a foreign file.

#include "festival/DiskQueue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace sv::festival {
namespace {

using Messages = std::vector<std::pair<std::string, std::string>>;

Messages Numbered(int from, int to, std::size_t payloadSize = 40) {
  Messages m;
  for (int i = from; i <= to; ++i) {
    std::string p = "{\"index\":" + std::to_string(i) + "}";
    p.resize(std::max(p.size(), payloadSize), ' ');
    m.emplace_back("sv2019/a/value", p);
  }
  return m;
}

// The payloads still queued, in order.
std::vector<std::string> Pending(DiskQueue& q) {
  std::vector<std::string> out;
  std::uint64_t after = 0;
  while (auto m = q.NextAfter(after)) {
    out.push_back(m->payload.substr(0, m->payload.find('}') + 1));
    after = m->seq;
  }
  return out;
}

std::vector<std::string> Expected(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int i : ids) out.push_back("{\"index\":" + std::to_string(i) + "}");
  return out;
}

TEST(DiskQueue, KeepsOrderAcrossReopeningAndRemovesOnlyWhatWasAcknowledged) {
  test::TempDir dir;
  const auto file = dir / "q.queue";
  std::vector<std::uint64_t> seqs;
  {
    auto q = DiskQueue::Open(file);
    ASSERT_TRUE(q.ok()) << q.error();
    ASSERT_TRUE((*q)->Append(Numbered(1, 3)).ok());
    ASSERT_TRUE((*q)->Append(Numbered(4, 6)).ok());
    std::uint64_t after = 0;
    while (auto m = (*q)->NextAfter(after)) {
      seqs.push_back(m->seq);
      EXPECT_EQ(m->topic, "sv2019/a/value");
      after = m->seq;
    }
    ASSERT_EQ(seqs.size(), 6u);
    // Acknowledged out of order: 2 and 5; 9 is unknown.
    ASSERT_TRUE((*q)->Remove(seqs[1]).ok());
    ASSERT_TRUE((*q)->Remove(seqs[4]).ok());
    ASSERT_TRUE((*q)->Remove(seqs[1]).ok());
    ASSERT_TRUE((*q)->Remove(999).ok());
    EXPECT_EQ((*q)->PendingCount(), 4u);
    EXPECT_EQ(Pending(**q), Expected({1, 3, 4, 6}));
  }
  auto q = DiskQueue::Open(file);
  ASSERT_TRUE(q.ok()) << q.error();
  EXPECT_EQ(Pending(**q), Expected({1, 3, 4, 6}));
  EXPECT_EQ((*q)->TornBytesAtOpen(), 0u);
  // New messages continue the numbering after the restart.
  ASSERT_TRUE((*q)->Append(Numbered(7, 7)).ok());
  std::uint64_t last = 0;
  while (auto m = (*q)->NextAfter(last)) last = m->seq;
  EXPECT_GT(last, seqs.back());
  // Everything acknowledged: the file is empty again but for its header.
  while (auto m = (*q)->NextAfter(0)) ASSERT_TRUE((*q)->Remove(m->seq).ok());
  EXPECT_EQ((*q)->PendingCount(), 0u);
  EXPECT_EQ(std::filesystem::file_size(file), 8u);
}

TEST(DiskQueue, ARecordCutOffByAKillIsDroppedAndTheOthersStay) {
  test::TempDir dir;
  const auto file = dir / "q.queue";
  {
    auto q = DiskQueue::Open(file);
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE((*q)->Append(Numbered(1, 3)).ok());
  }
  const auto whole = std::filesystem::file_size(file);
  std::string bytes(whole, '\0');
  std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<long>(whole));
  const std::size_t record = (whole - 8) / 3;
  // Cut anywhere inside the last record, and flip a byte of its payload.
  for (std::size_t cut = whole - record + 1; cut < whole; cut += 7) {
    SCOPED_TRACE(cut);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(cut));
    auto q = DiskQueue::Open(file);
    ASSERT_TRUE(q.ok()) << q.error();
    EXPECT_EQ(Pending(**q), Expected({1, 2}));
    EXPECT_EQ((*q)->TornBytesAtOpen(), cut - (whole - record));
    EXPECT_EQ(std::filesystem::file_size(file), whole - record);
  }
  std::string flipped = bytes;
  flipped[whole - 3] ^= 0x20;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(flipped.data(), static_cast<long>(whole));
  auto q = DiskQueue::Open(file);
  ASSERT_TRUE(q.ok()) << q.error();
  EXPECT_EQ(Pending(**q), Expected({1, 2}));
  // And the queue goes on from there.
  ASSERT_TRUE((*q)->Append(Numbered(4, 4)).ok());
  EXPECT_EQ(Pending(**q), Expected({1, 2, 4}));
}

TEST(DiskQueue, PastItsLimitTheOldestGoFirst) {
  test::TempDir dir;
  // 100 bytes of payload make records of 8 + 9 + 2 + 14 + 100 = 133 bytes.
  auto q = DiskQueue::Open(dir / "q.queue", 133 * 10);
  ASSERT_TRUE(q.ok());
  auto d = (*q)->Append(Numbered(1, 8, 100));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->messages, 0u);
  d = (*q)->Append(Numbered(9, 13, 100));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->messages, 3u);
  EXPECT_EQ(d->bytes, 3u * 133);
  EXPECT_EQ((*q)->PendingCount(), 10u);
  EXPECT_LE((*q)->PendingBytes(), 1330u);
  EXPECT_EQ(Pending(**q).front(), "{\"index\":4}");
  // The drop survives a restart.
  q->reset();
  q = DiskQueue::Open(dir / "q.queue", 133 * 10);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(Pending(**q), Expected({4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  // A batch larger than the whole limit keeps its newest part.
  d = (*q)->Append(Numbered(20, 34, 100));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->messages, 15u);
  EXPECT_EQ(Pending(**q), Expected({25, 26, 27, 28, 29, 30, 31, 32, 33, 34}));
}

TEST(DiskQueue, ManyRemovalsRewriteTheFileAndKeepTheRest) {
  test::TempDir dir;
  const auto file = dir / "q.queue";
  auto q = DiskQueue::Open(file);
  ASSERT_TRUE(q.ok());
  // 20 MB through the queue, one message kept back all the time.
  ASSERT_TRUE((*q)->Append(Numbered(0, 0)).ok());
  const std::uint64_t kept = (*q)->NextAfter(0)->seq;
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE((*q)->Append(Numbered(round * 1000 + 1, round * 1000 + 1000, 500)).ok());
    while (auto m = (*q)->NextAfter(kept)) ASSERT_TRUE((*q)->Remove(m->seq).ok());
  }
  EXPECT_EQ((*q)->PendingCount(), 1u);
  // Past 16 MB of removed records the file was written afresh.
  EXPECT_LT(std::filesystem::file_size(file), 17u * 1024 * 1024);
  q->reset();
  q = DiskQueue::Open(file);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(Pending(**q), Expected({0}));
}

TEST(DiskQueue, OneProcessAtATimeAndAForeignFileIsMovedAside) {
  test::TempDir dir;
  const auto file = dir / "q.queue";
  auto first = DiskQueue::Open(file);
  ASSERT_TRUE(first.ok());
  auto second = DiskQueue::Open(file);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("in use by another meter"), std::string::npos);
  EXPECT_NE(second.error().find(file.string()), std::string::npos);
  first->reset();

  const auto other = dir / "other.queue";
  std::ofstream(other) << "these are somebody's notes\n";
  auto q = DiskQueue::Open(other);
  ASSERT_TRUE(q.ok()) << q.error();
  EXPECT_TRUE((*q)->DamagedFileMovedAside());
  EXPECT_EQ((*q)->PendingCount(), 0u);
  std::ifstream aside(dir / "other.queue.damaged");
  std::string line;
  std::getline(aside, line);
  EXPECT_EQ(line, "these are somebody's notes");
}

}  // namespace
}  // namespace sv::festival
