#pragma once

// The festival page's server: the page's files from its folder (resolved as
// the program's own web server resolves them, never outside the folder) and
// the state document the page polls, GET /state.json. Read-only: the page
// changes nothing, so any number of browsers may watch.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/Result.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace sv::festival {

struct HubWebOptions {
  std::string address = "127.0.0.1";  // dotted IPv4
  int port = 0;                       // 0: any free port (see Port)
  std::filesystem::path docs;         // the page's folder
  unsigned connectionLimit = 64;
};

// "[ADDRESS:]PORT" as the --web option takes it; the address defaults to
// 127.0.0.1.
Result<std::pair<std::string, int>> ParseWebListen(const std::string& spec);

class HubWebServer {
 public:
  HubWebServer(HubWebOptions options, std::function<std::string()> stateJson);
  ~HubWebServer();
  HubWebServer(const HubWebServer&) = delete;
  HubWebServer& operator=(const HubWebServer&) = delete;

  // Fails naming address and port when they cannot be bound.
  Status Start();
  void Stop();
  int Port() const { return port_; }

 private:
  struct Glue;
  friend struct Glue;
  bool Handle(MHD_Connection* c, const std::string& url, const std::string& method);

  HubWebOptions options_;
  std::function<std::string()> stateJson_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace sv::festival
