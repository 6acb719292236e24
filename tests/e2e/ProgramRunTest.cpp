// Starts the program as the venue box does: auto start on a PulseAudio
// monitor source carrying a 1 kHz tone, a one-minute save interval, SIGTERM
// after 70 s. The program must end by itself with exit code 0 and leave a
// measurement file with the tone's level; a second start in between must
// end at once and leave the first running.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/ProgramSettings.h"
#include "data/TDaten.h"
#include "platform/TDateTime.h"
#include "platform/qt/QtSettingsStore.h"
#include "tests/audio_wasapi/PulseTestSupport.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace sv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kCal = 140.0;
constexpr double kAmplitude = 0.5;
// The A-weighting filter's gain at 1 kHz and 48 kHz.
constexpr double kAGain1k = 0.13;

// The environment of a program start: private configuration, data and
// runtime folders, the X display of xvfb-run.
std::vector<std::string> ProgramEnvironment(const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("XDG_CONFIG_HOME=", 0) == 0 || s.rfind("XDG_DATA_HOME=", 0) == 0 ||
        s.rfind("XDG_RUNTIME_DIR=", 0) == 0 || s.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(s);
  }
  env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
  env.push_back("XDG_DATA_HOME=" + (root / "data").string());
  env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
  env.push_back(std::string("QT_QPA_PLATFORM=") + (std::getenv("DISPLAY") ? "xcb" : "offscreen"));
  // The program's own leak report is not this test's subject.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

pid_t Spawn(const std::vector<std::string>& env, const fs::path& log) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> envp;
  for (const auto& s : env) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(SV_PROGRAM), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, SV_PROGRAM, &fa, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The exit status, or nullopt when the process did not end within `timeout`.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

bool WaitForLine(const fs::path& log, const std::string& line, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(log);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 100 s of a 1 kHz sine, 16-bit stereo at 48 kHz, amplitude `amp`.
void WriteTone(const fs::path& file, double amp) {
  std::ofstream out(file, std::ios::binary);
  std::vector<std::int16_t> period(96);
  for (int i = 0; i < 48; ++i) {
    const auto v =
        static_cast<std::int16_t>(std::lround(amp * 32768.0 * std::sin(2 * M_PI * i / 48.0)));
    period[static_cast<std::size_t>(2 * i)] = v;
    period[static_cast<std::size_t>(2 * i + 1)] = v;
  }
  for (int k = 0; k < 100 * 1000; ++k)
    out.write(reinterpret_cast<const char*>(period.data()),
              static_cast<std::streamsize>(period.size() * sizeof(std::int16_t)));
}

TEST(Program, AutoStartRunsUntilSigtermAndSavesTheLevel) {
  if (!std::getenv("SV_TEST_PULSE") || !std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs the test PulseAudio (scripts/run-tests.sh starts it)";
  TempDir root;
  for (const char* d : {"config", "data", "run", "measurements"}) fs::create_directories(root / d);
  ::chmod((root / "run").c_str(), 0700);
  PrivateSink sink;
  ASSERT_TRUE(sink.ok());

  // The settings file: auto start on the sink's monitor, every question
  // already answered, files into a folder of the test.
  {
    QtSettingsStore store((root / "config" / "Orvant Soft" / "Sonvera2019.ini").string());
    store.WriteBool(kSettingsKey, "AutoStart", true);
    store.WriteBool(kSettingsKey, "GrundEinstellung", true);
    store.WriteInteger(kSettingsKey, "Lang", 2);
    store.WriteInteger(kSettingsKey, "IOMode", 2);
    store.WriteString(kSettingsKey, "wasIn", sink.monitor());
    store.WriteBool(kSettingsKey, "wasExclusive", false);
    store.WriteString(kSettingsKey, "Verzeichnis", (root / "measurements").string());
    store.WriteBool(kSettingsKey, "CheckStart", false);
    store.Flush();
  }
  // The set-up record: calibrated (full scale = 140 dB), correction mode
  // 0, one value per minute.
  {
    const fs::path basis =
        root / "data" / "Orvant Soft" / "Sonvera2019" / "Sonvera_2019" / "Sonvera_2019";
    fs::create_directories(basis);
    TDaten d;
    d.InitValues();
    d.SetCalValVor(kCal);
    d.SetCalTimeVor(Now() - 0.01);
    d.SetKorrArt(0);
    d.SetDrawInterval(60);
    ASSERT_TRUE(d.SaveToFile(basis / "Default.svm"));
  }

  // The tone, with a long latency so a loaded machine does not starve it.
  const fs::path tone = root / "tone.raw";
  WriteTone(tone, kAmplitude);
  const std::string play =
      "exec paplay --raw --format=s16le --rate=48000 --channels=2 "
      "--latency-msec=1000 -d " +
      sink.name() + " " + tone.string();
  const pid_t player = fork();
  if (player == 0) {
    execl("/bin/sh", "sh", "-c", play.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(player, 0);
  struct StopPlayer {
    pid_t pid;
    ~StopPlayer() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stopPlayer{player};

  const auto env = ProgramEnvironment(root.path());
  const fs::path log = root / "program.log";
  const pid_t program = Spawn(env, log);
  ASSERT_GT(program, 0);
  ASSERT_TRUE(WaitForLine(log, "Sv2019: main window shown", 60s)) << ReadAll(log);
  const auto started = std::chrono::steady_clock::now();

  // A second start meanwhile ends at once; the first goes on.
  std::this_thread::sleep_for(5s);
  const fs::path log2 = root / "second.log";
  const pid_t second = Spawn(env, log2);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, 30s), std::optional<int>(0)) << ReadAll(log2);
  EXPECT_FALSE(WaitExit(program, 10ms).has_value()) << "the first program ended";

  std::this_thread::sleep_until(started + 70s);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const auto code = WaitExit(program, 5s);
  if (!code) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
  }
  ASSERT_EQ(code, std::optional<int>(0)) << ReadAll(log);

  // The measurement file of the run.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root / "measurements"))
    if (e.path().extension() == ".svm") files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << ReadAll(log);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(files.front(), false)) << files.front();
  ASSERT_GE(back.GetWerteAnzahl(), 1);
  const double expected = kCal + 20 * std::log10(kAmplitude / std::sqrt(2.0)) + kAGain1k;
  // The short-term Leq of the stored value (the long-window Leq still
  // averages over its whole window of 30 minutes).
  // Values close on the clock's whole minutes: one closed within 12 s of the
  // run's start holds a short-term window not yet filled with the tone and
  // is not judged; every later one holds the tone's level.
  const TDateTime settled = back.GetStartTime() + 12.0 / 86400.0;
  int judged = 0;
  for (int i = 0; i < back.GetWerteAnzahl(); ++i) {
    if (back.GetWert(i).TimeStamp < settled) continue;
    ++judged;
    EXPECT_NEAR(back.GetWert(i).LeqK, expected, 0.1) << i << "\n" << ReadAll(log);
  }
  EXPECT_GE(judged, 1) << ReadAll(log);
}

}  // namespace
}  // namespace sv::test
