// Serves the browser page with a display feed driven from stdin, for the
// browser tests. Prints "PORT <n>" once listening, "OK" after each command
// and "CMD <code> <argument>" for every command the page sends.
//
//   wert <slot> <status> <text>   value text and status colour of a slot
//   label <slot> <text>           caption of a slot
//   header <text>                 event name
//   chain <text>                  the run's last chain head ("Chain <i>: <hex>")
//   messung <n>                   statusMessung (1 loudest-point search, 5 calibration)
//   findpeak <0|1>
//   cal <step> <crest> <maxDb> <percent> <mic> <info>
//   quit

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

#include "remote/TWebServer.h"
#include "texts/LangText.h"

int main(int argc, char** argv) {
  using namespace sv;
  if (argc < 2) {
    std::cerr << "usage: web_fixture HTMLDOCS [PORT]\n";
    return 2;
  }
  SetCurrentLanguage(kLangEnglish);
  TWebDisplayFeed feed;
  QueuedCommandPoster poster;
  TPostedWebCommands commands(poster, &poster);
  TWebServerOptions opt;
  opt.htmlDocs = argv[1];
  TWebServer server(feed, poster, commands, opt);
  const Status st = server.Activate({"127.0.0.1"}, argc > 2 ? std::atoi(argv[2]) : 0);
  if (!st) {
    std::cerr << st.error() << "\n";
    return 1;
  }
  std::cout << "PORT " << server.BoundPort() << std::endl;

  std::atomic<bool> done{false};
  std::mutex out;
  std::thread relay([&] {
    while (!done) {
      if (auto c = poster.WaitNext(std::chrono::milliseconds(100))) {
        if (c->code == kCmdUpdateServerInfo) continue;
        std::lock_guard g(out);
        std::cout << "CMD " << c->code << " " << c->argument << std::endl;
      }
    }
  });

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    auto rest = [&in] {
      std::string r;
      std::getline(in, r);
      if (!r.empty() && r.front() == ' ') r.erase(0, 1);
      return r;
    };
    if (cmd == "quit") break;
    if (cmd == "wert") {
      int slot = 0, status = 0;
      in >> slot >> status;
      const std::string text = rest();
      feed.Update([&](TWebDisplayState& s) {
        s.fields.aFeldWert[slot & 7] = text;
        s.fields.aStatusColor[slot & 7] = status;
        ++s.fields.aStatusWert[slot & 7];
      });
    } else if (cmd == "label") {
      int slot = 0;
      in >> slot;
      const std::string text = rest();
      feed.Update([&](TWebDisplayState& s) {
        s.fields.aFeldLabel[slot & 7] = text;
        ++s.fields.aStatusLabel[slot & 7];
      });
    } else if (cmd == "header") {
      const std::string text = rest();
      feed.Update([&](TWebDisplayState& s) {
        s.veranstaltung = text;
        ++s.statusInfo;
      });
    } else if (cmd == "chain") {
      const std::string text = rest();
      feed.Update([&](TWebDisplayState& s) { s.chainHead = text; });
    } else if (cmd == "messung") {
      int n = 0;
      in >> n;
      feed.Update([&](TWebDisplayState& s) { s.statusMessung = n; });
    } else if (cmd == "findpeak") {
      int n = 0;
      in >> n;
      feed.Update([&](TWebDisplayState& s) { s.isFindPeak = n != 0; });
    } else if (cmd == "festival") {
      // "festival ENGLISH|GERMAN"; "festival |" switches it off.
      const std::string text = rest();
      const auto bar = text.find('|');
      feed.Update([&](TWebDisplayState& s) {
        s.festival = text.substr(0, bar);
        s.festivalDe = bar == std::string::npos ? std::string() : text.substr(bar + 1);
      });
    } else if (cmd == "cal") {
      TWebCalibration c;
      c.open = true;
      c.ipEnabled = true;
      in >> c.kalStatus >> c.crest >> c.maxDb >> c.proz >> c.micId;
      c.infoText = rest();
      feed.Update([&](TWebDisplayState& s) { s.calibration = c; });
    }
    std::lock_guard g(out);
    std::cout << "OK" << std::endl;
  }
  done = true;
  relay.join();
  return 0;
}
