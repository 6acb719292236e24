#pragma once

// One connection to an MQTT broker on a thread of its own, over
// libmosquitto's network calls: connects, reconnects after a loss with a
// pause that doubles up to a limit, reports why an attempt failed (naming
// the broker, never the password), and hands everything else to a handler
// that runs on the same thread. Nothing here blocks the caller: Start,
// Wake and State return at once; only Stop waits, bounded by its grace.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "festival/FestivalTexts.h"
#include "festival/MqttEndpoint.h"

struct mosquitto;
struct mosquitto_message;

namespace sv::festival {

// What a handler may do while the client is connected.
class MqttLink {
 public:
  virtual ~MqttLink() = default;
  // Queues a message for sending; the message id (for OnPublished) in `mid`.
  // False when the library refuses it (not connected, too large).
  virtual bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
                       int* mid = nullptr) = 0;
  virtual bool Subscribe(const std::string& pattern, int qos) = 0;
  // QoS 1 messages sent on this connection and not yet acknowledged.
  virtual std::size_t Unacknowledged() const = 0;
};

// Runs on the client's thread.
class MqttHandler {
 public:
  virtual ~MqttHandler() = default;
  // Every pass of the loop, connected or not: take over the caller's work.
  virtual void OnWork() {}
  // The broker accepted the connection.
  virtual void OnConnected(MqttLink&) {}
  // Every pass while connected: send what is due.
  virtual void OnPump(MqttLink&) {}
  // The broker acknowledged a QoS 1 message (or a QoS 0 one left).
  virtual void OnPublished(int /*mid*/) {}
  virtual void OnMessage(const std::string& /*topic*/, std::string_view /*payload*/,
                         bool /*retained*/) {}
  // The connection ended or an attempt failed; the client tries again.
  virtual void OnDisconnected() {}
  // A failure other than the last one reported (reset by a successful
  // connect), so a broker that stays away is reported once.
  virtual void OnFailure(const ConnectionFailure&) {}
  // How long the loop may wait for the network before OnPump/OnWork are
  // due again.
  virtual std::chrono::milliseconds NextDue() { return std::chrono::milliseconds(1000); }
  // Whether messages wait that OnPump would still send (a clean stop sends
  // them first while its grace lasts).
  virtual bool HasUnsent() { return false; }
};

struct MqttWill {
  std::string topic;
  std::string payload;
  int qos = 1;
  bool retain = true;
};

struct MqttClientOptions {
  MqttEndpoint endpoint;
  std::string clientId;
  bool cleanSession = true;
  int keepaliveSeconds = 10;
  std::optional<MqttWill> will;
  std::chrono::milliseconds firstPause{1000};
  std::chrono::milliseconds maxPause{30000};
  std::chrono::milliseconds connectTimeout{10000};
  unsigned maxInflight = 100;
};

class MqttClient {
 public:
  MqttClient(MqttClientOptions options, MqttHandler& handler);
  ~MqttClient();
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  void Start();
  // Ends the connection and the thread. When connected, the client sends
  // what the handler still has (HasUnsent) while `grace` lasts, then runs
  // `farewell` (if any) on its thread, waits for every QoS 1 message to be
  // acknowledged (within the same grace) and disconnects cleanly, so the
  // broker does not publish the last will.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000),
            std::function<void(MqttLink&)> farewell = {});
  // The handler has new work: the loop runs at once.
  void Wake();

  ConnectionState State() const;
  const MqttClientOptions& Options() const { return options_; }

 private:
  class Link;
  friend class Link;
  struct Glue;
  friend struct Glue;

  void Run();
  bool BeginConnect();
  void CloseConnection();
  void Failed(const ConnectionFailure& f);
  void ScheduleRetry();
  void SetState(ConnectionKind kind);
  void WaitFor(std::chrono::milliseconds timeout, int sock, bool wantWrite, short& revents);
  void Farewell();

  // Callbacks from libmosquitto, on this client's thread.
  void HandleConnect(int rc);
  void HandleDisconnect(int rc);
  void HandlePublish(int mid);
  void HandleMessage(const mosquitto_message* m);

  MqttClientOptions options_;
  MqttHandler& handler_;
  std::thread thread_;
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
  std::chrono::milliseconds grace_{2000};
  std::function<void(MqttLink&)> farewell_;

  // Thread-side state.
  mosquitto* mosq_ = nullptr;
  bool connected_ = false;
  bool justConnected_ = false;  // OnConnected is still to run
  bool lost_ = false;
  int refusedCode_ = 0;
  std::chrono::steady_clock::time_point attemptStart_;
  std::chrono::steady_clock::time_point nextAttempt_;
  std::chrono::milliseconds pause_;
  bool everConnected_ = false;
  std::optional<ConnectionFailure> reported_;
  std::unordered_set<int> unacked_;

  mutable std::mutex stateMutex_;
  ConnectionState state_;
};

}  // namespace sv::festival
