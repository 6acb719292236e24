/*
 * Exercises the Art-Net sender over real UDP sockets, from a plain loopback receiver up to a
 * tshark capture and an olad node. Each test fills a TDMXData, starts a sender on it and drives
 * tArtNetTimer with status values, by hand or from a timer thread; what arrives is compared with
 * the data set that the status should select. StartArtNet has to succeed before a timer call can
 * send. The last two tests need root and installed programs and are skipped without them.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "remote/TArtNetSender.h"

namespace sv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A UDP socket on 127.0.0.1 that receives what the sender sends.
class Receiver {
 public:
  Receiver() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests do not collide; getsockname then reads
    // back the number that the sender must be given.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Receiver() { close(fd_); }
  std::uint16_t port() const { return port_; }
  // One datagram, or empty after `timeout`.
  std::vector<std::uint8_t> Next(std::chrono::milliseconds timeout) {
    // Polling first bounds the wait, since a plain recv would block for good when nothing is sent.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return {};
    // Larger than the expected 530 bytes, so an oversized packet shows up as a wrong size instead
    // of being cut to fit.
    std::vector<std::uint8_t> buf(2048);
    const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Gives the three sets different patterns, so a received packet can be matched to one of them.
// Channel 0 holds 1, 0 and 255 in sets 0, 1 and 2. Set 0 runs from 1 to 7 and has no zero, which
// tells it from a blanked output.
void FillSets(TDMXData& dmx) {
  for (int i = 0; i < 512; ++i) {
    dmx.GetData(0)[i] = static_cast<std::uint8_t>(i % 7 + 1);
    dmx.GetData(1)[i] = static_cast<std::uint8_t>(i % 251);
    dmx.GetData(2)[i] = static_cast<std::uint8_t>(255 - i % 256);
  }
}

TEST(ArtNetSender, SendsOnePacketEvery200msToARealSocket) {
  Receiver rx;
  TDMXData dmx;
  FillSets(dmx);
  dmx.SetIp("127.0.0.1");
  dmx.SetPort(rx.port());
  dmx.SetUseIt(true);
  TArtNetSender sender(dmx);
  ASSERT_TRUE(sender.StartArtNet()) << sender.StatusText();
  EXPECT_EQ(dmx.GetMode(), TDMXData::kModeLive);

  std::mutex lock;  // the owner's lock: inputs and data change on another thread
  ArtNetInputs in{0, 0, 0, true};
  TIntervalThread timer;
  // The callback holds references to the lock, the inputs and the sender. The timer is declared
  // after them, so it is destroyed first, also when an ASSERT leaves the test early.
  timer.Start(TArtNetSender::kTimerPeriod, [&] {
    std::lock_guard g(lock);
    sender.tArtNetTimer(in);
  });

  std::vector<Clock::time_point> arrivals;
  // The packet template starts at sequence 1 and the counter moves before each send, so the first
  // packet carries 2.
  std::uint8_t expectedSeq = 2;
  for (int i = 0; i < 6; ++i) {
    const auto p = rx.Next(1000ms);
    // 18 header bytes plus 512 channels.
    ASSERT_EQ(p.size(), 530u) << "packet " << i;
    arrivals.push_back(Clock::now());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data()), 8), std::string("Art-Net\0", 8));
    EXPECT_EQ(p[8], 0x00);
    // The opcode 0x5000 travels low byte first, hence 0x00 and then 0x50.
    EXPECT_EQ(p[9], 0x50);
    EXPECT_EQ(p[11], 14);
    EXPECT_EQ(p[12], expectedSeq++);
    // The channel count travels high byte first: 2 * 256 + 0 = 512.
    EXPECT_EQ(p[16], 2);
    EXPECT_EQ(p[17], 0);
    EXPECT_TRUE(std::equal(p.begin() + 18, p.end(), dmx.GetData(0).begin()));
  }
  const double total =
      std::chrono::duration<double, std::milli>(arrivals.back() - arrivals.front()).count();
  // Six arrivals enclose five gaps, so the total must lie between 875 and 1125 ms. The mean
  // catches a wrong period, while the wider limits below allow for scheduling jitter in a single
  // gap.
  EXPECT_NEAR(total / 5.0, 200.0, 25.0);
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    const double gap =
        std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
    EXPECT_GT(gap, 100.0);
    EXPECT_LT(gap, 320.0);
  }

  // A worse status reaches the next packet.
  {
    std::lock_guard g(lock);
    in.statusPeak = 2;
  }
  bool sawOver = false;
  // A packet with the normal set may already wait in the socket when the status changes, so up to
  // three packets are looked at.
  for (int i = 0; i < 3 && !sawOver; ++i) {
    const auto p = rx.Next(1000ms);
    ASSERT_EQ(p.size(), 530u);
    sawOver = std::equal(p.begin() + 18, p.end(), dmx.GetData(2).begin());
  }
  EXPECT_TRUE(sawOver);
  timer.Stop();
  sender.StopArtNet();
  EXPECT_FALSE(sender.Enabled());
  // 300 ms is longer than one sending period, so output that still ran would be seen here.
  EXPECT_TRUE(rx.Next(300ms).empty());
}

TEST(ArtNetSender, LeqCountsOnlyWhileMeasuring) {
  Receiver rx;
  TDMXData dmx;
  FillSets(dmx);
  dmx.SetIp("127.0.0.1");
  dmx.SetPort(rx.port());
  dmx.SetUseIt(true);
  dmx.SetDMXShow(false, true, false);
  TArtNetSender sender(dmx);
  ASSERT_TRUE(sender.StartArtNet());
  // Only the second status is chosen for display. All three are at 2, yet with the last input
  // false the packet holds zeros; the same values with true select set 2.
  ASSERT_TRUE(sender.tArtNetTimer({2, 2, 2, false}));
  auto p = rx.Next(1000ms);
  ASSERT_EQ(p.size(), 530u);
  EXPECT_TRUE(std::all_of(p.begin() + 18, p.end(), [](std::uint8_t b) { return b == 0; }));
  ASSERT_TRUE(sender.tArtNetTimer({2, 2, 2, true}));
  p = rx.Next(1000ms);
  EXPECT_TRUE(std::equal(p.begin() + 18, p.end(), dmx.GetData(2).begin()));
}

// Takes one sender through its failures in turn: output switched off, an address with an octet
// above 255, a timer call without a start, and a send the system refuses.
TEST(ArtNetSender, FailuresKeepTheOutputOff) {
  TDMXData dmx;
  TArtNetSender sender(dmx);
  EXPECT_FALSE(sender.StartArtNet());  // switched off
  dmx.SetUseIt(true);
  dmx.SetIp("300.1.2.3");
  EXPECT_FALSE(sender.StartArtNet());
  EXPECT_FALSE(sender.tArtNetTimer({}));

  // The socket is not set up for broadcast: the first send fails and the
  // output stops until it is started again.
  dmx.SetIp("255.255.255.255");
  ASSERT_TRUE(sender.StartArtNet());
  EXPECT_FALSE(sender.tArtNetTimer({0, 0, 0, true}));
  EXPECT_FALSE(sender.Enabled());
  EXPECT_NE(sender.StatusText().find("send failed"), std::string::npos) << sender.StatusText();
  // A new TDMXData reports the same -1, so no earlier mode stays remembered after the failure.
  EXPECT_EQ(dmx.oldMode(), -1);
}

bool Root() {
  return geteuid() == 0;
}

TEST(ArtNetSender, WiresharkDecodesThePacket) {
  if (!Root() || !test::HaveProgram("tshark"))
    GTEST_SKIP() << "needs root and tshark to capture on the loopback interface";
  // Files of this run only: a reader must never see an earlier run's output.
  const std::string base = ::testing::TempDir() + "/sv-tshark-" + std::to_string(getpid());
  const std::string out = base + ".out", err = base + ".err";
  // Both files exist and are empty before the child starts. The polling below therefore cannot
  // find a "Capturing on" left by an earlier run that had the same process id.
  std::ofstream(out).close();
  std::ofstream(err).close();
  // Captures one packet, for at most 60 seconds, and prints the chosen fields on one line with
  // commas between them. The order of the -e options fixes the meaning of f[0] to f[8] below, so
  // both must change together.
  test::ChildProcess tshark({"tshark",
                             "-i",
                             "lo",
                             "-f",
                             "udp dst port 6454",
                             "-c",
                             "1",
                             "-a",
                             "duration:60",
                             "-T",
                             "fields",
                             "-E",
                             "separator=,",
                             "-e",
                             "artnet.header.id",
                             "-e",
                             "artnet.header.opcode",
                             "-e",
                             "artnet.header.protver",
                             "-e",
                             "artnet.output.sequence",
                             "-e",
                             "artnet.output.physical",
                             "-e",
                             "artnet.output.universe",
                             "-e",
                             "artnet.output.length",
                             "-e",
                             "udp.length",
                             "-e",
                             "udp.payload"},
                            out, err);
  ASSERT_TRUE(tshark.Started());
  const auto until = Clock::now() + 40s;  // slow to start on a busy machine
  // tshark reports on stderr when the capture starts. Packets sent earlier could be missed, so
  // nothing is sent until the text appears.
  while (test::ReadFile(err).find("Capturing on") == std::string::npos && Clock::now() < until)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(test::ReadFile(err).find("Capturing on"), std::string::npos) << test::ReadFile(err);

  // No port is set, because the default 6454 is the one the capture filter expects.
  TDMXData dmx;
  FillSets(dmx);
  dmx.SetIp("127.0.0.1");
  dmx.SetUseIt(true);
  dmx.SetNode(5);
  dmx.SetSubUni(3);
  TArtNetSender sender(dmx);
  ASSERT_TRUE(sender.StartArtNet());
  // It is not known beforehand which packet tshark will catch, so each one is kept and later found
  // by its sequence number.
  std::vector<TDMXData::Packet> sent;
  int rc = -1;
  // tshark ends after the first packet it decodes; on a busy machine that
  // can take a while.
  for (int i = 0; i < 150 && rc < 0; ++i) {
    ASSERT_TRUE(sender.tArtNetTimer({0, 0, 0, true}));
    sent.push_back(dmx.artNetOut());
    // The wait also spaces the packets about 100 ms apart; it returns -1, and the loop goes on,
    // while tshark still runs.
    rc = tshark.Wait(100ms);
  }
  ASSERT_EQ(rc, 0) << test::ReadFile(err);
  std::string line = test::ReadFile(out);
  std::remove(out.c_str());
  std::remove(err.c_str());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
  ASSERT_EQ(f.size(), 9u) << line;
  EXPECT_EQ(f[0], "Art-Net");
  EXPECT_EQ(f[1], "0x5000");
  EXPECT_EQ(f[2], "14");
  EXPECT_EQ(f[4], "0");
  // The node is the high byte and the sub-universe the low byte: 5 * 256 + 3 = 1283.
  EXPECT_EQ(f[5], std::to_string(5 * 256 + 3));
  EXPECT_EQ(f[6], "512");
  // The UDP length includes its own 8 byte header: 530 + 8.
  EXPECT_EQ(f[7], "538");
  const int seq = std::stoi(f[3]);
  ASSERT_GE(seq, 2);
  ASSERT_LE(static_cast<std::size_t>(seq - 2), sent.size() - 1);
  // The first packet has sequence 2 and index 0, so sequence 7 is found at index 5. At most 150
  // packets are sent, which ends at 151, so the counter cannot wrap and make the index ambiguous.
  const auto& p = sent[static_cast<std::size_t>(seq - 2)];
  std::string hex;
  static const char* digits = "0123456789abcdef";
  for (std::uint8_t b : p) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  EXPECT_EQ(f[8], hex);
}

// olad, the Open Lighting Architecture's daemon, as a real Art-Net node in a
// private network namespace.
class OlaNode {
 public:
  // Writes the configuration, creates the namespace, starts olad in it and connects its port to a
  // universe. On failure it returns false with the reason in `why`; whatever was made by then is
  // left to the destructor.
  bool Start(std::string& why) {
    // The process id keeps the namespace and the folder apart from those of a test process running
    // at the same time.
    ns_ = "svartnet" + std::to_string(getpid());
    conf_ = std::filesystem::temp_directory_path() / ("svola-" + std::to_string(getpid()));
    std::filesystem::create_directories(conf_);
    // These plugins are switched off one by one, so that they do not claim devices or ports of the
    // machine.
    for (const char* p : {"dummy",    "e131",       "espnet",  "ftdidmx", "gpio",
                          "karate",   "kinet",      "milinst", "opendmx", "openpixelcontrol",
                          "osc",      "pathport",   "renard",  "sandnet", "shownet",
                          "spi",      "stageprofi", "uartdmx", "usbdmx",  "usbserial",
                          "dmx4linux"})
      std::ofstream(conf_ / (std::string("ola-") + p + ".conf")) << "enabled = false\n";
    // Net 5 and subnet 0, with universe 3 patched below, form the address 5 * 256 + 3 that the
    // sender uses.
    std::ofstream(conf_ / "ola-artnet.conf")
        << "enabled = true\nip = 127.0.0.1\nuse_loopback = true\nnet = 5\nsubnet = 0\n"
           "output_ports = 0\nalways_broadcast = false\nuse_limited_broadcast = false\n";
    // olad runs as a user without root rights and has to reach these files. The loop comes after
    // the last one is written, so it covers them all.
    std::filesystem::permissions(conf_, std::filesystem::perms::all);
    for (auto& e : std::filesystem::directory_iterator(conf_))
      std::filesystem::permissions(e.path(), std::filesystem::perms::all);
    int rc = -1;
    test::RunCapture({"ip", "netns", "add", ns_}, 5s, &rc);
    if (rc != 0) return (why = "cannot create a network namespace"), false;
    // Set only after success, so the destructor never deletes a namespace that this object did not
    // create.
    nsMade_ = true;
    // The loopback interface of a new namespace is down, and both curl and the sender need
    // 127.0.0.1.
    test::RunCapture({"ip", "netns", "exec", ns_, "ip", "link", "set", "lo", "up"}, 5s, &rc);
    olad_ = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"ip", "netns", "exec", ns_, "setpriv", "--reuid=olad",
                                 "--regid=nogroup", "--clear-groups", "olad", "-c", conf_.string()},
        (conf_ / "olad.out").string(), (conf_ / "olad.err").string());
    const auto until = Clock::now() + 15s;
    while (Clock::now() < until) {
      // An answer with a "dmx" key shows that the web interface is up; ola_patch can only work
      // with a running daemon.
      if (Dmx(3).find("\"dmx\"") != std::string::npos) break;
      std::this_thread::sleep_for(100ms);
    }
    if (Dmx(3).find("\"dmx\"") == std::string::npos)
      return (why = "olad did not answer: " + test::ReadFile((conf_ / "olad.err").string())), false;
    // Connects input port 0 of device 1 to universe 3, the universe that Dmx(3) reads.
    test::RunCapture(
        {"ip", "netns", "exec", ns_, "ola_patch", "-d", "1", "-p", "0", "-i", "-u", "3"}, 10s, &rc);
    if (rc != 0) return (why = "ola_patch failed"), false;
    return true;
  }
  ~OlaNode() {
    // The daemon is stopped before its namespace and its folder are removed. Left to member
    // destruction, it would end only after both.
    olad_.reset();
    if (nsMade_) test::RunCapture({"ip", "netns", "del", ns_}, 5s);
    std::error_code ec;
    if (!conf_.empty()) std::filesystem::remove_all(conf_, ec);
  }
  std::string Dmx(int universe) {
    return test::RunCapture({"ip", "netns", "exec", ns_, "curl", "-s", "-m", "2",
                             "http://127.0.0.1:9090/get_dmx?u=" + std::to_string(universe)},
                            5s);
  }
  // Runs `f` on a thread that has joined the namespace.
  template <typename F>
  bool InNamespace(F f) {
    bool ok = false;
    // setns moves only the calling thread. A short-lived thread keeps the test's own thread in its
    // namespace, and the join makes the captured references valid for as long as they are used.
    std::thread t([&] {
      const int fd = open(("/var/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      ok = setns(fd, CLONE_NEWNET) == 0;
      close(fd);
      // `f` runs only after a successful switch; otherwise the caller gets false and nothing was
      // done.
      if (ok) f();
    });
    t.join();
    return ok;
  }

 private:
  std::string ns_;
  std::filesystem::path conf_;
  bool nsMade_ = false;
  std::unique_ptr<test::ChildProcess> olad_;
};

// Reads the numbers between the first '[' and the next ']', so {"dmx":[1,2,3]} gives 1, 2, 3. Text
// without brackets, such as an empty answer, gives an empty vector; an entry that is not a number
// makes stoi throw.
std::vector<int> ParseDmx(const std::string& json) {
  std::vector<int> v;
  const auto open = json.find('[');
  const auto close = json.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return v;
  std::stringstream ss(json.substr(open + 1, close - open - 1));
  for (std::string x; std::getline(ss, x, ',');) v.push_back(std::stoi(x));
  return v;
}

TEST(ArtNetSender, RealNodeReceivesNormalWarningAndOverSets) {
  if (!Root()) GTEST_SKIP() << "needs root for a private network namespace";
  for (const char* p : {"olad", "ola_patch", "ip", "setpriv", "curl"})
    if (!test::HaveProgram(p)) GTEST_SKIP() << p << " is not installed";
  OlaNode node;
  std::string why;
  if (!node.Start(why)) GTEST_SKIP() << why;

  TDMXData dmx;
  FillSets(dmx);
  dmx.SetIp("127.0.0.1");
  dmx.SetUseIt(true);
  dmx.SetNode(5);
  dmx.SetSubUni(3);
  TArtNetSender sender(dmx);
  bool started = false;
  // A socket stays in the namespace where it was created. Only the start has to run inside; the
  // later timer calls reach olad from the test's own thread.
  ASSERT_TRUE(node.InNamespace([&] { started = sender.StartArtNet(); }));
  ASSERT_TRUE(started) << sender.StatusText();

  const std::pair<int, const char*> states[] = {{0, "normal"}, {1, "warning"}, {2, "over"}};
  // The state serves as all three status inputs and also as the index of the set expected at the
  // node.
  for (auto [state, name] : states) {
    std::vector<int> got;
    std::vector<int> want(dmx.GetData(state).begin(), dmx.GetData(state).end());
    const auto until = Clock::now() + 5s;
    // The node may still show the previous set right after a send, so sending and reading repeat
    // until the values match or 5 seconds are over.
    while (Clock::now() < until) {
      ASSERT_TRUE(sender.tArtNetTimer({state, state, state, true})) << sender.StatusText();
      std::this_thread::sleep_for(TArtNetSender::kTimerPeriod);
      got = ParseDmx(node.Dmx(3));
      if (got == want) break;
    }
    EXPECT_EQ(got, want) << name;
  }
  // The node's own packets (ArtPollReply) never disturbed the output.
  EXPECT_TRUE(sender.Enabled());
}

}  // namespace
}  // namespace sv
