// Serves the browser page while a measurement session calibrates on a tone
// it writes itself (simulated audio, wall-clock pacing), so that a browser
// can drive the whole calibration. Prints "PORT <n>" once listening,
// "STATE <step>" whenever the page's calibration step changes and
// "LIVEREADY" once the live level offers Next, "RESULT <dB>" (or "RESULT none") when the wizard has
// closed; "quit" on stdin ends it.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>

#include "calibration/TKalibrierung.h"
#include "remote/TWebServer.h"
#include "tests/session/SessionRig.h"

namespace {

using namespace sv;

class WebOperator final : public SessionOperator {
 public:
  WebOperator(test::SessionRig& rig, TWebDisplayFeed& feed, QueuedCommandPoster& web,
              std::atomic<bool>& quit)
      : rig_(rig), feed_(feed), web_(web), quit_(quit) {}

  void Notify(NoticeKind, const std::string&, const std::string&) override {}
  Answer Ask(NoticeKind, const std::string&, const std::string&, AnswerChoice,
             Answer preselected) override {
    return preselected;
  }
  std::optional<std::string> ChooseSaveFile(const SaveFileRequest&) override {
    return std::nullopt;
  }
  PreStartAnswer ShowPreStartCheck(const PreStartCheck&) override { return PreStartAnswer::Cancel; }
  int ShowHeadroomCheck(HeadroomCheck&) override { return 0; }

  // The window's part: the 250-ms timer, the remote box ticked, the page's
  // commands handed to the session, the page's state published.
  void ShowCalibration(calibration::TKalibrierung& k) override {
    k.SetIpEnabled(true);
    auto next = std::chrono::steady_clock::now();
    int last = -1;
    bool liveReady = false;
    while (k.Page() != calibration::KalPage::Closed && !quit_) {
      for (int i = 0; i < 10; ++i) {
        next += std::chrono::milliseconds(25);
        std::this_thread::sleep_until(next);
        rig_.Run(0.025, 0.05);
        for (const MainCommand& c : web_.TakeAll())
          if (c.code != kCmdUpdateServerInfo) rig_.session->HandleCommand(c.code, c.argument);
      }
      k.Tick();
      const TWebCalibration state = rig_.session->CalibrationWebState();
      feed_.Update([&](TWebDisplayState& s) {
        s.statusMessung = 5;
        s.calibration = state;
      });
      if (state.kalStatus != last) {
        last = state.kalStatus;
        std::cout << "STATE " << last << std::endl;
      }
      // The live level offers Next after its fifth reading.
      if (k.Page() == calibration::KalPage::LiveLevel && k.RightVisible() && !liveReady) {
        liveReady = true;
        std::cout << "LIVEREADY" << std::endl;
      }
    }
    feed_.Update([](TWebDisplayState& s) {
      s.statusMessung = 0;
      s.calibration = {};
    });
  }

 private:
  test::SessionRig& rig_;
  TWebDisplayFeed& feed_;
  QueuedCommandPoster& web_;
  std::atomic<bool>& quit_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: web_calibration_fixture HTMLDOCS\n";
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
  std::thread input([&] {
    std::string line;
    while (std::getline(std::cin, line))
      if (line == "quit") break;
    quit = true;
  });
  test::SessionRig rig;
  SetCurrentLanguage(kLangEnglish);
  WebOperator op(rig, feed, web, quit);
  rig.customOp = &op;
  rig.Make(true);
  std::cout << "PORT " << server.BoundPort() << std::endl;
  const auto cal = rig.session->Calibrate(false);
  std::cout << "RESULT " << (cal ? fmt::format("{:.2f}", cal->value) : std::string("none"))
            << std::endl;
  input.join();
  server.Deactivate();
  return 0;
}
