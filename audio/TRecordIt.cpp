#include "audio/TRecordIt.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/SampleRings.h"
#include "platform/MainCommand.h"

namespace sv {

namespace {

constexpr int kTicksPerSecond = 4;

void Put32(std::string& b, std::uint32_t v) {
  // Shifting gives little-endian bytes, as RIFF needs, whatever the host's byte order.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& b, std::uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}
void PutSubChunk(std::string& b, const char* id, const std::string& body) {
  b.append(id, 4);
  // The size field leaves out the pad byte: a body of 5 bytes is announced as 5 but takes 6.
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b += body;
  if (body.size() % 2) b.push_back('\0');
}

}  // namespace

std::string RecordFileName(const std::string& measFile, int recId,
                           const std::function<int(int)>& randomBelow,
                           const std::string& fallbackFolder) {
  std::string base;
  if (measFile.size() <= 3) {
    base = "Dummy_Save" + std::to_string(randomBelow ? randomBelow(6009) : 0);
    if (!fallbackFolder.empty()) {
      std::string folder = fallbackFolder;
      if (folder.back() != '/') folder.push_back('/');
      base = folder + base;
    }
  } else {
    // "Run1.abc" with recId 7 becomes "Run1_REC_7.WAV".
    base = measFile.substr(0, measFile.size() - 4);
  }
  return base + "_REC_" + std::to_string(recId) + ".WAV";
}

std::int16_t RecordSample(double x) {
  const double r = std::nearbyint(x * 32767.0);
  // The negated test also catches NaN, which fails both comparisons and becomes 0. An input of 1.0
  // gives 32767, and -1.0 gives -32767.
  if (!(r < 32767.0)) return r >= 32767.0 ? 32767 : 0;
  if (r <= -32768.0) return -32768;
  return static_cast<std::int16_t>(r);
}

Status WriteRecordWav(const std::string& fileName, const std::vector<std::int16_t>& samples,
                      const std::string& eventNameCp1252, int trackId, int sampleRate) {
  const auto wavRate = static_cast<std::uint32_t>(sampleRate);
  std::string info = "INFO";
  if (!eventNameCp1252.empty()) PutSubChunk(info, "INAM", eventNameCp1252 + '\0');
  char track[5] = {0, 0, 0, 0, 0};
  fmt::format_to_n(track, sizeof track - 1, "{}", trackId);  // NUL-padded to 5 bytes
  PutSubChunk(info, "ITRK", std::string(track, 5));
  PutSubChunk(info, "IART", std::string(kRecordArtist, sizeof kRecordArtist));

  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string head;
  head.append("RIFF", 4);
  Put32(head, 0);  // patched below
  head.append("WAVE", 4);
  head.append("fmt ", 4);
  Put32(head, 16);
  Put16(head, 1);  // PCM
  Put16(head, 1);  // mono
  Put32(head, wavRate);
  Put32(head, wavRate * 2);
  Put16(head, 2);
  Put16(head, 16);
  head.append("data", 4);
  Put32(head, dataBytes);

  std::string tail;
  tail.append("LIST", 4);
  Put32(tail, static_cast<std::uint32_t>(info.size()));
  tail += info;

  const std::uint32_t riffSize =
      static_cast<std::uint32_t>(head.size() - 8 + dataBytes + tail.size());
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<char>((riffSize >> (8 * i)) & 0xFF);

  std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
  if (!f) return Status::Fail("Unable to save the file " + fileName + ".");
  f.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string pcm(dataBytes, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto u = static_cast<std::uint16_t>(samples[i]);
    pcm[2 * i] = static_cast<char>(u & 0xFF);
    pcm[2 * i + 1] = static_cast<char>(u >> 8);
  }
  f.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
  f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  f.close();
  if (!f) return Status::Fail("Unable to save the file " + fileName + ".");
  return Status();
}

TRecordIt::TRecordIt(const RecordRing& ring, Tick tick) : ring_(ring), tick_(std::move(tick)) {
  if (!tick_) tick_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
}

TRecordIt::~TRecordIt() {
  // A joinable std::thread must not be destroyed, so the destructor ends the recording and waits,
  // including for the file to be written.
  StopRec();
  WaitFor();
}

void TRecordIt::Init(MainCommandPoster* mh, std::string FN, int maxTime, int TrackId, int runTimeS,
                     int preRunSamples, std::string eventNameCp1252, int sampleRate) {
  sampleRate_ = sampleRate;
  mhl = mh;
  fnl = std::move(FN);
  mzl = maxTime * kTicksPerSecond;
  tidl = TrackId;
  rtl = runTimeS * kTicksPerSecond;
  // More than the ring holds cannot be honoured.
  prl = std::max(0, std::min(preRunSamples, ring_.Length() - 1));
  eventName_ = std::move(eventNameCp1252);
}

void TRecordIt::Start() {
  finished_.store(false);
  thread_ = std::thread([this] { Execute(); });
}

void TRecordIt::ReTrigger() {
  cdc.store(rtl, std::memory_order_release);
}

void TRecordIt::StopRec() {
  stopIt.store(true, std::memory_order_release);
}

void TRecordIt::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TRecordIt::AppendRange(std::int32_t from, std::int32_t to) {
  const double* data = ring_.Data();
  const std::int32_t len = ring_.Length();
  for (std::int32_t i = from; i != to; i = (i + 1 == len) ? 0 : i + 1)
    samples_.push_back(RecordSample(data[i]));
}

void TRecordIt::Execute() {
  if (!ring_.Exists() || ring_.Data() == nullptr) {
    finished_.store(true, std::memory_order_release);
    return;
  }
  try {
    const std::int32_t len = ring_.Length();
    samples_.reserve(static_cast<std::size_t>(prl) +
                     static_cast<std::size_t>(std::max(mzl, 0) + 2) *
                         static_cast<std::size_t>(sampleRate_ / 4));
    std::int32_t pos = ring_.SnapshotWriteIndex();
    std::int32_t start = pos - prl;
    if (start < 0) start += len;
    AppendRange(start, pos);
    ReTrigger();
    for (;;) {
      tick_();
      const std::int32_t now = ring_.SnapshotWriteIndex();
      AppendRange(pos, now);
      pos = now;
      const std::int32_t left = cdc.fetch_sub(1, std::memory_order_acq_rel) - 1;
      --mzl;
      if (left < 0 || mzl < 0 || stopIt.load(std::memory_order_acquire)) break;
    }
    const Status st = WriteRecordWav(fnl, samples_, eventName_, tidl, sampleRate_);
    if (mhl) {
      if (st.ok())
        mhl->Post(kCmdRecorderEnded, tidl);
      else
        mhl->Post(kCmdEngineProblem, kArgRecorderProblem);
    }
  } catch (...) {
    if (mhl) mhl->Post(kCmdEngineProblem, kArgRecorderProblem);
  }
  finished_.store(true, std::memory_order_release);
}

}  // namespace sv
