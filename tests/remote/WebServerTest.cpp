#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "HttpClient.h"
#include "remote/TWebServer.h"
#include "remote/WebServerControl.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A browser: one keep-alive connection that keeps the cookie it was given.
struct Browser {
  explicit Browser(int port) : http("127.0.0.1", port) {}
  test::HttpResponse Do(const std::string& method, const std::string& path) {
    test::HttpResponse r = http.Request(method, path, cookie);
    const std::string set = r.header("set-cookie");
    // Answers without the header must not clear the cookie, or the next request would arrive as a
    // new client and take up another session.
    if (!set.empty()) cookie = test::CookiePair(set);
    return r;
  }
  test::HttpResponse Post(const std::string& path) { return Do("POST", path); }
  test::HttpResponse Get(const std::string& path) { return Do("GET", path); }
  test::HttpConnection http;
  std::string cookie;
};

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is set outside the fixture and one test switches it to German, so each test
    // starts by setting it again.
    SetCurrentLanguage(kLangEnglish);
    docs = dir.path() / "prog" / "htmlDocs";
    fs::create_directories(docs / "sub");
    Write(docs / "index.html", "<html>index</html>");
    Write(docs / "style.css", "body{}");
    // The upper-case extension is deliberate: the type lookup is expected to ignore case.
    Write(docs / "app.JS", "var x;");
    // The explicit length is needed because the ninth byte is a NUL; built from the bare literal,
    // the string would stop after 8 bytes.
    Write(docs / "sub" / "pic.png", std::string("\x89PNG\r\n\x1a\n\0\x01", 10));
    Write(dir.path() / "prog" / "secret.txt", "SECRET");
    // The link lies inside the served folder but its target does not, so a check of the path text
    // alone would let it through.
    fs::create_symlink(dir.path() / "prog" / "secret.txt", docs / "out.html");
    Start();
  }
  void TearDown() override { server.reset(); }

  void Start(std::chrono::milliseconds sessionTimeout = 10000ms, unsigned idleSeconds = 15) {
    server.reset();
    TWebServerOptions opt;
    opt.htmlDocs = docs;
    opt.sessionTimeout = sessionTimeout;
    opt.connectionIdleSeconds = idleSeconds;
    server = std::make_unique<TWebServer>(feed, poster, commands, opt);
    const Status st = server->Activate({"127.0.0.1"}, 0);
    ASSERT_TRUE(st) << st.error();
    port = server->BoundPort();
    ASSERT_GT(port, 0);
  }
  static void Write(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
  }
  void SetSlots() {
    feed.Update([](TWebDisplayState& s) {
      for (int i = 0; i < 8; ++i) {
        s.fields.aFeldWert[i] = i == 5 ? "" : "9" + std::to_string(i) + ".0 dB(A)";
        s.fields.aFeldLabel[i] = "Label " + std::to_string(i);
      }
      s.veranstaltung = "Konzert in M\xC3\xBCnchen";
      s.chainHead = "Chain 61: a1a28a8af13a06a3";
    });
  }

  test::TempDir dir;
  fs::path docs;
  TWebDisplayFeed feed;
  QueuedCommandPoster poster;
  QueuedCommandPoster calibration;
  TPostedWebCommands commands{poster, &calibration};
  // Declared after feed, posters and commands so that it is destroyed before them.
  std::unique_ptr<TWebServer> server;
  int port = 0;
};

TEST_F(WebServerTest, PollingRequests) {
  SetSlots();
  Browser b(port);
  struct Case {
    const char* doc;
    std::string reply;
  };
  const Case cases[] = {
      {"/GETWERT3", "93.0 dB(A)"},
      {"/getwert3", "93.0 dB(A)"},
      {"/GETWERT9", "Invalid Wert Request: 9"},
      {"/GETWERTx", "90.0 dB(A)"},
      {"/GETWERT", "90.0 dB(A)"},
      {"/GETWERT5", "---"},
      {"/GetLabel2", "Label 2"},
      {"/GETLABEL8", "Invalid Label Request: 8"},
      {"/GETHEADER", "Konzert in M\xFCnchen"},  // ISO-8859-1
      {"/GETCHAIN", "Chain 61: a1a28a8af13a06a3"},
      {"/SOMETHING", "---"},
      {"/GETSTATUSX", "---"},
  };
  for (const Case& c : cases) {
    const auto r = b.Post(c.doc);
    EXPECT_EQ(r.status, 200) << c.doc;
    EXPECT_EQ(r.body, c.reply) << c.doc;
    EXPECT_EQ(r.header("server"), "Sonvera 2019");
    EXPECT_NE(r.header("content-type").find("ISO-8859-1"), std::string::npos);
  }
}

TEST_F(WebServerTest, StatusLine) {
  Browser b(port);
  // 27 zeros and 26 separators make 53 characters, the length that precedes the first ';' in the
  // reply.
  std::string zeros = "0";
  for (int i = 1; i < 27; ++i) zeros += ";0";
  EXPECT_EQ(b.Post("/GETSTATUS").body, "53;" + zeros);
  EXPECT_EQ(b.Post("/getstatus").body, "53;" + zeros);

  feed.Update([](TWebDisplayState& s) {
    // The largest 32-bit unsigned value; handled as signed it would print as -1.
    s.fields.aStatusWert[0] = 4294967295u;
    s.fields.aStatusColor[7] = 3;
    s.fields.aStatusLabel[1] = 12;
    s.numBlocks = 4;
    s.statusInfo = 9;
    s.statusMessung = 5;
    // The literal is split before "fen" because f and e are hex digits and would be read as part
    // of the escape \xBC.
    s.calibration = {true,
                     true,
                     4,
                     12.25,
                     94.5,
                     50,
                     1,
                     "Zu laut; bitte pr\xC3\xBC"
                     "fen"};
  });
  // The fields are eight values, the measuring state 5, eight colours, eight labels, the block
  // count 4 and the info 9, then the calibration. There 12.25 is sent as 122, in tenths, and 94.5
  // as 94. The text comes last, so its own semicolon cannot shift another field.
  const std::string body =
      "4294967295;0;0;0;0;0;0;0;5;0;0;0;0;0;0;0;3;0;12;0;0;0;0;0;0;4;9;4;122;94;50;1;"
      "Zu laut; bitte pr\xFC"
      "fen";
  // The length counts the bytes sent, in which ü is one byte, not the UTF-8 bytes put into the
  // state.
  EXPECT_EQ(b.Post("/GETSTATUS").body, std::to_string(body.size()) + ";" + body);

  // Without the dialog, or outside state 5, no calibration fields.
  feed.Update([](TWebDisplayState& s) { s.calibration.kalStatus = 3; });
  EXPECT_EQ(b.Post("/GETSTATUS").body.find("Zu laut"), std::string::npos);
  feed.Update([](TWebDisplayState& s) { s.calibration.open = false; });
  const std::string plain = b.Post("/GETSTATUS").body;
  // One separator follows the length and 26 stand between the 27 plain fields, which makes 27
  // again.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), ';'), 27);
}

TEST_F(WebServerTest, CommandsGoToTheMainThreadOnlyWhenAllowed) {
  Browser b(port);
  b.Post("/GETSTATUS");
  // The first request opens a session, which posts an update of its own. Draining it here leaves
  // the queue to the commands under test.
  poster.TakeAll();
  struct Case {
    int statusMessung;
    bool findPeak;
    const char* doc;
    std::vector<MainCommand> posted;
  };
  // Among these rows pink noise starts in state 1 and stops in state 4, while the same requests in
  // states 2 and 1 post nothing. A peak reset goes through in state 4 with findPeak on, but not
  // with findPeak off or in state 0.
  const Case cases[] = {
      {2, false, "/STARTPINK", {}},
      {1, true, "/STARTPINK", {{kCmdPinkNoise, 1}}},
      {1, true, "/STOPPINK", {}},
      {4, true, "/stoppink", {{kCmdPinkNoise, 0}}},
      {4, true, "/PEAKRESET", {{kCmdWebPeakReset, 0}}},
      {1, false, "/PEAKRESET", {}},
      {0, true, "/PEAKRESET", {}},
  };
  for (const Case& c : cases) {
    feed.Update([&](TWebDisplayState& s) {
      s.statusMessung = c.statusMessung;
      s.isFindPeak = c.findPeak;
    });
    const auto r = b.Post(c.doc);
    EXPECT_EQ(r.status, 200);
    // The reply is the same whether the command was posted or ignored, so only the queue shows the
    // difference.
    EXPECT_EQ(r.body, "---");
    EXPECT_EQ(poster.TakeAll(), c.posted) << c.doc << " in state " << c.statusMessung;
  }

  // The dialog is open but ipEnabled is off, so the request must have no effect.
  feed.Update([](TWebDisplayState& s) { s.calibration = {true, false, 1, 0, 0, -1, 1, ""}; });
  b.Post("/KALNEXT");
  EXPECT_TRUE(calibration.TakeAll().empty());
  feed.Update([](TWebDisplayState& s) { s.calibration.ipEnabled = true; });
  b.Post("/KALNEXT");
  b.Post("/kalcancel");
  b.Post("/KALREPEAT");
  const std::vector<MainCommand> kal = {{kCmdKalNext, 0}, {kCmdKalCancel, 0}, {kCmdKalRepeat, 0}};
  // Calibration commands arrive in their own queue, in the order of the requests.
  EXPECT_EQ(calibration.TakeAll(), kal);
}

TEST_F(WebServerTest, ThreeSessionsAreAdmittedTheFourthIsRefused) {
  std::vector<std::unique_ptr<Browser>> browsers;
  // Creating a Browser opens no connection yet; that happens with its first request, so the order
  // of the requests decides who is admitted.
  for (int i = 0; i < 4; ++i) browsers.push_back(std::make_unique<Browser>(port));
  for (int i = 0; i < 3; ++i) {
    const auto r = browsers[i]->Post("/GETSTATUS");
    EXPECT_EQ(r.status, 200);
    const std::string set = r.header("set-cookie");
    EXPECT_NE(set.find("HttpOnly"), std::string::npos);
    EXPECT_NE(set.find("SameSite=Strict"), std::string::npos);
    // The identifier is 32 characters long, so the stored pair has 10 + 32 = 42.
    EXPECT_EQ(browsers[i]->cookie.size(), std::string("SvSession=").size() + 32);
  }
  EXPECT_NE(browsers[0]->cookie, browsers[1]->cookie);
  // One update per admitted session, three in all; the refused client must add none.
  const std::vector<MainCommand> admitted(3, MainCommand{kCmdUpdateServerInfo, 1});
  EXPECT_EQ(poster.TakeAll(), admitted);

  const auto refused = browsers[3]->Get("/");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body,
            "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sonvera webinterface 1.0"
            "</title></head><body><div align=\"center\"><h2>SORRY - No Display Possible</h2><br>"
            "There are too many clients connected.<br>This version of <b>Sonvera</b> supports "
            "only 3 clients at a time.</align></body></html>");
  EXPECT_TRUE(poster.TakeAll().empty());
  EXPECT_EQ(browsers[3]->Post("/GETSTATUS").status, 403);
  // Refusing the fourth client must not cost one of the others its session.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(browsers[i]->Post("/GETSTATUS").status, 200);

  SetCurrentLanguage(kLangGerman);
  // The same refused client now gets German text, so the language is looked up when the answer is
  // made and not stored with the session.
  const std::string german = browsers[3]->Post("/GETSTATUS").body;
  EXPECT_NE(german.find("Leider ist keine Anzeige m\xF6glich"), std::string::npos);
  EXPECT_NE(german.find("<b>Sonvera</b>\r\nVersion unterst\xFCtzt nur 3 gleichzeitig aktive"),
            std::string::npos);
  SetCurrentLanguage(kLangEnglish);

  const auto sessions = server->WebSessions();
  // The refused client is not listed, and the first entry belongs to the first browser admitted.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].ipAddress, "127.0.0.1");
  EXPECT_EQ(sessions[0].clientMode, 1);
  // The session ID is the bare cookie value without its name.
  EXPECT_EQ("SvSession=" + sessions[0].sessionID, browsers[0]->cookie);
  EXPECT_EQ(sessions[0].clientId, sessions[0].sessionID);
}

TEST_F(WebServerTest, SessionsEndAfterTheIdleTime) {
  // Restarting comes first because the browsers below take the port at construction.
  Start(300ms);
  Browser a(port), b(port), c(port), d(port);
  for (Browser* x : {&a, &b, &c}) ASSERT_EQ(x->Post("/GETSTATUS").status, 200);
  ASSERT_EQ(d.Post("/GETSTATUS").status, 403);
  poster.TakeAll();
  // a goes quiet; the refused d keeps polling and stays refused.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(b.Post("/GETSTATUS").status, 200);
    EXPECT_EQ(c.Post("/GETSTATUS").status, 200);
    EXPECT_EQ(d.Post("/GETSTATUS").status, 403);
  }
  EXPECT_EQ(server->WebSessions().size(), 2u);
  // The end of a session is posted by the server on its own time, so the test waits up to a second
  // instead of looking once.
  EXPECT_EQ(poster.WaitFor(kCmdUpdateServerInfo, 1000ms), (MainCommand{kCmdUpdateServerInfo, 1}));
  // a comes back with a new session and gets the free place.
  EXPECT_EQ(a.Post("/GETSTATUS").status, 200);
  // Once d is quiet long enough, its session ends too.
  std::this_thread::sleep_for(500ms);
  // Stopping the server must leave no session listed, whichever of them were still alive.
  server->Deactivate();
  EXPECT_TRUE(server->WebSessions().empty());
}

TEST_F(WebServerTest, FilesBelowHtmlDocs) {
  Browser b(port);
  auto r = b.Get("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<html>index</html>");
  EXPECT_EQ(r.header("content-type"), "text/html; charset=ISO-8859-1");
  EXPECT_EQ(r.header("server"), "Sonvera 2019");
  r = b.Get("/style.css");
  EXPECT_EQ(r.header("content-type"), "text/css; charset=ISO-8859-1");
  r = b.Get("/app.JS");
  // "app.JS" gets the same type as a lower-case .js name would.
  EXPECT_EQ(r.header("content-type"), "text/javascript; charset=ISO-8859-1");
  r = b.Get("/sub/pic.png");
  EXPECT_EQ(r.status, 200);
  // All 10 bytes arrive, so the NUL inside does not end the body early.
  EXPECT_EQ(r.body.size(), 10u);
  EXPECT_EQ(r.header("content-type"), "text/html; charset=ISO-8859-1");
}

// A missing file names the path asked for, escaped: the path is the
// client's own text and must not become markup in the page.
TEST_F(WebServerTest, MissingFileNamesThePathEscaped) {
  Browser b(port);
  struct Case {
    const char* doc;
    std::string shown;  // as the page shows it after the folder
  };
  // The path is decoded first and escaped afterwards: %3C becomes < and is shown as &lt;. Both
  // kinds of quotes and the ampersand are covered too.
  const Case cases[] = {
      {"/missing.html", "/missing.html"},
      {"/%3Cb%3Ex%3C/b%3E.html", "/&lt;b&gt;x&lt;/b&gt;.html"},
      {"/a&b.html", "/a&amp;b.html"},
      {"/%22q%22'.html", "/&quot;q&quot;&#39;.html"},
      {"/%3Cscript%3Ealert('x')%3C/script%3E", "/&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
  };
  for (const Case& c : cases) {
    const auto r = b.Get(c.doc);
    EXPECT_EQ(r.status, 404) << c.doc;
    // The slash between folder and name comes from the requested path, not from docs.
    EXPECT_EQ(r.body, "<h2>Could not find file: " + docs.string() + c.shown + "</h2>") << c.doc;
    EXPECT_EQ(r.header("content-type"), "text/html; charset=ISO-8859-1");
  }
}

TEST_F(WebServerTest, NothingOutsideHtmlDocs) {
  Browser b(port);
  // The list covers plain and encoded dots, backslashes, a doubled slash, the symbolic link and
  // folders. "/sub/../index.html" is refused although it would end inside the folder again.
  for (const char* doc :
       {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/sub/../../secret.txt",
        "/..%5csecret.txt", "/..\\secret.txt", "//etc/passwd", "/out.html", "/sub/../index.html",
        "/.", "/sub", "/sub/"}) {
    // The client sends the path untouched. A real browser would resolve ".." itself, and the
    // server would never see it.
    const auto r = b.Get(doc);
    EXPECT_EQ(r.status, 404) << doc;
    // The page may repeat the name secret.txt, but the upper-case word occurs just in the content
    // of that file.
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << doc;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << doc;
  }
  std::string shown;
  // An empty result means nothing may be served, while shown is still filled for the error page.
  // The absolute path is appended to the folder; joining with the path operator / would have
  // replaced the folder by it.
  EXPECT_TRUE(TWebServer::ResolveDocument(docs, "/etc/passwd", shown).empty());
  EXPECT_EQ(shown, docs.string() + "/etc/passwd");
  // A leading backslash counts as a separator, so this finds index.html.
  EXPECT_FALSE(TWebServer::ResolveDocument(docs, "\\index.html", shown).empty());
}

TEST_F(WebServerTest, PortInUseAndControlFunctions) {
  // The second server gets its own queue, so its updates cannot mix with those of the first.
  QueuedCommandPoster other;
  TWebServerOptions opt;
  opt.htmlDocs = docs;
  TWebServer second(feed, other, commands, opt);
  const Status st = second.Activate({"127.0.0.1"}, port);
  EXPECT_FALSE(st);
  EXPECT_NE(st.error().find(std::to_string(port)), std::string::npos);
  EXPECT_FALSE(second.Active());

  TnetInfo lo;
  lo.ipV4 = "127.0.0.1";
  lo.info = "lo: Loopback";
  TIpHandling ips(TANetInfo{lo, lo});
  ips.SetIpState(0, true);
  const WebServerStartResult r = StartWebServer(second, ips, port, other, kLangEnglish);
  EXPECT_FALSE(r.active);
  // A failed start clears the selection, which is why entry 0 is selected again before the second
  // attempt.
  EXPECT_FALSE(ips.IsUseIp());
  EXPECT_EQ(r.warningCaption, "Failed to Start Web - Server");
  EXPECT_EQ(r.warningText, "Failed to start the web-server on port " + std::to_string(port) +
                               "\r\nPlease change the port setting.");
  EXPECT_TRUE(other.TakeAll().empty());

  // Serving starts and stops with the selection.
  server.reset();
  ips.SetIpState(0, true);
  const WebServerStartResult ok = StartWebServer(second, ips, port, other, kLangEnglish);
  EXPECT_TRUE(ok.active);
  EXPECT_EQ(other.TakeAll(), (std::vector<MainCommand>{{kCmdUpdateServerInfo, 1}}));
  Browser br(port);
  EXPECT_EQ(br.Get("/").status, 200);
  // Starts with a line in it, so the check below shows that StopWebServer empties the list.
  std::vector<std::string> lines{"x"};
  StopWebServer(second, lines);
  EXPECT_FALSE(second.Active());
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(second.WebSessions().empty());
}

// Applying settings restarts the server on its port while browsers are
// connected: the connections it closed itself must not keep the port from
// being bound again at once, and a second server must still not share it.
TEST_F(WebServerTest, RestartsOnItsPortAtOnceAfterServing) {
  // The second round covers a server that has itself been restarted already.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Both browsers stay connected until Deactivate, so the server is the side that closes first.
    // That side's connections linger in TIME_WAIT, which makes a plain bind to the port fail
    // unless address reuse is enabled.
    Browser a(port), b(port);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a.Post("/GETSTATUS").status, 200);
      EXPECT_EQ(b.Get("/").status, 200);
    }
    server->Deactivate();  // closes the kept-alive connections from its side
    const Status st = server->Activate({"127.0.0.1"}, port);
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(server->BoundPort(), port);
    Browser c(port);
    EXPECT_EQ(c.Get("/").status, 200);

    QueuedCommandPoster other;
    TWebServerOptions opt;
    opt.htmlDocs = docs;
    TWebServer second(feed, other, commands, opt);
    // Allowing reuse must not go so far that two listeners share the port.
    EXPECT_FALSE(second.Activate({"127.0.0.1"}, port));
    EXPECT_FALSE(second.Active());
  }
}

TEST(ServerInfo, MemoLinesAndZoomText) {
  TnetInfo a, b;
  a.ipV4 = "192.168.1.10";
  a.info = "eth0: Ethernet (e1000)";
  b.ipV4 = "10.0.0.2";
  b.info = "wlan0: Wireless LAN (iwlwifi)";
  TIpHandling ips(TANetInfo{a, b});
  const FormatSettings fs = FormatSettings::German();
  // With no address selected the hint is one list element that carries its own line breaks.
  EXPECT_EQ(BuildServerInfoLines(ips, 8080, {}, kLangEnglish, fs),
            (std::vector<std::string>{"WEB - SERVER DISABLED\r\n\r\nUse Settings -> Options -> "
                                      "Communication\r\nto enable the web - server."}));
  EXPECT_FALSE(ShowServerInfoZoomText(&ips, {"x"}, kLangEnglish));

  // 3 sets bits 0 and 1, so both addresses are listed.
  ips.SetUseState(3);
  TWebSession s;
  s.ipAddress = "192.168.1.50";
  s.connected = EncodeDateTime({2026, 12, 15}, {20, 5, 7});
  const auto lines = BuildServerInfoLines(ips, 8080, {s}, kLangEnglish, fs);
  // The date follows the German format settings although the texts are English; the two are chosen
  // separately.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "My IP - Addresses:", "192.168.1.10:8080", "10.0.0.2:8080", "",
                       "Clients currently connected: ", "192.168.1.50 (15.12.2026 20:05:07 )"}));
  // The zoom text swaps the port for the adapter description and leaves the client lines as they
  // were.
  EXPECT_EQ(*ShowServerInfoZoomText(&ips, lines, kLangEnglish),
            "My IP - Addresses:\r\n192.168.1.10 eth0: Ethernet (e1000)\r\n10.0.0.2 wlan0: "
            "Wireless LAN (iwlwifi)\r\n\r\nClients currently connected: \r\n192.168.1.50 "
            "(15.12.2026 20:05:07 )");
  EXPECT_FALSE(ShowServerInfoZoomText(nullptr, lines, kLangEnglish));
  EXPECT_FALSE(ShowServerInfoZoomText(&ips, {}, kLangEnglish));

  ips.SetUseState(1);
  // A single address takes the singular heading, port 80 is left out as the HTTP default, and
  // without sessions there is no client section.
  EXPECT_EQ(BuildServerInfoLines(ips, 80, {}, kLangEnglish, fs),
            (std::vector<std::string>{"My IP - Address:", "192.168.1.10", ""}));
}

}  // namespace
}  // namespace sv
