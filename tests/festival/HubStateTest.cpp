// What the festival page shows, on a clock of the test's own: the tiles'
// states and order, stale tiles while the broker is away, the alerts.

#include "festival/hub/HubState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "festival/MeterMessages.h"

namespace sv::festival {
namespace {

const TDateTime kT0 = EncodeDate(2024, 7, 13) + EncodeTime(20, 0, 0);
TDateTime At(double seconds) {
  return kT0 + seconds / kSecondsPerDay;
}

InboundMessage Read(const std::string& meter, MessageKind kind, const std::string& payload) {
  auto r = ReadInbound(TopicFor(meter, kind), payload);
  EXPECT_TRUE(std::holds_alternative<InboundMessage>(r))
      << std::get<InboundFault>(r).detail << " " << payload;
  return std::get<InboundMessage>(r);
}

std::string Online(const std::string& id, const std::string& name) {
  return StatusOnlineJson({id, name, "1.0"}, MeterStatus{"DIN 15905-5", 124.0}, std::nullopt);
}

std::string Live(double s, const char* state) {
  const std::string st = state ? std::string("\"") + state + "\"" : "null";
  return R"({"t":"2024-07-13T20:00:00Z","leq_short":)" + std::to_string(s) +
         R"(,"leq_window":95.0,"lcpeak":120.0,"state":)" + st + R"(,"states":{"leq_short":)" + st +
         R"(,"leq_window":"normal","lcpeak":"normal"},"allowances":[]})";
}

std::vector<std::string> Order(const HubState& h, TDateTime now) {
  std::vector<std::string> out;
  for (const MeterView& m : h.Meters(now)) out.push_back(m.id + ":" + m.state);
  return out;
}

std::vector<std::string> AlertKinds(const HubState& h, TDateTime now) {
  std::vector<std::string> out;
  for (const AlertView& a : h.Alerts(now)) out.push_back(a.meter + ":" + a.kind);
  return out;
}

TEST(HubState, TilesBySeverityThenName) {
  HubState h("127.0.0.1:1883");
  h.BrokerUp(At(0));
  h.Apply(Read("c", MessageKind::Status, Online("c", "Charlie")), false, At(0));
  h.Apply(Read("a", MessageKind::Status, Online("a", "Alpha")), false, At(0));
  h.Apply(Read("b", MessageKind::Status, Online("b", "Bravo")), false, At(0));
  h.Apply(Read("d", MessageKind::Status, Online("d", "Delta")), false, At(0));
  h.Apply(Read("a", MessageKind::Live, Live(90, "normal")), false, At(1));
  h.Apply(Read("b", MessageKind::Live, Live(101, "over")), false, At(1));
  h.Apply(Read("c", MessageKind::Live, Live(97, "warning")), false, At(1));
  // A meter without a judgement yet counts as normal.
  h.Apply(Read("d", MessageKind::Live, Live(97, nullptr)), false, At(1));
  EXPECT_EQ(Order(h, At(2)),
            (std::vector<std::string>{"b:over", "c:warning", "a:normal", "d:normal"}));

  h.Apply(Read("a", MessageKind::Status, StatusOfflineJson("lost")), false, At(3));
  EXPECT_EQ(Order(h, At(4)),
            (std::vector<std::string>{"b:over", "c:warning", "a:offline", "d:normal"}));
  const MeterView a = h.Meters(At(4))[2];
  EXPECT_FALSE(a.online);
  EXPECT_EQ(a.offlineReason, "lost");
  ASSERT_TRUE(a.offlineSince);
  EXPECT_DOUBLE_EQ(*a.offlineSince, At(3));
  ASSERT_TRUE(a.lastSeen);
  EXPECT_DOUBLE_EQ(*a.lastSeen, At(3));
  EXPECT_DOUBLE_EQ(a.live.at("leq_short").get<double>(), 90.0);

  // A broker shutting down sends the wills of the meters still connected
  // (here: d) just before the hub loses it; they are no news of the meters.
  h.Apply(Read("d", MessageKind::Status, StatusOfflineJson("lost")), false, At(4.5));
  // The broker away: every tile stale, kept in its order, values kept.
  h.BrokerDown(At(6.5), ConnectionFailure{FailureReason::Unreachable, "127.0.0.1:1883", "x"});
  EXPECT_EQ(Order(h, At(6.6)),
            (std::vector<std::string>{"b:stale", "c:stale", "a:stale", "d:stale"}));
  EXPECT_FALSE(h.BrokerConnected());
  const auto page = nlohmann::json::parse(h.PageJson(At(6.6)));
  EXPECT_EQ(page["broker"]["connected"], false);
  EXPECT_EQ(page["broker"]["address"], "127.0.0.1:1883");
  EXPECT_NE(page["broker"]["error"]["en"].get<std::string>().find("127.0.0.1:1883"),
            std::string::npos);
  EXPECT_EQ(page["meters"][0]["id"], "b");
  EXPECT_EQ(page["meters"][0]["state"], "stale");
  EXPECT_DOUBLE_EQ(page["meters"][0]["live"]["leq_short"].get<double>(), 101.0);
  EXPECT_EQ(page["meters"][0]["name"], "Bravo");

  EXPECT_TRUE(page["meters"][3]["online"]);  // d
  // Back: the retained statuses say what is true (a is back, d is gone).
  h.BrokerUp(At(7));
  h.Apply(Read("d", MessageKind::Status, StatusOfflineJson("lost")), true, At(7));
  EXPECT_EQ(Order(h, At(7.5)),
            (std::vector<std::string>{"b:over", "c:warning", "a:offline", "d:offline"}));
  h.Apply(Read("d", MessageKind::Status, Online("d", "Delta")), false, At(7.6));
  h.Apply(Read("a", MessageKind::Status, Online("a", "Alpha")), false, At(8));
  EXPECT_EQ(Order(h, At(9)),
            (std::vector<std::string>{"b:over", "c:warning", "a:normal", "d:normal"}));
}

TEST(HubState, Alerts) {
  HubState h;
  h.BrokerUp(At(0));
  h.Apply(Read("a", MessageKind::Status, Online("a", "Alpha")), false, At(0));
  h.Apply(Read("b", MessageKind::Status, Online("b", "Bravo")), false, At(0));
  h.Apply(Read("a", MessageKind::Live, Live(97, "warning")), false, At(1));
  h.Apply(Read("b", MessageKind::Live, Live(101, "over")), false, At(2));
  EXPECT_EQ(AlertKinds(h, At(3)), (std::vector<std::string>{"b:over", "a:warning"}));
  EXPECT_DOUBLE_EQ(h.Alerts(At(3))[0].since, At(2));
  // Offline: an alert only after 30 s, and no level alert for it any more.
  h.Apply(Read("b", MessageKind::Status, StatusOfflineJson("lost")), false, At(10));
  EXPECT_EQ(AlertKinds(h, At(39.5)), (std::vector<std::string>{"a:warning"}));
  EXPECT_EQ(AlertKinds(h, At(40.5)), (std::vector<std::string>{"b:offline", "a:warning"}));
  // A retained offline status seen at the hub's start: offline since then,
  // and the meter not seen.
  h.Apply(Read("c", MessageKind::Status, StatusOfflineJson("stopped")), true, At(41));
  for (const MeterView& m : h.Meters(At(41)))
    if (m.id == "c") EXPECT_FALSE(m.lastSeen.has_value());
  EXPECT_EQ(AlertKinds(h, At(72)),
            (std::vector<std::string>{"b:offline", "c:offline", "a:warning"}));
  // A broken chain, reported once however often.
  h.ChainBroken("a", "a/2024-07-13T20:00:00Z", 3, "missing", At(80));
  h.ChainBroken("a", "a/2024-07-13T20:00:00Z", 3, "missing", At(81));
  h.ArchiveFailing(std::string("The archive x.sqlite: disk I/O error"), At(82));
  const auto alerts = h.Alerts(At(83));
  ASSERT_EQ(AlertKinds(h, At(83)), (std::vector<std::string>{"b:offline", "c:offline", "a:chain",
                                                             "a:warning", ":archive"}));
  EXPECT_EQ(alerts[2].detail["index"], 3);
  EXPECT_EQ(alerts[2].detail["problem"], "missing");
  h.ArchiveFailing(std::nullopt, At(84));
  EXPECT_EQ(h.Alerts(At(85)).size(), 4u);
  // Coming back clears the offline alert.
  h.Apply(Read("b", MessageKind::Status, Online("b", "Bravo")), false, At(90));
  h.Apply(Read("b", MessageKind::Live, Live(90, "normal")), false, At(91));
  EXPECT_EQ(AlertKinds(h, At(92)), (std::vector<std::string>{"c:offline", "a:chain", "a:warning"}));
}

}  // namespace
}  // namespace sv::festival
