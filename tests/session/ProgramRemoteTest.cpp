#include <gtest/gtest.h>

#include "app/core/ProgramRemote.h"
#include "platform/CommandCodes.h"
#include "remote/TIpHandling.h"
#include "tests/remote/HttpClient.h"
#include "texts/LangText.h"

namespace sv::test {
namespace {

// The program's web server on the loopback address: what a phone's
// buttons ask for arrives as command messages for the main window, the
// calibration steps among them (only while the wizard takes remote control).
TEST(ProgramRemote, PageButtonsReachTheMainWindow) {
  SetCurrentLanguage(kLangEnglish);
  QueuedCommandPoster poster;
  TnetInfo loopback;
  loopback.ipV4 = "127.0.0.1";
  loopback.info = "lo: Loopback";
  ProgramRemote remote(poster, ".", std::make_unique<TIpHandling>(TANetInfo{loopback}));
  remote.Ips().SetIpState(0, true);
  ASSERT_TRUE(remote.ApplyWebServer(0, kLangEnglish).active);
  (void)poster.TakeAll();
  HttpConnection http("127.0.0.1", remote.WebPort());
  std::string cookie;
  auto post = [&](const std::string& doc) {
    const HttpResponse r = http.Request("POST", doc, cookie);
    if (const std::string set = r.header("set-cookie"); !set.empty()) cookie = CookiePair(set);
    return r.status;
  };

  const struct {
    int statusMessung;
    bool open, ipEnabled;
    const char* doc;
    std::vector<MainCommand> posted;
  } cases[] = {
      {1, false, false, "/STARTPINK", {{kCmdPinkNoise, 1}}},
      {4, false, false, "/STOPPINK", {{kCmdPinkNoise, 0}}},
      {5, true, true, "/KALNEXT", {{kCmdKalNext, 0}}},
      {5, true, true, "/KALCANCEL", {{kCmdKalCancel, 0}}},
      {5, true, true, "/KALREPEAT", {{kCmdKalRepeat, 0}}},
      {5, true, false, "/KALNEXT", {}},
  };
  for (const auto& c : cases) {
    remote.Feed().Update([&](TWebDisplayState& s) {
      s.statusMessung = c.statusMessung;
      s.calibration.open = c.open;
      s.calibration.ipEnabled = c.ipEnabled;
    });
    EXPECT_EQ(post(c.doc), 200) << c.doc;
    // A newly admitted browser also updates the window's server memo.
    std::vector<MainCommand> posted;
    for (const MainCommand& m : poster.TakeAll())
      if (m.code != kCmdUpdateServerInfo) posted.push_back(m);
    EXPECT_EQ(posted, c.posted) << c.doc << " ip " << c.ipEnabled;
  }
}

}  // namespace
}  // namespace sv::test
