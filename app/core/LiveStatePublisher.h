#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "app/core/LiveState.h"
#include "app/core/WebFieldAdapter.h"
#include "remote/TArtNetSender.h"

namespace sv {

class TWebDisplayFeed;

// The one place live values leave the session. The session hands it each
// new set (after every 125-ms value the engine reports, and whenever what
// the display shows changed); the publisher judges the four fields once,
// fills the browsers' field table, lets its providers add their rows and
// calls every subscriber in the order they subscribed. All of that runs on
// the session's thread; `Copy` may be called from any thread.
class LiveStatePublisher {
 public:
  using Subscriber = std::function<void(const LiveState&)>;
  // Adds to a set before the subscribers see it (rows, the chain head).
  using Provider = std::function<void(LiveState&)>;

  // Returns an id for Unsubscribe.
  int Subscribe(Subscriber s);
  void Unsubscribe(int id);
  int AddProvider(Provider p);
  void RemoveProvider(int id);

  // Completes `next` (sequence, fields, web table, rows) and publishes it.
  void Publish(LiveState next);

  // The last set published (the session's thread).
  const LiveState& Last() const { return last_; }
  // A copy of the last set, for another thread (a timer that sends every
  // second).
  LiveState Copy() const;

 private:
  DisplayModel model_;  // its flashing counter runs on from set to set
  WebFieldAdapter web_;  // its change counters too
  LiveState last_;
  mutable std::mutex copyMutex_;
  std::vector<std::pair<int, Subscriber>> subscribers_;
  std::vector<std::pair<int, Provider>> providers_;
  int nextId_ = 1;
};

// What the web server shows of a set (the field table, the activity, the
// event name when the header changed, the calibration).
void PublishToWebFeed(const LiveState& s, TWebDisplayFeed& feed);
// What the Art-Net light shows of a set.
ArtNetInputs ArtNetInputsOf(const LiveState& s);

}  // namespace sv
