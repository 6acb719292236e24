// The measurement session's own work while a run records: the command
// dispatch (live values, interval values, blocks, repaints), storing values
// and blocks in the run record, the run's hash chain and the crash backup
// (the record's and the events') at every interval, and the run's history
// (the seconds drained, turned into rows and handed over on the main thread,
// written by the history's own thread). A simulated run of 30 minutes with a
// one-second save interval feeds a tone into the rings; the engine's ticks
// are timed apart, so the figure is the session's share of one core. The run
// is made twice, without and with the history and the watched regulations
// (every built-in rule), and the difference of the whole process's CPU time
// is the history's cost. The simulated run is faster than real time, so the
// writer commits less often than live; the cost of a commit at the live
// rhythm is measured by bench_history.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app/core/MeasurementSession.h"
#include "app/core/RunHistory.h"
#include "data/TDaten.h"
#include "engine/SampleRings.h"
#include "engine/TCalcerBlocks.h"
#include "platform/SettingsStore.h"
#include "regulations/BuiltInRules.h"
#include "texts/LangText.h"

namespace {

// Reads the calling thread's CPU time, so waiting and other processes don't count, and neither
// would work done on another thread.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::string AllBuiltInRules() {
  std::string ids;
  for (const auto& r : sv::regulations::BuiltInRules()) ids += (ids.empty() ? "" : ",") + r.id;
  return ids;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Figures {
  double sessionCpu = 0, engineCpu = 0, processCpu = 0;
  std::uint64_t historyRows = 0;
};

constexpr int kSeconds = 1800;

int RunOnce(bool history, Figures& out) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       fmt::format("sv-bench-session-{}-{}", ::getpid(), history ? 1 : 0);
  fs::create_directories(dir / "base");
  fs::create_directories(dir / "user");

  sv::MemorySettingsStore store;
  store.WriteBool(sv::kSettingsKey, "AutoStart", true);
  store.WriteString(sv::kSettingsKey, "Verzeichnis", (dir / "user").string());
  if (history) store.WriteString(sv::kSettingsKey, "WatchedRules", AllBuiltInRules());
  sv::HeadlessOperator op(nullptr);
  sv::QueuedCommandPoster poster;
  std::int64_t utcMs =
      sv::DateTimeToMs(sv::LocalToUtc(sv::EncodeDateTime({2026, 6, 1}, {20, 0, 0, 0})));
  auto now = [&] {
    sv::TickTime t;
    t.utc = sv::MsToDateTime(utcMs);
    t.local = sv::UtcToLocal(t.utc);
    return t;
  };
  sv::MeasurementSession::Parts parts;
  parts.store = &store;
  parts.op = &op;
  parts.poster = &poster;
  parts.folders.basisPfad = dir / "base";
  parts.folders.userPfad = dir / "user";
  parts.folders.userRoot = dir;
  parts.folders.defaultDatenDatei = dir / "base" / "Default.svm";
  parts.clock = now;
  parts.engineThreads = false;
  parts.pinkSeed = 1;
  parts.saveSetup = false;
  parts.writeHistory = history;
  sv::MeasurementSession session(parts);
  sv::TDaten& setup = session.SetupData();
  setup.SetCalValVor(140);
  setup.SetCalTimeVor(now().local - 0.01);
  setup.SetKorrArt(0);
  setup.SetKorrTime(now().local - 0.01);
  setup.SetDrawInterval(1);
  session.ValidateCalibration(false);
  session.LoadOptions();
  session.Rings().SetChannelMode(sv::kChannelModeOne);
  session.Tick(now());
  session.DrainCommands(poster);
  if (session.StartMeasurement() != sv::MeasurementSession::StartResult::Started) {
    std::fprintf(stderr, "bench_session: the run did not start\n");
    return 1;
  }

  double engineCpu = 0, sessionCpu = 0;
  const double process0 = ProcessCpuSeconds();
  int phase = 0;
  for (int k = 0; k < kSeconds * 40; ++k) {
    sv::SampleRings& r = session.Rings();
    std::int32_t idx = r.WriteIndexForWriter();
    double* m = r.MeasRing();
    for (int i = 0; i < 1200; ++i) {
      m[idx] = 0.01 * std::sin(2 * M_PI * phase / 48.0);
      phase = (phase + 1) % 48;
      idx = sv::SampleRings::WrapIndex(idx + 1);
    }
    r.PublishWriteIndex(idx);
    utcMs += 25;
    const double t0 = CpuSeconds();
    session.Tick(now());
    const double t1 = CpuSeconds();
    session.DrainCommands(poster);
    const double t2 = CpuSeconds();
    engineCpu += t1 - t0;
    sessionCpu += t2 - t1;
  }
  session.stopMessung(2);
  out.historyRows = session.History().RowsWritten();
  out.processCpu = ProcessCpuSeconds() - process0 - engineCpu;
  out.sessionCpu = sessionCpu;
  out.engineCpu = engineCpu;
  const int values = session.protDaten().GetWerteAnzahl();
  const int blocks = session.protDaten().GetNumBlocks();
  std::printf("simulated run%s: %d s, %d values, %d blocks, save interval 1 s\n",
              history ? " with history and every built-in rule watched" : "", kSeconds, values,
              blocks);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main() {
  sv::SetCurrentLanguage(sv::kLangEnglish);
  Figures plain, withHistory;
  if (RunOnce(false, plain) != 0 || RunOnce(true, withHistory) != 0) return 1;
  std::printf("session work: %.3f ms CPU per simulated second = %.4f %% of one core\n",
              plain.sessionCpu / kSeconds * 1e3, plain.sessionCpu / kSeconds * 100.0);
  std::printf("engine ticks: %.3f ms CPU per simulated second (for comparison)\n",
              plain.engineCpu / kSeconds * 1e3);
  const double main = (withHistory.sessionCpu - plain.sessionCpu) / kSeconds;
  const double all = (withHistory.processCpu - plain.processCpu) / kSeconds;
  std::printf(
      "history and watched rules: %llu rows; main thread +%.1f us CPU per second (%.4f %% of "
      "one core), whole process (writer thread included) +%.1f us per second = %.4f %% of one "
      "core (target < 0.2 %% for the history, < 0.1 %% for the rules)\n",
      static_cast<unsigned long long>(withHistory.historyRows), main * 1e6, main * 100.0, all * 1e6,
      all * 100.0);
  return 0;
}
