#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/TDateTime.h"

namespace sv {

// The arithmetic of the main window's display: where the areas, fields,
// meters, peak panels and bars go, which font sizes fit, what the meters
// light and what the small texts say. Qt-free, so that every rule is
// tested as a table; the painting code only draws what it is given.

// A rectangle in device-independent pixels.
struct IRect {
  int x = 0, y = 0, w = 0, h = 0;
  int Right() const { return x + w; }
  int Bottom() const { return y + h; }
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const IRect&) const = default;
};

// round() of the layout: to the nearest integer, halves to even.
int RoundHalfEven(double v);
// A pixel constant at 96 dpi for a display of `scale` (dpi / 96).
inline int Scaled(double px96, double scale) {
  return RoundHalfEven(px96 * scale);
}

// --- The window ---------------------------------------------------------

// The fixed sizes of the window's areas at 96 dpi.
struct MainLayoutSizes {
  static constexpr int kMitte = 144;     // pbMitte
  static constexpr int kSoundInfo = 22;  // pSoundInfoBase
  static constexpr int kGraph = 190;     // pGraph
  static constexpr int kReadout = 18;    // pbUnterDisplay inside pGraph
  static constexpr int kStrip = 21;      // Panel3 (times the scale)
  static constexpr int kRight = 249;     // pRight
  static constexpr int kMRight = 8;      // pMRight, the margin of the column
  static constexpr int kVu = 250;        // pbVU
  static constexpr int kVuInfo = 28;     // pbVUInfo (times the scale)
  static constexpr int kCaption = 18;    // the caption strips of the memos
  static constexpr int kServer = 64;     // mServer, kept as it is
  static constexpr int kEvents = 80;     // the event panel
  static constexpr int kClock = 60;      // pbUhr
};

// Every area of the main window's client area (below the menu, above the
// status bar), in the window's coordinates.
struct MainWindowLayout {
  IRect left;           // the left side, the strip included
  IRect top;            // pTop: the top and the middle field
  IRect mitte;          // pbMitte: the lower fields, under pTop and the strip
  IRect soundInfo;      // pbSoundInfo
  IRect graph;          // pGraph
  IRect graphArea;      // the graph and its buttons (built elsewhere)
  IRect readout;        // pbUnterDisplay
  IRect strip;          // Panel3 / pbSpaceRight, beside pTop
  IRect right;          // pRight
  IRect vuInfo;         // pbVUInfo
  IRect vu;             // pbVU
  IRect logCaption;     // row 868
  IRect log;            // mMessung
  IRect serverCaption;  // row 360
  IRect server;         // mServer
  IRect eventCaption;   // row 861
  IRect events;         // the event list
  IRect clock;          // pbUhr
};

// The layout of a client area of `width` x `height` at `scale`; the event
// panel takes its place only when `eventsVisible`. Areas that do not fit
// shrink to zero, never below.
MainWindowLayout ComputeMainWindowLayout(int width, int height, double scale, bool eventsVisible);

// --- The value fields ---------------------------------------------------

// Whether the upper fields are painted at all.
bool UpperFieldsPaintable(bool visible, int width, int height);
// The top (0) and middle (1) field inside pTop of `w` x `h`.
IRect UpperFieldRect(int field, int w, int h, int stripWidth);
// The lower-left (0) and lower-right (1) field inside pbMitte of `w` x `h`,
// the right one cut at `topWidth`.
IRect LowerFieldRect(int field, int w, int h, int stripWidth, int topWidth);
// The top of the value text in an upper field of pTop height `boxHeight`.
int UpperValueTop(int boxHeight, int textHeight, int fieldTop);
// The top of the value text in a lower field of pbMitte height `h`.
int LowerValueTop(int textHeight, int h);

// The interval progress bar at the right end of a field.
struct ProgressBarGeometry {
  IRect frame;
  std::array<int, 3> lines{};  // y of the lines at 25, 50 and 75 % of the height
  IRect fill;                  // from the bottom up to the elapsed fraction
};
ProgressBarGeometry ProgressBar(const IRect& field, double leqFactor);
// Whether a field of display value `id` carries the progress bar.
bool ShowsProgressBar(int id, bool running, bool fixedRaster, bool showProgress);
// The bar's drawn percentage: `LeqFactor` x 100, the fraction cut off.
int ProgressPercent(double leqFactor);

// --- Font sizes ----------------------------------------------------------

struct TextExtent {
  double width = 0;
  double height = 0;
};
// The extent of the reference text at a font size.
using MeasureText = std::function<TextExtent(int size)>;

// "199dB(A)" followed, with decimals, by the separator and as many nines.
std::string FontReferenceText(int decimals, char separator);
// The large value font of the upper fields.
int FitUpperValueFont(const MeasureText& m, int clientWidth, int clientHeight);
// The value font of the lower fields.
int FitLowerValueFont(const MeasureText& m, int clientWidth, int clientHeight);
// The caption fonts: upper (pTop) and lower (pbMitte); `m` measures the
// wider of the two captions.
int FitUpperCaptionFont(const MeasureText& m, int topWidth, int topHeight);
int FitLowerCaptionFont(const MeasureText& m, int mitteWidth, int mitteHeight);
// The peak panels' value font in points.
inline int PeakPanelFontPoints(int decimals) {
  return 23 - 3 * decimals;
}
// The outline around the large digits.
int OutlineWidth(int topWidth);

// --- Meters ------------------------------------------------------------

inline constexpr int kMeterSegments = 27;
// The thresholds from the top, in dB relative to full scale.
extern const std::array<double, kMeterSegments> kMeterThresholds;
// The scale's label of a segment ("" at odd positions).
const char* MeterLabel(int segment);

enum class SegmentLight { Off, Green, Yellow, Red };
// The lit segments of one bar for the held peak and the RMS level (dBFS).
std::array<SegmentLight, kMeterSegments> MeterSegments(double peakDb, double rmsDb);
// Linear full-scale value in dBFS; -infinity for 0.
double LinearToDbfs(double linear);

struct MeterGeometry {
  std::array<IRect, 2> bars{};  // the measurement bar [0] and the reference bar [1]
  int barCount = 1;
  int segmentHeight = 0, segmentPitch = 0, firstSegment = 0;
  int labelX = 0;  // left of the scale's labels
  // The header boxes in pbVUInfo.
  std::array<IRect, 2> headerBoxes{};
};
// The bars of a meter box `width` wide at `scale`; with two inputs the
// reference bar sits on the right when `refRight`.
MeterGeometry ComputeMeterGeometry(int width, int infoHeight, double scale, bool twoInputs,
                                   bool refRight);
// Whether the reference bar is drawn on the right (`IsRefRechts`).
bool IsRefRechts(bool twoInputs, int vuAssign, bool measurementFirst);

// Posts "bring to front" once per clipping episode.
class ClipWatch {
 public:
  // True when `peakDb` newly exceeds the top threshold.
  bool Update(double peakDb);

 private:
  bool clipping_ = false;
};

// The three peak panels (`ShowPeakC`) and the area cleared for them.
struct PeakPanelGeometry {
  IRect cleared;
  std::array<IRect, 3> panels{};
};
PeakPanelGeometry ComputePeakPanels(int vuWidth, int vuHeight, double scale);
int PeakValueTop(const IRect& panel, int textHeight);

// The text of the current peak panel: "CAL" without calibration
// (`peakHeadroom` not above 0), "---" without a value; `lastDb` keeps the
// last shown level while the value access reports 0.
struct CurrentPeakText {
  std::string text;
  double db = -1;  // the level judged; -1 none
};
CurrentPeakText FormatCurrentPeak(double peakLinear, double peakHeadroom, double& lastDb,
                                  int decimals, char separator);
// `GetPeakColor32`'s class: 3 red over the real limit, 2 yellow over the
// real warning threshold, 1 green otherwise.
int PeakColorClass(double db, int decimals, double realWarn, double realLimit);

// --- Small texts --------------------------------------------------------

// The clock: mode 1 time of day, 2 elapsed run time, 3 remaining time.
// `startLocal` is the run's start (0 idle); `durationMin` 0 for none.
std::string ClockText(int mode, TDateTime nowLocal, TDateTime startLocal, int durationMin,
                      const std::string& timeOfDay);
// hh:mm:ss of whole seconds, hours not limited to two digits.
std::string FormatElapsed(std::int64_t seconds);

// Status bar panel 2: the correction factors.
std::string CorrectionStatusText(double peakKorr, double leqKorr, char separator);

// The read-out under the graph for the cursor time.
struct ReadoutValue {
  bool found = false;  // the record has a value there with a Leq above 0
  TDateTime time = 0;
  double leq = 0, leqK = 0, peak = 0;
};
struct ReadoutLabels {
  std::string leqLabel, shortLabel, peakLabel;
  std::string leqUnit, shortUnit, peakUnit;
};
std::string GraphReadoutText(const std::string& cursorDateTime, const std::string& valueDateTime,
                             const ReadoutValue& v, const ReadoutLabels& labels, int decimals,
                             char separator);

// Which field a click explains: 0 top, 1 middle, 2 lower left, 3 lower
// right; -1 none. `inTop` for a click on pTop, else on pbMitte.
int FieldAtClick(bool inTop, int x, int y, int width, int height);
// The information window's title row of a field.
int ExplanationTitleRow(int field);

// What an explanation is built from.
struct ExplanationInput {
  int shortWindowSeconds = 10;   // paM2
  int leqWindow = 1800;          // paM1: > 0 fixed raster, <= 0 moving, -2 whole run
  std::string shortLabel;        // the short-term Leq's label
  std::string leqLabelWithMode;  // the Leq's label with its mode
};
// The explanation of display value `id` in `language`.
std::string DisplayExplanation(int id, const ExplanationInput& in, int language);

// --- Colours -------------------------------------------------------------

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
struct DisplayColors {
  Rgb background, text, frame, memo, memoText;
  bool memoBorder = false;
};
DisplayColors LayoutColors(bool isDay);
// The status colour of a class (1 normal, 2 warning, 3 over).
Rgb StatusColor(int colorClass);
// How a field of `colorClass` is painted in a layout.
struct FieldPaint {
  Rgb fill;
  Rgb digits;
};
FieldPaint FieldColors(int colorClass, bool isDay);

}  // namespace sv
