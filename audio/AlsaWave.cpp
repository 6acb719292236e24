#include "audio/AlsaWave.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace sv {

namespace {

constexpr int kWaitMs = 20;
// A device with a clock is never further ahead of the system clock than its
// buffer and its clock's drift allow; one this far ahead (plus half the time
// it ran) has none, and is from then on paced by the system clock. Reading a
// file as fast as it goes stays unpaced for its first seconds.
constexpr std::chrono::seconds kUnclockedLead{10};

// Frees the ALSA list on every way out of ListWaveDevices.
struct HintList {
  void** hints = nullptr;
  ~HintList() {
    if (hints) snd_device_name_free_hint(hints);
  }
};

// ALSA returns an allocated string that the caller must free; a missing entry becomes an empty
// string.
std::string TakeHint(void* hint, const char* id) {
  char* v = snd_device_name_get_hint(hint, id);
  if (!v) return {};
  std::string s(v);
  std::free(v);
  return s;
}

int ConfigurePcm(snd_pcm_t* pcm, const WaveFormat& fmt, std::uint32_t periodFrames) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err < 0) return err;
  if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return err;
  const snd_pcm_format_t format =
      fmt.bitsPerSample == 32 ? SND_PCM_FORMAT_S32_LE : SND_PCM_FORMAT_S16_LE;
  if ((err = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0) return err;
  if ((err = snd_pcm_hw_params_set_channels(pcm, hw, fmt.channels)) < 0) return err;
  if ((err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0) return err;
  // The rate is demanded exactly (direction 0), while resampling is allowed, so a plug-in device
  // may convert to reach it.
  if ((err = snd_pcm_hw_params_set_rate(pcm, hw, fmt.samplesPerSec, 0)) < 0) return err;
  snd_pcm_uframes_t period = periodFrames;
  int dir = 0;
  if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0) return err;
  // Two periods are asked for, 960 frames for a period of 480. ALSA may settle on nearby sizes,
  // which is fine because ProcessFront accepts transfers of any length.
  snd_pcm_uframes_t buffer = static_cast<snd_pcm_uframes_t>(periodFrames) * 2;
  if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0) return err;
  if ((err = snd_pcm_hw_params(pcm, hw)) < 0) return err;
  return snd_pcm_prepare(pcm);
}

}  // namespace

WaveFormat MakeWaveFormat(bool highRes, bool extensible, std::uint32_t rate) {
  WaveFormat f;
  f.extensible = extensible;
  f.samplesPerSec = rate;
  f.bitsPerSample = highRes ? 32 : 16;
  f.validBits = f.bitsPerSample;
  f.blockAlign = highRes ? 8 : 4;
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  return f;
}

std::vector<WaveDevice> ListWaveDevices(bool input) {
  std::vector<WaveDevice> out;
  HintList list;
  if (snd_device_name_hint(-1, "pcm", &list.hints) < 0 || !list.hints) return out;
  const char* want = input ? "Input" : "Output";
  for (void** h = list.hints; *h; ++h) {
    std::string name = TakeHint(*h, "NAME");
    if (name.empty()) continue;
    std::string ioid = TakeHint(*h, "IOID");
    // ALSA leaves IOID out for devices that work in both directions, so an empty one passes for
    // input and output.
    if (!ioid.empty() && ioid != want) continue;
    std::string desc = TakeHint(*h, "DESC");
    for (char& c : desc)
      if (c == '\n' || c == '\r') c = ' ';
    out.push_back(WaveDevice{std::move(name), std::move(desc)});
  }
  return out;
}

namespace {

bool Accepts(const std::string& pcmName, bool input, const WaveFormat& fmt, bool resample) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, pcmName.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  bool ok =
      snd_pcm_hw_params_any(pcm, hw) >= 0 &&
      snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
      snd_pcm_hw_params_test_format(
          pcm, hw, fmt.bitsPerSample == 32 ? SND_PCM_FORMAT_S32_LE : SND_PCM_FORMAT_S16_LE) == 0 &&
      snd_pcm_hw_params_test_channels(pcm, hw, fmt.channels) == 0;
  if (ok) {
    snd_pcm_hw_params_set_rate_resample(pcm, hw, resample ? 1 : 0);
    ok = snd_pcm_hw_params_test_rate(pcm, hw, fmt.samplesPerSec, 0) == 0;
  }
  snd_pcm_close(pcm);
  return ok;
}

}  // namespace

bool WaveDeviceAccepts(const std::string& pcmName, bool input, const WaveFormat& fmt) {
  return Accepts(pcmName, input, fmt, true);
}

bool WaveDeviceRunsAt(const std::string& pcmName, bool input, const WaveFormat& fmt) {
  return Accepts(pcmName, input, fmt, false);
}

std::uint32_t WaveInputRate(const std::string& pcmName, const WaveFormat& fmt) {
  for (std::uint32_t rate : {48000u, 96000u}) {
    WaveFormat f = fmt;
    f.samplesPerSec = rate;
    if (WaveDeviceRunsAt(pcmName, true, f)) return rate;
  }
  return 48000;
}

std::string WaveErrorText(int code) {
  return snd_strerror(code);
}

AlsaWaveStream::AlsaWaveStream(bool input) : input_(input) {}

AlsaWaveStream::~AlsaWaveStream() {
  quit_.store(true);
  Wake();
  if (thread_.joinable()) thread_.join();
  if (pcm_) snd_pcm_close(pcm_);
}

int AlsaWaveStream::Open(const std::string& pcmName, const WaveFormat& fmt,
                         std::uint32_t periodFrames, BufferDone done, DeviceLost lost) {
  if (pcm_) return -EBUSY;
  snd_pcm_t* pcm = nullptr;
  // Non-blocking mode makes transfers return -EAGAIN instead of waiting, so Run gets back to its
  // quit and reset flags.
  int err =
      snd_pcm_open(&pcm, pcmName.c_str(), input_ ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK);
  if (err < 0) return err;
  err = ConfigurePcm(pcm, fmt, periodFrames);
  if (err < 0) {
    snd_pcm_close(pcm);
    return err;
  }
  // Members change only after the device is configured, so a failed Open leaves the stream closed;
  // they are all set before the thread that reads them starts.
  pcm_ = pcm;
  fmt_ = fmt;
  done_ = std::move(done);
  lost_ = std::move(lost);
  head_.store(0);
  tail_.store(0);
  filled_ = 0;
  running_.store(false);
  resetRequested_.store(false);
  lost_flag_.store(false);
  quit_.store(false);
  thread_ = std::thread([this] { Run(); });
  return 0;
}

int AlsaWaveStream::Prepare(WaveHeader& h) {
  if (!pcm_) return -EBADFD;
  // Data must be whole frames, since transfers count in frames: with a blockAlign of 8, 4096 bytes
  // pass and 4100 fail.
  if (h.data.empty() || h.data.size() % fmt_.blockAlign != 0) return -EINVAL;
  h.prepared.store(true);
  h.done.store(false);
  return 0;
}

int AlsaWaveStream::Unprepare(WaveHeader& h) {
  if (h.inQueue.load()) return -EBUSY;
  h.prepared.store(false);
  return 0;
}

int AlsaWaveStream::AddBuffer(WaveHeader& h) {
  if (!pcm_) return -EBADFD;
  if (!h.prepared.load()) return -EINVAL;
  if (h.inQueue.load()) return -EBUSY;
  const std::size_t t = tail_.load(std::memory_order_relaxed);
  if (t - head_.load(std::memory_order_acquire) >= kQueueSlots) return -ENOBUFS;
  h.done.store(false);
  h.bytesRecorded = 0;
  h.inQueue.store(true);
  queue_[t % kQueueSlots] = &h;
  tail_.store(t + 1, std::memory_order_release);
  // From the done callback the driver thread queues for itself: it is awake.
  if (std::this_thread::get_id() != driverId_.load(std::memory_order_relaxed)) Wake();
  return 0;
}

void AlsaWaveStream::Wake() {
  // Through the mutex, so that a driver thread between its look at the
  // queue and its wait cannot miss the wake.
  { std::lock_guard<std::mutex> lock(wakeMutex_); }
  wake_.notify_all();
}

int AlsaWaveStream::Start() {
  if (!pcm_) return -EBADFD;
  stallDeadline_ = std::chrono::steady_clock::now() + firstDataTimeout_;
  running_.store(true, std::memory_order_release);
  Wake();
  return 0;
}

int AlsaWaveStream::Reset() {
  if (!pcm_) return -EBADFD;
  resetRequested_.store(true, std::memory_order_release);
  Wake();
  return 0;
}

int AlsaWaveStream::Stop() {
  if (!pcm_) return -EBADFD;
  // For output this call changes nothing. For input, a partly filled buffer stays queued, and
  // Start continues it.
  if (input_) running_.store(false, std::memory_order_release);
  return 0;
}

int AlsaWaveStream::Close() {
  if (!pcm_) return -EBADFD;
  if (head_.load() != tail_.load()) return -EBUSY;
  quit_.store(true);
  Wake();
  if (thread_.joinable()) thread_.join();
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  return 0;
}

void AlsaWaveStream::GiveUp() {
  quit_.store(true);
  Wake();
  if (thread_.joinable()) thread_.detach();
}

void AlsaWaveStream::Run() {
  driverId_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  RestartPacing();
  const auto work = [this] {
    return running_.load(std::memory_order_acquire) && !lost_flag_.load() &&
           head_.load(std::memory_order_relaxed) != tail_.load(std::memory_order_acquire);
  };
  while (!quit_.load(std::memory_order_acquire)) {
    if (resetRequested_.load(std::memory_order_acquire)) {
      running_.store(false, std::memory_order_release);
      snd_pcm_drop(pcm_);
      ReturnAll();
      if (!lost_flag_.load()) snd_pcm_prepare(pcm_);
      RestartPacing();
      resetRequested_.store(false, std::memory_order_release);
      continue;
    }
    if (!work()) {
      // Idle (not started, no buffer queued, or lost): nothing to look at
      // until someone queues, starts, resets or closes.
      std::unique_lock<std::mutex> lock(wakeMutex_);
      wake_.wait(lock, [&] {
        return quit_.load(std::memory_order_acquire) ||
               resetRequested_.load(std::memory_order_acquire) || work();
      });
      continue;
    }
    ProcessFront();
  }
}

void AlsaWaveStream::SleepUntil(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  wake_.wait_until(lock, until, [this] {
    return quit_.load(std::memory_order_acquire) || resetRequested_.load(std::memory_order_acquire);
  });
}

void AlsaWaveStream::RestartPacing() {
  paceStart_ = {};
  paced_ = 0;
  unclocked_ = false;
  emptyReady_ = 0;
}

void AlsaWaveStream::Pace(std::uint32_t frames) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (paceStart_ == steady_clock::time_point{}) paceStart_ = now;
  paced_ += frames;
  const auto due = paceStart_ + duration_cast<steady_clock::duration>(duration<double>(
                                    static_cast<double>(paced_) / fmt_.samplesPerSec));
  if (!unclocked_) {
    if (due - now <= kUnclockedLead + (now - paceStart_) / 2) return;
    // From here on exactly at the nominal rate.
    unclocked_ = true;
    paceStart_ = now;
    paced_ = 0;
    return;
  }
  if (due > now) SleepUntil(due);
}

bool AlsaWaveStream::ProcessFront() {
  const std::size_t hd = head_.load(std::memory_order_relaxed);
  WaveHeader* h = queue_[hd % kQueueSlots];
  const std::uint32_t frameBytes = fmt_.blockAlign;
  const auto size = static_cast<std::uint32_t>(h->data.size());
  const snd_pcm_uframes_t left = (size - filled_) / frameBytes;
  snd_pcm_sframes_t n = input_ ? snd_pcm_readi(pcm_, h->data.data() + filled_, left)
                               : snd_pcm_writei(pcm_, h->data.data() + filled_, left);
  if (n == -EAGAIN || n == 0) {
    const auto before = std::chrono::steady_clock::now();
    int w = snd_pcm_wait(pcm_, kWaitMs);
    const auto after = std::chrono::steady_clock::now();
    if (w < 0 && Recover(w) < 0) {
      Lost(w);
    } else if (after > stallDeadline_) {
      // Some devices (a sound server that moved on, a frozen USB device)
      // simply stop delivering without an error.
      Lost(-EIO);
    } else if (w >= 0 && after - before < std::chrono::milliseconds(1)) {
      // A device whose poll says "ready" at once but then gives nothing
      // would turn this into a busy loop: wait the poll's time instead.
      if (++emptyReady_ >= 2) SleepUntil(after + std::chrono::milliseconds(kWaitMs));
    } else {
      emptyReady_ = 0;
    }
    return false;
  }
  if (n < 0) {
    if (Recover(static_cast<int>(n)) < 0) Lost(static_cast<int>(n));
    return false;
  }
  emptyReady_ = 0;
  Pace(static_cast<std::uint32_t>(n));
  stallDeadline_ = std::chrono::steady_clock::now() + stallTimeout_;
  filled_ += static_cast<std::uint32_t>(n) * frameBytes;
  if (filled_ < size) return false;
  h->bytesRecorded = input_ ? filled_ : 0;
  filled_ = 0;
  head_.store(hd + 1, std::memory_order_release);
  h->inQueue.store(false, std::memory_order_release);
  h->done.store(true, std::memory_order_release);
  if (done_) done_(*h);
  return true;
}

void AlsaWaveStream::ReturnAll() {
  // Only the buffers queued now: a callback that queues its buffer again
  // must not keep this loop going.
  const std::size_t end = tail_.load(std::memory_order_acquire);
  while (head_.load(std::memory_order_relaxed) != end) {
    const std::size_t hd = head_.load(std::memory_order_relaxed);
    WaveHeader* h = queue_[hd % kQueueSlots];
    // Only the front buffer can hold part of a recording; filled_ is then zero for those behind
    // it.
    h->bytesRecorded = input_ ? filled_ : 0;
    filled_ = 0;
    head_.store(hd + 1, std::memory_order_release);
    h->inQueue.store(false, std::memory_order_release);
    h->done.store(true, std::memory_order_release);
    if (done_) done_(*h);
  }
}

// Returns 0 when transfers can go on, otherwise a negative error, on which ProcessFront declares
// the device lost.
int AlsaWaveStream::Recover(int err) {
  if (err == -EPIPE) {
    xruns_.fetch_add(1, std::memory_order_relaxed);
    int r = snd_pcm_prepare(pcm_);
    if (r < 0) return r;
    // Capture is started explicitly after an overrun; playback is left to start with the next
    // writes.
    if (input_) r = snd_pcm_start(pcm_);
    return r < 0 ? r : 0;
  }
  if (err == -ESTRPIPE) {
    int r;
    // Resuming after a suspend is tried for about one second (100 x 10 ms). Its result is not
    // kept: the prepare that follows decides.
    for (int i = 0; i < 100 && (r = snd_pcm_resume(pcm_)) == -EAGAIN; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r = snd_pcm_prepare(pcm_);
    if (r < 0) return r;
    if (input_) r = snd_pcm_start(pcm_);
    return r < 0 ? r : 0;
  }
  return err;
}

void AlsaWaveStream::Lost(int err) {
  // The exchange lets the first loss through alone, so the owner is told once per Open. With the
  // flag set, Run stops transferring, and buffers queued afterwards wait for a Reset.
  if (lost_flag_.exchange(true)) return;
  ReturnAll();
  if (lost_) lost_(err);
}

}  // namespace sv
