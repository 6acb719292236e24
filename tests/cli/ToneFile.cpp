#include "tests/cli/ToneFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace sv::test {

void WriteTone(const std::filesystem::path& file, double seconds, double amp) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<double> buf(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < buf.size(); ++i)
    buf[i] = amp * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 48000);
  sf_writef_double(f, buf.data(), static_cast<sf_count_t>(buf.size()));
  sf_close(f);
}

}  // namespace sv::test
