#include "app/ui/calibration/TaKorrDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "app/ui/SessionDialogs.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "platform/TDateTime.h"
#include "texts/LangText.h"
#include "ui_TaKorrDialog.h"

namespace sv {

namespace {

using calibration::KorrColour;
using calibration::KorrPage;

FormatSettings Fs() {
  return CurrentLanguage() == kLangGerman ? FormatSettings::German() : FormatSettings::English();
}

const char* ColourName(KorrColour c) {
  switch (c) {
    case KorrColour::Red:
      return "#d01010";
    case KorrColour::Yellow:
      return "#d0a800";
    default:
      return "#10a010";
  }
}

QString Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + lines[i];
  return UiText(s);
}

int PageIndex(KorrPage p) {
  return static_cast<int>(p);
}

constexpr const char* kUnits[3] = {" dB(A)", " dB(C)", " dB"};

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
constexpr int kSeconds[5] = {15, 30, 45, 60, 120};

}  // namespace

TaKorrDialog::TaKorrDialog(calibration::TaKorr& wizard, bool dualMode, QWidget* parent)
    : QDialog(parent), k_(wizard), ui_(std::make_unique<Ui::TaKorrDialog>()) {
  ui_->setupUi(this);
  setWindowTitle(QStringLiteral("Korrekturwerte für die Aufstellung"));
  // The input and paint events of the dialog and its children, whoever
  // has the focus.
  qApp->installEventFilter(this);
  QFont tf = ui_->lbTitle->font();
  tf.setBold(true);
  tf.setPointSizeF(tf.pointSizeF() * 1.2);
  ui_->lbTitle->setFont(tf);

  // The ways of determination, in the order of their codes.
  QRadioButton* way[5] = {ui_->rbWay0, ui_->rbWay1, ui_->rbWay2, ui_->rbWay3, ui_->rbWay4};
  const int wayRows[5] = {614, 615, 617, 583, 616};
  for (int i = 0; i < 5; ++i) {
    way[i]->setText(RowText(wayRows[i]));
    connect(way[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on) return;
      k_.SetCorrMode(i);
      Refresh();
    });
  }
  ui_->rbWay3->setVisible(dualMode);
  const int mode = k_.GetCorrMode();
  if (mode >= 0 && mode < 5) way[mode]->setChecked(true);

  ui_->lbDuration->setText(RowText(872));
  for (int row = 873; row <= 877; ++row) ui_->cbDuration->addItem(RowText(row));
  ui_->cbUseTg->setText(RowText(610));
  ui_->cbUseTg->setChecked(k_.UseTg());
  // The configuration decides the steps the list shows.
  for (QCheckBox* box : {ui_->cbUseTg, ui_->cbUseLast})
    connect(box, &QCheckBox::toggled, this, [this] {
      TakeEntries();
      Refresh();
    });
  ui_->lwSteps->setSpacing(3);

  for (QLineEdit* e : {ui_->edPlace1, ui_->edPlace2, ui_->edPlace3, ui_->edPlace4})
    connect(e, &QLineEdit::textEdited, this, [this] {
      TakeEntries();
      Refresh();
    });

  // The noise level: buttons and the menu set a target the spin box glides
  // to; a double click on the spin box goes back to -60 dB.
  QToolButton* levels[5] = {ui_->tbLevel50, ui_->tbLevel40, ui_->tbLevel30, ui_->tbLevel20,
                            ui_->tbLevel10};
  for (std::size_t i = 0; i < 5; ++i) {
    const int db = calibration::TaKorr::kLevelButtons[i];
    levels[i]->setText(QString::number(db) + QStringLiteral(" dB"));
    connect(levels[i], &QToolButton::clicked, this, [this, db] { k_.SetLevelTarget(db); });
  }
  ShowNoiseLevel();
  connect(ui_->seNoise, &QSpinBox::valueChanged, this, [this](int db) {
    if (db != k_.NoiseLevel()) k_.SetNoiseLevel(db);
  });
  connect(ui_->seNoise, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    for (int db : calibration::TaKorr::kLevelMenu)
      menu.addAction(QString::number(db) + QStringLiteral(" dB"), this,
                     [this, db] { k_.SetLevelTarget(db); });
    menu.exec(ui_->seNoise->mapToGlobal(at));
  });
  ui_->seNoise->installEventFilter(this);
  if (QObject* edit = ui_->seNoise->findChild<QLineEdit*>()) edit->installEventFilter(this);
  glide_ = new QTimer(this);
  glide_->setInterval(calibration::TaKorr::kGlideMs);
  connect(glide_, &QTimer::timeout, this, [this] {
    if (k_.GlideTick()) ShowNoiseLevel();
  });
  glide_->start();

  QLineEdit* calc[4] = {ui_->edCalc1, ui_->edCalc2, ui_->edCalc3, ui_->edCalc4};
  for (int i = 0; i < 4; ++i) calc[i]->setText(QString::fromStdString(k_.CalcText(i)));
  ui_->lbSeparator->setText(RowText(Fs().decimalSeparator == ',' ? 510 : 509));
  ui_->lbLeq->setText(RowText(625));
  ui_->lbPeak->setText(RowText(624));
  ui_->lbFlat->setText(RowText(922));
  const double init[3] = {k_.GetCorrA(), k_.GetCorrC(), k_.GetCorrF()};
  QLineEdit* factors[3] = {ui_->edLeq, ui_->edPeak, ui_->edFlat};
  for (int i = 0; i < 3; ++i) {
    factors[i]->setText(QString::fromStdString(calibration::FormatKalNumber(init[i], 2)));
    connect(factors[i], &QLineEdit::textEdited, this, [this] {
      TakeEntries();
      Refresh();
    });
  }

  ui_->pbCancel->setText(RowText(403));
  ui_->pbRepeat->setText(RowText(938));
  connect(ui_->pbCancel, &QPushButton::clicked, this, [this] {
    k_.Cancel();
    Refresh();
  });
  // Ctrl+Break cancels as the button does.
  auto* brk = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Pause), this);
  connect(brk, &QShortcut::activated, ui_->pbCancel, &QPushButton::click);
  connect(ui_->pbRepeat, &QPushButton::clicked, this, [this] {
    k_.Repeat();
    Refresh();
  });
  connect(ui_->pbNext, &QPushButton::clicked, this, [this] {
    TakeEntries();
    k_.Next();
    Refresh();
  });
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] {
    k_.Tick();
    Refresh();
  });
  timer_->start();
  resize(QSize(760, 520) * logicalDpiX() / 96);
  Refresh();
}

TaKorrDialog::~TaKorrDialog() = default;

bool TaKorrDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool ours = widget && (widget == this || isAncestorOf(widget));
  if (ours) {
    const QEvent::Type t = event->type();
    if (t == QEvent::Paint) {
      keys_.PageShown(SteadyMs());
    } else if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress ||
               t == QEvent::MouseButtonRelease || t == QEvent::MouseMove) {
      const auto* input = static_cast<QInputEvent*>(event);
      if (t == QEvent::KeyPress && !keys_.Takes(input->timestamp())) return true;
      keys_.Seen(input->timestamp(), SteadyMs());
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == ui_->seNoise || watched->parent() == ui_->seNoise)) {
    k_.ResetNoiseLevel();
    ShowNoiseLevel();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TaKorrDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is the Cancel button: the wizard stops its noise and measurement.
  if (event->key() == Qt::Key_Escape) {
    ui_->pbCancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TaKorrDialog::ShowNoiseLevel() {
  const QSignalBlocker block(ui_->seNoise);
  ui_->seNoise->setValue(k_.NoiseLevel());
}

void TaKorrDialog::TakeEntries() {
  switch (k_.cIndex()) {
    case 23:
      k_.SetDuration(kSeconds[std::clamp(ui_->cbDuration->currentIndex(), 0, 4)]);
      k_.SetUseTg(ui_->cbUseTg->isChecked());
      k_.SetUseMeSet(ui_->cbUseLast->isChecked());
      break;
    case 1:
    case 6:
    case 12: {
      const bool immission = k_.cIndex() == 1;
      QLineEdit* e[4] = {ui_->edPlace1, ui_->edPlace2, ui_->edPlace3, ui_->edPlace4};
      for (int i = 0; i < 4; ++i) k_.SetPlaceText(immission, i, e[i]->text().toStdString());
      break;
    }
    case 3: {
      QLineEdit* calc[4] = {ui_->edCalc1, ui_->edCalc2, ui_->edCalc3, ui_->edCalc4};
      for (int i = 0; i < 4; ++i) k_.SetCalcText(i, calc[i]->text().toStdString());
      k_.SetEnteredFactors(ui_->edLeq->text().toStdString(), ui_->edPeak->text().toStdString(),
                           ui_->edFlat->text().toStdString(), Fs().decimalSeparator);
      break;
    }
    default:
      break;
  }
}

void TaKorrDialog::LoadPlaces(bool immission) {
  QLineEdit* e[4] = {ui_->edPlace1, ui_->edPlace2, ui_->edPlace3, ui_->edPlace4};
  for (int i = 0; i < 4; ++i) e[i]->setText(QString::fromStdString(k_.PlaceText(immission, i)));
}

void TaKorrDialog::OpenFileTree() {
  if (files_) return;
  // Folders and measurement files, opened at the start file or folder.
  files_ = new QFileSystemModel(this);
  files_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  files_->setNameFilters({QStringLiteral("*.svm"), QStringLiteral("*.SVM")});
  files_->setNameFilterDisables(false);
  files_->setRootPath(QStringLiteral("/"));
  ui_->tvFiles->setModel(files_);
  for (int c = 1; c < files_->columnCount(); ++c) ui_->tvFiles->hideColumn(c);
  const QString start = QString::fromStdString(k_.GetCorrFileName());
  if (!start.isEmpty()) {
    const QModelIndex at = files_->index(start);
    ui_->tvFiles->setCurrentIndex(at);
    ui_->tvFiles->scrollTo(at);
    ui_->tvFiles->expand(at);
  }
  connect(ui_->tvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            k_.SelectFile(files_->filePath(current).toStdString());
            Refresh();
          });
}

void TaKorrDialog::Refresh() {
  if (k_.Closed()) {
    timer_->stop();
    glide_->stop();
    if (k_.Ok())
      accept();
    else
      reject();
    return;
  }
  const int c = k_.cIndex();
  const bool warn = k_.IsWarning();
  if (c != shownIndex_ || warn != shownWarning_) {
    // Entering a step fills its controls from the wizard; it takes keys once
    // it is drawn.
    keys_.PageChanging(SteadyMs());
    shownIndex_ = c;
    shownWarning_ = warn;
    if (c == 1 || c == 6 || c == 12) LoadPlaces(c == 1);
    if (c == 23) {
      ui_->cbUseLast->setVisible(k_.MeSetOffered());
      ui_->cbUseLast->setText(QString::fromStdString(k_.MeSetCaption(Fs())));
      const int d = k_.Duration();
      ui_->cbDuration->setCurrentIndex(d == 15 ? 0 : d == 45 ? 2 : d == 60 ? 3 : d == 120 ? 4 : 1);
    }
    if (c == 4) ShowNoiseLevel();
    if (c == 13) OpenFileTree();
  }
  const calibration::KorrView v = k_.View(Fs());
  ui_->lbTitle->setText(UiText(v.title));
  ui_->lbText->setText(Joined(v.lines));
  ui_->swPage->setCurrentIndex(PageIndex(warn ? KorrPage::Text : v.page));
  if (v.page == KorrPage::Monitor) {
    const auto f = k_.LiveFactors();
    const auto col = k_.LiveColours();
    QLabel* labels[3] = {ui_->lbMonitorA, ui_->lbMonitorC, ui_->lbMonitorF};
    for (std::size_t i = 0; i < 3; ++i) {
      labels[i]->setText(QString::fromStdString(calibration::FormatKalNumber(f[i], 1)) +
                         QLatin1String(kUnits[i]));
      labels[i]->setStyleSheet(
          QStringLiteral("QLabel { border-style: solid; border-width: 0px 0px 4px 0px; "
                         "border-color: %1; padding: 2px 6px; font-size: 15pt; }")
              .arg(QLatin1String(ColourName(col[i]))));
    }
  }
  if (v.page == KorrPage::Result) {
    const double values[3] = {k_.GetCorrA(), k_.GetCorrC(), k_.GetCorrF()};
    QLabel* labels[3] = {ui_->lbResultA, ui_->lbResultC, ui_->lbResultF};
    for (std::size_t i = 0; i < 3; ++i)
      labels[i]->setText(
          QStringLiteral("<span style='color:%1; font-size:18pt'>&#9632;</span> "
                         "<span style='font-size:15pt'>%2</span>")
              .arg(QLatin1String(ColourName(calibration::TaKorr::FactorColour(values[i]))),
                   QString::fromStdString(calibration::FormatKalNumber(values[i], 1)) +
                       QLatin1String(kUnits[i])));
  }
  if (ui_->lwSteps->count() != static_cast<int>(v.steps.size()) ||
      (ui_->lwSteps->count() > 0 && ui_->lwSteps->item(0)->text() != UiText(v.steps.front()))) {
    ui_->lwSteps->clear();
    for (const std::string& s : v.steps) ui_->lwSteps->addItem(UiText(s));
  }
  for (int i = 0; i < ui_->lwSteps->count(); ++i) {
    QListWidgetItem* it = ui_->lwSteps->item(i);
    QFont f = it->font();
    f.setBold(i == v.currentStep);
    it->setFont(f);
    it->setBackground(i == v.currentStep ? palette().highlight() : QBrush());
    it->setForeground(i == v.currentStep ? palette().highlightedText() : palette().text());
  }
  ui_->pbNext->setVisible(k_.NextVisible());
  ui_->pbNext->setText(UiText(v.nextCaption));
  ui_->pbRepeat->setVisible(k_.RepeatVisible());
}

}  // namespace sv
