/*
 * Sends HTTP/1.1 requests over a blocking IPv4 socket and splits the answers into status, headers
 * and body. Request builds the bytes, SendRaw connects on demand and writes them, and Read cuts
 * one answer out of buffer_, which Fill tops up from the socket. Bytes that follow the current
 * answer wait in buffer_ for the next Read, until a new Connect drops them. A failed send shows as
 * false and a failed read as status 0.
 */
#pragma once

// A minimal HTTP/1.1 client over one keep-alive TCP connection, for tests
// and the load benchmark: sends requests byte for byte as given.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace sv::test {

struct HttpResponse {
  int status = 0;                              // 0: no (complete) answer
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class HttpConnection {
 public:
  HttpConnection(const std::string& host, int port, int timeoutMs = 3000)
      : host_(host), port_(port), timeoutMs_(timeoutMs) {}
  ~HttpConnection() { Close(); }
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool Connect() {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    // Splitting the value keeps tv_usec below one million: 2500 ms become 2 s and 500000 µs. The
    // limit applies to a single recv or send, so an answer that trickles in may take longer in
    // total.
    timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Close();
      return false;
    }
    // Leftover bytes of the old connection would be parsed as the start of the next answer. Close
    // leaves them alone, so an answer that has already arrived can still be read after the peer
    // hangs up.
    buffer_.clear();
    return true;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Connected() const { return fd_ >= 0; }

  bool SendRaw(const std::string& bytes) {
    if (fd_ < 0 && !Connect()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      // send may accept part of a large request, so the loop goes on at done. MSG_NOSIGNAL turns a
      // write to a closed peer into an error return; SIGPIPE would end the whole test process.
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads one response; status 0 when the connection closed or timed out.
  HttpResponse Read() {
    HttpResponse r;
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return r;
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 200" is exactly 12 characters with the code at offset 9, so a shorter line leaves
    // status at 0.
    if (statusLine.size() < 12) return r;
    r.status = std::atoi(statusLine.c_str() + 9);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      std::size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      const std::string line = head.substr(pos, e - pos);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        r.headers[name] = value;
      }
      pos = e + 2;
    }
    // Without the header the text is empty and strtoul yields 0, which gives an empty body.
    const std::size_t len = std::strtoul(r.header("content-length").c_str(), nullptr, 10);
    while (buffer_.size() < len)
      if (!Fill()) {
        r.status = 0;
        return r;
      }
    r.body = buffer_.substr(0, len);
    buffer_.erase(0, len);
    if (r.header("connection") == "close") Close();
    return r;
  }

  HttpResponse Request(const std::string& method, const std::string& path,
                       const std::string& cookie = {}) {
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\n";
    if (!cookie.empty()) req += "Cookie: " + cookie + "\r\n";
    if (method == "POST") req += "Content-Length: 0\r\n";
    req += "\r\n";
    if (!SendRaw(req)) {
      // The server may have closed an idle keep-alive connection.
      if (!Connect() || !SendRaw(req)) return {};
    }
    return Read();
  }

 private:
  bool Fill() {
    if (fd_ < 0) return false;
    char buf[16384];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // Zero means the peer closed, a negative value an error or an expired timeout. Closing here
    // makes the next SendRaw reconnect.
    if (n <= 0) {
      Close();
      return false;
    }
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  std::string host_;
  int port_;
  int timeoutMs_;
  int fd_ = -1;
  std::string buffer_;
};

// The "name=value" part of a Set-Cookie header.
inline std::string CookiePair(const std::string& setCookie) {
  // Without a ';' find returns npos and the whole text is kept.
  return setCookie.substr(0, setCookie.find(';'));
}

}  // namespace sv::test
