#include "remote/TWebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "texts/LangText.h"

namespace sv {

namespace {

// The charset named here must match the bytes sent, which is why texts built from UTF-8 go through
// Utf8ToLatin1 first.
constexpr const char* kTextType = "text/html; charset=ISO-8859-1";
constexpr const char* kPlainType = "text/plain; charset=ISO-8859-1";
constexpr const char* kServerSoftware = "Sonvera";
// Refused clients keep their session while they poll; the table is bounded
// so that clients refusing cookies cannot grow it without end.
constexpr std::size_t kMaxTrackedSessions = 4096;

std::string Upper(std::string s) {
  // toupper is undefined for negative values, so a char above 0x7F has to be widened as unsigned.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) {
  // Searching backwards from position 0 can match only at the start, so the rest of the string is
  // not scanned.
  return s.rfind(prefix, 0) == 0;
}

// Turns 16 random bytes into 32 hex digits. Returns an empty string when the random source fails,
// and TouchSession then refuses the client.
std::string NewSessionId() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until the buffer is full.
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return {};
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : raw) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

// Works in a single pass over the input, so the ampersands it writes are not escaped again: "<b>"
// becomes "&lt;b&gt;". Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// nearbyint follows the current rounding mode, which by default takes ties to the even neighbour:
// 92.5 gives 92 and 93.5 gives 94.
long long RoundHalfEven(double v) {
  return static_cast<long long>(std::nearbyint(v));
}

}  // namespace

// Converts without ever failing. Code points up to U+00FF become one byte, and each valid
// character above that becomes one '?'. For example C3 B6 gives (0x03 << 6) | 0x36 = 0xF6, while
// the euro sign, U+20AC, gives '?'.
std::string Utf8ToLatin1(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // len stays 0 for a byte that cannot start a sequence, such as a stray continuation byte, and
    // that sends it to the error branch.
    int len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    }
    // The length is checked before the continuation bytes are read, so a sequence cut off at the
    // end of the text is not read past its end.
    bool ok = len > 0 && i + len <= in.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the one bad byte is skipped, so decoding can pick up again at the next byte and a valid
    // character right after it is kept.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// ---------------------------------------------------------------- replies

std::string TWebServer::BuildStatusLine(const TWebDisplayState& s) {
  // The field order is the protocol: eight value counters, the measuring state, eight colours,
  // eight label counters, the block count and the info word. The last of these 27 fields has no
  // trailing semicolon; the calibration fields bring their own leading one.
  std::string body;
  body.reserve(96);
  auto add = [&body](long long v) {
    body += std::to_string(v);
    body += ';';
  };
  for (std::uint32_t v : s.fields.aStatusWert) add(v);
  add(s.statusMessung);
  for (int v : s.fields.aStatusColor) add(v);
  for (std::uint32_t v : s.fields.aStatusLabel) add(v);
  add(s.numBlocks);
  body += std::to_string(s.statusInfo);
  if (s.statusMessung == 5 && s.calibration.open) {
    const TWebCalibration& c = s.calibration;
    body += ';' + std::to_string(c.kalStatus);
    // The crest value travels as an integer in tenths: 3.2 is sent as 32.
    body += ';' + std::to_string(RoundHalfEven(c.crest * 10.0));
    body += ';' + std::to_string(RoundHalfEven(c.maxDb));
    body += ';' + std::to_string(c.proz);
    body += ';' + std::to_string(c.micId);
    if (c.kalStatus == 4 || c.kalStatus == 5) body += ';' + Utf8ToLatin1(c.infoText);
  }
  // The number in front counts the bytes after its own semicolon. With 27 single-digit fields the
  // body has 26 * 2 + 1 = 53 bytes, so the line starts with "53;".
  return std::to_string(body.size()) + ";" + body;
}

std::string TWebServer::BuildRulesText(const TWebDisplayState& s) {
  auto field = [](std::string t) {
    for (char& c : t)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return t;
  };
  std::string out = field(s.allowanceCaption);
  for (const TWebRuleRow& r : s.rules) {
    out += '\n';
    out += field(r.rule) + '\t' + field(r.criterion) + '\t' + field(r.value) + '\t' +
           field(r.unit) + '\t' + field(r.remaining) + '\t' + std::to_string(r.color);
  }
  return out;
}

std::string TWebServer::AnswerPost(const std::string& document, const TWebDisplayFeed& feed,
                                   TWebCommands& commands) {
  const std::string doc = Upper(document);
  std::string reply;
  enum { kNone, kStartPink, kStopPink, kPeakReset } command = kNone;
  int kalCode = 0;

  feed.Read([&](const TWebDisplayState& s) {
    auto slotOf = [&doc]() {
      const char last = doc.empty() ? '\0' : doc.back();
      return (last >= '0' && last <= '9') ? last - '0' : 0;
    };
    if (StartsWith(doc, "/GETWERT")) {
      const int slot = slotOf();
      reply = slot < 8 ? s.fields.aFeldWert[slot] : "Invalid Wert Request: " + std::to_string(slot);
    }
    if (StartsWith(doc, "/GETLABEL")) {
      const int slot = slotOf();
      reply =
          slot < 8 ? s.fields.aFeldLabel[slot] : "Invalid Label Request: " + std::to_string(slot);
    }
    if (StartsWith(doc, "/STARTPINK") && s.statusMessung == 1) command = kStartPink;
    if (StartsWith(doc, "/STOPPINK") && s.statusMessung == 4) command = kStopPink;
    if (StartsWith(doc, "/PEAKRESET") && (s.statusMessung == 1 || s.statusMessung == 4) &&
        s.isFindPeak)
      command = kPeakReset;
    if (StartsWith(doc, "/GETHEADER")) reply = s.veranstaltung;
    if (StartsWith(doc, "/GETCHAIN")) reply = s.chainHead;
    if (doc == "/GETRULES") reply = BuildRulesText(s);
    if (doc == "/GETFESTIVAL") reply = s.festival;
    if (doc == "/GETFESTIVALDE") reply = s.festivalDe;
    if (doc == "/GETSTATUS") {
      reply.clear();
      return;  // built below from the same view
    }
    const bool kalAllowed = s.calibration.open && s.calibration.ipEnabled;
    if (StartsWith(doc, "/KALNEXT") && kalAllowed) kalCode = kCmdKalNext;
    if (StartsWith(doc, "/KALCANCEL") && kalAllowed) kalCode = kCmdKalCancel;
    if (StartsWith(doc, "/KALREPEAT") && kalAllowed) kalCode = kCmdKalRepeat;
  });
  if (doc == "/GETSTATUS") {
    // Latin-1 already, and must not be converted twice.
    std::string line = feed.Read([](const TWebDisplayState& s) { return BuildStatusLine(s); });
    return line.empty() ? "---" : line;
  }
  switch (command) {
    case kStartPink:
      commands.StartPinkNoise();
      break;
    case kStopPink:
      commands.StopPinkNoise();
      break;
    case kPeakReset:
      commands.PeakReset();
      break;
    case kNone:
      break;
  }
  if (kalCode != 0) commands.CalibrationCommand(kalCode);
  return reply.empty() ? "---" : Utf8ToLatin1(reply);
}

// The German text spells its umlauts as UTF-8 bytes, which the conversion at the end turns into
// single Latin-1 bytes. Every language other than German gets the English text.
std::string TWebServer::RefusalPage(int language, int maxSessions) {
  const std::string n = std::to_string(maxSessions);
  std::string text;
  if (language == kLangGerman) {
    text =
        "<h2>Leider ist keine Anzeige m\xC3\xB6glich</h2><br>Zuviele Clientverbindungen. Diese "
        "<b>Sonvera</b>\r\nVersion unterst\xC3\xBCtzt nur " +
        n + " gleichzeitig aktive Clients.";
  } else {
    text =
        "<h2>SORRY - No Display Possible</h2><br>There are too many clients connected.<br>"
        "This version of <b>Sonvera</b> supports only " +
        n + " clients at a time.";
  }
  return Utf8ToLatin1(
      "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sonvera webinterface 1.0</title>"
      "</head><body><div align=\"center\">" +
      text + "</align></body></html>");
}

// Maps a requested name to a real file below htmlDocs and returns an empty path for anything else.
// shownPath is set before the first check, so the caller can name the document even when nothing
// was found.
std::filesystem::path TWebServer::ResolveDocument(const std::filesystem::path& htmlDocs,
                                                  const std::string& document,
                                                  std::string& shownPath) {
  namespace fs = std::filesystem;
  std::string rel = document;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (rel == "/") rel = "/index.html";
  if (rel.empty() || rel.front() != '/') rel.insert(rel.begin(), '/');
  shownPath = htmlDocs.string() + rel;

  std::error_code ec;
  // The root is made canonical too, because the comparison further down works on path text and
  // needs both sides free of links.
  const fs::path root = fs::canonical(htmlDocs, ec);
  if (ec) return {};
  // Every part is taken as a name below the root; "." and ".." are not
  // names, so a document that uses them never leaves the folder by them.
  fs::path candidate = root;
  std::size_t pos = 0;
  while (pos <= rel.size()) {
    const std::size_t next = rel.find('/', pos);
    const std::string part =
        rel.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    if (part == "." || part == "..") return {};
    // Empty parts are skipped, so "/a//b" means the same as "/a/b". An empty part also stands
    // before the leading slash.
    if (!part.empty()) candidate /= part;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  // Symbolic links inside may not lead outside.
  const fs::path real = fs::canonical(candidate, ec);
  if (ec) return {};
  // A target outside the root gives a relative path that starts with "..". The root itself gives
  // "." and is turned away by the regular-file test.
  const fs::path inside = real.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return {};
  if (!fs::is_regular_file(real, ec)) return {};
  return real;
}

// ---------------------------------------------------------------- server

struct TWebServerGlue {
  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* /*version*/, const char* /*upload_data*/,
                           std::size_t* upload_data_size, void** con_cls) {
    // First call: headers only. Bodies are not used; they are read and dropped.
    if (*con_cls == nullptr) {
      // Only the address of marker matters: it is a non-null tag showing that this request has
      // been seen before. All requests can share it since nothing is stored in it.
      static int marker;
      *con_cls = &marker;
      return MHD_YES;
    }
    // Setting the size to 0 tells the library that the chunk was consumed. The reply is queued in
    // the later call that arrives with size 0.
    if (*upload_data_size != 0) {
      *upload_data_size = 0;
      return MHD_YES;
    }
    auto* self = static_cast<TWebServer*>(cls);
    // The caller is a C library, so no exception may leave this function.
    try {
      return self->Handle(connection, url ? url : "", method ? method : "") ? MHD_YES : MHD_NO;
    } catch (...) {
      return MHD_NO;  // ends this request silently
    }
  }

  static void Notify(void* /*cls*/, MHD_Connection* connection, void** /*socket_context*/,
                     MHD_ConnectionNotificationCode toe) {
    // The library also calls this when a connection closes, and then there is nothing to set.
    if (toe != MHD_CONNECTION_NOTIFY_STARTED) return;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    // Each keep-alive reply must leave at once, not wait for the next ACK.
    const int one = 1;
    setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
};

TWebServer::TWebServer(TWebDisplayFeed& feed, MainCommandPoster& poster, TWebCommands& commands,
                       TWebServerOptions options)
    : feed_(feed), poster_(poster), commands_(commands), options_(std::move(options)) {}

TWebServer::~TWebServer() {
  Deactivate();
}

bool TWebServer::Active() const {
  return !daemons_.empty();
}

int TWebServer::BoundPort() const {
  return boundPort_;
}

// Starts all addresses or none: if one fails, the daemons already running are stopped again. A
// running server is taken down first, so its sessions end even when the new addresses or port turn
// out to be unusable.
Status TWebServer::Activate(const std::vector<std::string>& addresses, int port) {
  Deactivate();
  if (addresses.empty()) return Status::Fail("No network address is selected for the web server.");
  if (port < 0 || port > 65535)
    return Status::Fail("Port " + std::to_string(port) + " is not a valid TCP port.");
  int bound = port;
  for (const std::string& a : addresses) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(bound));
    if (inet_pton(AF_INET, a.c_str(), &addr.sin_addr) != 1) {
      StopDaemons();
      return Status::Fail("\"" + a + "\" is not an IPv4 address.");
    }
    // No MHD_OPTION_LISTENING_ADDRESS_REUSE: left out, the library sets
    // SO_REUSEADDR alone, so the connections this server closed itself (in
    // TIME_WAIT) do not keep a restart off its port, while a second server
    // still cannot bind it. 0 would clear SO_REUSEADDR, 1 add SO_REUSEPORT,
    // which lets a second server share the port.
    MHD_Daemon* d = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL,
        static_cast<std::uint16_t>(bound), nullptr, nullptr, &TWebServerGlue::Access, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_CONNECTION_LIMIT,
        options_.connectionLimit, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        options_.connectionMemoryLimit, MHD_OPTION_CONNECTION_TIMEOUT,
        options_.connectionIdleSeconds, MHD_OPTION_NOTIFY_CONNECTION, &TWebServerGlue::Notify,
        nullptr, MHD_OPTION_END);
    if (d == nullptr) {
      StopDaemons();
      return Status::Fail("The web server cannot listen on " + a + ":" + std::to_string(bound) +
                          " (port in use or address not present).");
    }
    // With port 0 the system picks a port for the first address, and the remaining addresses are
    // then bound to that same number. All of them share the single boundPort_.
    if (bound == 0) {
      const MHD_DaemonInfo* info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT);
      if (info) bound = info->port;
    }
    daemons_.push_back(d);
  }
  boundPort_ = bound;
  {
    // Deactivate has left the flag set, and a sweeper started with it would end at once.
    std::lock_guard lock(sweepMutex_);
    sweepStop_ = false;
  }
  sweeper_ = std::thread([this] { SweepLoop(); });
  return {};
}

void TWebServer::StopDaemons() {
  for (MHD_Daemon* d : daemons_) MHD_stop_daemon(d);
  daemons_.clear();
}

// The order matters: first the sweeper ends, then the daemons, and only then are the sessions
// removed, when no thread is left that could add or touch one. It can be called repeatedly or
// before any start.
void TWebServer::Deactivate() {
  {
    std::lock_guard lock(sweepMutex_);
    sweepStop_ = true;
  }
  sweepCv_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
  // sessionMutex_ must not be held here: stopping a daemon waits for its connection threads, and
  // one of them may be waiting for that mutex in TouchSession.
  StopDaemons();
  boundPort_ = 0;
  // Every ending session runs the session-end handling.
  std::lock_guard lock(sessionMutex_);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    bool post = false;
    // EndSessionLocked erases the entry, so the successor has to be fetched beforehand. Erasing
    // from an unordered_map leaves the other iterators valid.
    auto next = std::next(it);
    EndSessionLocked(it, post);
    if (post) poster_.Post(kCmdUpdateServerInfo, 1);
    it = next;
  }
  sessions_.clear();
  webSessions_.clear();
}

std::vector<TWebSession> TWebServer::WebSessions() const {
  std::lock_guard lock(sessionMutex_);
  return webSessions_;
}

// The caller must hold sessionMutex_, and `it` is invalid afterwards. postUpdate is only ever
// raised, so the caller sets it to false first. Refused sessions are not in webSessions_ and end
// without a notice.
void TWebServer::EndSessionLocked(std::unordered_map<std::string, SessionEntry>::iterator it,
                                  bool& postUpdate) {
  if (it->second.admitted) {
    auto w = std::find_if(webSessions_.begin(), webSessions_.end(),
                          [&](const TWebSession& s) { return s.sessionID == it->first; });
    if (w != webSessions_.end()) {
      webSessions_.erase(w);
      postUpdate = true;
    }
  }
  sessions_.erase(it);
}

void TWebServer::SweepLoop() {
  // A tenth of the timeout, kept between 10 and 250 ms: a timeout of 1 s is swept every 100 ms,
  // one of 60 s every 250 ms.
  const auto period = std::clamp(options_.sessionTimeout / 10, std::chrono::milliseconds(10),
                                 std::chrono::milliseconds(250));
  std::unique_lock lock(sweepMutex_);
  while (!sweepStop_) {
    // The wait gives up sweepMutex_ while sleeping, and the predicate also catches a stop that was
    // set before the wait began. Deactivate therefore does not have to sit out a full period.
    if (sweepCv_.wait_for(lock, period, [this] { return sweepStop_; })) break;
    const auto now = std::chrono::steady_clock::now();
    int posts = 0;
    {
      std::lock_guard sl(sessionMutex_);
      for (auto it = sessions_.begin(); it != sessions_.end();) {
        auto next = std::next(it);
        if (now - it->second.last >= options_.sessionTimeout) {
          bool post = false;
          EndSessionLocked(it, post);
          posts += post ? 1 : 0;
        }
        it = next;
      }
    }
    // The notices are counted under the lock and posted after sessionMutex_ is released, so
    // request threads do not wait for them.
    for (int i = 0; i < posts; ++i) poster_.Post(kCmdUpdateServerInfo, 1);
  }
}

// Returns whether the client may see the display, and fills newCookie only when a new session was
// started. Lookup, expiry and admission happen under one lock, so two clients arriving together
// cannot both take the last place.
bool TWebServer::TouchSession(const std::string& presented, const std::string& remote,
                              std::string& newCookie) {
  const auto now = std::chrono::steady_clock::now();
  bool admittedNew = false;
  bool admitted = false;
  {
    std::lock_guard lock(sessionMutex_);
    auto it = presented.empty() ? sessions_.end() : sessions_.find(presented);
    if (it != sessions_.end() && now - it->second.last < options_.sessionTimeout) {
      it->second.last = now;
      // The decision made at the start holds for the whole session. Each request renews the time,
      // so a refused client that keeps polling stays refused even when a place becomes free.
      return it->second.admitted;
    }
    if (it != sessions_.end()) {
      // Expired but not swept yet: it ends now, and a new one starts.
      bool post = false;
      EndSessionLocked(it, post);
      if (post) poster_.Post(kCmdUpdateServerInfo, 1);
    }
    // Drops the refused session that has been idle longest. Admitted sessions are passed over, so
    // a flood of new clients cannot push out a working display.
    if (sessions_.size() >= kMaxTrackedSessions) {
      auto oldest = sessions_.end();
      for (auto j = sessions_.begin(); j != sessions_.end(); ++j)
        if (!j->second.admitted &&
            (oldest == sessions_.end() || j->second.last < oldest->second.last))
          oldest = j;
      if (oldest != sessions_.end()) sessions_.erase(oldest);
    }
    const std::string id = NewSessionId();
    if (id.empty()) return false;
    SessionEntry e;
    e.last = now;
    // With maxWebSessions at 2, the third client still gets an entry and a cookie, but with
    // admitted left false and no row in webSessions_.
    if (static_cast<int>(webSessions_.size()) < options_.maxWebSessions) {
      e.admitted = true;
      TWebSession w;
      w.ipAddress = remote;
      w.connected = Now();
      w.sessionID = id;
      w.clientId = id;
      w.clientMode = 1;
      webSessions_.push_back(std::move(w));
      admittedNew = true;
    }
    admitted = e.admitted;
    sessions_.emplace(id, e);
    // The cookie carries no lifetime of its own; the session ends on the server when it has been
    // idle for sessionTimeout.
    newCookie = options_.cookieName + "=" + id + "; Path=/; HttpOnly; SameSite=Strict";
  }
  if (admittedNew) poster_.Post(kCmdUpdateServerInfo, 1);
  return admitted;
}

int TWebServer::Handle(MHD_Connection* connection, const std::string& url,
                       const std::string& method) {
  const bool isGet = method == "GET" || method == "HEAD";
  const bool isPost = method == "POST";
  auto send = [connection](unsigned status, std::string body, const char* type, const char* server,
                           const std::string& cookie) {
    // The library has to copy the body, because the string is gone when this lambda returns,
    // possibly before the reply is sent.
    MHD_Response* r =
        MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    if (r == nullptr) return false;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(r, MHD_HTTP_HEADER_SERVER, server);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (!cookie.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_SET_COOKIE, cookie.c_str());
    const bool ok = MHD_queue_response(connection, status, r) == MHD_YES;
    // This gives up only our own reference; a queued response stays alive in the library until it
    // has been sent.
    MHD_destroy_response(r);
    return ok;
  };
  // Other methods are turned away before TouchSession, so they neither start nor renew a session.
  if (!isGet && !isPost) {
    MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (r == nullptr) return false;
    MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, "GET, POST");
    MHD_add_response_header(r, MHD_HTTP_HEADER_SERVER, kServerSoftware);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, kTextType);
    const bool ok = MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, r) == MHD_YES;
    MHD_destroy_response(r);
    return ok;
  }

  // Stays empty when the peer address is not IPv4 or cannot be obtained; the session is then
  // listed without an address.
  std::string remote;
  if (const MHD_ConnectionInfo* ci =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
    char buf[INET6_ADDRSTRLEN] = {};
    const sockaddr* sa = ci->client_addr;
    if (sa && sa->sa_family == AF_INET)
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    remote = buf;
  }
  const char* cookieValue =
      MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, options_.cookieName.c_str());
  std::string newCookie;
  const bool admitted = TouchSession(cookieValue ? cookieValue : "", remote, newCookie);
  if (!admitted) {
    // The refusal carries the new cookie too, so the client's next poll finds its existing entry
    // and does not add another to the table.
    return send(MHD_HTTP_FORBIDDEN, RefusalPage(CurrentLanguage(), options_.maxWebSessions),
                kTextType, kServerSoftware, newCookie);
  }
  const std::string serverName = GetLangText(101);

  if (isPost) {
    return send(MHD_HTTP_OK, AnswerPost(url, feed_, commands_), kPlainType, serverName.c_str(),
                newCookie);
  }

  std::string shown;
  const std::filesystem::path file = ResolveDocument(options_.htmlDocs, url, shown);
  int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // The type is checked again on the opened descriptor, since the file could have changed after
  // ResolveDocument looked at it. The size used for the reply comes from the same descriptor.
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    // The status line keeps the library's "Not Found" (it takes no reason
    // phrase of our own), so the page says which file is missing. The path
    // is the client's own text: it must not become markup.
    return send(MHD_HTTP_NOT_FOUND,
                Utf8ToLatin1("<h2>Could not find file: " + HtmlEscape(shown) + "</h2>"), kTextType,
                serverName.c_str(), newCookie);
  }
  // Upper case makes ".css" and ".CSS" equal in the comparison.
  std::string ext = Upper(file.extension().string());
  const char* type = ext == ".CSS"  ? "text/css; charset=ISO-8859-1"
                     : ext == ".JS" ? "text/javascript; charset=ISO-8859-1"
                                    : kTextType;
  MHD_Response* r = MHD_create_response_from_fd(static_cast<std::uint64_t>(st.st_size), fd);
  // Once the response exists it owns the descriptor and closes it when it is destroyed, so closing
  // by hand is right only when creation failed.
  if (r == nullptr) {
    ::close(fd);
    return false;
  }
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(r, MHD_HTTP_HEADER_SERVER, serverName.c_str());
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  if (!newCookie.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_SET_COOKIE, newCookie.c_str());
  const bool ok = MHD_queue_response(connection, MHD_HTTP_OK, r) == MHD_YES;
  MHD_destroy_response(r);
  return ok;
}

}  // namespace sv
