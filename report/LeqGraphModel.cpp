#include "report/LeqGraphModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "report/PrintTexts.h"
#include "texts/LangText.h"

namespace sv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kTimeAxisRow = print_text::kTimeAxis;
constexpr int kLevelAxisRow = print_text::kLevelAxis;

double Round(double v) {
  return std::nearbyint(v);
}  // halves to even

// A local time plus whole seconds of real time.
TDateTime AddSeconds(const GraphClock& c, TDateTime local, double seconds) {
  return c.utcToLocal(c.localToUtc(local) + seconds / kSecondsPerDay);
}

// Real seconds between two local times, to the millisecond.
double SecondsBetween(const GraphClock& c, TDateTime fromLocal, TDateTime toLocal) {
  return Round((c.localToUtc(toLocal) - c.localToUtc(fromLocal)) * kMsPerDay) / 1000.0;
}

TDateTime WithTime(TDateTime t, int hour, int minute, int second) {
  return std::floor(t) + EncodeTime(hour, minute, second, 0);
}

double TextWidth(const GraphRequest& r, const std::string& s) {
  return r.textWidth ? r.textWidth(s) : 6.0 * static_cast<double>(s.size());
}

// Which Leq interval (block) of a fixed-raster record a value belongs to:
// the number of block ends before its time stamp. A block is closed on
// the clock a few milliseconds after its boundary, so the value stamped
// at the boundary (it holds the closing block's last Leq) still belongs to
// it. The last block of a finished run ends at the run's stop (which can
// lie before the last value's stamp): no interval begins there. Moving
// windows and the Leq of the whole run have one interval.
class IntervalBlocks {
 public:
  IntervalBlocks(const TDatenSnapshot& data, bool intervals) : stop_(data.header.STOP) {
    if (!intervals) return;
    for (const TBlockDaten5& b : data.blocks)
      if (BeginsNext(b)) ends_.push_back(b.ende + kSame);
    std::sort(ends_.begin(), ends_.end());
  }
  // The block's end is a real time and not the end of the run.
  bool BeginsNext(const TBlockDaten5& b) const {
    return b.ende >= 10 && !(stop_ >= 10 && std::fabs(b.ende - stop_) <= kSame);
  }
  int Of(TDateTime t) const {
    return static_cast<int>(std::lower_bound(ends_.begin(), ends_.end(), t) - ends_.begin());
  }

 private:
  static constexpr double kSame = 0.5 / kSecondsPerDay;
  TDateTime stop_;
  std::vector<TDateTime> ends_;
};

}  // namespace

// Local clock times; the step is real time.
TDateTime FirstRoundLabelTime(const GraphClock& c, TDateTime ref, double stepSeconds) {
  const TDateTime limit = AddSeconds(c, ref, stepSeconds);
  const TimeParts t = DecodeTime(ref);
  const TDateTime hourStart = WithTime(ref, t.hour, 0, 0);
  const TDateTime nextHour = hourStart + 1.0 / 24.0;
  auto within = [&](TDateTime x) { return x > ref && x <= limit; };
  if (within(nextHour)) return nextHour;
  for (int m : {30, 15, 45}) {
    const TDateTime x = hourStart + m / 1440.0;
    if (within(x)) return x;
  }
  for (int step : {10, 5}) {
    const int m = (t.minute / step + 1) * step;
    const TDateTime x = hourStart + m / 1440.0;
    if (within(x)) return x;
  }
  return WithTime(ref, t.hour, t.minute, 0) + 1.0 / 1440.0;
}

GraphClock GraphClock::System() {
  return GraphClock{[](TDateTime t) { return LocalToUtc(t); },
                    [](TDateTime t) { return UtcToLocal(t); }, [] { return Now(); }};
}

GraphClock GraphClock::Fixed(TDateTime now) {
  return GraphClock{[](TDateTime t) { return t; }, [](TDateTime t) { return t; },
                    [now] { return now; }};
}

int LabelStep(int interval, double pixelsPerValue) {
  if (interval <= 0) return 60;
  if (!(pixelsPerValue > 0)) return std::numeric_limits<int>::max() / 4;
  static constexpr int kFirst[] = {1, 2, 5, 10, 15, 30, 60, 120, 240};
  auto fits = [&](double b) { return pixelsPerValue * b * 60.0 / interval >= 50.0; };
  auto step = [&](double b) {
    return static_cast<int>(std::clamp(Round(b * 60.0 / interval), 1.0, 1.0e9));
  };
  for (int b : kFirst)
    if (fits(b)) return step(b);
  for (double b = 480; b < 1.0e9; b *= 2)
    if (fits(b)) return step(b);
  return std::numeric_limits<int>::max() / 4;
}

double LevelToY(double level, double bottom, int gap, int range, double pixelsPerDb) {
  const double floorLevel = gap - range;
  if (!(level > floorLevel)) return bottom - 1;
  return bottom - (level - floorLevel) * pixelsPerDb;
}

std::string ClockLabel(TDateTime t, bool withSeconds) {
  const TimeParts p = DecodeTime(t);
  if (withSeconds && p.second != 0)
    return fmt::format("{:02d}:{:02d}:{:02d}", p.hour, p.minute, p.second);
  return fmt::format("{:02d}:{:02d}", p.hour, p.minute);
}

LeqGraphModel::LeqGraphModel(GraphClock clock) : clock_(std::move(clock)) {}

bool LeqGraphModel::setAntPos(int p) {
  return antPos_.exchange(p) != p;
}

void LeqGraphModel::antPlus(int k) {
  antPos_.fetch_add(k);
}

void LeqGraphModel::antMinus(int k) {
  int old = antPos_.load();
  while (!antPos_.compare_exchange_weak(old, std::max(0, old - k))) {
  }
}

void LeqGraphModel::resetAnt() {
  antPos_.store(0);
  antOn_.store(true);
  useLeqBlock_.store(false);
}

GraphLayout LeqGraphModel::Layout(const TDatenSnapshot& data, const GraphRequest& r) {
  GraphLayout L;
  L.style = r.style;
  if (!(r.width > 0) || !(r.height > 0)) return L;
  const bool window = r.style == GraphStyle::Window;
  const double sc = r.scale > 0 ? r.scale : 1.0;
  const TsaveItHeader9& H = data.header;
  const int n = data.firstValue + static_cast<int>(data.values.size());
  auto value = [&](int i) -> const TSaveIT5* {
    const int k = i - data.firstValue;
    if (k < 0 || k >= static_cast<int>(data.values.size())) return nullptr;
    return &data.values[static_cast<std::size_t>(k)];
  };
  auto timeOf = [&](int i) {
    const TSaveIT5* v = value(i);
    return v ? v->TimeStamp : 0.0;
  };

  const bool print = r.style == GraphStyle::Print;
  const double lh = print ? std::max(r.lineHeight, 1.0) : 0.0;
  L.ok = true;
  L.targetLeft = r.left;
  L.targetTop = r.top;
  L.targetWidth = r.width;
  L.targetHeight = r.height;
  const int a = H.INTERVAL < 1 ? 60 : H.INTERVAL;
  L.interval = a;
  L.valueCount = n;
  L.range = H.GRANGE & 255;
  if (L.range <= 20) {
    L.range = 80;
    L.rangeReplaced = true;
  }
  L.gap = H.GTOP;

  // Plot area and vertical scale. Print: the level axis's title left of
  // the dB labels, room for the top label above the plot, and under it
  // the time labels, the time axis's title and the legend, a line each.
  const double titleRoom = print ? 1.5 * lh : 0.0;
  L.plotLeft = r.left + titleRoom + r.marginLeft;
  L.plotTop = window ? r.top + r.marginTop : print ? r.top + lh : r.top;
  L.plotWidth = std::floor(window ? r.width - r.marginLeft
                                  : r.width - titleRoom - r.marginLeft - 1 - (print ? lh : 0));
  L.plotBottom = print ? std::floor(r.top + r.height - 4.2 * lh) : r.top + r.height - 1;
  if (L.plotWidth < 1) L.plotWidth = 1;
  const double plotHeight = std::max(1.0, L.plotBottom - L.plotTop);
  const double u = plotHeight / L.range;
  L.pixelsPerDb = u;
  if (L.range == 40 || L.range == 60)
    L.gridStep = 10;
  else if (window && (L.range == 120 || L.range == 140))
    L.gridStep = 25;
  else
    L.gridStep = 20;
  for (int k = 0;; ++k) {
    const double y = L.plotTop + (k + 0.5) * L.gridStep * u;
    if (!(y < L.plotBottom)) break;
    const int level = static_cast<int>(Round(L.gap - (k + 0.5) * L.gridStep));
    L.grid.push_back({y, level, print ? fmt::format("{}", level) : fmt::format("{}dB", level)});
  }
  auto yOf = [&](double level) { return LevelToY(level, L.plotBottom, L.gap, L.range, u); };

  // Horizontal scale.
  const int W = static_cast<int>(L.plotWidth);
  const bool intervals = H.DAUERLEQ > 0;  // never the whole measurement (-2)
  L.blockView = useLeqBlock_.load() && intervals && !r.drawAll;
  const IntervalBlocks blocks(data, intervals);
  int p = 0;
  double h = 1;
  int s = 1;
  double xShift = 0;  // block view: where value p lies
  TDateTime intervalStart = 0;
  if (print && r.spanValues > 0) {
    // One scale for every page of a long run; the last page's curve ends
    // where its values do.
    p = std::clamp(r.spanFirst, 0, std::max(0, n - 1));
    h = static_cast<double>(W) / r.spanValues;
    s = LabelStep(a, h / sc);
  } else if (r.drawAll || print) {
    h = n > 0 ? static_cast<double>(W) / n : static_cast<double>(W);
    s = LabelStep(a, h / sc);
  } else if (L.blockView) {
    const double perInterval = std::max(1.0, Round(static_cast<double>(H.DAUERLEQ) / a));
    h = W / perInterval;
    s = LabelStep(a, h / sc);
    if (data.blocks.empty()) {
      const int minutes = std::max(1, H.DAUERLEQ / 60);
      const TimeParts t = DecodeTime(H.Start);
      intervalStart = WithTime(H.Start, t.hour, t.minute - t.minute % minutes, 0);
      if (n > 0) xShift = SecondsBetween(clock_, intervalStart, timeOf(0)) / a * h;
    } else {
      // The stored blocks are the closed ones: while the run goes on, its
      // current interval began where the last of them ended.
      const TBlockDaten5& last = data.blocks.back();
      intervalStart = blocks.BeginsNext(last) ? last.ende : last.start;
      if (window) {
        p = 0;
        for (int i = n - 1; i >= 0; --i)
          if (timeOf(i) <= intervalStart) {
            p = i;
            break;
          }
      } else {
        p = n;
        for (int i = 0; i < n; ++i)
          if (timeOf(i) >= intervalStart) {
            p = i;
            break;
          }
        if (p < n && DecodeTime(timeOf(p)).second != 0 && p > 0) --p;
        if (p >= n) p = std::max(0, n - 1);
      }
    }
    if (window) {
      if (a * h > 20)
        s /= 4;
      else if (a * h > 10)
        s /= 2;
    }
  } else {
    h = 1;
    int ap = antPos_.load();
    if (ap == -1) ap = n;
    if (n > W)
      p = r.useAnt ? n - W : std::clamp(ap, 0, n - W);
    else
      p = 0;
    antPos_.store(p);
    s = LabelStep(a, h / sc);
  }
  s = std::max(s, 1);
  if (h > 0)
    while ((window ? a * s * h : static_cast<double>(a) * s) < 60 && s < (1 << 29)) s *= 2;
  L.firstValue = p;
  L.pixelsPerValue = h;
  L.labelStep = s;

  // Time axis.
  const double stepSeconds = Round(static_cast<double>(a) * s);
  if (window) {
    TDateTime ref = L.blockView ? intervalStart : (p < n ? timeOf(p) : H.Start);
    if (ref < 10) ref = clock_.now();
    L.referenceTime = ref;
    const TimeParts t = DecodeTime(ref);
    const TDateTime aligned = WithTime(ref, t.hour, t.minute - t.minute % a, 0);
    const double offset = (stepSeconds - SecondsBetween(clock_, aligned, ref)) / a;
    double prevRight = -std::numeric_limits<double>::infinity();
    for (int k = 0;; ++k) {
      const double x = (k * static_cast<double>(s) + offset) * h;
      if (!(x < W)) break;
      if (x < 0) continue;
      GraphTimeLabel lab;
      lab.x = L.plotLeft + x;
      lab.time = AddSeconds(clock_, aligned, (k + 1) * stepSeconds);
      lab.text = ClockLabel(lab.time, true);
      const double w = TextWidth(r, lab.text);
      lab.textShown = lab.x - 0.6 * w > prevRight;
      if (lab.textShown) prevRight = lab.x + 0.5 * w;
      L.timeLabels.push_back(std::move(lab));
    }
    if (!L.blockView) {
      std::lock_guard lock(mapMutex_);
      startIntern_ = ref;
      faktorIntern_ = h > 0 ? 1.0 / h : 1.0;
      drawRange_ = W;
      xOffsetPoints_ = L.plotLeft;
      intervalIntern_ = a;
      blockIntern_ = false;
      blockSizeIntern_ = H.DAUERLEQ == -2 ? -1 : H.DAUERLEQ;
    }
  } else {
    const TDateTime refRaw = n < 2 ? H.Start : timeOf(p == 0 ? 1 : p);
    TDateTime ref = refRaw == 0 ? clock_.now() : refRaw;
    if (p == 0) ref = AddSeconds(clock_, ref, -a);
    L.referenceTime = ref;
    if (refRaw != 0) {
      TDateTime first;
      double offset = 0;
      if (L.blockView) {
        first = intervalStart;
      } else {
        first = FirstRoundLabelTime(clock_, ref, stepSeconds);
        offset = SecondsBetween(clock_, ref, first) / a;
      }
      const double minutes = Round(a * s / 60.0);
      for (int k = 0;; ++k) {
        const double x = (k * static_cast<double>(s) + offset) * h;
        if (!(x < W + 3 * sc)) break;
        GraphTimeLabel lab;
        lab.x = L.plotLeft + x;
        lab.time = AddSeconds(clock_, first, k * minutes * 60.0);
        lab.text = ClockLabel(lab.time, false);
        if (print) {
          // Under the plot, centred on its line, never beyond the target.
          const double w = TextWidth(r, lab.text);
          lab.textShown = lab.x - w / 2 >= r.left && lab.x + w / 2 <= r.left + r.width;
        }
        L.timeLabels.push_back(std::move(lab));
      }
    }
  }

  // Limit marks.
  const double yLeq = std::max(L.plotTop, yOf(H.LIMITLEQ));
  if (window && r.drawMark) {
    const double yPeak = std::max(L.plotTop, yOf(H.LIMITPEAK));
    L.bands = true;
    L.peakBandTop = L.plotTop;
    L.peakBandBottom = yPeak;
    L.leqBandTop = yPeak;
    L.leqBandBottom = std::min(L.plotBottom, std::max(yPeak, yLeq));
  } else if (!window || H.LIMITLEQ > L.gap - L.range) {
    L.leqLine = true;
    L.leqLineY = yLeq;
  }
  if (print) {
    L.timeLabelTop = L.plotBottom + 0.3 * lh;
    L.timeTitle = {L.plotLeft + L.plotWidth / 2, L.plotBottom + 1.5 * lh,
                   GetLangText(kTimeAxisRow, r.langId)};
    L.levelTitle = {r.left + 0.75 * lh, (L.plotTop + L.plotBottom) / 2,
                    GetLangText(kLevelAxisRow, r.langId)};
    if (L.leqLine && !r.limitText.empty()) {
      const bool under = L.leqLineY - 1.2 * lh < L.plotTop;
      L.limitLabel = {L.plotLeft + L.plotWidth - 4 * sc,
                      under ? L.leqLineY + 1.1 * lh : L.leqLineY - 0.35 * lh, r.limitText};
    }
  }

  // Curves: one point per pixel column (per value when a value is wider
  // than a pixel), each curve taking the maximum of its column.
  const bool perValue = h > 1;
  const bool showPct = window && r.showLeqP;
  GraphCurve leqK{kCurveLeqKurz, {}}, pct{kCurveLeqP, {}}, peak{kCurvePeak, {}}, leq{kCurveLeq, {}};
  const double floorY = r.top - 4 * r.height;  // far above; keeps coordinates finite
  auto clampY = [&](double y) { return std::max(y, floorY); };
  const double limitDistance = L.plotBottom - yLeq;
  const double step = perValue ? h : 1.0;
  auto columnX = [&](int col) { return L.plotLeft + xShift + col * step; };
  // Interval restarts come from the record's blocks, not from the levels:
  // the stored Leq is the running Leq of its block, which also falls in a
  // quiet passage. A column belongs to the block in which its first value
  // lies; a column holding the end of one block and the start of the next
  // is drawn as the end, and the restart follows it.
  int prevBlock = -1;
  // The interval view starts its curve at the left edge instead.
  if (p > 0 && value(p - 1) && !L.blockView) prevBlock = blocks.Of(value(p - 1)->TimeStamp);
  int col = -1;
  int colBlock = -1;
  double prevX = 0;
  double cLeq = kNaN, cLeqK = kNaN, cPeak = kNaN;
  auto emit = [&] {
    const double x = columnX(col);
    if (prevBlock >= 0 && colBlock > prevBlock) {
      // A new interval has begun: down at the previous column, up here.
      const double px = leq.points.empty() && !L.blockView ? x - step : prevX;
      for (GraphCurve* c : {&leq, &pct}) {
        c->points.push_back({px, L.plotBottom});
        c->points.push_back({x, L.plotBottom});
      }
    }
    leq.points.push_back({x, clampY(yOf(cLeq))});
    leqK.points.push_back({x, clampY(yOf(cLeqK))});
    peak.points.push_back({x, clampY(yOf(cPeak))});
    if (showPct) {
      const double percent = 100.0 * std::pow(10.0, (cLeq - r.runningLeqLimit) / 10.0);
      double y = L.plotBottom - percent / 100.0 * limitDistance;
      if (!(y >= r.top)) y = std::isnan(y) ? L.plotBottom - 1 : r.top;
      pct.points.push_back({x, y});
    }
    prevBlock = colBlock;
    prevX = x;
  };
  // A span ends at the plot's right edge.
  const double maxX = W;
  for (int i = p; i < n; ++i) {
    const TSaveIT5* v = value(i);
    if (!v) continue;
    const int c = perValue ? i - p : static_cast<int>(std::floor((i - p) * h));
    if (xShift + c * step > maxX) break;
    if (c != col) {
      if (col >= 0) emit();
      col = c;
      colBlock = blocks.Of(v->TimeStamp);
      if (prevBlock < 0) prevBlock = colBlock;
      cLeq = cLeqK = cPeak = kNaN;
    }
    cLeq = std::fmax(cLeq, v->Leq);
    cLeqK = std::fmax(cLeqK, v->LeqK);
    cPeak = std::fmax(cPeak, v->Peak);
  }
  if (col >= 0) emit();
  if (L.blockView && !leq.points.empty() && value(p))
    leq.points.insert(leq.points.begin(), {L.plotLeft, clampY(yOf(value(p)->Leq))});
  if (r.showLeqK) L.curves.push_back(std::move(leqK));
  if (showPct) L.curves.push_back(std::move(pct));
  if (r.showPeak) L.curves.push_back(std::move(peak));
  if (r.showLeq) L.curves.push_back(std::move(leq));

  // Legend along the bottom edge.
  const int leqFilter = (H.GEWICHTUNG >> 4) & 0xf;
  const std::string leqLabel = LeqWindowLabel(leqFilter, H.DAUERLEQ, true, r.langId);
  // Print: named in full, a line under the time axis's title.
  const bool named = window || print;
  std::vector<std::pair<int, std::string>> items;
  if (r.showLeqK)
    items.emplace_back(kCurveLeqKurz, LeqWindowLabel(leqFilter, H.DAUERLEQKURZ, false, r.langId));
  if (r.showLeq) items.emplace_back(kCurveLeq, named ? leqLabel : std::string("LEQ"));
  if (showPct) items.emplace_back(kCurveLeqP, "% " + leqLabel);
  if (r.showPeak)
    items.emplace_back(kCurvePeak, named
                                       ? PeakQuantityName(H.GEWICHTUNG & 0xf, H.PEAKWERTE, r.langId)
                                       : std::string("PEAK"));
  double x = L.plotLeft;
  for (auto& [id, text] : items) {
    GraphLegendItem it;
    it.id = id;
    it.lineX = x;
    it.lineY = print ? L.plotBottom + 3.4 * lh : L.plotBottom - 5 * sc;
    it.textX = x + 35 * sc;
    x = it.textX + TextWidth(r, text) + 10 * sc;
    it.text = std::move(text);
    L.legend.push_back(std::move(it));
  }
  return L;
}

TDateTime LeqGraphModel::AlignedStart() const {
  const TimeParts t = DecodeTime(startIntern_);
  const int secondOfHour = t.minute * 60 + t.second;
  if (secondOfHour != 0 && intervalIntern_ > 0)
    return WithTime(startIntern_, t.hour, 0, 0) +
           (secondOfHour - secondOfHour % intervalIntern_) / kSecondsPerDay;
  return WithTime(startIntern_, t.hour, t.minute, t.second);
}

TDateTime LeqGraphModel::getTime(double x) const {
  std::lock_guard lock(mapMutex_);
  if (intervalIntern_ <= 0) return 0;
  const double i = Round(faktorIntern_ * (x - xOffsetPoints_));
  if (i < 0 || i > Round(drawRange_ * faktorIntern_)) return 0;
  return AddSeconds(clock_, AlignedStart(), i * intervalIntern_);
}

int LeqGraphModel::getXPos(TDateTime t) const {
  std::lock_guard lock(mapMutex_);
  if (intervalIntern_ <= 0) return -1;
  if (blockIntern_ && blockSizeIntern_ <= 0) return -1;
  const TDateTime start = AlignedStart();
  if (!(t > start)) return -1;
  const double d = std::floor(SecondsBetween(clock_, start, t)) / intervalIntern_;
  return static_cast<int>(Round(d / faktorIntern_) + xOffsetPoints_);
}

}  // namespace sv
