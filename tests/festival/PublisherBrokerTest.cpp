// The meter's publisher against a real Mosquitto: topics, QoS and retained
// flags, the last will when a publishing process is killed, the clean stop,
// a refused login, the growing reconnect pause, and the queue on disk across
// a broker outage and across a restart of the meter.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "festival/MeterPublisher.h"
#include "tests/festival/FestivalTestSupport.h"
#include "texts/LangText.h"

namespace sv::festival {
namespace {

using namespace std::chrono_literals;
using test::Broker;
using test::Subscriber;

std::string UniqueId(const char* stem) {
  static std::atomic<int> n{0};
  return std::string(stem) + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

MeterPublisherOptions Options(const Broker& b, const std::string& id,
                              const std::filesystem::path& queue) {
  auto e = ResolveMqttEndpoint(b.MeterUrl(), b.MeterPasswordFile(), "");
  EXPECT_TRUE(e.ok()) << e.error();
  MeterPublisherOptions o;
  o.broker = *e;
  o.meter = {id, "Stage " + id, "1.0.0.1"};
  o.queueFolder = queue;
  return o;
}

MeterStatus Status124() {
  MeterStatus s;
  s.preset = "DIN 15905-5";
  s.calibrationDb = 124.0;
  return s;
}

TSaveIT5 Value(std::int32_t id) {
  TSaveIT5 v;
  v.id = id;
  v.TimeStamp = EncodeDate(2024, 7, 13) + EncodeTime(20, 0, 0) + id / kSecondsPerDay;
  v.Leq = 90 + id * 0.01;
  v.LeqK = 92;
  v.Peak = 120;
  return v;
}

// What a subscriber coming now gets first on `topic`: the retained message.
test::Received RetainedNow(const Broker& broker, const std::string& topic) {
  Subscriber late(broker, topic);
  EXPECT_TRUE(test::WaitUntil([&] { return !late.Messages().empty(); }, 10s));
  return late.Messages().empty() ? test::Received{} : late.Messages()[0];
}

// Waits for the publisher's first notices.
std::vector<PublisherNotice> FirstNotices(MeterPublisher& pub, std::chrono::milliseconds timeout) {
  std::vector<PublisherNotice> got;
  test::WaitUntil(
      [&] {
        for (auto& n : pub.TakeNotices()) got.push_back(n);
        return !got.empty();
      },
      timeout);
  return got;
}

// The indexes of the value messages in arrival order.
std::vector<int> Indexes(const std::vector<test::Received>& msgs) {
  std::vector<int> out;
  for (const auto& m : msgs) out.push_back(nlohmann::json::parse(m.payload).at("index").get<int>());
  return out;
}

TEST(PublisherOnABroker, TopicsQosRetainedStatusLiveAndACleanStop) {
  Broker& broker = Broker::Shared();
  test::Scratch dir;
  const std::string id = UniqueId("topics");
  const std::string root = "sv2019/" + id + "/";
  Subscriber sub(broker, root + "#");
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Connected(); }, 10s));

  auto p = MeterPublisher::Start(Options(broker, id, dir.path()), Status124());
  ASSERT_TRUE(p.ok()) << p.error();
  MeterPublisher& pub = **p;
  ASSERT_TRUE(test::WaitUntil([&] { return !sub.On(root + "status").empty(); }, 10s));
  EXPECT_EQ(sub.On(root + "status")[0].payload,
            StatusOnlineJson({id, "Stage " + id, "1.0.0.1"}, Status124(), std::nullopt));
  EXPECT_EQ(sub.On(root + "status")[0].qos, 1);
  EXPECT_EQ(ConnectionStateText(pub.Connection(), kLangEnglish), "Festival view: connected");
  EXPECT_EQ(ConnectionStateText(pub.Connection(), kLangGerman), "Festivalansicht: verbunden");

  // Live: QoS 0, never more than one a second, the newest set.
  LiveSet live;
  live.time = Now();
  for (int i = 0; i < 30; ++i) {
    live.leqShort = 90.0 + i;
    pub.SetLive(live);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        auto l = sub.On(root + "live");
        return !l.empty() && nlohmann::json::parse(l.back().payload)["leq_short"] == 119.0;
      },
      5s));
  const auto lives = sub.On(root + "live");
  EXPECT_GE(lives.size(), 2u);
  EXPECT_LE(lives.size(), 5u);
  for (std::size_t i = 1; i < lives.size(); ++i) EXPECT_GE(lives[i].at - lives[i - 1].at, 900ms);
  for (const auto& l : lives) {
    EXPECT_EQ(l.qos, 0);
    EXPECT_FALSE(l.retained);
  }

  // A run: its id in the status, then the stored records with QoS 1.
  const TDateTime start = EncodeDate(2024, 7, 13) + EncodeTime(20, 0, 0);
  pub.StartRun(start);
  const std::string run = RunId(id, start);
  pub.PublishValue(Value(1));
  pub.PublishValue(Value(2));
  TBlockDaten5 b;
  b.id = 1;
  b.start = start;
  b.ende = start + 1800 / kSecondsPerDay;
  pub.PublishBlock(b);
  TSMS e;
  e.zeitpunkt = start;
  e.meldung.SetUtf8("Exceed LAeq");
  pub.PublishEvent(1, e);
  pub.PublishChain(ChainHead{1, 3, b.ende, "0123456789abcdef"});
  ASSERT_TRUE(test::WaitUntil([&] { return !sub.On(root + "chain").empty(); }, 10s));
  ASSERT_TRUE(test::WaitUntil([&] { return pub.QueuedMessages() == 0; }, 10s));
  EXPECT_EQ(nlohmann::json::parse(sub.On(root + "status").back().payload)["run"], run);
  const struct {
    const char* kind;
    std::vector<std::string> payloads;
  } expected[] = {
      {"value", {ValueJson(run, Value(1)), ValueJson(run, Value(2))}},
      {"block", {BlockJson(run, b)}},
      {"event", {EventJson(run, 1, e)}},
      {"chain", {ChainJson(run, ChainHead{1, 3, b.ende, "0123456789abcdef"})}},
  };
  for (const auto& x : expected) {
    const auto got = sub.On(root + x.kind);
    ASSERT_EQ(got.size(), x.payloads.size()) << x.kind;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].payload, x.payloads[i]);
      EXPECT_EQ(got[i].qos, 1);
      EXPECT_FALSE(got[i].retained);
    }
  }
  // Only the status is retained: a late subscriber gets it alone.
  {
    Subscriber late(broker, root + "#");
    ASSERT_TRUE(test::WaitUntil([&] { return !late.Messages().empty(); }, 10s));
    std::this_thread::sleep_for(300ms);
    const auto msgs = late.Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].topic, root + "status");
    EXPECT_TRUE(msgs[0].retained);
  }

  pub.Stop();
  EXPECT_EQ(ConnectionStateText(pub.Connection(), kLangEnglish), "Festival view: off");
  ASSERT_TRUE(test::WaitUntil(
      [&] { return sub.On(root + "status").back().payload == StatusOfflineJson("stopped"); }, 10s));
  const test::Received after = RetainedNow(broker, root + "status");
  EXPECT_EQ(after.payload, R"({"state":"offline","reason":"stopped"})");
  EXPECT_TRUE(after.retained);
}

TEST(PublisherOnABroker, AKilledMeterLeavesItsLastWill) {
  Broker& broker = Broker::Shared();
  test::Scratch dir;
  const std::string id = UniqueId("will");
  const std::string topic = "sv2019/" + id + "/status";
  Subscriber sub(broker, topic);
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Connected(); }, 10s));
  test::Child meter(
      {test::MeterSimPath(), "--mqtt", broker.MeterUrl(), "--password-file",
       broker.MeterPasswordFile(), "--id", id, "--queue", dir.path().string(), "--auto-live"},
      dir / "meter.err");
  ASSERT_TRUE(meter.WaitLine("NOTICE " + id + " Festival view: connected", 10s));
  ASSERT_TRUE(test::WaitUntil([&] { return !sub.Messages().empty(); }, 10s));
  meter.Signal(SIGKILL);
  meter.Wait(5s);
  ASSERT_TRUE(test::WaitUntil(
      [&] { return sub.Messages().back().payload == StatusOfflineJson("lost"); }, 10s));
  const test::Received late = RetainedNow(broker, topic);
  EXPECT_EQ(late.payload, R"({"state":"offline","reason":"lost"})");
  EXPECT_TRUE(late.retained);
}

TEST(PublisherOnABroker, ARefusedLoginIsReportedNamingTheBrokerWhileTheMeterGoesOn) {
  Broker& broker = Broker::Shared();
  test::Scratch dir;
  const std::string secret = "Not-The-Password-91";
  auto o = Options(broker, UniqueId("refused"), dir.path());
  o.broker.password = secret;
  auto p = MeterPublisher::Start(o, Status124());
  ASSERT_TRUE(p.ok());
  MeterPublisher& pub = **p;
  const TDateTime start = Now();
  pub.StartRun(start);
  // The caller is never held up: the records go on disk while nothing connects.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 1; i <= 200; ++i) pub.PublishValue(Value(i));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  const std::vector<PublisherNotice> notices = FirstNotices(pub, 10s);
  ASSERT_FALSE(notices.empty());
  ASSERT_EQ(notices[0].kind, PublisherNotice::Kind::Failure);
  EXPECT_TRUE(notices[0].failure.Refused());
  const std::string en = notices[0].Text(kLangEnglish);
  EXPECT_EQ(en, "The MQTT broker 127.0.0.1:" + std::to_string(broker.Port()) +
                    " refused the connection: not authorised (check the user name and password).");
  EXPECT_NE(notices[0].Text(kLangGerman).find("127.0.0.1:" + std::to_string(broker.Port())),
            std::string::npos);
  EXPECT_EQ(en.find(secret), std::string::npos);
  ASSERT_TRUE(test::WaitUntil([&] { return pub.AllOnDisk(); }, 10s));
  EXPECT_EQ(pub.QueuedMessages(), 200u);
  const ConnectionState s = pub.Connection();
  EXPECT_EQ(s.kind, ConnectionKind::Connecting);
  EXPECT_TRUE(s.hasFailure);
  EXPECT_EQ(s.broker, "127.0.0.1:" + std::to_string(broker.Port()));
  // Retrying says nothing new.
  std::this_thread::sleep_for(3500ms);
  EXPECT_TRUE(pub.TakeNotices().empty());

  // An unknown host, and nobody listening: each named.
  const struct {
    std::string url;
    const char* text;
  } cases[] = {
      {"mqtt://meter@no-such-host.invalid:1883",
       "The MQTT broker no-such-host.invalid:1883 cannot be reached: the host name is not known."},
      {"mqtt://meter@127.0.0.1:1",
       "The MQTT broker 127.0.0.1:1 cannot be reached (Connection refused)."},
  };
  for (const auto& c : cases) {
    test::Scratch q;
    auto oo = Options(broker, UniqueId("away"), q.path());
    oo.broker = *ParseMqttUrl(c.url);
    auto pp = MeterPublisher::Start(oo, Status124());
    ASSERT_TRUE(pp.ok());
    const std::vector<PublisherNotice> got = FirstNotices(**pp, 20s);
    ASSERT_FALSE(got.empty()) << c.url;
    EXPECT_EQ(got[0].Text(kLangEnglish), c.text);
  }
}

// A listener that counts connection attempts and closes each at once.
class AttemptCounter {
 public:
  AttemptCounter() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        {
          std::lock_guard lock(mutex_);
          times_.push_back(std::chrono::steady_clock::now());
        }
        close(c);
      }
    });
  }
  ~AttemptCounter() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  std::vector<std::chrono::steady_clock::time_point> Times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

TEST(PublisherOnABroker, ThePauseBetweenAttemptsDoublesUpToItsLimit) {
  AttemptCounter counter;
  test::Scratch dir;
  MeterPublisherOptions o;
  o.broker = *ParseMqttUrl("mqtt://127.0.0.1:" + std::to_string(counter.Port()));
  o.meter = {UniqueId("pause"), "", "1"};
  o.queueFolder = dir.path();
  o.firstPause = 100ms;
  o.maxPause = 800ms;
  auto p = MeterPublisher::Start(o, Status124());
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(test::WaitUntil([&] { return counter.Times().size() >= 8; }, 20s));
  (*p)->Stop(0ms);
  const auto t = counter.Times();
  const double expected[] = {100, 200, 400, 800, 800, 800, 800};
  for (std::size_t i = 0; i < 7; ++i) {
    const double gap = std::chrono::duration<double, std::milli>(t[i + 1] - t[i]).count();
    EXPECT_GE(gap, expected[i] - 20) << i;
    EXPECT_LE(gap, expected[i] + 400) << i;
  }
}

TEST(PublisherOnABroker, TheQueueOutlastsABrokerOutageOf20Seconds) {
  Broker broker;  // this test's own: it goes away
  test::Scratch dir;
  const std::string id = UniqueId("outage");
  Subscriber sub(broker, "sv2019/" + id + "/value", 1, "sub-" + id);
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Connected(); }, 10s));
  auto p = MeterPublisher::Start(Options(broker, id, dir.path()), Status124());
  ASSERT_TRUE(p.ok());
  MeterPublisher& pub = **p;
  pub.StartRun(Now());
  ASSERT_TRUE(
      test::WaitUntil([&] { return pub.Connection().kind == ConnectionKind::Connected; }, 10s));
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread meter([&] {
    // A value every 100 ms, as a meter stores them, whatever the broker does.
    while (!stop) {
      pub.PublishValue(Value(++sent));
      std::this_thread::sleep_for(100ms);
    }
  });
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Messages().size() >= 20; }, 10s));
  broker.Stop();
  const int atStop = sent;
  ASSERT_TRUE(
      test::WaitUntil([&] { return pub.Connection().kind == ConnectionKind::Reconnecting; }, 5s));
  const TimeParts since = DecodeTime(pub.Connection().since);
  const std::string hhmm = (since.hour < 10 ? "0" : "") + std::to_string(since.hour) + ":" +
                           (since.minute < 10 ? "0" : "") + std::to_string(since.minute);
  EXPECT_EQ(ConnectionStateText(pub.Connection(), kLangEnglish),
            "Festival view: reconnecting since " + hhmm);
  EXPECT_EQ(ConnectionStateText(pub.Connection(), kLangGerman),
            "Festivalansicht: neue Verbindung seit " + hhmm);
  std::this_thread::sleep_for(20s);
  EXPECT_GT(pub.QueuedMessages(), 150u);
  ASSERT_TRUE(broker.Start());
  std::this_thread::sleep_for(2s);
  stop = true;
  meter.join();
  const int total = sent;
  EXPECT_GT(total, atStop + 200);
  ASSERT_TRUE(test::WaitUntil([&] { return pub.QueuedMessages() == 0; }, 60s))
      << pub.QueuedMessages() << " still queued";
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        std::set<int> got;
        for (int i : Indexes(sub.Messages())) got.insert(i);
        return static_cast<int>(got.size()) == total;
      },
      30s));
  // Every value, in order. QoS 1 is at least once: a value the broker took
  // but could not acknowledge before it went comes again after the outage
  // (the hub's archive keeps it once); nothing else may.
  std::vector<int> first;
  std::set<int> seen;
  for (int i : Indexes(sub.Messages())) {
    if (seen.insert(i).second) {
      first.push_back(i);
    } else {
      EXPECT_LE(std::abs(i - atStop), 20) << "value " << i << " came twice, far from the outage";
    }
  }
  std::vector<int> expected(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(first, expected);
}

TEST(PublisherOnABroker, TheQueueOutlastsARestartOfTheMeter) {
  Broker broker;
  test::Scratch dir;
  const std::string id = UniqueId("restart");
  Subscriber sub(broker, "sv2019/" + id + "/value", 1, "sub-" + id);
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Connected(); }, 10s));
  broker.Stop();
  const std::vector<std::string> args = {test::MeterSimPath(),
                                         "--mqtt",
                                         broker.MeterUrl(),
                                         "--password-file",
                                         broker.MeterPasswordFile(),
                                         "--id",
                                         id,
                                         "--queue",
                                         dir.path().string(),
                                         "--run-start",
                                         "1720900800"};
  {
    test::Child first(args, dir / "first.err");
    ASSERT_TRUE(first.WaitLine("READY", 10s));
    first.Send("values 1 50");
    ASSERT_TRUE(first.WaitLine("OK", 10s));
    first.Send("wait-disk");
    ASSERT_TRUE(first.WaitLine("ONDISK", 25s));
    first.Signal(SIGKILL);
    first.Wait(5s);
  }
  ASSERT_TRUE(broker.Start());
  test::Child second(args, dir / "second.err");
  ASSERT_TRUE(second.WaitLine("READY", 10s));
  second.Send("values 51 60");
  second.Send("wait-empty 40");
  ASSERT_TRUE(second.WaitLine("EMPTY", 45s));
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Messages().size() >= 60; }, 30s));
  std::vector<int> expected;
  for (int i = 1; i <= 60; ++i) expected.push_back(i);
  EXPECT_EQ(Indexes(sub.Messages()), expected);
  second.Send("stop");
  EXPECT_EQ(second.Wait(10s), 0);
}

TEST(PublisherOnABroker, OverTlsCheckedAgainstTheGivenCa) {
  Broker broker(true);
  ASSERT_GT(broker.TlsPort(), 0);
  test::Scratch dir;
  const std::string id = UniqueId("tls");
  Subscriber sub(broker, "sv2019/" + id + "/status");
  ASSERT_TRUE(test::WaitUntil([&] { return sub.Connected(); }, 10s));
  const std::string url = "mqtts://meter@127.0.0.1:" + std::to_string(broker.TlsPort());
  auto e = ResolveMqttEndpoint(url, broker.MeterPasswordFile(), broker.CaFile());
  ASSERT_TRUE(e.ok()) << e.error();
  auto o = Options(broker, id, dir / "a");
  o.broker = *e;
  auto p = MeterPublisher::Start(o, Status124());
  ASSERT_TRUE(p.ok());
  ASSERT_TRUE(test::WaitUntil([&] { return !sub.Messages().empty(); }, 15s));
  EXPECT_EQ(nlohmann::json::parse(sub.Messages()[0].payload)["state"], "online");
  (*p)->Stop();

  // The system's certificates do not know the private CA: refused, named.
  auto o2 = Options(broker, UniqueId("tls"), dir / "b");
  o2.broker = *ParseMqttUrl(url);
  o2.broker.password = "x";
  auto p2 = MeterPublisher::Start(o2, Status124());
  ASSERT_TRUE(p2.ok());
  const std::vector<PublisherNotice> got = FirstNotices(**p2, 15s);
  ASSERT_FALSE(got.empty());
  EXPECT_NE(got[0].Text(kLangEnglish).find("127.0.0.1:" + std::to_string(broker.TlsPort())),
            std::string::npos)
      << got[0].Text(kLangEnglish);
  EXPECT_EQ(got[0].failure.reason, FailureReason::Tls) << got[0].Text(kLangEnglish);
}

TEST(PublisherOnABroker, AnOverflowingQueueAndACutOffRecordAreReported) {
  test::Scratch dir;
  const std::string id = UniqueId("full");
  MeterPublisherOptions o;
  o.broker = *ParseMqttUrl("mqtt://127.0.0.1:1");  // nobody there
  o.meter = {id, "", "1"};
  o.queueFolder = dir.path();
  o.queueLimitBytes = 20 * 250;  // about 20 values
  {
    auto p = MeterPublisher::Start(o, Status124());
    ASSERT_TRUE(p.ok());
    (*p)->StartRun(Now());
    for (int i = 1; i <= 100; ++i) (*p)->PublishValue(Value(i));
    std::uint64_t dropped = 0;
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          for (auto& n : (*p)->TakeNotices())
            if (n.kind == PublisherNotice::Kind::QueueDropped) {
              dropped += n.dropped;
              EXPECT_EQ(n.Text(kLangEnglish).rfind("Festival view: ", 0), 0u);
              EXPECT_NE(n.Text(kLangGerman).find("verworfen"), std::string::npos);
            }
          return (*p)->AllOnDisk() && dropped + (*p)->QueuedMessages() == 100;
        },
        10s));
    EXPECT_GT(dropped, 70u);
    EXPECT_LE((*p)->QueuedMessages(), 30u);
    (*p)->Stop(0ms);
  }
  // A kill in the middle of a write leaves a cut-off last record.
  const auto file = dir / ("Festival-" + id + ".queue");
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 5);
  auto p = MeterPublisher::Start(o, Status124());
  ASSERT_TRUE(p.ok());
  const auto notices = (*p)->TakeNotices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0].kind, PublisherNotice::Kind::QueueProblem);
  EXPECT_NE(notices[0].problem.find("cut off"), std::string::npos) << notices[0].problem;
}

}  // namespace
}  // namespace sv::festival
