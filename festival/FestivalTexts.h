#pragma once

// The festival view's texts for the operator, in German and English: the
// connection state for the status bar and the meter's page, what went wrong
// with the broker (always naming it as host:port, never the password), and
// the event when the queue of unsent messages overflows.

#include <cstdint>
#include <string>

#include "platform/TDateTime.h"

namespace sv::festival {

// Why a connection attempt failed or a connection ended.
enum class FailureReason {
  UnknownHost,       // the host name cannot be resolved
  Unreachable,       // nothing listens there, or the network is down (detail: the system's reason)
  NoAnswer,          // no answer to the connect within the time allowed
  BadCredentials,    // the broker refused the user name or password
  NotAuthorised,     // the broker refused the login
  ClientIdRejected,  // the broker refused the client id
  BrokerRefused,     // any other refusal (detail: the broker's reason)
  Tls,               // the TLS handshake failed (detail: the library's reason)
  Lost,              // an established connection ended
};

struct ConnectionFailure {
  FailureReason reason = FailureReason::Unreachable;
  std::string broker;  // host:port
  std::string detail;  // extra words (English, from the system), may be empty

  // A refusal by the broker or an unknown host: the settings are wrong and
  // retrying alone will not help.
  bool Refused() const;
};

enum class ConnectionKind {
  Off,         // not started, or stopped
  Connecting,  // started, never connected yet
  Connected,
  Reconnecting,  // the connection was lost and is being made again
};

struct ConnectionState {
  ConnectionKind kind = ConnectionKind::Off;
  TDateTime since = 0;  // local time the current kind began
  std::string broker;   // host:port
  // The last failure since the last successful connect; reason Lost with an
  // empty broker when there was none.
  bool hasFailure = false;
  ConnectionFailure lastFailure;
};

// One line naming the broker and what is wrong, e.g. "The MQTT broker
// 127.0.0.1:1883 refused the connection: wrong user name or password."
std::string FailureText(const ConnectionFailure& f, int language);

// "Festival view: connected" / "Festival view: reconnecting since 20:14"
// ("Festivalansicht: verbunden" / "Festivalansicht: neue Verbindung seit
// 20:14"); "Festival view: off" when off.
std::string ConnectionStateText(const ConnectionState& s, int language);

// The event when the bound of the queue forced the oldest messages out.
std::string QueueDropText(std::uint64_t messages, int language);

}  // namespace sv::festival
