#include "tests/audio/AlsaTestConfig.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "audio/AlsaWave.h"
#include "tests/support/TestSignals.h"

namespace sv::test {

namespace {

AlsaTestConfig Make() {
  AlsaTestConfig c;
  c.dir = (std::filesystem::temp_directory_path() / ("sv_audio_alsa_" + std::to_string(::getpid())))
              .string();
  std::filesystem::create_directories(c.dir);
  c.raw16.reserve(2 * AlsaTestConfig::kFrames);
  c.raw32.reserve(2 * AlsaTestConfig::kFrames);
  for (int i = 0; i < AlsaTestConfig::kFrames; ++i) {
    double l, r;
    if (i < AlsaTestConfig::kMarkerFrames) {
      l = r = AlsaTestConfig::kMarker;
    } else {
      l = test::SineSample(1000.0, AlsaTestConfig::kLeftAmp, i);
      r = test::SineSample(750.0, AlsaTestConfig::kRightAmp, i);
    }
    c.raw16.push_back(static_cast<std::int16_t>(std::lround(l * 32767)));
    c.raw16.push_back(static_cast<std::int16_t>(std::lround(r * 32767)));
    c.raw32.push_back(static_cast<std::int32_t>(std::lround(l * 2147483647.0)));
    c.raw32.push_back(static_cast<std::int32_t>(std::lround(r * 2147483647.0)));
  }
  {
    std::ofstream f(c.dir + "/in16.raw", std::ios::binary);
    f.write(reinterpret_cast<const char*>(c.raw16.data()),
            static_cast<std::streamsize>(c.raw16.size() * 2));
  }
  {
    std::ofstream f(c.dir + "/in32.raw", std::ios::binary);
    f.write(reinterpret_cast<const char*>(c.raw32.data()),
            static_cast<std::streamsize>(c.raw32.size() * 4));
  }
  {
    std::ofstream f(c.dir + "/asoundrc");
    f << "pcm.svfile16 { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << c.dir
      << "/in16.raw\" format \"raw\" }\n";
    f << "pcm.svfile32 { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << c.dir
      << "/in32.raw\" format \"raw\" }\n";
    f << "pcm.svfile_rt { type file slave.pcm \"svmon\" file \"/dev/null\" infile \"" << c.dir
      << "/in32.raw\" format \"raw\" }\n";
    // The 32-bit pipe as a device that runs at 96 kHz only (ALSA converts
    // other rates unless asked not to).
    f << "pcm.sv96 { type plug slave { pcm \"svfifo32\" rate 96000 } }\n";
    for (const char* name : {"fifo16", "fifo32", "stuck"})
      f << "pcm.sv" << name << " { type file slave.pcm \"null\" file \"/dev/null\" infile \""
        << c.dir << "/" << name << ".fifo\" format \"raw\" }\n";
    f << "pcm.svmon { type pulse device \"svtest.monitor\" }\n";
    f << "pcm.svlost { type pulse device \"svalsa_lost.monitor\" }\n";
    f << "pcm.svbroken { type plug slave.pcm \"svnowhere\" }\n";
    f << "pcm.svout { type file slave.pcm \"null\" file \"" << c.dir
      << "/out.raw\" format \"raw\" }\n";
  }
  for (const char* name : {"fifo16", "fifo32", "stuck"})
    ::mkfifo((c.dir + "/" + name + ".fifo").c_str(), 0600);
  const std::string path = "/usr/share/alsa/alsa.conf:" + c.dir + "/asoundrc";
  ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  return c;
}

struct Cleanup {
  ~Cleanup() {
    if (!dir.empty()) {
      // With an error code remove_all reports a failure instead of throwing, and an exception
      // leaving a destructor would end the program.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  std::string dir;
};

}  // namespace

const AlsaTestConfig& AlsaConfig() {
  // Built once, on the first call; cleanup holds its own copy of the path and removes the
  // directory at program exit.
  static const AlsaTestConfig config = Make();
  static Cleanup cleanup{config.dir};
  return config;
}

FifoFeed::FifoFeed(const std::string& pcm) {
  // Drops the leading "sv": "svfifo16" becomes "fifo16.fifo".
  path_ = AlsaConfig().dir + "/" + pcm.substr(2) + ".fifo";
  const std::string& path = path_;
  // Read and write ends in one: the device's open does not wait for a
  // writer, and its reads wait for data instead of seeing the end.
  fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  // Asks for a pipe of 1 MiB, since Write does not wait for a reader to make room.
  if (fd_ >= 0) ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
}

FifoFeed::~FifoFeed() {
  Close();
}

bool FifoFeed::Write(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    // A write may take only part of the data, so the loop goes on with the rest. After a false
    // return, earlier parts may already be in the pipe.
    const ssize_t n = ::write(fd_, p, bytes);
    if (n <= 0) return false;  // more than the pipe holds
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FifoFeed::WaitForBlockedReader(std::chrono::milliseconds timeout) const {
  // /proc/self/task/*/syscall starts with the number of the call a blocked
  // thread is in (0 = read) and its first argument (the descriptor).
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream f(task.path() / "syscall");
      std::string nr, arg;
      // A thread that is not blocked shows the single word "running", so the second read fails and
      // the thread is skipped.
      if (!(f >> nr >> arg) || nr != "0") continue;
      unsigned long fdNumber = 0;
      // from_chars does not accept the prefix: "0x1a" is read from "1a" and gives descriptor 26.
      const char* hex = arg.c_str() + (arg.rfind("0x", 0) == 0 ? 2 : 0);
      if (std::from_chars(hex, arg.c_str() + arg.size(), fdNumber, 16).ec != std::errc()) continue;
      const std::string fd = fmt::format("{}", fdNumber);
      std::error_code lec;
      // The device has its own descriptor for the pipe, so the comparison goes by path and not by
      // fd_.
      const auto target = std::filesystem::read_symlink("/proc/self/fd/" + fd, lec);
      if (!lec && target == path_) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void FifoFeed::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Lets Close be called again, as the destructor does after an explicit call.
  fd_ = -1;
}

// The number is the position in the list for this direction, or -1 if the name is not there.
int WaveNumberOf(const std::string& pcm, bool input) {
  AlsaConfig();
  const auto list = ListWaveDevices(input);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == pcm) return static_cast<int>(i);
  return -1;
}

}  // namespace sv::test
