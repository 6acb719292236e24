#pragma once

// What the hub knows of every meter and of its own link to the broker, and
// what the festival page shows of it: one tile per meter in the order of
// urgency, and the alerts. Fed from the MQTT thread and the archive's
// thread, read by the web server's threads; every call takes one short lock.
// Times are UTC TDateTime, given by the caller, so tests run on a clock of
// their own.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "festival/FestivalTexts.h"
#include "festival/hub/InboundMessage.h"
#include "platform/TDateTime.h"

namespace sv::festival {

// A meter offline for longer than this is an alert.
inline constexpr double kOfflineAlertSeconds = 30.0;
// Last wills received this shortly before the broker went away are taken
// for the broker's own shutdown, not for lost meters.
inline constexpr double kShutdownWillSeconds = 3.0;

struct MeterView {
  std::string id;
  std::string name;
  // "normal" | "warning" | "over" | "offline" | "stale" (the broker is away)
  std::string state;
  bool online = true;
  std::string offlineReason;  // "lost" | "stopped" | "" while online
  std::optional<TDateTime> lastSeen;
  std::optional<TDateTime> offlineSince;
  nlohmann::json live;    // the last live payload, null before the first
  nlohmann::json status;  // the last online status payload, null before the first
};

struct AlertView {
  std::string meter;
  std::string name;
  std::string kind;  // "over" | "offline" | "chain" | "warning" | "archive"
  TDateTime since = 0;
  nlohmann::json detail;  // chain: {"run", "index", "problem"}; archive: {"error"}
};

class HubState {
 public:
  explicit HubState(std::string brokerAddress = {});

  void BrokerUp(TDateTime now);
  void BrokerDown(TDateTime now, const std::optional<ConnectionFailure>& why);
  bool BrokerConnected() const;

  // A checked message; retained ones (the broker's last status of a meter)
  // do not count as the meter being seen.
  void Apply(const InboundMessage& m, bool retained, TDateTime now);

  // problem: "missing" (a head before this one is missing), "count" (the
  // count did not grow), "conflict" (a different head for the same block).
  void ChainBroken(const std::string& meter, const std::string& run, std::int64_t index,
                   const std::string& problem, TDateTime now);
  void SetArchive(const std::string& target);
  void ArchiveStored(std::uint64_t records);
  void ArchiveFailing(const std::optional<std::string>& error, TDateTime now);

  // The tiles, over the limit first, then warning, offline, normal; by name
  // within each.
  std::vector<MeterView> Meters(TDateTime now) const;
  std::vector<AlertView> Alerts(TDateTime now) const;
  // The page's state document (see docs/mqtt.md).
  std::string PageJson(TDateTime now) const;

 private:
  struct Meter {
    std::string name;
    bool statusKnown = false;
    bool online = true;
    std::string offlineReason;
    std::optional<TDateTime> lastSeen;
    std::optional<TDateTime> offlineSince;
    nlohmann::json live;
    nlohmann::json status;
    std::string liveState;  // "", "normal", "warning", "over"
    TDateTime liveStateSince = 0;
  };
  struct ChainAlert {
    std::string meter, run, problem;
    std::int64_t index = 0;
    TDateTime since = 0;
  };

  std::vector<MeterView> MetersLocked(TDateTime now) const;
  std::vector<AlertView> AlertsLocked(TDateTime now) const;

  mutable std::mutex mutex_;
  std::string brokerAddress_;
  bool brokerUp_ = false;
  TDateTime brokerSince_ = 0;
  std::optional<ConnectionFailure> brokerFailure_;
  std::map<std::string, Meter> meters_;
  std::vector<ChainAlert> chainAlerts_;
  std::string archiveTarget_;
  std::uint64_t archived_ = 0;
  std::optional<std::string> archiveError_;
  TDateTime archiveErrorSince_ = 0;
};

}  // namespace sv::festival
