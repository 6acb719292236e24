#include "audio/JackAsioDriver.h"

#include "engine/SampleIntake.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

namespace sv {
namespace {

constexpr const char* kJackSocketDir = "/dev/shm";

// The steady clock keeps the xrun window independent of changes to the system time.
std::int64_t SteadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void QuietJackError(const char*) {}

// Probing servers that are not there makes libjack print its connection
// errors; the list is built often, so they are kept quiet while probing.
class QuietJackErrors {
 public:
  // The handler is global to the process, so the current one is saved before it is replaced and
  // put back by the destructor.
  QuietJackErrors() : saved_(jack_error_callback) { jack_set_error_function(QuietJackError); }
  ~QuietJackErrors() { jack_set_error_function(saved_); }
  QuietJackErrors(const QuietJackErrors&) = delete;
  QuietJackErrors& operator=(const QuietJackErrors&) = delete;

 private:
  void (*saved_)(const char*);
};

std::vector<std::string> PortList(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> out;
  // JACK returns null when no port matches. Otherwise the list ends with a null pointer and must
  // be released with jack_free, so the names are copied out first.
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
  if (ports != nullptr) {
    for (const char** p = ports; *p != nullptr; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

// libjack names a client's handshake socket after the client alone, so two
// processes opening clients of the same name at the same moment (on any
// servers) can take each other's socket: the server then answers with a
// communication error. Such an open is tried again; a server that cannot be
// reached at all (gone, or a stale socket) fails at once.
jack_client_t* OpenJackClient(const std::string& clientName, const std::string& serverName,
                              jack_status_t* status) {
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    jack_client_t* c = jack_client_open(
        clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName),
        status, serverName.c_str());
    if (c != nullptr || attempt == kAttempts || (*status & JackServerError) == 0) return c;
    const timespec pause{0, 50'000'000L * attempt};
    nanosleep(&pause, nullptr);
  }
}

// Turns "jack:default" into "default". An entry with another prefix gives an empty name, which
// Usable and Create take as not theirs.
std::string ServerOf(const TAsioDriverEntry& entry) {
  constexpr std::string_view prefix = "jack:";
  if (entry.clsid.rfind(prefix, 0) != 0) return {};
  return entry.clsid.substr(prefix.size());
}

}  // namespace

JackAsioDriver::JackAsioDriver(Options options) : options_(std::move(options)) {
  // The limit is a divisor and bounds the index into xrunTimes_, so it must lie between 1 and the
  // array size.
  options_.xrunLimit = std::clamp(options_.xrunLimit, 1, static_cast<int>(xrunTimes_.size()));
  sem_init(&eventSem_, 0, 0);
}

JackAsioDriver::~JackAsioDriver() {
  // The order matters: cycles and the event thread end first, then the ports go while the client
  // still exists, and the semaphore they post to goes last.
  Stop();
  if (!channels_.empty()) DisposeBuffers();
  if (client_ != nullptr) {
    if (ServerLost()) {
      // libjack (1.9.21) crashes when a client of a server that has gone is
      // closed after other clients were opened; such a handle is kept, never
      // touched again.
      static std::mutex lostMutex;
      static std::vector<jack_client_t*> lostClients;
      std::lock_guard lock(lostMutex);
      lostClients.push_back(client_);
    } else {
      jack_client_close(client_);
    }
  }
  sem_destroy(&eventSem_);
}

std::optional<std::uint32_t> JackAsioDriver::ProbeServer(const std::string& serverName) {
  QuietJackErrors quiet;
  jack_status_t status{};
  jack_client_t* c = OpenJackClient("Sv2019-probe", serverName, &status);
  if (c == nullptr) return std::nullopt;
  const std::uint32_t rate = jack_get_sample_rate(c);
  jack_client_close(c);
  return rate;
}

ASIOBool JackAsioDriver::Init(void* /*sysHandle*/) {
  if (client_ != nullptr) return Alive() ? ASIOTrue : ASIOFalse;
  jack_status_t status{};
  {
    QuietJackErrors quiet;
    client_ = OpenJackClient(options_.clientName, options_.serverName, &status);
  }
  if (client_ == nullptr) {
    initError_ = fmt::format(
        "The JACK server \"{}\" cannot be reached (status 0x{:x}). Start the JACK server or "
        "choose another device.",
        options_.serverName, static_cast<unsigned>(status));
    return ASIOFalse;
  }
  serverRate_ = jack_get_sample_rate(client_);
  capturePorts_ = PortList(client_, JackPortIsPhysical | JackPortIsOutput);
  playbackPorts_ = PortList(client_, JackPortIsPhysical | JackPortIsInput);
  jack_set_process_callback(client_, &JackAsioDriver::ProcessThunk, this);
  jack_on_info_shutdown(client_, &JackAsioDriver::ShutdownThunk, this);
  jack_set_xrun_callback(client_, &JackAsioDriver::XrunThunk, this);
  jack_set_buffer_size_callback(client_, &JackAsioDriver::BufferSizeThunk, this);
  jack_set_sample_rate_callback(client_, &JackAsioDriver::SampleRateThunk, this);
  return ASIOTrue;
}

ASIOError JackAsioDriver::GetChannels(std::int32_t* numInputChannels,
                                      std::int32_t* numOutputChannels) {
  if (!Alive()) return ASE_NotPresent;
  if (numInputChannels != nullptr)
    *numInputChannels = static_cast<std::int32_t>(capturePorts_.size());
  if (numOutputChannels != nullptr) {
    *numOutputChannels = static_cast<std::int32_t>(playbackPorts_.size());
  }
  return ASE_OK;
}

ASIOError JackAsioDriver::GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize,
                                        std::int32_t* preferredSize, std::int32_t* granularity) {
  if (!Alive()) return ASE_NotPresent;
  const auto period = static_cast<std::int32_t>(jack_get_buffer_size(client_));
  // JACK dictates the period, so a server running 1024 frames answers 1024 for all three sizes,
  // with granularity 0.
  if (minSize != nullptr) *minSize = period;
  if (maxSize != nullptr) *maxSize = period;
  if (preferredSize != nullptr) *preferredSize = period;
  if (granularity != nullptr) *granularity = 0;
  return ASE_OK;
}

ASIOError JackAsioDriver::CanSampleRate(ASIOSampleRate rate) {
  if (!Alive()) return ASE_NotPresent;
  return rate == static_cast<double>(jack_get_sample_rate(client_)) ? ASE_OK : ASE_NoClock;
}

ASIOError JackAsioDriver::GetSampleRate(ASIOSampleRate* rate) {
  if (rate == nullptr) return ASE_InvalidParameter;
  // Unlike the other queries this one does not use Alive, because a lost server still gets an
  // answer below.
  if (client_ == nullptr) return ASE_NotPresent;
  if (ServerLost()) {
    // This client is gone for good; the rate of a server that came back
    // tells the host whether a restart can succeed.
    const auto probed = ProbeServer(options_.serverName);
    if (!probed) return ASE_NotPresent;
    *rate = *probed;
    return ASE_OK;
  }
  *rate = jack_get_sample_rate(client_);
  return ASE_OK;
}

ASIOError JackAsioDriver::SetSampleRate(ASIOSampleRate rate) {
  // The server's rate is fixed when it starts; only that rate can be "set".
  return CanSampleRate(rate);
}

ASIOError JackAsioDriver::GetChannelInfo(TASIOChannelInfo* info) {
  if (info == nullptr) return ASE_InvalidParameter;
  if (!Alive()) return ASE_NotPresent;
  const auto& ports = info->isInput ? capturePorts_ : playbackPorts_;
  if (info->channel < 0 || static_cast<std::size_t>(info->channel) >= ports.size()) {
    return ASE_InvalidParameter;
  }
  // A channel is active only while it has buffers, that is between CreateBuffers and
  // DisposeBuffers.
  info->isActive = ASIOFalse;
  for (const Channel& c : channels_) {
    if (c.isInput == (info->isInput != ASIOFalse) && c.number == info->channel) {
      info->isActive = ASIOTrue;
    }
  }
  info->channelGroup = 0;
  info->vType = kAsioTypeFloat32;
  std::memset(info->name, 0, sizeof info->name);
  // One byte less than the field is copied, so the cleared last byte still ends a name that had to
  // be cut.
  std::strncpy(info->name, ports[info->channel].c_str(), sizeof info->name - 1);
  return ASE_OK;
}

ASIOError JackAsioDriver::CreateBuffers(TASIOBufferInfo* bufferInfos, std::int32_t numChannels,
                                        std::int32_t bufferSize, const TASIOCallbacks* callbacks) {
  if (!Alive()) return ASE_NotPresent;
  // Only one set of buffers can exist; DisposeBuffers must come before another set.
  if (running_.load() || !channels_.empty()) return ASE_InvalidMode;
  if (bufferInfos == nullptr || callbacks == nullptr || numChannels <= 0) {
    return ASE_InvalidParameter;
  }
  if (bufferSize != static_cast<std::int32_t>(jack_get_buffer_size(client_))) {
    return ASE_InvalidMode;
  }
  // All channel numbers are checked before the first port is registered, so a bad one leaves
  // nothing to undo.
  for (std::int32_t i = 0; i < numChannels; ++i) {
    const auto& ports = bufferInfos[i].isInput ? capturePorts_ : playbackPorts_;
    if (bufferInfos[i].channelNum < 0 ||
        static_cast<std::size_t>(bufferInfos[i].channelNum) >= ports.size()) {
      return ASE_InvalidParameter;
    }
  }
  // Sized once, before pointers are handed out. The host keeps addresses inside these vectors, so
  // they must not be resized until DisposeBuffers.
  channels_.resize(static_cast<std::size_t>(numChannels));
  for (std::int32_t i = 0; i < numChannels; ++i) {
    Channel& c = channels_[i];
    c.isInput = bufferInfos[i].isInput != ASIOFalse;
    c.number = bufferInfos[i].channelNum;
    // Channel 0 as input becomes "in_1". JACK rejects a repeated port name, so listing the same
    // channel twice ends in the rollback below.
    const std::string portName = fmt::format("{}_{}", c.isInput ? "in" : "out", c.number + 1);
    c.port = jack_port_register(client_, portName.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                c.isInput ? JackPortIsInput : JackPortIsOutput, 0);
    if (c.port == nullptr) {
      for (Channel& done : channels_) {
        if (done.port != nullptr) jack_port_unregister(client_, done.port);
      }
      channels_.clear();
      return ASE_HWMalfunction;
    }
    // Starts both halves as silence, so an output half the host has not filled yet plays nothing.
    for (auto& half : c.half) half.assign(static_cast<std::size_t>(bufferSize), 0.0f);
    bufferInfos[i].buffers[0] = c.half[0].data();
    bufferInfos[i].buffers[1] = c.half[1].data();
  }
  bufferSize_ = bufferSize;
  callbacks_ = *callbacks;
  return ASE_OK;
}

ASIOError JackAsioDriver::DisposeBuffers() {
  if (client_ == nullptr) return ASE_NotPresent;
  if (channels_.empty()) return ASE_InvalidMode;
  // Process reads channels_ and the ports, so the cycles must have ended before either is taken
  // away.
  Stop();
  if (!ServerLost()) {
    for (Channel& c : channels_) jack_port_unregister(client_, c.port);
  }
  channels_.clear();
  bufferSize_ = 0;
  callbacks_ = TASIOCallbacks{};
  return ASE_OK;
}

ASIOError JackAsioDriver::Start() {
  if (!Alive()) return ASE_NotPresent;
  if (channels_.empty()) return ASE_InvalidMode;
  if (running_.load()) return ASE_OK;
  index_ = 0;
  samplePosition_ = 0;
  // Old times stay in the array but are not read until xrunLimit new ones have replaced them.
  xrunNext_ = 0;
  // Clearing this latch allows the new session to ask for a reset again.
  resetRequested_.store(false);
  resetPending_.store(false);
  rateChanged_.store(false);
  eventQuit_.store(false);
  // The event thread exists before activation, because callbacks can post events from the first
  // cycle on.
  eventThread_ = std::thread([this] { EventLoop(); });
  // Set before jack_activate so that the first cycle is not taken as stopped. The release store
  // makes the values set above visible to the callbacks that load running_ with acquire.
  running_.store(true, std::memory_order_release);
  if (jack_activate(client_) != 0) {
    running_.store(false);
    StopEventThread();
    return ASE_HWMalfunction;
  }
  // A connection that fails is not fatal: the operator can patch the ports
  // with any JACK tool.
  for (const Channel& c : channels_) {
    const char* own = jack_port_name(c.port);
    if (c.isInput) {
      // JACK connects only ports of an active client, hence after jack_activate, and expects the
      // source port first.
      jack_connect(client_, capturePorts_[c.number].c_str(), own);
    } else {
      jack_connect(client_, own, playbackPorts_[c.number].c_str());
    }
  }
  return ASE_OK;
}

// Joins the event thread, so it must not be called from asioMessage or sampleRateDidChange, which
// run on that thread.
ASIOError JackAsioDriver::Stop() {
  if (!running_.load()) return ASE_OK;
  // A lost client needs (and allows) no deactivation: its cycles have ended.
  if (!ServerLost()) jack_deactivate(client_);
  // After jack_deactivate no further cycle runs, so the host may release what its callback uses
  // once Stop returns.
  running_.store(false, std::memory_order_release);
  StopEventThread();
  return ASE_OK;
}

std::string JackAsioDriver::OwnPortName(bool isInput, std::int32_t channel) const {
  for (const Channel& c : channels_) {
    if (c.isInput == isInput && c.number == channel) return jack_port_name(c.port);
  }
  return {};
}

int JackAsioDriver::ProcessThunk(jack_nframes_t nframes, void* arg) {
  static_cast<JackAsioDriver*>(arg)->Process(nframes);
  // A nonzero result would make JACK drop this client.
  return 0;
}

// Runs on JACK's real-time thread, so it only copies, sets flags and calls the host, whose
// callback must not block either.
void JackAsioDriver::Process(std::uint32_t nframes) {
  const bool run = running_.load(std::memory_order_acquire);
  // Each half holds exactly bufferSize_ samples; copying a longer period would run past its end.
  const bool sizeOk = static_cast<std::int32_t>(nframes) == bufferSize_;
  if (!run || !sizeOk) {
    for (Channel& c : channels_) {
      if (!c.isInput) {
        // JACK does not clear output buffers, so a skipped cycle has to write silence itself.
        std::memset(jack_port_get_buffer(c.port, nframes), 0, nframes * sizeof(float));
      }
    }
    if (run) RequestReset();
    return;
  }
  // The host reads inputs from and writes outputs to this same half during the call.
  const std::int32_t i = index_;
  for (Channel& c : channels_) {
    if (c.isInput) {
      std::memcpy(c.half[i].data(), jack_port_get_buffer(c.port, nframes), nframes * sizeof(float));
    }
  }
  if (callbacks_.bufferSwitchTimeInfo != nullptr) {
    // Position of the block's first sample. With 1024 frames the calls carry 0, 1024, 2048 and the
    // halves 0, 1, 0.
    timeInfo_.samplePosition = samplePosition_;
    timeInfo_.systemTime = static_cast<double>(SteadyNanos());
    timeInfo_.sampleRate = serverRate_;
    timeInfo_.flags = 0;
    callbacks_.bufferSwitchTimeInfo(callbacks_.context, &timeInfo_, i, ASIOTrue);
  } else if (callbacks_.bufferSwitch != nullptr) {
    callbacks_.bufferSwitch(callbacks_.context, i, ASIOTrue);
  }
  for (Channel& c : channels_) {
    if (!c.isInput) {
      // Copied after the callback, so what the host has just written is played in this very cycle.
      std::memcpy(jack_port_get_buffer(c.port, nframes), c.half[i].data(), nframes * sizeof(float));
    }
  }
  index_ = 1 - i;
  samplePosition_ += nframes;
}

void JackAsioDriver::RequestReset() {
  // resetRequested_ stays set until the next Start, which limits a session to one request however
  // many causes pile up. resetPending_ is the part EventLoop consumes.
  if (resetRequested_.exchange(true, std::memory_order_acq_rel)) return;
  resetPending_.store(true, std::memory_order_release);
  sem_post(&eventSem_);
}

void JackAsioDriver::ShutdownThunk(jack_status_t /*code*/, const char* /*reason*/, void* arg) {
  auto* self = static_cast<JackAsioDriver*>(arg);
  // Recorded even when stopped, so that later calls leave the dead client alone; a reset is
  // requested only for a running session.
  self->serverLost_.store(true, std::memory_order_release);
  if (self->running_.load(std::memory_order_acquire)) self->RequestReset();
}

int JackAsioDriver::XrunThunk(void* arg) {
  auto* self = static_cast<JackAsioDriver*>(arg);
  if (!self->running_.load(std::memory_order_acquire)) return 0;
  const auto limit = static_cast<std::size_t>(self->options_.xrunLimit);
  const std::int64_t now = SteadyNanos();
  // The array serves as a ring. With a limit of 3 the third xrun fills slot 2 and xrunNext_
  // becomes 3, so slot 0 holds the oldest; the fourth overwrites slot 0 and slot 1 is the oldest.
  self->xrunTimes_[self->xrunNext_ % limit] = now;
  ++self->xrunNext_;
  if (self->xrunNext_ >= limit) {
    // The oldest of the last `limit` xruns.
    const std::int64_t oldest = self->xrunTimes_[self->xrunNext_ % limit];
    const auto window =
        std::chrono::duration_cast<std::chrono::nanoseconds>(self->options_.xrunWindow).count();
    // With a limit of 1 the oldest is the current xrun, the difference is 0, and a single one is
    // enough.
    if (now - oldest <= window) self->RequestReset();
  }
  return 0;
}

int JackAsioDriver::BufferSizeThunk(jack_nframes_t nframes, void* arg) {
  auto* self = static_cast<JackAsioDriver*>(arg);
  // The buffers were made for bufferSize_, so a new period needs a fresh set; a report of the same
  // size is ignored.
  if (self->running_.load(std::memory_order_acquire) &&
      static_cast<std::int32_t>(nframes) != self->bufferSize_) {
    self->RequestReset();
  }
  return 0;
}

int JackAsioDriver::SampleRateThunk(jack_nframes_t rate, void* arg) {
  auto* self = static_cast<JackAsioDriver*>(arg);
  if (rate != self->serverRate_ && self->running_.load(std::memory_order_acquire)) {
    // The rate is stored before the flag, so EventLoop finds the new value once it sees the flag.
    self->newRate_.store(rate, std::memory_order_release);
    self->rateChanged_.store(true, std::memory_order_release);
    sem_post(&self->eventSem_);
  }
  return 0;
}

// Calls the host outside JACK's own threads, where it may take its time. Several posts can
// collapse into one call, since the flags decide and not the semaphore count.
void JackAsioDriver::EventLoop() {
  while (!eventQuit_.load(std::memory_order_acquire)) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_nsec += 200'000'000;
    // sem_timedwait takes an absolute time and rejects a nanosecond part of a full second:
    // 900,000,000 plus 200,000,000 becomes one second more and 100,000,000.
    if (ts.tv_nsec >= 1'000'000'000) {
      ts.tv_nsec -= 1'000'000'000;
      ++ts.tv_sec;
    }
    // The result does not matter: after a post, a timeout or a signal the flags are looked at in
    // the same way.
    sem_timedwait(&eventSem_, &ts);
    // Checked again after the wait so that a stop request is not followed by another host call.
    if (eventQuit_.load(std::memory_order_acquire)) break;
    if (rateChanged_.exchange(false) && callbacks_.sampleRateDidChange != nullptr) {
      callbacks_.sampleRateDidChange(callbacks_.context, newRate_.load());
    }
    if (resetPending_.exchange(false) && callbacks_.asioMessage != nullptr) {
      callbacks_.asioMessage(callbacks_.context, kAsioResetRequest, 0, nullptr, nullptr);
    }
  }
}

void JackAsioDriver::StopEventThread() {
  if (!eventThread_.joinable()) return;
  eventQuit_.store(true, std::memory_order_release);
  // Wakes the loop at once instead of after up to 200 ms.
  sem_post(&eventSem_);
  eventThread_.join();
  // Drain posts that arrived after the loop ended.
  while (sem_trywait(&eventSem_) == 0) {
  }
}

std::string JackAsioDriverProvider::EntryName(const std::string& serverName) {
  return fmt::format("JACK ({})", serverName);
}

std::vector<TAsioDriverEntry> JackAsioDriverProvider::Installed() {
  std::vector<std::string> names{"default"};
  if (const char* env = std::getenv("JACK_DEFAULT_SERVER"); env != nullptr && *env != '\0') {
    if (std::find(names.begin(), names.end(), env) == names.end()) names.emplace_back(env);
  }
  // Sockets of running (or crashed) servers: jack_<server>_<uid>_0.
  std::set<std::string> found;
  const std::string suffix = fmt::format("_{}_0", getuid());
  std::error_code ec;
  // The error code turns a missing directory into an empty scan instead of an exception.
  for (const auto& de : std::filesystem::directory_iterator(kJackSocketDir, ec)) {
    const std::string file = de.path().filename().string();
    // The length check rejects an empty server name and keeps the subtraction below from wrapping.
    if (file.rfind("jack_", 0) != 0 || file.size() <= 5 + suffix.size()) continue;
    if (file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    std::error_code sec;
    if (!de.is_socket(sec)) continue;
    // For user id 1000, "jack_studio_1000_0" has 18 characters; less 5 and 7 this leaves the 6 of
    // "studio".
    found.insert(file.substr(5, file.size() - 5 - suffix.size()));
  }
  // The set delivers the names sorted and without duplicates, after "default" and the one from the
  // environment.
  for (const std::string& n : found) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  std::vector<TAsioDriverEntry> out;
  for (const std::string& n : names) {
    out.push_back(TAsioDriverEntry{"jack:" + n, EntryName(n),
                                   fmt::format("{}/jack_{}{}", kJackSocketDir, n, suffix)});
  }
  return out;
}

bool JackAsioDriverProvider::Usable(const TAsioDriverEntry& entry) {
  const std::string server = ServerOf(entry);
  // Installed also lists names whose server is not running; the probe sorts those out.
  return !server.empty() && JackAsioDriver::ProbeServer(server).has_value();
}

// Only builds the object; the connection is made in Init.
std::unique_ptr<AsioDriver> JackAsioDriverProvider::Create(const TAsioDriverEntry& entry) {
  const std::string server = ServerOf(entry);
  if (server.empty()) return nullptr;
  JackAsioDriver::Options o;
  o.serverName = server;
  return std::make_unique<JackAsioDriver>(o);
}

}  // namespace sv
