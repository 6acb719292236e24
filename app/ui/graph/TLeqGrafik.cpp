#include "app/ui/graph/TLeqGrafik.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <exception>

#include "app/ui/SvDrawing.h"

namespace sv {

namespace {

const QColor kBandRed(255, 0, 0);
const QColor kBandAmber(0xEF, 0xB1, 0x18);
const QColor kLimitLine(255, 0, 0, 120);
// Dark enough to stay a line in black-and-white printing.
const QColor kPrintLimitLine(190, 0, 0);

// Clears the flag when the drawing that set it ends, however it ends.
class BusyFlag {
 public:
  explicit BusyFlag(std::atomic<int>& flag) : flag_(flag) { got_ = flag_.exchange(1) == 0; }
  ~BusyFlag() {
    if (got_) flag_.store(0);
  }
  bool Got() const { return got_; }

 private:
  std::atomic<int>& flag_;
  bool got_ = false;
};

// A curve with at most about one point per pixel column is drawn as one
// anti-aliased rectangle per segment, each spanning the segment's rise and
// the pen's width: the same thick line as a stroked polyline at a small part
// of its cost, which grows with every sharp turn (a 24-hour run's peaks).
// Sparse curves, dashed pens that must keep their pattern, and vector
// targets are stroked.
void DrawCurve(QPainter& p, const GraphCurve& c, const QPen& pen, bool raster) {
  const std::size_t n = c.points.size();
  const double spacing = n > 1 ? (c.points.back().x - c.points.front().x) / (n - 1) : 0;
  const double w = pen.widthF();
  if (raster && pen.style() == Qt::SolidLine && n > 2 && spacing <= 1.5) {
    p.setPen(Qt::NoPen);
    const QColor colour = pen.color();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const GraphPoint& a = c.points[i];
      const GraphPoint& b = c.points[i + 1];
      const double y0 = std::min(a.y, b.y) - w / 2;
      const double y1 = std::max(a.y, b.y) + w / 2;
      const double x0 = std::min(a.x, b.x) - w / 2;
      const double x1 = std::max(a.x, b.x) + w / 2;
      p.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0), colour);
    }
    return;
  }
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPolygonF poly;
  poly.reserve(static_cast<qsizetype>(n));
  for (const GraphPoint& pt : c.points) poly.append(QPointF(pt.x, pt.y));
  if (pen.style() != Qt::SolidLine) {
    p.drawPolyline(poly);
    return;
  }
  // Stroking one long polyline costs far more than stroking it in pieces;
  // round caps hide the seams.
  constexpr qsizetype kChunk = 32;
  for (qsizetype s = 0; s + 1 < poly.size(); s += kChunk)
    p.drawPolyline(poly.constData() + s, static_cast<int>(std::min(kChunk + 1, poly.size() - s)));
}

}  // namespace

TLeqGrafik::TLeqGrafik(GraphClock clock) : model_(std::move(clock)) {}

QFont TLeqGrafik::WindowLabelFont() {
  QFont f(QStringLiteral("Verdana"));
  f.setPointSize(7);
  return f;
}

QFont TLeqGrafik::DocumentLabelFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(7);
  return f;
}

QFont TLeqGrafik::PrintLabelFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(9);
  return f;
}

QFont TLeqGrafik::LabelFont(GraphStyle style) {
  switch (style) {
    case GraphStyle::Window:
      return WindowLabelFont();
    case GraphStyle::Print:
      return PrintLabelFont();
    default:
      return DocumentLabelFont();
  }
}

WinColour TLeqGrafik::GetColorById(int id) const {
  switch (id) {
    case kCurvePeak:
      return cPeak_;
    case kCurveLeqKurz:
      return cLEQK_;
    case kCurveLeq:
      return cLEQ_;
    case kCurveLeqP:
      return cLEQP_;
    default:
      return cLabel_;
  }
}

void TLeqGrafik::SetColorById(int id, WinColour c) {
  switch (id) {
    case kCurvePeak:
      setPeakColor(c);
      break;
    case kCurveLeqKurz:
      setLeqKurzColor(c);
      break;
    case kCurveLeq:
      setLeqColor(c);
      break;
    case kCurveLeqP:
      setLeqPColor(c);
      break;
    case kCurveLabels:
      setLabelColor(c);
      break;
    default:
      break;
  }
}

bool TLeqGrafik::setLeqKurzDash(Qt::PenStyle s) {
  const bool changed = leqKurzDash_ != s;
  leqKurzDash_ = s;
  return changed;
}

bool TLeqGrafik::setPeakDash(Qt::PenStyle s) {
  const bool changed = peakDash_ != s;
  peakDash_ = s;
  return changed;
}

QColor TLeqGrafik::CurveColour(int id) const {
  return QColorFromWinColour(GetColorById(id));
}

TDatenSnapshot TLeqGrafik::SnapshotFor(const TDaten& data) {
  // Every block: the curves restart where one ended.
  return data.Snapshot();
}

bool TLeqGrafik::Draw(QPainter& painter, const QRectF& target, TDaten& data,
                      const LeqGraphView& view) {
  const TDatenSnapshot snap = SnapshotFor(data);
  if ((snap.header.GRANGE & 255) <= 20) data.SetGraRange(80);
  return Draw(painter, target, snap, view);
}

bool TLeqGrafik::DrawShort(QPainter& painter, const QRectF& target, TDaten& data,
                           const QColor& frame, bool useAnt, bool drawMark, int langId) {
  LeqGraphView v;
  v.style = GraphStyle::Window;
  v.showLeq = showLeq_;
  v.showLeqK = showLeqk_;
  v.showLeqP = showLeqP_;
  v.showPeak = showPeak_;
  v.highSpeed = true;
  v.frame = frame;
  v.useAnt = useAnt;
  v.drawMark = drawMark;
  v.langId = langId;
  return Draw(painter, target, data, v);
}

GraphLayout TLeqGrafik::LayoutFor(const QRectF& target, const TDatenSnapshot& data,
                                  const LeqGraphView& view, QPainter* painter) {
  const bool window = view.style == GraphStyle::Window;
  QPaintDevice* device = painter ? painter->device() : nullptr;
  const QFont font = LabelFont(view.style);
  const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
  GraphRequest r;
  r.style = view.style;
  r.left = target.left();
  r.top = target.top();
  r.width = target.width();
  r.height = target.height();
  // Whole pixels, so that the plot's edges and grid stay crisp.
  if (window) {
    r.marginLeft = std::ceil(fm.horizontalAdvance(QStringLiteral("140 dB"))) + 1;
    r.marginTop = std::ceil(fm.height()) + 1;
  } else if (view.style == GraphStyle::Print) {
    r.marginLeft = std::ceil(fm.horizontalAdvance(QStringLiteral("140")) + 0.5 * fm.height());
    r.lineHeight = std::ceil(fm.height());
    r.spanFirst = view.spanFirst;
    r.spanValues = view.spanValues;
    r.limitText = view.limitText;
  } else {
    r.marginLeft = std::ceil(fm.horizontalAdvance(QStringLiteral("140dB"))) + 1;
  }
  r.drawAll = view.drawAll;
  r.useAnt = view.useAnt;
  r.drawMark = view.drawMark;
  r.showLeq = view.showLeq;
  r.showLeqK = view.showLeqK;
  r.showLeqP = view.showLeqP;
  r.showPeak = view.showPeak;
  r.runningLeqLimit = view.runningLeqLimit;
  r.langId = view.langId;
  r.scale = PaintScale(device);
  r.textWidth = [fm](const std::string& s) {
    return fm.horizontalAdvance(QString::fromStdString(s));
  };
  return model_.Layout(data, r);
}

bool TLeqGrafik::Draw(QPainter& painter, const QRectF& target, const TDatenSnapshot& data,
                      const LeqGraphView& view) {
  if (!painter.isActive() || !(target.width() > 0) || !(target.height() > 0)) return false;
  const bool window = view.style == GraphStyle::Window;
  std::optional<BusyFlag> busy;
  if (!window) {
    busy.emplace(oneDraw_);
    if (!busy->Got()) return false;
  }
  // A drawing that fails (no memory for the curves) draws nothing more and
  // says so; the caller decides whether to tell the operator.
  try {
    const GraphLayout L = LayoutFor(target, data, view, &painter);
    if (!L.ok) return false;
    if (window) ++eli_;
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    Paint(painter, L, view);
    painter.restore();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLeqGrafik::DrawBuffered(QPainter& painter, const QRectF& target, TDaten& data,
                              const LeqGraphView& view) {
  if (!painter.isActive() || !(target.width() > 50) || !(target.height() > 0)) return false;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage img(QSize(static_cast<int>(std::ceil(target.width() * ratio)),
                   static_cast<int>(std::ceil(target.height() * ratio))),
             QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return false;
  img.setDevicePixelRatio(ratio);
  img.fill(Qt::transparent);
  bool drawn = false;
  {
    QPainter p(&img);
    drawn = Draw(p, QRectF(0, 0, target.width(), target.height()), data, view);
  }
  if (drawn) painter.drawImage(target.topLeft(), img);
  return drawn;
}

void TLeqGrafik::Paint(QPainter& p, const GraphLayout& L, const LeqGraphView& view) {
  const bool window = L.style == GraphStyle::Window;
  const bool print = L.style == GraphStyle::Print;
  const double scale = PaintScale(p.device());
  const QRectF target(L.targetLeft, L.targetTop, L.targetWidth, L.targetHeight);
  const QColor back = QColorFromWinColour(cBack_);
  const QColor label = QColorFromWinColour(cLabel_);
  const double right = L.plotLeft + L.plotWidth;
  const bool smooth = window || !view.highSpeed;
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, smooth);

  QPen gridPen(QColorFromWinColour(cGrid_));
  gridPen.setStyle(Qt::DotLine);
  gridPen.setWidthF(window ? 1.0 : scale);
  // Background and frame.
  if (window) {
    p.fillRect(target, back);
    QPen framePen(view.frame);
    framePen.setWidth(1);
    p.setPen(framePen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(target.adjusted(0, 0, -1, -1));
  } else if (print) {
    if ((cBack_ & 0xFFFFFF) != 0xFFFFFF) p.fillRect(target, back);
    QPen framePen(label);
    framePen.setWidthF(scale);
    p.setPen(framePen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(L.plotLeft, L.plotTop), QPointF(right, L.plotBottom)));
  } else if ((cBack_ & 0xFFFFFF) == 0xFFFFFF) {
    p.setPen(gridPen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(target.adjusted(0, 0, -1, -1));
  } else {
    p.fillRect(target, back);
  }

  // Limit bands behind everything else.
  if (L.bands) {
    p.fillRect(QRectF(QPointF(L.plotLeft, L.peakBandTop), QPointF(right, L.peakBandBottom)),
               kBandRed);
    p.fillRect(QRectF(QPointF(L.plotLeft, L.leqBandTop), QPointF(right, L.leqBandBottom)),
               kBandAmber);
  }

  // Horizontal grid and its dB labels.
  p.setFont(LabelFont(L.style));
  const QFontMetricsF fm(p.font(), p.device());
  for (const GraphGridLine& g : L.grid) {
    p.setPen(gridPen);
    p.drawLine(QPointF(L.plotLeft, g.y), QPointF(right, g.y));
    const QString text = QString::fromStdString(g.label);
    const double w = fm.horizontalAdvance(text);
    const double gap = print ? 0.3 * fm.height() : 1.0;
    const QRectF box(L.plotLeft - gap - w, g.y - fm.height() / 2, w, fm.height());
    p.setPen(label);
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // Time axis.
  for (const GraphTimeLabel& t : L.timeLabels) {
    p.setPen(gridPen);
    if (window || print)
      p.drawLine(QPointF(t.x, L.plotTop), QPointF(t.x, L.plotBottom));
    else
      p.drawLine(QPointF(t.x, L.plotBottom), QPointF(t.x, L.plotTop + 12 * scale));
    if (!t.textShown) continue;
    const QString text = QString::fromStdString(t.text);
    const double w = fm.horizontalAdvance(text);
    const double top = window ? L.targetTop + 1 : print ? L.timeLabelTop : L.plotTop + 5 * scale;
    p.setPen(label);
    p.drawText(QRectF(t.x - w / 2, top, w, fm.height()), Qt::AlignCenter, text);
  }

  // The Leq limit line.
  if (L.leqLine) {
    QPen pen(window ? kBandAmber : print ? kPrintLimitLine : kLimitLine);
    pen.setWidthF(window ? 1.0 : print ? 1.5 * scale : scale);
    p.setPen(pen);
    p.drawLine(QPointF(L.plotLeft, L.leqLineY), QPointF(right, L.leqLineY));
  }

  // Curves, the long-term Leq last. Pixels (an image, the screen) take the
  // fast path for dense curves; printers, PDF and pictures get strokes.
  const int devType = p.device() ? p.device()->devType() : 0;
  const bool raster =
      devType == QInternal::Image || devType == QInternal::Pixmap || devType == QInternal::Widget;
  p.setRenderHint(QPainter::Antialiasing, smooth);
  const double width = std::max(1, TraceWidth_) * (window ? 1.0 : scale);
  for (const GraphCurve& c : L.curves) {
    if (c.points.empty()) continue;
    QPen pen(CurveColour(c.id));
    pen.setWidthF(width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    if (!window && c.id == kCurveLeqKurz) pen.setStyle(leqKurzDash_);
    if (!window && c.id == kCurvePeak) pen.setStyle(peakDash_);
    if (c.points.size() == 1) {
      if (!window) {
        const QPointF pt(c.points[0].x, c.points[0].y);
        p.fillRect(QRectF(pt.x() - width / 2, pt.y() - width / 2, width, width), CurveColour(c.id));
      }
      continue;
    }
    DrawCurve(p, c, pen, raster);
  }
  p.setRenderHint(QPainter::Antialiasing, false);

  if (print) {
    // The limit's value over its line, on white so no curve hides it.
    if (!L.limitLabel.text.empty()) {
      const QString text = QString::fromStdString(L.limitLabel.text);
      const double w = fm.horizontalAdvance(text);
      const QRectF box(L.limitLabel.x - w, L.limitLabel.y - fm.ascent(), w, fm.height());
      p.fillRect(box.adjusted(-2 * scale, 0, 2 * scale, 0), QColor(255, 255, 255, 220));
      p.setPen(kPrintLimitLine);
      p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
    p.setPen(label);
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    const QFontMetricsF bm(bold, p.device());
    const QString time = QString::fromStdString(L.timeTitle.text);
    const double tw = bm.horizontalAdvance(time);
    p.drawText(QRectF(L.timeTitle.x - tw / 2, L.timeTitle.y, tw, bm.height()), Qt::AlignCenter,
               time);
    const QString level = QString::fromStdString(L.levelTitle.text);
    const double lw = bm.horizontalAdvance(level);
    p.save();
    p.translate(L.levelTitle.x, L.levelTitle.y);
    p.rotate(-90);
    p.drawText(QRectF(-lw / 2, -bm.height() / 2, lw, bm.height()), Qt::AlignCenter, level);
    p.restore();
    p.setFont(LabelFont(L.style));
  }

  // Legend.
  for (const GraphLegendItem& it : L.legend) {
    const QColor c = CurveColour(it.id);
    QPen pen(c);
    pen.setWidthF(width);
    // The sample line dashed as its curve, or black curves cannot be told apart.
    if (!window && it.id == kCurveLeqKurz) pen.setStyle(leqKurzDash_);
    if (!window && it.id == kCurvePeak) pen.setStyle(peakDash_);
    p.setPen(pen);
    p.drawLine(QPointF(it.lineX, it.lineY), QPointF(it.lineX + 30 * scale, it.lineY));
    const QString text = QString::fromStdString(it.text);
    p.setPen(c);
    p.drawText(
        QRectF(it.textX, it.lineY - fm.height() / 2, fm.horizontalAdvance(text) + 2, fm.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

}  // namespace sv
