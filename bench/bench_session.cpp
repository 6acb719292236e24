// The measurement session's own work while a run records: the command
// dispatch (live values, interval values, blocks, repaints), storing values
// and blocks in the run record, the run's hash chain and the crash backup
// (the record's and the events') at every interval. A
// simulated run of 30 minutes with a one-second save interval feeds a tone
// into the rings; the engine's ticks are timed apart, so the figure is the
// session's share of one core.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app/core/MeasurementSession.h"
#include "data/TDaten.h"
#include "engine/SampleRings.h"
#include "engine/TCalcerBlocks.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  sv::SetCurrentLanguage(sv::kLangEnglish);
  const fs::path dir = fs::temp_directory_path() / fmt::format("sv-bench-session-{}", ::getpid());
  fs::create_directories(dir / "base");
  fs::create_directories(dir / "user");

  sv::MemorySettingsStore store;
  store.WriteBool(sv::kSettingsKey, "AutoStart", true);
  store.WriteString(sv::kSettingsKey, "Verzeichnis", (dir / "user").string());
  sv::HeadlessOperator op(nullptr);
  sv::QueuedCommandPoster poster;
  std::int64_t utcMs = sv::DateTimeToMs(sv::LocalToUtc(sv::EncodeDateTime({2026, 6, 1}, {20, 0, 0, 0})));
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

  constexpr int kSeconds = 1800;
  double engineCpu = 0, sessionCpu = 0;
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
  const int values = session.protDaten().GetWerteAnzahl();
  const int blocks = session.protDaten().GetNumBlocks();
  std::printf("simulated run: %d s, %d values, %d blocks, save interval 1 s\n", kSeconds, values,
              blocks);
  std::printf("session work: %.3f ms CPU per simulated second = %.4f %% of one core\n",
              sessionCpu / kSeconds * 1e3, sessionCpu / kSeconds * 100.0);
  std::printf("engine ticks: %.3f ms CPU per simulated second (for comparison)\n",
              engineCpu / kSeconds * 1e3);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
