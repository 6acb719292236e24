#include "festival/MqttClient.h"

#include <mosquitto.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sv::festival {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

ConnectionFailure FailureFor(int mosqError, int savedErrno, const std::string& broker) {
  ConnectionFailure f;
  f.broker = broker;
  switch (mosqError) {
    case MOSQ_ERR_EAI:
      f.reason = FailureReason::UnknownHost;
      break;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
      f.reason = FailureReason::Tls;
      break;
    case MOSQ_ERR_ERRNO:
      f.reason = FailureReason::Unreachable;
      f.detail = std::strerror(savedErrno);
      break;
    default:
      f.reason = FailureReason::Unreachable;
      f.detail = mosquitto_strerror(mosqError);
      break;
  }
  return f;
}

ConnectionFailure RefusalFor(int connack, const std::string& broker) {
  ConnectionFailure f;
  f.broker = broker;
  switch (connack) {
    case 4:
      f.reason = FailureReason::BadCredentials;
      break;
    case 5:
      f.reason = FailureReason::NotAuthorised;
      break;
    case 2:
      f.reason = FailureReason::ClientIdRejected;
      break;
    default:
      f.reason = FailureReason::BrokerRefused;
      f.detail = mosquitto_connack_string(connack);
      break;
  }
  return f;
}

bool SameFailure(const ConnectionFailure& a, const ConnectionFailure& b) {
  return a.reason == b.reason && a.detail == b.detail && a.broker == b.broker;
}

}  // namespace

// The callbacks libmosquitto calls while this client's thread runs its
// network calls.
struct MqttClient::Glue {
  static void OnConnect(mosquitto*, void* self, int rc) {
    static_cast<MqttClient*>(self)->HandleConnect(rc);
  }
  static void OnDisconnect(mosquitto*, void* self, int rc) {
    static_cast<MqttClient*>(self)->HandleDisconnect(rc);
  }
  static void OnPublish(mosquitto*, void* self, int mid) {
    static_cast<MqttClient*>(self)->HandlePublish(mid);
  }
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    static_cast<MqttClient*>(self)->HandleMessage(m);
  }
};

class MqttClient::Link final : public MqttLink {
 public:
  explicit Link(MqttClient& c) : c_(c) {}
  bool Publish(const std::string& topic, const std::string& payload, int qos, bool retain,
               int* mid) override {
    if (!c_.mosq_ || !c_.connected_) return false;
    int id = 0;
    const int rc = mosquitto_publish(c_.mosq_, &id, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) return false;
    if (qos > 0) c_.unacked_.insert(id);
    if (mid) *mid = id;
    return true;
  }
  bool Subscribe(const std::string& pattern, int qos) override {
    if (!c_.mosq_ || !c_.connected_) return false;
    return mosquitto_subscribe(c_.mosq_, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
  }
  std::size_t Unacknowledged() const override { return c_.unacked_.size(); }

 private:
  MqttClient& c_;
};

MqttClient::MqttClient(MqttClientOptions options, MqttHandler& handler)
    : options_(std::move(options)), handler_(handler), pause_(options_.firstPause) {
  InitLibrary();
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state_.broker = options_.endpoint.Address();
}

MqttClient::~MqttClient() {
  Stop(milliseconds(0));
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void MqttClient::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  SetState(ConnectionKind::Connecting);
  thread_ = std::thread([this] {
    // Named, so that its share of the processor can be told apart (top -H,
    // /proc/<pid>/task/*/comm).
    pthread_setname_np(pthread_self(), "sv-mqtt");
    Run();
  });
}

void MqttClient::Stop(milliseconds grace, std::function<void(MqttLink&)> farewell) {
  if (!thread_.joinable()) return;
  grace_ = grace;
  farewell_ = std::move(farewell);
  stop_ = true;
  Wake();
  thread_.join();
  SetState(ConnectionKind::Off);
}

void MqttClient::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  ssize_t n = ::write(wakeFd_, &one, sizeof one);
  (void)n;
}

ConnectionState MqttClient::State() const {
  std::lock_guard lock(stateMutex_);
  return state_;
}

void MqttClient::SetState(ConnectionKind kind) {
  std::lock_guard lock(stateMutex_);
  if (state_.kind != kind) {
    state_.kind = kind;
    state_.since = Now();
  }
  if (kind == ConnectionKind::Connected) state_.hasFailure = false;
}

void MqttClient::Failed(const ConnectionFailure& f) {
  {
    std::lock_guard lock(stateMutex_);
    state_.hasFailure = true;
    state_.lastFailure = f;
  }
  if (!reported_ || !SameFailure(*reported_, f)) {
    reported_ = f;
    handler_.OnFailure(f);
  }
}

bool MqttClient::BeginConnect() {
  const MqttEndpoint& e = options_.endpoint;
  mosq_ = mosquitto_new(options_.clientId.empty() ? nullptr : options_.clientId.c_str(),
                        options_.cleanSession, this);
  if (!mosq_) {
    Failed(ConnectionFailure{FailureReason::Unreachable, e.Address(), "out of memory"});
    return false;
  }
  mosquitto_connect_callback_set(mosq_, &Glue::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &Glue::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &Glue::OnPublish);
  mosquitto_message_callback_set(mosq_, &Glue::OnMessage);
  mosquitto_max_inflight_messages_set(mosq_, options_.maxInflight);
  if (!e.user.empty())
    mosquitto_username_pw_set(mosq_, e.user.c_str(),
                              e.password.empty() ? nullptr : e.password.c_str());
  if (options_.will) {
    const MqttWill& w = *options_.will;
    mosquitto_will_set(mosq_, w.topic.c_str(), static_cast<int>(w.payload.size()), w.payload.data(),
                       w.qos, w.retain);
  }
  if (e.tls) {
    const int rc =
        mosquitto_tls_set(mosq_, e.caFile.empty() ? nullptr : e.caFile.c_str(),
                          e.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      Failed(ConnectionFailure{FailureReason::Tls, e.Address(), mosquitto_strerror(rc)});
      CloseConnection();
      return false;
    }
  }
  connected_ = false;
  justConnected_ = false;
  lost_ = false;
  refusedCode_ = 0;
  unacked_.clear();
  attemptStart_ = Clock::now();
  errno = 0;
  const int rc = mosquitto_connect_async(mosq_, e.host.c_str(), e.port, options_.keepaliveSeconds);
  const int saved = errno;
  if (rc != MOSQ_ERR_SUCCESS) {
    Failed(FailureFor(rc, saved, e.Address()));
    CloseConnection();
    return false;
  }
  return true;
}

void MqttClient::CloseConnection() {
  if (mosq_) {
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
  }
  const bool was = connected_;
  connected_ = false;
  unacked_.clear();
  if (was || everConnected_) SetState(ConnectionKind::Reconnecting);
  handler_.OnDisconnected();
}

void MqttClient::ScheduleRetry() {
  nextAttempt_ = Clock::now() + pause_;
  pause_ = std::min(pause_ * 2, options_.maxPause);
}

void MqttClient::HandleConnect(int rc) {
  if (rc != 0) {
    refusedCode_ = rc;
    Failed(RefusalFor(rc, options_.endpoint.Address()));
    return;
  }
  connected_ = true;
  everConnected_ = true;
  reported_.reset();
  pause_ = options_.firstPause;
  SetState(ConnectionKind::Connected);
  // The handler publishes and subscribes from the loop, not from inside the
  // library's callback (which holds the library's own locks).
  justConnected_ = true;
}

void MqttClient::HandleDisconnect(int /*rc*/) {
  lost_ = true;
}

void MqttClient::HandlePublish(int mid) {
  unacked_.erase(mid);
  handler_.OnPublished(mid);
}

void MqttClient::HandleMessage(const mosquitto_message* m) {
  if (!m || !m->topic) return;
  handler_.OnMessage(m->topic,
                     std::string_view(static_cast<const char*>(m->payload),
                                      static_cast<std::size_t>(std::max(0, m->payloadlen))),
                     m->retain);
}

void MqttClient::WaitFor(milliseconds timeout, int sock, bool wantWrite, short& revents) {
  pollfd fds[2];
  fds[0] = {wakeFd_, POLLIN, 0};
  nfds_t n = 1;
  if (sock >= 0) {
    fds[1] = {sock, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    n = 2;
  }
  const int r = ::poll(fds, n, static_cast<int>(std::max<milliseconds::rep>(0, timeout.count())));
  revents = 0;
  if (r <= 0) return;
  if (fds[0].revents & POLLIN) {
    std::uint64_t v = 0;
    ssize_t k = ::read(wakeFd_, &v, sizeof v);
    (void)k;
  }
  if (n == 2) revents = fds[1].revents;
}

void MqttClient::Farewell() {
  Link link(*this);
  const auto end = Clock::now() + grace_;
  // Runs the network until `done` holds, the connection ends or the grace
  // is over.
  auto spin = [&](bool pump, auto done) {
    while (mosq_ && connected_ && !lost_ && !done() && Clock::now() < end) {
      if (pump) handler_.OnPump(link);
      short rev = 0;
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      WaitFor(std::clamp(left, milliseconds(0), milliseconds(50)), mosquitto_socket(mosq_),
              mosquitto_want_write(mosq_), rev);
      int rc = MOSQ_ERR_SUCCESS;
      if (rev & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq_, 1);
      if (rc == MOSQ_ERR_SUCCESS && mosq_ && mosquitto_want_write(mosq_))
        rc = mosquitto_loop_write(mosq_, 1);
      if (rc != MOSQ_ERR_SUCCESS) break;
    }
  };
  // What is still queued goes first, while the grace lasts; the farewell
  // is the last message.
  spin(true, [&] { return unacked_.empty() && !handler_.HasUnsent(); });
  if (farewell_ && mosq_ && connected_ && !lost_) farewell_(link);
  spin(false, [&] { return unacked_.empty(); });
  if (mosq_ && connected_ && !lost_) {
    mosquitto_disconnect(mosq_);
    // The DISCONNECT must leave before the socket closes, or the broker
    // takes the close for a lost client and publishes the will.
    const auto flushEnd = Clock::now() + milliseconds(500);
    while (mosq_ && mosquitto_want_write(mosq_) && Clock::now() < flushEnd) {
      if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
      short rev = 0;
      WaitFor(milliseconds(10), mosquitto_socket(mosq_), true, rev);
    }
  }
}

void MqttClient::Run() {
  for (;;) {
    handler_.OnWork();
    if (stop_) {
      // What the caller handed over just before the stop goes to disk too.
      handler_.OnWork();
      if (mosq_ && connected_ && !lost_ && grace_.count() >= 0) Farewell();
      if (mosq_) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
      }
      connected_ = false;
      return;
    }
    const auto now = Clock::now();
    if (!mosq_) {
      if (now < nextAttempt_) {
        short rev = 0;
        const auto wait = std::chrono::duration_cast<milliseconds>(nextAttempt_ - now);
        WaitFor(std::min(wait, handler_.NextDue()), -1, false, rev);
        continue;
      }
      if (!BeginConnect()) ScheduleRetry();
      continue;
    }
    if (connected_) {
      Link link(*this);
      handler_.OnPump(link);
    }
    milliseconds timeout = std::min(handler_.NextDue(), milliseconds(1000));
    if (!connected_) {
      const auto left = std::chrono::duration_cast<milliseconds>(
          attemptStart_ + options_.connectTimeout - Clock::now());
      timeout = std::min(timeout, std::max(left, milliseconds(0)));
    }
    short rev = 0;
    WaitFor(timeout, mosquitto_socket(mosq_), mosquitto_want_write(mosq_), rev);
    int rc = MOSQ_ERR_SUCCESS;
    int saved = 0;
    if (rev & (POLLIN | POLLHUP | POLLERR)) {
      errno = 0;
      rc = mosquitto_loop_read(mosq_, 1);
      saved = errno;
    }
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq_)) {
      errno = 0;
      rc = mosquitto_loop_write(mosq_, 1);
      saved = errno;
    }
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
    if (rc == MOSQ_ERR_SUCCESS && justConnected_ && connected_ && !lost_) {
      justConnected_ = false;
      Link link(*this);
      handler_.OnConnected(link);
      continue;  // what it queued is written at once
    }
    if (rc != MOSQ_ERR_SUCCESS || lost_) {
      if (refusedCode_ == 0) {
        if (connected_) {
          Failed(ConnectionFailure{FailureReason::Lost, options_.endpoint.Address(), ""});
        } else {
          Failed(FailureFor(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc, saved,
                            options_.endpoint.Address()));
        }
      }
      CloseConnection();
      ScheduleRetry();
      continue;
    }
    if (!connected_ && Clock::now() - attemptStart_ >= options_.connectTimeout) {
      Failed(ConnectionFailure{FailureReason::NoAnswer, options_.endpoint.Address(), ""});
      CloseConnection();
      ScheduleRetry();
    }
  }
}

}  // namespace sv::festival
