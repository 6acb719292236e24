// The festival view fed by a measuring session, against a real Mosquitto:
// a run's every value, block and event reaches the broker in order with
// the record's indexes, the retained status follows the run, a refused
// login becomes an event naming the broker while the run records on, the
// queue's overflow is an event of the run, the connection's state reaches
// the meter's page, and the display's live values and watched rules are
// mapped as shown.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/core/FestivalLink.h"
#include "app/core/FestivalSettings.h"
#include "data/TDaten.h"
#include "festival/MeterMessages.h"
#include "remote/TWebServer.h"
#include "tests/festival/FestivalTestSupport.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

std::string UniqueId(const char* stem) {
  static std::atomic<int> n{0};
  return std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

FestivalChoice ChoiceFor(const Broker& b, const std::string& id) {
  FestivalChoice c;
  c.on = true;
  c.broker = b.MeterUrl();
  c.passwordFile = b.MeterPasswordFile();
  c.meterId = id;
  c.meterName = "Stage " + id;
  return c;
}

festival::MeterPublisherOptions OptionsFor(const FestivalChoice& c,
                                           const std::filesystem::path& queue) {
  auto o = PublisherOptionsFor(c, queue);
  EXPECT_TRUE(o.ok()) << o.error();
  return o.ok() ? *o : festival::MeterPublisherOptions{};
}

// A run recorded at a storing interval of 1 s into `target`.
void StartRun(SessionRig& rig, const std::filesystem::path& target) {
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.store.WriteBool(kKey, "FileName", true);
  rig.store.WriteString(kKey, "Dateiname", target.string());
  rig.store.WriteBool(kKey, "OverWritePrompt", false);
  rig.session->LoadOptions();
  rig.session->SetupData().SetDrawInterval(1);
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
}

void StopRun(SessionRig& rig) {
  rig.op.answers.push_back(Answer::Yes);
  rig.session->stopMessung(1);
  if (rig.session->EndWindow()) {
    rig.session->EndWindowState()->SetSkipChecked(true);
    rig.session->HandleCommand(kCmdEndWindowDone, 0);
  }
  ASSERT_FALSE(rig.session->MeasurementRunning());
}

std::vector<Json> Payloads(const Subscriber& sub, const std::string& topic) {
  std::vector<Json> out;
  for (const Received& r : sub.On(topic)) out.push_back(Json::parse(r.payload));
  return out;
}

// Simulated audio while real time passes for the publisher's thread.
bool RunUntil(SessionRig& rig, FestivalLink& link, const std::function<bool()>& done,
              std::chrono::milliseconds timeout, double amp = 0.5) {
  return WaitUntil(
      [&] {
        rig.Run(0.25, amp);
        link.Poll();
        return done();
      },
      timeout, 10ms);
}

TEST(FestivalLink, ARunReachesTheBrokerWithEveryRecordInOrder) {
  Broker& broker = Broker::Shared();
  SessionRig rig;
  // The stop gets the engine's last tick, which closes the run's block.
  rig.tickWhileStopping = true;
  rig.stopAmp = 0.5;
  const std::string id = UniqueId("session");
  Subscriber sub(broker, "sv2019/" + id + "/#");
  ASSERT_TRUE(WaitUntil([&] { return sub.Connected(); }, 10s));
  FestivalLink link(*rig.session, {});
  ASSERT_TRUE(link.Apply(OptionsFor(ChoiceFor(broker, id), rig.Folder() / "base")).ok());
  ASSERT_TRUE(RunUntil(
      rig, link, [&] { return link.Connection().kind == festival::ConnectionKind::Connected; },
      15s));

  const auto target = rig.UserFolder() / "festival.svm";
  StartRun(rig, target);
  const std::string run = festival::RunId(id, rig.session->protDaten().GetStartTime());
  rig.Run(3, 0.5);
  rig.session->AddEvent("Stage door open", false);
  rig.Run(9.5, 0.5);
  link.Poll();
  StopRun(rig);
  link.Poll();

  TDaten saved;
  ASSERT_TRUE(saved.LoadFromFile(target, false));
  const int values = saved.GetWerteAnzahl();
  ASSERT_GE(values, 10);
  ASSERT_GE(saved.GetNumBlocks(), 1);
  ASSERT_GE(saved.GetSmsCount(), 1);
  const std::string topic = "sv2019/" + id + "/";
  ASSERT_TRUE(WaitUntil(
      [&] {
        return static_cast<int>(sub.On(topic + "value").size()) == values &&
               static_cast<int>(sub.On(topic + "block").size()) == saved.GetNumBlocks() &&
               static_cast<int>(sub.On(topic + "event").size()) == saved.GetSmsCount();
      },
      15s))
      << sub.On(topic + "value").size() << " of " << values << " values";

  const auto v = Payloads(sub, topic + "value");
  for (int i = 0; i < values; ++i) {
    SCOPED_TRACE(i);
    const TSaveIT5 rec = saved.GetWert(i);
    EXPECT_EQ(v[i]["run"], run);
    EXPECT_EQ(v[i]["index"], rec.id);
    EXPECT_EQ(v[i]["t"], festival::UtcIso(rec.TimeStamp));
    EXPECT_NEAR(v[i]["leq_short"].get<double>(), rec.LeqK, 0.006);
  }
  EXPECT_EQ(v.front()["index"], 1);
  const auto b = Payloads(sub, topic + "block");
  EXPECT_EQ(b.back()["index"], saved.GetBlock(saved.GetNumBlocks() - 1).id);
  EXPECT_EQ(b.back()["end"], festival::UtcIso(saved.GetBlock(saved.GetNumBlocks() - 1).ende));
  const auto e = Payloads(sub, topic + "event");
  bool door = false;
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i]["index"], static_cast<int>(i) + 1);
    door = door || e[i]["text"] == "Stage door open";
  }
  EXPECT_TRUE(door);

  // The retained status named the run while it recorded, and none after.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto st = Payloads(sub, topic + "status");
        return !st.empty() && st.back()["state"] == "online" && st.back()["run"].is_null();
      },
      10s));
  bool named = false;
  for (const Json& st : Payloads(sub, topic + "status")) {
    if (st["state"] != "online") continue;
    EXPECT_EQ(st["name"], "Stage " + id);
    EXPECT_EQ(st["calibration_db"], SessionRig::kCal);
    named = named || st["run"] == run;
  }
  EXPECT_TRUE(named);

  // The run's chain heads as the session published them after its blocks:
  // the last one names the last block, the records chained and the head
  // whose first 16 digits the session's own head line shows.
  ASSERT_TRUE(WaitUntil([&] { return !sub.On(topic + "chain").empty(); }, 10s));
  const Json c = Payloads(sub, topic + "chain").back();
  EXPECT_EQ(c["run"], run);
  EXPECT_EQ(c["index"], saved.GetBlock(saved.GetNumBlocks() - 1).id);
  const std::string line = rig.session->ChainHead();  // "Chain <i>: <16 hex>"
  ASSERT_EQ(line.rfind("Chain ", 0), 0u) << line;
  const std::size_t colon = line.find(": ");
  EXPECT_EQ(std::to_string(c["count"].get<std::int64_t>()), line.substr(6, colon - 6));
  EXPECT_EQ(c["head"].get<std::string>().substr(0, 16), line.substr(colon + 2));
  EXPECT_EQ(c["head"].get<std::string>().size(), 64u);

  // Nothing was sent twice on a steady link.
  link.Stop(2s);
  EXPECT_EQ(static_cast<int>(sub.On(topic + "value").size()), values);
  ASSERT_TRUE(
      WaitUntil([&] { return Payloads(sub, topic + "status").back()["state"] == "offline"; }, 10s));
  EXPECT_EQ(Payloads(sub, topic + "status").back()["reason"], "stopped");
}

TEST(FestivalLink, ARefusedLoginIsAnEventNamingTheBrokerAndTheRunRecordsOn) {
  Broker& broker = Broker::Shared();
  SessionRig rig;
  const std::string id = UniqueId("refused");
  const auto wrong = rig.Folder() / "wrong.pw";
  std::ofstream(wrong) << "not-the-password\n";
  FestivalChoice choice = ChoiceFor(broker, id);
  choice.passwordFile = wrong.string();
  std::vector<std::string> logged;
  FestivalLink link(*rig.session, {true, [&](const std::string& l) { logged.push_back(l); }});
  ASSERT_TRUE(link.Apply(OptionsFor(choice, rig.Folder() / "base")).ok());
  StartRun(rig, rig.UserFolder() / "refused.svm");
  const std::string address = "127.0.0.1:" + std::to_string(broker.Port());
  auto refusal = [&] {
    for (const SpecialEventEntry& e : rig.view.events)
      if (e.text.find("refused the connection") != std::string::npos) return e.text;
    return std::string();
  };
  ASSERT_TRUE(RunUntil(
      rig, link, [&] { return !refusal().empty(); }, 15s));
  EXPECT_NE(refusal().find("The MQTT broker " + address), std::string::npos) << refusal();
  EXPECT_EQ(refusal().find("not-the-password"), std::string::npos);
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.front().find(address), std::string::npos);
  // The status bar says both: the state and why.
  const std::string status = link.StatusText(kLangEnglish);
  EXPECT_EQ(status.rfind("Festival view: connecting since ", 0), 0u) << status;
  EXPECT_NE(status.find("refused the connection"), std::string::npos) << status;
  EXPECT_EQ(link.PageText(kLangGerman).rfind("Festivalansicht: Verbindungsaufbau seit ", 0), 0u);

  // The run goes on: values are stored and wait in the queue.
  const int before = rig.session->protDaten().GetWerteAnzahl();
  rig.Run(5, 0.5);
  link.Poll();
  EXPECT_GE(rig.session->protDaten().GetWerteAnzahl(), before + 4);
  EXPECT_GE(link.Publisher()->QueuedMessages(),
            static_cast<std::size_t>(rig.session->protDaten().GetWerteAnzahl()));
  StopRun(rig);
  EXPECT_TRUE(rig.session->LastRunSave().saved);
  link.Stop(0ms);
}

TEST(FestivalLink, TheQueuesOverflowIsAnEventOfTheRun) {
  SessionRig rig;
  FestivalChoice choice;
  choice.on = true;
  // Nothing listens on the discard port: every message stays queued.
  choice.broker = "mqtt://127.0.0.1:9";
  choice.meterId = UniqueId("overflow");
  auto options = PublisherOptionsFor(choice, rig.Folder() / "base");
  ASSERT_TRUE(options.ok()) << options.error();
  options->queueLimitBytes = 4000;
  FestivalLink link(*rig.session, {false, {}});
  ASSERT_TRUE(link.Apply(*options).ok());
  StartRun(rig, rig.UserFolder() / "overflow.svm");
  auto dropped = [&] {
    const TDaten& d = rig.session->protDaten();
    for (int i = 0; i < d.GetSmsCount(); ++i)
      if (d.GetSms(i).meldung.Utf8().find("oldest unsent messages dropped") != std::string::npos)
        return true;
    return false;
  };
  ASSERT_TRUE(RunUntil(rig, link, dropped, 20s));
  // The monitor's kind of link says connection failures on its log only.
  for (const SpecialEventEntry& e : rig.view.events)
    EXPECT_EQ(e.text.find("MQTT broker"), std::string::npos) << e.text;
  StopRun(rig);
  link.Stop(0ms);
}

TEST(FestivalLink, TheMetersPageSaysTheConnectionInBothLanguages) {
  Broker& broker = Broker::Shared();
  SessionRig rig;
  FestivalLink link(*rig.session, {});
  EXPECT_TRUE(rig.session->Live().festival.empty());
  ASSERT_TRUE(
      link.Apply(OptionsFor(ChoiceFor(broker, UniqueId("page")), rig.Folder() / "base")).ok());
  ASSERT_TRUE(RunUntil(
      rig, link, [&] { return rig.session->Live().festival == "Festival view: connected"; }, 15s));
  EXPECT_EQ(rig.session->Live().festivalDe, "Festivalansicht: verbunden");
  EXPECT_EQ(link.StatusText(kLangEnglish), "Festival view: connected");

  TWebDisplayFeed feed;
  PublishToWebFeed(rig.session->Live(), feed);
  QueuedCommandPoster poster;
  TPostedWebCommands commands(poster);
  EXPECT_EQ(TWebServer::AnswerPost("/GETFESTIVAL", feed, commands), "Festival view: connected");
  EXPECT_EQ(TWebServer::AnswerPost("/getfestivalde", feed, commands), "Festivalansicht: verbunden");

  // Off: the page shows nothing of it.
  ASSERT_TRUE(link.Apply(std::nullopt).ok());
  rig.Run(0.25, 0.5);
  EXPECT_TRUE(rig.session->Live().festival.empty());
  PublishToWebFeed(rig.session->Live(), feed);
  EXPECT_EQ(TWebServer::AnswerPost("/GETFESTIVAL", feed, commands), "---");
}

TEST(FestivalLink, TheSameSettingsKeepThePublisherOthersRestartIt) {
  Broker& broker = Broker::Shared();
  SessionRig rig;
  const std::string id = UniqueId("restart");
  Subscriber sub(broker, "sv2019/" + id + "/status");
  ASSERT_TRUE(WaitUntil([&] { return sub.Connected(); }, 10s));
  FestivalLink link(*rig.session, {});
  FestivalChoice choice = ChoiceFor(broker, id);
  ASSERT_TRUE(link.Apply(OptionsFor(choice, rig.Folder() / "base")).ok());
  festival::MeterPublisher* first = link.Publisher();
  ASSERT_TRUE(link.Apply(OptionsFor(choice, rig.Folder() / "base")).ok());
  EXPECT_EQ(link.Publisher(), first);
  choice.meterName = "Renamed";
  ASSERT_TRUE(link.Apply(OptionsFor(choice, rig.Folder() / "base")).ok());
  ASSERT_TRUE(WaitUntil(
      [&] {
        link.Poll();
        const auto st = Payloads(sub, "sv2019/" + id + "/status");
        return !st.empty() && st.back()["state"] == "online" && st.back()["name"] == "Renamed";
      },
      15s));
  link.Stop(1s);
}

// --- The live values as the display shows them --------------------------------

TEST(FestivalLiveSet, TakesTheShownValuesTheirStatesAndTheWatchedRules) {
  LiveState s;
  s.timeLocal = EncodeDateTime({2026, 6, 1}, {20, 14, 5, 0});
  s.display.inputs.leqK = 97.436;
  s.display.inputs.leq = 95.2;
  s.peakDb = 131.04;
  s.shownLeqK = 2;
  s.shownLeq = 1;
  s.shownPeak = 0;
  s.rows = {{"din-15905-5", "LAeq 30 min", 95.2, "dB(A)", 1, 3.8},
            {"who", "LAeq 15 min", DisplayInputs::kNone, "dB(A)", -1, DisplayInputs::kNone},
            {"dose", "Dose 8 h", 42, "%", 0, 58}};
  const festival::LiveSet l = FestivalLiveSet(s);
  EXPECT_EQ(l.time, s.timeLocal);
  EXPECT_EQ(l.leqShort, 97.436);
  EXPECT_EQ(l.leqWindow, 95.2);
  EXPECT_EQ(l.lcpeak, 131.04);
  EXPECT_EQ(l.leqShortState, festival::LimitState::Over);
  EXPECT_EQ(l.leqWindowState, festival::LimitState::Warning);
  EXPECT_EQ(l.peakState, festival::LimitState::Normal);
  ASSERT_EQ(l.allowances.size(), 3u);
  const auto& a = l.allowances;
  EXPECT_EQ(a[0].rule, "din-15905-5");
  EXPECT_EQ(a[0].quantity, "LAeq");
  EXPECT_EQ(a[0].value, 95.2);
  EXPECT_EQ(a[0].state, festival::LimitState::Warning);
  EXPECT_EQ(a[0].remaining, 3.8);
  EXPECT_FALSE(a[1].value.has_value());
  EXPECT_EQ(a[1].state, festival::LimitState::Unknown);
  EXPECT_FALSE(a[1].remaining.has_value());
  // A remaining dose is no level.
  EXPECT_FALSE(a[2].remaining.has_value());
  const Json j = Json::parse(festival::LiveJson(l));
  EXPECT_EQ(j["state"], "over");
  EXPECT_EQ(j["leq_short"], 97.44);
  EXPECT_EQ(j["allowances"][0]["remaining_db"], 3.8);

  // Without a calibration the levels are re full scale: no dB, nothing judged.
  s.reFullScale = true;
  s.shownLeqK = s.shownLeq = s.shownPeak = -1;
  const festival::LiveSet raw = FestivalLiveSet(s);
  EXPECT_FALSE(raw.leqShort || raw.leqWindow || raw.lcpeak);
  EXPECT_EQ(raw.Overall(), festival::LimitState::Unknown);
}

}  // namespace
}  // namespace sv::test
