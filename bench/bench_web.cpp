// Load and abuse benchmark of the web display server.
//
// Phase 1: 30 keep-alive connections (sharing the three admitted browser
// sessions, as browsers open several connections each) post "/GETSTATUS"
// as fast as they can for the given time, while a stand-in for the main
// thread publishes a new display state every 25 ms and drains the command
// queue. Reports requests/s, latency percentiles, lost requests and the
// longest time the main thread waited for the shared state.
// Phase 2: malformed requests (garbage methods, a 1 MB request line,
// oversized headers, slowloris trickling) followed by a check that a normal
// client is served again.
//
//   bench_web [seconds=10] [connections=30]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "remote/TWebServer.h"
#include "tests/remote/HttpClient.h"

using namespace sv;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 30;

  const auto docs = std::filesystem::temp_directory_path() / "sv-bench-web-htmlDocs";
  std::filesystem::create_directories(docs);
  std::ofstream(docs / "index.html") << "<html>bench</html>";

  TWebDisplayFeed feed;
  QueuedCommandPoster poster;
  TPostedWebCommands commands(poster);
  TWebServerOptions opt;
  opt.htmlDocs = docs;
  opt.connectionIdleSeconds = 2;  // so that the slowloris phase ends within the run
  TWebServer server(feed, poster, commands, opt);
  if (const Status st = server.Activate({"127.0.0.1"}, 0); !st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  const int port = server.BoundPort();

  // Three admitted sessions.
  std::vector<std::string> cookies;
  for (int i = 0; i < TWebServer::MaxWebSessions; ++i) {
    test::HttpConnection c("127.0.0.1", port);
    const auto r = c.Request("POST", "/GETSTATUS");
    if (r.status != 200) {
      std::fprintf(stderr, "session %d not admitted (%d)\n", i, r.status);
      return 1;
    }
    cookies.push_back(test::CookiePair(r.header("set-cookie")));
  }

  std::atomic<bool> stop{false};
  // The main thread's stand-in.
  double worstPublishMs = 0;
  std::size_t publishes = 0, drained = 0;
  std::thread mainThread([&] {
    auto next = Clock::now();
    std::uint32_t n = 0;
    while (!stop) {
      next += std::chrono::milliseconds(25);
      const auto t0 = Clock::now();
      feed.Update([&](TWebDisplayState& s) {
        ++n;
        for (int i = 0; i < 4; ++i) {
          s.fields.aFeldWert[i] = std::to_string(90 + n % 10) + ".3dB(A)";
          ++s.fields.aStatusWert[i];
          s.fields.aStatusColor[i] = static_cast<int>(n % 4);
        }
        s.numBlocks = static_cast<std::int32_t>(n / 100);
      });
      worstPublishMs = std::max(worstPublishMs, Ms(Clock::now() - t0));
      drained += poster.TakeAll().size();
      ++publishes;
      std::this_thread::sleep_until(next);
    }
  });

  struct Result {
    std::vector<double> latencies;
    std::size_t failed = 0;
  };
  std::vector<Result> results(static_cast<std::size_t>(connections));
  std::vector<std::thread> clients;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  for (int i = 0; i < connections; ++i) {
    clients.emplace_back([&, i] {
      Result& res = results[static_cast<std::size_t>(i)];
      res.latencies.reserve(200000);
      test::HttpConnection c("127.0.0.1", port, 5000);
      const std::string& cookie = cookies[static_cast<std::size_t>(i) % cookies.size()];
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        const auto r = c.Request("POST", "/GETSTATUS", cookie);
        if (r.status == 200 && r.body.size() > 50)
          res.latencies.push_back(Ms(Clock::now() - t0));
        else
          ++res.failed;
      }
    });
  }
  for (auto& t : clients) t.join();
  const double elapsed = Ms(Clock::now() - start) / 1000.0;

  std::vector<double> all;
  std::size_t failed = 0;
  for (auto& r : results) {
    all.insert(all.end(), r.latencies.begin(), r.latencies.end());
    failed += r.failed;
  }
  const std::size_t answered = all.size();
  std::printf("load: %d connections, 3 sessions, %.1f s\n", connections, elapsed);
  std::printf("  answered %zu, failed or lost %zu, %.0f requests/s\n", answered, failed,
              answered / elapsed);
  std::printf("  latency ms: p50 %.3f  p90 %.3f  p99 %.3f  max %.3f\n", Percentile(all, 0.50),
              Percentile(all, 0.90), Percentile(all, 0.99), Percentile(all, 1.0));

  // Phase 2: abuse, then a normal client.
  int abuseOk = 0;
  {
    std::vector<std::unique_ptr<test::HttpConnection>> slow;
    for (int i = 0; i < 40; ++i) {
      auto c = std::make_unique<test::HttpConnection>("127.0.0.1", port, 1000);
      if (c->Connect()) c->SendRaw("GET / HTTP/1.1\r\nHost: x\r\n");
      slow.push_back(std::move(c));
    }
    const std::string bad[] = {
        "BREW / HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\n" + std::string(64 * 1024, 'h') + ": v\r\n\r\n",
        std::string("\0\1\2\3\r\n\r\n", 8),
    };
    // Trickle one byte a second on ten of them for a few seconds.
    for (int s = 0; s < 3; ++s) {
      for (int i = 0; i < 10; ++i) slow[static_cast<std::size_t>(i)]->SendRaw("X");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    slow.clear();
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (const std::string& b : bad) {
      test::HttpConnection c("127.0.0.1", port, 2000);
      if (c.Connect()) {
        c.SendRaw(b);
        c.Read();
      }
    }
    while (Clock::now() < until) {
      test::HttpConnection c("127.0.0.1", port, 1000);
      if (c.Request("POST", "/GETSTATUS", cookies[0]).status == 200) {
        abuseOk = 1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  stop = true;
  mainThread.join();
  std::printf(
      "main thread: %zu publishes, longest wait for the shared state %.3f ms, "
      "%zu commands drained\n",
      publishes, worstPublishMs, drained);
  std::printf("abuse: server %s after garbage, 1 MB line, huge headers and slowloris\n",
              abuseOk ? "serves normally" : "DOES NOT SERVE");
  server.Deactivate();
  std::filesystem::remove_all(docs);
  const bool pass = failed == 0 && Percentile(all, 0.99) < 20.0 && abuseOk;
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
