#include "app/ui/display/TMeterBox.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStaticText>

#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "platform/CommandCodes.h"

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

QPolygonF Polygon(const std::vector<NoisePoint>& points) {
  QPolygonF poly;
  for (const NoisePoint& pt : points) poly.append(QPointF(pt.x, pt.y));
  return poly;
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
  // The noise control answers its mouse at once, not at the fourth paint.
  if (paints_++ % 4 == 0 || peaks.noiseControl != noiseControl_ ||
      (peaks.noiseControl && !(peaks.noise == noise_)))
    ShowPeakC(peaks, decimals, fs);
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
  // During the loudest-point search the noise control stands in place of
  // panels 2 and 3.
  if (pk.intervalPanel && !pk.noiseControl) stored(next[1], pk.intervalPeakDb, pk.intervalPeakTime);
  if (pk.runPanel && !pk.noiseControl) stored(next[2], pk.runPeakDb, pk.runPeakTime);
  if (pk.noiseControl != noiseControl_ || (pk.noiseControl && !(pk.noise == noise_))) {
    noiseControl_ = pk.noiseControl;
    noise_ = pk.noise;
    update(ToQRect(NoiseGeometry().area).adjusted(-2, -2, 2, 2));
  }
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
  PaintPanels(p, e->region());
  if (noiseControl_ && e->region().intersects(ToQRect(NoiseGeometry().area).adjusted(-2, -2, 2, 2)))
    PaintNoiseControl(p);
}

NoiseControlGeometry TMeterBox::NoiseGeometry() const {
  return ComputeNoiseControl(width(), height(), Scale());
}

void TMeterBox::PaintNoiseControl(QPainter& p) {
  const NoiseControlGeometry g = NoiseGeometry();
  const NoiseControlShapes s = ComputeNoiseShapes(g, noise_.levelDb, noise_.running);
  const QColor text = ToQColor(style_.colors.text);
  const QColor bg = ToQColor(style_.colors.background);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (style_.umrandung) DrawFrame(p, ToQRect(g.area), ToQColor(style_.colors.frame));
  QFont f(style_.family);
  f.setPointSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(text);
  p.drawText(ToQRect(g.caption), Qt::AlignCenter, RowText(21));

  QPen pen(text, kNoiseStroke);
  pen.setJoinStyle(Qt::RoundJoin);
  // The switch: straight edges, round ends; filled while the noise plays.
  const QRectF sw = QRectF(ToQRect(g.toggle));
  QPainterPath outline;
  outline.addRoundedRect(sw, sw.height() / 2, sw.height() / 2);
  p.setPen(pen);
  p.setBrush(s.running ? QBrush(text) : QBrush(Qt::NoBrush));
  p.drawPath(outline);
  p.setPen(Qt::NoPen);
  p.setBrush(s.running ? bg : text);
  p.drawEllipse(QPointF(s.knob.x, s.knob.y), s.knobRadius, s.knobRadius);

  // The ramp, filled up to the level.
  p.setBrush(text);
  if (!s.rampFill.empty()) p.drawPolygon(Polygon(s.rampFill));
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(Polygon({s.rampOutline.begin(), s.rampOutline.end()}));

  // The arrow box.
  p.drawRect(QRectF(ToQRect(g.arrows)));
  p.setPen(Qt::NoPen);
  p.setBrush(text);
  if (!s.leftArrow.empty()) p.drawPolygon(Polygon(s.leftArrow));
  if (!s.rightArrow.empty()) p.drawPolygon(Polygon(s.rightArrow));
  p.restore();
}

void TMeterBox::PaintPanels(QPainter& p, const QRegion& region) {
  // The bars repaint up to 20 times a second and the panels' text is what
  // costs: a panel outside the update region stays as it is on screen.
  const PeakPanelGeometry g = ComputePeakPanels(width(), height(), Scale());
  std::array<bool, 3> touched{};
  for (std::size_t i = 0; i < 3; ++i)
    touched[i] = panels_[i].colorClass != 0 &&
                 region.intersects(ToQRect(g.panels[i]).adjusted(-1, -1, 1, 1));
  if (!touched[0] && !touched[1] && !touched[2]) return;
  QFont valueFont(style_.family);
  valueFont.setPointSize(PeakPanelFontPoints(decimals_));
  valueFont.setBold(true);
  QFont captionFont(style_.family);
  captionFont.setPointSize(7);
  for (std::size_t i = 0; i < 3; ++i) {
    const Panel& panel = panels_[i];
    if (!touched[i]) continue;
    ++panelPaints_[i];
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

void TMeterBox::NoiseMouseEvent(NoiseMouse event, const QPoint& at) {
  const NoiseRequest r = NoiseControlMouse(NoiseGeometry(), event, at.x(), at.y(), noise_);
  // What was asked for counts as done until the session says otherwise, so
  // a drag does not ask twice before the command is handled.
  if (r.toggle) {
    noise_.running = *r.toggle;
    emit noiseCommand(kCmdPinkNoise, *r.toggle ? 1 : 0);
    emit noiseCommand(kCmdLiveValues, 7);
  }
  if (r.level) {
    noise_.levelDb = *r.level;
    emit noiseCommand(kCmdPinkNoiseLevel, *r.level);
  }
  if (r.toggle || r.level) update(ToQRect(NoiseGeometry().area).adjusted(-2, -2, 2, 2));
}

void TMeterBox::mouseMoveEvent(QMouseEvent* e) {
  if (noiseControl_ && (e->buttons() & Qt::LeftButton))
    NoiseMouseEvent(NoiseMouse::Move, e->position().toPoint());
}

void TMeterBox::mouseReleaseEvent(QMouseEvent* e) {
  if (noiseControl_ && e->button() == Qt::LeftButton)
    NoiseMouseEvent(NoiseMouse::Release, e->position().toPoint());
}

QMenu* TMeterBox::NoiseMenu() {
  if (!noiseControl_) return nullptr;
  if (!popVol_) {
    popVol_ = new QMenu(this);
    popVol_->setObjectName(QStringLiteral("popVol"));
    for (int level : kNoiseMenuLevels) {
      QAction* a = popVol_->addAction(QStringLiteral("%1 dB").arg(level));
      connect(a, &QAction::triggered, this, [this, level] {
        if (const auto chosen = ChooseNoiseLevel(level, noise_.levelDb)) {
          noise_.levelDb = *chosen;
          emit noiseCommand(kCmdPinkNoiseLevel, *chosen);
        }
      });
    }
  }
  return popVol_;
}

void TMeterBox::contextMenuEvent(QContextMenuEvent* e) {
  if (QMenu* m = NoiseMenu()) m->popup(e->globalPos());
}

void TMeterBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (noiseControl_) {
    NoiseMouseEvent(NoiseMouse::Press, e->position().toPoint());
    return;
  }
  const PeakPanelGeometry g = ComputePeakPanels(width(), height(), Scale());
  const QPoint at = e->position().toPoint();
  for (int i = 1; i < 3; ++i)
    if (g.panels[static_cast<std::size_t>(i)].Contains(at.x(), at.y()))
      emit peakPanelClicked(i - 1);
}

}  // namespace sv
