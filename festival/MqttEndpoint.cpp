#include "festival/MqttEndpoint.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>

namespace sv::festival {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The offset and length of the password inside a URL with user information,
// or npos when it has none.
struct Span {
  std::size_t pos = std::string::npos;
  std::size_t len = 0;
};

Span PasswordSpan(const std::string& url) {
  // Any scheme: a URL with a mistyped scheme must not show its password
  // in the message that says so.
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const std::size_t start = scheme + 3;
  // A password may hold an unencoded '@' or '/': the last '@' ends it.
  const std::size_t at = url.rfind('@');
  if (at == std::string::npos || at < start) return {};
  const std::size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return {};
  return {colon + 1, at - colon - 1};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool PercentDecode(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexValue(in[i + 1]);
    const int lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool ValidHostName(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  return std::all_of(h.begin(), h.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
  });
}

}  // namespace

std::string MqttEndpoint::Address() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string MqttEndpoint::Redacted() const {
  std::string s = tls ? "mqtts://" : "mqtt://";
  if (!user.empty()) s += user + (password.empty() ? "" : ":***") + "@";
  return s + Address();
}

std::string UrlPasswordPart(const std::string& url) {
  const Span s = PasswordSpan(url);
  return s.pos == std::string::npos ? std::string() : url.substr(s.pos, s.len);
}

std::string RedactedUrl(const std::string& url) {
  std::string shown = url;
  if (const Span s = PasswordSpan(url); s.pos != std::string::npos)
    shown.replace(s.pos, s.len, "***");
  return shown;
}

Result<MqttEndpoint> ParseMqttUrl(const std::string& url) {
  const std::string shown = RedactedUrl(url);
  auto fail = [&shown](const std::string& what) {
    return Result<MqttEndpoint>::Fail("The MQTT URL \"" + shown + "\" " + what +
                                      " (expected mqtt://[user[:password]@]host:port or "
                                      "mqtts://...).");
  };
  MqttEndpoint e;
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return fail("has no scheme");
  const std::string name = Lower(url.substr(0, scheme));
  if (name == "mqtts") {
    e.tls = true;
    e.port = 8883;
  } else if (name != "mqtt") {
    return fail("has the scheme \"" + name + "\", not mqtt or mqtts");
  }
  std::string rest = url.substr(scheme + 3);
  if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
    const std::string info = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const std::size_t colon = info.find(':');
    const std::string rawUser = info.substr(0, colon);
    if (!PercentDecode(rawUser, e.user)) return fail("has a malformed %-escape in the user name");
    if (e.user.empty()) return fail("has an empty user name");
    if (colon != std::string::npos && !PercentDecode(info.substr(colon + 1), e.password))
      return fail("has a malformed %-escape in the password");
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find('/') != std::string::npos) return fail("has a path after the port");
  std::string portText;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return fail("has an unclosed [ in the host");
    e.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("has text after the host");
      portText = after.substr(1);
    }
    if (e.host.empty() || !std::all_of(e.host.begin(), e.host.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        }))
      return fail("has a malformed IPv6 address");
  } else {
    const std::size_t colon = rest.rfind(':');
    e.host = rest.substr(0, colon);
    if (colon != std::string::npos) portText = rest.substr(colon + 1);
    if (!ValidHostName(e.host)) return fail("has no valid host name");
  }
  if (!portText.empty() || rest.find(':') != std::string::npos) {
    int port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
      return fail("has no valid port (1-65535)");
    e.port = port;
  }
  return e;
}

Result<std::string> ReadPasswordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Result<std::string>::Fail("The password file \"" + path +
                                     "\" cannot be read: " + std::strerror(errno) + ".");
  }
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty())
    return Result<std::string>::Fail("The password file \"" + path +
                                     "\" is empty; its first line is the password.");
  return line;
}

Result<MqttEndpoint> ResolveMqttEndpoint(const std::string& url, const std::string& passwordFile,
                                         const std::string& caFile) {
  auto e = ParseMqttUrl(url);
  if (!e) return e;
  if (!passwordFile.empty()) {
    auto pw = ReadPasswordFile(passwordFile);
    if (!pw) return Result<MqttEndpoint>::Fail(pw.error());
    if (e->user.empty())
      return Result<MqttEndpoint>::Fail("A password file is given but the MQTT URL \"" +
                                        e->Redacted() + "\" names no user.");
    e->password = *pw;
  }
  if (!caFile.empty()) {
    if (!e->tls)
      return Result<MqttEndpoint>::Fail("A CA file is given but the MQTT URL \"" + e->Redacted() +
                                        "\" is not mqtts://.");
    std::ifstream in(caFile);
    if (!in)
      return Result<MqttEndpoint>::Fail("The CA file \"" + caFile +
                                        "\" cannot be read: " + std::strerror(errno) + ".");
    e->caFile = caFile;
  }
  return e;
}

void HideUrlPasswordsInArgs(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string arg = argv[i];
    // "--mqtt=URL" as well as "URL".
    const std::size_t eq = arg.find('=');
    const std::size_t base = (eq != std::string::npos && arg.rfind("--", 0) == 0) ? eq + 1 : 0;
    const Span s = PasswordSpan(arg.substr(base));
    if (s.pos == std::string::npos) continue;
    std::memset(argv[i] + base + s.pos, '*', s.len);
  }
}

}  // namespace sv::festival
