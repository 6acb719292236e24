#pragma once

// The festival hub: one persistent MQTT session (clean session off, a fixed
// client id) subscribed to every meter with QoS 1, so nothing published
// while it was away is lost; every meter's state for the page; the archive.
// Bad input is logged once per meter, kind and fault and ignored.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "festival/MqttEndpoint.h"
#include "festival/hub/HubWebServer.h"
#include "platform/Result.h"

namespace sv::festival {

class ArchiveWriter;
class BadInputLog;
class HubState;
class MqttClient;
class HubSession;

struct FestivalHubOptions {
  MqttEndpoint broker;
  std::string clientId;                            // default: DefaultHubClientId()
  std::string archive;                             // SQLite file, or a postgresql:// URL
  std::optional<std::pair<std::string, int>> web;  // address and port of the page
  std::filesystem::path docs;                      // the page's folder
  // Lines for the operator (stderr by default).
  std::function<void(const std::string&)> log;
  std::chrono::milliseconds firstPause{1000};
  std::chrono::milliseconds maxPause{30000};
};

// "sv2019-hub-<host name>".
std::string DefaultHubClientId();

class FestivalHub {
 public:
  // Opens the archive and the page, then starts connecting (a broker that
  // is away is no failure: the hub waits for it).
  static Result<std::unique_ptr<FestivalHub>> Start(FestivalHubOptions options);
  ~FestivalHub();

  // Disconnects and writes what waits for the archive.
  void Stop();
  int WebPort() const;
  const HubState& State() const;
  std::size_t ArchiveWaiting() const;

 private:
  FestivalHub();
  std::unique_ptr<BadInputLog> log_;
  std::unique_ptr<HubState> state_;
  std::unique_ptr<ArchiveWriter> writer_;
  std::unique_ptr<HubSession> session_;
  std::unique_ptr<MqttClient> client_;
  std::unique_ptr<HubWebServer> web_;
};

}  // namespace sv::festival
