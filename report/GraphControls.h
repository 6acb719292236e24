#pragma once

// How the main window drives its level graph, without any window: the seven
// navigation buttons and their states (following the current values, the
// interval view), the cursor, the keyboard commands as one table, and the
// rules of the graph's pop-up menu (vertical range, upper limit, line
// width). The window shows these states and forwards clicks and keys.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/TDateTime.h"
#include "report/LeqGraphModel.h"

namespace sv {

enum class GraphButton { Start, JumpLeft, GoLeft, GoRight, JumpRight, GoEnd, Block };
inline constexpr int kGraphButtonCount = 7;
// Left to right as they stand in the row.
inline constexpr std::array<GraphButton, kGraphButtonCount> kGraphButtonOrder = {
    GraphButton::Start,     GraphButton::JumpLeft, GraphButton::GoLeft, GraphButton::GoRight,
    GraphButton::JumpRight, GraphButton::GoEnd,    GraphButton::Block};

// The hint's text row of a button; "to end" has its own while following.
int GraphButtonHintRow(GraphButton b, bool following);

// What the window does after a control changed something.
struct GraphEffects {
  bool redraw = false;         // post code 2
  bool startEndTimer = false;  // start the 300-ms one-shot timer
  bool stopEndTimer = false;
  bool cursorMoved = false;                          // post codes 50 and 51
  std::vector<std::pair<int, std::intptr_t>> posts;  // further commands
};

// Keys the window previews, and what they do.
enum class GraphKey { Space, Left, Right, D, E, Other };
enum GraphKeyModifier : unsigned { kModNone = 0, kModShift = 1, kModCtrl = 2, kModAlt = 4 };
enum class GraphKeyAction { None, ResetRmsPeak, CursorBack, CursorForward, German, English };

struct GraphKeyRow {
  GraphKey key;
  unsigned modifiers;  // exactly these
  bool anyModifiers;   // or any
  GraphKeyAction action;
};
// The main window's keyboard commands.
std::span<const GraphKeyRow> GraphKeyTable();

struct GraphKeyOutcome {
  GraphKeyAction action = GraphKeyAction::None;
  bool consumed = false;
  GraphEffects effects;
  bool resetRmsPeak = false;  // the window resets the RMS peak hold
};

class GraphControls {
 public:
  explicit GraphControls(LeqGraphModel& graph) : graph_(graph) {}

  // Button tags: 0 normal, 1 pressed; "to end" 2 = following; the interval
  // button -1 hidden, 0 off, 2 on, 1 and 3 pressed from off and from on.
  int Tag(GraphButton b) const;
  bool Following() const { return goEndTag_ == 2; }
  bool BlockVisible() const { return blockTag_ != -1; }

  // The five move buttons: stop following, then move by 0.3 or 0.9 of the
  // graph's width in points (Start: to the first value).
  GraphEffects Press(GraphButton b);  // tag 1 while held
  GraphEffects Click(GraphButton b, int graphWidth);
  // "To end": press (tag 0 -> 1, timer), the timer firing while held
  // (following), release (before the timer: the newest values once).
  GraphEffects GoEndDown();
  GraphEffects GoEndTimer();
  GraphEffects GoEndUp();
  // The interval button.
  GraphEffects BlockDown();
  GraphEffects BlockClick();

  // A run starts (following on) or ends (following off).
  void RunStarted();
  void RunEnded();
  // Command code 70: the interval button is shown only during a
  // fixed-raster run whose Leq is not over the whole measurement.
  GraphEffects SetBlockVisible(bool visible);

  // The cursor: -1 none.
  TDateTime cursorTime() const { return cursorTime_; }
  bool HasCursor() const { return cursorTime_ != -1; }
  // A click into the graph at bitmap column x.
  GraphEffects ClickGraph(double x);
  void ClearCursor() { cursorTime_ = -1; }

  // A key the window previews; `interval` is the record's drawing interval
  // in seconds, `loudestPointSearch` whether that mode is on.
  GraphKeyOutcome Key(GraphKey key, unsigned modifiers, int interval, bool loudestPointSearch);

 private:
  void StopFollowing();

  LeqGraphModel& graph_;
  int goEndTag_ = 0;
  int blockTag_ = -1;
  std::array<int, 5> moveTags_{};
  TDateTime cursorTime_ = -1;
};

// ---- The graph's pop-up menu
inline constexpr std::array<int, 4> kGraphRanges = {40, 60, 80, 100};
inline constexpr std::array<int, 5> kGraphGaps = {160, 140, 120, 100, 80};
inline constexpr std::array<int, 3> kGraphLineWidths = {1, 2, 4};  // thin, normal, thick

// 100 dB only when the upper limit is above 80.
bool GraphRangeEnabled(int range, int gap);
// 80 dB only when the range is below 100.
bool GraphGapEnabled(int gap, int range);
// The range to store, or none when it is larger than the upper limit.
std::optional<int> ChooseGraphRange(int range, int gap);
// The upper limit to store, or none when it is below the range.
std::optional<int> ChooseGraphGap(int gap, int range);

}  // namespace sv
