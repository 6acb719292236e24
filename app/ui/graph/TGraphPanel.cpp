#include "app/ui/graph/TGraphPanel.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/core/MeasurementSession.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "data/TDaten.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "texts/LangText.h"

namespace sv {

namespace {

constexpr int kGraphTimerMs = 50;
constexpr int kIdleRedrawTicks = 6;
// An idle refresh that found nothing changed still draws after this many
// (about 6 s), so that a change none of the inputs names shows anyway.
constexpr int kIdleBackstopTicks = 20;
constexpr int kLockEndMs = 300;

GraphKey ToGraphKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Space:
      return GraphKey::Space;
    case Qt::Key_Left:
      return GraphKey::Left;
    case Qt::Key_Right:
      return GraphKey::Right;
    case Qt::Key_D:
      return GraphKey::D;
    case Qt::Key_E:
      return GraphKey::E;
    default:
      return GraphKey::Other;
  }
}

unsigned ToModifiers(Qt::KeyboardModifiers m) {
  unsigned out = kModNone;
  if (m & Qt::ShiftModifier) out |= kModShift;
  if (m & Qt::ControlModifier) out |= kModCtrl;
  if (m & Qt::AltModifier) out |= kModAlt;
  return out;
}

// The curve switches in the menu's order: Leq, short-term Leq, peak, Leq
// percentage.
bool& CurveFlag(ProgramSettings& o, int i) {
  switch (i) {
    case 0:
      return o.dLeq;
    case 1:
      return o.dLeqK;
    case 2:
      return o.dPeak;
    default:
      return o.dLeqP;
  }
}

int Scaled(int px, const QWidget* w) {
  return static_cast<int>(std::lround(px * PaintScale(w)));
}

}  // namespace

// --- TGraphButton ------------------------------------------------------------

TGraphButton::TGraphButton(GraphButton kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(QStringLiteral("pbGraph%1").arg(static_cast<int>(kind)));
  static constexpr const char* kNames[] = {"pbStart",     "pbJumpLeft", "pbGoLeft", "pbGoRight",
                                           "pbJumpRight", "pbGoEnd",    "pbBlock"};
  setObjectName(QLatin1String(kNames[static_cast<int>(kind)]));
  const int side = Scaled(32, this);
  setFixedSize(side, side);
}

void TGraphButton::SetTag(int tag) {
  if (tag_ == tag) return;
  tag_ = tag;
  update();
}

void TGraphButton::SetColours(const QColor& background, const QColor& text) {
  background_ = background;
  text_ = text;
  update();
}

void TGraphButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  DrawOctagon(p, rect(), text_, tag_ > 0);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(text_);
  const QRectF r =
      QRectF(rect()).adjusted(width() * 0.28, height() * 0.3, -width() * 0.28, -height() * 0.3);
  const double cy = r.center().y();
  // A triangle pointing left or right with its tip at x.
  auto arrow = [&](double tip, double w, bool right) {
    QPainterPath path;
    path.moveTo(tip, cy);
    path.lineTo(right ? tip - w : tip + w, r.top());
    path.lineTo(right ? tip - w : tip + w, r.bottom());
    path.closeSubpath();
    p.drawPath(path);
  };
  auto bar = [&](double x) { p.drawRect(QRectF(x, r.top(), r.width() * 0.14, r.height())); };
  const double w = r.width();
  switch (kind_) {
    case GraphButton::Start:
      bar(r.left());
      arrow(r.left() + w * 0.2, w * 0.8, false);
      break;
    case GraphButton::JumpLeft:
      arrow(r.left(), w * 0.5, false);
      arrow(r.left() + w * 0.5, w * 0.5, false);
      break;
    case GraphButton::GoLeft:
      arrow(r.left() + w * 0.2, w * 0.6, false);
      break;
    case GraphButton::GoRight:
      arrow(r.right() - w * 0.2, w * 0.6, true);
      break;
    case GraphButton::JumpRight:
      arrow(r.right(), w * 0.5, true);
      arrow(r.right() - w * 0.5, w * 0.5, true);
      break;
    case GraphButton::GoEnd:
      arrow(r.right() - w * 0.2, w * 0.8, true);
      bar(r.right() - w * 0.14);
      break;
    case GraphButton::Block: {
      // An interval between two brackets.
      QPen pen(text_, std::max(1.5, width() / 16.0));
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
      p.drawLine(QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()));
      p.drawLine(QPointF(r.left(), cy), QPointF(r.right(), cy));
      break;
    }
  }
  if (tag_ == 2 && (kind_ == GraphButton::GoEnd || kind_ == GraphButton::Block)) {
    // The extra mark: a dot under the symbol.
    p.setPen(Qt::NoPen);
    p.setBrush(text_);
    const double d = std::max(3.0, width() / 9.0);
    p.drawEllipse(QPointF(width() / 2.0, r.bottom() + (height() - r.bottom()) / 2.5), d / 2, d / 2);
  }
}

void TGraphButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit pressed();
}

void TGraphButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit released(rect().contains(e->position().toPoint()));
}

// --- TGraphBox ---------------------------------------------------------------

TGraphBox::TGraphBox(TGraphPanel& panel) : QWidget(&panel), panel_(panel) {
  setObjectName(QStringLiteral("pbGrafik"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void TGraphBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  panel_.PaintBox(p, rect());
}

void TGraphBox::resizeEvent(QResizeEvent*) {
  panel_.ResizeBitmap(size());
}

void TGraphBox::mousePressEvent(QMouseEvent* e) {
  panel_.BoxClicked(e->position().toPoint(), e->button(), e->globalPosition().toPoint());
}

// --- TGraphPanel -------------------------------------------------------------

TGraphPanel::TGraphPanel(QWidget* parent) : QWidget(parent), controls_(hDraw_.Model()) {
  setObjectName(QStringLiteral("pGraph"));
  drawFailure_ = [](const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Sv-Error"), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  };
  chooseColour_ = [this](const QColor& current) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(current, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  box_ = new TGraphBox(*this);
  column->addWidget(box_, 1);
  bottomRow_ = new QHBoxLayout();
  bottomRow_->setContentsMargins(0, 2, 2, 2);
  bottomRow_->setSpacing(2);
  readOutSlot_ = new QWidget(this);
  readOutSlot_->setObjectName(QStringLiteral("pbUnterDisplaySlot"));
  bottomRow_->addWidget(readOutSlot_, 1);
  for (GraphButton b : kGraphButtonOrder) {
    auto* button = new TGraphButton(b, this);
    buttons_[static_cast<std::size_t>(b)] = button;
    bottomRow_->addWidget(button);
    connect(button, &TGraphButton::pressed, this, [this, b] {
      if (b == GraphButton::GoEnd) {
        Apply(controls_.GoEndDown());
      } else if (b == GraphButton::Block) {
        Apply(controls_.BlockDown());
      } else {
        Apply(controls_.Press(b));
      }
      UpdateButtons();
    });
    connect(button, &TGraphButton::released, this, [this, b](bool inside) {
      if (b == GraphButton::GoEnd) {
        Apply(controls_.GoEndUp());
      } else if (!inside) {
        Apply(controls_.CancelPress(b));  // released outside: no click
      } else if (b == GraphButton::Block) {
        Apply(controls_.BlockClick());
      } else {
        Apply(controls_.Click(b, GraphWidth()));
      }
      UpdateButtons();
    });
  }
  column->addLayout(bottomRow_);
  pamGrafik_ = new QMenu(this);
  pamGrafik_->setObjectName(QStringLiteral("pamGrafik"));
  connect(pamGrafik_, &QMenu::aboutToShow, this, &TGraphPanel::FillMenu);

  // The timer's only work is the idle refresh at every sixth 50-ms tick: it
  // wakes at that sixth tick alone, so that a running or idle window is not
  // woken twenty times a second for nothing.
  graphTimer_ = new QTimer(this);
  graphTimer_->setInterval(kGraphTimerMs * kIdleRedrawTicks);
  connect(graphTimer_, &QTimer::timeout, this, [this] {
    if (!Running()) RequestRedraw(true);
  });
  tLockEnd_ = new QTimer(this);
  tLockEnd_->setSingleShot(true);
  tLockEnd_->setInterval(kLockEndMs);
  connect(tLockEnd_, &QTimer::timeout, this, [this] {
    Apply(controls_.GoEndTimer());
    UpdateButtons();
  });
  setMinimumHeight(Scaled(120, this));
  UpdateButtons();
  ApplyLanguage();
  qApp->installEventFilter(this);
}

TGraphPanel::~TGraphPanel() {
  if (qApp) qApp->removeEventFilter(this);
}

void TGraphPanel::Attach(Sources sources) {
  src_ = std::move(sources);
  ApplySettingsToRenderer();
  graphTimer_->start();
  RequestRedraw();
}

void TGraphPanel::Attach(MeasurementSession& session) {
  Sources s;
  s.anzeige = &session.AnzeigeDaten();
  s.prot = &session.protDaten();
  s.setup = &session.SetupData();
  s.settings = &session.Settings();
  s.running = [&session] { return session.MeasurementRunning(); };
  s.loudestPointSearch = [&session] { return session.IsFindPeak(); };
  s.resetRmsPeak = [&session] { session.Werte().ResetRMSPeak(); };
  Attach(std::move(s));
}

void TGraphPanel::ApplySettingsToRenderer() {
  if (!src_.settings) return;
  const ProgramSettings& o = *src_.settings;
  hDraw_.setLabelColor(o.colLabel);
  hDraw_.setPeakColor(o.colPeak);
  hDraw_.setLeqKurzColor(o.colLeqKurz);
  hDraw_.setLeqColor(o.colLeq);
  hDraw_.setLeqPColor(o.colLeqP);
  hDraw_.setWidth(o.lineWidth);
}

bool TGraphPanel::Running() const {
  return src_.running && src_.running();
}

TGraphButton* TGraphPanel::Button(GraphButton b) const {
  return buttons_[static_cast<std::size_t>(b)];
}

int TGraphPanel::GraphWidth() const {
  std::lock_guard lock(muBmG_);
  return static_cast<int>(graphRect_.width());
}

QImage TGraphPanel::Bitmap() const {
  std::lock_guard lock(muBmG_);
  return bmGrafik_.copy();
}

void TGraphPanel::SetLayoutColours(const QColor& background, const QColor& text) {
  background_ = background;
  text_ = text;
  hDraw_.setBackgroundColor(background.red() | background.green() << 8 | background.blue() << 16);
  for (TGraphButton* b : buttons_) b->SetColours(background, text);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, background);
  setPalette(pal);
  setAutoFillBackground(true);
  RequestRedraw();
}

void TGraphPanel::SetDayLayout(bool isDay) {
  if (isDay)
    SetLayoutColours(QColor(205, 208, 225), QColor(51, 0, 153));
  else
    SetLayoutColours(QColor(0, 0, 128), QColor(192, 192, 192));
}

void TGraphPanel::SetStripWidth(int width) {
  stripWidth_ = std::max(0, width);
  // The read-out starts under the plot, as the bitmap does.
  bottomRow_->setContentsMargins(stripWidth_, 2, 2, 2);
  ResizeBitmap(box_->size());
}

void TGraphPanel::SetReadOut(QWidget* readOut) {
  if (!readOut || readOut == readOutSlot_) return;
  delete bottomRow_->replaceWidget(readOutSlot_, readOut);
  if (readOutSlot_->objectName() == QLatin1String("pbUnterDisplaySlot"))
    readOutSlot_->deleteLater();
  readOutSlot_ = readOut;
  readOut->show();
  bottomRow_->setStretchFactor(readOut, 1);
}

void TGraphPanel::ApplyLanguage() {
  for (TGraphButton* b : buttons_)
    b->setToolTip(RowText(GraphButtonHintRow(b->Kind(), controls_.Following())));
}

void TGraphPanel::RequestRedraw(bool idle) {
  emit redrawAsked(idle);
  Redraw(idle);
}

void TGraphPanel::RepaintBox() {
  box_->update();
}

void TGraphPanel::RestartTimer() {
  graphTimer_->start();
}

void TGraphPanel::FollowRunState() {
  const bool running = Running();
  if (running && !wasRunning_) {
    // A run starts: follow it; its Leq limit scales the percentage curve.
    controls_.RunStarted();
    if (src_.setup) runLeqLimit_ = src_.setup->GetMaxLEQ();
  } else if (!running && wasRunning_) {
    controls_.RunEnded();
  }
  wasRunning_ = running;
  // The interval button only for a fixed raster (never for the run-wide Leq).
  const TDaten* rules = src_.setup ? src_.setup : src_.prot;
  Apply(controls_.SetBlockVisible(running && rules && rules->GetIsInterval()));
  UpdateButtons();
}

TGraphPanel::IdleInputs TGraphPanel::CurrentIdleInputs(TDateTime now,
                                                       const LeqGraphView& v) const {
  IdleInputs in;
  const TDaten& d = *src_.anzeige;
  in.values = d.GetWerteAnzahl();
  in.blocks = d.GetNumBlocks();
  in.maxLeq = d.GetMaxLEQ();
  in.warnLeq = d.GetWarnLEQ();
  // The present's place on the time axis of the last drawing.
  in.nowX = hDraw_.getXPos(now);
  {
    std::lock_guard lock(muBmG_);
    in.size = bmGrafik_.size();
  }
  in.showLeq = v.showLeq;
  in.showLeqK = v.showLeqK;
  in.showPeak = v.showPeak;
  in.showLeqP = v.showLeqP;
  in.drawMark = v.drawMark;
  in.highSpeed = v.highSpeed;
  in.following = v.useAnt;
  in.frame = v.frame.rgb();
  in.langId = v.langId;
  if (src_.settings) {
    const ProgramSettings& o = *src_.settings;
    in.colours = {static_cast<std::uint32_t>(o.colLabel), static_cast<std::uint32_t>(o.colPeak),
                  static_cast<std::uint32_t>(o.colLeqKurz), static_cast<std::uint32_t>(o.colLeq),
                  static_cast<std::uint32_t>(o.colLeqP)};
    in.lineWidth = o.lineWidth;
  }
  return in;
}

void TGraphPanel::Redraw(bool idleRefresh) {
  const bool running = Running();
  if (running != wasRunning_) FollowRunState();
  if (!src_.anzeige) return;
  const TDateTime now = Now();
  if (running && src_.prot) runLeqLimit_ = src_.prot->GetMaxLEQ();
  LeqGraphView v;
  v.style = GraphStyle::Window;
  if (src_.settings) {
    const ProgramSettings& o = *src_.settings;
    v.showLeq = o.dLeq;
    v.showLeqK = o.dLeqK;
    v.showPeak = o.dPeak;
    v.showLeqP = o.dLeqP;
    v.drawMark = o.drawMark;
    v.highSpeed = o.slowPc;
  }
  v.useAnt = controls_.Following();
  v.frame = text_;
  v.langId = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  v.runningLeqLimit = runLeqLimit_;
  if (idleRefresh && !running) {
    // The present's place is judged on the last drawing's axis, whose start
    // was the present then.
    IdleInputs in = CurrentIdleInputs(now, v);
    IdleInputs then = lastIdle_.value_or(IdleInputs{});
    then.nowX = hDraw_.getXPos(lastIdleNow_ + 1.0 / 86400000.0);
    if (lastIdle_ && in.nowX >= 0 && in == then && ++idleSkips_ < kIdleBackstopTicks) return;
    idleSkips_ = 0;
  } else {
    idleSkips_ = 0;
  }
  // Idle: the time axis ends at the present.
  if (!running) src_.anzeige->SetStartTime(now);
  bool painted = false;
  {
    std::lock_guard lock(muBmG_);
    if (bmGrafik_.isNull() || graphRect_.isEmpty()) return;
    QPainter p(&bmGrafik_);
    painted = hDraw_.Draw(p, graphRect_, *src_.anzeige, v);
  }
  if (painted && !running) {
    lastIdle_ = CurrentIdleInputs(now, v);
    lastIdleNow_ = now;
  } else {
    lastIdle_.reset();
  }
  if (painted) {
    failureShown_ = false;
  } else if (!running && !failureShown_) {
    // Once per run of failures: the idle redraw would repeat it every
    // 300 ms.
    failureShown_ = true;
    const int err = errno;
    drawFailure_(QStringLiteral("Draw Graphic Error: \r") +
                 QString::fromLocal8Bit(std::strerror(err)));
  }
  box_->update();
  emit drawn();
}

void TGraphPanel::ResizeBitmap(const QSize& boxSize) {
  {
    std::lock_guard lock(muBmG_);
    const int w = std::max(0, boxSize.width() - stripWidth_);
    const int h = std::max(0, boxSize.height());
    // At the screen's pixel ratio, so the graph's texts and curves stay as
    // sharp as the fields on a high-resolution screen; its painter and the
    // time mapping still work in the box's pixels.
    const qreal ratio = box_->devicePixelRatioF();
    bmGrafik_ = QImage(static_cast<int>(std::ceil(w * ratio)),
                       static_cast<int>(std::ceil(h * ratio)), QImage::Format_ARGB32_Premultiplied);
    bmGrafik_.setDevicePixelRatio(ratio);
    bmGrafik_.setDotsPerMeterX(static_cast<int>(std::lround(box_->logicalDpiX() / 0.0254)));
    bmGrafik_.setDotsPerMeterY(static_cast<int>(std::lround(box_->logicalDpiY() / 0.0254)));
    bmGrafik_.fill(background_);
    graphRect_ = QRectF(0, 0, w, h);
  }
  RequestRedraw();
}

void TGraphPanel::PaintBox(QPainter& p, const QRect& rect) {
  p.fillRect(QRect(0, 0, stripWidth_, rect.height()), background_);
  bool otherRatio = false;
  {
    std::lock_guard lock(muBmG_);
    if (!bmGrafik_.isNull()) p.drawImage(stripWidth_, 0, bmGrafik_);
    otherRatio = bmGrafik_.devicePixelRatio() != box_->devicePixelRatioF();
  }
  // The window moved to a screen of another pixel ratio: draw anew for it.
  if (otherRatio) QTimer::singleShot(0, this, [this] { ResizeBitmap(box_->size()); });
  if (controls_.HasCursor()) {
    const int x = hDraw_.getXPos(controls_.cursorTime());
    if (x >= 0 && x + stripWidth_ < rect.width()) {
      p.setPen(QPen(QColor(255, 0, 0), 1));
      p.drawLine(x + stripWidth_, 0, x + stripWidth_, rect.height() - 1);
    }
  }
}

void TGraphPanel::BoxClicked(const QPoint& pos, Qt::MouseButton button, const QPoint& globalPos) {
  if (button == Qt::RightButton) {
    pamGrafik_->popup(globalPos);
    return;
  }
  if (button != Qt::LeftButton) return;
  if (pos.x() < stripWidth_ || pos.x() >= box_->width()) return;
  Apply(controls_.ClickGraph(pos.x() - stripWidth_));
}

void TGraphPanel::Apply(const GraphEffects& e) {
  if (e.startEndTimer) tLockEnd_->start();
  if (e.stopEndTimer) tLockEnd_->stop();
  if (e.cursorMoved) {
    emit cursorMoved();
    box_->update();
  }
  for (const auto& [code, arg] : e.posts)
    if (code == kCmdLanguage) emit languageChosen(static_cast<int>(arg));
  if (e.redraw) RequestRedraw();
}

void TGraphPanel::UpdateButtons() {
  for (GraphButton b : kGraphButtonOrder) {
    TGraphButton* button = Button(b);
    const int tag = controls_.Tag(b);
    button->SetTag(tag);
    if (b == GraphButton::Block) button->setVisible(tag != -1);
  }
  Button(GraphButton::GoEnd)
      ->setToolTip(RowText(GraphButtonHintRow(GraphButton::GoEnd, controls_.Following())));
}

bool TGraphPanel::HandleKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  const int interval = src_.anzeige ? src_.anzeige->GetDrawInterval() : 60;
  const bool searching = src_.loudestPointSearch && src_.loudestPointSearch();
  const GraphKeyOutcome o =
      controls_.Key(ToGraphKey(qtKey), ToModifiers(modifiers), interval, searching);
  if (!o.consumed) return false;
  if (o.resetRmsPeak && src_.resetRmsPeak) src_.resetRmsPeak();
  Apply(o.effects);
  return true;
}

bool TGraphPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // The main window previews every key of its own widgets, not of dialogs.
  if (!w || w->window() != window()) return false;
  auto* k = static_cast<QKeyEvent*>(event);
  return HandleKey(k->key(), k->modifiers());
}

QMenu* TGraphPanel::PopupMenu() {
  FillMenu();
  return pamGrafik_;
}

void TGraphPanel::StoreRange(int range) {
  for (TDaten* d : {src_.setup, src_.prot, src_.anzeige})
    if (d) d->SetGraRange(range);
  RequestRedraw();
}

void TGraphPanel::StoreGap(int gap) {
  for (TDaten* d : {src_.setup, src_.prot, src_.anzeige})
    if (d) d->SetGraGap(gap);
  RequestRedraw();
}

void TGraphPanel::FillMenu() {
  QMenu* m = pamGrafik_;
  // clear() leaves the submenus alive as children: rebuild them afresh.
  for (QMenu* sub : m->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
  m->clear();
  TDaten* shown = src_.anzeige;
  const int range = shown ? shown->GetGraRange() : 80;
  const int gap = shown ? shown->GetGraGap() : 140;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  TDaten* run = src_.prot ? src_.prot : shown;
  const std::string leqLabel = run ? run->GetLEQLabel(lang) : "LEQ";
  const std::string kurzLabel = run ? run->GetLEQKurzLabel(lang) : "LEQ";
  const std::string peakLabel = run ? run->GetPeakLabel() : "PEAK";

  QMenu* ranges = m->addMenu(RowText(249));
  ranges->setObjectName(QStringLiteral("miRange"));
  for (int r : kGraphRanges) {
    QAction* a = ranges->addAction(QStringLiteral("%1 dB").arg(r));
    a->setObjectName(QStringLiteral("miRange%1").arg(r));
    a->setCheckable(true);
    a->setChecked(r == range);
    a->setEnabled(GraphRangeEnabled(r, gap));
    connect(a, &QAction::triggered, this, [this, r] {
      const int g = src_.anzeige ? src_.anzeige->GetGraGap() : 140;
      if (const auto chosen = ChooseGraphRange(r, g)) StoreRange(*chosen);
    });
  }
  QMenu* gaps = m->addMenu(RowText(250));
  gaps->setObjectName(QStringLiteral("miGap"));
  for (int g : kGraphGaps) {
    QAction* a = gaps->addAction(QStringLiteral("%1 dB").arg(g));
    a->setObjectName(QStringLiteral("miGap%1").arg(g));
    a->setCheckable(true);
    a->setChecked(g == gap);
    a->setEnabled(GraphGapEnabled(g, range));
    connect(a, &QAction::triggered, this, [this, g] {
      const int r = src_.anzeige ? src_.anzeige->GetGraRange() : 80;
      if (const auto chosen = ChooseGraphGap(g, r)) StoreGap(*chosen);
    });
  }
  QMenu* colours = m->addMenu(RowText(251));
  colours->setObjectName(QStringLiteral("miColour"));
  const std::pair<int, QString> colourItems[] = {
      {kCurvePeak, RowText(254)},         {kCurveLeqKurz, UiText(kurzLabel)},
      {kCurveLeq, QStringLiteral("LEQ")}, {kCurveLeqP, UiText("% " + leqLabel)},
      {kCurveLabels, RowText(257)},
  };
  for (const auto& [id, caption] : colourItems) {
    QAction* a = colours->addAction(caption);
    a->setObjectName(QStringLiteral("miColour%1").arg(id));
    connect(a, &QAction::triggered, this, [this, id = id] {
      const auto chosen = chooseColour_(QColorFromWinColour(hDraw_.GetColorById(id)));
      if (!chosen) return;
      const WinColour c = chosen->red() | chosen->green() << 8 | chosen->blue() << 16;
      hDraw_.SetColorById(id, c);
      if (src_.settings) {
        ProgramSettings& o = *src_.settings;
        WinColour* fields[] = {&o.colPeak, &o.colLeqKurz, &o.colLeq, &o.colLeqP, &o.colLabel};
        *fields[id] = c;
      }
      RequestRedraw();
    });
  }
  QMenu* widths = m->addMenu(RowText(252));
  widths->setObjectName(QStringLiteral("miWidth"));
  const int widthRows[] = {258, 259, 260};
  for (std::size_t i = 0; i < kGraphLineWidths.size(); ++i) {
    const int w = kGraphLineWidths[i];
    QAction* a = widths->addAction(RowText(widthRows[i]));
    a->setObjectName(QStringLiteral("miWidth%1").arg(w));
    a->setCheckable(true);
    a->setChecked(hDraw_.getWidth() == w);
    connect(a, &QAction::triggered, this, [this, w] {
      hDraw_.setWidth(w);
      if (src_.settings) src_.settings->lineWidth = w;
      RequestRedraw();
    });
  }
  QMenu* curves = m->addMenu(RowText(253));
  curves->setObjectName(QStringLiteral("miCurves"));
  const std::pair<const char*, QString> curveItems[] = {
      {"miCurveLeq", UiText(leqLabel)},
      {"miCurveLeqK", UiText(kurzLabel)},
      {"miCurvePeak", UiText(peakLabel)},
      {"miCurveLeqP", UiText("% " + leqLabel)},
  };
  for (int i = 0; i < 4; ++i) {
    QAction* a = curves->addAction(curveItems[i].second);
    a->setObjectName(QLatin1String(curveItems[i].first));
    a->setCheckable(true);
    a->setChecked(src_.settings && CurveFlag(*src_.settings, i));
    connect(a, &QAction::triggered, this, [this, i] {
      if (!src_.settings) return;
      bool& on = CurveFlag(*src_.settings, i);
      on = !on;
      // The first three are the run record's display flags too.
      if (src_.prot) {
        if (i == 0) src_.prot->SetShowLeq(on);
        if (i == 1) src_.prot->SetShowLeqK(on);
        if (i == 2) src_.prot->SetShowPeak(on);
      }
      RequestRedraw();
    });
  }
  QAction* mark = m->addAction(RowText(299));
  mark->setObjectName(QStringLiteral("miMarkierung"));
  mark->setCheckable(true);
  mark->setChecked(src_.settings && src_.settings->drawMark);
  connect(mark, &QAction::triggered, this, [this] {
    if (!src_.settings) return;
    src_.settings->drawMark = !src_.settings->drawMark;
    RequestRedraw();
  });
}

}  // namespace sv
