#include "festival/hub/HubState.h"

#include <algorithm>

#include "festival/MeterMessages.h"
#include "texts/LangText.h"

namespace sv::festival {

namespace {

using Json = nlohmann::ordered_json;

int Rank(const std::string& state) {
  if (state == "over") return 0;
  if (state == "warning") return 1;
  if (state == "offline") return 2;
  return 3;
}

int AlertRank(const std::string& kind) {
  if (kind == "over") return 0;
  if (kind == "offline") return 1;
  if (kind == "chain") return 2;
  if (kind == "warning") return 3;
  return 4;
}

Json TimeOrNull(const std::optional<TDateTime>& t) {
  return t ? Json(UtcIsoFromUtc(*t)) : Json(nullptr);
}

// The at most 50 newest chain alerts are kept.
constexpr std::size_t kMaxChainAlerts = 50;

}  // namespace

HubState::HubState(std::string brokerAddress) : brokerAddress_(std::move(brokerAddress)) {}

void HubState::BrokerUp(TDateTime now) {
  std::lock_guard lock(mutex_);
  if (!brokerUp_) brokerSince_ = now;
  brokerUp_ = true;
  brokerFailure_.reset();
}

void HubState::BrokerDown(TDateTime now, const std::optional<ConnectionFailure>& why) {
  std::lock_guard lock(mutex_);
  if (brokerUp_) {
    // A broker that shuts down publishes the last will of every meter still
    // connected to it just before it goes: those say nothing of the meters.
    // Whatever is true is what the retained statuses say once the hub is
    // connected again.
    for (auto& [id, m] : meters_) {
      if (!m.online && m.offlineReason == "lost" && m.offlineSince &&
          (now - *m.offlineSince) * kSecondsPerDay <= kShutdownWillSeconds) {
        m.online = true;
        m.offlineReason.clear();
        m.offlineSince.reset();
      }
    }
  }
  if (brokerUp_ || brokerSince_ == 0) brokerSince_ = now;
  brokerUp_ = false;
  if (why) brokerFailure_ = why;
}

bool HubState::BrokerConnected() const {
  std::lock_guard lock(mutex_);
  return brokerUp_;
}

void HubState::Apply(const InboundMessage& m, bool retained, TDateTime now) {
  std::lock_guard lock(mutex_);
  Meter& meter = meters_[m.meter];
  if (!retained) meter.lastSeen = now;
  switch (m.kind) {
    case MessageKind::Status: {
      const bool online = m.payload.at("state") == "online";
      meter.statusKnown = true;
      if (online) {
        meter.online = true;
        meter.offlineReason.clear();
        meter.offlineSince.reset();
        meter.status = m.payload;
        meter.name = m.payload.at("name").get<std::string>();
      } else {
        if (meter.online || !meter.offlineSince) meter.offlineSince = now;
        meter.online = false;
        meter.offlineReason = m.payload.at("reason").get<std::string>();
      }
      break;
    }
    case MessageKind::Live: {
      meter.live = m.payload;
      const auto& s = m.payload.at("state");
      const std::string state = s.is_string() ? s.get<std::string>() : "normal";
      if (state != meter.liveState) {
        meter.liveState = state;
        meter.liveStateSince = now;
      }
      if (!meter.statusKnown) meter.online = true;
      break;
    }
    default:
      break;
  }
}

void HubState::ChainBroken(const std::string& meter, const std::string& run, std::int64_t index,
                           const std::string& problem, TDateTime now) {
  std::lock_guard lock(mutex_);
  for (const ChainAlert& a : chainAlerts_)
    if (a.meter == meter && a.run == run && a.index == index && a.problem == problem) return;
  chainAlerts_.push_back(ChainAlert{meter, run, problem, index, now});
  if (chainAlerts_.size() > kMaxChainAlerts) chainAlerts_.erase(chainAlerts_.begin());
}

void HubState::SetArchive(const std::string& target) {
  std::lock_guard lock(mutex_);
  archiveTarget_ = target;
}

void HubState::ArchiveStored(std::uint64_t records) {
  std::lock_guard lock(mutex_);
  archived_ += records;
}

void HubState::ArchiveFailing(const std::optional<std::string>& error, TDateTime now) {
  std::lock_guard lock(mutex_);
  if (error && !archiveError_) archiveErrorSince_ = now;
  archiveError_ = error;
}

std::vector<MeterView> HubState::MetersLocked(TDateTime /*now*/) const {
  std::vector<MeterView> out;
  std::vector<int> ranks;
  for (const auto& [id, m] : meters_) {
    MeterView v;
    v.id = id;
    v.name = m.name.empty() ? id : m.name;
    v.online = m.online;
    v.offlineReason = m.offlineReason;
    v.lastSeen = m.lastSeen;
    v.offlineSince = m.offlineSince;
    v.live = m.live;
    v.status = m.status;
    const std::string known =
        !m.online ? "offline" : (m.liveState.empty() ? "normal" : m.liveState);
    v.state = brokerUp_ ? known : "stale";
    ranks.push_back(Rank(known));
    out.push_back(std::move(v));
  }
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
    if (out[a].name != out[b].name) return out[a].name < out[b].name;
    return out[a].id < out[b].id;
  });
  std::vector<MeterView> sorted;
  sorted.reserve(out.size());
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

std::vector<MeterView> HubState::Meters(TDateTime now) const {
  std::lock_guard lock(mutex_);
  return MetersLocked(now);
}

std::vector<AlertView> HubState::AlertsLocked(TDateTime now) const {
  std::vector<AlertView> out;
  for (const auto& [id, m] : meters_) {
    const std::string name = m.name.empty() ? id : m.name;
    if (m.online && (m.liveState == "over" || m.liveState == "warning"))
      out.push_back(AlertView{id, name, m.liveState, m.liveStateSince, nullptr});
    if (!m.online && m.offlineSince &&
        (now - *m.offlineSince) * kSecondsPerDay > kOfflineAlertSeconds)
      out.push_back(AlertView{id, name, "offline", *m.offlineSince,
                              nlohmann::json{{"reason", m.offlineReason}}});
  }
  for (const ChainAlert& a : chainAlerts_) {
    auto it = meters_.find(a.meter);
    const std::string name =
        it == meters_.end() || it->second.name.empty() ? a.meter : it->second.name;
    out.push_back(
        AlertView{a.meter, name, "chain", a.since,
                  nlohmann::json{{"run", a.run}, {"index", a.index}, {"problem", a.problem}}});
  }
  if (archiveError_)
    out.push_back(AlertView{"", "", "archive", archiveErrorSince_,
                            nlohmann::json{{"error", *archiveError_}}});
  std::stable_sort(out.begin(), out.end(), [](const AlertView& a, const AlertView& b) {
    if (AlertRank(a.kind) != AlertRank(b.kind)) return AlertRank(a.kind) < AlertRank(b.kind);
    if (a.since != b.since) return a.since < b.since;
    return a.name < b.name;
  });
  return out;
}

std::vector<AlertView> HubState::Alerts(TDateTime now) const {
  std::lock_guard lock(mutex_);
  return AlertsLocked(now);
}

std::string HubState::PageJson(TDateTime now) const {
  std::lock_guard lock(mutex_);
  Json j;
  j["now"] = UtcIsoFromUtc(now);
  Json broker;
  broker["address"] = brokerAddress_;
  broker["connected"] = brokerUp_;
  broker["since"] = brokerSince_ > 0 ? Json(UtcIsoFromUtc(brokerSince_)) : Json(nullptr);
  // A lost connection is what the page says anyway; other failures (a
  // refused login, an unknown host) are worth the words.
  if (brokerFailure_ && !brokerUp_ && brokerFailure_->reason != FailureReason::Lost) {
    broker["error"] = {{"en", FailureText(*brokerFailure_, kLangEnglish)},
                       {"de", FailureText(*brokerFailure_, kLangGerman)}};
  } else {
    broker["error"] = nullptr;
  }
  j["broker"] = std::move(broker);
  Json meters = Json::array();
  for (const MeterView& v : MetersLocked(now)) {
    Json t;
    t["id"] = v.id;
    t["name"] = v.name;
    t["state"] = v.state;
    t["online"] = v.online;
    t["reason"] = v.offlineReason.empty() ? Json(nullptr) : Json(v.offlineReason);
    t["last_seen"] = TimeOrNull(v.lastSeen);
    t["offline_since"] = TimeOrNull(v.offlineSince);
    t["live"] = v.live.is_null() ? Json(nullptr) : Json(v.live);
    t["status"] = v.status.is_null() ? Json(nullptr) : Json(v.status);
    meters.push_back(std::move(t));
  }
  j["meters"] = std::move(meters);
  Json alerts = Json::array();
  for (const AlertView& a : AlertsLocked(now)) {
    Json x;
    x["kind"] = a.kind;
    x["meter"] = a.meter;
    x["name"] = a.name;
    x["since"] = UtcIsoFromUtc(a.since);
    x["detail"] = a.detail.is_null() ? Json(nullptr) : Json(a.detail);
    alerts.push_back(std::move(x));
  }
  j["alerts"] = std::move(alerts);
  j["archive"] = {{"target", archiveTarget_},
                  {"stored", archived_},
                  {"error", archiveError_ ? Json(*archiveError_) : Json(nullptr)}};
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sv::festival
