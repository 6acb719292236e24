#include "app/core/FestivalLink.h"

#include <cmath>

#include "app/core/MeasurementSession.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "festival/FestivalTexts.h"
#include "texts/LangText.h"

namespace sv {

namespace {

using festival::LimitState;

std::optional<double> Finite(double v) {
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

LimitState StateOf(int state) {
  switch (state) {
    case 0:
      return LimitState::Normal;
    case 1:
      return LimitState::Warning;
    case 2:
      return LimitState::Over;
    default:
      return LimitState::Unknown;
  }
}

int Language() {
  return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}

bool SameOptions(const festival::MeterPublisherOptions& a,
                 const festival::MeterPublisherOptions& b) {
  const festival::MqttEndpoint &x = a.broker, &y = b.broker;
  return x.tls == y.tls && x.host == y.host && x.port == y.port && x.user == y.user &&
         x.password == y.password && x.caFile == y.caFile && a.meter.id == b.meter.id &&
         a.meter.name == b.meter.name && a.meter.version == b.meter.version &&
         a.queueFolder == b.queueFolder && a.queueLimitBytes == b.queueLimitBytes &&
         a.firstPause == b.firstPause && a.maxPause == b.maxPause &&
         a.keepaliveSeconds == b.keepaliveSeconds && a.liveInterval == b.liveInterval;
}

bool SameStatus(const festival::MeterStatus& a, const festival::MeterStatus& b) {
  return a.preset == b.preset && a.calibrationDb == b.calibrationDb &&
         a.iecWeighting == b.iecWeighting && a.leqWeighting == b.leqWeighting &&
         a.peakWeighting == b.peakWeighting;
}

}  // namespace

std::vector<festival::Allowance> FestivalAllowances(const std::vector<LiveRow>& rows) {
  std::vector<festival::Allowance> out;
  out.reserve(rows.size());
  for (const LiveRow& r : rows) {
    festival::Allowance a;
    a.rule = r.ruleId.empty() ? r.rule : r.ruleId;
    // "LAeq 30 min" -> "LAeq": the quantity leads the criterion.
    a.quantity = r.criterion.substr(0, r.criterion.find(' '));
    a.value = Finite(r.value);
    a.state = StateOf(r.state);
    // Only a level can be sent as the remaining level.
    if (r.unit.rfind("dB", 0) == 0) a.remaining = Finite(r.remaining);
    out.push_back(std::move(a));
  }
  return out;
}

festival::LiveSet FestivalLiveSet(const LiveState& s) {
  festival::LiveSet l;
  l.time = s.timeLocal;
  if (!s.reFullScale) {
    const DisplayInputs& in = s.display.inputs;
    l.leqShort = Finite(in.leqK);
    l.leqWindow = Finite(in.leq);
    l.lcpeak = Finite(s.peakDb);
    l.leqShortState = StateOf(s.shownLeqK);
    l.leqWindowState = StateOf(s.shownLeq);
    l.peakState = StateOf(s.shownPeak);
  }
  l.allowances = FestivalAllowances(s.rows);
  return l;
}

FestivalLink::FestivalLink(MeasurementSession& session, Options options)
    : session_(session), options_(std::move(options)) {
  LiveStatePublisher& live = session_.Publisher();
  provider_ = live.AddProvider([this](LiveState& s) {
    s.festival = PageText(kLangEnglish);
    s.festivalDe = PageText(kLangGerman);
  });
  subscription_ = live.Subscribe([this](const LiveState& s) { OnLive(s); });
  session_.SetChainHeadListener(
      [this](int blockIndex, std::int64_t count, const std::string& headHex) {
        PublishChainHead(blockIndex, count, headHex);
      });
}

FestivalLink::~FestivalLink() {
  session_.SetChainHeadListener({});
  session_.Publisher().Unsubscribe(subscription_);
  session_.Publisher().RemoveProvider(provider_);
  Stop(std::chrono::milliseconds(0));
}

Status FestivalLink::Apply(std::optional<festival::MeterPublisherOptions> options) {
  if (options && inForce_ && publisher_ && SameOptions(*options, *inForce_)) return {};
  if (publisher_) {
    SyncRecords();
    publisher_->Stop(std::chrono::milliseconds(1000));
    publisher_.reset();
  }
  inForce_.reset();
  problem_.clear();
  status_.reset();
  lastLive_ = 0;
  failureSaid_ = false;
  if (!options) return {};
  auto started = festival::MeterPublisher::Start(*options, festival::MeterStatus{});
  if (!started) {
    ApplyFailed(started.error());
    return Status::Fail(started.error());
  }
  publisher_ = std::move(*started);
  inForce_ = std::move(options);
  // The run in progress from its start: the new publisher knows nothing
  // of it yet.
  runOpen_ = false;
  SyncStatus();
  SyncRun();
  TakeNotices();
  return {};
}

void FestivalLink::ApplyFailed(const std::string& reason) {
  if (publisher_) (void)Apply(std::nullopt);
  if (reason == problem_) return;
  problem_ = reason;
  Say((Language() == kLangGerman ? "Festivalansicht: " : "Festival view: ") + reason, true);
}

Status FestivalLink::ApplyChoice(const FestivalChoice& c,
                                 const std::filesystem::path& queueFolder) {
  if (!c.on) {
    problem_.clear();
    return Apply(std::nullopt);
  }
  auto options = PublisherOptionsFor(c, queueFolder);
  if (!options) {
    ApplyFailed(options.error());
    return Status::Fail(options.error());
  }
  return Apply(std::move(*options));
}

void FestivalLink::Poll() {
  if (!publisher_) return;
  // The status changes rarely; once a second is soon enough, also while
  // no live sets come.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastStatusCheck_ >= std::chrono::seconds(1)) {
    lastStatusCheck_ = now;
    SyncStatus();
  }
  SyncRun();
  TakeNotices();
}

void FestivalLink::Stop(std::chrono::milliseconds grace) {
  if (!publisher_) return;
  SyncRun();
  if (runOpen_) {
    SyncRecords();
    publisher_->EndRun();
    runOpen_ = false;
  }
  publisher_->Stop(grace);
  TakeNotices();
  publisher_.reset();
  inForce_.reset();
}

void FestivalLink::OnLive(const LiveState& s) {
  if (!publisher_) return;
  SyncRun();
  // The broker gets a live set once a second: only every eighth set is
  // made into one (and a set after the clock went back).
  const double since = (s.timeLocal - lastLive_) * kSecondsPerDay;
  if (since >= 0 && since < kLiveEverySeconds) return;
  lastLive_ = s.timeLocal;
  publisher_->SetLive(FestivalLiveSet(s));
  SyncStatus();
}

void FestivalLink::SyncRun() {
  if (!publisher_) return;
  const bool running = session_.MeasurementRunning();
  TDaten& record = session_.protDaten();
  if (runOpen_ && running && record.GetStartTime() != runStart_) {
    // Another run began before this one was seen to end.
    publisher_->EndRun();
    runOpen_ = false;
  }
  if (!runOpen_ && running) {
    runStart_ = record.GetStartTime();
    sentValues_ = sentBlocks_ = sentEvents_ = 0;
    publisher_->StartRun(runStart_);
    runOpen_ = true;
  }
  if (!runOpen_) return;
  SyncRecords();
  // The record is complete once the stop has left the measuring state
  // (the stop stores the last value and block while it is still set).
  if (!running && session_.statusMessung() != 2) {
    publisher_->EndRun();
    runOpen_ = false;
  }
}

void FestivalLink::SyncRecords() {
  if (!publisher_ || !runOpen_) return;
  const TDaten& record = session_.protDaten();
  const int values = record.GetWerteAnzahl();
  const int blocks = record.GetNumBlocks();
  const int events = record.GetSmsCount();
  // The record only grows during a run; one that shrank was begun afresh.
  if (values < sentValues_ || blocks < sentBlocks_ || events < sentEvents_)
    sentValues_ = sentBlocks_ = sentEvents_ = 0;
  for (; sentValues_ < values; ++sentValues_) publisher_->PublishValue(record.GetWert(sentValues_));
  for (; sentBlocks_ < blocks; ++sentBlocks_)
    publisher_->PublishBlock(record.GetBlock(sentBlocks_));
  for (; sentEvents_ < events; ++sentEvents_)
    publisher_->PublishEvent(sentEvents_ + 1, record.GetSms(sentEvents_));
}

void FestivalLink::SyncStatus() {
  if (!publisher_) return;
  // As the live sets take them, but from the session itself: the status
  // is due before the first set.
  festival::MeterStatus st;
  st.preset = session_.Presets().GetPresetText(TSvPresetHandler::kCurrentId, Language());
  const TDaten& setup = session_.SetupData();
  if (setup.GetCalTimeAktuell() > 0 && !session_.LevelsReFullScale())
    st.calibrationDb = setup.GetMostCurrentCalVal();
  st.iecWeighting = session_.Werte().GetWeighting().kind == FrequencyWeighting::Iec;
  st.leqWeighting = session_.CurrentPreset().idM1;
  st.peakWeighting = session_.CurrentPreset().idM3;
  if (status_ && SameStatus(*status_, st)) return;
  status_ = st;
  publisher_->SetStatus(st);
}

void FestivalLink::PublishChainHead(int blockIndex, std::int64_t count,
                                    const std::string& headHex) {
  if (!publisher_) return;
  const TDaten& record = session_.protDaten();
  // The last heads of a run come once its files are final, after the run
  // has ended here: they still belong to it while its record is the last.
  const bool ended = !runOpen_ && runStart_ != 0 && record.GetStartTime() == runStart_;
  if (!runOpen_ && !ended) return;
  if (blockIndex < 0 || blockIndex >= record.GetNumBlocks()) return;
  const TBlockDaten5 b = record.GetBlock(blockIndex);
  festival::ChainHead h;
  h.blockIndex = b.id;
  h.count = count;
  h.time = b.ende;
  h.head = headHex;
  if (ended) {
    publisher_->StartRun(runStart_);
    publisher_->PublishChain(h);
    publisher_->EndRun();
    return;
  }
  // After the block itself, which the chain head follows.
  SyncRecords();
  publisher_->PublishChain(h);
}

void FestivalLink::TakeNotices() {
  if (!publisher_) return;
  const int lang = Language();
  for (const festival::PublisherNotice& n : publisher_->TakeNotices()) {
    using Kind = festival::PublisherNotice::Kind;
    switch (n.kind) {
      case Kind::Connected:
        // Worth an event only as the end of a failure said before.
        Say(n.Text(lang), failureSaid_);
        failureSaid_ = false;
        break;
      case Kind::Failure:
        Say(n.Text(lang), true);
        failureSaid_ = true;
        break;
      case Kind::QueueDropped:
        // Part of the run's story: what the hub will never receive.
        if (options_.log) options_.log(n.Text(lang));
        session_.AddEvent(n.Text(lang), true);
        break;
      case Kind::QueueProblem:
        Say(n.Text(lang), true);
        break;
    }
  }
  // An event of the run goes out with the records.
  SyncRecords();
}

void FestivalLink::Say(const std::string& text, bool asEvent) {
  if (options_.log) options_.log(text);
  if (asEvent && options_.connectionEvents) session_.AddEvent(text, false);
}

festival::ConnectionState FestivalLink::Connection() const {
  return publisher_ ? publisher_->Connection() : festival::ConnectionState{};
}

std::string FestivalLink::PageText(int language) const {
  if (!publisher_) {
    if (problem_.empty()) return {};
    festival::ConnectionState off;
    return festival::ConnectionStateText(off, language);
  }
  return festival::ConnectionStateText(publisher_->Connection(), language);
}

std::string FestivalLink::StatusText(int language) const {
  const std::string head = language == kLangGerman ? "Festivalansicht: " : "Festival view: ";
  if (!publisher_) return problem_.empty() ? std::string() : head + problem_;
  const festival::ConnectionState c = publisher_->Connection();
  std::string text = festival::ConnectionStateText(c, language);
  if (c.kind != festival::ConnectionKind::Connected && c.hasFailure)
    text += " - " + festival::FailureText(c.lastFailure, language);
  return text;
}

}  // namespace sv
