#pragma once

#include <jack/jack.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/AsioDriver.h"
#include "audio/TAsioDriverList.h"

namespace sv {

// An ASIO-shaped driver on one JACK server (never starts a server).
//
// Channels are the server's physical capture (inputs) and playback (outputs)
// ports, named as those ports are; the driver registers one port of its own
// per channel with buffers ("in_1", "out_1" ...) and connects it to the
// server's port when started. Samples are 32-bit float (`vType` 3). The
// server's period is the only buffer size and its rate the only rate.
//
// Each JACK process cycle copies the input ports into half-buffer i, calls
// the host's switch callback with index i and `directProcess` true, and
// copies output half-buffer i to the output ports; i runs 0, 1, 0 ... The
// process callback allocates nothing, takes no lock and never blocks. A
// server shutdown, a changed period or an xrun storm becomes one reset
// request (asioMessage selector 3), delivered from the driver's own event
// thread, as is a changed rate (sampleRateDidChange).
class JackAsioDriver final : public AsioDriver {
 public:
  struct Options {
    std::string serverName = "default";
    std::string clientName = "Sv2019";
    // More than `xrunLimit` xruns within `xrunWindow` ask for a reset.
    int xrunLimit = 20;
    std::chrono::milliseconds xrunWindow{2000};
  };

  explicit JackAsioDriver(Options options);
  ~JackAsioDriver() override;
  JackAsioDriver(const JackAsioDriver&) = delete;
  JackAsioDriver& operator=(const JackAsioDriver&) = delete;

  ASIOBool Init(void* sysHandle) override;
  std::string InitError() const override { return initError_; }
  ASIOError Start() override;
  ASIOError Stop() override;
  ASIOError GetChannels(std::int32_t* numInputChannels, std::int32_t* numOutputChannels) override;
  ASIOError GetBufferSize(std::int32_t* minSize, std::int32_t* maxSize, std::int32_t* preferredSize,
                          std::int32_t* granularity) override;
  ASIOError CanSampleRate(ASIOSampleRate rate) override;
  ASIOError GetSampleRate(ASIOSampleRate* rate) override;
  ASIOError SetSampleRate(ASIOSampleRate rate) override;
  ASIOError GetChannelInfo(TASIOChannelInfo* info) override;
  ASIOError CreateBuffers(TASIOBufferInfo* bufferInfos, std::int32_t numChannels,
                          std::int32_t bufferSize, const TASIOCallbacks* callbacks) override;
  ASIOError DisposeBuffers() override;
  ASIOError OutputReady() override { return client_ != nullptr ? ASE_OK : ASE_NotPresent; }

  // The full JACK name of the driver's own port of a channel with buffers
  // ("Sv2019:in_1"), empty when there is none.
  std::string OwnPortName(bool isInput, std::int32_t channel) const;
  // True once the server has shut the client down.
  bool ServerLost() const { return serverLost_.load(std::memory_order_acquire); }

  // The rate of a reachable server, without starting one.
  static std::optional<std::uint32_t> ProbeServer(const std::string& serverName);

 private:
  struct Channel {
    bool isInput = false;
    std::int32_t number = 0;
    jack_port_t* port = nullptr;
    std::vector<float> half[2];
  };

  static int ProcessThunk(jack_nframes_t nframes, void* arg);
  static void ShutdownThunk(jack_status_t code, const char* reason, void* arg);
  static int XrunThunk(void* arg);
  static int BufferSizeThunk(jack_nframes_t nframes, void* arg);
  static int SampleRateThunk(jack_nframes_t rate, void* arg);
  void Process(std::uint32_t nframes);
  void RequestReset();
  void EventLoop();
  void StopEventThread();
  bool Alive() const { return client_ != nullptr && !ServerLost(); }

  Options options_;
  std::string initError_;
  jack_client_t* client_ = nullptr;
  std::uint32_t serverRate_ = 0;
  std::vector<std::string> capturePorts_;
  std::vector<std::string> playbackPorts_;

  // Written while the client is inactive; read by the process callback.
  std::vector<Channel> channels_;
  std::int32_t bufferSize_ = 0;
  TASIOCallbacks callbacks_{};
  std::int32_t index_ = 0;
  double samplePosition_ = 0;
  TASIOTime timeInfo_{};

  std::atomic<bool> running_{false};
  std::atomic<bool> serverLost_{false};
  std::atomic<bool> resetPending_{false};
  std::atomic<bool> resetRequested_{false};
  std::atomic<bool> rateChanged_{false};
  std::atomic<std::uint32_t> newRate_{0};

  // Xrun timestamps (steady clock, ns); touched only by the xrun callback.
  std::array<std::int64_t, 64> xrunTimes_{};
  std::size_t xrunNext_ = 0;

  sem_t eventSem_{};
  std::atomic<bool> eventQuit_{false};
  std::thread eventThread_;
};

// One driver entry per reachable JACK server: the default server, the one
// named by JACK_DEFAULT_SERVER, and every server whose socket is found in
// the JACK socket folder. A stale socket (server gone) is not usable.
class JackAsioDriverProvider final : public AsioDriverProvider {
 public:
  std::vector<TAsioDriverEntry> Installed() override;
  bool Usable(const TAsioDriverEntry& entry) override;
  std::unique_ptr<AsioDriver> Create(const TAsioDriverEntry& entry) override;

  // "JACK (svtest)" for server "svtest".
  static std::string EntryName(const std::string& serverName);
};

}  // namespace sv
