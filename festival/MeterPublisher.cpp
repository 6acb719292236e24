#include "festival/MeterPublisher.h"

#include <atomic>
#include <chrono>
#include <unordered_map>

#include "festival/DiskQueue.h"
#include "festival/MessageSchema.h"
#include "festival/MqttClient.h"

namespace sv::festival {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Messages handed over while the queue file cannot be written wait in
// memory, up to this many (the oldest go first beyond it).
constexpr std::size_t kMaxUnwritten = 20000;
// QoS 1 messages of the queue on the way to the broker at once.
constexpr std::size_t kSendWindow = 100;

}  // namespace

std::string PublisherNotice::Text(int language) const {
  switch (kind) {
    case Kind::Connected: {
      ConnectionState s;
      s.kind = ConnectionKind::Connected;
      return ConnectionStateText(s, language);
    }
    case Kind::Failure:
      return FailureText(failure, language);
    case Kind::QueueDropped:
      return QueueDropText(dropped, language);
    case Kind::QueueProblem:
      return problem;
  }
  return problem;
}

// Everything that runs on the client's thread, and the hand-over from the
// caller's threads, which only ever take `mutex_` for a copy or a swap.
class MeterPublisher::Worker final : public MqttHandler {
 public:
  Worker(MeterPublisherOptions o, MeterStatus status, std::unique_ptr<DiskQueue> queue)
      : options_(std::move(o)), queue_(std::move(queue)), status_(std::move(status)) {
    queued_ = queue_->PendingCount();
  }

  MqttClient* client = nullptr;
  const MeterPublisherOptions& options() const { return options_; }
  const std::filesystem::path& QueueFile() const { return queue_->Path(); }

  // ---- caller side
  void SetStatus(const MeterStatus& s) {
    {
      std::lock_guard lock(mutex_);
      status_ = s;
      statusDirty_ = true;
    }
    Poke();
  }
  void SetRun(std::optional<std::string> run) {
    {
      std::lock_guard lock(mutex_);
      run_ = std::move(run);
      statusDirty_ = true;
    }
    Poke();
  }
  std::optional<std::string> Run() const {
    std::lock_guard lock(mutex_);
    return run_;
  }
  void SetLive(std::string json) {
    {
      std::lock_guard lock(mutex_);
      live_ = std::move(json);
    }
    Poke();
  }
  void Hand(MessageKind kind, std::string payload) {
    {
      std::lock_guard lock(mutex_);
      handed_.emplace_back(TopicFor(options_.meter.id, kind), std::move(payload));
    }
    Poke();
  }
  std::vector<PublisherNotice> TakeNotices() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
  }
  void SetNoticeCallback(std::function<void()> cb) {
    std::lock_guard lock(mutex_);
    noticeCallback_ = std::move(cb);
  }
  // Handed over and not yet acknowledged by the broker.
  std::size_t Queued() const {
    std::lock_guard lock(mutex_);
    return handed_.size() + queued_.load();
  }
  bool AllOnDisk() const {
    std::lock_guard lock(mutex_);
    return handed_.empty() && unwrittenCount_.load() == 0;
  }

  // The status a connect publishes, and the farewell.
  std::string StatusJson() {
    std::lock_guard lock(mutex_);
    statusDirty_ = false;
    return StatusOnlineJson(options_.meter, status_, run_);
  }

  // ---- client thread
  void OnWork() override {
    std::vector<std::pair<std::string, std::string>> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(handed_);
      // Counted as queued from here on, so Queued() never dips between.
      queued_ += batch.size();
      unwrittenCount_ += batch.size();
    }
    if (!batch.empty()) {
      unwritten_.insert(unwritten_.end(), std::make_move_iterator(batch.begin()),
                        std::make_move_iterator(batch.end()));
    }
    if (unwritten_.empty()) return;
    queued_ = queue_->PendingCount() + unwritten_.size();
    auto r = queue_->Append(unwritten_);
    if (!r) {
      // The disk refuses: keep them in memory and try again at the next pass.
      if (!queueFailing_)
        Notice(PublisherNotice{PublisherNotice::Kind::QueueProblem, {}, 0, r.error()});
      queueFailing_ = true;
      if (unwritten_.size() > kMaxUnwritten) {
        const std::size_t extra = unwritten_.size() - kMaxUnwritten;
        unwritten_.erase(unwritten_.begin(), unwritten_.begin() + static_cast<long>(extra));
        Notice(PublisherNotice{PublisherNotice::Kind::QueueDropped, {}, extra, {}});
      }
      unwrittenCount_ = unwritten_.size();
      return;
    }
    queueFailing_ = false;
    unwritten_.clear();
    unwrittenCount_ = 0;
    queued_ = queue_->PendingCount();
    if (r->messages > 0)
      Notice(PublisherNotice{PublisherNotice::Kind::QueueDropped, {}, r->messages, {}});
  }

  void OnConnected(MqttLink& link) override {
    inflight_.clear();
    cursor_ = 0;
    lastLive_ = {};
    link.Publish(TopicFor(options_.meter.id, MessageKind::Status), StatusJson(), 1, true);
    Notice(PublisherNotice{PublisherNotice::Kind::Connected, {}, 0, {}});
  }

  void OnPump(MqttLink& link) override {
    bool statusDue = false;
    std::optional<std::string> live;
    const auto now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      statusDue = statusDirty_;
      if (live_ && now - lastLive_ >= options_.liveInterval) live.swap(live_);
    }
    if (statusDue)
      link.Publish(TopicFor(options_.meter.id, MessageKind::Status), StatusJson(), 1, true);
    if (live) {
      link.Publish(TopicFor(options_.meter.id, MessageKind::Live), *live, 0, false);
      lastLive_ = now;
    }
    while (inflight_.size() < kSendWindow) {
      std::optional<QueuedMessage> m = queue_->NextAfter(cursor_);
      if (!m) break;
      int mid = 0;
      if (!link.Publish(m->topic, m->payload, 1, false, &mid)) break;
      inflight_[mid] = m->seq;
      cursor_ = m->seq;
    }
  }

  void OnPublished(int mid) override {
    auto it = inflight_.find(mid);
    if (it == inflight_.end()) return;
    if (Status s = queue_->Remove(it->second); !s && !queueFailing_)
      Notice(PublisherNotice{PublisherNotice::Kind::QueueProblem, {}, 0, s.error()});
    inflight_.erase(it);
    queued_ = queue_->PendingCount();
  }

  void OnDisconnected() override {
    // Whatever was on its way is sent again, in order, after the reconnect.
    inflight_.clear();
    cursor_ = 0;
  }

  void OnFailure(const ConnectionFailure& f) override {
    Notice(PublisherNotice{PublisherNotice::Kind::Failure, f, 0, {}});
  }

  bool HasUnsent() override { return queue_->NextAfter(cursor_).has_value(); }

  milliseconds NextDue() override {
    std::lock_guard lock(mutex_);
    if (!live_) return milliseconds(1000);
    const auto left =
        std::chrono::duration_cast<milliseconds>(lastLive_ + options_.liveInterval - Clock::now());
    return std::clamp(left, milliseconds(0), milliseconds(1000));
  }

  void AddNotice(PublisherNotice n) { Notice(std::move(n)); }

 private:
  void Poke() {
    if (client) client->Wake();
  }
  void Notice(PublisherNotice n) {
    std::function<void()> cb;
    {
      std::lock_guard lock(mutex_);
      notices_.push_back(std::move(n));
      // A caller that never reads them must not grow the list without end.
      if (notices_.size() > 1000) notices_.erase(notices_.begin());
      cb = noticeCallback_;
    }
    if (cb) cb();
  }

  MeterPublisherOptions options_;
  std::unique_ptr<DiskQueue> queue_;

  mutable std::mutex mutex_;
  MeterStatus status_;
  std::optional<std::string> run_;
  bool statusDirty_ = false;
  std::optional<std::string> live_;
  std::vector<std::pair<std::string, std::string>> handed_;
  std::vector<PublisherNotice> notices_;
  std::function<void()> noticeCallback_;

  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> unwrittenCount_{0};
  std::vector<std::pair<std::string, std::string>> unwritten_;
  bool queueFailing_ = false;
  std::unordered_map<int, std::uint64_t> inflight_;
  std::uint64_t cursor_ = 0;
  Clock::time_point lastLive_{};
};

Result<std::unique_ptr<MeterPublisher>> MeterPublisher::Start(MeterPublisherOptions options,
                                                              MeterStatus status) {
  using R = Result<std::unique_ptr<MeterPublisher>>;
  if (!ValidMeterId(options.meter.id))
    return R::Fail("The meter id \"" + options.meter.id +
                   "\" is not valid: use 1 to 64 letters, digits, '.', '_' or '-'.");
  if (options.queueFolder.empty()) return R::Fail("No folder is given for the festival queue.");
  std::error_code ec;
  std::filesystem::create_directories(options.queueFolder, ec);
  auto queue = DiskQueue::Open(options.queueFolder / ("Festival-" + options.meter.id + ".queue"),
                               options.queueLimitBytes);
  if (!queue) return R::Fail(queue.error());

  std::unique_ptr<MeterPublisher> p(new MeterPublisher());
  std::vector<PublisherNotice> found;
  const std::string file = (*queue)->Path().string();
  if ((*queue)->DamagedFileMovedAside())
    found.push_back({PublisherNotice::Kind::QueueProblem,
                     {},
                     0,
                     "The festival queue \"" + file + "\" was no queue file; it was moved to \"" +
                         file + ".damaged\" and a new queue begins."});
  if ((*queue)->TornBytesAtOpen() > 0)
    found.push_back({PublisherNotice::Kind::QueueProblem,
                     {},
                     0,
                     "The festival queue \"" + file + "\" ended in a record cut off by a crash (" +
                         std::to_string((*queue)->TornBytesAtOpen()) +
                         " bytes); it was dropped, the messages before it are kept."});
  p->worker_ = std::make_unique<Worker>(options, std::move(status), std::move(*queue));
  for (auto& n : found) p->worker_->AddNotice(std::move(n));

  MqttClientOptions c;
  c.endpoint = options.broker;
  c.clientId = "sv2019-meter-" + options.meter.id;
  c.cleanSession = true;
  c.keepaliveSeconds = options.keepaliveSeconds;
  c.firstPause = options.firstPause;
  c.maxPause = options.maxPause;
  c.will =
      MqttWill{TopicFor(options.meter.id, MessageKind::Status), StatusOfflineJson("lost"), 1, true};
  p->client_ = std::make_unique<MqttClient>(std::move(c), *p->worker_);
  p->worker_->client = p->client_.get();
  p->client_->Start();
  return p;
}

MeterPublisher::~MeterPublisher() {
  Stop(std::chrono::milliseconds(0));
}

void MeterPublisher::SetStatus(const MeterStatus& status) {
  worker_->SetStatus(status);
}

void MeterPublisher::StartRun(TDateTime startLocal) {
  worker_->SetRun(RunId(worker_->options().meter.id, startLocal));
}

void MeterPublisher::EndRun() {
  worker_->SetRun(std::nullopt);
}

std::optional<std::string> MeterPublisher::Run() const {
  return worker_->Run();
}

void MeterPublisher::SetLive(const LiveSet& live) {
  worker_->SetLive(LiveJson(live));
}

void MeterPublisher::Hand(MessageKind kind, std::string payload) {
  worker_->Hand(kind, std::move(payload));
}

void MeterPublisher::PublishValue(const TSaveIT5& value) {
  if (auto run = Run()) Hand(MessageKind::Value, ValueJson(*run, value));
}

void MeterPublisher::PublishBlock(const TBlockDaten5& block) {
  if (auto run = Run()) Hand(MessageKind::Block, BlockJson(*run, block));
}

void MeterPublisher::PublishEvent(std::int32_t index, const TSMS& event) {
  if (auto run = Run()) Hand(MessageKind::Event, EventJson(*run, index, event));
}

void MeterPublisher::PublishChain(const ChainHead& head) {
  if (auto run = Run()) Hand(MessageKind::Chain, ChainJson(*run, head));
}

void MeterPublisher::Stop(std::chrono::milliseconds grace) {
  if (!client_) return;
  const std::string topic = TopicFor(worker_->options().meter.id, MessageKind::Status);
  client_->Stop(grace, [topic](MqttLink& link) {
    link.Publish(topic, StatusOfflineJson("stopped"), 1, true);
  });
}

ConnectionState MeterPublisher::Connection() const {
  return client_->State();
}

std::vector<PublisherNotice> MeterPublisher::TakeNotices() {
  return worker_->TakeNotices();
}

void MeterPublisher::SetNoticeCallback(std::function<void()> callback) {
  worker_->SetNoticeCallback(std::move(callback));
}

std::size_t MeterPublisher::QueuedMessages() const {
  return worker_->Queued();
}

bool MeterPublisher::AllOnDisk() const {
  return worker_->AllOnDisk();
}

const std::filesystem::path& MeterPublisher::QueueFile() const {
  return worker_->QueueFile();
}

}  // namespace sv::festival
