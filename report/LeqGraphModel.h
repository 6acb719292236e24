#pragma once

// The level graph's rules without any drawing library: the dB scale and its
// grid, which values are shown (the whole record, the current Leq interval,
// or a scrollable window of one value per pixel), the clock-time labels, the
// limit line or bands, the curves as polylines (one point per pixel column),
// the legend, the scroll position and the pixel <-> time mapping the main
// window uses for its cursor. A painter turns a GraphLayout into pixels; the
// main window, the protocol viewer and the printout share these rules.
//
// Three styles: Window (the main window's bitmap: margins from the label
// font, bands, the Leq percentage curve, labels at the top edge), Document
// (the protocol viewer: a limit line, "LEQ"/"PEAK" legend, labels under the
// top edge with dotted grid lines) and Print (the printed graph page: the
// Document rules with the time labels under the plot, axis titles, the
// limit line labelled with its value, the legend with the quantities' names
// under the plot, and a span of the record at a fixed scale).

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data/TDaten.h"
#include "platform/TDateTime.h"

namespace sv {

enum class GraphStyle { Window, Document, Print };

// The curves, also the colour identifiers of the renderer (4 = labels).
enum GraphCurveId : int {
  kCurvePeak = 0,
  kCurveLeqKurz = 1,
  kCurveLeq = 2,
  kCurveLeqP = 3,
  kCurveLabels = 4
};

// Local time <-> UTC. The time axis counts real seconds (one value per
// interval), so label texts and the cursor mapping go through UTC and show
// the local clock on either side of a daylight-saving switch.
struct GraphClock {
  std::function<TDateTime(TDateTime)> localToUtc;
  std::function<TDateTime(TDateTime)> utcToLocal;
  std::function<TDateTime()> now;  // local time
  // The operating system's rules and clock.
  static GraphClock System();
  // No time zone at all (local == UTC), `now` fixed.
  static GraphClock Fixed(TDateTime now);
};

struct GraphRequest {
  GraphStyle style = GraphStyle::Window;
  // The target rectangle in device pixels.
  double left = 0, top = 0, width = 0, height = 0;
  // Window: width + 1 and height + 1 of "140 dB" in the label font (left and
  // top margin). Document: width of "140dB" in the label font + 1 (the left
  // margin); marginTop is unused.
  double marginLeft = 0, marginTop = 0;
  bool drawAll = false;   // the whole record at the plot's width
  bool useAnt = false;    // follow the newest values (window view)
  bool drawMark = false;  // bands instead of the limit line (Window style)
  bool showLeq = true, showLeqK = true, showLeqP = false, showPeak = true;
  // The Leq limit of the running measurement for the percentage curve
  // (99 before any measurement has started).
  double runningLeqLimit = 99.0;
  int langId = 2;
  // Device pixels per pixel at 96 dpi, for the fixed distances (legend,
  // label offsets, the 50-pixel label spacing).
  double scale = 1.0;
  // Width of a text in the label font; without one, 6 pixels a character.
  std::function<double(const std::string&)> textWidth;
  // Print style. The label font's line height (room for the time labels,
  // the axis titles and the legend); the values shown from `spanFirst`
  // with the plot's width standing for `spanValues` values (0: every
  // value at the plot's width, as drawAll); the label of the limit line.
  double lineHeight = 0;
  int spanFirst = 0;
  int spanValues = 0;
  std::string limitText;
};

// A text placed by the rules; what x and y mean is said where it is used.
struct GraphText {
  double x = 0, y = 0;
  std::string text;
};

struct GraphPoint {
  double x = 0, y = 0;
  friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

struct GraphGridLine {
  double y = 0;
  int level = 0;      // dB
  std::string label;  // "95dB"
};

struct GraphTimeLabel {
  double x = 0;           // device x of the vertical line
  TDateTime time = 0;     // local clock time shown
  std::string text;       // "HH:MM" or "HH:MM:SS"
  bool textShown = true;  // false: the line only (the text would overlap)
};

struct GraphCurve {
  int id = kCurveLeq;              // GraphCurveId
  std::vector<GraphPoint> points;  // one polyline
};

struct GraphLegendItem {
  int id = kCurveLeq;
  std::string text;
  double lineX = 0, lineY = 0;  // a 30-pixel line from (lineX, lineY)
  double textX = 0;             // the name's left edge
};

// Everything one drawing needs, in device pixels.
struct GraphLayout {
  bool ok = false;  // false: nothing to draw (no surface)
  GraphStyle style = GraphStyle::Window;
  double targetLeft = 0, targetTop = 0, targetWidth = 0, targetHeight = 0;
  double plotLeft = 0, plotTop = 0, plotWidth = 0, plotBottom = 0;
  int range = 80, gap = 140;   // dB span, dB at the top
  bool rangeReplaced = false;  // the record's range was 20 or below: store 80
  double pixelsPerDb = 0;
  int gridStep = 20;
  std::vector<GraphGridLine> grid;
  std::vector<GraphTimeLabel> timeLabels;
  // Limits: the Leq line (Document always, Window without drawMark when
  // above the bottom), or the two bands (Window with drawMark).
  bool leqLine = false;
  double leqLineY = 0;
  bool bands = false;
  double peakBandTop = 0, peakBandBottom = 0;  // red
  double leqBandTop = 0, leqBandBottom = 0;    // amber
  // Curves in drawing order (the long-term Leq last).
  std::vector<GraphCurve> curves;
  std::vector<GraphLegendItem> legend;
  // Print style: the top of the time labels under the plot; the time
  // axis's title (its centre's x, its top), the level axis's title (its
  // centre, drawn turned to read upwards) and the limit line's label (its
  // right end's x and its baseline's y, above the line or, near the top,
  // under it).
  double timeLabelTop = 0;
  GraphText timeTitle, levelTitle, limitLabel;
  // The horizontal scale used.
  int firstValue = 0;         // p
  int valueCount = 0;         // n
  double pixelsPerValue = 1;  // h
  int labelStep = 1;          // s, in values
  int interval = 60;          // seconds per value
  bool blockView = false;
  TDateTime referenceTime = 0;  // time of the first value shown
};

// The label step in values for `interval` seconds per value and
// `pixelsPerValue`: labels at least 50 pixels apart on 1, 2, 5, 10, 15, 30,
// 60, 120, 240, 480 ... minutes.
int LabelStep(int interval, double pixelsPerValue);

// The level's y, clipped at the bottom.
double LevelToY(double level, double bottom, int gap, int range, double pixelsPerDb);

// The Document style's first label: the first "round" clock time after
// `ref` and not later than `stepSeconds` after it (next full hour; minute
// 30, 15, 45; a multiple of 10, then of 5 minutes; else the next minute).
TDateTime FirstRoundLabelTime(const GraphClock& clock, TDateTime ref, double stepSeconds);

// "HH:MM", with ":SS" when the seconds are not 0 and `withSeconds`.
std::string ClockLabel(TDateTime t, bool withSeconds);

// The scroll position, the block view and the pixel <-> time mapping of one
// view, and the layout computation. Scroll calls may come from any thread;
// a layout reads the scroll position once and stores it back.
class LeqGraphModel {
 public:
  explicit LeqGraphModel(GraphClock clock = GraphClock::System());

  // `data` holds the values to draw and all of the record's blocks: a
  // fixed-raster record's curve restarts after each block's end (the block
  // view also starts at the last block).
  GraphLayout Layout(const TDatenSnapshot& data, const GraphRequest& request);

  // ---- Scroll position (-1: go to the end at the next drawing)
  int getAntPos() const { return antPos_.load(); }
  bool setAntPos(int p);  // true when it changed
  void antStart() { antPos_.store(0); }
  void antEnd() { antPos_.store(-1); }
  void antPlus(int k);
  void antMinus(int k);  // not below 0
  void resetAnt();       // 0, antOn, block view off
  void antBlock(bool on) { useLeqBlock_.store(on); }
  bool getAntState() const { return antOn_.load(); }
  bool blockView() const { return useLeqBlock_.load(); }

  // ---- Mapping of the last Window-style drawing outside the block view
  // The local time of pixel column x; 0 outside the plot.
  TDateTime getTime(double x) const;
  // The pixel column of a local time; -1 before the first value shown.
  int getXPos(TDateTime t) const;

  const GraphClock& clock() const { return clock_; }

 private:
  TDateTime AlignedStart() const;  // under mapMutex_

  GraphClock clock_;
  std::atomic<int> antPos_{0};
  std::atomic<bool> antOn_{true};
  std::atomic<bool> useLeqBlock_{false};

  mutable std::mutex mapMutex_;  // csPos
  TDateTime startIntern_ = 0;
  int drawRange_ = 0;
  bool blockIntern_ = false;
  int intervalIntern_ = 0;
  int blockSizeIntern_ = -1;
  double xOffsetPoints_ = 0;
  double faktorIntern_ = 1;
};

}  // namespace sv
