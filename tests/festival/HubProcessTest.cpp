// `sv2019-cli hub` as a process against a real broker and meters that
// publish as a meter does (the simulator): the archive complete and without
// duplicates after a 20-s broker outage, in SQLite and in PostgreSQL; nothing
// lost while the hub is away; bad input logged once and ignored; the
// passwords out of sight.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "festival/MqttEndpoint.h"
#include "festival/hub/Archive.h"
#include "tests/festival/FestivalTestSupport.h"

namespace sv::festival {
namespace {

using namespace std::chrono_literals;
using test::Broker;
using test::Child;

std::string Unique(const char* stem) {
  static int n = 0;
  return std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

std::unique_ptr<Child> StartHub(const Broker& b, const std::string& db, const std::string& id,
                                const std::filesystem::path& err,
                                const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {
      test::CliPath(),     "hub",  "--mqtt", b.HubUrl(),    "--mqtt-password-file",
      b.HubPasswordFile(), "--db", db,       "--client-id", id};
  args.insert(args.end(), extra.begin(), extra.end());
  auto hub = std::make_unique<Child>(args, err);
  EXPECT_TRUE(test::WaitUntil(
      [&] { return hub->Stderr().find("connected to the MQTT broker") != std::string::npos; }, 15s))
      << hub->Stderr();
  return hub;
}

struct SimMeter {
  std::string id;
  std::string run;
  std::unique_ptr<Child> proc;
  std::map<std::string, long> counts;  // from its COUNTS line
};

SimMeter StartMeter(const Broker& b, const std::filesystem::path& dir, const std::string& id,
                    const std::vector<std::string>& extra) {
  SimMeter m;
  m.id = id;
  std::vector<std::string> args = {
      test::MeterSimPath(),     "--mqtt", b.MeterUrl(), "--password-file",
      b.MeterPasswordFile(),    "--id",   id,           "--queue",
      (dir / "queues").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  m.proc = std::make_unique<Child>(args, dir / (id + ".err"));
  auto run = m.proc->WaitLine("RUN " + id + " ", 10s);
  EXPECT_TRUE(run.has_value());
  if (run) m.run = run->substr(run->rfind(' ') + 1);
  return m;
}

// Drains the meter's queue, stops it cleanly and reads what it published.
void FinishMeter(SimMeter& m) {
  m.proc->Send("wait-empty 90");
  auto empty = m.proc->WaitLine("EMPTY", 95s);
  ASSERT_TRUE(empty.has_value()) << m.id << " " << m.proc->Stderr();
  m.proc->Send("stop");
  auto counts = m.proc->WaitLine("COUNTS ", 15s);
  ASSERT_TRUE(counts.has_value());
  std::istringstream in(counts->substr(7));
  std::string kv;
  while (in >> kv) m.counts[kv.substr(0, kv.find('='))] = std::stol(kv.substr(kv.find('=') + 1));
  EXPECT_EQ(m.proc->Wait(10s), 0);
}

// kind -> the indexes the archive holds of the meter's run.
std::map<std::string, std::vector<std::int64_t>> Held(const std::string& target,
                                                      const SimMeter& m) {
  std::map<std::string, std::vector<std::int64_t>> out;
  auto a = OpenArchive(target);
  if (!a) return out;
  auto recs = (*a)->RunRecords(m.id, m.run);
  if (!recs) return out;
  for (const auto& r : *recs) out[KindName(r.kind)].push_back(r.idx);
  return out;
}

std::vector<std::int64_t> OneTo(long n) {
  std::vector<std::int64_t> v;
  for (long i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

bool Complete(const std::string& target, const SimMeter& m) {
  auto held = Held(target, m);
  for (const char* kind : {"value", "block", "event"})
    if (held[kind] != OneTo(m.counts.at(kind))) return false;
  return true;
}

TEST(HubProcess, TheArchiveIsCompleteAfterABrokerOutageInSqliteAndPostgres) {
  Broker broker;
  test::Scratch dir;
  std::vector<std::pair<std::string, std::unique_ptr<Child>>> hubs;
  const std::string lite = (dir / "festival.sqlite").string();
  hubs.emplace_back(lite, StartHub(broker, lite, Unique("hub-lite"), dir / "hub-lite.err"));
  const std::string pg = test::FreshPostgresDatabase();
  if (pg.empty()) {
    std::printf("no PostgreSQL server (SV_TEST_PG_URL): its archive is not checked here\n");
  } else {
    hubs.emplace_back(pg, StartHub(broker, pg, Unique("hub-pg"), dir / "hub-pg.err"));
  }
  std::vector<SimMeter> meters;
  for (const char* id : {"main-stage", "tent", "neighbour-1"})
    meters.push_back(StartMeter(
        broker, dir.path(), id,
        {"--auto-live", "--auto-values", "0.2", "--auto-blocks", "4", "--auto-events", "3"}));
  ASSERT_TRUE(
      test::WaitUntil([&] { return Held(lite, meters[0])["value"].size() >= 5; }, 15s, 250ms));

  broker.Stop();
  std::this_thread::sleep_for(20s);
  ASSERT_TRUE(broker.Start());
  ASSERT_TRUE(
      test::WaitUntil([&] { return Held(lite, meters[2])["value"].size() > 100; }, 60s, 250ms));
  for (SimMeter& m : meters) FinishMeter(m);
  for (const SimMeter& m : meters) EXPECT_GT(m.counts.at("value"), 100) << m.id;

  for (auto& [target, hub] : hubs) {
    SCOPED_TRACE(RedactedUrl(target));
    for (const SimMeter& m : meters) {
      EXPECT_TRUE(test::WaitUntil([&] { return Complete(target, m); }, 30s, 250ms))
          << m.id << ": " << Held(target, m)["value"].size() << " of " << m.counts.at("value")
          << " values; " << hub->Stderr();
    }
    hub->Signal(SIGTERM);
    EXPECT_EQ(hub->Wait(15s), 0) << hub->Stderr();
  }

  // The export: a header and one line per record, values first.
  for (const auto& [target, hub] : hubs) {
    const SimMeter& m = meters[0];
    Child exp({test::CliPath(), "hub", "--db", target, "--export", m.id, m.run},
              dir / "export.err");
    ASSERT_EQ(exp.Wait(30s), 0) << exp.Stderr();
    const auto lines = exp.Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + m.counts.at("value") +
                                                     m.counts.at("block") + m.counts.at("event")));
    EXPECT_EQ(lines[0].rfind("kind,meter,run,idx,t,leq,", 0), 0u);
    EXPECT_EQ(lines[1].rfind("value," + m.id + "," + m.run + ",1,", 0), 0u) << lines[1];
  }
  Child none({test::CliPath(), "hub", "--db", lite, "--export", "nobody", "nobody/x"},
             dir / "none.err");
  EXPECT_EQ(none.Wait(30s), 1);
  EXPECT_NE(none.Stderr().find("holds nothing of run"), std::string::npos);
}

TEST(HubProcess, NothingIsLostWhileTheHubIsAway) {
  Broker broker;
  test::Scratch dir;
  const std::string db = (dir / "a.sqlite").string();
  const std::string id = Unique("hub-away");
  auto hub = StartHub(broker, db, id, dir / "hub1.err");
  SimMeter m = StartMeter(broker, dir.path(), "stage", {"--auto-values", "0.1"});
  ASSERT_TRUE(test::WaitUntil([&] { return Held(db, m)["value"].size() >= 5; }, 15s, 250ms));
  hub->Signal(SIGTERM);
  ASSERT_EQ(hub->Wait(15s), 0);
  const std::size_t before = Held(db, m)["value"].size();
  std::this_thread::sleep_for(3s);
  hub = StartHub(broker, db, id, dir / "hub2.err");
  FinishMeter(m);
  EXPECT_TRUE(test::WaitUntil([&] { return Complete(db, m); }, 30s, 250ms))
      << Held(db, m)["value"].size() << " of " << m.counts.at("value") << " (" << before
      << " before the hub went)";
}

TEST(HubProcess, BadInputIsLoggedOnceAndIgnored) {
  Broker broker;
  test::Scratch dir;
  const std::string db = (dir / "a.sqlite").string();
  auto hub = StartHub(broker, db, Unique("hub-bad"), dir / "hub.err");
  test::Subscriber raw(broker, "nothing/here");
  ASSERT_TRUE(test::WaitUntil([&] { return raw.Connected(); }, 10s));
  const std::string run = "bad-1/2024-07-13T20:00:00Z";
  const std::string good = R"({"run":")" + run +
                           R"(","index":1,"t":"2024-07-13T20:00:01Z","leq":90.0,"leq_short":91.0,)"
                           R"("peak":120.0,"clip_count":0,"val_dif":0})";
  for (int i = 0; i < 3; ++i) {
    raw.Publish("sv2019/bad-1/value", "{\"run\": oops");
    raw.Publish("sv2019/bad-1/live", R"({"t":"2024-07-13T20:00:01Z","colour":"red"})");
    raw.Publish("sv2019/bad-1/value", good.substr(0, good.size() - 1) + R"(,"extra":true})");
    raw.Publish("sv2019/bad-1/block", std::string(70000, '{'));
    raw.Publish("sv2019/bad-2", good);
    raw.Publish("sv2019/bad-3/value/more", good);
    raw.Publish("sv2019/bad-4/value", good);  // a run of another meter
  }
  raw.Publish("sv2019/bad-1/value", good);
  SimMeter m;
  m.id = "bad-1";
  m.run = run;
  ASSERT_TRUE(test::WaitUntil([&] { return Held(db, m)["value"].size() == 1; }, 15s, 100ms))
      << hub->Stderr();
  EXPECT_EQ(hub->Wait(500ms), -1) << "the hub stopped";
  std::vector<std::string> lines;
  {
    std::istringstream in(hub->Stderr());
    for (std::string l; std::getline(in, l);)
      if (l.find("ignored a message") != std::string::npos) lines.push_back(l);
  }
  const char* expected[] = {
      "meter \"bad-1\", kind \"value\": the payload is not valid JSON",
      "meter \"bad-1\", kind \"live\": field \"leq_short\" is missing",
      "meter \"bad-1\", kind \"value\": field \"extra\" is unknown",
      "meter \"bad-1\", kind \"block\": the payload has 70000 bytes, more than 65536",
      "meter \"bad-2\", kind \"\": is not a meter's topic",
      "meter \"bad-3\", kind \"value/more\": is not a meter's topic",
      "meter \"bad-4\", kind \"value\": the run \"bad-1/2024-07-13T20:00:00Z\" is not",
  };
  EXPECT_EQ(lines.size(), std::size(expected)) << hub->Stderr();
  for (const char* e : expected) {
    const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(e) != std::string::npos;
    });
    EXPECT_EQ(n, 1) << e << "\n" << hub->Stderr();
  }
}

TEST(HubProcess, PasswordsStayOutOfSight) {
  Broker broker;
  test::Scratch dir;
  // A password in the URL: gone from the command line once the hub runs.
  std::string pw;
  std::getline(std::ifstream(broker.HubPasswordFile()), pw);
  const std::string url = "mqtt://hub:" + pw + "@127.0.0.1:" + std::to_string(broker.Port());
  Child hub({test::CliPath(), "hub", "--mqtt", url, "--db", (dir / "a.sqlite").string(), "--web",
             "127.0.0.1:0"},
            dir / "hub.err");
  ASSERT_TRUE(hub.WaitLine("Festival page: http://127.0.0.1:", 15s)) << hub.Stderr();
  std::string cmdline;
  std::getline(std::ifstream("/proc/" + std::to_string(hub.pid()) + "/cmdline"), cmdline, '\x01');
  EXPECT_EQ(cmdline.find(pw), std::string::npos);
  EXPECT_NE(cmdline.find("mqtt://hub:***"), std::string::npos);
  for (const std::string& l : hub.Lines()) EXPECT_EQ(l.find(pw), std::string::npos) << l;
  EXPECT_NE(hub.Lines()[0].find("mqtt://hub:***@127.0.0.1"), std::string::npos);

  // A wrong one: refused, named by the broker's address, the hub waits on.
  const std::string wrong = "Wrong-Password-55";
  std::ofstream(dir / "wrong.pw") << wrong << "\n";
  Child refused({test::CliPath(), "hub", "--mqtt", broker.HubUrl(), "--mqtt-password-file",
                 (dir / "wrong.pw").string(), "--db", (dir / "b.sqlite").string()},
                dir / "refused.err");
  const std::string expected =
      "sv2019-cli hub: The MQTT broker 127.0.0.1:" + std::to_string(broker.Port()) +
      " refused the connection: not authorised";
  ASSERT_TRUE(
      test::WaitUntil([&] { return refused.Stderr().find(expected) != std::string::npos; }, 15s))
      << refused.Stderr();
  EXPECT_EQ(refused.Wait(2s), -1) << "the hub gave up";
  EXPECT_EQ(refused.Stderr().find(wrong), std::string::npos);
}

}  // namespace
}  // namespace sv::festival
