// What a window learns from the measurement record: why a load or a save
// failed, and a consistent picture of a record that is being written.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <thread>

#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "tests/data/ScopedTmpfs.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

void Fill(TDaten& d, int values) {
  for (int i = 1; i <= values; ++i) {
    TSaveIT5 w;
    w.id = i;
    w.TimeStamp = 46000.0 + i / 1440.0;
    w.Leq = w.LeqK = 90.0;
    w.Peak = 120.0;
    d.AddWert(w);
  }
}

void WriteBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Where a save lands, and the errno the seam stands in with where a
// file system cannot be mounted here.
struct Place {
  std::unique_ptr<test::ScopedTmpfs> mount;
  test::TempDir fallback;
  int injected = 0;
  std::filesystem::path folder() const { return injected ? fallback.path() : mount->path(); }
};

TEST(TDatenResults, LoadAndSaveSayWhyTheyFailed) {
  struct Case {
    const char* name;
    FileErrorKind kind;
    bool save;
    // Prepares the place; returns the file to load or save.
    std::filesystem::path (*prepare)(Place&);
  };
  const Case cases[] = {
      {"load of a missing file", FileErrorKind::NotFound, false,
       [](Place& p) { return p.fallback / "missing.svm"; }},
      {"save into a missing folder", FileErrorKind::NotFound, true,
       [](Place& p) { return p.fallback / "no-folder" / "run.svm"; }},
      {"save onto a read-only file", FileErrorKind::NoPermission, true,
       [](Place& p) {
         const auto f = p.fallback / "run.svm";
         std::ofstream(f) << "old";
         std::filesystem::permissions(f, std::filesystem::perms::all,
                                      std::filesystem::perm_options::remove);
         return f;
       }},
      {"save on a read-only file system", FileErrorKind::NoPermission, true,
       [](Place& p) {
         p.mount = std::make_unique<test::ScopedTmpfs>("64k", true);
         if (!p.mount->mounted()) p.injected = EROFS;
         return p.folder() / "run.svm";
       }},
      {"save on a full disk", FileErrorKind::DiskFull, true,
       [](Place& p) {
         p.mount = std::make_unique<test::ScopedTmpfs>("64k", false);
         if (!p.mount->mounted()) p.injected = ENOSPC;
         return p.folder() / "run.svm";
       }},
      {"load of an unknown version", FileErrorKind::Damaged, false,
       [](Place& p) {
         std::vector<std::uint8_t> b(9000, 0);
         b[0] = 6;
         WriteBytes(p.fallback / "v6.svm", b);
         return p.fallback / "v6.svm";
       }},
      {"load of a cut-off file", FileErrorKind::Damaged, false,
       [](Place& p) {
         TDaten d;
         Fill(d, 10);
         auto b = d.SaveToBytes();
         b.resize(b.size() - 300);
         WriteBytes(p.fallback / "cut.svm", b);
         return p.fallback / "cut.svm";
       }},
  };
  for (const Case& c : cases) {
    Place place;
    const std::filesystem::path file = c.prepare(place);
    SetInjectedWriteErrorForTests(place.injected);
    TDaten d;
    Fill(d, 2000);  // 88 kB of values: more than the small disk holds
    const FileStatus st = c.save ? d.SaveToFile(file) : d.LoadFromFile(file, false);
    SetInjectedWriteErrorForTests(0);
    EXPECT_FALSE(st.ok()) << c.name;
    EXPECT_EQ(st.kind(), c.kind) << c.name << ": " << st.error();
    EXPECT_NE(st.error().find(file.filename().string()), std::string::npos)
        << c.name << ": " << st.error();
  }
}

// A reader's snapshot agrees with itself while a writer appends: the
// header's counts are the array lengths, and a value and its block, added
// one after the other, are never more than one apart.
TEST(TDatenResults, SnapshotIsConsistentUnderAConcurrentWriter) {
  TDaten d;
  constexpr int kRounds = 3000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= kRounds; ++i) {
      TSaveIT5 w;
      w.id = i;
      w.TimeStamp = 46000.0 + i;
      w.Leq = w.LeqK = w.Peak = 90.0;
      d.AddWert(w);
      TBlockDaten5 b;
      b.id = i;
      d.AddBlock(b);
      if (i % 100 == 0) d.AddSms("event");
    }
    done = true;
  });
  const TDaten& reader = d;
  int snapshots = 0;
  while (!done.load() || snapshots == 0) {
    const TDatenSnapshot s = reader.Snapshot();
    ++snapshots;
    ASSERT_EQ(s.header.NumWerte, static_cast<int>(s.values.size()));
    ASSERT_EQ(s.header.NumBlock, static_cast<int>(s.blocks.size()));
    ASSERT_EQ(s.header.NumSMS, static_cast<int>(s.events.size()));
    const int n = static_cast<int>(s.values.size());
    ASSERT_TRUE(s.header.NumBlock == n || s.header.NumBlock == n - 1) << n;
    if (n > 0) {
      ASSERT_EQ(s.values.back().id, n);
    }
    if (!s.blocks.empty()) {
      ASSERT_EQ(s.blocks.back().id, s.header.NumBlock);
    }

    // A window of the last ten values and blocks.
    const TDatenSnapshot tail = reader.Snapshot(n - 10, 10, n - 10, 10);
    ASSERT_GE(tail.header.NumWerte, n);
    ASSERT_EQ(tail.firstValue, std::max(0, n - 10));
    for (std::size_t i = 0; i < tail.values.size(); ++i)
      ASSERT_EQ(tail.values[i].id, tail.firstValue + static_cast<int>(i) + 1);
  }
  writer.join();
  const TDatenSnapshot last = reader.Snapshot(kRounds - 5, -1, 5000, 3);
  EXPECT_EQ(last.values.size(), 5u);
  EXPECT_EQ(last.firstBlock, kRounds);
  EXPECT_TRUE(last.blocks.empty());
  EXPECT_EQ(last.events.size(), static_cast<std::size_t>(kRounds / 100));
}

}  // namespace
}  // namespace sv
