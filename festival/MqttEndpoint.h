#pragma once

// Where an MQTT broker is and how to log in: parsed from
// mqtt://[user[:password]@]host:port or mqtts://..., with the password taken
// from a file in preference to the URL. The password never appears in any
// text this unit makes (Address, Redacted, error messages).

#include <string>

#include "platform/Result.h"

namespace sv::festival {

struct MqttEndpoint {
  bool tls = false;
  std::string host;  // without brackets for an IPv6 literal
  int port = 1883;
  std::string user;      // empty: no login
  std::string password;  // UTF-8, percent-decoded
  std::string caFile;    // CA certificate for mqtts://; empty: the system's store

  // "host:port" ("[::1]:1883" for IPv6), the broker as messages name it.
  std::string Address() const;
  // The URL with the password replaced by "***".
  std::string Redacted() const;
};

// Parses the URL. Port defaults: 1883 for mqtt, 8883 for mqtts. User and
// password may be percent-encoded. Fails naming what is wrong, never
// quoting the password.
Result<MqttEndpoint> ParseMqttUrl(const std::string& url);

// The endpoint the options give: the URL, a password file (first line,
// preferred over a password in the URL) and a CA file (only for mqtts://).
// Fails naming the file that cannot be read.
Result<MqttEndpoint> ResolveMqttEndpoint(const std::string& url, const std::string& passwordFile,
                                         const std::string& caFile);

// Reads the first line of a password file (without its line end).
Result<std::string> ReadPasswordFile(const std::string& path);

// Overwrites with '*' the password part of every argument that is a URL
// with user information (scheme://user:password@...), so that `ps` no
// longer shows it once the options are read.
void HideUrlPasswordsInArgs(int argc, char** argv);

// The password inside `url` (percent-encoded as written), or empty.
std::string UrlPasswordPart(const std::string& url);
// The URL with its password (if any) replaced by "***".
std::string RedactedUrl(const std::string& url);

}  // namespace sv::festival
