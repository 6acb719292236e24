#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sv {

// The web field table: what the main display shows in slots 0-7, with the
// change counters the browsers poll. Texts are UTF-8.
struct TWebFieldTable {
  static constexpr int kSlots = 8;
  std::array<std::string, kSlots> aFeldWert;
  std::array<std::string, kSlots> aFeldLabel;
  std::array<std::uint32_t, kSlots> aStatusWert{};
  std::array<std::uint32_t, kSlots> aStatusLabel{};
  // 0 no value/status, 1 normal, 2 warning, 3 over the limit.
  std::array<int, kSlots> aStatusColor{};
};

// What an open calibration dialog lets the browsers see and do.
struct TWebCalibration {
  bool open = false;
  bool ipEnabled = false;  // the dialog's remote-control box is ticked
  int kalStatus = 0;
  double crest = 0.0;
  double maxDb = 0.0;
  int proz = -1;         // progress in percent, -1 without a progress bar
  int micId = 0;         // 1, 2, or 0 for neither
  std::string infoText;  // current warning text
};

// A watched regulation's criterion as the page lists it: texts as the window
// shows them, `color` as the fields' (0 not judged, 1 normal, 2 warning, 3
// over the limit).
struct TWebRuleRow {
  std::string rule;
  std::string criterion;
  std::string value;
  std::string unit;
  std::string remaining;  // "---": the limit can no longer be kept; empty: not known
  int color = 0;

  bool operator==(const TWebRuleRow&) const = default;
};

// The main window's state that the web server reports.
struct TWebDisplayState {
  TWebFieldTable fields;
  // 0 idle, 1 loudest-point search, 2 measurement (or search switched off),
  // 4 pink noise during the search, 5 calibration dialog open.
  int statusMessung = 0;
  std::int32_t statusInfo = 0;
  std::int32_t numBlocks = 0;  // blocks of the recording measurement
  std::string veranstaltung;   // event name of the measurement header
  bool isFindPeak = false;     // loudest-point search mode
  TWebCalibration calibration;
  // The last head of the run's hash chain ("Chain <i>: <hex>"), empty
  // before a run published one.
  std::string chainHead;
  std::vector<TWebRuleRow> rules;  // the watched regulations, empty without
  std::string allowanceCaption;    // "allowed" before each row's allowance
  // The festival view's connection, English and German; empty when off.
  std::string festival, festivalDe;
};

// The state shared between the main thread, which writes it, and the server
// threads, which read it. Each change publishes a new immutable copy; the
// lock guards only the exchange of the pointer, so neither side can hold the
// other up for longer than a reference-count update, however slow a client
// or however busy the machine.
class TWebDisplayFeed {
 public:
  TWebDisplayFeed() : state_(std::make_shared<const TWebDisplayState>()) {}

  // Replaces the whole state.
  void Publish(const TWebDisplayState& s) {
    auto next = std::make_shared<const TWebDisplayState>(s);
    std::lock_guard w(writeMutex_);
    Swap(std::move(next));
  }
  // Changes a copy of the state and publishes it. Writers are serialised
  // among themselves; readers are never blocked by `f`.
  template <typename F>
  void Update(F&& f) {
    std::lock_guard w(writeMutex_);
    auto next = std::make_shared<TWebDisplayState>(*Current());
    f(*next);
    Swap(std::move(next));
  }
  // Runs `f` on a consistent view of the state.
  template <typename F>
  auto Read(F&& f) const {
    const std::shared_ptr<const TWebDisplayState> view = Current();
    return f(*view);
  }
  TWebDisplayState Snapshot() const { return *Current(); }

 private:
  std::shared_ptr<const TWebDisplayState> Current() const {
    std::lock_guard lock(pointerMutex_);
    return state_;
  }
  void Swap(std::shared_ptr<const TWebDisplayState> next) {
    {
      std::lock_guard lock(pointerMutex_);
      state_.swap(next);
    }
    // The old state is released here, outside the pointer lock.
  }

  mutable std::mutex pointerMutex_;
  std::mutex writeMutex_;
  std::shared_ptr<const TWebDisplayState> state_;
};

}  // namespace sv
