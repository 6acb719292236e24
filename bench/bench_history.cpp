// The run history and the judge:
//  1. writing the history: rows per second of CPU in bulk, and the share of
//     one core at the live rhythm (one row a second, a commit every 2 s with
//     its fsync), simulated by committing two rows at a time as fast as the
//     writer allows; CPU time of the whole process (caller and writer
//     thread, user and system);
//  2. `judge` of a 24-hour history with every built-in rule: reading the
//     file and judging in the process, and the whole tool as a process when
//     it is given (--cli PATH);
//  3. the live allowances of every built-in rule: CPU per second fed, as a
//     share of one core.
// Usage: bench_history [--cli PATH]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "history/HistoryReader.h"
#include "history/HistoryWriter.h"
#include "history/TimeZoneRules.h"
#include "regulations/AllowanceCalculator.h"
#include "regulations/BuiltInRules.h"
#include "regulations/RegulationJudge.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kStart = 1780336800 - 4 * 3600;  // 2026-06-01 16:00 Berlin

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A show with some life in it: a slow swell, a beat, quiet breaks.
sv::history::HistoryRow Second(std::int64_t i) {
  sv::history::HistoryRow r;
  r.t = kStart + i;
  const double la = 92 + 6 * std::sin(static_cast<double>(i) / 700.0) + (i % 4 == 0 ? 2.0 : 0.0) -
                    (i % 3600 < 300 ? 20.0 : 0.0);
  r.la = la;
  r.lc = la + 7;
  r.lz = la + 9;
  r.lcpeak = la + 28 + static_cast<double>(i % 5);
  r.lafMax = la + 4;
  r.lasMax = la + 2;
  r.clipped = i % 997 == 0 ? 3 : 0;
  return r;
}

sv::history::HistoryRunInfo Info() {
  sv::history::HistoryRunInfo info;
  info.timezone = "Europe/Berlin";
  info.start = "2026-06-01T16:00:00+02:00";
  info.calibrationDb = 114;
  info.measurementFile = "bench.svm";
  return info;
}

void WriteBulk(const fs::path& p, int rows) {
  const double cpu0 = ProcessCpuSeconds();
  auto w = sv::history::HistoryWriter::Create(p, Info());
  if (!w) {
    fmt::print(stderr, "{}\n", w.error());
    std::exit(1);
  }
  for (int i = 0; i < rows; ++i) (*w)->Append(Second(i));
  if (!(*w)->Close()) std::exit(1);
  const double cpu = ProcessCpuSeconds() - cpu0;
  fmt::print("history, bulk: {} rows in {:.3f} s of CPU = {:.0f} rows per second of CPU\n", rows,
             cpu, rows / cpu);
}

void WriteLiveRhythm(const fs::path& p, int commits) {
  sv::history::HistoryWriter::Options o;
  o.commitInterval = std::chrono::milliseconds(4);
  auto w = sv::history::HistoryWriter::Create(p, Info(), o);
  if (!w) std::exit(1);
  const double cpu0 = ProcessCpuSeconds();
  const auto wall0 = Clock::now();
  for (int c = 0; c < commits; ++c) {
    (*w)->Append(Second(2 * c));
    (*w)->Append(Second(2 * c + 1));
    // Wait for the writer to take them, as two seconds of a run would.
    while ((*w)->RowsWritten() < static_cast<std::uint64_t>(2 * c + 2))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  (void)(*w)->Close();
  // Each commit stands for 2 s of a run (and its one wake-up of the writer).
  const double runSeconds = 2.0 * commits;
  fmt::print(
      "history, live rhythm: {} commits of 2 rows (each with its fsync) in {:.3f} s of CPU "
      "({:.1f} s wall): {:.0f} us of CPU per run second = {:.4f} % of one core at one row a "
      "second (target < 0.2 %)\n",
      commits, cpu, wall, cpu / runSeconds * 1e6, cpu / runSeconds * 100);
}

void JudgeDay(const fs::path& p, const std::string& cli) {
  const auto wall0 = Clock::now();
  const double cpu0 = ThreadCpuSeconds();
  auto reader = sv::history::HistoryReader::Open(p);
  if (!reader) {
    fmt::print(stderr, "{}\n", reader.error());
    std::exit(1);
  }
  auto seconds = reader->ReadSeconds();
  const auto read = Clock::now();
  auto zone = sv::history::TimeZoneRules::Load(reader->Run().timezone);
  const sv::regulations::RegulationJudge judge(*seconds, reader->Run(), *zone);
  int criteria = 0;
  for (const auto& rule : sv::regulations::BuiltInRules()) {
    criteria += static_cast<int>(judge.Judge(rule).criteria.size());
  }
  const auto done = Clock::now();
  const double cpu = ThreadCpuSeconds() - cpu0;
  fmt::print(
      "judge, 24-hour history ({} seconds), {} built-in rules ({} criteria): read {:.0f} ms, "
      "judged {:.0f} ms, together {:.0f} ms wall, {:.0f} ms CPU (target < 1 s)\n",
      seconds->size(), sv::regulations::BuiltInRules().size(), criteria,
      std::chrono::duration<double, std::milli>(read - wall0).count(),
      std::chrono::duration<double, std::milli>(done - read).count(),
      std::chrono::duration<double, std::milli>(done - wall0).count(), cpu * 1000);
  if (cli.empty()) return;
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    const std::string cmd =
        fmt::format("'{}' judge '{}' --rules all --json > /dev/null", cli, p.string());
    if (std::system(cmd.c_str()) != 0) {
      fmt::print(stderr, "the tool failed: {}\n", cmd);
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  fmt::print("sv2019-cli judge --rules all --json of the 24-hour history: {:.0f} ms (best of 5)\n",
             best * 1000);
}

void LiveAllowances() {
  auto zone = sv::history::TimeZoneRules::Load("Europe/Berlin");
  sv::regulations::AllowanceCalculator live(sv::regulations::BuiltInRules(), -1, 0.5, *zone);
  live.SetRunEnd(kStart + 86400);
  std::vector<sv::history::HistoryRow> rows;
  for (int i = 0; i < 86400; ++i) rows.push_back(Second(i));
  std::size_t criteria = live.Rows().size();
  const double cpu0 = ThreadCpuSeconds();
  for (const auto& r : rows) live.Feed(r);
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double perSecond = cpu / 86400.0;
  fmt::print(
      "live allowances, every built-in rule ({} criteria): {:.2f} us of CPU per second fed = "
      "{:.5f} % of one core (target < 0.1 %)\n",
      criteria, perSecond * 1e6, perSecond * 100);
}

}  // namespace

int main(int argc, char** argv) {
  std::string cli;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--cli") cli = argv[i + 1];
  }
  const fs::path dir = fs::temp_directory_path() / fmt::format("sv-bench-history-{}", ::getpid());
  fs::create_directories(dir);
  WriteBulk(dir / "bulk.sqlite", 86400);
  WriteLiveRhythm(dir / "live.sqlite", 500);
  JudgeDay(dir / "bulk.sqlite", cli);
  LiveAllowances();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
