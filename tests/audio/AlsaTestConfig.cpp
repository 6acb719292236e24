#include "tests/audio/AlsaTestConfig.h"

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
    f << "pcm.svmon { type pulse device \"svtest.monitor\" }\n";
    f << "pcm.svlost { type pulse device \"svalsa_lost.monitor\" }\n";
    f << "pcm.svbroken { type plug slave.pcm \"svnowhere\" }\n";
    f << "pcm.svout { type file slave.pcm \"null\" file \"" << c.dir
      << "/out.raw\" format \"raw\" }\n";
  }
  const std::string path = "/usr/share/alsa/alsa.conf:" + c.dir + "/asoundrc";
  ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  return c;
}

struct Cleanup {
  ~Cleanup() {
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  std::string dir;
};

}  // namespace

const AlsaTestConfig& AlsaConfig() {
  static const AlsaTestConfig config = Make();
  static Cleanup cleanup{config.dir};
  return config;
}

int WaveNumberOf(const std::string& pcm, bool input) {
  AlsaConfig();
  const auto list = ListWaveDevices(input);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == pcm) return static_cast<int>(i);
  return -1;
}

}  // namespace sv::test
