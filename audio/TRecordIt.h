#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CommandCodes.h"
#include "platform/Result.h"

namespace sv {

class MainCommandPoster;
class RecordRing;

// The recording file of a measurement file: its name without the
// four-character extension + "_REC_" + `recId` + ".WAV". A name of three
// characters or fewer gives "Dummy_Save" + a number below 6009 (from
// `randomBelow`) as the base, inside `fallbackFolder` when one is given.
std::string RecordFileName(const std::string& measFile, int recId,
                           const std::function<int(int)>& randomBelow,
                           const std::string& fallbackFolder = {});

// The 12 bytes of the "IART" sub-chunk.
inline constexpr char kRecordArtist[12] = {'S', 'o', 'n', 'v', 'e', 'r',
                                           'a', '2', '0', '1', '9', '\0'};

// Writes a mono 16-bit WAV file (at the rate the samples were taken at) with
// the samples, followed by a
// LIST/INFO chunk with INAM (the event name in Windows-1252, left out when
// empty), ITRK (the track number) and IART. Sub-chunks of odd size get the
// RIFF pad byte.
Status WriteRecordWav(const std::string& fileName, const std::vector<std::int16_t>& samples,
                      const std::string& eventNameCp1252, int trackId, int sampleRate = 48000);

// round(x × 32767) as a 16-bit sample, clipped to the 16-bit range.
std::int16_t RecordSample(double x);

// The thread that records one limit violation: the pre-run from
// `RecordRing`, then every 250 ms what the calculation thread added, until
// the post-run after the last re-trigger or the maximum time has passed;
// then writes the WAV file and posts code 74 (or 72 with 2 on failure).
class TRecordIt {
 public:
  // Waits for the next 250 ms tick; the default sleeps. Tests pass a tick
  // that advances their own clock instead.
  using Tick = std::function<void()>;

  explicit TRecordIt(const RecordRing& ring, Tick tick = {});
  ~TRecordIt();
  TRecordIt(const TRecordIt&) = delete;
  TRecordIt& operator=(const TRecordIt&) = delete;

  // Times in seconds (stored as 250 ms ticks); `preRunSamples` is `recVor`
  // × the sample rate, which the file is written at.
  void Init(MainCommandPoster* mh, std::string FN, int maxTime, int TrackId, int runTimeS,
            int preRunSamples, std::string eventNameCp1252 = {}, int sampleRate = 48000);
  void Start();
  // Restarts the post-run count.
  void ReTrigger();
  // Ends the recording at the next tick; the file is still written.
  void StopRec();
  // Waits until the thread has finished.
  void WaitFor();
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Samples written to the file (after Finished).
  std::size_t SampleCount() const { return samples_.size(); }

 private:
  void Execute();
  void AppendRange(std::int32_t from, std::int32_t to);

  const RecordRing& ring_;
  Tick tick_;
  MainCommandPoster* mhl = nullptr;
  std::string fnl;
  std::string eventName_;
  std::int32_t prl = 0;
  int sampleRate_ = 48000;
  std::atomic<bool> stopIt{false};
  std::int32_t rtl = 16;
  std::int32_t tidl = 0;
  std::int32_t mzl = 240;
  std::atomic<std::int32_t> cdc{0};
  std::vector<std::int16_t> samples_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace sv
