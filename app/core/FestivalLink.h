#pragma once

// The festival view of one meter: what the session measures goes to the
// meter's publisher (festival/MeterPublisher), for the program and the
// headless monitor alike. It takes every live set from the session's
// live-state publisher, follows the run (its start and end, every value,
// block and event the run record stores), keeps the retained status in
// step with the preset and the calibration, and says what happens to the
// connection: in the live sets (the meter's own web page), as texts for a
// status bar, on the log and, for the queue's overflow (and in the program
// for refusals), as events. The broker is never on the measuring path:
// every call hands over and returns, nothing here waits for the network.
//
// Main thread (the session's) only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/FestivalSettings.h"
#include "app/core/LiveState.h"
#include "festival/MeterPublisher.h"
#include "platform/Result.h"

namespace sv {

class MeasurementSession;

// The display's values of a live set as the festival view sends them: the
// short-term and the window Leq and the peak level as shown, each with the
// state it is shown in; no levels while they are re full scale. The
// allowances from the rows of watched rules.
festival::LiveSet FestivalLiveSet(const LiveState& s);
std::vector<festival::Allowance> FestivalAllowances(const std::vector<LiveRow>& rows);

class FestivalLink {
 public:
  struct Options {
    // The connection's failures, its return after one and the queue's
    // problems also become events (the program's event list); the monitor
    // says them on stderr only. The queue's overflow is always an event.
    bool connectionEvents = true;
    // Every notice, one line in the current language (stderr).
    std::function<void(const std::string&)> log;
  };

  FestivalLink(MeasurementSession& session, Options options);
  ~FestivalLink();
  FestivalLink(const FestivalLink&) = delete;
  FestivalLink& operator=(const FestivalLink&) = delete;

  // Starts the publisher with `options`, restarts it when they differ from
  // those in force, stops it for nullopt. A run in progress is published
  // from its start again (the hub stores what it has once). Fails when the
  // publisher cannot start (the reason is also logged and shown).
  Status Apply(std::optional<festival::MeterPublisherOptions> options);
  // The settings could not be made into options: shown as the state.
  void ApplyFailed(const std::string& reason);
  // The program's settings (or the monitor's options): on, with the queue
  // in `queueFolder`, or off. Settings that cannot work are shown as the
  // state, logged and made an event.
  Status ApplyChoice(const FestivalChoice& c, const std::filesystem::path& queueFolder);
  bool On() const { return publisher_ != nullptr; }

  // The run, the records stored since the last call, the status and the
  // notices. Cheap; call it often (every live set calls it too).
  void Poll();
  // A clean stop: the run's last records handed over, then the publisher
  // stops, waiting at most `grace` for the broker to take what is queued.
  void Stop(std::chrono::milliseconds grace);

  // The head of the run's hash chain after the block at `blockIndex` of
  // the run record (its position in the block array), `count` records
  // chained, the head as hex digits.
  void PublishChainHead(int blockIndex, std::int64_t count, const std::string& headHex);

  festival::ConnectionState Connection() const;
  // "Festival view: connected", "... reconnecting since 20:14" (with the
  // last failure, naming the broker, while not connected), the settings'
  // problem; empty when the festival view is off.
  std::string StatusText(int language) const;
  // The state alone, as the meter's web page shows it; empty when off.
  std::string PageText(int language) const;
  festival::MeterPublisher* Publisher() { return publisher_.get(); }

 private:
  void OnLive(const LiveState& s);
  void SyncRun();
  void SyncRecords();
  void SyncStatus();
  void TakeNotices();
  void Say(const std::string& text, bool asEvent);

  MeasurementSession& session_;
  Options options_;
  int subscription_ = 0;
  int provider_ = 0;
  std::unique_ptr<festival::MeterPublisher> publisher_;
  std::optional<festival::MeterPublisherOptions> inForce_;
  std::string problem_;  // the settings' or the start's failure, English

  // The run as the publisher knows it.
  bool runOpen_ = false;
  TDateTime runStart_ = 0;
  int sentValues_ = 0, sentBlocks_ = 0, sentEvents_ = 0;
  std::optional<festival::MeterStatus> status_;
  std::chrono::steady_clock::time_point lastStatusCheck_{};
  // The live sets' time of the last one handed over; the publisher sends
  // one a second, so the others are not made into messages at all.
  static constexpr double kLiveEverySeconds = 0.95;
  TDateTime lastLive_ = 0;
  bool failureSaid_ = false;  // a failure was reported since the last connect
};

}  // namespace sv
