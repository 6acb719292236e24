#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "audio/PulseConnection.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"

namespace sv {

// One capture or render endpoint of the sound server, as listed and probed.
struct TDeviceInfo {
  std::string DeviceName;  // friendly name (the server's description)
  std::string DeviceId;    // the server's source/sink name; the stored device key
  bool can16 = false;      // the chosen mode accepts 16-bit integer samples
  bool can24 = false;
  bool can32 = false;
  bool can48 = false;   // the endpoint runs at 48,000 samples/s
  bool can441 = false;  // the endpoint runs only at 44,100 samples/s
  bool IsMono = false;
  bool canExclusive = false;  // always false: the server has no exclusive mode
  bool isMonitor = false;     // a capture endpoint that records what a sink plays
};

// The opened endpoint.
struct TDevInfo {
  std::int32_t minPerMs = 0;  // minimum and default device period, ms
  std::int32_t defPerMs = 0;
  std::int32_t buffer = 0;  // buffer size in frames
  std::int32_t latenz = 0;  // stream latency, ms
  bool isEx = false;
  std::int32_t id = -1;  // index in the device list, -1 = none
  std::int32_t bits = 0;
  std::string Guid;  // endpoint identifier
  std::string Name;  // friendly name
  bool isMono = false;
  std::int32_t sr = 0;
};

// An auto-reset event that a libpulse callback may set without blocking.
class TWasEvent {
 public:
  void Set() {
    if (!set_.exchange(true, std::memory_order_acq_rel)) sem_.release();
  }
  // Waits up to `timeout`; true when the event was set (it is reset then).
  bool Wait(std::chrono::milliseconds timeout) {
    if (!sem_.try_acquire_for(timeout)) return false;
    set_.store(false, std::memory_order_release);
    return true;
  }

 private:
  std::atomic<bool> set_{false};
  std::counting_semaphore<INT_MAX> sem_{0};
};

// Result codes of Init_Capture / Init_Render besides 0 and the negated
// libpulse error numbers.
inline constexpr int kWasNotInitialised = -1;
inline constexpr int kWasNoEndpoint = 2200;
// Command arguments of the session notifications (code passed to Init).
inline constexpr int kWasVolumeChanged = 1;
inline constexpr int kWasChannelVolumeChanged = 2;
inline constexpr int kWasStateChanged = 3;
// The device-lost command and its argument.

// The core-audio style endpoint layer on a PulseAudio server: lists and probes
// sources (capture) and sinks (render), opens one capture stream for the
// capture side (`TwasIn`) and one render stream for the pink-noise thread
// (`TwasOut`), reads endpoint volumes and reports volume changes of the open
// capture endpoint. Enumeration, open and stop belong to one controlling
// thread (the main thread); the capture packets go from the event thread to
// the sink TwasIn attaches, and TwasOut uses the Write calls.
class TWasAudio {
 public:
  // `server`: the server to use; empty = the default ($PULSE_SERVER).
  explicit TWasAudio(std::string server = {});
  ~TWasAudio();
  TWasAudio(const TWasAudio&) = delete;
  TWasAudio& operator=(const TWasAudio&) = delete;

  // Enumerates with fix48k and stores the message target: session
  // notifications are posted as `messSub` with kWas* arguments, a lost
  // capture endpoint as code 17 with argument 2. True when enumeration
  // succeeded and both lists are non-empty (also the initialised flag).
  bool Init(MainCommandPoster* target, bool preferExclusive, int messSub);
  // Enumerates again; the message target stays.
  bool Rescan(bool preferExclusive, bool fix48k);
  bool Initialised() const { return initialised_; }
  // Why the last Init/Rescan/Init_Capture/Init_Render failed, for the operator.
  const std::string& LastError() const { return lastError_; }

  int Num_in() const { return static_cast<int>(inList_.size()); }
  int Num_out() const { return static_cast<int>(outList_.size()); }
  std::string Name_in(int id) const;
  std::string Name_out(int id) const;
  std::string Guid_in(int id) const;
  std::string Guid_out(int id) const;
  TDeviceInfo Get_Info_In(int id) const;
  TDeviceInfo Get_Info_Out(int id) const;
  // Index of an identifier (case-insensitive, last match wins), -1 if none.
  int GetInId(const std::string& guid) const;
  int GetOutId(const std::string& guid) const;
  // Identifier of the server's default source / of render entry 0.
  std::string GetInDefault() const;
  std::string GetOutDefault() const;

  // Opens the capture endpoint (not yet running). 0 = opened; -1 when not
  // initialised; 2200 when the endpoint is unknown or unreachable; otherwise
  // the failing call's negated libpulse error number.
  int Init_Capture(const std::string& devGuid);
  // Starts the opened capture stream; 0 on success.
  int StartIn();
  // Stops and releases the capture stream. An attached sink stays attached
  // and receives nothing until the next stream runs.
  void StopIn();

  // Opens a render endpoint in shared mode, stereo, at `sr` and `bits`
  // (16/24/32). 0 = opened; codes as Init_Capture. Exclusive mode is refused.
  int Init_Render(const std::string& devGuid, int sr, bool exclusiv, int bits);
  // Starts the opened render stream: 0 = started, 1 = none opened.
  int Start_Render();
  void Stop_Render();
  int Get_Out_Buffer_Size() const { return devInfoOut_.buffer; }

  TDevInfo GetInInfo() const { return devInfoIn_; }
  TDevInfo GetOutInfo() const { return devInfoOut_; }
  // Endpoint volume of the open capture (render) endpoint in tenths of a dB:
  // round(200*log10(v)); -1 when nothing is open or v <= 0; 0 when muted.
  int GetInVol();
  int GetOutVol();
  // Volume of the render endpoint `devGuid` as GetOutVol gives it, read from
  // the server whether or not a render stream is open: -1 when the server or
  // the endpoint cannot be reached (or v <= 0), 0 when muted.
  int GetOutVolOf(const std::string& devGuid);

  // --- for the capture side ------------------------------------------
  // A packet: interleaved frames in the format of GetInInfo().
  using PacketSink = void (*)(void* user, const std::uint8_t* data, std::size_t frames);
  // From now on every captured packet goes to `sink`, on the connection's
  // event thread inside libpulse's read callback (so no other thread is
  // woken per fragment), and a loss of the endpoint or the server is
  // reported from there. What is waiting already goes at once, and a loss
  // that happened before is reported now. `sink` must not block.
  void AttachCapture(PacketSink sink, void* user);
  // No packet reaches the sink after this returns.
  void DetachCapture();
  // True once the open capture endpoint or the server went away; cleared by
  // the next open.
  bool CaptureLost() const { return capLost_.load(std::memory_order_acquire); }
  // Posts the lost-device command once per open.
  void ReportCaptureLost();

  // --- for the render thread --------------------------------------------
  // Waits up to `timeout` until the render stream wants data.
  bool WaitRender(std::chrono::milliseconds timeout) { return renEvent_.Wait(timeout); }
  // Wakes the render thread, as when the stream wants data.
  void KickRender() { renEvent_.Set(); }
  // Fills what the render stream can take: `fill(user, data, frames)` writes
  // `frames` interleaved stereo frames in the format of GetOutInfo(). Returns
  // the frames written, -1 when no stream is open or it failed.
  using RenderFill = void (*)(void* user, std::uint8_t* data, std::size_t frames);
  long WriteRender(RenderFill fill, void* user);

 private:
  struct Endpoint {
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    pa_channel_map map{};
    bool monitor = false;
  };

  bool Enumerate(bool preferExclusive, bool fix48k);
  bool EnsureConnected();
  TDeviceInfo Probe(const Endpoint& e, bool fix48k) const;
  // Looks up a source or sink by name; false when the server does not know it.
  bool LookUp(bool source, const std::string& name, Endpoint* out, std::uint32_t* index);
  void ReleaseCapture();
  // Hands what the capture stream holds to the sink (loop lock held).
  void DrainCapture(pa_stream* s);
  // The capture endpoint or the server went away (loop lock held).
  void CaptureGone();
  void ReleaseRender();
  // Uncorks an opened stream (members read under the loop lock); 0, 1 when
  // there is none, or the negated error.
  int Uncork(pa_stream* const& stream, const std::string& deviceName, const char* what);
  int EndpointVolume(bool source, const std::string& name);
  void Fail(std::string message) { lastError_ = std::move(message); }

  static void OnCaptureState(pa_stream* s, void* user);
  static void OnCaptureRead(pa_stream* s, std::size_t nbytes, void* user);
  static void OnRenderState(pa_stream* s, void* user);
  static void OnRenderWrite(pa_stream* s, std::size_t nbytes, void* user);
  static void OnConnectionLost(void* user);
  static void OnServerEvent(void* user, pa_subscription_event_type_t type, std::uint32_t index);
  static void OnSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* user);

  std::string server_;
  PulseConnection conn_;
  bool initialised_ = false;
  std::string lastError_;
  std::vector<TDeviceInfo> inList_;
  std::vector<TDeviceInfo> outList_;
  int defaultInId_ = -1;
  int defaultOutId_ = 0;
  TDevInfo devInfoIn_;
  TDevInfo devInfoOut_;

  MainCommandPoster* target_ = nullptr;
  int messSub_ = 259;

  // Capture side; the stream pointer and the fields below it are guarded by
  // the connection's loop lock.
  pa_stream* capStream_ = nullptr;
  std::uint32_t capSourceIndex_ = PA_INVALID_INDEX;
  pa_cvolume capVolume_{};
  int capMute_ = 0;
  pa_source_state_t capState_ = PA_SOURCE_INVALID_STATE;
  bool capVolumeKnown_ = false;
  std::size_t capFrameBytes_ = 0;
  std::atomic<bool> capLost_{false};
  std::atomic<bool> capLostReported_{false};
  PacketSink capSink_ = nullptr;
  void* capSinkUser_ = nullptr;

  // Render side, guarded the same way.
  pa_stream* renStream_ = nullptr;
  std::size_t renFrameBytes_ = 0;
  TWasEvent renEvent_;
};

}  // namespace sv
