// A meter without audio for the festival tests and the load benchmark: one
// or more MeterPublishers, fed from commands on stdin or on their own, as a
// measuring session feeds them.
//
//   sv_festival_meter --mqtt URL [--password-file F] --id ID [--name NAME]
//                     --queue DIR [--count N] [--auto-live] [--auto-values S]
//                     [--auto-blocks S] [--auto-events S] [--seconds S]
//                     [--run-start UNIX] [--levels SHORT,WINDOW,PEAK]
//                     [--clock-levels]
//
// With --count N the meters are ID-1 .. ID-N, each with its own queue below
// DIR. Commands (one per line; answers on stdout):
//   run UNIX                     a run begins at that time (Unix seconds)
//   end                          the run ends
//   live S W P [STATE...]        live levels (dB; "-" for none), states
//                                normal|warning|over|- for short, window, peak
//   value ID [LEQ LEQK PEAK]     a stored value (time: run start + ID s)
//   values FROM TO               the values FROM..TO at once
//   block ID                     a closed block
//   event INDEX TEXT             an event
//   chain INDEX COUNT HEAD       a chain head
//   wait-empty SECONDS           prints EMPTY or NOTEMPTY <n> when the queue
//                                has drained or the time is up
//   wait-disk                    prints ONDISK once every message handed over
//                                is in the queue file
//   state                        prints STATE <text>
//   stop                         a clean stop; prints STOPPED and exits
// Every notice of a publisher is printed as NOTICE <id> <text> at once.
// A run's start prints RUN <meter-id> <run id>. At the end it prints COUNTS value=N block=N event=N
// live=N and CPU <seconds of processor time since READY> WALL <seconds>.

#include <fmt/format.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "festival/MeterPublisher.h"
#include "platform/Version.h"
#include "texts/LangText.h"

namespace {

using sv::festival::LimitState;
using Clock = std::chrono::steady_clock;

std::atomic<bool> gStop{false};
extern "C" void OnSignal(int) {
  gStop = true;
}

std::optional<double> Num(const std::string& s) {
  if (s == "-" || s.empty()) return std::nullopt;
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

LimitState StateOf(const std::string& s) {
  if (s == "normal") return LimitState::Normal;
  if (s == "warning") return LimitState::Warning;
  if (s == "over") return LimitState::Over;
  return LimitState::Unknown;
}

sv::TDateTime LocalFromUnix(double unix) {
  return sv::UtcToLocal(sv::UnixToDateTime(unix));
}

struct Meter {
  std::string id;
  std::unique_ptr<sv::festival::MeterPublisher> pub;
  double runStart = 0;
  bool running = false;
  std::int32_t nextValue = 1, nextBlock = 1, nextEvent = 1;
};

struct Counts {
  long value = 0, block = 0, event = 0, live = 0, chain = 0;
};

sv::TSaveIT5 MakeValue(double runStart, std::int32_t id, std::optional<double> leq,
                       std::optional<double> leqk, std::optional<double> peak) {
  sv::TSaveIT5 v;
  v.id = id;
  v.TimeStamp = LocalFromUnix(runStart + id);
  // A value that changes along the run, so a lost or doubled one shows.
  v.Leq = leq.value_or(90.0 + (id % 100) * 0.01);
  v.LeqK = leqk.value_or(92.0 + (id % 50) * 0.02);
  v.Peak = peak.value_or(120.0 + (id % 10) * 0.1);
  return v;
}

sv::TBlockDaten5 MakeBlock(double runStart, std::int32_t id) {
  sv::TBlockDaten5 b;
  b.id = id;
  b.start = LocalFromUnix(runStart + (id - 1) * 1800.0);
  b.ende = LocalFromUnix(runStart + id * 1800.0);
  b.next = LocalFromUnix(runStart + 1800.0);
  b.leq = 95.0 + id * 0.1;
  b.dBCMax = 130.0;
  b.maxTime = LocalFromUnix(runStart + (id - 1) * 1800.0 + 60);
  b.currentCount = id;
  b.remark.SetUtf8("---");
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"festival meter simulator"};
  std::string url, passwordFile, id, name, queue, levels = "94.5,96.2,128.3";
  int count = 1;
  bool autoLive = false;
  bool clockLevels = false;
  double autoValues = 0, autoBlocks = 0, autoEvents = 0, seconds = 0, runStartArg = 0;
  app.add_option("--mqtt", url)->required();
  app.add_option("--password-file", passwordFile);
  app.add_option("--id", id)->required();
  app.add_option("--name", name);
  app.add_option("--queue", queue)->required();
  app.add_option("--count", count);
  app.add_flag("--auto-live", autoLive);
  // The short-term Leq tells the time: 40 dB + the seconds of the minute,
  // so a page showing it shows how far behind it is.
  app.add_flag("--clock-levels", clockLevels);
  app.add_option("--auto-values", autoValues);
  app.add_option("--auto-blocks", autoBlocks);
  app.add_option("--auto-events", autoEvents);
  app.add_option("--seconds", seconds);
  app.add_option("--run-start", runStartArg);
  app.add_option("--levels", levels);
  CLI11_PARSE(app, argc, argv);
  sv::SetCurrentLanguage(sv::kLangEnglish);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);

  auto endpoint = sv::festival::ResolveMqttEndpoint(url, passwordFile, "");
  if (!endpoint) {
    std::fprintf(stderr, "%s\n", endpoint.error().c_str());
    return 2;
  }
  std::vector<Meter> meters(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Meter& m = meters[static_cast<std::size_t>(i)];
    m.id = count == 1 ? id : fmt::format("{}-{}", id, i + 1);
    sv::festival::MeterPublisherOptions o;
    o.broker = *endpoint;
    o.meter.id = m.id;
    o.meter.name = name.empty() ? m.id : (count == 1 ? name : fmt::format("{} {}", name, i + 1));
    o.meter.version = sv::kVersionString;
    o.queueFolder = std::filesystem::path(queue) / m.id;
    sv::festival::MeterStatus st;
    st.preset = "DIN 15905-5";
    st.calibrationDb = 124.0;
    auto p = sv::festival::MeterPublisher::Start(o, st);
    if (!p) {
      std::fprintf(stderr, "%s\n", p.error().c_str());
      return 2;
    }
    m.pub = std::move(*p);
  }

  std::vector<std::optional<double>> lv;
  {
    std::stringstream ss(levels);
    std::string part;
    while (std::getline(ss, part, ',')) lv.push_back(Num(part));
    lv.resize(3);
  }
  sv::festival::LiveSet live;
  live.leqShort = lv[0];
  live.leqWindow = lv[1];
  live.lcpeak = lv[2];
  live.leqShortState = live.leqWindowState = live.peakState = LimitState::Normal;

  Counts counts;
  auto say = [](const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  };
  auto startRun = [&](double unix) {
    for (Meter& m : meters) {
      m.runStart = unix;
      m.running = true;
      m.pub->StartRun(LocalFromUnix(unix));
      say("RUN " + m.id + " " + m.pub->Run().value_or(""));
    }
  };
  if (runStartArg > 0) startRun(runStartArg);
  if ((autoValues > 0 || autoBlocks > 0 || autoEvents > 0) && runStartArg <= 0)
    startRun(std::floor(sv::DateTimeToUnix(sv::NowUtc())));

  auto cpuNow = [] {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec / 1e6;
  };
  // Processor time from here on: what publishing costs, without the start.
  const double cpu0 = cpuNow();
  const auto t0 = Clock::now();
  auto nextLive = t0, nextValue = t0, nextBlock = t0, nextEvent = t0;
  auto printNotices = [&] {
    for (Meter& m : meters)
      for (const auto& n : m.pub->TakeNotices())
        say("NOTICE " + m.id + " " + n.Text(sv::kLangEnglish));
  };
  say("READY");
  std::string buffer;
  bool eof = false;
  for (;;) {
    printNotices();
    if (gStop) break;
    const auto now = Clock::now();
    if (seconds > 0 && now - t0 >= std::chrono::duration<double>(seconds)) break;
    if (autoLive && now >= nextLive) {
      live.time = sv::Now();
      if (clockLevels) {
        const double unix = sv::DateTimeToUnix(sv::NowUtc());
        live.leqShort = 40.0 + std::floor(std::fmod(unix, 60.0) * 10.0) / 10.0;
      }
      for (Meter& m : meters) m.pub->SetLive(live);
      counts.live += count;
      nextLive += std::chrono::seconds(1);
    }
    if (autoValues > 0 && now >= nextValue) {
      for (Meter& m : meters) m.pub->PublishValue(MakeValue(m.runStart, m.nextValue++, {}, {}, {}));
      counts.value += count;
      nextValue +=
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(autoValues));
    }
    if (autoBlocks > 0 && now >= nextBlock + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(autoBlocks))) {
      for (Meter& m : meters) m.pub->PublishBlock(MakeBlock(m.runStart, m.nextBlock++));
      counts.block += count;
      nextBlock +=
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(autoBlocks));
    }
    if (autoEvents > 0 && now >= nextEvent + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(autoEvents))) {
      for (Meter& m : meters) {
        sv::TSMS e;
        e.zeitpunkt = sv::Now();
        e.meldung.SetUtf8(fmt::format("Event {} \xC3\xBC", m.nextEvent));
        m.pub->PublishEvent(m.nextEvent++, e);
      }
      counts.event += count;
      nextEvent +=
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(autoEvents));
    }
    // Sleep until the next thing due (at most 20 ms when stdin is open, so
    // notices are printed soon), not in a busy loop: the processor time the
    // simulator reports is the publishers' own.
    auto until = [&](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    };
    long wait = 1000;
    if (autoLive) wait = std::min(wait, until(nextLive));
    if (autoValues > 0) wait = std::min(wait, until(nextValue));
    if (seconds > 0)
      wait = std::min<long>(wait, until(t0 + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(seconds))));
    wait = std::max(0L, wait);
    if (eof) {
      if (seconds <= 0 && !autoLive && autoValues <= 0) break;
      poll(nullptr, 0, static_cast<int>(wait));
      continue;
    }
    pollfd pfd{0, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(std::min(wait, 20L))) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(0, chunk, sizeof chunk);
    if (n <= 0) {
      eof = true;
      continue;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    bool quit = false;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      const std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      std::istringstream in(line);
      std::string cmd;
      in >> cmd;
      if (cmd == "run") {
        double u = 0;
        in >> u;
        startRun(u);
        say("OK");
      } else if (cmd == "end") {
        for (Meter& m : meters) m.pub->EndRun();
        say("OK");
      } else if (cmd == "live") {
        std::string s, w, p, ss = "normal", sw = "normal", sp = "normal";
        in >> s >> w >> p >> ss >> sw >> sp;
        live.leqShort = Num(s);
        live.leqWindow = Num(w);
        live.lcpeak = Num(p);
        live.leqShortState = StateOf(ss);
        live.leqWindowState = StateOf(sw);
        live.peakState = StateOf(sp);
        live.time = sv::Now();
        for (Meter& m : meters) m.pub->SetLive(live);
        counts.live += count;
        say("OK");
      } else if (cmd == "value") {
        std::int32_t vid = 0;
        std::string a, b, c;
        in >> vid >> a >> b >> c;
        for (Meter& m : meters)
          m.pub->PublishValue(MakeValue(m.runStart, vid, Num(a), Num(b), Num(c)));
        counts.value += count;
        say("OK");
      } else if (cmd == "values") {
        std::int32_t from = 0, to = 0;
        in >> from >> to;
        for (std::int32_t v = from; v <= to; ++v)
          for (Meter& m : meters) m.pub->PublishValue(MakeValue(m.runStart, v, {}, {}, {}));
        counts.value += static_cast<long>(count) * std::max(0, to - from + 1);
        say("OK");
      } else if (cmd == "block") {
        std::int32_t bid = 0;
        in >> bid;
        for (Meter& m : meters) m.pub->PublishBlock(MakeBlock(m.runStart, bid));
        counts.block += count;
        say("OK");
      } else if (cmd == "event") {
        std::int32_t idx = 0;
        in >> idx;
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        sv::TSMS e;
        e.zeitpunkt = sv::Now();
        e.meldung.SetUtf8(text);
        for (Meter& m : meters) m.pub->PublishEvent(idx, e);
        counts.event += count;
        say("OK");
      } else if (cmd == "chain") {
        sv::festival::ChainHead h;
        in >> h.blockIndex >> h.count >> h.head;
        h.time = sv::Now();
        for (Meter& m : meters) m.pub->PublishChain(h);
        counts.chain += count;
        say("OK");
      } else if (cmd == "wait-empty") {
        double s = 10;
        in >> s;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(s));
        std::size_t left = 0;
        for (;;) {
          printNotices();
          left = 0;
          for (Meter& m : meters) left += m.pub->QueuedMessages();
          if (left == 0 || Clock::now() >= end) break;
          poll(nullptr, 0, 20);
        }
        say(left == 0 ? "EMPTY" : fmt::format("NOTEMPTY {}", left));
      } else if (cmd == "wait-disk") {
        // Until everything handed over is in the queue files.
        const auto end = Clock::now() + std::chrono::seconds(20);
        auto all = [&] {
          for (Meter& m : meters)
            if (!m.pub->AllOnDisk()) return false;
          return true;
        };
        while (!all() && Clock::now() < end) poll(nullptr, 0, 10);
        say(all() ? "ONDISK" : "NOTONDISK");
      } else if (cmd == "state") {
        say("STATE " +
            sv::festival::ConnectionStateText(meters.front().pub->Connection(), sv::kLangEnglish));
      } else if (cmd == "stop") {
        for (Meter& m : meters) m.pub->Stop();
        printNotices();
        say("STOPPED");
        quit = true;
        break;
      } else if (!cmd.empty()) {
        say("ERROR unknown command " + cmd);
      }
    }
    if (quit) break;
  }
  for (Meter& m : meters) m.pub->Stop();
  const double cpu = cpuNow() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  say(fmt::format("COUNTS value={} block={} event={} live={} chain={}", counts.value, counts.block,
                  counts.event, counts.live, counts.chain));
  say(fmt::format("CPU {:.3f} WALL {:.3f}", cpu, wall));
  return 0;
}
