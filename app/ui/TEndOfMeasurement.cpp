#include "app/ui/TEndOfMeasurement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "texts/LangText.h"

namespace sv {

TEndOfMeasurement::TEndOfMeasurement(EndOfMeasurement& state, MainCommandPoster& poster,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      state_(&state),
      poster_(poster) {
  setObjectName(QStringLiteral("TEndOfMeasurement"));
  auto* grid = new QGridLayout(this);
  pbSymbol_ = new QLabel(this);
  pbSymbol_->setObjectName(QStringLiteral("pbSymbol"));
  pbSymbol_->setFixedSize(48, 48);
  pbInfo_ = new QLabel(this);
  pbInfo_->setObjectName(QStringLiteral("pbInfo"));
  pbInfo_->setWordWrap(true);
  pbInfo_->setMinimumWidth(360);
  cbNoKal_ = new QCheckBox(this);
  cbNoKal_->setObjectName(QStringLiteral("cbNoKal"));
  pbHints_ = new QPushButton(this);
  pbHints_->setObjectName(QStringLiteral("pbHints"));
  pbKal_ = new QPushButton(this);
  pbKal_->setObjectName(QStringLiteral("pbKal"));
  pbDone_ = new QPushButton(this);
  pbDone_->setObjectName(QStringLiteral("pbDone"));
  kalMark_ = new QWidget(pbKal_);
  kalMark_->setObjectName(QStringLiteral("kalMark"));
  kalMark_->setStyleSheet(QStringLiteral("background-color: #00c000;"));
  kalMark_->hide();
  grid->addWidget(pbSymbol_, 0, 0, Qt::AlignTop);
  grid->addWidget(pbInfo_, 0, 1, 1, 3);
  grid->addWidget(cbNoKal_, 1, 0, 1, 4);
  grid->addWidget(pbHints_, 2, 0, 1, 2);
  grid->addWidget(pbKal_, 2, 2);
  grid->addWidget(pbDone_, 2, 3);
  connect(pbDone_, &QPushButton::clicked, this, [this] { poster_.Post(kCmdEndWindowDone, 0); });
  connect(pbKal_, &QPushButton::clicked, this, [this] {
    if (state_->CalibrateEnabled()) poster_.Post(kCmdEndWindowCalibrate, 0);
  });
  connect(pbHints_, &QPushButton::clicked, this, [this] { poster_.Post(kCmdOpenHints, 1); });
  connect(cbNoKal_, &QCheckBox::toggled, this, [this](bool on) {
    state_->SetSkipChecked(on);
    Refresh();
  });
  Refresh();
}

void TEndOfMeasurement::SetState(EndOfMeasurement& state) {
  state_ = &state;
  Refresh();
}

void TEndOfMeasurement::Refresh() {
  const EndOfMeasurement& s = *state_;
  setWindowTitle(RowText(948));
  pbHints_->setText(RowText(945));
  pbKal_->setText(RowText(946));
  pbDone_->setText(RowText(944));
  cbNoKal_->setText(RowText(947));
  {
    const QSignalBlocker block(cbNoKal_);
    cbNoKal_->setChecked(s.SkipChecked());
  }
  cbNoKal_->setEnabled(s.SkipEnabled());
  pbDone_->setVisible(s.DoneVisible());
  pbKal_->setEnabled(s.CalibrateEnabled());
  const FormatSettings fs =
      CurrentLanguage() == kLangGerman ? FormatSettings::German() : FormatSettings::English();
  pbInfo_->setText(UiText(s.InfoText(fs)));
  if (s.symbol() == EndOfMeasurement::Symbol::None) {
    pbSymbol_->clear();
  } else {
    // The program's own symbols: the information circle, the warning triangle.
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(pbSymbol_->size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSymbol(p, QRect(QPoint(0, 0), pbSymbol_->size()),
               s.symbol() == EndOfMeasurement::Symbol::Information ? 0 : 2,
               palette().color(QPalette::WindowText));
    p.end();
    pbSymbol_->setPixmap(pm);
  }
  pbSymbol_->setProperty("symbol", static_cast<int>(s.symbol()));
  if (s.CalibrateMarked()) {
    // The green square at the right end of the button.
    const int w = pbKal_->width(), h = pbKal_->height();
    kalMark_->setGeometry(w - h, static_cast<int>(std::lround(0.2 * h)),
                          static_cast<int>(std::lround(0.6 * h)),
                          static_cast<int>(std::lround(0.6 * h)));
    kalMark_->show();
  } else {
    kalMark_->hide();
  }
}

}  // namespace sv
