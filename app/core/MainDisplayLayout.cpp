#include "app/core/MainDisplayLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/core/DisplayModel.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// No font search runs away on a measuring function that never reaches
// its bound (an empty text, a broken font).
constexpr int kMaxFontSize = 4000;

std::string IntText(long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string TwoDigits(long long v) {
  std::string s = IntText(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string Row(int row, int language) {
  return GetLangText(row, language);
}

std::string ReplaceFirst(std::string text, const std::string& with) {
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, with);
  return text;
}

}  // namespace

int RoundHalfEven(double v) {
  const double f = std::floor(v);
  const double frac = v - f;
  double r = f;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0)) r = f + 1;
  return static_cast<int>(r);
}

// --- The window ---------------------------------------------------------------

MainWindowLayout ComputeMainWindowLayout(int width, int height, double scale, bool eventsVisible) {
  using S = MainLayoutSizes;
  MainWindowLayout l;
  width = std::max(0, width);
  height = std::max(0, height);
  const int rightW = std::min(width, Scaled(S::kRight, scale));
  const int stripW = std::min(width - rightW, Scaled(S::kStrip, scale));
  const int leftW = std::max(0, width - rightW - stripW);

  // The left side from the bottom up: the graph, the sound-card line, the
  // lower fields, all as wide as the upper fields and the strip beside
  // them; the upper fields take what is left. Every part keeps the strip's
  // width free at its left, so the lower fields (cut at pTop's width) end
  // with the upper ones and the graph reaches the right column.
  const int sideW = leftW + stripW;
  int bottom = height;
  auto takeBottom = [&](int h) {
    h = std::min(h, bottom);
    bottom -= h;
    return IRect{0, bottom, sideW, h};
  };
  l.left = {0, 0, sideW, height};
  l.graph = takeBottom(Scaled(S::kGraph, scale));
  l.soundInfo = takeBottom(Scaled(S::kSoundInfo, scale));
  l.mitte = takeBottom(Scaled(S::kMitte, scale));
  l.top = {0, 0, leftW, bottom};
  const int readoutH = std::min(l.graph.h, Scaled(S::kReadout, scale));
  l.readout = {0, l.graph.Bottom() - readoutH, sideW, readoutH};
  l.graphArea = {0, l.graph.y, sideW, l.graph.h - readoutH};

  l.strip = {leftW, 0, stripW, l.top.h};

  // The right column: header and meters at the top, the clock at the
  // bottom, the memos stacked between them.
  const int rx = leftW + stripW;
  l.right = {rx, 0, rightW, height};
  int top = 0;
  int end = height;
  auto takeTop = [&](int h) {
    h = std::clamp(h, 0, std::max(0, end - top));
    IRect r{rx, top, rightW, h};
    top += h;
    return r;
  };
  auto takeEnd = [&](int h) {
    h = std::clamp(h, 0, std::max(0, end - top));
    end -= h;
    return IRect{rx, end, rightW, h};
  };
  l.vuInfo = takeTop(Scaled(S::kVuInfo, scale));
  l.vu = takeTop(Scaled(S::kVu, scale));
  l.clock = takeEnd(Scaled(S::kClock, scale));
  const int captionH = Scaled(S::kCaption, scale);
  if (eventsVisible) {
    const int panel = Scaled(S::kEvents, scale);
    const IRect whole = takeEnd(panel);
    const int ch = std::min(captionH, whole.h);
    l.eventCaption = {rx, whole.y, rightW, ch};
    l.events = {rx, whole.y + ch, rightW, whole.h - ch};
  } else {
    l.eventCaption = {rx, end, rightW, 0};
    l.events = {rx, end, rightW, 0};
  }
  l.server = takeEnd(Scaled(S::kServer, scale));
  l.serverCaption = takeEnd(captionH);
  l.logCaption = takeTop(captionH);
  l.log = takeTop(end - top);
  return l;
}

// --- The value fields ----------------------------------------------------------

bool UpperFieldsPaintable(bool visible, int width, int height) {
  return visible && height >= 10 && width >= 20 && width > 30;
}

IRect UpperFieldRect(int field, int w, int h, int stripWidth) {
  const int fieldH = RoundHalfEven(0.47 * h);
  const int y = field == 0 ? 5 : RoundHalfEven(0.51 * h);
  return {stripWidth, y, std::max(0, w - stripWidth), fieldH};
}

IRect LowerFieldRect(int field, int w, int h, int stripWidth, int topWidth) {
  const int fieldW = std::max(0, RoundHalfEven(0.5 * w - stripWidth));
  const int y = RoundHalfEven(0.05 * h);
  const int fieldH = RoundHalfEven(0.9 * h);
  if (field == 0) return {stripWidth, y, fieldW, fieldH};
  const int x = stripWidth + fieldW;
  return {x, y, std::max(0, std::min(fieldW, topWidth - x)), fieldH};
}

// The value sits at 0.45 of the room its font leaves in the band the font
// was sized for (0.38 of pTop, 0.8 of pbMitte), so a font that fills the
// band starts right at the field's top and the caption keeps the bottom.
int UpperValueTop(int boxHeight, int textHeight, int fieldTop) {
  return RoundHalfEven((0.38 * boxHeight - textHeight) * 0.45 + fieldTop);
}

int LowerValueTop(int textHeight, int h) {
  return RoundHalfEven((0.8 * h - textHeight) * 0.45);
}

ProgressBarGeometry ProgressBar(const IRect& field, double leqFactor) {
  ProgressBarGeometry g;
  const int w = std::max(1, RoundHalfEven(0.05 * field.w));
  g.frame = {field.Right() - w, field.y, w, field.h};
  for (int i = 0; i < 3; ++i) g.lines[i] = field.y + RoundHalfEven(field.h * (i + 1) * 0.25);
  const double f = std::clamp(std::isfinite(leqFactor) ? leqFactor : 0.0, 0.0, 1.0);
  const int fillH = RoundHalfEven(field.h * f);
  g.fill = {g.frame.x, field.Bottom() - fillH, w, fillH};
  return g;
}

bool ShowsProgressBar(int id, bool running, bool fixedRaster, bool showProgress) {
  return (id == 2 || id == 3) && running && fixedRaster && showProgress;
}

int ProgressPercent(double leqFactor) {
  if (!std::isfinite(leqFactor) || leqFactor <= 0) return 0;
  return static_cast<int>(std::trunc(std::min(leqFactor, 10.0) * 100.0));
}

// --- Font sizes ----------------------------------------------------------------

std::string FontReferenceText(int decimals, char separator) {
  std::string s = "199dB(A)";
  if (decimals > 0) {
    s += separator;
    s.append(static_cast<std::size_t>(std::min(decimals, 2)), '9');
  }
  return s;
}

int FitUpperValueFont(const MeasureText& m, int clientWidth, int clientHeight) {
  int size = 3;
  const double maxW = std::trunc(0.9 * clientWidth);
  while (size < kMaxFontSize && m(size).width < maxW) ++size;
  while (size > 1 && m(size).height > 0.38 * clientHeight) --size;
  return size;
}

int FitLowerValueFont(const MeasureText& m, int clientWidth, int clientHeight) {
  int size = 3;
  while (size < kMaxFontSize && m(size).height < 0.8 * clientHeight) ++size;
  while (size > 1 && m(size).width > 0.4 * clientWidth) --size;
  return size;
}

int FitUpperCaptionFont(const MeasureText& m, int topWidth, int topHeight) {
  int size = 1;
  while (size < kMaxFontSize && m(size).height < 0.07 * topHeight) ++size;
  while (size > 1 && m(size).width > topWidth) --size;
  return size;
}

int FitLowerCaptionFont(const MeasureText& m, int mitteWidth, int mitteHeight) {
  int size = 1;
  while (size < kMaxFontSize && m(size).height < 0.1 * mitteHeight) ++size;
  while (size > 1 && m(size).width > 0.4 * mitteWidth) --size;
  return size;
}

int OutlineWidth(int topWidth) {
  return topWidth > 200 ? 2 : topWidth > 120 ? 1 : 0;
}

// --- Meters --------------------------------------------------------------------

const std::array<double, kMeterSegments> kMeterThresholds{
    -0.5, -3,    -6,  -8,    -10, -12, -14, -16, -18, -20, -22, -24, -26, -28,
    -30,  -32.5, -35, -37.5, -40, -45, -50, -55, -60, -65, -70, -75, -80};

const char* MeterLabel(int segment) {
  static constexpr const char* kLabels[14] = {"CLIP", "-6",  "-10", "-14", "-18", "-22", "-26",
                                              "-30",  "-35", "-40", "-50", "-60", "-70", "-80"};
  if (segment < 0 || segment >= kMeterSegments || segment % 2 != 0) return "";
  return kLabels[segment / 2];
}

std::array<SegmentLight, kMeterSegments> MeterSegments(double peakDb, double rmsDb) {
  std::array<SegmentLight, kMeterSegments> out{};
  bool peakFound = false;
  for (int i = 0; i < kMeterSegments; ++i) {
    const double t = kMeterThresholds[static_cast<std::size_t>(i)];
    SegmentLight& s = out[static_cast<std::size_t>(i)];
    if (!peakFound) {
      if (peakDb > t) {
        peakFound = true;
        s = i == 0 ? SegmentLight::Red : i <= 5 ? SegmentLight::Yellow : SegmentLight::Green;
      }
    } else if (rmsDb > t) {
      s = i == 0 ? SegmentLight::Red : i <= 3 ? SegmentLight::Yellow : SegmentLight::Green;
    }
  }
  return out;
}

double LinearToDbfs(double linear) {
  if (!std::isfinite(linear) || linear <= 0) return -std::numeric_limits<double>::infinity();
  return 20.0 * std::log10(linear);
}

MeterGeometry ComputeMeterGeometry(int width, int infoHeight, double scale, bool twoInputs,
                                   bool refRight) {
  MeterGeometry g;
  g.barCount = twoInputs ? 2 : 1;
  g.segmentHeight = Scaled(5, scale);
  g.segmentPitch = Scaled(8, scale);
  g.firstSegment = Scaled(6, scale);
  const int boxH = std::max(0, infoHeight - Scaled(6, scale));
  const int inset = Scaled(1, scale);
  if (!twoInputs) {
    const int slot = RoundHalfEven(0.15 * width);
    g.bars[0] = {inset, 0, std::max(1, slot - Scaled(2, scale)), 0};
    g.headerBoxes[0] = {0, 0, slot, boxH};
    g.labelX = slot + Scaled(4, scale);
    return g;
  }
  const int slot = RoundHalfEven(0.07 * width);
  const int gap = Scaled(5, scale);
  const IRect leftBar{inset, 0, std::max(1, slot - Scaled(2, scale)), 0};
  const IRect rightBar{slot + gap + inset, 0, leftBar.w, 0};
  g.bars[0] = refRight ? leftBar : rightBar;
  g.bars[1] = refRight ? rightBar : leftBar;
  const IRect leftBox{0, 0, slot, boxH};
  const IRect rightBox{slot + gap, 0, slot, boxH};
  g.headerBoxes[0] = refRight ? leftBox : rightBox;
  g.headerBoxes[1] = refRight ? rightBox : leftBox;
  g.labelX = 2 * slot + gap + Scaled(4, scale);
  return g;
}

bool IsRefRechts(bool twoInputs, int vuAssign, bool measurementFirst) {
  if (!twoInputs) return true;
  if (vuAssign == 1) return false;
  if (vuAssign == 3) return measurementFirst;
  return true;
}

bool ClipWatch::Update(double peakDb) {
  const bool clipping = peakDb > kMeterThresholds[0];
  const bool newly = clipping && !clipping_;
  clipping_ = clipping;
  return newly;
}

PeakPanelGeometry ComputePeakPanels(int vuWidth, int vuHeight, double scale) {
  PeakPanelGeometry g;
  const int clearX = Scaled(85, scale);
  g.cleared = {clearX, 0, std::max(0, vuWidth - clearX), vuHeight};
  const int x = Scaled(88, scale);
  const int right = vuWidth - Scaled(MainLayoutSizes::kMRight, scale);
  const int pitch = Scaled(72, scale);
  for (int i = 0; i < 3; ++i)
    g.panels[static_cast<std::size_t>(i)] = {x, Scaled(5, scale) + i * pitch,
                                             std::max(0, right - x), Scaled(70, scale)};
  return g;
}

int PeakValueTop(const IRect& panel, int textHeight) {
  return RoundHalfEven((0.6 * panel.h - textHeight) * 0.5 + panel.y);
}

CurrentPeakText FormatCurrentPeak(double peakLinear, double peakHeadroom, double& lastDb,
                                  int decimals, char separator) {
  if (!(peakHeadroom > 0)) {
    // A level kept from before belongs to no calibration either.
    lastDb = -1;
    return {"CAL", -1};
  }
  if (std::isfinite(peakLinear) && peakLinear > 0)
    lastDb = 20.0 * std::log10(peakLinear) + peakHeadroom;
  if (!(lastDb > 0)) return {"---", -1};
  return {FormatDisplayNumber(lastDb, decimals, separator), lastDb};
}

int PeakColorClass(double db, int decimals, double realWarn, double realLimit) {
  if (ShownAbove(db, decimals, realLimit)) return 3;
  if (ShownAbove(db, decimals, realWarn)) return 2;
  return 1;
}

// --- Small texts ---------------------------------------------------------------

std::string FormatElapsed(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

std::string ClockText(int mode, TDateTime nowLocal, TDateTime startLocal, int durationMin,
                      const std::string& timeOfDay) {
  // Whole seconds; a hair of rounding error must not lose one.
  const std::int64_t since =
      startLocal > 0
          ? static_cast<std::int64_t>(std::floor((nowLocal - startLocal) * 86400.0 + 1e-6))
          : 0;
  switch (mode) {
    case 2:
      return FormatElapsed(since);
    case 3:
      if (durationMin <= 0) return "---";
      return FormatElapsed(std::max<std::int64_t>(0, std::int64_t{durationMin} * 60 - since));
    default:
      return timeOfDay;
  }
}

std::string CorrectionStatusText(double peakKorr, double leqKorr, char separator) {
  return GetLangText(115) + FormatDisplayNumber(peakKorr, 1, separator) + "dB, " +
         GetLangText(116) + FormatDisplayNumber(leqKorr, 1, separator) + "dB";
}

std::string GraphReadoutText(const std::string& cursorDateTime, const std::string& valueDateTime,
                             const ReadoutValue& v, const ReadoutLabels& l, int decimals,
                             char separator) {
  if (!v.found || !(v.leq > 0)) return cursorDateTime;
  auto num = [&](double x) { return FormatDisplayNumber(x, decimals, separator); };
  return valueDateTime + ", " + l.leqLabel + ": " + num(v.leq) + l.leqUnit + ", " + l.shortLabel +
         ": " + num(v.leqK) + l.shortUnit + ", " + l.peakLabel + ": " + num(v.peak) + l.peakUnit;
}

int FieldAtClick(bool inTop, int x, int y, int width, int height) {
  if (height <= 0 || width <= 0) return -1;
  const double f = static_cast<double>(y) / height;
  if (inTop) {
    if (f >= 0.05 && f <= 0.45) return 0;
    if (f >= 0.55 && f <= 0.95) return 1;
    return -1;
  }
  if (f < 0.05 || f > 0.95) return -1;
  return x < width / 2.0 ? 2 : 3;
}

int ExplanationTitleRow(int field) {
  static constexpr int kRows[4] = {94, 93, 90, 91};
  return field >= 0 && field < 4 ? kRows[field] : 94;
}

std::string DisplayExplanation(int id, const ExplanationInput& in, int language) {
  const std::string br = "\n\n";
  auto row = [&](int r) { return Row(r, language); };
  if (id == 2 && in.leqWindow == -2) id = 15;
  switch (id) {
    case 1:
      return in.shortLabel + br + ReplaceFirst(row(143), IntText(in.shortWindowSeconds));
    case 2:
    case 3:
      if (in.leqWindow > 0) return in.leqLabelWithMode + br + row(140);
      return in.leqLabelWithMode + br + row(141) + IntText(std::abs(in.leqWindow) / 60) + row(142);
    case 4:
      return row(146);
    case 5:
      return row(147) + in.shortLabel + ")" + br + row(148) + IntText(in.shortWindowSeconds) +
             row(149);
    case 6:
      return ReplaceFirst(row(127), in.shortLabel) + br + row(151);
    case 7:
      return row(150);
    case 8:
      return row(152);
    case 9:
      return row(131) + in.shortLabel + ")" + br + row(153);
    case 10:
      return row(154);
    case 11:
      return row(133) + in.shortLabel + ")" + br + row(155);
    case 12:
      return row(156);
    case 13:
      return row(157);
    case 14:
      return row(158);
    case 15:
      return row(711);
    case 101:
      return row(159);
    case 102:
      return row(160);
    default:
      return row(139);
  }
}

// --- Colours -------------------------------------------------------------------

DisplayColors LayoutColors(bool isDay) {
  DisplayColors c;
  if (isDay) {
    c.background = {205, 208, 225};
    c.text = {51, 0, 153};
    c.frame = c.text;
    c.memo = {250, 249, 188};
    c.memoText = {0, 0, 0};
    c.memoBorder = false;
  } else {
    c.background = {0, 0, 128};
    c.text = {192, 192, 192};
    c.frame = c.text;
    c.memo = c.background;
    c.memoText = {192, 192, 192};
    c.memoBorder = true;
  }
  return c;
}

Rgb StatusColor(int colorClass) {
  switch (colorClass) {
    case 1:
      return {0, 255, 0};
    case 2:
      return {255, 255, 0};
    case 3:
      return {255, 0, 0};
    default:
      return {};
  }
}

FieldPaint FieldColors(int colorClass, bool isDay) {
  const DisplayColors c = LayoutColors(isDay);
  const bool status = colorClass >= 1 && colorClass <= 3;
  if (isDay) return {status ? StatusColor(colorClass) : c.background, c.text};
  return {c.background, status ? StatusColor(colorClass) : c.text};
}

}  // namespace sv
