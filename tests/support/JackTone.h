#pragma once

#include <jack/jack.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/TestSignals.h"

namespace sv::test {

// A client of a JACK server playing a 1 kHz sine of peak `amplitude` on its
// output port, to be connected to the program's input port. Header-only:
// the test that includes it links JACK through the audio library.
class JackTone {
 public:
  JackTone(const std::string& server, const char* clientName, double amplitude)
      : amplitude_(amplitude) {
    jack_status_t status{};
    client_ = jack_client_open(clientName,
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server.c_str());
    if (client_ == nullptr) return;
    rate_ = jack_get_sample_rate(client_);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &JackTone::Process, this);
    if (out_ == nullptr || jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackTone() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  JackTone(const JackTone&) = delete;
  JackTone& operator=(const JackTone&) = delete;

  bool Ok() const { return client_ != nullptr; }
  bool ConnectTo(const std::string& port) {
    return jack_connect(client_, jack_port_name(out_), port.c_str()) == 0;
  }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<JackTone*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_, n));
    for (jack_nframes_t i = 0; i < n; ++i)
      out[i] = static_cast<float>(
          SineSample(1000.0, self->amplitude_, self->sent_++, static_cast<double>(self->rate_)));
    return 0;
  }

  double amplitude_;
  std::int64_t sent_ = 0;
  jack_nframes_t rate_ = 48000;
  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
};

}  // namespace sv::test
