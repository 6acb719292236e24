#include "app/ui/TEndOfMeasurement.h"

#include <QEvent>

#include "app/core/MainDisplayLayout.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "texts/LangText.h"
#include "ui_TEndOfMeasurement.h"

namespace sv {

namespace {

QColor ToQColor(const Rgb& c) {
  return QColor(c.r, c.g, c.b);
}

}  // namespace

TEndOfMeasurement::TEndOfMeasurement(EndOfMeasurement& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::TEndOfMeasurement>()),
      state_(&state) {
  ui_->setupUi(this);
  for (TPaintButton* b : {ui_->pbHints, ui_->pbKal, ui_->pbDone}) b->setMinimumWidth(133);
  ui_->pbKal->installEventFilter(this);
  connect(ui_->pbDone, &TPaintButton::clicked, this, &TEndOfMeasurement::doneClicked);
  connect(ui_->pbKal, &TPaintButton::clicked, this, [this] {
    if (state_->CalibrateEnabled()) emit calibrateClicked();
  });
  connect(ui_->pbHints, &TPaintButton::clicked, this, &TEndOfMeasurement::hintsClicked);
  connect(ui_->cbNoKal, &QCheckBox::toggled, this, [this](bool on) {
    state_->SetSkipChecked(on);
    Refresh();
  });
  SetLayout(true, QString());
  Refresh();
}

TEndOfMeasurement::~TEndOfMeasurement() = default;

void TEndOfMeasurement::SetState(EndOfMeasurement& state) {
  state_ = &state;
  Refresh();
}

void TEndOfMeasurement::SetLayout(bool isDay, const QString& fontFamily) {
  if (!fontFamily.isEmpty() && font().family() != fontFamily) {
    QFont f = font();
    f.setFamily(fontFamily);
    setFont(f);
  }
  if (layoutSet_ && isDay_ == isDay) return;
  isDay_ = isDay;
  layoutSet_ = true;
  const DisplayColors c = LayoutColors(isDay);
  const QColor back = ToQColor(c.background);
  const QColor text = ToQColor(c.text);
  QPalette pal = palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(g, QPalette::Window, back);
    pal.setColor(g, QPalette::WindowText, text);
    pal.setColor(g, QPalette::Text, text);
    pal.setColor(g, QPalette::ButtonText, text);
  }
  setPalette(pal);
  for (TPaintButton* b : {ui_->pbHints, ui_->pbKal, ui_->pbDone}) b->SetColours(back, text);
  ui_->pbSymbol->SetColours(back, text);
}

void TEndOfMeasurement::Refresh() {
  const EndOfMeasurement& s = *state_;
  setWindowTitle(RowText(948));
  ui_->pbHints->SetCaption(RowText(945));
  ui_->pbKal->SetCaption(RowText(946));
  ui_->pbDone->SetCaption(RowText(944));
  ui_->cbNoKal->setText(RowText(947));
  {
    const QSignalBlocker block(ui_->cbNoKal);
    ui_->cbNoKal->setChecked(s.SkipChecked());
  }
  ui_->cbNoKal->setEnabled(s.SkipEnabled());
  ui_->pbDone->setVisible(s.DoneVisible());
  ui_->pbKal->setEnabled(s.CalibrateEnabled());
  const FormatSettings fs =
      CurrentLanguage() == kLangGerman ? FormatSettings::German() : FormatSettings::English();
  ui_->pbInfo->setText(UiText(s.InfoText(fs)));
  ui_->pbSymbol->SetKind(s.SymbolKind());
  PlaceCalibrateMark();
}

void TEndOfMeasurement::PlaceCalibrateMark() {
  if (!state_->CalibrateMarked()) {
    ui_->pbKal->SetMark(QRect(), QColor());
    return;
  }
  const IRect r = EndOfMeasurement::CalibrateMark(ui_->pbKal->width(), ui_->pbKal->height());
  ui_->pbKal->SetMark(QRect(r.x, r.y, r.w, r.h), ToQColor(StatusColor(1)));
}

bool TEndOfMeasurement::eventFilter(QObject* watched, QEvent* e) {
  // The square follows the button's size.
  if (watched == ui_->pbKal && e->type() == QEvent::Resize) PlaceCalibrateMark();
  return QWidget::eventFilter(watched, e);
}

}  // namespace sv
