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
#include "data/BackupRestore.h"
#include "data/TDaten.h"
#include "signing/Verifier.h"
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

// SIGTERM, then the exit status within `timeout`; a program still running
// then is killed and nullopt returned.
std::optional<int> Terminate(pid_t pid, std::chrono::milliseconds timeout) {
  if (kill(pid, SIGTERM) != 0) return std::nullopt;
  const auto code = WaitExit(pid, timeout);
  if (!code) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return code;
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

fs::path BasisPfad(const fs::path& root) {
  return root / "data" / "Orvant Soft" / "Sonvera2019" / "Sonvera_2019" / "Sonvera_2019";
}

// The settings file: auto start on the sink's monitor, every question
// already answered, files into folders of the test; the set-up record:
// calibrated (full scale = 140 dB), correction mode 0, one value every
// `interval` seconds.
void PrepareProgram(const fs::path& root, const PrivateSink& sink, int interval) {
  for (const char* d : {"config", "data", "run", "measurements", "docs"})
    fs::create_directories(root / d);
  ::chmod((root / "run").c_str(), 0700);
  // The documents folder, where backup folders go.
  std::ofstream(root / "config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"" << (root / "docs").string() << "\"\n";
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
  fs::create_directories(BasisPfad(root));
  TDaten d;
  d.InitValues();
  d.SetCalValVor(kCal);
  d.SetCalTimeVor(Now() - 0.01);
  d.SetKorrArt(0);
  d.SetDrawInterval(interval);
  ASSERT_TRUE(d.SaveToFile(BasisPfad(root) / "Default.svm"));
}

// The tone on the sink, with a long latency so a loaded machine does not
// starve it.
class TonePlayer {
 public:
  TonePlayer(const fs::path& file, const PrivateSink& sink) : TonePlayer(file, sink.name(), "") {}
  // Into the sink `sinkName` of the server `server` (empty: the test's server).
  TonePlayer(const fs::path& file, const std::string& sinkName, const std::string& server) {
    WriteTone(file, kAmplitude);
    const std::string play =
        "exec paplay --raw --format=s16le --rate=48000 --channels=2 "
        "--latency-msec=1000 " +
        (server.empty() ? std::string() : "--server=" + server + " ") + "-d " + sinkName + " " +
        file.string();
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", play.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TonePlayer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

double ExpectedLevel() {
  return kCal + 20 * std::log10(kAmplitude / std::sqrt(2.0)) + kAGain1k;
}

TEST(Program, AutoStartRunsUntilSigtermAndSavesTheLevel) {
  if (!std::getenv("SV_TEST_PULSE") || !std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs the test PulseAudio (scripts/run-tests.sh starts it)";
  TempDir root;
  PrivateSink sink;
  ASSERT_TRUE(sink.ok());

  ASSERT_NO_FATAL_FAILURE(PrepareProgram(root.path(), sink, 60));
  TonePlayer player(root / "tone.raw", sink);
  ASSERT_TRUE(player.ok());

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
  ASSERT_EQ(Terminate(program, 5s), std::optional<int>(0)) << ReadAll(log);

  // The measurement file of the run.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root / "measurements"))
    if (e.path().extension() == ".svm") files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << ReadAll(log);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(files.front(), false)) << files.front();
  ASSERT_GE(back.GetWerteAnzahl(), 1);
  const double expected = ExpectedLevel();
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
  // The shutdown signed the file as saved, with the key beside the
  // settings file.
  EXPECT_TRUE(fs::exists(root / "config" / "Orvant Soft" / "signing.key"));
  signing::VerifyOptions o;
  o.file = files.front();
  const signing::VerifyReport r = signing::VerifyMeasurementFile(o);
  EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << r.verdict << "\n" << ReadAll(log);
  EXPECT_EQ(r.origin, std::optional<std::string>("program"));
}

// A run killed with SIGKILL: the next start moves the crash backups into a
// "Backup_YYYY_MM_DD_0001" folder of the documents folder (with auto start
// no restore dialog appears), and the restore of that folder gives every
// value the killed run had stored.
TEST(Program, KilledRunIsSecuredAndRestoredWithEveryValue) {
  if (!std::getenv("SV_TEST_PULSE") || !std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs the test PulseAudio (scripts/run-tests.sh starts it)";
  TempDir root;
  PrivateSink sink;
  ASSERT_TRUE(sink.ok());
  constexpr int kInterval = 5;
  ASSERT_NO_FATAL_FAILURE(PrepareProgram(root.path(), sink, kInterval));
  TonePlayer player(root / "tone.raw", sink);
  ASSERT_TRUE(player.ok());
  const auto env = ProgramEnvironment(root.path());

  const fs::path log = root / "first.log";
  const pid_t first = Spawn(env, log);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForLine(log, "Sv2019: main window shown", 60s)) << ReadAll(log);
  // Values are stored and backed up: wait until the backups hold four.
  const fs::path basis = BasisPfad(root.path());
  auto backedUp = [&] {
    std::uintmax_t most = 0;
    for (const char* f : {"werteBackup1.svb", "werteBackup2.svb"}) {
      std::error_code ec;
      const auto n = fs::file_size(basis / f, ec);
      if (!ec) most = std::max(most, n);
    }
    return static_cast<int>(most / kSaveIT5Size);
  };
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (backedUp() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(200ms);
  ASSERT_GE(backedUp(), 4) << ReadAll(log);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitExit(first, 5s).has_value());
  const int stored = backedUp();

  // The next start (auto start again: no dialog) secures the backups.
  const fs::path log2 = root / "second.log";
  const pid_t second = Spawn(env, log2);
  ASSERT_GT(second, 0);
  ASSERT_TRUE(WaitForLine(log2, "Sv2019: main window shown", 60s)) << ReadAll(log2);
  ASSERT_EQ(Terminate(second, 10s), std::optional<int>(0)) << ReadAll(log2);

  const fs::path user = root / "docs" / "Sonvera_2019";
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(user))
    if (e.is_directory() && e.path().filename().string().rfind("Backup_", 0) == 0)
      folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u) << ReadAll(log2);
  const std::string name = folders[0].filename().string();
  EXPECT_EQ(name.size(), std::string("Backup_2027_01_02_0001").size()) << name;
  EXPECT_EQ(name.substr(name.size() - 5), "_0001") << name;

  const BackupFolderInfo info = ExamineBackupFolder(folders[0], FormatSettings::English(), 2);
  ASSERT_TRUE(info.okVisible) << info.infoText;
  const fs::path restored = root / "restored.svm";
  ASSERT_TRUE(RestoreBackup(info, restored, nullptr, 2).ok());
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(restored, false));
  ASSERT_EQ(back.GetWerteAnzahl(), stored);
  const TDateTime settled = back.GetStartTime() + 12.0 / 86400.0;
  for (int i = 0; i < back.GetWerteAnzahl(); ++i) {
    if (i > 0) {
      const double step = (back.GetWert(i).TimeStamp - back.GetWert(i - 1).TimeStamp) * 86400.0;
      EXPECT_NEAR(step, kInterval, 0.01) << "value " << i;
    }
    if (back.GetWert(i).TimeStamp >= settled) {
      EXPECT_NEAR(back.GetWert(i).LeqK, ExpectedLevel(), 0.1) << "value " << i;
    }
  }
}

// The window system as the operator works it: xdotool on the test's X
// display.
std::string Xdo(const std::string& args) {
  return RunCommand("xdotool " + args).out;
}

// The id of a visible window whose title starts with `title` (the window
// system adds " — Sonvera 2019"); empty when none appeared in `timeout`.
std::string WaitForWindow(const std::string& title, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::string id = Xdo("search --onlyvisible --name '^" + title + "'");
    if (const auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) return id;
    std::this_thread::sleep_for(200ms);
  }
  return {};
}

bool WindowGone(const std::string& id, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (Xdo("search --onlyvisible --name '.'").find(id) == std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

// The acceptance of a first start: a fresh home without any settings. The
// program opens "Audio Device Setup" by itself (it measures on nothing
// nobody chose); the operator picks PulseAudio and the source that carries
// the tone with the keyboard, confirms the basic settings, and the program
// runs on that input. With a calibration added to what the dialog stored
// (the calibrator would give it) the next start measures the tone within
// 0.1 dB, and its file names the device as the sound-card line does.
TEST(Program, FreshHomeOpensTheAudioSetupAndMeasuresTheChosenSource) {
  if (!std::getenv("SV_TEST_PULSE") || !std::getenv("PULSE_SERVER"))
    GTEST_SKIP() << "needs the test PulseAudio (scripts/run-tests.sh starts it)";
  if (!std::getenv("DISPLAY") || RunCommand("command -v xdotool").status != 0)
    GTEST_SKIP() << "needs an X display (xvfb-run) and xdotool";
  TempDir root;
  // A PulseAudio server of this test's own with its one null sink, so that
  // the device list holds just the source the operator is to pick (other
  // tests add and remove sinks on the shared server meanwhile).
  OwnPulseServer own;
  ASSERT_TRUE(own.ok());
  const std::string sinkName = "svkill";
  for (const char* d : {"config", "data", "run", "docs"}) fs::create_directories(root / d);
  ::chmod((root / "run").c_str(), 0700);
  std::ofstream(root / "config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"" << (root / "docs").string() << "\"\n";
  TonePlayer player(root / "tone.raw", sinkName, own.server());
  ASSERT_TRUE(player.ok());
  std::vector<std::string> env = ProgramEnvironment(root.path());
  std::erase_if(env, [](const std::string& v) { return v.rfind("PULSE_SERVER=", 0) == 0; });
  env.push_back("PULSE_SERVER=" + own.server());
  // English, whatever the machine speaks.
  std::erase_if(env, [](const std::string& v) {
    return v.rfind("LANG=", 0) == 0 || v.rfind("LC_ALL=", 0) == 0 ||
           v.rfind("LC_MESSAGES=", 0) == 0 || v.rfind("LANGUAGE=", 0) == 0;
  });
  env.push_back("LANG=C.UTF-8");

  const fs::path log = root / "first.log";
  const pid_t first = Spawn(env, log);
  ASSERT_GT(first, 0);
  const std::string setup = WaitForWindow("Audio Device Setup", 60s);
  ASSERT_FALSE(setup.empty()) << ReadAll(log);
  Xdo("windowfocus --sync " + setup);
  std::this_thread::sleep_for(500ms);
  // The mode from ALSA to PulseAudio (the arrows move the radio buttons),
  // then the source list, found by its one entry's name typed in.
  Xdo("key Right");
  std::this_thread::sleep_for(300ms);
  Xdo("key Right");
  std::this_thread::sleep_for(300ms);
  Xdo("key Tab");
  std::this_thread::sleep_for(300ms);
  Xdo("type --delay 60 'Monitor of Null Output'");
  std::this_thread::sleep_for(800ms);
  Xdo("key Return");  // takes the entry the list shows
  std::this_thread::sleep_for(800ms);
  Xdo("key Return");  // OK
  ASSERT_TRUE(WindowGone(setup, 10s)) << "the dialog did not take OK\n" << ReadAll(log);
  // A first start asks for the basic settings next.
  const std::string basic = WaitForWindow("Configuration", 30s);
  ASSERT_FALSE(basic.empty()) << ReadAll(log);
  Xdo("windowfocus --sync " + basic);
  std::this_thread::sleep_for(300ms);
  Xdo("key Return");
  ASSERT_TRUE(WaitForLine(log, "Sv2019: main window shown", 60s)) << ReadAll(log);
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(Terminate(first, 10s), std::optional<int>(0)) << ReadAll(log);

  // What the dialog stored.
  const fs::path ini = root / "config" / "Orvant Soft" / "Sonvera2019.ini";
  {
    QtSettingsStore store(ini.string());
    EXPECT_EQ(store.ReadInteger(kSettingsKey, "IOMode", -1), 2);
    ASSERT_EQ(store.ReadString(kSettingsKey, "wasIn", ""), sinkName + ".monitor") << ReadAll(ini);
    // The calibration and a run started by itself, into a folder of the test.
    fs::create_directories(root / "measurements");
    store.WriteBool(kSettingsKey, "AutoStart", true);
    store.WriteBool(kSettingsKey, "CheckStart", false);
    store.WriteString(kSettingsKey, "Verzeichnis", (root / "measurements").string());
    store.Flush();
  }
  {
    TDaten d;
    d.InitValues();
    d.SetCalValVor(kCal);
    d.SetCalTimeVor(Now() - 0.01);
    d.SetKorrArt(0);
    d.SetDrawInterval(5);
    ASSERT_TRUE(d.SaveToFile(BasisPfad(root.path()) / "Default.svm"));
  }
  const fs::path log2 = root / "second.log";
  const pid_t second = Spawn(env, log2);
  ASSERT_GT(second, 0);
  ASSERT_TRUE(WaitForLine(log2, "Sv2019: main window shown", 60s)) << ReadAll(log2);
  std::this_thread::sleep_for(32s);
  ASSERT_EQ(Terminate(second, 10s), std::optional<int>(0)) << ReadAll(log2);

  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(root / "measurements"))
    if (e.path().extension() == ".svm") files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << ReadAll(log2);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(files.front(), false));
  EXPECT_EQ(back.GetSoundCard(), "PulseAudio: Monitor of Null Output, Right Channel");
  const TDateTime settled = back.GetStartTime() + 12.0 / 86400.0;
  int judged = 0;
  for (int i = 0; i < back.GetWerteAnzahl(); ++i) {
    if (back.GetWert(i).TimeStamp < settled) continue;
    ++judged;
    EXPECT_NEAR(back.GetWert(i).LeqK, ExpectedLevel(), 0.1) << i << "\n" << ReadAll(log2);
  }
  EXPECT_GE(judged, 2) << ReadAll(log2);
}

// A first start asks for the basic settings in a modal dialog before the
// window is in use; SIGTERM then still ends the program at once with 0 and
// leaves nothing running.
TEST(Program, SigtermDuringAStartUpDialogEndsTheProgram) {
  TempDir root;
  for (const char* d : {"config", "data", "run"}) fs::create_directories(root / d);
  ::chmod((root / "run").c_str(), 0700);
  {
    QtSettingsStore store((root / "config" / "Orvant Soft" / "Sonvera2019.ini").string());
    store.WriteInteger(kSettingsKey, "Lang", 2);
    store.Flush();
  }
  const auto env = ProgramEnvironment(root.path());
  const fs::path log = root / "program.log";
  const pid_t program = Spawn(env, log);
  ASSERT_GT(program, 0);
  // Time enough to reach the dialogs, even for the sanitizer build.
  std::this_thread::sleep_for(8s);
  ASSERT_FALSE(WaitExit(program, 10ms).has_value()) << ReadAll(log);
  EXPECT_EQ(Terminate(program, 5s), std::optional<int>(0)) << ReadAll(log);
  EXPECT_NE(ReadAll(log).find("the session ends (SIGTERM)"), std::string::npos) << ReadAll(log);
}

}  // namespace
}  // namespace sv::test
