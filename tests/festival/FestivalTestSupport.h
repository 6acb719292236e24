#pragma once

// What the festival tests share: a real Mosquitto broker (the one the test
// command started, or one of the test's own that it can take away and bring
// back), a plain MQTT subscriber that records what arrives, and child
// processes (the meter simulator, the hub) talked to through pipes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace sv::test {

using namespace std::chrono_literals;

// Polls `done` every `period` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds period = std::chrono::milliseconds(20));

// A broker run by scripts/test-broker.sh in a folder of its own.
class Broker {
 public:
  // The broker of the test command when there is one (SV_TEST_MQTT_*),
  // else a private one.
  static Broker& Shared();

  // A broker of this test's own (it may be stopped and started); with
  // `tls` also a TLS listener with a private CA.
  explicit Broker(bool tls = false);
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  bool Start();  // same port and persistence as before
  void Stop();   // by its process id; waits until it is gone
  int Port() const { return port_; }
  int TlsPort() const;
  std::string CaFile() const { return (dir_ / "ca.crt").string(); }
  const std::filesystem::path& Dir() const { return dir_; }
  std::string MeterPasswordFile() const { return (dir_ / "meter.pw").string(); }
  std::string HubPasswordFile() const { return (dir_ / "hub.pw").string(); }
  std::string MeterUrl() const;  // mqtt://meter@127.0.0.1:PORT
  std::string HubUrl() const;    // mqtt://hub@127.0.0.1:PORT

 private:
  struct External {};
  explicit Broker(External);
  bool owned_ = true;
  bool tls_ = false;
  std::filesystem::path dir_;
  int port_ = 0;
};

struct Received {
  std::string topic;
  std::string payload;
  bool retained = false;
  int qos = 0;
  std::chrono::steady_clock::time_point at;
};

// A subscriber on its own libmosquitto thread.
class Subscriber {
 public:
  // A persistent session when `clientId` is given (clean session off).
  Subscriber(const Broker& broker, const std::string& pattern, int qos = 1,
             const std::string& clientId = {});
  ~Subscriber();
  // Connected and the broker has confirmed the subscription.
  bool Connected() const;
  std::vector<Received> Messages() const;
  std::vector<Received> On(const std::string& topic) const;
  void Clear();
  // Publishes raw bytes as the hub's user (for the bad-input tests).
  bool Publish(const std::string& topic, const std::string& payload, int qos = 1,
               bool retain = false);

 private:
  static void OnConnect(mosquitto*, void*, int);
  static void OnSubscribe(mosquitto*, void*, int, int, const int*);
  static void OnMessage(mosquitto*, void*, const mosquitto_message*);
  mosquitto* mosq_ = nullptr;
  std::string pattern_;
  int qos_;
  mutable std::mutex mutex_;
  bool connected_ = false;
  std::vector<Received> messages_;
};

// A child process with its stdin and stdout on pipes and stderr in a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::filesystem::path& errFile,
        const std::vector<std::string>& env = {});
  ~Child();
  bool Started() const { return pid_ > 0; }
  int pid() const { return pid_; }
  void Send(const std::string& line);
  // The lines it printed so far.
  std::vector<std::string> Lines();
  // Waits for a line starting with `prefix`; the whole line, or none.
  std::optional<std::string> WaitLine(const std::string& prefix, std::chrono::milliseconds timeout);
  void Signal(int sig);
  // The exit code, or -1 while it runs after `timeout` (or for a signal).
  int Wait(std::chrono::milliseconds timeout);
  std::string Stderr() const;

 private:
  void Pump();
  int pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::filesystem::path errFile_;
  int status_ = 0;
  bool reaped_ = false;
};

// A fresh, empty database on the test command's PostgreSQL server: its URL,
// or empty when there is no server (SV_TEST_PG_URL unset).
std::string FreshPostgresDatabase();

// The built programs.
std::string MeterSimPath();
std::string CliPath();
std::string HubDocsPath();

// A fresh folder below the test command's runtime folder (or /tmp),
// removed at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& n) const { return path_ / n; }

 private:
  std::filesystem::path path_;
};

}  // namespace sv::test
