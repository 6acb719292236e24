#include "report/GraphControls.h"

#include <cmath>

#include "platform/CommandCodes.h"
#include "texts/LangText.h"

namespace sv {

namespace {

int MoveIndex(GraphButton b) {
  switch (b) {
    case GraphButton::Start:
      return 0;
    case GraphButton::JumpLeft:
      return 1;
    case GraphButton::GoLeft:
      return 2;
    case GraphButton::GoRight:
      return 3;
    case GraphButton::JumpRight:
      return 4;
    default:
      return -1;
  }
}

constexpr GraphKeyRow kKeys[] = {
    {GraphKey::Space, kModNone, true, GraphKeyAction::ResetRmsPeak},
    {GraphKey::Left, kModNone, false, GraphKeyAction::CursorBack},
    {GraphKey::Right, kModNone, false, GraphKeyAction::CursorForward},
    {GraphKey::D, kModCtrl, false, GraphKeyAction::German},
    {GraphKey::E, kModCtrl, false, GraphKeyAction::English},
};

}  // namespace

int GraphButtonHintRow(GraphButton b, bool following) {
  switch (b) {
    case GraphButton::Start:
      return 240;
    case GraphButton::GoLeft:
      return 241;
    case GraphButton::JumpLeft:
      return 242;
    case GraphButton::JumpRight:
      return 243;
    case GraphButton::GoRight:
      return 244;
    case GraphButton::GoEnd:
      return following ? 246 : 245;
    case GraphButton::Block:
      return 247;
  }
  return 240;
}

std::span<const GraphKeyRow> GraphKeyTable() {
  return kKeys;
}

int GraphControls::Tag(GraphButton b) const {
  if (b == GraphButton::GoEnd) return goEndTag_;
  if (b == GraphButton::Block) return blockTag_;
  return moveTags_[static_cast<std::size_t>(MoveIndex(b))];
}

void GraphControls::StopFollowing() {
  if (blockTag_ != -1) blockTag_ = 0;
  graph_.antBlock(false);
  goEndTag_ = 0;
}

GraphEffects GraphControls::Press(GraphButton b) {
  const int i = MoveIndex(b);
  if (i >= 0) moveTags_[static_cast<std::size_t>(i)] = 1;
  return {};
}

GraphEffects GraphControls::Click(GraphButton b, int graphWidth) {
  const int i = MoveIndex(b);
  GraphEffects e;
  if (i < 0) return e;
  moveTags_[static_cast<std::size_t>(i)] = 0;
  StopFollowing();
  const int quick = static_cast<int>(std::nearbyint(0.9 * graphWidth));
  const int slow = static_cast<int>(std::nearbyint(0.3 * graphWidth));
  switch (b) {
    case GraphButton::Start:
      graph_.antStart();
      break;
    case GraphButton::JumpLeft:
      graph_.antMinus(quick);
      break;
    case GraphButton::GoLeft:
      graph_.antMinus(slow);
      break;
    case GraphButton::GoRight:
      graph_.antPlus(slow);
      break;
    case GraphButton::JumpRight:
      graph_.antPlus(quick);
      break;
    default:
      break;
  }
  e.redraw = true;
  return e;
}

GraphEffects GraphControls::GoEndDown() {
  GraphEffects e;
  if (goEndTag_ == 0) {
    goEndTag_ = 1;
    e.startEndTimer = true;
  }
  return e;
}

GraphEffects GraphControls::GoEndTimer() {
  GraphEffects e;
  if (goEndTag_ == 1) {
    goEndTag_ = 2;
    e.redraw = true;
  }
  return e;
}

GraphEffects GraphControls::GoEndUp() {
  GraphEffects e;
  if (goEndTag_ == 1) {
    // Released before the timer fired: the newest values, once.
    e.stopEndTimer = true;
    StopFollowing();
    graph_.antEnd();
    e.redraw = true;
  }
  return e;
}

GraphEffects GraphControls::BlockDown() {
  if (blockTag_ != -1) blockTag_ = blockTag_ == 2 ? 3 : 1;
  return {};
}

GraphEffects GraphControls::BlockClick() {
  GraphEffects e;
  if (blockTag_ == -1) return e;
  if (blockTag_ > 2) {
    blockTag_ = 0;
  } else {
    blockTag_ = 2;
    if (goEndTag_ == 2) goEndTag_ = 0;
  }
  graph_.antBlock(blockTag_ == 2);
  e.redraw = true;
  return e;
}

void GraphControls::RunStarted() {
  goEndTag_ = 2;
}

void GraphControls::RunEnded() {
  goEndTag_ = 0;
}

GraphEffects GraphControls::SetBlockVisible(bool visible) {
  GraphEffects e;
  if (visible && blockTag_ == -1) {
    blockTag_ = 0;
  } else if (!visible && blockTag_ != -1) {
    blockTag_ = -1;
    graph_.antBlock(false);
  } else {
    return e;
  }
  e.redraw = true;
  return e;
}

GraphEffects GraphControls::ClickGraph(double x) {
  cursorTime_ = graph_.getTime(x);
  GraphEffects e;
  e.cursorMoved = true;
  return e;
}

GraphKeyOutcome GraphControls::Key(GraphKey key, unsigned modifiers, int interval,
                                   bool loudestPointSearch) {
  GraphKeyOutcome out;
  for (const GraphKeyRow& row : kKeys) {
    if (row.key != key || (!row.anyModifiers && row.modifiers != modifiers)) continue;
    switch (row.action) {
      case GraphKeyAction::ResetRmsPeak:
        if (!loudestPointSearch) return out;
        out.resetRmsPeak = true;
        break;
      case GraphKeyAction::CursorBack:
      case GraphKeyAction::CursorForward: {
        if (!HasCursor()) return out;
        const int seconds = interval < 1 ? 60 : interval;
        const double step = row.action == GraphKeyAction::CursorBack ? -seconds : seconds;
        const GraphClock& c = graph_.clock();
        cursorTime_ = c.utcToLocal(c.localToUtc(cursorTime_) + step / kSecondsPerDay);
        out.effects.cursorMoved = true;
        break;
      }
      case GraphKeyAction::German:
        out.effects.posts.emplace_back(kCmdLanguage, kLangGerman);
        break;
      case GraphKeyAction::English:
        out.effects.posts.emplace_back(kCmdLanguage, kLangEnglish);
        break;
      case GraphKeyAction::None:
        return out;
    }
    out.action = row.action;
    out.consumed = true;
    return out;
  }
  return out;
}

bool GraphRangeEnabled(int range, int gap) {
  return range != 100 || gap > 80;
}

bool GraphGapEnabled(int gap, int range) {
  return gap != 80 || range < 100;
}

std::optional<int> ChooseGraphRange(int range, int gap) {
  if (range > gap) return std::nullopt;
  return range;
}

std::optional<int> ChooseGraphGap(int gap, int range) {
  if (gap < range) return std::nullopt;
  return gap;
}

}  // namespace sv
