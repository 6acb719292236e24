#include "audio/TWasAudio.h"

#include <fmt/format.h>
#include <strings.h>

#include <cctype>
#include <cmath>

namespace sv {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectTimeout{3000};
constexpr milliseconds kOpTimeout{3000};
// Device periods of our streams: the server lets a client choose them, so
// these are the values the streams are set up with.
constexpr int kCaptureMinPerMs = 1;
// 40 ms fragments: the level calculation takes the samples every 25 ms and
// the meters show them every 50 ms, so shorter fragments buy nothing but
// wakeups (a 10 ms fragment cost about 3 % of a core in the server
// connection and the capture thread together).
constexpr int kCapturePeriodMs = 40;
constexpr int kRenderMinPerMs = 1;
// The render buffer is twice the period; a tight buffer underruns under load,
// and every underrun would put a gap into the test signal.
constexpr int kRenderPeriodMs = 100;
// How much the server may hold for a capture stream that is not read.
constexpr int kCaptureBufferMs = 960;

// Device names are compared without regard to case, so a stored name still matches if its case
// differs.
bool SameId(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

pa_sample_format_t FormatFor(int bits) {
  switch (bits) {
    case 16:
      return PA_SAMPLE_S16LE;
    case 24:
      return PA_SAMPLE_S24LE;
    case 32:
      return PA_SAMPLE_S32LE;
    default:
      return PA_SAMPLE_INVALID;
  }
}

// The integer depth that carries the server's own format without loss.
int NativeBits(pa_sample_format_t f) {
  switch (f) {
    case PA_SAMPLE_U8:
    case PA_SAMPLE_ALAW:
    case PA_SAMPLE_ULAW:
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
      return 16;
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE:
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
      return 24;
    // Float formats end up here too, next to the 32-bit integers.
    default:
      return 32;
  }
}

std::uint32_t BytesFor(const pa_sample_spec& ss, int ms) {
  // For 48 kHz stereo at 32 bits, 10 ms are 480 frames of 8 bytes, or 3,840 bytes.
  return static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &ss));
}

int ToMs(pa_usec_t usec) {
  // Rounds to the nearest millisecond: 10,400 µs gives 10 and 10,600 µs gives 11.
  return static_cast<int>((usec + 500) / 1000);
}

// The shared mode of the server converts any integer depth but, for a level
// meter, must not resample or mix channels down: it accepts the endpoint's
// own rate, and mono only from a mono endpoint.
bool SharedAccepts(const pa_sample_spec& native, int bits, int rate, int channels) {
  // This also refuses a depth of 0, which Init_Capture() passes when the list entry has no depth
  // flag set.
  if (FormatFor(bits) == PA_SAMPLE_INVALID) return false;
  if (static_cast<std::uint32_t>(rate) != native.rate) return false;
  if (channels == 1) return native.channels == 1;
  // A stereo stream may be opened on an endpoint with more than two channels, but not on a mono
  // one.
  return channels == 2 && native.channels >= 2;
}

int TenthsOfDb(const pa_cvolume& volume, int mute) {
  if (mute) return 0;
  const double v = pa_sw_volume_to_linear(pa_cvolume_max(&volume));
  if (!(v > 0.0)) return -1;
  // 200 × log10 gives tenths of a decibel: a linear factor of 0.5 comes to -60.2 and is returned
  // as -60, that is -6.0 dB. The test above keeps zero and NaN away from the logarithm.
  return static_cast<int>(std::lround(200.0 * std::log10(v)));
}

// After pa_stream_connect_*: 0 when the stream became ready, else the error
// (a connect call that failed at once passes `connected` false).
int AwaitStreamReady(PulseConnection& conn, pa_stream* s, bool connected) {
  if (!connected) return conn.LastErrno();
  // The wait ends early because the stream's state callback calls Signal(), so that callback must
  // be set before the stream is connected.
  conn.WaitUntil([s] { return pa_stream_get_state(s) != PA_STREAM_CREATING; }, kOpTimeout);
  if (pa_stream_get_state(s) == PA_STREAM_READY) return 0;
  const int err = conn.LastErrno();
  // A plain timeout leaves no error on the context; without a code of its own it would be returned
  // as 0, which means ready.
  return err != 0 ? err : PA_ERR_TIMEOUT;
}

// Drops a stream that never became ready, callbacks first.
void DiscardStream(pa_stream* s) {
  // With the callbacks gone, the disconnect below cannot reach OnCaptureState() and mark a capture
  // as lost that was never opened.
  pa_stream_set_state_callback(s, nullptr, nullptr);
  pa_stream_set_read_callback(s, nullptr, nullptr);
  pa_stream_set_write_callback(s, nullptr, nullptr);
  // Only a stream that is connected or connecting can be disconnected; a failed one just has its
  // reference dropped.
  if (pa_stream_get_state(s) == PA_STREAM_READY || pa_stream_get_state(s) == PA_STREAM_CREATING)
    pa_stream_disconnect(s);
  pa_stream_unref(s);
}

}  // namespace

TWasAudio::TWasAudio(std::string server) : server_(std::move(server)) {
  conn_.SetLostHandler(&TWasAudio::OnConnectionLost, this);
  conn_.SetEventHandler(&TWasAudio::OnServerEvent, this);
}

TWasAudio::~TWasAudio() {
  initialised_ = false;
  // The streams go before the connection, since releasing them needs the loop and its lock.
  ReleaseCapture();
  ReleaseRender();
  conn_.Shutdown();
}

bool TWasAudio::EnsureConnected() {
  if (conn_.IsReady()) return true;
  // Streams of a failed connection go with it.
  ReleaseCapture();
  ReleaseRender();
  Status st = conn_.Connect(server_, kConnectTimeout);
  if (!st) {
    Fail(st.error());
    return false;
  }
  // The lock is taken after Connect() has returned, because Subscribe() expects its caller to hold
  // it.
  PulseLock lock(conn_);
  if (!conn_.Subscribe(static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE |
                                                           PA_SUBSCRIPTION_MASK_SINK),
                       kOpTimeout)) {
    Fail(
        fmt::format("The sound server does not report device changes: {}.", conn_.LastErrorText()));
    return false;
  }
  return true;
}

bool TWasAudio::Init(MainCommandPoster* target, bool preferExclusive, int messSub) {
  // The event thread reads both values when it reports a change, so they are set before
  // Enumerate() can open the connection.
  target_ = target;
  messSub_ = messSub;
  initialised_ = Enumerate(preferExclusive, true);
  return initialised_;
}

bool TWasAudio::Rescan(bool preferExclusive, bool fix48k) {
  // Both lists are rebuilt, so an index obtained before this call may now mean another device; the
  // device names are what can be kept.
  return Enumerate(preferExclusive, fix48k);
}

bool TWasAudio::Enumerate(bool preferExclusive, bool fix48k) {
  (void)preferExclusive;  // no exclusive mode: the shared-mode rules decide
  inList_.clear();
  outList_.clear();
  defaultInId_ = -1;
  lastError_.clear();
  if (!EnsureConnected()) return false;

  // Filled by the callbacks on the event thread while this thread waits. It can live on the stack
  // because WaitOperation() completes or cancels each request before it returns. The strings are
  // copied, as libpulse's info structures are valid during the callback only.
  struct Listing {
    PulseConnection* conn;
    std::vector<Endpoint> endpoints;
    std::string defaultSource;
  } sources{&conn_, {}, {}}, sinks{&conn_, {}, {}};
  bool ok = false;
  {
    PulseLock lock(conn_);
    pa_context* c = conn_.context();
    // The three requests run one after the other, and the first failure skips the rest. The lock
    // is held throughout, but the waits release it so that the event thread can deliver the
    // answers.
    ok = conn_.WaitOperation(pa_context_get_server_info(
                                 c,
                                 [](pa_context*, const pa_server_info* i, void* user) {
                                   auto* l = static_cast<Listing*>(user);
                                   if (i && i->default_source_name)
                                     l->defaultSource = i->default_source_name;
                                   l->conn->Signal();
                                 },
                                 &sources),
                             kOpTimeout) &&
         conn_.WaitOperation(
             pa_context_get_source_info_list(
                 c,
                 [](pa_context*, const pa_source_info* i, int eol, void* user) {
                   auto* l = static_cast<Listing*>(user);
                   // libpulse calls this once per source with eol 0 and once more at the end, or
                   // on an error, with a nonzero eol and no usable info.
                   if (eol == 0 && i) {
                     // A source with a valid monitor_of_sink index records what a sink plays;
                     // Probe() marks such entries in the name.
                     l->endpoints.push_back(Endpoint{
                         i->name ? i->name : "", i->description ? i->description : "",
                         i->sample_spec, i->channel_map, i->monitor_of_sink != PA_INVALID_INDEX});
                   }
                   l->conn->Signal();
                 },
                 &sources),
             kOpTimeout) &&
         conn_.WaitOperation(
             pa_context_get_sink_info_list(
                 c,
                 [](pa_context*, const pa_sink_info* i, int eol, void* user) {
                   auto* l = static_cast<Listing*>(user);
                   if (eol == 0 && i) {
                     l->endpoints.push_back(Endpoint{i->name ? i->name : "",
                                                     i->description ? i->description : "",
                                                     i->sample_spec, i->channel_map, false});
                   }
                   l->conn->Signal();
                 },
                 &sinks),
             kOpTimeout);
    if (!ok) {
      Fail(
          fmt::format("The sound server did not list its devices: {}. Check that it runs, then "
                      "rescan the devices.",
                      conn_.LastErrorText()));
    }
  }
  if (!ok) return false;

  // The lock is no longer held here: probing works on the copies alone.
  for (const Endpoint& e : sources.endpoints) {
    inList_.push_back(Probe(e, fix48k));
    if (SameId(e.name, sources.defaultSource)) defaultInId_ = static_cast<int>(inList_.size()) - 1;
  }
  for (const Endpoint& e : sinks.endpoints) outList_.push_back(Probe(e, fix48k));
  // Both directions are required: a server with inputs but no output counts as a failure, although
  // the lists keep what was found.
  if (inList_.empty() || outList_.empty()) {
    Fail(inList_.empty() ? "The sound server offers no input device."
                         : "The sound server offers no output device.");
    return false;
  }
  return true;
}

TDeviceInfo TWasAudio::Probe(const Endpoint& e, bool fix48k) const {
  TDeviceInfo d;
  d.DeviceId = e.name;
  d.isMonitor = e.monitor;
  d.DeviceName = e.description.empty() ? "Unknow Device" : e.description;
  if (e.monitor) {
    // The server's own wording differs by language; mark the kind ourselves.
    const std::string lower = [&] {
      std::string s = d.DeviceName;
      for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return s;
    }();
    if (lower.find("monitor") == std::string::npos) d.DeviceName += " (Monitor)";
  }
  if (!pa_sample_spec_valid(&e.spec)) return d;  // unreadable: all capabilities false

  // Shared stereo 16 bits at 48 kHz, else the closest format the server offers.
  bool mono = false;
  // The check passes for any endpoint at 48 kHz with two or more channels. A stereo endpoint at
  // 44.1 kHz takes the other branch and gets can441 alone.
  if (SharedAccepts(e.spec, 16, 48000, 2)) {
    d.can48 = true;
  } else {
    d.can48 = e.spec.rate == 48000;
    d.can441 = e.spec.rate == 44100;
    mono = e.spec.channels == 1 || e.map.channels == 1;
  }
  d.IsMono = mono;
  const int rate = d.can48 ? 48000 : (d.can441 ? 44100 : 0);
  // With fix48k set, a 44.1 kHz endpoint keeps can441 but gets no depth flag. Init_Capture() then
  // finds a depth of 0 and falls back to the endpoint's own format.
  if (rate == 48000 || (rate == 44100 && !fix48k)) {
    const int channels = mono ? 1 : 2;
    // Tried from the deepest down, stopping at the first hit, so at most one depth flag is set. As
    // SharedAccepts() treats the three depths alike, that is can32 whenever rate and channels fit.
    for (int bits : {32, 24, 16}) {
      if (SharedAccepts(e.spec, bits, rate, channels)) {
        (bits == 32 ? d.can32 : bits == 24 ? d.can24 : d.can16) = true;
        break;
      }
    }
  }
  d.canExclusive = false;
  return d;
}

std::string TWasAudio::Name_in(int id) const {
  return id >= 0 && id < Num_in() ? inList_[id].DeviceName : std::string("No valid device");
}
std::string TWasAudio::Name_out(int id) const {
  return id >= 0 && id < Num_out() ? outList_[id].DeviceName : std::string("No valid device");
}
std::string TWasAudio::Guid_in(int id) const {
  return id >= 0 && id < Num_in() ? inList_[id].DeviceId : std::string();
}
std::string TWasAudio::Guid_out(int id) const {
  return id >= 0 && id < Num_out() ? outList_[id].DeviceId : std::string();
}
TDeviceInfo TWasAudio::Get_Info_In(int id) const {
  return id >= 0 && id < Num_in() ? inList_[id] : TDeviceInfo{};
}
TDeviceInfo TWasAudio::Get_Info_Out(int id) const {
  return id >= 0 && id < Num_out() ? outList_[id] : TDeviceInfo{};
}

int TWasAudio::GetInId(const std::string& guid) const {
  // The last match wins, as in GetOutId(); -1 means that the list does not hold the device.
  int found = -1;
  for (int i = 0; i < Num_in(); ++i)
    if (SameId(inList_[i].DeviceId, guid)) found = i;
  return found;
}
int TWasAudio::GetOutId(const std::string& guid) const {
  int found = -1;
  for (int i = 0; i < Num_out(); ++i)
    if (SameId(outList_[i].DeviceId, guid)) found = i;
  return found;
}
std::string TWasAudio::GetInDefault() const {
  // Without a default source the index is -1, and the range check in Guid_in() turns that into an
  // empty string.
  return Guid_in(defaultInId_);
}
std::string TWasAudio::GetOutDefault() const {
  return Guid_out(defaultOutId_);
}

// Asks the server itself and not the stored list, so the answer shows the device's present format.
// `out` and `index` are written only when the result is true.
bool TWasAudio::LookUp(bool source, const std::string& name, Endpoint* out, std::uint32_t* index) {
  struct Found {
    PulseConnection* conn;
    Endpoint* out;
    std::uint32_t* index;
    bool found = false;
  } f{&conn_, out, index};
  PulseLock lock(conn_);
  pa_operation* op;
  if (source) {
    op = pa_context_get_source_info_by_name(
        conn_.context(), name.c_str(),
        [](pa_context*, const pa_source_info* i, int eol, void* user) {
          auto* f = static_cast<Found*>(user);
          if (eol == 0 && i) {
            *f->out = Endpoint{i->name, i->description ? i->description : "", i->sample_spec,
                               i->channel_map, i->monitor_of_sink != PA_INVALID_INDEX};
            *f->index = i->index;
            f->found = true;
          }
          f->conn->Signal();
        },
        &f);
  } else {
    op = pa_context_get_sink_info_by_name(
        conn_.context(), name.c_str(),
        [](pa_context*, const pa_sink_info* i, int eol, void* user) {
          auto* f = static_cast<Found*>(user);
          if (eol == 0 && i) {
            *f->out = Endpoint{i->name, i->description ? i->description : "", i->sample_spec,
                               i->channel_map, false};
            *f->index = i->index;
            f->found = true;
          }
          f->conn->Signal();
        },
        &f);
  }
  // The wait's own result is not needed, since `found` tells whether an answer came. After a
  // timeout the request is cancelled, so no callback can write to `f` once this method has
  // returned.
  conn_.WaitOperation(op, kOpTimeout);
  return f.found;
}

// Returns 0 on success, otherwise one of the kWas codes or a negated libpulse error, with the text
// left through Fail(). On success the stream is open but corked; StartIn() must follow.
int TWasAudio::Init_Capture(const std::string& devGuid) {
  if (!initialised_) {
    Fail("The sound server's device list has not been read; rescan the devices.");
    return kWasNotInitialised;
  }
  // The previous capture ends here even if opening the new one fails further down.
  ReleaseCapture();
  lastError_.clear();
  if (!EnsureConnected()) return kWasNoEndpoint;

  Endpoint e;
  std::uint32_t index = PA_INVALID_INDEX;
  if (!LookUp(true, devGuid, &e, &index)) {
    Fail(
        fmt::format("The input device \"{}\" is not available. Connect it or choose another "
                    "input device.",
                    devGuid));
    return kWasNoEndpoint;
  }
  TDevInfo info;
  info.minPerMs = kCaptureMinPerMs;
  info.defPerMs = kCapturePeriodMs;
  const int id = GetInId(devGuid);
  // The device must be known twice: to the server for its present format, and to the list for its
  // name and capabilities. One plugged in after the last scan passes the first check and fails
  // here.
  if (id < 0) {
    Fail(fmt::format("The input device \"{}\" is not in the device list; rescan the devices.",
                     devGuid));
    return kWasNoEndpoint;
  }
  const TDeviceInfo& d = inList_[id];
  info.Guid = d.DeviceId;
  info.Name = d.DeviceName;
  info.id = id;
  info.isMono = d.IsMono;
  info.isEx = false;
  info.bits = d.can32 ? 32 : d.can24 ? 24 : d.can16 ? 16 : 0;
  info.sr = d.can48 ? 48000 : d.can441 ? 44100 : 0;
  // Shared mode: a refused format gives way to the closest one the server offers.
  if (!SharedAccepts(e.spec, info.bits, info.sr, info.isMono ? 1 : 2)) {
    // Reached when the list entry no longer fits, for example when a device scanned at 48 kHz has
    // since been set to 96 kHz. The endpoint's rate is taken over, and the check below then
    // refuses 96,000.
    info.sr = static_cast<int>(e.spec.rate);
    info.bits = NativeBits(e.spec.format);
    info.isMono = e.spec.channels == 1;
  }
  // The weighting filters exist for these two rates only; any other rate
  // would give wrong levels.
  if (info.sr != 48000 && info.sr != 44100) {
    Fail(
        fmt::format("The input device \"{}\" runs at {} samples/s; the level meter needs "
                    "48,000 or 44,100. Set the device to one of these rates.",
                    info.Name, info.sr));
    return -PA_ERR_NOTSUPPORTED;
  }

  pa_sample_spec ss{FormatFor(info.bits), static_cast<std::uint32_t>(info.sr),
                    static_cast<std::uint8_t>(info.isMono ? 1 : 2)};
  pa_channel_map map;
  if (info.isMono) {
    pa_channel_map_init_mono(&map);
  } else {
    pa_channel_map_init_stereo(&map);
  }

  PulseLock lock(conn_);
  // Cleared before the callbacks are set; later, a failure during the connect could be wiped out
  // again.
  capLost_.store(false, std::memory_order_release);
  capLostReported_.store(false, std::memory_order_release);
  // Makes OnSourceInfo() take its next answer as the starting point instead of reporting it as a
  // change.
  capVolumeKnown_ = false;
  pa_stream* s = pa_stream_new(conn_.context(), "Sv2019 measurement input", &ss, &map);
  if (s == nullptr) {
    const int err = conn_.LastErrno();
    Fail(fmt::format("The input stream for \"{}\" could not be created: {}.", info.Name,
                     pa_strerror(err)));
    return -err;
  }
  pa_stream_set_state_callback(s, &TWasAudio::OnCaptureState, this);
  pa_stream_set_read_callback(s, &TWasAudio::OnCaptureRead, this);
  pa_buffer_attr attr;
  // For 48 kHz stereo at 32 bits this is 368,640 bytes, against 3,840 for one fragment of 10 ms.
  attr.maxlength = BytesFor(ss, kCaptureBufferMs);
  attr.fragsize = BytesFor(ss, info.defPerMs);
  // These fields concern playback; -1 leaves them to the server.
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  // The stream must not follow the server to another source: a vanished
  // measurement input is a lost device, not a silent switch.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                                    PA_STREAM_ADJUST_LATENCY);
  const int err =
      AwaitStreamReady(conn_, s, pa_stream_connect_record(s, devGuid.c_str(), &attr, flags) >= 0);
  // The error was fetched before the stream is discarded, as the disconnect may change the
  // context's last error.
  if (err != 0) {
    DiscardStream(s);
    Fail(fmt::format("The input device \"{}\" could not be opened: {}.", info.Name,
                     pa_strerror(err)));
    return -err;
  }

  // Stored only once the stream is ready. Until then the event thread sees a null capStream_ and
  // ignores source events, even while the wait above has released the lock.
  capStream_ = s;
  // Device events carry an index and no name, so this is what OnServerEvent() and OnSourceInfo()
  // compare with.
  capSourceIndex_ = pa_stream_get_device_index(s);
  capFrameBytes_ = pa_frame_size(&ss);
  // The volume and state the notifications compare against.
  conn_.WaitOperation(pa_context_get_source_info_by_index(conn_.context(), capSourceIndex_,
                                                          &TWasAudio::OnSourceInfo, this),
                      kOpTimeout);
  // One period in frames: 10 ms are 480 at 48 kHz and 441 at 44.1 kHz.
  info.buffer = static_cast<int>(std::lround(info.defPerMs * info.sr / 1000.0));
  pa_usec_t frag = pa_bytes_to_usec(attr.fragsize, &ss);
  // The server may grant another fragment size than the one asked for; the latency is worked out
  // from the granted one when it is known.
  if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(s)) {
    frag = pa_bytes_to_usec(got->fragsize, &ss);
  }
  info.latenz = ToMs(frag);
  devInfoIn_ = info;
  return 0;
}

int TWasAudio::Uncork(pa_stream* const& stream, const std::string& deviceName, const char* what) {
  PulseLock lock(conn_);
  if (stream == nullptr) return 1;
  // The answer must wake the wait: without a callback nothing signals, and
  // every start would sit out the whole timeout.
  pa_operation* op = pa_stream_cork(
      stream, 0,
      [](pa_stream*, int, void* user) { static_cast<PulseConnection*>(user)->Signal(); }, &conn_);
  if (!conn_.WaitOperation(op, kOpTimeout)) {
    const int err = conn_.LastErrno();
    Fail(
        fmt::format("The {} device \"{}\" did not start: {}.", what, deviceName, pa_strerror(err)));
    return err != 0 ? -err : -PA_ERR_TIMEOUT;
  }
  return 0;
}

int TWasAudio::StartIn() {
  return Uncork(capStream_, devInfoIn_.Name, "input");
}

void TWasAudio::StopIn() {
  // Stopping frees the stream and does not merely pause it; Init_Capture() is needed before the
  // next StartIn().
  ReleaseCapture();
}

void TWasAudio::ReleaseCapture() {
  PulseLock lock(conn_);
  if (capStream_ != nullptr) {
    // The callbacks are removed first, or the disconnect would end the stream and OnCaptureState()
    // would report a deliberate stop as a lost device.
    pa_stream_set_state_callback(capStream_, nullptr, nullptr);
    pa_stream_set_read_callback(capStream_, nullptr, nullptr);
    if (pa_stream_get_state(capStream_) == PA_STREAM_READY) pa_stream_disconnect(capStream_);
    pa_stream_unref(capStream_);
    capStream_ = nullptr;
  }
  // No real source has this index, so events and late answers for the old source no longer match.
  capSourceIndex_ = PA_INVALID_INDEX;
  capVolumeKnown_ = false;
  // Wake a capture thread that waits, so that it notices at once.
  capEvent_.Set();
}

// Empties the stream's queue and returns the number of packets that carried data; 0 also when no
// stream is ready. `sink` runs under the loop lock, which holds up the event thread, so it must be
// quick and must copy what it wants to keep: the data is valid until the drop.
int TWasAudio::ReadCapture(PacketSink sink, void* user) {
  PulseLock lock(conn_);
  pa_stream* s = capStream_;
  if (s == nullptr || pa_stream_get_state(s) != PA_STREAM_READY) return 0;
  int packets = 0;
  for (;;) {
    const std::size_t readable = pa_stream_readable_size(s);
    if (readable == 0 || readable == static_cast<std::size_t>(-1)) break;
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means an empty queue; libpulse does not allow a drop in that case, so the loop
    // ends before it.
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    // A hole (data == nullptr) carries no samples; it is dropped like a packet.
    if (data != nullptr) {
      // Whole frames are handed on: 3,840 bytes at 8 bytes per frame make 480.
      const std::size_t frames = bytes / capFrameBytes_;
      if (frames > 0) sink(user, static_cast<const std::uint8_t*>(data), frames);
      ++packets;
    }
    // Holes are dropped as well, otherwise the next peek would return the same one and the loop
    // would not end.
    pa_stream_drop(s);
  }
  return packets;
}

void TWasAudio::ReportCaptureLost() {
  // The exchange lets one caller through, so a loss is posted once until Init_Capture() clears the
  // flag, however many threads or wake-ups notice it.
  if (capLostReported_.exchange(true, std::memory_order_acq_rel)) return;
  if (target_ != nullptr) target_->Post(kCmdDeviceLost, kArgDeviceNotResponding);
}

int TWasAudio::Init_Render(const std::string& devGuid, int sr, bool exclusiv, int bits) {
  if (!initialised_) {
    Fail("The sound server's device list has not been read; rescan the devices.");
    return kWasNotInitialised;
  }
  ReleaseRender();
  lastError_.clear();
  if (exclusiv) {
    Fail("The sound server has no exclusive mode; open the output device in shared mode.");
    return -PA_ERR_NOTSUPPORTED;
  }
  if (!EnsureConnected()) return kWasNoEndpoint;
  Endpoint e;
  std::uint32_t index = PA_INVALID_INDEX;
  const int id = GetOutId(devGuid);
  if (!LookUp(false, devGuid, &e, &index) || id < 0) {
    Fail(
        fmt::format("The output device \"{}\" is not available. Connect it or choose another "
                    "output device.",
                    devGuid));
    return kWasNoEndpoint;
  }
  // Unlike the capture side, there is no fallback to the endpoint's format: the caller has chosen
  // rate and depth for its signal. The 2 also rules out mono outputs.
  if (!SharedAccepts(e.spec, bits, sr, 2)) {
    Fail(fmt::format("The output device \"{}\" does not take {} bits at {} samples/s.",
                     outList_[id].DeviceName, bits, sr));
    return -PA_ERR_NOTSUPPORTED;
  }

  TDevInfo info;
  info.minPerMs = kRenderMinPerMs;
  info.defPerMs = kRenderPeriodMs;
  info.Guid = outList_[id].DeviceId;
  info.Name = outList_[id].DeviceName;
  info.id = id;
  info.bits = bits;
  info.sr = sr;
  const pa_sample_spec ss{FormatFor(bits), static_cast<std::uint32_t>(sr), 2};
  pa_channel_map map;
  pa_channel_map_init_stereo(&map);

  PulseLock lock(conn_);
  pa_stream* s = pa_stream_new(conn_.context(), "Sv2019 test signal", &ss, &map);
  if (s == nullptr) {
    const int err = conn_.LastErrno();
    Fail(fmt::format("The output stream for \"{}\" could not be created: {}.", info.Name,
                     pa_strerror(err)));
    return -err;
  }
  pa_stream_set_state_callback(s, &TWasAudio::OnRenderState, this);
  pa_stream_set_write_callback(s, &TWasAudio::OnRenderWrite, this);
  pa_buffer_attr attr;
  // Two periods of 100 ms: at 48 kHz stereo with 16 bits that is 38,400 bytes, or 9,600 frames.
  attr.tlength = BytesFor(ss, 2 * info.defPerMs);
  attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE |
                                                    PA_STREAM_ADJUST_LATENCY);
  const int err = AwaitStreamReady(
      conn_, s,
      pa_stream_connect_playback(s, devGuid.c_str(), &attr, flags, nullptr, nullptr) >= 0);
  if (err != 0) {
    DiscardStream(s);
    Fail(fmt::format("The output device \"{}\" could not be opened: {}.", info.Name,
                     pa_strerror(err)));
    return -err;
  }
  renStream_ = s;
  renFrameBytes_ = pa_frame_size(&ss);
  std::uint32_t tlength = attr.tlength;
  // Buffer size and latency follow the length the server granted, which may differ from the
  // request.
  if (const pa_buffer_attr* got = pa_stream_get_buffer_attr(s)) tlength = got->tlength;
  info.buffer = static_cast<int>(tlength / renFrameBytes_);
  info.latenz = ToMs(pa_bytes_to_usec(tlength, &ss));
  devInfoOut_ = info;
  return 0;
}

int TWasAudio::Start_Render() {
  return Uncork(renStream_, devInfoOut_.Name, "output");
}

void TWasAudio::Stop_Render() {
  ReleaseRender();
}

void TWasAudio::ReleaseRender() {
  PulseLock lock(conn_);
  if (renStream_ != nullptr) {
    pa_stream_set_state_callback(renStream_, nullptr, nullptr);
    pa_stream_set_write_callback(renStream_, nullptr, nullptr);
    if (pa_stream_get_state(renStream_) == PA_STREAM_READY) pa_stream_disconnect(renStream_);
    pa_stream_unref(renStream_);
    renStream_ = nullptr;
  }
  // Wakes a render thread that waits, which then gets -1 from WriteRender() because the stream is
  // gone.
  renEvent_.Set();
}

// Fills whatever room the server reports and returns the frames written: 0 when there is no room,
// -1 when the stream is gone or a call fails. `fill` runs under the loop lock and must write all
// the frames it is asked for, as the block is sent whole.
long TWasAudio::WriteRender(RenderFill fill, void* user) {
  PulseLock lock(conn_);
  pa_stream* s = renStream_;
  if (s == nullptr || pa_stream_get_state(s) != PA_STREAM_READY) return -1;
  long written = 0;
  // begin_write may hand out less than asked; a few rounds fill the request.
  for (int round = 0; round < 8; ++round) {
    const std::size_t writable = pa_stream_writable_size(s);
    if (writable == static_cast<std::size_t>(-1)) return -1;
    std::size_t frames = writable / renFrameBytes_;
    if (frames == 0) break;
    void* data = nullptr;
    std::size_t bytes = frames * renFrameBytes_;
    if (pa_stream_begin_write(s, &data, &bytes) < 0 || data == nullptr) return -1;
    // begin_write has put the size it really grants into `bytes`, so the frame count is worked out
    // again, rounded down to whole frames.
    frames = bytes / renFrameBytes_;
    if (frames == 0) {
      // A block obtained from begin_write must be either written or cancelled.
      pa_stream_cancel_write(s);
      break;
    }
    fill(user, static_cast<std::uint8_t*>(data), frames);
    if (pa_stream_write(s, data, frames * renFrameBytes_, nullptr, 0, PA_SEEK_RELATIVE) < 0)
      return -1;
    written += static_cast<long>(frames);
  }
  return written;
}

// Reads the volume from the server on each call, in the same way as LookUp(). The callbacks write
// to a local that outlives the request, because the wait completes or cancels it.
int TWasAudio::EndpointVolume(bool source, const std::string& name) {
  struct Vol {
    PulseConnection* conn;
    pa_cvolume volume{};
    int mute = 0;
    bool found = false;
  } v{&conn_};
  PulseLock lock(conn_);
  pa_operation* op;
  if (source) {
    op = pa_context_get_source_info_by_name(
        conn_.context(), name.c_str(),
        [](pa_context*, const pa_source_info* i, int eol, void* user) {
          auto* v = static_cast<Vol*>(user);
          if (eol == 0 && i) {
            v->volume = i->volume;
            v->mute = i->mute;
            v->found = true;
          }
          v->conn->Signal();
        },
        &v);
  } else {
    op = pa_context_get_sink_info_by_name(
        conn_.context(), name.c_str(),
        [](pa_context*, const pa_sink_info* i, int eol, void* user) {
          auto* v = static_cast<Vol*>(user);
          if (eol == 0 && i) {
            v->volume = i->volume;
            v->mute = i->mute;
            v->found = true;
          }
          v->conn->Signal();
        },
        &v);
  }
  conn_.WaitOperation(op, kOpTimeout);
  return v.found ? TenthsOfDb(v.volume, v.mute) : -1;
}

int TWasAudio::GetInVol() {
  {
    // The inner scope gives the lock back before EndpointVolume() takes it again, so that its wait
    // runs with the lock held once and can let the event thread in.
    PulseLock lock(conn_);
    if (capStream_ == nullptr || !conn_.IsReady()) return -1;
  }
  return EndpointVolume(true, devInfoIn_.Guid);
}

int TWasAudio::GetOutVol() {
  {
    PulseLock lock(conn_);
    if (renStream_ == nullptr || !conn_.IsReady()) return -1;
  }
  return EndpointVolume(false, devInfoOut_.Guid);
}

// --- libpulse callbacks (event thread, loop lock held) ---------------------

void TWasAudio::OnCaptureState(pa_stream* s, void* user) {
  auto* self = static_cast<TWasAudio*>(user);
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) {
    // The flag is set before the event, so a capture thread woken by the event already finds it.
    self->capLost_.store(true, std::memory_order_release);
    self->capEvent_.Set();
  }
  // Wakes AwaitStreamReady(), which waits for this state change while the stream is being opened.
  self->conn_.Signal();
}

void TWasAudio::OnCaptureRead(pa_stream*, std::size_t, void* user) {
  static_cast<TWasAudio*>(user)->capEvent_.Set();
}

void TWasAudio::OnRenderState(pa_stream*, void* user) {
  auto* self = static_cast<TWasAudio*>(user);
  // Set on each state change, so that a waiting render thread looks at the stream again and
  // notices a failure.
  self->renEvent_.Set();
  self->conn_.Signal();
}

void TWasAudio::OnRenderWrite(pa_stream*, std::size_t, void* user) {
  static_cast<TWasAudio*>(user)->renEvent_.Set();
}

void TWasAudio::OnConnectionLost(void* user) {
  auto* self = static_cast<TWasAudio*>(user);
  // A loss is recorded only if a capture was open, but both threads are woken in either case.
  if (self->capStream_ != nullptr) self->capLost_.store(true, std::memory_order_release);
  self->capEvent_.Set();
  self->renEvent_.Set();
}

void TWasAudio::OnServerEvent(void* user, pa_subscription_event_type_t type, std::uint32_t index) {
  auto* self = static_cast<TWasAudio*>(user);
  // `type` packs the kind of object and the kind of change into one value, hence the two masks.
  // Sink events are subscribed to as well but end here.
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE) return;
  if (self->capStream_ == nullptr || index != self->capSourceIndex_) return;
  switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
    case PA_SUBSCRIPTION_EVENT_REMOVE:
      self->capLost_.store(true, std::memory_order_release);
      self->capEvent_.Set();
      break;
    case PA_SUBSCRIPTION_EVENT_CHANGE:
      // The event says that something changed but not what, so the source is queried again. This
      // is the event thread, which must not wait for an answer it would have to deliver itself;
      // OnSourceInfo() receives it later.
      if (pa_operation* op = pa_context_get_source_info_by_index(self->conn_.context(), index,
                                                                 &TWasAudio::OnSourceInfo, self)) {
        // Gives up our reference only; the request itself goes on.
        pa_operation_unref(op);
      }
      break;
    default:
      break;
  }
}

void TWasAudio::OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* self = static_cast<TWasAudio*>(user);
  // Signals before any early return, because Init_Capture() waits for its first query through this
  // same callback.
  self->conn_.Signal();
  // An answer may arrive after the capture was closed or moved to another device; the index check
  // discards it.
  if (eol != 0 || info == nullptr || self->capStream_ == nullptr ||
      info->index != self->capSourceIndex_) {
    return;
  }
  // Read before the fields below are overwritten. The first answer after opening has nothing to be
  // compared with, so it is stored but not posted.
  const bool known = self->capVolumeKnown_;
  const bool master = pa_cvolume_max(&info->volume) != pa_cvolume_max(&self->capVolume_) ||
                      info->mute != self->capMute_;
  // True also when a single channel moves below the loudest: from 80/100 to 70/100 percent the
  // maximum stays at 100, so `master` is false and the change is posted as a channel volume
  // change.
  const bool channel = !pa_cvolume_equal(&info->volume, &self->capVolume_);
  const bool state = info->state != self->capState_;
  self->capVolume_ = info->volume;
  self->capMute_ = info->mute;
  self->capState_ = info->state;
  self->capVolumeKnown_ = true;
  if (!known || self->target_ == nullptr) return;
  if (master) {
    self->target_->Post(self->messSub_, kWasVolumeChanged);
  } else if (channel) {
    self->target_->Post(self->messSub_, kWasChannelVolumeChanged);
  }
  // Independent of the volume messages, so one answer can lead to two posts.
  if (state) self->target_->Post(self->messSub_, kWasStateChanged);
}

}  // namespace sv
