#include "history/HistoryWriter.h"

#include <fmt/format.h>

#include <cmath>

#include "data/sqlite/SqliteDb.h"
#include "history/HistoryFile.h"

namespace sv::history {
namespace {

std::optional<double> Finite(const std::optional<double>& v) {
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

}  // namespace

// The connection and its statements; only the writer thread touches them
// once it runs.
struct HistoryWriter::Shared {
  explicit Shared(sqlite::Database d) : db(std::move(d)) {}
  sqlite::Database db;
  std::optional<sqlite::Statement> insertSecond;
  std::optional<sqlite::Statement> setKey;
  Status finalStatus;
};

HistoryWriter::HistoryWriter(std::filesystem::path path, Options options)
    : path_(std::move(path)), options_(options) {}

Result<std::unique_ptr<HistoryWriter>> HistoryWriter::Create(const std::filesystem::path& path,
                                                             const HistoryRunInfo& info) {
  return Create(path, info, Options{});
}

Result<std::unique_ptr<HistoryWriter>> HistoryWriter::Create(const std::filesystem::path& path,
                                                             const HistoryRunInfo& info,
                                                             Options options) {
  using R = Result<std::unique_ptr<HistoryWriter>>;
  auto fail = [&](const std::string& why) {
    (void)RemoveHistoryFile(path);
    return R::Fail(fmt::format("The history \"{}\" cannot be created: {}", path.string(), why));
  };
  if (Status st = RemoveHistoryFile(path); !st) return R::Fail(st.error());
  auto db = sqlite::Database::Open(path.string(), sqlite::OpenMode::Create);
  if (!db) return fail(db.error());
  // WAL: a commit appends to the log instead of rewriting pages, and a
  // reader (judging the run while it goes on) never blocks the writer.
  if (auto mode = db->Prepare("PRAGMA journal_mode=WAL"); !mode) {
    return fail(mode.error());
  } else if (auto row = mode->Step(); !row) {
    return fail(row.error());
  }
  if (Status st = db->Exec("PRAGMA synchronous=FULL"); !st) return fail(st.error());
  {
    sqlite::Transaction tx(*db);
    if (!tx.Begun()) return fail(tx.Begun().error());
    if (Status st = db->Exec(kHistorySchema); !st) return fail(st.error());
    auto key = db->Prepare("INSERT INTO run(key, value) VALUES(?1, ?2)");
    if (!key) return fail(key.error());
    for (const auto& [k, v] : RunKeys(info)) {
      key->Bind(1, k).Bind(2, v);
      if (Status st = key->Run(); !st) return fail(st.error());
    }
    if (Status st = tx.Commit(); !st) return fail(st.error());
  }
  auto shared = std::make_unique<Shared>(std::move(*db));
  auto insert = shared->db.Prepare(
      "INSERT OR IGNORE INTO second(t, la, lc, lz, lcpeak, laf_max, las_max, clipped) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!insert) return fail(insert.error());
  auto setKey = shared->db.Prepare("INSERT OR REPLACE INTO run(key, value) VALUES(?1, ?2)");
  if (!setKey) return fail(setKey.error());
  shared->insertSecond.emplace(std::move(*insert));
  shared->setKey.emplace(std::move(*setKey));

  std::unique_ptr<HistoryWriter> w(new HistoryWriter(path, options));
  w->queued_.reserve(64);
  w->thread_ =
      std::thread([raw = w.get(), s = std::move(shared)]() mutable { raw->Run(std::move(s)); });
  return R(std::move(w));
}

HistoryWriter::~HistoryWriter() {
  (void)Close();
}

void HistoryWriter::Append(const HistoryRow& row) {
  HistoryRow r = row;
  r.la = Finite(r.la);
  r.lc = Finite(r.lc);
  r.lz = Finite(r.lz);
  r.lcpeak = Finite(r.lcpeak);
  r.lafMax = Finite(r.lafMax);
  r.lasMax = Finite(r.lasMax);
  std::lock_guard lock(mutex_);
  if (stopping_) {
    ++dropped_;
    return;
  }
  queued_.push_back(r);
  if (queued_.size() > options_.maxQueued) {
    queued_.erase(queued_.begin());
    ++dropped_;
  }
}

void HistoryWriter::SetRunKey(std::string key, std::string value) {
  std::lock_guard lock(mutex_);
  if (!stopping_) queuedKeys_.emplace_back(std::move(key), std::move(value));
}

std::optional<std::string> HistoryWriter::TakeFailure() {
  std::lock_guard lock(mutex_);
  if (!failure_ || failureTaken_) return std::nullopt;
  failureTaken_ = true;
  return failure_;
}

void HistoryWriter::Run(std::unique_ptr<Shared> s) {
  std::vector<HistoryRow> batch;
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<HistoryRow> incoming;
  incoming.reserve(64);
  auto write = [&]() -> Status {
    sqlite::Transaction tx(s->db);
    if (!tx.Begun()) return tx.Begun();
    std::uint64_t repeated = 0;
    for (const HistoryRow& r : batch) {
      s->insertSecond->Bind(1, r.t)
          .Bind(2, r.la)
          .Bind(3, r.lc)
          .Bind(4, r.lz)
          .Bind(5, r.lcpeak)
          .Bind(6, r.lafMax)
          .Bind(7, r.lasMax)
          .Bind(8, r.clipped);
      if (Status st = s->insertSecond->Run(); !st) {
        s->insertSecond->Reset();
        return st;
      }
      if (s->db.Changes() == 0) ++repeated;
    }
    for (const auto& [k, v] : keys) {
      s->setKey->Bind(1, k).Bind(2, v);
      if (Status st = s->setKey->Run(); !st) {
        s->setKey->Reset();
        return st;
      }
    }
    if (Status st = tx.Commit(); !st) return st;
    repeated_ += repeated;
    return {};
  };

  for (;;) {
    bool stop = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, options_.commitInterval, [&] { return stopping_; });
      incoming.swap(queued_);
      for (auto& k : queuedKeys_) keys.push_back(std::move(k));
      queuedKeys_.clear();
      stop = stopping_;
    }
    batch.insert(batch.end(), incoming.begin(), incoming.end());
    incoming.clear();
    if (batch.empty() && keys.empty()) {
      if (stop) break;
      continue;
    }
    if (Status st = write(); st) {
      written_ += batch.size();
      batch.clear();
      keys.clear();
    } else {
      {
        std::lock_guard lock(mutex_);
        if (!failure_)
          failure_ =
              fmt::format("The history \"{}\" cannot be written: {}", path_.string(), st.error());
      }
      if (batch.size() > options_.maxQueued) {
        const std::size_t excess = batch.size() - options_.maxQueued;
        batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(excess));
        dropped_ += excess;
      }
    }
    if (stop) break;
  }

  if (!batch.empty() || !keys.empty()) {
    dropped_ += batch.size();
    std::lock_guard lock(mutex_);
    s->finalStatus = Status::Fail(fmt::format(
        "The history \"{}\" is incomplete: {} seconds and {} run keys could not be "
        "stored ({})",
        path_.string(), batch.size(), keys.size(), failure_.value_or("the disk refused them")));
  }
  // One self-contained file: whatever reads or moves it later needs no
  // -wal or -shm beside it.
  s->insertSecond.reset();
  s->setKey.reset();
  s->db.SetBusyTimeout(2000);
  (void)s->db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  (void)s->db.Exec("PRAGMA journal_mode=DELETE");
  closeResult_ = s->finalStatus;
}

Status HistoryWriter::Close() {
  if (closed_) return closeResult_;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  closed_ = true;
  return closeResult_;
}

Status HistoryWriter::MoveTo(const std::filesystem::path& target) {
  if (!closed_)
    return Status::Fail(fmt::format("The history \"{}\" is still being written", path_.string()));
  if (Status st = MoveHistoryFile(path_, target); !st) return st;
  path_ = target;
  return {};
}

}  // namespace sv::history
