#include "app/ui/display/TMeterBox.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>

#include "app/ui/SvDrawing.h"

namespace sv {
namespace {

QColor LightColour(SegmentLight l) {
  switch (l) {
    case SegmentLight::Red:
      return QColor(255, 0, 0);
    case SegmentLight::Yellow:
      return QColor(255, 255, 0);
    default:
      return QColor(0, 255, 0);
  }
}

}  // namespace

TMeterBox::TMeterBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(QStringLiteral("pbVU"));
}

double TMeterBox::Scale() const {
  return PaintScale(this);
}

void TMeterBox::SetStyle(const DisplayStyle& style) {
  style_ = style;
  update();
}

void TMeterBox::SetLevels(const MeterState& m, const PeakPanelsState& peaks, int decimals,
                          const FormatSettings& fs) {
  if (clip_.Update(LinearToDbfs(std::max(m.peak1, m.peak2)))) emit clipped();
  // A level that moves within one segment changes nothing on screen.
  if (!SameMeterLights(m, meters_)) {
    meters_ = m;
    const PeakPanelGeometry g = ComputePeakPanels(width(), height(), Scale());
    update(QRect(0, 0, g.cleared.x, height()));
  }
  if (paints_++ % 4 == 0) ShowPeakC(peaks, decimals, fs);
}

void TMeterBox::ShowPeakC(const PeakPanelsState& pk, int decimals, const FormatSettings& fs) {
  std::array<Panel, 3> next{};
  if (decimals != decimals_) {
    decimals_ = decimals;
    update();
  }
  const CurrentPeakText cur = FormatCurrentPeak(pk.currentPeak, pk.peakHeadroom, lastPeakDb_,
                                                decimals, fs.decimalSeparator);
  next[0].value = QString::fromStdString(cur.text);
  next[0].caption = QString::fromStdString(pk.currentCaption);
  // "---" and "CAL" are judged by nothing: neutral.
  next[0].colorClass =
      cur.db > 0 ? PeakColorClass(cur.db, decimals, pk.realPeakWarn, pk.realPeakLimit) : -1;
  auto stored = [&](Panel& panel, double db, TDateTime at) {
    panel.value = QString::fromStdString(FormatDisplayNumber(db, decimals, fs.decimalSeparator));
    panel.caption = QString::fromStdString(FormatDateTime(at, fs));
    panel.colorClass = PeakColorClass(db, decimals, pk.realPeakWarn, pk.realPeakLimit);
  };
  if (pk.intervalPanel) stored(next[1], pk.intervalPeakDb, pk.intervalPeakTime);
  if (pk.runPanel) stored(next[2], pk.runPeakDb, pk.runPeakTime);
  const PeakPanelGeometry g = ComputePeakPanels(width(), height(), Scale());
  for (std::size_t i = 0; i < 3; ++i) {
    if (next[i] == panels_[i]) continue;
    panels_[i] = next[i];
    update(ToQRect(g.panels[i]).adjusted(-1, -1, 1, 1));
  }
}

void TMeterBox::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = ToQColor(style_.colors.background);
  const QColor text = ToQColor(style_.colors.text);
  p.fillRect(e->rect(), bg);
  const double scale = Scale();
  const MeterGeometry g = ComputeMeterGeometry(width(), Scaled(MainLayoutSizes::kVuInfo, scale),
                                               scale, meters_.twoInputs, meters_.refRight);
  const PeakPanelGeometry pg = ComputePeakPanels(width(), height(), scale);
  if (e->rect().left() < pg.cleared.x) {
    const std::array<double, 2> peaks{meters_.peak1, meters_.peak2};
    const std::array<double, 2> rms{meters_.rms1, meters_.rms2};
    for (int b = 0; b < g.barCount; ++b) {
      const auto lights = MeterSegments(LinearToDbfs(peaks[static_cast<std::size_t>(b)]),
                                        LinearToDbfs(rms[static_cast<std::size_t>(b)]));
      const IRect& bar = g.bars[static_cast<std::size_t>(b)];
      for (int i = 0; i < kMeterSegments; ++i) {
        const SegmentLight l = lights[static_cast<std::size_t>(i)];
        if (l == SegmentLight::Off) continue;
        p.fillRect(QRect(bar.x, g.firstSegment + i * g.segmentPitch, bar.w, g.segmentHeight),
                   LightColour(l));
      }
    }
    QFont f(style_.family);
    f.setPointSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(text);
    // The scale is laid out once per font: the meters repaint 20 times a
    // second and shaping the same labels again each time is what costs.
    if (labelFamily_ != style_.family || labels_[0].text().isEmpty()) {
      labelFamily_ = style_.family;
      for (int i = 0; i < kMeterSegments; i += 2) {
        QStaticText& t = labels_[static_cast<std::size_t>(i / 2)];
        t.setText(QString::fromLatin1(MeterLabel(i)));
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), f);
      }
    }
    for (int i = 0; i < kMeterSegments; i += 2) {
      const QStaticText& t = labels_[static_cast<std::size_t>(i / 2)];
      const int y = g.firstSegment + i * g.segmentPitch + g.segmentHeight / 2;
      p.drawStaticText(QPointF(g.labelX, y - t.size().height() / 2.0), t);
    }
  }
  PaintPanels(p);
}

void TMeterBox::PaintPanels(QPainter& p) {
  const PeakPanelGeometry g = ComputePeakPanels(width(), height(), Scale());
  QFont valueFont(style_.family);
  valueFont.setPointSize(PeakPanelFontPoints(decimals_));
  valueFont.setBold(true);
  QFont captionFont(style_.family);
  captionFont.setPointSize(7);
  for (std::size_t i = 0; i < 3; ++i) {
    const Panel& panel = panels_[i];
    if (panel.colorClass == 0) continue;
    const QRect r = ToQRect(g.panels[i]);
    const FieldPaint colours = FieldColors(std::max(0, panel.colorClass), style_.isDay);
    p.fillRect(r, ToQColor(colours.fill));
    if (style_.umrandung) DrawFrame(p, r, ToQColor(style_.colors.frame));
    const QFontMetricsF fm(valueFont);
    const int top = PeakValueTop(g.panels[i], static_cast<int>(fm.height()));
    p.setFont(valueFont);
    p.setPen(ToQColor(colours.digits));
    p.drawText(QRect(r.x(), top, r.width(), static_cast<int>(std::ceil(fm.height()))),
               Qt::AlignHCenter | Qt::AlignTop, panel.value);
    p.setFont(captionFont);
    p.setPen(ToQColor(style_.colors.text));
    p.drawText(r.adjusted(2, 0, -2, -2), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
               panel.caption);
  }
}

void TMeterBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const PeakPanelGeometry g = ComputePeakPanels(width(), height(), Scale());
  const QPoint at = e->position().toPoint();
  for (int i = 1; i < 3; ++i)
    if (g.panels[static_cast<std::size_t>(i)].Contains(at.x(), at.y()))
      emit peakPanelClicked(i - 1);
}

}  // namespace sv
