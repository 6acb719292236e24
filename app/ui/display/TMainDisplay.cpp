#include "app/ui/display/TMainDisplay.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/display/TMeterBox.h"
#include "app/ui/display/TRegulationRows.h"
#include "app/ui/display/TTextLine.h"
#include "app/ui/display/TValueFields.h"
#include "texts/LangText.h"

namespace sv {
namespace {

QPlainTextEdit* Memo(const char* name, QWidget* parent) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(QString::fromLatin1(name));
  m->setReadOnly(true);
  return m;
}

QString Css(const Rgb& c) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(c.r).arg(c.g).arg(c.b);
}

}  // namespace

TMainDisplay::TMainDisplay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainDisplay"));
  setAutoFillBackground(true);
  style_.family = font().family();
  top_ = new TValueFields(TValueFields::Kind::Upper, this);
  top_->setObjectName(QStringLiteral("pTop"));
  mitte_ = new TValueFields(TValueFields::Kind::Lower, this);
  mitte_->setObjectName(QStringLiteral("pbMitte"));
  soundLine_ = new TTextLine(TTextLine::Kind::Centred, this);
  soundLine_->setObjectName(QStringLiteral("pbSoundInfo"));
  graphArea_ = new QWidget(this);
  graphArea_->setObjectName(QStringLiteral("GraphArea"));
  graphArea_->setAutoFillBackground(true);
  graphLayout_ = new QVBoxLayout(graphArea_);
  graphLayout_->setContentsMargins(0, 0, 0, 0);
  graphLayout_->setSpacing(0);
  rules_ = new TRegulationRows(graphArea_);
  graphLayout_->addWidget(rules_);
  readout_ = new TTextLine(TTextLine::Kind::Wrapped, this);
  readout_->setObjectName(QStringLiteral("pbUnterDisplay"));
  strip_ = new TTextLine(TTextLine::Kind::Vertical, this);
  strip_->setObjectName(QStringLiteral("pbSpaceRight"));
  vuInfo_ = new TMeterHeader(this);
  vu_ = new TMeterBox(this);
  logCaption_ = new TTextLine(TTextLine::Kind::Caption, this);
  log_ = Memo("memoLog", this);
  serverCaption_ = new TTextLine(TTextLine::Kind::Caption, this);
  server_ = Memo("mServer", this);
  eventCaption_ = new TTextLine(TTextLine::Kind::Caption, this);
  events_ = Memo("memoEvents", this);
  clock_ = new TTextLine(TTextLine::Kind::Clock, this);
  clock_->setObjectName(QStringLiteral("pbUhr"));

  connect(top_, &TValueFields::clicked, this, [this](int f, QPoint g) { emit fieldClicked(f, g); });
  connect(mitte_, &TValueFields::clicked, this,
          [this](int f, QPoint g) { emit fieldClicked(f + 2, g); });
  connect(top_, &TValueFields::rightClicked, this, [this] { emit fieldsRightClicked(true); });
  connect(mitte_, &TValueFields::rightClicked, this, [this] { emit fieldsRightClicked(false); });
  connect(vu_, &TMeterBox::peakPanelClicked, this, &TMainDisplay::peakPanelClicked);
  connect(vu_, &TMeterBox::clipped, this, &TMainDisplay::clipped);
  connect(vu_, &TMeterBox::noiseCommand, this, &TMainDisplay::noiseCommand);
  connect(soundLine_, &TTextLine::clicked, this, [this] { emit soundLineClicked(); });
  connect(clock_, &TTextLine::contextMenuAt, this, &TMainDisplay::clockMenuRequested);
  ApplyLanguage();
  ApplyStyle();
  SetEventsVisible(false);
}

void TMainDisplay::SetDisplayColors(bool isDay) {
  style_.isDay = isDay;
  style_.colors = LayoutColors(isDay);
  ApplyStyle();
}

void TMainDisplay::SetFontFamily(const QString& family) {
  if (family == style_.family) return;
  style_.family = family;
  ApplyStyle();
}

void TMainDisplay::SetOptions(bool umrandung, bool showProgress, bool slowPc) {
  if (umrandung == style_.umrandung && showProgress == style_.showProgress &&
      slowPc == style_.slowPc)
    return;
  style_.umrandung = umrandung;
  style_.showProgress = showProgress;
  style_.slowPc = slowPc;
  ApplyStyle();
}

void TMainDisplay::ApplyStyle() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(style_.colors.background));
  setPalette(pal);
  graphArea_->setPalette(pal);
  for (TValueFields* f : {top_, mitte_}) f->SetStyle(style_);
  for (TTextLine* t :
       {soundLine_, readout_, strip_, logCaption_, serverCaption_, eventCaption_, clock_})
    t->SetStyle(style_);
  vuInfo_->SetStyle(style_);
  vu_->SetStyle(style_);
  rules_->SetStyle(style_);
  const DisplayColors& c = style_.colors;
  const QString css = QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: %3; }")
                          .arg(Css(c.memo), Css(c.memoText),
                               c.memoBorder ? QStringLiteral("1px solid ") + Css(c.memoText)
                                            : QStringLiteral("none"));
  for (QPlainTextEdit* m : {log_, server_, events_}) m->setStyleSheet(css);
}

void TMainDisplay::ApplyLanguage() {
  logCaption_->SetText(RowText(868));
  serverCaption_->SetText(RowText(360));
  eventCaption_->SetText(RowText(861));
  strip_->SetText(RowText(89));
  // The captions come in the other language: their font is fitted anew.
  top_->RefitFonts();
  mitte_->RefitFonts();
}

void TMainDisplay::SetEventsVisible(bool visible) {
  eventsVisible_ = visible;
  events_->setVisible(visible);
  eventCaption_->setVisible(visible);
  ApplyLayout();
}

void TMainDisplay::SetGraphWidget(QWidget* graph, bool holdsReadout) {
  while (QLayoutItem* item = graphLayout_->takeAt(0)) delete item;
  graphLayout_->addWidget(rules_);
  if (graph) graphLayout_->addWidget(graph, 1);
  readoutInGraph_ = graph && holdsReadout;
  ApplyLayout();
}

void TMainDisplay::ShowRegulations(const std::vector<LiveRow>& rows, char decimalSeparator) {
  rules_->ShowRows(rows, decimalSeparator);
}

void TMainDisplay::SetSoundLine(const QString& text) {
  soundLine_->SetText(text);
}

void TMainDisplay::SetReadout(const QString& text) {
  readout_->SetText(text);
}

void TMainDisplay::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ApplyLayout();
}

void TMainDisplay::ApplyLayout() {
  const MainWindowLayout l =
      ComputeMainWindowLayout(width(), height(), PaintScale(this), eventsVisible_);
  top_->setGeometry(ToQRect(l.top));
  mitte_->setGeometry(ToQRect(l.mitte));
  top_->SetGeometryParts(l.strip.w, l.top.w);
  mitte_->SetGeometryParts(l.strip.w, l.top.w);
  soundLine_->setGeometry(ToQRect(l.soundInfo));
  if (readoutInGraph_) {
    graphArea_->setGeometry(ToQRect(l.graph));
  } else {
    graphArea_->setGeometry(ToQRect(l.graphArea));
    readout_->setGeometry(ToQRect(l.readout));
  }
  strip_->setGeometry(ToQRect(l.strip));
  vuInfo_->setGeometry(ToQRect(l.vuInfo));
  vu_->setGeometry(ToQRect(l.vu));
  logCaption_->setGeometry(ToQRect(l.logCaption));
  log_->setGeometry(ToQRect(l.log));
  serverCaption_->setGeometry(ToQRect(l.serverCaption));
  server_->setGeometry(ToQRect(l.server));
  eventCaption_->setGeometry(ToQRect(l.eventCaption));
  events_->setGeometry(ToQRect(l.events));
  clock_->setGeometry(ToQRect(l.clock));
  if (l.strip.w != stripWidth_) {
    stripWidth_ = l.strip.w;
    emit stripWidthChanged(stripWidth_);
  }
}

void TMainDisplay::SetFieldsFrom(TValueFields* box, int firstSlot, const MainDisplayState& s,
                                 const DisplayModel& model) {
  if (s.inputs.decimals != decimals_ || s.inputs.decimalSeparator != separator_) {
    decimals_ = s.inputs.decimals;
    separator_ = s.inputs.decimalSeparator;
    top_->SetNumberFormat(decimals_, separator_);
    mitte_->SetNumberFormat(decimals_, separator_);
  }
  const std::array<int, 4> ids = s.isFindPeak ? DisplayModel::kFindPeakIds : s.ids;
  for (int i = 0; i < 2; ++i) {
    const int slot = firstSlot + i;
    const int id = ids[static_cast<std::size_t>(slot)];
    const DisplayField f = model.Field(slot);
    TValueFields::Field out;
    out.text = QString::fromStdString(f.text);
    out.colorClass = f.colorClass;
    out.caption = UiText(model.Caption(slot));
    out.bar = ShowsProgressBar(id, s.inputs.running, s.inputs.fixedRaster, style_.showProgress) &&
              s.captions.paM1 != -2;
    out.leqFactor = s.inputs.leqFactor;
    box->SetField(i, out);
  }
}

void TMainDisplay::RepaintUpper(const MainDisplayState& s, bool force) {
  model_.SetAssignment(s.ids);
  const int language = CurrentLanguage();
  model_.Update(
      s.inputs, s.isFindPeak,
      [&](int id) { return DisplayValueCaption(id, s.captions, language); }, s.blanked);
  if (force) top_->Forget();
  SetFieldsFrom(top_, 0, s, model_);
}

void TMainDisplay::RepaintLower(const MainDisplayState& s) {
  SetFieldsFrom(mitte_, 2, s, model_);
}

void TMainDisplay::ShowFields(const MainDisplayState& s, const DisplayModel& fields, bool force) {
  if (force) top_->Forget();
  SetFieldsFrom(top_, 0, s, fields);
  SetFieldsFrom(mitte_, 2, s, fields);
}

void TMainDisplay::RepaintMeters(const MainDisplayState& s) {
  vu_->SetLevels(s.meters, s.peaks, s.inputs.decimals, s.format);
}

void TMainDisplay::LayoutMeters(const MainDisplayState& s) {
  vuInfo_->SetInputs(s.meters.twoInputs, s.meters.refRight);
  vu_->ShowPeakC(s.peaks, s.inputs.decimals, s.format);
  vu_->update();
}

void TMainDisplay::RepaintClock(const MainDisplayState& s, const std::string& timeOfDay) {
  clock_->SetText(QString::fromStdString(
      ClockText(s.clockMode, s.nowLocal, s.runStart, s.durationMin, timeOfDay)));
}

}  // namespace sv
