// The payloads a meter builds and the hub's check of what it receives:
// exact texts for known records, every built payload accepted by the check,
// and every kind of bad input refused with its fault.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "festival/MessageSchema.h"
#include "festival/MeterMessages.h"
#include "festival/hub/InboundMessage.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScopedTimeZone.h"

namespace sv::festival {
namespace {

class Messages : public test::GermanLocaleTest {
 protected:
  test::ScopedTimeZone tz_{"Europe/Berlin"};
  // 2024-07-13 22:00:05 in Berlin is 20:00:05 UTC (summer time).
  TDateTime Local(int h, int m, int s, int ms = 0) {
    return EncodeDate(2024, 7, 13) + EncodeTime(h, m, s, ms);
  }
};

TEST_F(Messages, TimesAreUtcAndLevelsHaveTwoDecimals) {
  EXPECT_EQ(UtcIso(Local(22, 0, 5)), "2024-07-13T20:00:05Z");
  EXPECT_EQ(UtcIso(Local(22, 0, 5, 250)), "2024-07-13T20:00:05.250Z");
  // Winter: one hour.
  EXPECT_EQ(UtcIso(EncodeDate(2024, 1, 2) + EncodeTime(0, 30, 0)), "2024-01-01T23:30:00Z");
  EXPECT_EQ(RunId("stage-a", Local(22, 0, 5, 700)), "stage-a/2024-07-13T20:00:05Z");
  EXPECT_EQ(*Level2(94.567), 94.57);
  EXPECT_EQ(*Level2(94.5649), 94.56);
  EXPECT_EQ(*Level2(-0.001), 0.0);
  EXPECT_EQ(*Level2(134.0), 134.0);
  EXPECT_FALSE(Level2(NAN));
  EXPECT_FALSE(Level2(INFINITY));
}

TEST_F(Messages, EveryPayloadAsDocumented) {
  MeterIdentity who{"stage-a", "Bühne A", "1.0.0.1"};
  MeterStatus st;
  st.preset = "DIN 15905-5";
  st.calibrationDb = 124.126;
  EXPECT_EQ(StatusOnlineJson(who, st, std::string("stage-a/2024-07-13T20:00:05Z")),
            R"({"state":"online","name":"Bühne A","version":"1.0.0.1","preset":"DIN 15905-5",)"
            R"("calibration_db":124.13,"weighting":"fixed","leq_weighting":"A",)"
            R"("peak_weighting":"C",)"
            R"("run":"stage-a/2024-07-13T20:00:05Z"})");
  st.calibrationDb.reset();
  st.leqWeighting = kWeightingC;
  st.peakWeighting = kWeightingNone;
  st.iecWeighting = true;
  EXPECT_EQ(StatusOnlineJson({"x", "", "2"}, st, std::nullopt),
            R"({"state":"online","name":"x","version":"2","preset":"DIN 15905-5",)"
            R"("calibration_db":null,"weighting":"iec","leq_weighting":"C",)"
            R"("peak_weighting":"Z","run":null})");
  EXPECT_EQ(StatusOfflineJson("lost"), R"({"state":"offline","reason":"lost"})");

  LiveSet live;
  live.time = Local(22, 14, 5);
  live.leqShort = 101.234;
  live.leqWindow = 98.7;
  live.leqShortState = LimitState::Over;
  live.leqWindowState = LimitState::Warning;
  live.allowances.push_back({"din-15905-5", "LAeq", 98.7, LimitState::Warning, 101.25});
  live.allowances.push_back({"who-2022", "LAeq", 99.0, LimitState::Normal, std::nullopt});
  EXPECT_EQ(LiveJson(live),
            R"({"t":"2024-07-13T20:14:05Z","leq_short":101.23,"leq_window":98.7,"lcpeak":null,)"
            R"("state":"over","states":{"leq_short":"over","leq_window":"warning","lcpeak":null},)"
            R"("allowances":[{"rule":"din-15905-5","quantity":"LAeq","value":98.7,)"
            R"("state":"warning","remaining_db":101.25},{"rule":"who-2022","quantity":"LAeq",)"
            R"("value":99.0,"state":"normal","remaining_db":null}]})");

  const std::string run = "stage-a/2024-07-13T20:00:05Z";
  TSaveIT5 v;
  v.id = 7;
  v.valDif = -2;
  v.TimeStamp = Local(22, 7, 5);
  v.ClipCount = 3;
  v.Peak = 131.449;
  v.LeqK = 99.5;
  v.Leq = 97.0;
  EXPECT_EQ(ValueJson(run, v),
            R"({"run":"stage-a/2024-07-13T20:00:05Z","index":7,"t":"2024-07-13T20:07:05Z",)"
            R"("leq":97.0,"leq_short":99.5,"peak":131.45,"clip_count":3,"val_dif":-2})");

  TBlockDaten5 b;
  b.id = 2;
  b.start = Local(22, 30, 0);
  b.ende = Local(23, 0, 0);
  b.next = Local(22, 30, 0);
  b.leq = 99.04;
  b.dBCMax = 133.9;
  b.maxTime = Local(22, 41, 2, 125);
  b.currentCount = 2;
  b.remark.SetUtf8("Delta: -3,1%");
  EXPECT_EQ(BlockJson(run, b),
            R"({"run":"stage-a/2024-07-13T20:00:05Z","index":2,"t":"2024-07-13T20:30:00Z",)"
            R"("end":"2024-07-13T21:00:00Z","leq":99.04,"peak_max":133.9,)"
            R"("peak_time":"2024-07-13T20:41:02.125Z","leq_over_since":null,)"
            R"("first_boundary":"2024-07-13T20:30:00Z","clip_count":0,"val_dif":0,)"
            R"("current_count":2,"remark":"Delta: -3,1%"})");

  TSMS e;
  e.zeitpunkt = Local(22, 15, 0);
  e.meldung.SetUtf8("Überschreitung LAeq30min (Gleitend)");
  EXPECT_EQ(EventJson(run, 1, e),
            R"({"run":"stage-a/2024-07-13T20:00:05Z","index":1,"t":"2024-07-13T20:15:00Z",)"
            R"x("text":"Überschreitung LAeq30min (Gleitend)"})x");

  ChainHead c{2, 1803, Local(23, 0, 0), "9f86d081884c7d65"};
  EXPECT_EQ(ChainJson(run, c),
            R"({"run":"stage-a/2024-07-13T20:00:05Z","index":2,"t":"2024-07-13T21:00:00Z",)"
            R"("count":1803,"head":"9f86d081884c7d65"})");

  // Everything the meter builds passes the hub's check.
  const struct {
    MessageKind kind;
    std::string payload;
  } built[] = {
      {MessageKind::Status, StatusOnlineJson(who, st, run)},
      {MessageKind::Status, StatusOfflineJson("stopped")},
      {MessageKind::Live, LiveJson(live)},
      {MessageKind::Live, LiveJson(LiveSet{})},
      {MessageKind::Value, ValueJson(run, v)},
      {MessageKind::Block, BlockJson(run, b)},
      {MessageKind::Event, EventJson(run, 1, e)},
      {MessageKind::Chain, ChainJson(run, c)},
  };
  for (const auto& m : built) {
    SCOPED_TRACE(m.payload);
    auto r = ReadInbound(TopicFor("stage-a", m.kind), m.payload);
    ASSERT_TRUE(std::holds_alternative<InboundMessage>(r)) << std::get<InboundFault>(r).detail;
  }
}

TEST(InboundMessages, RefusesBadInputWithItsFault) {
  const std::string run = "stage-a/2024-07-13T20:00:05Z";
  const std::string value = R"({"run":")" + run +
                            R"(","index":7,"t":"2024-07-13T20:07:05Z","leq":97.0,)"
                            R"("leq_short":99.5,"peak":131.45,"clip_count":3,"val_dif":-2})";
  using K = InboundFault::Kind;
  const struct {
    std::string topic;
    std::string payload;
    K fault;
    const char* detail;  // part of the message
  } cases[] = {
      {"sv2019/stage-a", value, K::Topic, "not a meter's topic"},
      {"sv2019/stage-a/value/x", value, K::Topic, "not a meter's topic"},
      {"sv2019/stage-a/values", value, K::Topic, "not a meter's topic"},
      {"sv2019/st age/value", value, K::Topic, "not a meter's topic"},
      {"other/stage-a/value", value, K::Topic, "not a meter's topic"},
      {"sv2019/stage-a/value", std::string(64 * 1024 + 1, ' '), K::TooLarge, "65537 bytes"},
      {"sv2019/stage-a/value", "{\"run\":", K::NotJson, "not valid JSON"},
      {"sv2019/stage-a/value", "\xff\xfe", K::NotJson, "not valid JSON"},
      {"sv2019/stage-a/value", "[1,2]", K::Fields, "not a JSON object"},
      {"sv2019/stage-a/value", R"({"run":")" + run + R"(","index":7})", K::Fields,
       "\"t\" is missing"},
      {"sv2019/stage-a/value", value.substr(0, value.size() - 1) + R"(,"extra":1})", K::Fields,
       "\"extra\" is unknown"},
      {"sv2019/stage-a/value",
       R"({"run":")" + run +
           R"(","index":0,"t":"2024-07-13T20:07:05Z",)"
           R"("leq":1,"leq_short":1,"peak":1,"clip_count":0,"val_dif":0})",
       K::Fields, "\"index\" is not an index from 1"},
      {"sv2019/stage-a/value",
       R"({"run":")" + run +
           R"(","index":1,"t":"2024-07-13 20:07:05",)"
           R"("leq":1,"leq_short":1,"peak":1,"clip_count":0,"val_dif":0})",
       K::Fields, "\"t\" is not a UTC ISO 8601 time"},
      {"sv2019/stage-a/value",
       R"({"run":")" + run +
           R"(","index":1,"t":"2024-07-13T20:07:05Z",)"
           R"("leq":"97","leq_short":1,"peak":1,"clip_count":0,"val_dif":0})",
       K::Fields, "\"leq\" is not a number"},
      {"sv2019/stage-a/value",
       R"({"run":")" + run +
           R"(","index":1,"t":"2024-07-13T20:07:05Z",)"
           R"("leq":1,"leq_short":1,"peak":1,"clip_count":null,"val_dif":0})",
       K::Fields, "\"clip_count\" is null"},
      {"sv2019/stage-b/value", value, K::ForeignRun, "is not \"stage-b/<UTC start>\""},
      {"sv2019/stage-a/status", R"({"state":"offline","reason":"tired"})", K::Fields,
       "\"reason\" is not lost or stopped"},
      {"sv2019/stage-a/live",
       R"({"t":"2024-07-13T20:07:05Z","leq_short":1,"leq_window":1,)"
       R"("lcpeak":1,"state":"red","states":{"leq_short":null,)"
       R"("leq_window":null,"lcpeak":null},"allowances":[]})",
       K::Fields, "\"state\" is not normal, warning or over"},
      {"sv2019/stage-a/live",
       R"({"t":"2024-07-13T20:07:05Z","leq_short":1,"leq_window":1,)"
       R"("lcpeak":1,"state":null,"states":{"leq_short":null,)"
       R"("leq_window":null,"lcpeak":null},"allowances":[{"rule":"x"}]})",
       K::Fields, "\"allowances[0].quantity\" is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic + " " + c.payload.substr(0, 120));
    auto r = ReadInbound(c.topic, c.payload);
    ASSERT_TRUE(std::holds_alternative<InboundFault>(r));
    const auto& f = std::get<InboundFault>(r);
    EXPECT_EQ(f.kind, c.fault) << f.detail;
    EXPECT_NE(f.detail.find(c.detail), std::string::npos) << f.detail;
  }
  auto ok = ReadInbound("sv2019/stage-a/value", value);
  ASSERT_TRUE(std::holds_alternative<InboundMessage>(ok));
  const auto& m = std::get<InboundMessage>(ok);
  EXPECT_EQ(m.meter, "stage-a");
  EXPECT_EQ(m.run, run);
  EXPECT_EQ(m.index, 7);
  EXPECT_EQ(m.t, "2024-07-13T20:07:05Z");
  EXPECT_EQ(m.raw, value);
}

TEST(InboundMessages, MeterIds) {
  const std::string good[] = {"stage-a", "FOH.main_2", "a", std::string(64, 'x')};
  for (const std::string& id : good) EXPECT_TRUE(ValidMeterId(id)) << id;
  const std::string bad[] = {"", "a/b", "a+b", "a#", "a b", "ä", std::string(65, 'x')};
  for (const std::string& id : bad) EXPECT_FALSE(ValidMeterId(id)) << id;
  EXPECT_TRUE(ValidMeterId(DefaultMeterId()));
}

}  // namespace
}  // namespace sv::festival
