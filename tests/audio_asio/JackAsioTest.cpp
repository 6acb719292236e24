#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/AsioHost.h"
#include "audio/JackAsioDriver.h"
#include "tests/support/PrivateJackServer.h"
#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "tests/support/TestSignals.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using namespace std::chrono_literals;

const char* TestServer() {
  return std::getenv("SV_TEST_JACK");
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; it must
// be placed directly in the test body.
#define REQUIRE_JACK()                                                                   \
  if (TestServer() == nullptr) {                                                         \
    GTEST_SKIP() << "SV_TEST_JACK is not set: no JACK server for this test (run it via " \
                    "scripts/run-tests.sh, which starts one)";                           \
  }

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so it runs at least once even with a timeout of
  // zero. It is called about every 2 ms, so one that changes state must allow for repeated calls.
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The name of a private server: the same for every test process of one test
// run. JACK's server table has few slots and frees a slot only when a server
// of the same name registers again, so a name per process would use up the
// table with every server that did not end cleanly.
std::string PrivateServerName(std::string_view purpose) {
  return fmt::format("{}-{}", purpose, TestServer());
}

using test::PrivateJackServer;

// A JACK client that plays a sine on its output port and records its input
// port into a preallocated buffer.
class TestClient {
 public:
  // The record buffer takes two seconds at 48000 Hz and gets its full size here, so the process
  // callback does not allocate.
  TestClient(const std::string& server, double amplitude, double frequency)
      : amplitude_(amplitude), frequency_(frequency), record_(2 * 48000) {
    jack_status_t status{};
    // JackServerName makes JACK read the server name from the last argument. JackNoStartServer
    // makes the call fail if that server is not running, where JACK might otherwise start one.
    client_ = jack_client_open("svtest-client",
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server.c_str());
    if (client_ == nullptr) return;
    rate_ = jack_get_sample_rate(client_);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Both callbacks are set before activation, because JACK may call them at once; the ports and
    // the rate they use must be in place by then.
    jack_set_process_callback(client_, &TestClient::JackPeerProcess, this);
    jack_set_xrun_callback(client_, &TestClient::JackPeerXrun, this);
    if (jack_activate(client_) != 0) {
      // A client that could not be activated is closed here, and the null pointer lets ok() report
      // it.
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~TestClient() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  bool ok() const { return client_ != nullptr; }
  // Gives the full name with the client part, as jack_connect needs it. Call it only when ok() is
  // true.
  std::string OutName() const { return jack_port_name(out_); }
  std::string InName() const { return jack_port_name(in_); }
  // The source must be an output port and the target an input port; JACK refuses the other
  // direction.
  bool Connect(const std::string& from, const std::string& to) {
    return jack_connect(client_, from.c_str(), to.c_str()) == 0;
  }
  void StartRecording() { recording_.store(true); }
  // Pairs with the release store in the process callback: the samples counted here can be read
  // from the record.
  std::size_t Recorded() const { return recorded_.load(std::memory_order_acquire); }
  // Has its full length from the start, but only the first Recorded() samples carry sound.
  const std::vector<float>& Record() const { return record_; }
  // Cycles in which the server's graph missed its deadline since the start.
  int Xruns() const { return xruns_.load(); }

 private:
  // Reads the port buffers the driver's client wrote; the JACK graph orders
  // the two (see scripts/tsan.supp).
  static int JackPeerXrun(void* arg) {
    static_cast<TestClient*>(arg)->xruns_.fetch_add(1);
    return 0;
  }
  // Runs on JACK's process thread within the server's cycle, so it must not wait or allocate.
  static int JackPeerProcess(jack_nframes_t n, void* arg) {
    auto* self = static_cast<TestClient*>(arg);
    // Port buffers are valid for the current cycle only and must be fetched again in each.
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_, n));
    for (jack_nframes_t i = 0; i < n; ++i) {
      // The sample counter runs on across cycles, so the sine has no phase jump at a period
      // boundary.
      out[i] = static_cast<float>(
          test::SineSample(self->frequency_, self->amplitude_, self->sent_++, self->rate_));
    }
    if (self->recording_.load(std::memory_order_acquire)) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_, n));
      // Relaxed is enough, since no other thread writes the counter.
      std::size_t have = self->recorded_.load(std::memory_order_relaxed);
      // Stops when the record is full; later cycles leave it untouched, so it can then be read
      // while the client still runs.
      for (jack_nframes_t i = 0; i < n && have < self->record_.size(); ++i) {
        self->record_[have++] = in[i];
      }
      self->recorded_.store(have, std::memory_order_release);
    }
    return 0;
  }

  double amplitude_;
  double frequency_;
  double rate_ = 48000;
  std::int64_t sent_ = 0;  // samples of the tone played so far
  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::vector<float> record_;
  std::atomic<bool> recording_{false};
  std::atomic<int> xruns_{0};
  std::atomic<std::size_t> recorded_{0};
};

// The counterpart for a real server: host, rings, notices and poster as the host expects them,
// with rings and noise table of its own. The host stands last so that it is destroyed before the
// objects it points to.
struct JackRig {
  SampleRings rings;
  SampleIntake intake{rings, nullptr};
  ScriptedNotices notices;
  QueuedCommandPoster poster;
  PinkNoise pink{99};
  AudioSettings settings;
  std::unique_ptr<AsioHost> host;

  explicit JackRig(const std::string& server) {
    settings.IOMode = kModeAsio;
    // The server is chosen by device name alone, in the form the provider uses for its entries.
    settings.ASIODeviceName = JackAsioDriverProvider::EntryName(server);
    settings.ASIOInputID = 0;
    // No second input; the rings are set to one channel to match.
    settings.ASIOInputIDV = -1;
    settings.ASIOOutputID = 0;
    rings.SetChannelMode(kChannelModeOne);
    AudioEnvironment env;
    env.rings = &rings;
    env.intake = &intake;
    env.notices = &notices;
    env.poster = &poster;
    env.text = [](int row) { return GetLangText(row, kLangEnglish); };
    env.pink = &pink;
    // No provider list is passed here, so the host itself has to find the JACK entry by its name.
    host = std::make_unique<AsioHost>(env);
  }
  // Null when there is no driver or one of another type. A restart may replace the driver, so ask
  // again and do not keep the pointer.
  JackAsioDriver* driver() const { return dynamic_cast<JackAsioDriver*>(host->CurrentDriver()); }
  std::string NoticeDump() const {
    std::string out;
    for (const auto& e : notices.Log()) out += e.caption + ": " + e.text + "\n";
    return out;
  }
};

// Relative to full scale: 1.0 gives 0 dB, 0.1 gives -20 dB, and 0 gives minus infinity.
double Db(double rms) {
  return 20.0 * std::log10(rms);
}

TEST(JackAsio, DriverListsReachableServersOnlyAndReportsTheServersFormat) {
  REQUIRE_JACK();
  // A socket whose server is gone: listed as installed, not as usable.
  const std::string stale = fmt::format("svstale{}", getpid());
  const std::string path = fmt::format("/dev/shm/jack_{}_{}_0", stale, getuid());
  {
    // bind creates the socket file, and close leaves it there without a listener, just like a
    // server that has vanished.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  JackAsioDriverProvider provider;
  bool installed = false;
  for (const auto& e : provider.Installed())
    installed |= e.name == JackAsioDriverProvider::EntryName(stale);
  TAsioDriverList list({&provider});
  list.Build();
  // Removed before the checks, so that a failing assertion does not leave the file behind.
  std::filesystem::remove(path);
  EXPECT_TRUE(installed);
  // Build tries the entries and drops the one that does not answer, although Installed still names
  // it.
  EXPECT_EQ(list.Find(JackAsioDriverProvider::EntryName(stale)), -1);
  const int index = list.Find(JackAsioDriverProvider::EntryName(TestServer()));
  ASSERT_GE(index, 0);

  auto driver = list.CreateDriver(index);
  ASSERT_EQ(driver->Init(nullptr), ASIOTrue) << driver->InitError();
  std::int32_t minSize = 0, maxSize = 0, preferred = 0, granularity = -5;
  ASSERT_EQ(driver->GetBufferSize(&minSize, &maxSize, &preferred, &granularity), ASE_OK);
  // The server's period is the only size on offer, so smallest, largest and preferred size are all
  // the same.
  EXPECT_EQ(preferred, 1024);
  EXPECT_EQ(minSize, 1024);
  EXPECT_EQ(maxSize, 1024);
  EXPECT_EQ(driver->CanSampleRate(48000.0), ASE_OK);
  // The rate belongs to the server as well, so the driver refuses another one and does not
  // convert.
  EXPECT_NE(driver->CanSampleRate(44100.0), ASE_OK);
  EXPECT_NE(driver->SetSampleRate(44100.0), ASE_OK);
  std::int32_t ins = 0, outs = 0;
  ASSERT_EQ(driver->GetChannels(&ins, &outs), ASE_OK);
  ASSERT_GE(ins, 1);
  ASSERT_GE(outs, 1);
  TASIOChannelInfo info;
  info.channel = 0;
  info.isInput = ASIOTrue;
  ASSERT_EQ(driver->GetChannelInfo(&info), ASE_OK);
  EXPECT_STREQ(info.name, "system:capture_1");
  EXPECT_EQ(info.vType, kAsioTypeFloat32);
  // Channels count from zero, so the number of inputs is the first invalid channel.
  info.channel = ins;
  EXPECT_EQ(driver->GetChannelInfo(&info), ASE_InvalidParameter);
}

TEST(JackAsio, SineIntoTheInputPortIsMeasuredAtItsLevel) {
  REQUIRE_JACK();
  JackRig rig(TestServer());
  ASSERT_TRUE(rig.host->StartInput(rig.settings).ok()) << rig.NoticeDump();
  EXPECT_EQ(rig.host->SampleRate(), 48000);
  EXPECT_EQ(rig.host->BufferSize(), 1024);
  EXPECT_EQ(rig.host->asioKanalLabel(), "system:capture_1");
  TestClient sine(TestServer(), 0.5, 1000.0);
  ASSERT_TRUE(sine.ok());
  // The client's output feeds the host's input port 0, so the sine takes the whole way through
  // driver and host into the rings.
  ASSERT_TRUE(sine.Connect(sine.OutName(), rig.driver()->OwnPortName(true, 0)));

  // Skip what arrived before the connection, then take one second.
  std::int32_t start = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::int32_t now = rig.rings.SnapshotWriteIndex();
        // Keeps the first position at or beyond four periods and, on later calls, waits for 48000
        // samples after it. The comparison needs a write index that does not wrap during this
        // time.
        if (start < 0 && now >= 4 * 1024) start = now;
        return start >= 0 && now >= start + 48000;
      },
      10s));
  // One second holds 1000 whole periods of the 1000 Hz sine, so no partial period distorts the
  // level.
  std::vector<double> samples(48000);
  SampleRings::CopyOut(rig.rings.MeasRing(), start, 48000, samples.data());
  double sum = 0;
  for (double v : samples) sum += v * v;
  const double level = Db(std::sqrt(sum / samples.size()));
  // A sine of amplitude 0.5 has an RMS value of 0.5 / sqrt(2), about 0.354, which is -9.03 dB.
  EXPECT_NEAR(level, Db(0.5 / std::sqrt(2.0)), 0.1);
  rig.host->StopInput(true);
  EXPECT_FALSE(rig.host->IsInputRunning());
  EXPECT_TRUE(rig.notices.Log().empty()) << rig.NoticeDump();
}

TEST(JackAsio, PinkNoiseAppearsOnTheOutputPortAtTheSetLevel) {
  REQUIRE_JACK();
  JackRig rig(TestServer());
  rig.pink.SetLevel(-20.0);
  // Must come before StartInput, which decides there about the output port.
  rig.host->SetOutputRequested(true);
  ASSERT_TRUE(rig.host->StartInput(rig.settings).ok()) << rig.NoticeDump();
  ASSERT_TRUE(rig.host->IsOutputRunning());
  // Amplitude zero: this client is only there to record.
  TestClient listener(TestServer(), 0.0, 1000.0);
  ASSERT_TRUE(listener.ok());
  ASSERT_TRUE(listener.Connect(rig.driver()->OwnPortName(false, 0), listener.InName()));
  // 100 ms are 4800 frames, more than four periods, so the noise is already flowing when the
  // recording starts.
  std::this_thread::sleep_for(100ms);
  // Missed deadlines before the recording do not matter, so only the increase from here on is
  // used.
  const int xrunsBefore = listener.Xruns();
  listener.StartRecording();
  ASSERT_TRUE(WaitUntil([&] { return listener.Recorded() >= listener.Record().size(); }, 10s));
  rig.host->StopInput(true);
  // A cycle in which the graph missed its deadline (a very slow build, such
  // as the thread-sanitizer one) lets the listener read a buffer the driver
  // has not finished: such periods are not held against the driver.
  const bool missedDeadlines = listener.Xruns() > xrunsBefore;

  // Every period the port carried is a stretch of the table × gain, sample
  // for sample, which fixes the level exactly. The stretches follow each
  // other; a fill thread that wakes late on a loaded machine leaves a period
  // of silence now and then (never a half-written block), so a few breaks
  // are tolerated.
  const auto& table = rig.pink.PinkTable();
  const auto& rec = listener.Record();
  const double gain = std::pow(10.0, -20.0 / 20.0);
  // Maps a sample value to the table positions that hold it, so a period is compared only where
  // its first sample fits. A multimap, because values can repeat in the noise.
  std::unordered_multimap<float, std::size_t> where;
  for (std::size_t p = 0; p < table.size(); ++p) {
    where.emplace(static_cast<float>(table[p] * gain), p);
  }
  // The recording starts with a process cycle, so blocks of one period line up with what the
  // driver wrote in one go.
  const std::size_t period = 1024;
  // 96000 samples give 93 full periods; the remaining 768 samples are not looked at.
  const std::size_t blocks = rec.size() / period;
  std::size_t continued = 0;
  std::size_t silent = 0;
  std::size_t torn = 0;
  // The table size is no valid position and stands for no known predecessor.
  std::size_t previous = table.size();
  double sumRec = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const float* block = rec.data() + b * period;
    // Silence breaks the chain, so the period after it does not count as continued.
    if (std::all_of(block, block + period, [](float v) { return v == 0.0f; })) {
      ++silent;
      previous = table.size();
      continue;
    }
    std::size_t found = table.size();
    const auto [first, last] = where.equal_range(block[0]);
    for (auto it = first; it != last && found == table.size(); ++it) {
      bool match = true;
      for (std::size_t k = 0; k < period && match; ++k) {
        // The same product and the same conversion to float as in the map, because the comparison
        // is exact. The position wraps at the table end.
        match = block[k] == static_cast<float>(table[(it->second + k) % table.size()] * gain);
      }
      if (match) found = it->second;
    }
    // A period that is not found is excused only if the server missed a deadline during the
    // recording.
    if (found == table.size() && missedDeadlines) {
      ++torn;
      previous = table.size();
      continue;
    }
    ASSERT_LT(found, table.size()) << "period " << b << " is not noise table x gain";
    // Continued means exactly one period further in the table than the block before, also across
    // the table end.
    if (previous < table.size() && found == (previous + period) % table.size()) ++continued;
    previous = found;
    for (std::size_t k = 0; k < period; ++k) sumRec += static_cast<double>(block[k]) * block[k];
  }
  // Three quarters of the transitions must hold, written without fractions: with 93 periods there
  // are 92, so at least 69 must be continued or torn.
  EXPECT_GE((continued + torn) * 4, (blocks - 1) * 3) << continued << " of " << blocks - 1;
  double sumTable = 0;
  for (double v : table) sumTable += v * v;
  // Two seconds of a four-second table: the level agrees within a fraction
  // of a decibel; the sample match above is the exact check.
  EXPECT_NEAR(Db(std::sqrt(sumRec / ((blocks - silent - torn) * period))),
              Db(gain * std::sqrt(sumTable / table.size())), 0.5);
  EXPECT_TRUE(rig.notices.Log().empty()) << rig.NoticeDump();
}

// A server at 96 kHz: the input runs at its rate, the rings hold the same
// seconds and the samples flow; a server at another rate is refused with
// its rate named.
TEST(JackAsio, NinetySixKilohertzServerRunsAtItsRate) {
  REQUIRE_JACK();
  {
    PrivateJackServer server(PrivateServerName("sv96k"), 96000);
    ASSERT_TRUE(server.Start()) << "could not start a private jackd at 96 kHz\n" << server.lastLog();
    JackRig rig(server.name());
    ASSERT_TRUE(rig.host->StartInput(rig.settings).ok()) << rig.NoticeDump();
    EXPECT_EQ(rig.host->SampleRate(), 96000);
    EXPECT_EQ(rig.rings.Length(), 2 * SampleRingLength);
    EXPECT_TRUE(WaitUntil([&] { return rig.rings.SnapshotWriteIndex() >= 4096; }, 10s));
    rig.host->StopInput(true);
    EXPECT_TRUE(rig.notices.Log().empty()) << rig.NoticeDump();
  }
  PrivateJackServer server(PrivateServerName("sv192k"), 192000);
  ASSERT_TRUE(server.Start()) << "could not start a private jackd at 192 kHz";
  JackRig rig(server.name());
  EXPECT_FALSE(rig.host->StartInput(rig.settings).ok());
  EXPECT_NE(rig.NoticeDump().find("192000 samples/s"), std::string::npos) << rig.NoticeDump();
}

TEST(JackAsio, ServerStoppedDuringARunEndsInTheResetHandling) {
  REQUIRE_JACK();
  PrivateJackServer server(PrivateServerName("svasio"));
  ASSERT_TRUE(server.Start()) << "could not start a private jackd";
  JackRig rig(server.name());
  ASSERT_TRUE(rig.host->StartInput(rig.settings).ok()) << rig.NoticeDump();
  ASSERT_TRUE(WaitUntil([&] { return rig.rings.SnapshotWriteIndex() >= 2048; }, 10s));

  // Restarted in time: the reset starts audio again on the new server. (A
  // loaded machine may have produced an xrun-storm request before; only what
  // follows the stop counts.)
  rig.poster.TakeAll();
  server.Stop();
  auto reset = rig.poster.WaitFor(static_cast<int>(kAsioResetMessage), 10s);
  ASSERT_TRUE(reset.has_value()) << "no reset request after the server stopped";
  ASSERT_TRUE(WaitUntil([&] { return rig.driver()->ServerLost(); }, 10s));
  ASSERT_TRUE(server.Start());
  auto action = rig.host->HandleResetRequest([&] { rig.host->StopInput(true); },
                                             [&] { (void)rig.host->StartInput(rig.settings); });
  EXPECT_EQ(action, AsioResetAction::Restart);
  ASSERT_TRUE(rig.host->IsInputRunning()) << rig.NoticeDump();
  const std::int32_t before = rig.rings.SnapshotWriteIndex();
  EXPECT_TRUE(WaitUntil([&] { return rig.rings.SnapshotWriteIndex() != before; }, 10s));

  // Gone for good: audio stops and the device counts as lost.
  rig.poster.TakeAll();
  server.Stop();
  reset = rig.poster.WaitFor(static_cast<int>(kAsioResetMessage), 10s);
  ASSERT_TRUE(reset.has_value());
  ASSERT_TRUE(WaitUntil([&] { return rig.driver()->ServerLost(); }, 10s));
  action = rig.host->HandleResetRequest([&] { rig.host->StopInput(true); },
                                        [&] { (void)rig.host->StartInput(rig.settings); });
  EXPECT_EQ(action, AsioResetAction::DeviceLost);
  EXPECT_FALSE(rig.host->IsInputRunning());
  const auto lost = rig.poster.WaitFor(17, 1s);
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->argument, 2);
  EXPECT_TRUE(rig.notices.Log().empty()) << rig.NoticeDump();
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// A client whose cycles take longer than the period makes the server miss
// its deadlines (xruns) over and over.
class SlowClient {
 public:
  explicit SlowClient(const std::string& server) {
    jack_status_t status{};
    client_ = jack_client_open("svtest-slow",
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server.c_str());
    if (client_ == nullptr) return;
    jack_set_process_callback(
        client_,
        [](jack_nframes_t, void*) -> int {
          // At 48000 Hz a period of 1024 frames lasts about 21.3 ms, so 40 ms overrun it in each
          // cycle.
          std::this_thread::sleep_for(40ms);
          return 0;
        },
        nullptr);
    jack_activate(client_);
  }
  ~SlowClient() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  bool ok() const { return client_ != nullptr; }

 private:
  jack_client_t* client_ = nullptr;
};

TEST(JackAsio, XrunStormAsksForAReset) {
  REQUIRE_JACK();
  PrivateJackServer server(PrivateServerName("svxrun"));
  ASSERT_TRUE(server.Start()) << "could not start a private jackd";
  JackRig rig(server.name());
  ASSERT_TRUE(rig.host->StartInput(rig.settings).ok()) << rig.NoticeDump();
  EXPECT_EQ(rig.poster.Pending(), 0u);
  SlowClient slow(server.name());
  ASSERT_TRUE(slow.ok());
  const auto reset = rig.poster.WaitFor(static_cast<int>(kAsioResetMessage), 15s);
  EXPECT_TRUE(reset.has_value()) << "no reset request during an xrun storm";
  EXPECT_FALSE(rig.driver()->ServerLost()) << "the reset must come from the xruns";
  rig.host->StopInput(true);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// What the driver hands a host, recorded without allocation.
struct SwitchLog {
  // Fixed room for 64 switches, since Record runs on JACK's thread. Later switches are not noted,
  // but the callback still returns normally.
  std::array<std::int32_t, 64> index{};
  std::array<ASIOBool, 64> direct{};
  std::atomic<int> count{0};
  static TASIOTime* Record(void* ctx, TASIOTime* t, std::int32_t i, ASIOBool d) {
    auto* self = static_cast<SwitchLog*>(ctx);
    const int n = self->count.load(std::memory_order_relaxed);
    if (n < 64) {
      self->index[n] = i;
      self->direct[n] = d;
      // Published after both entries are written, so a reader that sees the new count also sees
      // the entries.
      self->count.store(n + 1, std::memory_order_release);
    }
    return t;
  }
};

// Uses the driver without a host: the callback only notes the buffer index and the direct flag of
// each switch.
TEST(JackAsio, ProcessCyclesBecomeAlternatingDirectHalfBufferSwitches) {
  REQUIRE_JACK();
  JackAsioDriver::Options o;
  o.serverName = TestServer();
  JackAsioDriver driver(o);
  ASSERT_EQ(driver.Init(nullptr), ASIOTrue) << driver.InitError();
  SwitchLog log;
  TASIOCallbacks cb;
  // Handed back to Record as its first argument, which is how the static function finds the log.
  cb.context = &log;
  cb.bufferSwitchTimeInfo = &SwitchLog::Record;
  TASIOBufferInfo infos[2];
  infos[0].isInput = ASIOTrue;
  infos[0].channelNum = 0;
  infos[1].isInput = ASIOFalse;
  infos[1].channelNum = 0;
  // JACK sets the period, here 1024, so buffers of 512 frames are refused; the correct call right
  // after must still work.
  EXPECT_EQ(driver.CreateBuffers(infos, 2, 512, &cb), ASE_InvalidMode) << "not the period";
  ASSERT_EQ(driver.CreateBuffers(infos, 2, 1024, &cb), ASE_OK);
  EXPECT_NE(infos[0].buffers[0], infos[0].buffers[1]);
  EXPECT_EQ(driver.OutputReady(), ASE_OK);
  // The second round checks that a driver stopped once can start again and begins with index 0.
  // The count is cleared before Start, while no callback is running.
  for (int round = 0; round < 2; ++round) {
    log.count.store(0);
    ASSERT_EQ(driver.Start(), ASE_OK);
    ASSERT_TRUE(WaitUntil([&] { return log.count.load() >= 6; }, 10s));
    ASSERT_EQ(driver.Stop(), ASE_OK);
    // Read after Stop. There may be more than the six switches waited for, and all that were noted
    // are checked.
    const int n = log.count.load(std::memory_order_acquire);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(log.index[k], k % 2) << "switch " << k;
      EXPECT_EQ(log.direct[k], ASIOTrue);
    }
  }
  EXPECT_EQ(driver.DisposeBuffers(), ASE_OK);

  // A name under which no server runs: Init must fail with that name in its error text, and later
  // calls must report the device as not present.
  JackAsioDriver::Options missing;
  missing.serverName = fmt::format("svnone{}", getpid());
  JackAsioDriver absent(missing);
  EXPECT_EQ(absent.Init(nullptr), ASIOFalse);
  EXPECT_NE(absent.InitError().find(missing.serverName), std::string::npos);
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(absent.GetBufferSize(&a, &b, &c, &d), ASE_NotPresent);
}

}  // namespace
}  // namespace sv
