/*
 * Sends broken, oversized and half-finished requests to a running TWebServer and checks that it
 * still serves an ordinary client afterwards. SetUp starts the server on a loopback port, the
 * tests misbehave through raw HttpConnection objects, and Serves is the health check that follows.
 * The short idle limit set in SetUp is what lets the slow-client test finish within seconds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "HttpClient.h"
#include "remote/TWebServer.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

using namespace std::chrono_literals;

class WebRobustnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "htmlDocs");
    std::ofstream(dir.path() / "htmlDocs" / "index.html") << "ok";
    TWebServerOptions opt;
    opt.htmlDocs = dir.path() / "htmlDocs";
    opt.connectionIdleSeconds = 1;
    server = std::make_unique<TWebServer>(feed, poster, commands, opt);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; BoundPort tells
    // which one it was.
    ASSERT_TRUE(server->Activate({"127.0.0.1"}, 0));
    port = server->BoundPort();
  }
  // A fresh client is served (within `within`).
  bool Serves(std::chrono::milliseconds within = 3000ms) {
    const auto until = std::chrono::steady_clock::now() + within;
    // The loop tests the time at its end, so at least one attempt is made even with a tiny limit.
    do {
      // A new connection of the same browser each time.
      test::HttpConnection c("127.0.0.1", port, 500);
      const test::HttpResponse r = c.Request("GET", "/", cookie);
      // Keeping the cookie makes the attempts share one session. New sessions for each attempt
      // could use up the few the server admits.
      if (!r.header("set-cookie").empty()) cookie = test::CookiePair(r.header("set-cookie"));
      if (r.status == 200) return true;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  std::string cookie;
  test::TempDir dir;
  TWebDisplayFeed feed;
  QueuedCommandPoster poster;
  TPostedWebCommands commands{poster};
  // Members are destroyed in reverse order, so the server goes before the feed, poster and
  // commands it was given.
  std::unique_ptr<TWebServer> server;
  int port = 0;
};

TEST_F(WebRobustnessTest, MalformedRequestsAreAnsweredOrDropped) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The noise is four raw bytes, a space, "garbage" and two line ends, 16 bytes in all. The 200
  // long headers add up to more than 200 kB.
  const Case cases[] = {
      {"garbage method", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"binary noise", std::string("\x01\x02\x03\xff garbage\r\n\r\n", 16)},
      {"1 MB request line", "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"oversized headers", "GET / HTTP/1.1\r\nHost: x\r\n" +
                                [] {
                                  std::string h;
                                  for (int i = 0; i < 200; ++i)
                                    h += "X-H" + std::to_string(i) + ": " + std::string(1000, 'v') +
                                         "\r\n";
                                  return h;
                                }() +
                                "\r\n"},
      {"no version", "GET /\r\n\r\n"},
  };
  for (const Case& c : cases) {
    test::HttpConnection conn("127.0.0.1", port, 2000);
    ASSERT_TRUE(conn.Connect()) << c.name;
    conn.SendRaw(c.bytes);  // may fail half-way when the server gives up early
    const test::HttpResponse r = conn.Read();
    // Status 0 stands for a connection dropped without a complete answer; a status from 1 to 399
    // would mean the request was accepted.
    EXPECT_TRUE(r.status == 0 || r.status >= 400) << c.name << ": " << r.status;
    if (std::string(c.name) == "garbage method") {
      EXPECT_EQ(r.status, 405);
    }
    EXPECT_TRUE(Serves()) << "after " << c.name;
  }
}

TEST_F(WebRobustnessTest, SlowClientsDoNotHoldTheConnectionsForGood) {
  // More half-sent requests than the server takes connections.
  std::vector<std::unique_ptr<test::HttpConnection>> slow;
  for (int i = 0; i < 40; ++i) {
    auto c = std::make_unique<test::HttpConnection>("127.0.0.1", port, 500);
    // The header block never gets its closing blank line, so the server keeps waiting for the
    // rest.
    if (c->Connect()) c->SendRaw("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    slow.push_back(std::move(c));
  }
  // They stay open on the client side; the idle limit frees the server.
  EXPECT_TRUE(Serves(5000ms));
  slow.clear();
  EXPECT_TRUE(Serves());
}

}  // namespace
}  // namespace sv
