#include "tests/festival/FestivalTestSupport.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <mosquitto.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace sv::test {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Helper() {
  const std::string e = Env("SV_TEST_BROKER");
  return e.empty() ? std::string(SV_SOURCE_DIR) + "/scripts/test-broker.sh" : e;
}

std::string RunCapture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::filesystem::path FreshFolder(const std::string& stem) {
  std::string base = Env("SV_TEST_BROKER_DIRS");
  if (base.empty()) base = Env("SV_TEST_RUNTIME");
  if (base.empty()) base = std::filesystem::temp_directory_path().string();
  std::random_device rd;
  for (;;) {
    std::filesystem::path p = std::filesystem::path(base) / (stem + std::to_string(::getpid()) +
                                                             "-" + std::to_string(rd() % 1000000));
    std::error_code ec;
    if (std::filesystem::create_directories(p, ec)) return p;
  }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(period);
  }
}

// ---------------------------------------------------------------- Broker

Broker& Broker::Shared() {
  if (!Env("SV_TEST_MQTT_DIR").empty() && !Env("SV_TEST_MQTT_PORT").empty()) {
    static Broker external{External{}};
    return external;
  }
  static Broker own;
  return own;
}

Broker::Broker(External) : owned_(false) {
  dir_ = Env("SV_TEST_MQTT_DIR");
  port_ = std::atoi(Env("SV_TEST_MQTT_PORT").c_str());
}

Broker::Broker(bool tls) : tls_(tls) {
  dir_ = FreshFolder("broker-");
  Start();
}

int Broker::TlsPort() const {
  return std::atoi(ReadFirstLine((dir_ / "tlsport").string()).c_str());
}

Broker::~Broker() {
  if (!owned_) return;
  Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool Broker::Start() {
  const std::string cmd = std::string(tls_ ? "SV_BROKER_TLS=1 " : "") + "bash " + Quote(Helper()) +
                          " start " + Quote(dir_.string()) +
                          (port_ > 0 ? " " + std::to_string(port_) : "");
  const std::string out = RunCapture(cmd);
  const int p = std::atoi(out.c_str());
  if (p > 0) port_ = p;
  return p > 0;
}

void Broker::Stop() {
  std::system(("bash " + Quote(Helper()) + " stop " + Quote(dir_.string())).c_str());
}

std::string Broker::MeterUrl() const {
  return "mqtt://meter@127.0.0.1:" + std::to_string(port_);
}
std::string Broker::HubUrl() const {
  return "mqtt://hub@127.0.0.1:" + std::to_string(port_);
}

// ---------------------------------------------------------------- Subscriber

Subscriber::Subscriber(const Broker& broker, const std::string& pattern, int qos,
                       const std::string& clientId)
    : pattern_(pattern), qos_(qos) {
  mosquitto_lib_init();
  mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), clientId.empty(), this);
  mosquitto_connect_callback_set(mosq_, &Subscriber::OnConnect);
  mosquitto_message_callback_set(mosq_, &Subscriber::OnMessage);
  mosquitto_subscribe_callback_set(mosq_, &Subscriber::OnSubscribe);
  const std::string pw = ReadFirstLine(broker.HubPasswordFile());
  mosquitto_username_pw_set(mosq_, "hub", pw.c_str());
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  mosquitto_connect_async(mosq_, "127.0.0.1", broker.Port(), 10);
  mosquitto_loop_start(mosq_);
}

Subscriber::~Subscriber() {
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

void Subscriber::OnConnect(mosquitto* m, void* self, int rc) {
  auto* s = static_cast<Subscriber*>(self);
  if (rc != 0) return;
  mosquitto_subscribe(m, nullptr, s->pattern_.c_str(), s->qos_);
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* s = static_cast<Subscriber*>(self);
  std::lock_guard lock(s->mutex_);
  s->connected_ = true;
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* msg) {
  auto* s = static_cast<Subscriber*>(self);
  Received r;
  r.topic = msg->topic;
  r.payload.assign(static_cast<const char*>(msg->payload),
                   static_cast<std::size_t>(msg->payloadlen));
  r.retained = msg->retain;
  r.qos = msg->qos;
  r.at = std::chrono::steady_clock::now();
  std::lock_guard lock(s->mutex_);
  s->messages_.push_back(std::move(r));
}

bool Subscriber::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

std::vector<Received> Subscriber::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<Received> Subscriber::On(const std::string& topic) const {
  std::vector<Received> out;
  for (auto& m : Messages())
    if (m.topic == topic) out.push_back(m);
  return out;
}

void Subscriber::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

bool Subscriber::Publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) {
  return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
}

// ---------------------------------------------------------------- Child

Child::Child(const std::vector<std::string>& argv, const std::filesystem::path& errFile,
             const std::vector<std::string>& env)
    : errFile_(errFile) {
  int inPipe[2], outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return;
  // Everything the child needs is made before the fork: other threads of
  // the test may hold the allocator's lock at that moment.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The additions first: getenv finds the first of two equal names.
  std::vector<std::string> envStrings(env.begin(), env.end());
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string errPath = errFile.string();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void Child::Send(const std::string& line) {
  const std::string l = line + "\n";
  if (in_ >= 0) {
    ssize_t n = write(in_, l.data(), l.size());
    (void)n;
  }
}

void Child::Pump() {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) break;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t nl;
  while ((nl = buffer_.find('\n')) != std::string::npos) {
    lines_.push_back(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
  }
}

std::vector<std::string> Child::Lines() {
  Pump();
  return lines_;
}

std::optional<std::string> Child::WaitLine(const std::string& prefix,
                                           std::chrono::milliseconds timeout) {
  std::size_t from = 0;
  std::optional<std::string> found;
  WaitUntil(
      [&] {
        Pump();
        for (; from < lines_.size(); ++from)
          if (lines_[from].rfind(prefix, 0) == 0) {
            found = lines_[from++];
            return true;
          }
        return false;
      },
      timeout);
  return found;
}

void Child::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

int Child::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  if (!reaped_)
    WaitUntil(
        [&] {
          Pump();
          const pid_t r = waitpid(pid_, &status_, WNOHANG);
          if (r == pid_) reaped_ = true;
          return reaped_;
        },
        timeout);
  Pump();
  if (!reaped_) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string Child::Stderr() const {
  std::ifstream in(errFile_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string FreshPostgresDatabase() {
  const std::string url = Env("SV_TEST_PG_URL");
  if (url.empty()) return {};
  static int counter = 0;
  std::random_device rd;
  const std::string name = "festival_" + std::to_string(::getpid()) + "_" +
                           std::to_string(++counter) + "_" + std::to_string(rd() % 100000);
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    PQfinish(c);
    return {};
  }
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(c);
  if (!ok) return {};
  // postgresql://user:pw@host:port/postgres -> .../<name>
  return url.substr(0, url.rfind('/') + 1) + name;
}

// Test programs that use only the broker and the subscriber leave the
// programs' paths undefined.
#ifndef SV_METER_SIM
#define SV_METER_SIM ""
#endif
#ifndef SV_CLI
#define SV_CLI ""
#endif
#ifndef SV_HUB_DOCS
#define SV_HUB_DOCS ""
#endif

std::string MeterSimPath() {
  return SV_METER_SIM;
}
std::string CliPath() {
  return SV_CLI;
}
std::string HubDocsPath() {
  return SV_HUB_DOCS;
}

Scratch::Scratch() {
  path_ = FreshFolder("festival-");
}

Scratch::~Scratch() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace sv::test
