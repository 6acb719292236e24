// Whole-process benchmark of `sv2019-cli analyze`:
//  1. a 1-hour 48 kHz mono 16-bit recording (generated in /tmp) is analysed
//     by the CLI and by `ffmpeg -af ebur128` in the same run; speed is given
//     as a multiple of real time;
//  2. a 12-hour recording is streamed through a FIFO into the CLI and its
//     peak resident memory is reported.
// Usage: bench_analyze [--cli PATH] [--rounds N] [--no-12h]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Also the number of frames WriteWav produces per step, so one buffer is one second of sound.
constexpr int kRate = 48000;

// The status stays -1 unless the process exited by itself, so a run killed by a signal never looks
// like success.
struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  int status = -1;
};

// A signal with some life in it: noise whose level changes every second,
// with a tone; deterministic.
struct Signal {
  std::uint64_t state = 12345;
  double phase = 0;
  std::int64_t n = 0;
  double level = 0.1;
  std::int16_t Next() {
    if (n % kRate == 0) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 24 bits divided by 2^24 give a value from 0 up to 1, so the level lies between
      // 0.02 and 0.22.
      level = 0.02 + 0.2 * static_cast<double>(state >> 40) / 16777216.0;
    }
    ++n;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits fit a double exactly and are scaled to the range from -1 up to 1.
    const double noise = static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1;
    // Advances a 440 Hz tone by about 0.0576 radians per sample.
    phase += 2 * M_PI * 440.0 / kRate;
    const double x = level * (0.7 * noise + 0.3 * std::sin(phase));
    return static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32767));
  }
};

// Lowest byte first, as WAV requires: 48000 is 0xBB80 and becomes 80 BB 00 00.
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

// Builds the 44-byte header for mono 16-bit PCM. The RIFF size leaves out its own first 8 bytes,
// hence 36 plus the data; the byte rate is 48000 * 2 = 96000.
std::vector<unsigned char> WavHeader(std::uint32_t dataBytes) {
  std::vector<unsigned char> h;
  const char* riff = "RIFF";
  h.insert(h.end(), riff, riff + 4);
  Put32(h, 36 + dataBytes);
  const char* wave = "WAVEfmt ";
  h.insert(h.end(), wave, wave + 8);
  Put32(h, 16);
  Put16(h, 1);
  Put16(h, 1);
  Put32(h, kRate);
  Put32(h, kRate * 2);
  Put16(h, 2);
  Put16(h, 16);
  const char* data = "data";
  h.insert(h.end(), data, data + 4);
  Put32(h, dataBytes);
  return h;
}

// Writes `seconds` of the signal as a WAV stream to `fd`.
bool WriteWav(int fd, std::int64_t seconds) {
  const std::int64_t frames = seconds * kRate;
  // The size field has 32 bits. Twelve hours need 43200 * 96000 = 4147200000 bytes, just below the
  // limit of 4294967295; thirteen hours would not fit.
  const auto header = WavHeader(static_cast<std::uint32_t>(frames * 2));
  if (write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) return false;
  Signal sig;
  std::vector<std::int16_t> buf(kRate);
  for (std::int64_t s = 0; s < frames; s += kRate) {
    for (auto& v : buf) v = sig.Next();
    const char* p = reinterpret_cast<const char*>(buf.data());
    std::size_t left = buf.size() * 2;
    while (left > 0) {
      // A write may take only part of the buffer, so the loop goes on from where it stopped; zero
      // or an error ends the whole file.
      const ssize_t w = write(fd, p, left);
      if (w <= 0) return false;
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  return true;
}

// Runs a command to its end and measures it. The time covers fork, program start and exit, not
// just the processing.
Run RunProcess(const std::vector<std::string>& args) {
  Run r;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // Output is discarded so that terminal speed does not affect the timing.
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; 127 then shows up as the exit status. _exit keeps the child
    // from flushing stdio buffers copied from the parent.
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  // wait4 reports the usage of this one child, so the peak memory of an earlier run cannot leak
  // into the figure.
  wait4(pid, &status, 0, &ru);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = ru.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // The default path goes up from the benchmark's directory: build/bench/bench_analyze leads to
  // build/cli/sv2019-cli.
  std::filesystem::path cli =
      std::filesystem::path(argv[0]).parent_path().parent_path() / "cli" / "sv2019-cli";
  int rounds = 2;
  bool twelve = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cli" && i + 1 < argc) cli = argv[++i];
    // Text that is not a number gives 0 from atoi and is raised to 1, so at least one round runs.
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    if (a == "--no-12h") twelve = false;
  }
  if (!std::filesystem::exists(cli)) {
    std::fprintf(stderr, "bench_analyze: %s not found; give --cli PATH\n", cli.c_str());
    return 2;
  }

  const std::string file = "/tmp/sv_bench_analyze_1h.wav";
  // The recording is reused between runs if its size is exactly 44 + 345600000 bytes; a file cut
  // short by an interrupted run is generated again.
  if (!std::filesystem::exists(file) ||
      std::filesystem::file_size(file) != 44 + 3600LL * kRate * 2) {
    std::printf("generating %s ...\n", file.c_str());
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || !WriteWav(fd, 3600)) {
      std::fprintf(stderr, "bench_analyze: cannot write %s\n", file.c_str());
      return 1;
    }
    close(fd);
  }

  // The fastest round counts for time, while memory keeps the highest peak.
  double bestSv = 1e9, bestFf = 1e9;
  long svRss = 0;
  for (int round = 0; round < rounds; ++round) {
    const Run sv = RunProcess(
        {cli.string(), "analyze", file, "--start", "2026-06-01T20:00:00", "--cal", "120"});
    const Run ff =
        RunProcess({"ffmpeg", "-nostats", "-i", file, "-af", "ebur128", "-f", "null", "-"});
    // Both programs must succeed: a missing ffmpeg gives 127 and ends the benchmark here.
    if (sv.status != 0 || ff.status != 0) {
      std::fprintf(stderr, "bench_analyze: analyze exited %d, ffmpeg exited %d\n", sv.status,
                   ff.status);
      return 1;
    }
    std::printf(
        "round %d: analyze %.2f s (%.0fx real time, %ld MB), ffmpeg ebur128 %.2f s (%.0fx)\n",
        round + 1, sv.seconds, 3600 / sv.seconds, sv.maxRssKb / 1024, ff.seconds,
        3600 / ff.seconds);
    bestSv = std::min(bestSv, sv.seconds);
    bestFf = std::min(bestFf, ff.seconds);
    svRss = std::max(svRss, sv.maxRssKb);
  }
  std::printf(
      "1 h at 48 kHz: analyze %.2f s = %.0fx real time (target >= 300x), ffmpeg %.2f s = "
      "%.0fx; analyze/ffmpeg speed ratio %.2f (target >= 1)\n",
      bestSv, 3600 / bestSv, bestFf, 3600 / bestFf, bestFf / bestSv);

  if (twelve) {
    const std::string fifo = "/tmp/sv_bench_analyze_12h.wav";
    // mkfifo fails on an existing path, so a FIFO left by an earlier run is removed first.
    std::filesystem::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) {
      std::fprintf(stderr, "bench_analyze: cannot create the FIFO %s\n", fifo.c_str());
      return 1;
    }
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // process while the parent starts the CLI. The data never reaches the disk, and the writer's
    // memory is not part of the CLI's figure.
    const pid_t writer = fork();
    if (writer == 0) {
      const int fd = open(fifo.c_str(), O_WRONLY);
      _exit(fd >= 0 && WriteWav(fd, 12 * 3600) ? 0 : 1);
    }
    const Run twelveRun = RunProcess(
        {cli.string(), "analyze", fifo, "--start", "2026-06-01T12:00:00", "--cal", "120"});
    int ws = 0;
    waitpid(writer, &ws, 0);
    std::filesystem::remove(fifo);
    std::printf(
        "12 h streamed at 48 kHz: analyze %.1f s (%.0fx real time), peak resident %.1f MB "
        "(target < 100 MB), exit %d\n",
        twelveRun.seconds, 12 * 3600 / twelveRun.seconds, twelveRun.maxRssKb / 1024.0,
        twelveRun.status);
    if (twelveRun.status != 0) return 1;
  }
  return 0;
}
