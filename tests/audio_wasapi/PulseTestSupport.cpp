#include "tests/audio_wasapi/PulseTestSupport.h"

#include <fcntl.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/support/TestSignals.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace sv::test {

namespace {
using namespace std::chrono_literals;
std::atomic<int> sinkCounter{0};
}  // namespace

// Runs the command through the shell and blocks until it ends, with stderr mixed into the output.
// A program the shell can't find shows up as status 127, and death by a signal as -1.
CommandOutput RunCommand(const std::string& command) {
  CommandOutput r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[512];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

PrivateSink::PrivateSink(int channels, int rate, const std::string& server) : server_(server) {
  // The process id separates test processes running at once, the counter separates sinks within
  // one: svwas4711_0, svwas4711_1.
  name_ = "svwas" + std::to_string(getpid()) + "_" + std::to_string(sinkCounter++);
  const CommandOutput r =
      RunCommand(Pactl() + " load-module module-null-sink sink_name=" + name_ +
                 " rate=" + std::to_string(rate) + " channels=" + std::to_string(channels) +
                 " format=float32le sink_properties=device.description=" + name_);
  // On success pactl prints the index of the new module, which Remove() needs for unloading.
  if (r.status == 0) module_ = std::atoi(r.out.c_str());
}

PrivateSink::~PrivateSink() {
  Remove();
}

void PrivateSink::Remove() {
  if (module_ < 0) return;
  RunCommand(Pactl() + " unload-module " + std::to_string(module_));
  // Makes a second call do nothing, so a test may remove the sink early and leave the destructor
  // to run as usual.
  module_ = -1;
}

std::string PrivateSink::Pactl() const {
  return server_.empty() ? std::string("pactl") : "pactl -s " + server_;
}

TonePlayer::TonePlayer(const std::string& sink, double left, double right)
    : left_(left), right_(right) {
  // Started in the body, when the members Run() reads are initialised. The sink name is captured
  // by copy because the thread can outlive the caller's string.
  thread_ = std::thread([this, sink] { Run(sink); });
}

TonePlayer::~TonePlayer() {
  stop_ = true;
  thread_.join();
}

void TonePlayer::Run(std::string sink) {
  const pa_sample_spec ss{PA_SAMPLE_S32LE, 48000, 2};
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // Asks for 250 ms of buffering: 48000 frames of 8 bytes a second make 96000 bytes. The fields
  // set to -1 are left to the server.
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(250000, &ss));
  attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "sv2019-test", PA_STREAM_PLAYBACK, sink.c_str(), "tone",
                               &ss, nullptr, &attr, &err);
  if (s == nullptr) {
    failed_ = true;
    return;
  }
  constexpr int kFrames = 480;
  std::vector<std::int32_t> block(2 * kFrames);
  std::uint64_t n = 0;
  while (!stop_) {
    // n runs on across blocks, so the sine has no phase jump where one block of 480 frames (10 ms)
    // meets the next.
    for (int i = 0; i < kFrames; ++i, ++n) {
      const double x = SineSample(1000.0, 1.0, static_cast<std::int64_t>(n));
      block[2 * i] = static_cast<std::int32_t>(std::lround(x * left_ * 2147483647.0));
      block[2 * i + 1] = static_cast<std::int32_t>(std::lround(x * right_ * 2147483647.0));
    }
    // Blocks while the server's buffer is full, which paces the loop; stop_ is seen only between
    // blocks.
    if (pa_simple_write(s, block.data(), block.size() * sizeof(std::int32_t), &err) < 0) {
      failed_ = true;
      break;
    }
  }
  pa_simple_free(s);
}

std::int32_t RingReader::Take(std::vector<double>& meas, std::vector<double>* ref) {
  const std::int32_t snapshot = rings_.SnapshotWriteIndex();
  const std::int32_t length = rings_.Length();
  const std::int32_t count = SampleRings::NewSampleCount(lastReadPos_, snapshot, length);
  if (count <= 0) return 0;
  const std::size_t at = meas.size();
  meas.resize(at + static_cast<std::size_t>(count));
  SampleRings::CopyOut(rings_.MeasRing(), lastReadPos_, count, meas.data() + at, length);
  if (ref) {
    ref->resize(at + static_cast<std::size_t>(count));
    SampleRings::CopyOut(rings_.RefRing(), lastReadPos_, count, ref->data() + at, length);
  }
  lastReadPos_ = snapshot;
  return count;
}

// The onset is the first measurement sample whose magnitude exceeds the threshold; the reference
// is cut at the same positions. With onset 100, skip 4800 and count 48000, it waits for 52900
// samples and returns 4900 to 52899. Running out of time gives nullopt, whether no signal came or
// too little of it.
std::optional<Captured> CaptureAfterSignal(const SampleRings& rings, double threshold,
                                           std::size_t skip, std::size_t count,
                                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  RingReader reader(rings);
  Captured all;
  std::optional<std::size_t> onset;
  while (std::chrono::steady_clock::now() < deadline) {
    reader.Take(all.meas, &all.ref);
    if (!onset) {
      for (std::size_t i = 0; i < all.meas.size(); ++i) {
        if (std::fabs(all.meas[i]) > threshold) {
          onset = i;
          break;
        }
      }
      if (!onset) {
        // Samples already found quiet are dropped, so the next scan sees only new ones. Clearing
        // ends once the onset is found, which keeps its index valid.
        all.meas.clear();
        all.ref.clear();
      }
    }
    if (onset && all.meas.size() >= *onset + skip + count) {
      Captured c;
      const auto from = static_cast<std::ptrdiff_t>(*onset + skip);
      c.meas.assign(all.meas.begin() + from,
                    all.meas.begin() + from + static_cast<std::ptrdiff_t>(count));
      c.ref.assign(all.ref.begin() + from,
                   all.ref.begin() + from + static_cast<std::ptrdiff_t>(count));
      return c;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// A 1 kHz tone at 48 kHz repeats every 48 samples, so a gap generally shows as a mismatch. Silence
// passes too, as does input of 48 samples or fewer, which has nothing to compare.
bool SinePeriodic(const std::vector<double>& x) {
  for (std::size_t i = 48; i < x.size(); ++i)
    if (std::fabs(x[i] - x[i - 48]) > 1e-5) return false;
  return true;
}

// Captures again when the sine is broken, but gives up at once on a timeout. The last attempt is
// returned even if it is not periodic, so callers must still check the data. Each attempt has the
// full timeout to itself.
std::optional<Captured> CaptureSine(const SampleRings& rings, std::size_t skip, std::size_t count,
                                    std::chrono::milliseconds timeout, int attempts, int* used) {
  std::optional<Captured> got;
  for (int a = 1; a <= attempts; ++a) {
    if (used) *used = a;
    got = CaptureAfterSignal(rings, 0.05, skip, count, timeout);
    if (!got || (SinePeriodic(got->meas) && SinePeriodic(got->ref))) break;
  }
  return got;
}

double Rms(const double* x, std::size_t n) {
  if (n == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(n));
}

double Db(double ratio) {
  // The factor 20 suits amplitude ratios, not power: 0.5 gives about -6.02 dB, and 0 gives minus
  // infinity.
  return 20.0 * std::log10(ratio);
}

std::optional<MainCommand> WaitForCommand(QueuedCommandPoster& poster, int code,
                                          std::intptr_t argument,
                                          std::chrono::milliseconds timeout) {
  // Fixed once, so commands with the right code but another argument don't prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto c = poster.WaitFor(code, left);
    if (!c) return std::nullopt;
    if (c->argument == argument) return c;
  }
}

OwnPulseServer::OwnPulseServer() {
  const std::string d = dir_.path().string();
  mkdir((d + "/home").c_str(), 0700);
  mkdir((d + "/xdg").c_str(), 0700);
  // Must name the same socket as the native protocol module in args below.
  server_ = "unix:" + d + "/native";
  // -n skips the default startup script, leaving just the two modules loaded here. Without
  // daemonizing, pid_ stays the server's own process, which Kill() relies on.
  std::vector<std::string> args = {
      "pulseaudio",
      "--daemonize=no",
      "-n",
      "--exit-idle-time=-1",
      "--disallow-exit",
      "--use-pid-file=no",
      "--realtime=no",
      "--high-priority=no",
      "--enable-memfd=no",
      "--log-target=file:" + d + "/pulse.log",
      "--load=module-null-sink sink_name=svkill rate=48000 channels=2",
      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + d + "/native"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // These variables are replaced below or, for PULSE_SERVER, dropped, to keep the daemon away
    // from the user's settings and runtime directory.
    if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        v.rfind("PULSE_RUNTIME_PATH=", 0) == 0 || v.rfind("PULSE_SERVER=", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("HOME=" + d + "/home");
  env.push_back("XDG_RUNTIME_DIR=" + d + "/xdg");
  env.push_back("PULSE_RUNTIME_PATH=" + d + "/xdg/pulse");
  std::vector<char*> argv, envp;
  // The pointers lead into the strings of args and env, so neither vector may change before the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawnp(&pid_, "pulseaudio", &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  if (pid_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The spawn returns before the socket accepts clients, so pactl is polled for up to 5 s; ready_
  // is set only once it gets an answer.
  while (std::chrono::steady_clock::now() < deadline) {
    if (RunCommand("pactl -s " + server_ + " info").status == 0) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

OwnPulseServer::~OwnPulseServer() {
  // The guard matters: kill() with pid -1 would signal every process it may reach. Waiting here
  // lets the daemon finish before dir_, which holds its socket and log, is destroyed.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

// SIGKILL leaves the server no chance to shut down in order, so clients see a sudden loss.
// Resetting pid_ after the wait keeps the destructor from signalling a reused process id.
void OwnPulseServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace sv::test
