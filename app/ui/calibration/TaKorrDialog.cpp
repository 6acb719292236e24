#include "app/ui/calibration/TaKorrDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/SessionDialogs.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "platform/TDateTime.h"
#include "texts/LangText.h"

namespace sv {

namespace {

FormatSettings Fs() {
  return CurrentLanguage() == kLangGerman ? FormatSettings::German() : FormatSettings::English();
}

QString Db(double v, const char* unit) {
  return QString::fromStdString(calibration::FormatKalNumber(v, 1)) + QLatin1String(unit);
}

const char* ColourName(calibration::KorrColour c) {
  switch (c) {
    case calibration::KorrColour::Red:
      return "red";
    case calibration::KorrColour::Yellow:
      return "#c8a000";
    default:
      return "green";
  }
}

}  // namespace

TaKorrDialog::TaKorrDialog(calibration::TaKorr& wizard, bool dualMode, QWidget* parent)
    : QDialog(parent), k_(wizard) {
  setObjectName(QStringLiteral("TaKorr"));
  setWindowTitle(QStringLiteral("Korrekturwerte für die Aufstellung"));
  auto* v = new QVBoxLayout(this);
  title_ = new QLabel(this);
  QFont tf = title_->font();
  tf.setBold(true);
  title_->setFont(tf);
  v->addWidget(title_);
  body_ = new QLabel(this);
  body_->setWordWrap(true);
  v->addWidget(body_);

  wayBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(wayBox_);
    const int rows[5] = {614, 615, 617, 583, 616};
    for (int i = 0; i < 5; ++i) {
      way_[static_cast<std::size_t>(i)] = new QRadioButton(RowText(rows[i]), wayBox_);
      l->addWidget(way_[static_cast<std::size_t>(i)]);
    }
    way_[3]->setVisible(dualMode);
  }
  v->addWidget(wayBox_);
  configBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(configBox_);
    l->addWidget(new QLabel(RowText(308), configBox_));
    duration_ = new QComboBox(configBox_);
    for (const char* t :
         {"Kurz (15s)", "Normal (30s)", "Mittel (45s)", "Lang  (1min)", "Extralang (2 min)"})
      duration_->addItem(QString::fromUtf8(t));
    l->addWidget(duration_);
    useTg_ = new QCheckBox(RowText(610), configBox_);
    l->addWidget(useTg_);
    reuse_ = new QCheckBox(configBox_);
    l->addWidget(reuse_);
  }
  v->addWidget(configBox_);
  placeBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(placeBox_);
    for (auto& e : place_) {
      e = new QLineEdit(placeBox_);
      e->setMaxLength(80);
      l->addWidget(e);
      connect(e, &QLineEdit::textEdited, this, [this] {
        TakeEntries();
        Refresh();
      });
    }
    l->addWidget(new QLabel(RowText(622), placeBox_));
  }
  v->addWidget(placeBox_);
  noiseBox_ = new QWidget(this);
  {
    auto* l = new QHBoxLayout(noiseBox_);
    for (int db : {-50, -40, -30, -20, -10}) {
      auto* b = new QToolButton(noiseBox_);
      b->setText(QString::number(db) + QStringLiteral(" dB"));
      connect(b, &QToolButton::clicked, this, [this, db] { levelTarget_ = db; });
      l->addWidget(b);
    }
    noise_ = new QSpinBox(noiseBox_);
    noise_->setRange(-60, 0);
    noise_->setSuffix(QStringLiteral(" dB"));
    noise_->setValue(k_.NoiseLevel());
    levelTarget_ = k_.NoiseLevel();
    connect(noise_, &QSpinBox::valueChanged, this, [this](int db) { k_.SetNoiseLevel(db); });
    l->addWidget(noise_);
    // The spin box moves one dB per 25 ms towards a chosen level.
    auto* glide = new QTimer(this);
    glide->setInterval(25);
    connect(glide, &QTimer::timeout, this, [this] {
      if (noise_->value() < levelTarget_) noise_->setValue(noise_->value() + 1);
      if (noise_->value() > levelTarget_) noise_->setValue(noise_->value() - 1);
    });
    glide->start();
  }
  v->addWidget(noiseBox_);
  calcBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(calcBox_);
    l->addWidget(new QLabel(RowText(623), calcBox_));
    for (std::size_t i = 0; i < calc_.size(); ++i) {
      calc_[i] = new QLineEdit(QString::fromStdString(k_.CalcText(static_cast<int>(i))), calcBox_);
      calc_[i]->setMaxLength(80);
      l->addWidget(calc_[i]);
    }
    const char sep = Fs().decimalSeparator;
    l->addWidget(new QLabel(RowText(sep == ',' ? 510 : 509), calcBox_));
    auto* f = new QHBoxLayout;
    const double init[3] = {k_.GetCorrA(), k_.GetCorrC(), k_.GetCorrF()};
    const char* labels[3] = {"LAeq", "LCpeak", "L"};
    for (std::size_t i = 0; i < factor_.size(); ++i) {
      f->addWidget(new QLabel(QLatin1String(labels[i]), calcBox_));
      factor_[i] =
          new QLineEdit(QString::fromStdString(calibration::FormatKalNumber(init[i], 2)), calcBox_);
      f->addWidget(factor_[i]);
      connect(factor_[i], &QLineEdit::textEdited, this, [this] {
        TakeEntries();
        Refresh();
      });
    }
    l->addLayout(f);
  }
  v->addWidget(calcBox_);
  fileBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(fileBox_);
    auto* row = new QHBoxLayout;
    file_ = new QLineEdit(QString::fromStdString(k_.GetCorrFileName()), fileBox_);
    auto* browse = new QToolButton(fileBox_);
    browse->setText(QStringLiteral("…"));
    connect(browse, &QToolButton::clicked, this, [this] {
      const QString f =
          QFileDialog::getOpenFileName(this, QString(), file_->text(), QStringLiteral("*.svm"));
      if (f.isEmpty()) return;
      file_->setText(f);
      k_.SelectFile(f.toStdString());
      Refresh();
    });
    row->addWidget(file_);
    row->addWidget(browse);
    l->addLayout(row);
    filePanel_ = new QLabel(fileBox_);
    filePanel_->setWordWrap(true);
    l->addWidget(filePanel_);
  }
  v->addWidget(fileBox_);
  live_ = new QLabel(this);
  live_->setTextFormat(Qt::RichText);
  v->addWidget(live_);
  v->addStretch(1);
  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(RowText(403), this);
  repeat_ = new QPushButton(RowText(938), this);
  next_ = new QPushButton(RowText(562), this);
  next_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(repeat_);
  buttons->addWidget(next_);
  v->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    k_.Cancel();
    Refresh();
  });
  connect(repeat_, &QPushButton::clicked, this, [this] {
    k_.Repeat();
    Refresh();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    TakeEntries();
    k_.Next();
    Refresh();
  });
  const int mode = k_.GetCorrMode();
  if (mode >= 0 && mode < 5) way_[static_cast<std::size_t>(mode)]->setChecked(true);
  useTg_->setChecked(k_.UseTg());
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] {
    k_.Tick();
    Refresh();
  });
  timer_->start();
  resize(QSize(640, 520) * logicalDpiX() / 96);
  Refresh();
}

void TaKorrDialog::TakeEntries() {
  switch (k_.cIndex()) {
    case 2:
      for (int i = 0; i < 5; ++i)
        if (way_[static_cast<std::size_t>(i)]->isChecked()) k_.SetCorrMode(i);
      break;
    case 23: {
      static constexpr int kSeconds[5] = {15, 30, 45, 60, 120};
      k_.SetDuration(kSeconds[std::clamp(duration_->currentIndex(), 0, 4)]);
      k_.SetUseTg(useTg_->isChecked());
      k_.SetUseMeSet(reuse_->isChecked());
      break;
    }
    case 1:
    case 6:
    case 12: {
      const bool immission = k_.cIndex() == 1;
      for (std::size_t i = 0; i < place_.size(); ++i)
        k_.SetPlaceText(immission, static_cast<int>(i), place_[i]->text().toStdString());
      break;
    }
    case 3:
      for (std::size_t i = 0; i < calc_.size(); ++i)
        k_.SetCalcText(static_cast<int>(i), calc_[i]->text().toStdString());
      k_.SetEnteredFactors(factor_[0]->text().toStdString(), factor_[1]->text().toStdString(),
                           factor_[2]->text().toStdString(), Fs().decimalSeparator);
      break;
    default:
      break;
  }
}

void TaKorrDialog::LoadPlaces() {
  const bool immission = k_.cIndex() == 1;
  for (std::size_t i = 0; i < place_.size(); ++i)
    place_[i]->setText(QString::fromStdString(k_.PlaceText(immission, static_cast<int>(i))));
}

void TaKorrDialog::Refresh() {
  if (k_.Closed()) {
    timer_->stop();
    if (k_.Ok())
      accept();
    else
      reject();
    return;
  }
  const int c = k_.cIndex();
  if (c != shownIndex_) {
    shownIndex_ = c;
    if (c == 1 || c == 6 || c == 12) LoadPlaces();
    if (c == 23) {
      reuse_->setVisible(k_.MeSetOffered());
      reuse_->setText(QString::fromStdString(k_.MeSetCaption(Fs())));
      const int idx = [d = k_.Duration()] {
        switch (d) {
          case 15:
            return 0;
          case 45:
            return 2;
          case 60:
            return 3;
          case 120:
            return 4;
          default:
            return 1;
        }
      }();
      duration_->setCurrentIndex(idx);
    }
  }
  const bool warn = k_.IsWarning();
  wayBox_->setVisible(!warn && c == 2);
  configBox_->setVisible(!warn && c == 23);
  placeBox_->setVisible(!warn && (c == 1 || c == 6 || c == 12));
  noiseBox_->setVisible(!warn && c == 4 && k_.UseTg());
  calcBox_->setVisible(!warn && c == 3);
  fileBox_->setVisible(!warn && c == 13);
  live_->setVisible(!warn && (c == 5 || c == 8 || c == 10));
  QString title, body;
  if (warn) {
    title = UiText(k_.WarningHeader());
    body = UiText(k_.WarningText());
  } else {
    switch (c) {
      case 1:
        title = RowText(636);
        body = RowText(619) + QLatin1Char('\n') + RowText(941) + QLatin1Char(' ') + RowText(942);
        break;
      case 6:
      case 12:
        title = RowText(638);
        body = RowText(627) + QLatin1Char(' ') + RowText(628);
        break;
      case 3:
        title = RowText(640);
        break;
      case 13:
        filePanel_->setText(UiText(k_.FilePanelText(Fs())));
        break;
      case 21:
        title = RowText(597);
        break;
      case 4:
      case 7:
        body = RowText(k_.UseTg() ? 585 : 579);
        break;
      default:
        break;
    }
    if (k_.Measuring() || c == 4 || c == 7)
      body +=
          QLatin1Char('\n') + UiText(k_.StatusText()) + QLatin1Char('\n') + UiText(k_.NoteText());
    if (c == 5 || c == 8) {
      const auto f = k_.LiveFactors();
      const auto col = k_.LiveColours();
      const char* units[3] = {" dB(A)", " dB(C)", " dB"};
      QString html;
      for (int i = 0; i < 3; ++i)
        html += QStringLiteral("<span style='border-bottom:3px solid %1'>%2</span>&nbsp;&nbsp;")
                    .arg(QLatin1String(ColourName(col[static_cast<std::size_t>(i)])),
                         Db(f[static_cast<std::size_t>(i)], units[i]));
      live_->setText(html);
    }
    if (c == 10) {
      const double v[3] = {k_.GetCorrA(), k_.GetCorrC(), k_.GetCorrF()};
      const char* units[3] = {" dB(A)", " dB(C)", " dB"};
      QString html;
      for (int i = 0; i < 3; ++i)
        html += QStringLiteral("<span style='color:%1'>&#9632;</span> %2&nbsp;&nbsp;")
                    .arg(QLatin1String(ColourName(calibration::TaKorr::FactorColour(v[i]))),
                         Db(v[i], units[i]));
      live_->setText(html);
    }
  }
  title_->setText(title);
  body_->setText(body);
  next_->setVisible(k_.NextVisible());
  next_->setText(c == 10 && !warn ? QStringLiteral("OK") : RowText(562));
  repeat_->setVisible(k_.RepeatVisible());
}

TEditKorr::TEditKorr(int mode, const std::array<std::string, 4>& lines, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TEditKorr"));
  setWindowTitle(RowText(mode == 1 ? 636 : 638));
  auto* v = new QVBoxLayout(this);
  const int heads[2][3] = {{619, 941, 942}, {627, 628, 629}};
  for (int h : heads[mode == 1 ? 0 : 1])
    if (!GetLangText(h).empty()) v->addWidget(new QLabel(RowText(h), this));
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    lines_[i] = new QLineEdit(QString::fromStdString(lines[i]), this);
    lines_[i]->setMaxLength(80);
    v->addWidget(lines_[i]);
  }
  auto* hint = new QLabel(RowText(622), this);
  v->addWidget(hint);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  v->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  auto check = [this] {
    ok_->setVisible(calibration::PlaceLineAccepted(lines_[0]->text().toStdString()));
  };
  connect(lines_[0], &QLineEdit::textChanged, this, check);
  check();
}

std::array<std::string, 4> TEditKorr::Lines() const {
  std::array<std::string, 4> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) out[i] = lines_[i]->text().toStdString();
  return out;
}

}  // namespace sv
