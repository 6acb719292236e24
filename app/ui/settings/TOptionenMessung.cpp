#include "app/ui/settings/TOptionenMessung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <climits>

#include "app/ui/SvDrawing.h"
#include "app/ui/settings/OptionsWidgets.h"
#include "data/TSvPresetHandler.h"
#include "settings/MeasurementOptionsRules.h"
#include "texts/LangText.h"
#include "ui_TOptionenMessung.h"

namespace sv {

namespace {

QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}

int Scaled(const QWidget* w, int px) {
  return static_cast<int>(px * w->logicalDpiX() / 96.0 + 0.5);
}

void FillList(QComboBox* box, const std::vector<OptionEntry>& entries) {
  box->clear();
  for (const OptionEntry& e : entries) box->addItem(Text(e.textRow), e.value);
}

// "Name|*.a|Other|*.b" (the text table's form) as Qt writes filters.
QString QtFilter(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QStringLiteral(")");
  return filters.join(QStringLiteral(";;"));
}

int Value(const QComboBox* box) {
  return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

}  // namespace

TOptionenMessung::TOptionenMessung(TSvPresetHandler& handler, int currentPresetId, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TOptionenMessung>()),
      handler_(handler),
      currentPresetId_(currentPresetId) {
  ui_->setupUi(this);
  setFixedSize(Scaled(this, 626), Scaled(this, 363));
  // The editor page holds 17 controls in a 626 x 363 window: the small
  // dialog font of the platform's settings dialogs makes them fit.
  QFont small = font();
  small.setPointSizeF(8);
  setFont(small);
  ui_->cbPreset->setFixedWidth(Scaled(this, 585));
  ui_->pbInfo->setFixedSize(Scaled(this, 585), Scaled(this, 192));
  ui_->pnBottom->setFixedHeight(Scaled(this, 47));
  for (TPaintButton* b : {ui_->pbCancel, ui_->pbApply})
    b->setFixedSize(Scaled(this, 133), Scaled(this, 33));
  for (TPaintButton* b : {ui_->pbLoad, ui_->pbSave})
    b->setFixedSize(Scaled(this, 90), Scaled(this, 24));
  for (QSpinBox* s : {ui_->seCGelb, ui_->seCrot, ui_->seAGelb, ui_->seARot})
    s->setRange(INT_MIN, INT_MAX);
  // The free duration is edited nowhere else; it stays hidden.
  ui_->gbDuration->setVisible(false);

  chooseLoadFile = [this](const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, dir, QtFilter(filter));
  };
  chooseSaveFile = [this](const QString& title, const QString& dir, const QString& filter) {
    QFileDialog d(this, title, dir, QtFilter(filter));
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("sup"));
    d.setFileMode(QFileDialog::AnyFile);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front()
                                                                         : QString();
  };

  connect(ui_->pbApply, &TPaintButton::clicked, this, &QDialog::accept);
  connect(ui_->pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  connect(ui_->cbPreset, &QComboBox::currentIndexChanged, this, [this] { ShowDescription(); });
  connect(ui_->pcOptions, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 0) ui_->pbInfo->update();
  });
  ConnectEditor();

  // Creation steps: captions, lists, preset choice, user preset. Filling
  // the lists is no edit of the user preset.
  ApplyLanguage();
  filling_ = true;
  FillList(ui_->cbLEQTime, LeqTimeEntries());
  FillList(ui_->cbLeq10, Leq10Entries());
  FillList(ui_->cbLEQFilter, FilterEntries());
  FillList(ui_->cbMittelung, MittelungEntries());
  FillList(ui_->cbPeakMode, FilterEntries());
  FillList(ui_->cbNKS, NksEntries());
  ui_->cbLEQTime->setMaxVisibleItems(static_cast<int>(LeqTimeEntries().size()));
  filling_ = false;
  FillPresetList();
  ShowUserPreset();
  ui_->pcOptions->setCurrentIndex(0);
}

TOptionenMessung::~TOptionenMessung() = default;

void TOptionenMessung::ApplyLanguage() {
  setWindowTitle(Text(356));
  ui_->pcOptions->setTabText(0, Text(827));
  ui_->pcOptions->setTabText(1, Text(828));
  const std::pair<QGroupBox*, int> groups[] = {
      {ui_->gbLimits, 402}, {ui_->gbChecks, 388},   {ui_->gbLeq, 399},         {ui_->gbPeak, 389},
      {ui_->gbNKS, 355},    {ui_->gbDuration, 308}, {ui_->gbDescription, 834}, {ui_->gbFile, 841}};
  for (auto [g, row] : groups) g->setTitle(Text(row));
  const std::pair<QLabel*, int> labels[] = {{ui_->lbCGelb, 351},     {ui_->lbCrot, 352},
                                            {ui_->lbAGelb, 353},     {ui_->lbARot, 354},
                                            {ui_->lbLeq10, 400},     {ui_->lbLEQTime, 401},
                                            {ui_->lbLEQFilter, 390}, {ui_->lbPeakMode, 390},
                                            {ui_->lbMittelung, 394}, {ui_->lbInfo, 829}};
  for (auto [l, row] : labels) l->setText(Text(row));
  const std::pair<QCheckBox*, int> checks[] = {{ui_->cbCheckKalStart, 385},
                                               {ui_->cbCheckMax, 386},
                                               {ui_->cbCalStop, 387},
                                               {ui_->cbEndDirect, 949}};
  for (auto [c, row] : checks) c->setText(Text(row));
  ui_->pbLoad->SetCaption(Text(842));
  ui_->pbSave->SetCaption(Text(843));
  ui_->pbApply->SetCaption(Text(427));
  ui_->pbCancel->SetCaption(Text(403));
}

void TOptionenMessung::ConnectEditor() {
  auto spinStore = [this](QSpinBox* box, double TSvPreset::*field) {
    connect(box, &QSpinBox::valueChanged, this, [this, field](int v) {
      if (filling_) return;
      uPreLa_.*field = v;
      Store();
    });
  };
  spinStore(ui_->seCGelb, &TSvPreset::geM3);
  spinStore(ui_->seCrot, &TSvPreset::roM3);
  spinStore(ui_->seAGelb, &TSvPreset::geM1);
  spinStore(ui_->seARot, &TSvPreset::roM1);
  auto listStore = [this](QComboBox* box, std::function<void(int)> into) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, into](int i) {
      if (filling_ || i < 0) return;
      into(box->itemData(i).toInt());
      Store();
    });
  };
  connect(ui_->cbLEQTime, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_ || i < 0) return;
    RebuildDurationList();
    uPreLa_.paM1 = Value(ui_->cbLEQTime);
    Store();
  });
  listStore(ui_->cbLeq10, [this](int v) { uPreLa_.paM2 = v; });
  listStore(ui_->cbMittelung, [this](int v) { uPreLa_.paM3 = v; });
  listStore(ui_->cbNKS, [this](int v) { uPreLa_.naKoS = v; });
  listStore(ui_->cbLEQFilter, [this](int v) { uPreLa_.idM1 = uPreLa_.idM2 = v; });
  // The position, which equals the value in this list.
  connect(ui_->cbPeakMode, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_ || i < 0) return;
    uPreLa_.idM3 = i;
    Store();
  });
  auto boxStore = [this](QCheckBox* box, bool TSvPreset::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
      if (filling_) return;
      uPreLa_.*field = on;
      Store();
    });
  };
  boxStore(ui_->cbCheckKalStart, &TSvPreset::kalAb);
  boxStore(ui_->cbCheckMax, &TSvPreset::checkH);
  boxStore(ui_->cbEndDirect, &TSvPreset::endDirect);
  connect(ui_->cbCalStop, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    uPreLa_.kalNach = on;
    if (on) {
      uPreLa_.endDirect = false;
      const QSignalBlocker b(ui_->cbEndDirect);
      ui_->cbEndDirect->setChecked(false);
    }
    ui_->cbEndDirect->setEnabled(!on);
    Store();
  });
  connect(ui_->edInfo, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (filling_) return;
    uPreLa_.vor = uPreLa_.InfoD = uPreLa_.InfoE = t.toStdString();
    Store();
  });
  connect(ui_->pbLoad, &TPaintButton::clicked, this, &TOptionenMessung::LoadClicked);
  connect(ui_->pbSave, &TPaintButton::clicked, this, &TOptionenMessung::SaveClicked);
}

void TOptionenMessung::Fill(const MeasurementOptionsOpening& opening) {
  ui_->cbCheckKalStart->setChecked(opening.checkKalStart);
  ui_->cbCheckMax->setChecked(opening.checkMax);
  ui_->cbCalStop->setChecked(opening.calStop);
  ui_->cbEndDirect->setChecked(opening.endDirectChecked);
  ui_->cbEndDirect->setEnabled(opening.endDirectEnabled);
  setMesszeit(opening.messDauer);
}

MeasurementOptionsResult TOptionenMessung::Result() const {
  MeasurementOptionsResult r;
  r.messZeit = getMessZeit();
  r.nksPosition = NksPosition();
  r.checkCal = ui_->cbCheckKalStart->isChecked();
  r.checkMax = ui_->cbCheckMax->isChecked();
  r.calStop = ui_->cbCalStop->isChecked();
  r.presetId = GetPresetId();
  return r;
}

void TOptionenMessung::FillPresetList() {
  const QSignalBlocker b(ui_->cbPreset);
  ui_->cbPreset->clear();
  const std::vector<PresetChoice> choices = PresetChoices(handler_, CurrentLanguage());
  for (const PresetChoice& c : choices)
    ui_->cbPreset->addItem(QString::fromStdString(c.text), c.id);
  ui_->cbPreset->setMaxVisibleItems(std::max(1, ui_->cbPreset->count()));
  ui_->cbPreset->setCurrentIndex(PresetChoiceIndex(choices, currentPresetId_));
}

void TOptionenMessung::ShowDescription() {
  if (ui_->cbPreset->currentIndex() >= 0)
    ui_->pbInfo->SetPreset(handler_.GetPreset(ui_->cbPreset->currentData().toInt()));
}

void TOptionenMessung::ShowUserPreset() {
  const UserPresetView v = sv::ShowUserPreset(handler_.GetPreset(TSvPresetHandler::kUserId));
  uPreLa_ = v.preset;
  filling_ = true;
  ui_->seCGelb->setValue(v.geM3);
  ui_->seCrot->setValue(v.roM3);
  ui_->seAGelb->setValue(v.geM1);
  ui_->seARot->setValue(v.roM1);
  ui_->cbLeq10->setCurrentIndex(v.leq10Index);
  setLeqTime(uPreLa_.paM1);
  ui_->cbMittelung->setCurrentIndex(v.mittelungIndex);
  ui_->cbLEQFilter->setCurrentIndex(v.filterIndex);
  ui_->cbPeakMode->setCurrentIndex(v.peakModeIndex);
  ui_->edInfo->setText(QString::fromStdString(uPreLa_.vor));
  ui_->cbCheckMax->setChecked(uPreLa_.checkH);
  ui_->cbCheckKalStart->setChecked(uPreLa_.kalAb);
  ui_->cbCalStop->setChecked(uPreLa_.kalNach);
  ui_->cbEndDirect->setEnabled(v.endDirectEnabled);
  ui_->cbEndDirect->setChecked(v.endDirectChecked);
  ui_->cbNKS->setCurrentIndex(v.nksIndex);
  filling_ = false;
  // The shown spin values are whole numbers, and the replacements of values
  // no list offers belong to the user preset from now on.
  uPreLa_.geM3 = v.geM3;
  uPreLa_.roM3 = v.roM3;
  uPreLa_.geM1 = v.geM1;
  uPreLa_.roM1 = v.roM1;
  if (!(uPreLa_ == handler_.GetPreset(TSvPresetHandler::kUserId))) Store();
  ShowDescription();
}

void TOptionenMessung::setLeqTime(int leqTime) {
  const bool was = filling_;
  filling_ = true;
  ui_->cbLEQTime->setCurrentIndex(LeqTimeIndexFor(leqTime));
  filling_ = was;
  RebuildDurationList();
}

int TOptionenMessung::getLeqTime() const {
  return Value(ui_->cbLEQTime);
}

void TOptionenMessung::RebuildDurationList() {
  QComboBox* list = ui_->cbMessdauer;
  if (ui_->cbLEQTime->currentIndex() < 0) return;
  const int window = Value(ui_->cbLEQTime);
  const int remembered = list->currentIndex() < 0 ? 0 : Value(list);
  const QSignalBlocker b(list);
  FillList(list, DurationEntries(window));
  list->setEnabled(DurationEnabled(window));
  list->setCurrentIndex(
      IndexOfValue(DurationEntries(window), DurationAfterRebuild(window, remembered)));
}

void TOptionenMessung::setMesszeit(int messZeit) {
  const int i = ui_->cbMessdauer->findData(messZeit);
  ui_->cbMessdauer->setCurrentIndex(i < 0 ? 0 : i);
}

int TOptionenMessung::getMessZeit() const {
  const QComboBox* list = ui_->cbMessdauer;
  if (!list->isEnabled() || list->currentIndex() < 0) return 0;
  return Value(list);
}

int TOptionenMessung::GetPresetId() const {
  return ui_->cbPreset->currentIndex() < 0 ? TSvPresetHandler::kUserId
                                           : ui_->cbPreset->currentData().toInt();
}

int TOptionenMessung::NksPosition() const {
  return std::max(0, ui_->cbNKS->currentIndex());
}

void TOptionenMessung::Store() {
  handler_.SetPreset(TSvPresetHandler::kUserId, uPreLa_);
}

void TOptionenMessung::LoadClicked() {
  const QString file = chooseLoadFile(Text(845), QString::fromStdString(handler_.GetPresetDir()),
                                      Text(840) + QStringLiteral("|") + Text(844));
  if (file.isEmpty()) return;
  handler_.LoadUserPreset(file.toStdString());
  ShowUserPreset();
}

void TOptionenMessung::SaveClicked() {
  const QString file =
      chooseSaveFile(Text(847), QString::fromStdString(handler_.GetPresetDir()), Text(840));
  if (file.isEmpty()) return;
  uPreLa_.fn = QFileInfo(file).fileName().toStdString();
  Store();
  // A file that cannot be written is reported by the handler.
  (void)handler_.SavePresetToFile(file.toStdString(), TSvPresetHandler::kUserId);
  handler_.ScanForData();
  FillPresetList();
  ShowDescription();
}

void TOptionenMessung::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ButtonDown(*ui_->pbApply);
    accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    ButtonDown(*ui_->pbCancel);
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

void RunMeasurementOptions(MeasurementSession& session, OperatorNotices& notices, QWidget* parent) {
  const MeasurementOptionsOpening opening = BeginMeasurementOptions(session);
  TOptionenMessung d(session.Presets(), opening.presetId, parent);
  d.Fill(opening);
  if (d.exec() == QDialog::Accepted) {
    const MeasurementOptionsResult r = d.Result();
    FinishMeasurementOptions(session, opening, &r, notices);
  } else {
    FinishMeasurementOptions(session, opening, nullptr, notices);
  }
}

}  // namespace sv
