#pragma once

#include <string>
#include <vector>

#include "data/records/MeasurementRecords.h"
#include "platform/TDateTime.h"

namespace sv {

// The rules of the protocol viewer's single-value list, its overview strip,
// its look-for-a-time and the time selection dialog, without any window.

// A value is marked when its Leq exceeds the Leq limit in force, its peak
// the peak limit, or it holds clipped samples.
bool IsMarkedValue(const TSaveIT5& v, double maxLeq, double maxPeak);
std::vector<bool> MarkValues(const std::vector<TSaveIT5>& values, double maxLeq, double maxPeak);

// One column of the overview strip: the highest Leq and peak of the values
// in it and whether one of them is marked.
struct TInfo {
  double leq = 0;
  double peak = 0;
  bool mark = false;
};
// Spreads `values` over a strip `width` pixels wide: value i lies in column
// round(width / (n - 1) * i); a new entry begins (at most one per value)
// whenever that column lies beyond the current one.
std::vector<TInfo> BuildOverview(const std::vector<TSaveIT5>& values,
                                 const std::vector<bool>& marks, int width);

// The clipped duration of `clipCount` samples at 48 kHz as the list shows
// it: "---" below one sample; below 10 ms in milliseconds with one decimal;
// below 100 ms in whole milliseconds; else seconds with two decimals.
std::string ClipDurationText(int clipCount, char decimalSeparator);

// The list's moves. Every result is clamped to 0 ... count - 1 by
// ClampListStart, as the window does when it receives the posted start.
enum class ListMove {
  First,
  Back,
  Forward,
  PageBack,
  PageForward,
  Last,
  PreviousMarked,
  NextMarked,
  StartOfHour,
  StartOfNextHour,
  HourEarlier,
  HourLater,
};

struct ListState {
  int start = 0;        // listStartID
  int count = 0;        // number of values
  int listSize = 1;     // rows that fit
  double interval = 0;  // the record's draw interval in seconds
  // The second within its hour of the first row's time (minutes * 60 + s).
  int secondOfHour = 0;
};

// The new (unclamped) start for `move`; `marks` has one flag per value.
int MoveListStart(ListMove move, const ListState& s, const std::vector<bool>& marks);
int WheelListStart(int start, int wheelDelta);
int StripListStart(double x, double adx);
int ClampListStart(int start, int count);

// The start of the list for the point in time `chosen`: whole intervals
// since the record's start.
int LookForTimeStart(TDateTime recordStart, TDateTime chosen, double interval);

// The time selection dialog: the days offered from the start's day to the
// end's day (an empty list when both lie on one day), and the time chosen
// from a day number and a time of day, kept within [start, end].
std::vector<TDateTime> TimeSelectDays(TDateTime start, TDateTime end);
TDateTime TimeSelectChoice(TDateTime start, TDateTime end, int dayNumber, TDateTime timeOfDay);

// The viewer's modes and what its menus offer in each.
inline constexpr int kViewerGraph = 1;
inline constexpr int kViewerValues = 2;
inline constexpr int kViewerReport = 3;

struct ViewerState {
  int mode = kViewerReport;  // the mode shown
  bool running = false;      // a measurement records
  bool loaded = false;       // the viewer holds a measurement
  bool hasValues = false;    // ... with stored values
  bool hasFile = false;      // ... read from a file (printing needs one)
};

// The report needs a measurement and no run (it is the protocol of a
// finished one); the single values and the graph need values.
bool ViewerModeAvailable(int mode, const ViewerState& s);
// The mode shown for a request: anything but 1 and 2 is the report; the
// report gives way to the graph while a run records; a mode that is not
// available keeps the report if it is, else the mode shown.
int ViewerModeFor(int requested, const ViewerState& s);

struct ViewerMenus {
  bool load = false, csv = false, print = false;
  bool report = false, values = false, graph = false;  // the modes offered
  bool valuesMenu = false;                             // the list's columns ("Values")
  bool graphMenus = false;  // "Traces", "Max SPL for display", "Vertical display range"
  bool lookForTimestamp = false;
};
// Loading, export and printing wait for the end of a run; the graph's
// menus belong to the graph, the columns to the list and the report;
// "Look for timestamp" shows with the list while no run records.
ViewerMenus ViewerMenusFor(const ViewerState& s);

}  // namespace sv
