#pragma once

// The meter's side of the festival view: publishes the meter's status, its
// live values and every stored value, block, event and chain head of a run
// under sv2019/<meter-id>/. The caller hands over plain structs and is
// never held up: the broker is never on the measuring path. Values, blocks,
// events and chain heads go into a queue on disk first and leave it only
// when the broker has acknowledged them, so a lost link or a restart of the
// meter loses none of them; they are sent in order once the broker is back.
//
// All calls are thread-safe and return at once, except Stop (bounded).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/records/MeasurementRecords.h"
#include "festival/FestivalTexts.h"
#include "festival/MessageSchema.h"
#include "festival/MeterMessages.h"
#include "festival/MqttEndpoint.h"
#include "platform/Result.h"

namespace sv::festival {

class DiskQueue;
class MqttClient;

struct MeterPublisherOptions {
  MqttEndpoint broker;
  MeterIdentity meter;
  // The folder of the queue of unsent messages (the program's base folder);
  // the file in it is "Festival-<meter-id>.queue".
  std::filesystem::path queueFolder;
  std::uint64_t queueLimitBytes = 100ull * 1024 * 1024;
  // Reconnect pauses: the first, doubling up to the last.
  std::chrono::milliseconds firstPause{1000};
  std::chrono::milliseconds maxPause{30000};
  int keepaliveSeconds = 10;
  // The shortest time between two live messages.
  std::chrono::milliseconds liveInterval{1000};
};

// Something the caller should show or log: a failure naming the broker, the
// connection coming or going, the queue dropping its oldest messages (an
// event for the run), or a problem with the queue file.
struct PublisherNotice {
  enum class Kind { Connected, Failure, QueueDropped, QueueProblem };
  Kind kind = Kind::Failure;
  ConnectionFailure failure;  // Failure
  std::uint64_t dropped = 0;  // QueueDropped: messages
  std::string problem;        // QueueProblem (English, names the file)
  // The text for the operator in `language`.
  std::string Text(int language) const;
};

class MeterPublisher {
 public:
  // Opens the queue and starts connecting. Fails only for settings that can
  // never work (an invalid meter id, a queue file that cannot be opened).
  static Result<std::unique_ptr<MeterPublisher>> Start(MeterPublisherOptions options,
                                                       MeterStatus status);
  ~MeterPublisher();
  MeterPublisher(const MeterPublisher&) = delete;
  MeterPublisher& operator=(const MeterPublisher&) = delete;

  // The retained status changes (published at once when connected, and at
  // every connect).
  void SetStatus(const MeterStatus& status);
  // A run begins (its start as the record holds it, local time) or ends.
  void StartRun(TDateTime startLocal);
  void EndRun();
  // The run id in use, if a run is on.
  std::optional<std::string> Run() const;

  // The newest live values; sent at most once per live interval, the
  // newest one then. Not kept while the broker is away.
  void SetLive(const LiveSet& live);
  // A stored record of the current run (ignored without a run).
  void PublishValue(const TSaveIT5& value);
  void PublishBlock(const TBlockDaten5& block);
  // `index`: the event's place in the stored order, from 1.
  void PublishEvent(std::int32_t index, const TSMS& event);
  void PublishChain(const ChainHead& head);

  // A clean stop: every handed-over message goes into the queue, the
  // status "offline"/"stopped" is published and the client disconnects;
  // waits at most `grace` for the broker.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  ConnectionState Connection() const;
  // Notices since the last call, oldest first.
  std::vector<PublisherNotice> TakeNotices();
  // Called (on the publisher's thread, must not block) when a notice is
  // waiting; set before anything can happen, e.g. right after Start.
  void SetNoticeCallback(std::function<void()> callback);

  // Messages waiting in the queue for the broker's acknowledgement.
  std::size_t QueuedMessages() const;
  // Every message handed over so far is in the queue file (or already
  // acknowledged): a crash now loses none of them.
  bool AllOnDisk() const;
  const std::filesystem::path& QueueFile() const;

 private:
  class Worker;
  MeterPublisher() = default;
  void Hand(MessageKind kind, std::string payload);

  std::unique_ptr<Worker> worker_;
  std::unique_ptr<MqttClient> client_;
};

}  // namespace sv::festival
