#include "festival/hub/HubWebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "remote/TWebServer.h"

namespace sv::festival {

namespace {

const char* ContentType(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  return "application/octet-stream";
}

void CommonHeaders(MHD_Response* r, const char* type, const char* cache) {
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, cache);
  MHD_add_response_header(r, MHD_HTTP_HEADER_SERVER, "sv2019-hub");
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, "Content-Security-Policy", "default-src 'self'");
}

}  // namespace

Result<std::pair<std::string, int>> ParseWebListen(const std::string& spec) {
  using R = Result<std::pair<std::string, int>>;
  std::string address = "127.0.0.1";
  std::string portText = spec;
  if (const std::size_t colon = spec.rfind(':'); colon != std::string::npos) {
    address = spec.substr(0, colon);
    portText = spec.substr(colon + 1);
  }
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1)
    return R::Fail("\"" + spec + "\": \"" + address + "\" is not an IPv4 address.");
  int port = -1;
  const auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (ec != std::errc() || p != portText.data() + portText.size() || port < 0 || port > 65535)
    return R::Fail("\"" + spec + "\": \"" + portText + "\" is not a TCP port (0-65535).");
  return std::make_pair(address, port);
}

struct HubWebServer::Glue {
  static MHD_Result Access(void* cls, MHD_Connection* c, const char* url, const char* method,
                           const char*, const char*, std::size_t* uploadSize, void** conCls) {
    if (*conCls == nullptr) {
      static int marker;
      *conCls = &marker;
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      *uploadSize = 0;  // bodies are not used
      return MHD_YES;
    }
    try {
      return static_cast<HubWebServer*>(cls)->Handle(c, url ? url : "", method ? method : "")
                 ? MHD_YES
                 : MHD_NO;
    } catch (...) {
      return MHD_NO;
    }
  }
  static void Started(void*, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
      const int one = 1;
      setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
  }
};

HubWebServer::HubWebServer(HubWebOptions options, std::function<std::string()> stateJson)
    : options_(std::move(options)), stateJson_(std::move(stateJson)) {}

HubWebServer::~HubWebServer() {
  Stop();
}

Status HubWebServer::Start() {
  Stop();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(options_.port));
  const std::string where = options_.address + ":" + std::to_string(options_.port);
  if (inet_pton(AF_INET, options_.address.c_str(), &addr.sin_addr) != 1)
    return Status::Fail("\"" + options_.address + "\" is not an IPv4 address.");
  daemon_ = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL,
      static_cast<std::uint16_t>(options_.port), nullptr, nullptr, &Glue::Access, this,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_CONNECTION_LIMIT,
      options_.connectionLimit, MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t{32 * 1024},
      MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_NOTIFY_CONNECTION, &Glue::Started, nullptr,
      MHD_OPTION_END);
  if (!daemon_)
    return Status::Fail("The festival page cannot listen on " + where +
                        " (port in use or address not present).");
  port_ = options_.port;
  if (const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT))
    port_ = info->port;
  return {};
}

void HubWebServer::Stop() {
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

bool HubWebServer::Handle(MHD_Connection* c, const std::string& url, const std::string& method) {
  auto send = [c](unsigned status, const std::string& body, const char* type, const char* cache) {
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return false;
    CommonHeaders(r, type, cache);
    const bool ok = MHD_queue_response(c, status, r) == MHD_YES;
    MHD_destroy_response(r);
    return ok;
  };
  if (method != "GET" && method != "HEAD") {
    MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!r) return false;
    MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const bool ok = MHD_queue_response(c, MHD_HTTP_METHOD_NOT_ALLOWED, r) == MHD_YES;
    MHD_destroy_response(r);
    return ok;
  }
  if (url == "/state.json")
    return send(MHD_HTTP_OK, stateJson_(), "application/json; charset=utf-8", "no-store");

  std::string shown;
  const std::filesystem::path file = TWebServer::ResolveDocument(options_.docs, url, shown);
  int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0)
    return send(MHD_HTTP_NOT_FOUND, "Not found\n", "text/plain; charset=utf-8", "no-store");
  MHD_Response* r = MHD_create_response_from_fd(static_cast<std::uint64_t>(st.st_size), fd);
  if (!r) {
    ::close(fd);
    return false;
  }
  CommonHeaders(r, ContentType(file), "no-cache");
  const bool ok = MHD_queue_response(c, MHD_HTTP_OK, r) == MHD_YES;
  MHD_destroy_response(r);
  return ok;
}

}  // namespace sv::festival
