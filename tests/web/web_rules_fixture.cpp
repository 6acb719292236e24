// Serves the browser page while a measurement session records a run on a
// tone it writes itself (simulated audio at wall-clock pace) with watched
// regulations, its live sets published to the page as the program's window
// publishes them. Prints "PORT <n>" once listening; on stdin "amp <x>" sets
// the tone's peak amplitude (the rig's calibration: 0.01 is 97.1 dB(A)),
// "quit" ends it.

#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "app/core/LiveStatePublisher.h"
#include "remote/TWebServer.h"
#include "tests/session/SessionRig.h"

int main(int argc, char** argv) {
  using namespace sv;
  if (argc < 2) {
    std::cerr << "usage: web_rules_fixture HTMLDOCS\n";
    return 2;
  }
  TWebDisplayFeed feed;
  QueuedCommandPoster web;
  TPostedWebCommands commands(web, &web);
  TWebServerOptions opt;
  opt.htmlDocs = argv[1];
  TWebServer server(feed, web, commands, opt);
  const Status st = server.Activate({"127.0.0.1"}, 0);
  if (!st) {
    std::cerr << st.error() << "\n";
    return 1;
  }
  std::atomic<bool> quit{false};
  std::atomic<double> amp{0.01};
  std::thread input([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      if (line.rfind("amp ", 0) == 0) {
        double v = 0;
        std::from_chars(line.data() + 4, line.data() + line.size(), v);
        amp = v;
      }
    }
    quit = true;
  });

  test::SessionRig rig;
  SetCurrentLanguage(kLangEnglish);
  const char* key = "Software\\Orvant Soft\\Sonvera2019";
  rig.store.WriteString(key, "WatchedRules", "din-15905-5,who-2022");
  rig.store.WriteBool(key, "AutoStart", true);
  rig.store.WriteBool(key, "FileName", true);
  rig.store.WriteString(key, "Dateiname", (rig.UserFolder() / "web.svm").string());
  rig.store.WriteBool(key, "OverWritePrompt", false);
  rig.session->LoadOptions();
  rig.session->Publisher().Subscribe([&](const LiveState& s) { PublishToWebFeed(s, feed); });
  if (rig.session->StartMeasurement() != MeasurementSession::StartResult::Started) {
    std::cerr << "the run did not start\n";
    return 1;
  }
  std::cout << "PORT " << server.BoundPort() << std::endl;
  auto next = std::chrono::steady_clock::now();
  while (!quit) {
    next += std::chrono::milliseconds(25);
    std::this_thread::sleep_until(next);
    rig.Run(0.025, amp.load());
  }
  input.join();
  rig.session->stopMessung(2);
  server.Deactivate();
  return 0;
}
