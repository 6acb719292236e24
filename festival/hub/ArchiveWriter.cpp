#include "festival/hub/ArchiveWriter.h"

#include <fmt/format.h>

namespace sv::festival {

namespace {

constexpr std::size_t kBatch = 500;
constexpr std::chrono::milliseconds kRetryPause{2000};

std::int64_t CountOf(const std::string& payload) {
  const auto j = nlohmann::json::parse(payload, nullptr, false);
  if (!j.is_object()) return -1;
  auto it = j.find("count");
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

}  // namespace

ArchiveWriter::ArchiveWriter(std::unique_ptr<Archive> archive, HubState& state, BadInputLog& log,
                             std::function<TDateTime()> utcNow)
    : archive_(std::move(archive)), state_(state), log_(log), now_(std::move(utcNow)) {
  state_.SetArchive(archive_->Describe());
}

ArchiveWriter::~ArchiveWriter() {
  Stop(std::chrono::milliseconds(0));
}

void ArchiveWriter::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void ArchiveWriter::Add(ArchiveRecord record) {
  bool dropped = false;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(record));
    if (waiting_.size() > kMaxWaiting) {
      waiting_.pop_front();
      dropped = droppedFull_++ == 0;
    }
  }
  cv_.notify_one();
  if (dropped)
    log_.Line(
        fmt::format("sv2019-cli hub: the archive is more than {} records behind; the "
                    "oldest are dropped (the meters' measurement files still hold them)",
                    kMaxWaiting));
}

void ArchiveWriter::Stop(std::chrono::milliseconds drain) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
    drainEnd_ = std::chrono::steady_clock::now() + drain;
  }
  cv_.notify_all();
  thread_.join();
}

std::size_t ArchiveWriter::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::uint64_t ArchiveWriter::Stored() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

void ArchiveWriter::CheckChain(const ArchiveRecord& r, StoreOutcome outcome) {
  if (r.kind != MessageKind::Chain) return;
  if (outcome == StoreOutcome::Conflict) {
    state_.ChainBroken(r.meter, r.run, r.idx, "conflict", now_());
    return;
  }
  if (outcome != StoreOutcome::Stored) return;
  auto prev = archive_->LastBefore(MessageKind::Chain, r.meter, r.run, r.idx);
  if (!prev || !*prev) return;
  if ((*prev)->idx != r.idx - 1) {
    state_.ChainBroken(r.meter, r.run, r.idx, "missing", now_());
  } else if (CountOf((*prev)->payload) >= CountOf(r.payload)) {
    state_.ChainBroken(r.meter, r.run, r.idx, "count", now_());
  }
}

void ArchiveWriter::Run() {
  bool failing = false;
  std::vector<ArchiveRecord> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (batch.empty()) {
        cv_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (waiting_.empty()) return;  // stopped with nothing left
        if (stop_ && std::chrono::steady_clock::now() >= drainEnd_) return;
        while (!waiting_.empty() && batch.size() < kBatch) {
          batch.push_back(std::move(waiting_.front()));
          waiting_.pop_front();
        }
      } else if (stop_ && std::chrono::steady_clock::now() >= drainEnd_) {
        return;
      }
    }
    auto outcomes = archive_->StoreAll(batch);
    if (!outcomes) {
      if (!failing)
        log_.Line("sv2019-cli hub: " + outcomes.error() +
                  "; the records wait and are written when it works again");
      failing = true;
      state_.ArchiveFailing(outcomes.error(), now_());
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, kRetryPause,
                   [this] { return stop_ && std::chrono::steady_clock::now() >= drainEnd_; });
      continue;
    }
    if (failing) {
      log_.Line("sv2019-cli hub: the archive " + archive_->Describe() + " works again");
      state_.ArchiveFailing(std::nullopt, now_());
      failing = false;
    }
    std::uint64_t stored = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const StoreOutcome o = (*outcomes)[i];
      if (o == StoreOutcome::Stored) ++stored;
      if (o == StoreOutcome::Conflict)
        log_.Report(batch[i].meter, KindName(batch[i].kind), "conflict",
                    fmt::format("run \"{}\" index {} came again with a different payload; the "
                                "first one is kept",
                                batch[i].run, batch[i].idx));
      CheckChain(batch[i], o);
    }
    {
      std::lock_guard lock(mutex_);
      stored_ += stored;
    }
    state_.ArchiveStored(stored);
    batch.clear();
  }
}

}  // namespace sv::festival
