#include "report/ViewerRules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace sv {

bool IsMarkedValue(const TSaveIT5& v, double maxLeq, double maxPeak) {
  return v.Leq > maxLeq || v.Peak > maxPeak || v.ClipCount > 0;
}

std::vector<bool> MarkValues(const std::vector<TSaveIT5>& values, double maxLeq, double maxPeak) {
  std::vector<bool> marks;
  marks.reserve(values.size());
  for (const TSaveIT5& v : values) marks.push_back(IsMarkedValue(v, maxLeq, maxPeak));
  return marks;
}

std::vector<TInfo> BuildOverview(const std::vector<TSaveIT5>& values,
                                 const std::vector<bool>& marks, int width) {
  std::vector<TInfo> info(1);
  const std::size_t n = values.size();
  long current = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const long column = n > 1 ? std::lround(static_cast<double>(width) /
                                            static_cast<double>(n - 1) * static_cast<double>(i))
                              : 0;
    if (column > current) {
      info.emplace_back();
      current = column;
    }
    TInfo& e = info.back();
    e.leq = std::max(e.leq, values[i].Leq);
    e.peak = std::max(e.peak, values[i].Peak);
    if (i < marks.size() && marks[i]) e.mark = true;
  }
  return info;
}

std::string ClipDurationText(int clipCount, char decimalSeparator) {
  if (clipCount < 1) return "---";
  const double d = clipCount / 48000.0;
  std::string text;
  if (d < 0.01) {
    text = fmt::format("{:.1f}ms", d * 1000.0);
  } else if (d < 0.1) {
    text = fmt::format("{:.0f}ms", d * 1000.0);
  } else {
    text = fmt::format("{:.2f}s", d);
  }
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

int MoveListStart(ListMove move, const ListState& s, const std::vector<bool>& marks) {
  const int n = s.count;
  auto marked = [&](int i) { return i >= 0 && i < static_cast<int>(marks.size()) && marks[i]; };
  auto hours = [&](double seconds) { return static_cast<int>(std::lround(seconds / s.interval)); };
  switch (move) {
    case ListMove::First:
      return 0;
    case ListMove::Back:
      return s.start > 0 ? s.start - 1 : s.start;
    case ListMove::Forward:
      return s.start + 1;
    case ListMove::PageBack:
      return s.start - s.listSize + 1;
    case ListMove::PageForward:
      return s.start + s.listSize - 1;
    case ListMove::Last:
      return n - s.listSize + 1;
    case ListMove::PreviousMarked: {
      int i = std::min(s.start, n - 1);
      if (i <= 0) return 0;
      while (i > 0 && marked(i)) --i;
      while (i > 0 && !marked(i)) --i;
      if (!marked(i)) return 0;
      while (i > 0 && marked(i - 1)) --i;
      return i;
    }
    case ListMove::NextMarked: {
      int i = std::max(s.start, 0);
      while (i < n - 1 && marked(i)) ++i;
      while (i < n - 1 && !marked(i)) ++i;
      return i;
    }
    case ListMove::StartOfHour:
      if (s.interval <= 0) return s.start;
      return s.start - hours(s.secondOfHour == 0 ? 3600.0 : s.secondOfHour);
    case ListMove::StartOfNextHour:
      if (s.interval <= 0) return s.start;
      return s.start + hours(3600.0 - s.secondOfHour);
    case ListMove::HourEarlier:
      if (s.interval <= 0) return s.start;
      return s.start - hours(3600.0);
    case ListMove::HourLater:
      if (s.interval <= 0) return s.start;
      return s.start + hours(3600.0);
  }
  return s.start;
}

int WheelListStart(int start, int wheelDelta) {
  return start - wheelDelta / 120;
}

int StripListStart(double x, double adx) {
  if (adx <= 0) return 0;
  return static_cast<int>(std::lround(x / adx));
}

int ClampListStart(int start, int count) {
  if (count <= 0) return 0;
  return std::clamp(start, 0, count - 1);
}

int LookForTimeStart(TDateTime recordStart, TDateTime chosen, double interval) {
  if (interval <= 0) return 0;
  const double seconds = std::round((chosen - recordStart) * kMsPerDay) / 1000.0;
  return static_cast<int>(std::floor(seconds / interval));
}

std::vector<TDateTime> TimeSelectDays(TDateTime start, TDateTime end) {
  std::vector<TDateTime> days;
  const double first = std::floor(start);
  const double last = std::floor(end);
  if (first == last) return days;
  for (double d = first; d <= last; d += 1) days.push_back(d);
  return days;
}

TDateTime TimeSelectChoice(TDateTime start, TDateTime end, int dayNumber, TDateTime timeOfDay) {
  TDateTime t = std::floor(start) + dayNumber + (timeOfDay - std::floor(timeOfDay));
  if (t < start) t = start;
  if (t > end) t = end;
  return t;
}

bool ViewerModeAvailable(int mode, const ViewerState& s) {
  if (mode == kViewerReport) return !s.running && s.loaded;
  return s.loaded && s.hasValues;
}

int ViewerModeFor(int requested, const ViewerState& s) {
  int mode = requested == kViewerGraph || requested == kViewerValues ? requested : kViewerReport;
  if (mode == kViewerReport && s.running) mode = kViewerGraph;
  if (!ViewerModeAvailable(mode, s))
    mode = ViewerModeAvailable(kViewerReport, s) ? kViewerReport : s.mode;
  return mode;
}

ViewerMenus ViewerMenusFor(const ViewerState& s) {
  ViewerMenus m;
  m.load = !s.running;
  m.csv = !s.running && s.loaded && s.hasValues;
  m.print = !s.running && s.hasFile;
  m.report = ViewerModeAvailable(kViewerReport, s);
  m.values = ViewerModeAvailable(kViewerValues, s);
  m.graph = ViewerModeAvailable(kViewerGraph, s);
  m.valuesMenu = s.mode != kViewerGraph;
  m.graphMenus = s.mode == kViewerGraph;
  m.lookForTimestamp = s.mode == kViewerValues && !s.running;
  return m;
}

}  // namespace sv
