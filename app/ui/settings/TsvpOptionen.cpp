#include "app/ui/settings/TsvpOptionen.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <filesystem>

#include "app/ui/SvDrawing.h"
#include "app/ui/settings/FestivalOptionsBox.h"
#include "app/ui/settings/IpSwitchList.h"
#include "app/ui/settings/OptionsWidgets.h"
#include "app/ui/settings/TDMXSetup.h"
#include "regulations/BuiltInRules.h"
#include "remote/TDMXData.h"
#include "remote/TIpHandling.h"
#include "settings/ArtNetSettingsRules.h"
#include "texts/LangText.h"
#include "ui_TsvpOptionen.h"

namespace sv {

namespace {

QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TsvpOptionen::TsvpOptionen(TDMXData* dmx, const TIpHandling* ips, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TsvpOptionen>()), dmx_(dmx), ips_(ips) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  for (TPaintButton* b : {ui_->pbOK, ui_->pbCancel, ui_->pbNormal, ui_->pbDMXWarn, ui_->pbDMXOver})
    b->setFixedSize(133, 33);
  for (QLabel* shape : {ui_->sLEQ, ui_->sLEQK, ui_->sPeak, ui_->sGitter}) {
    shape->setFixedSize(40, 16);
    shape->installEventFilter(this);
  }
  ui_->sePort->setRange(0, 65535);
  ui_->pbIp->SetAddresses(ips_);
  ui_->lbActivateIps->setVisible(ips_ && ips_->GetNumIps() > 0);
  {
    // "Regulations watched": one checkable line per built-in rule.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsRules"));
    auto* layout = new QVBoxLayout(page);
    rulesNote_ = new QLabel(page);
    rulesNote_->setWordWrap(true);
    rules_ = new QListWidget(page);
    rules_->setObjectName(QStringLiteral("lwRules"));
    for (const regulations::Rule& r : regulations::BuiltInRules()) {
      auto* item = new QListWidgetItem(Q(r.name + "  (" + r.id + ")"), rules_);
      item->setData(Qt::UserRole, Q(r.id));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      std::string tip;
      for (const regulations::Criterion& c : r.criteria)
        tip += regulations::DescribeCriterion(c) + "\n";
      item->setToolTip(Q(tip + r.source));
    }
    layout->addWidget(rulesNote_);
    layout->addWidget(rules_, 1);
    ui_->pcOptionen->addTab(page, QString());
  }

  chooseFolder = [this](const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start);
  };
  chooseFile = [this](const QString& current) {
    QFileDialog d(this, QString(), current, QStringLiteral("Sonvera Messung (*.SVM)"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("SVM"));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front()
                                                                         : QString();
  };
  chooseColour = [this](const QColor& c) { return QColorDialog::getColor(c, this); };
  openChannelSet = [this](int mode) {
    if (dmx_) RunDmxSetup(*dmx_, mode, this, QCursor::pos());
  };

  connect(ui_->pbOK, &TPaintButton::clicked, this, &QDialog::accept);
  connect(ui_->pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  ApplyLanguage();
  FillLists();
  ConnectSavePage();
  ConnectIpPage();
  ConnectRecordingPage();
  ConnectDmxPage();
  ShowRecordingLabels();
}

TsvpOptionen::~TsvpOptionen() = default;

void TsvpOptionen::ApplyLanguage() {
  Ui::TsvpOptionen& u = *ui_;
  setWindowTitle(Text(101));
  const int pageRows[] = {291, 367, 345, 458, 881, 0, 366};
  for (int i = 0; i < kPageRules; ++i)
    u.pcOptionen->setTabText(i, pageRows[i] > 0 ? Text(pageRows[i]) : QStringLiteral("DMX"));
  const std::pair<QGroupBox*, int> groups[] = {
      {u.gbOben, 94},      {u.gbMitte, 93},         {u.gbUntenLinks, 90}, {u.gbUntenRechts, 91},
      {u.gbShowInfo, 443}, {u.gbServer, 928},       {u.gbBlink, 455},     {u.gbAEMode, 456},
      {u.gbRLZ, 442},      {u.gbShowProgress, 445}, {u.gbKorr, 432},      {u.gbFiles, 435},
      {u.gbColours, 437},  {u.gbBlockWin, 927},     {u.gbVgl, 937}};
  for (auto [g, row] : groups) g->setTitle(Text(row));
  u.gbDisplay->setTitle(QString());
  const std::pair<QCheckBox*, int> checks[] = {
      {u.cbShowInfoOnClick, 444}, {u.cbAutoFilename, 368},   {u.cbUseFileName, 370},
      {u.cbAutoStart, 372},       {u.cbReadOnly, 943},       {u.cbShowProgress, 446},
      {u.cbRecPeak, 882},         {u.cbUseDMX, 144},         {u.cbDMXUsePeak, 908},
      {u.cbDMXUseLeq, 909},       {u.cbDMXUseLeqK, 910},     {u.cbUmrandung, 429},
      {u.cbSlowPC, 430},          {u.cbUsePics, 431},        {u.cbUseMyDocuments, 923},
      {u.cbCheckKorrStart, 433},  {u.cbCheckKorrSetup, 434}, {u.cbOverwritePrompt, 436},
      {u.cbBlockWin, 926},        {u.cbEnableVGL, 936}};
  for (auto [c, row] : checks) c->setText(Text(row));
  const std::pair<QLabel*, int> labels[] = {
      {u.lbIntervall, 373}, {u.lbActivateIps, 347}, {u.lbAELimit, 457}, {u.lbRecVor, 887},
      {u.lbRecNach, 888},   {u.lbRecMax, 889},      {u.lbDMXIP, 902},   {u.lbDMXPort, 903},
      {u.lbDMXNode, 906},   {u.lbDMXUni, 907},      {u.lbLEQ, 438},     {u.lbLEQK, 439},
      {u.lbPeak, 440},      {u.lbGitter, 441}};
  for (auto [l, row] : labels) l->setText(Text(row));
  u.lbPort->setText(QStringLiteral("Port"));
  const int lang = CurrentLanguage();
  u.gbWeighting->setTitle(Q(WeightingCaption(lang)));
  u.pcOptionen->setTabText(kPageRules, Q(WatchedRulesCaption(lang)));
  rulesNote_->setText(Q(WatchedRulesNote(lang)));
  u.lbWeightingNote->setText(Q(WeightingNote(lang)));
  for (int i = 0; i < u.cbWeighting->count(); ++i)
    u.cbWeighting->setItemText(i, Q(WeightingItemText(i, lang)));
  u.lbArtNetNotice->setText(Q(ArtNetNotice()));
  u.gbFestival->ApplyLanguage();
  u.pbSelDir->setText(Text(369));
  u.pbSelFile->setText(Text(384) + QStringLiteral("..."));
  u.pbDMXReset->setText(Text(929));
  u.pbNormal->SetCaption(Text(899));
  u.pbDMXWarn->SetCaption(Text(900));
  u.pbDMXOver->SetCaption(Text(901));
  u.pbOK->SetCaption(QStringLiteral("OK"));
  u.pbCancel->SetCaption(Text(403));
}

void TsvpOptionen::FillLists() {
  Ui::TsvpOptionen& u = *ui_;
  for (QComboBox* box : {u.cbOben, u.cbMitte, u.cbUntenLinks, u.cbUntenRechts})
    for (const OptionEntry& e : DisplayValueEntries()) box->addItem(Text(e.textRow), e.value);
  for (std::size_t i = 0; i < IntervalSeconds().size(); ++i)
    u.cbIntervall->addItem(Text(374 + static_cast<int>(i)), IntervalSeconds()[i]);
  auto rows = [](QComboBox* box, int firstRow, int count) {
    for (int i = 0; i < count; ++i) box->addItem(Text(firstRow + i), i);
  };
  rows(u.cbBlink, 459, 6);
  rows(u.cbAEMode, 465, 5);
  rows(u.cbAELimit, 470, 7);
  rows(u.cbRLZ, 447, 8);
  for (int i = 0; i < kWeightingItems; ++i)
    u.cbWeighting->addItem(Q(WeightingItemText(i, CurrentLanguage())), i);
}

void TsvpOptionen::ConnectSavePage() {
  Ui::TsvpOptionen& u = *ui_;
  auto apply = [this](const FileNameChecks& c) {
    Ui::TsvpOptionen& u = *ui_;
    const QSignalBlocker a(u.cbAutoFilename), b(u.cbUseFileName), d(u.cbAutoStart);
    u.cbAutoFilename->setChecked(c.autoFileName);
    u.cbUseFileName->setChecked(c.useFileName);
    u.cbAutoStart->setChecked(c.autoStart);
    u.cbAutoStart->setEnabled(c.autoStartEnabled);
  };
  auto current = [this] {
    Ui::TsvpOptionen& u = *ui_;
    return FileNameChecks{u.cbAutoFilename->isChecked(), u.cbUseFileName->isChecked(),
                          u.cbAutoStart->isChecked(), u.cbAutoStart->isEnabled()};
  };
  connect(u.cbAutoFilename, &QCheckBox::toggled, this,
          [apply, current](bool on) { apply(ClickAutoFileName(current(), on)); });
  connect(u.cbUseFileName, &QCheckBox::toggled, this,
          [apply, current](bool on) { apply(ClickUseFileName(current(), on)); });
  connect(u.pbSelDir, &QPushButton::clicked, this, [this] {
    std::error_code ec;
    const QString start = std::filesystem::is_directory(dnl_, ec) ? Q(dnl_) : QDir::rootPath();
    const QString dir = chooseFolder(Text(369), start);
    if (dir.isEmpty()) return;
    dnl_ = dir.toStdString();
    showDNL();
  });
  connect(u.pbSelFile, &QPushButton::clicked, this, [this] {
    const QString file = chooseFile(Q(fnl_));
    if (file.isEmpty()) return;
    fnl_ = file.toStdString();
    showFNL();
  });
}

void TsvpOptionen::ConnectIpPage() {
  connect(ui_->sePort, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu popPort(this);
    popPort.setObjectName(QStringLiteral("popPort"));
    for (int p : PortPresets())
      popPort.addAction(p == 80 ? QStringLiteral("80 (HTML)") : QString::number(p), this,
                        [this, p] { ui_->sePort->setValue(p); });
    popPort.exec(ui_->sePort->mapToGlobal(at));
  });
}

void TsvpOptionen::ConnectRecordingPage() {
  Ui::TsvpOptionen& u = *ui_;
  const BarRange ranges[] = {RecVorRange(), RecNachRange(), RecMaxRange()};
  QSlider* bars[] = {u.tbRecVor, u.tbRecNach, u.tbRecMax};
  for (int i = 0; i < 3; ++i) {
    bars[i]->setRange(ranges[i].min, ranges[i].max);
    bars[i]->setSingleStep(ranges[i].step);
    bars[i]->setPageStep(ranges[i].step);
    bars[i]->setTickInterval(ranges[i].step);
    connect(bars[i], &QSlider::valueChanged, this, [this] { ShowRecordingLabels(); });
  }
  // recMax moves in steps of 10.
  connect(u.tbRecMax, &QSlider::valueChanged, this, [this](int v) {
    const int snapped = RecMaxShown(v);
    if (snapped != v) ui_->tbRecMax->setValue(snapped);
  });
  connect(u.cbRecPeak, &QCheckBox::toggled, this, [this] { ShowRecordingLabels(); });
}

void TsvpOptionen::ShowRecordingLabels() {
  Ui::TsvpOptionen& u = *ui_;
  const bool on = RecordingBarsEnabled(u.cbRecPeak->isChecked());
  QSlider* bars[] = {u.tbRecVor, u.tbRecNach, u.tbRecMax};
  QLabel* labels[] = {u.tbRecVorLabel, u.tbRecNachLabel, u.tbRecMaxLabel};
  const int rows[] = {883, 884, 885};
  for (int i = 0; i < 3; ++i) {
    bars[i]->setEnabled(on);
    labels[i]->setText(Q(RecordingBarLabel(bars[i]->value(), rows[i], CurrentLanguage())));
  }
}

void TsvpOptionen::ConnectDmxPage() {
  Ui::TsvpOptionen& u = *ui_;
  if (!dmx_) {
    u.tsDMX->setEnabled(false);
    return;
  }
  // The values in force when the dialog opens.
  dmxOldIP_ = dmx_->GetIp();
  dmxOldPort_ = dmx_->GetPort();
  dmxOldNode_ = dmx_->GetNode();
  dmxOldUniverse_ = dmx_->GetSubUni();
  const std::uint32_t show = dmx_->GetDMXShow();
  u.cbUseDMX->setChecked(dmx_->GetUseIt());
  u.edDMXIP->setText(Q(dmxOldIP_));
  u.edDMXPort->setText(QString::number(dmxOldPort_));
  u.seDMXNode->setValue(dmxOldNode_);
  u.seDMXUni->setValue(dmxOldUniverse_);
  u.cbDMXUsePeak->setChecked(show & 1u);
  u.cbDMXUseLeq->setChecked(show & 2u);
  u.cbDMXUseLeqK->setChecked(show & 4u);

  // Every change goes into the data at once.
  connect(u.cbUseDMX, &QCheckBox::toggled, this, [this](bool on) { dmx_->SetUseIt(on); });
  connect(u.edDMXIP, &QLineEdit::textChanged, this, [this](const QString& t) {
    const bool ok = IsArtNetIp(t.toStdString());
    if (ok) dmx_->SetIp(t.toStdString());
    SetRed(ui_->edDMXIP, !ok);
  });
  connect(u.edDMXPort, &QLineEdit::textChanged, this, [this](const QString& t) {
    const auto port = ParseArtNetPort(t.toStdString());
    if (port) dmx_->SetPort(static_cast<std::uint16_t>(*port));
    SetRed(ui_->edDMXPort, !port);
  });
  connect(u.seDMXNode, &QSpinBox::valueChanged, this, [this](int v) { dmx_->SetNode(v); });
  connect(u.seDMXUni, &QSpinBox::valueChanged, this, [this](int v) { dmx_->SetSubUni(v); });
  auto showChanged = [this] {
    dmx_->SetDMXShow(ui_->cbDMXUsePeak->isChecked(), ui_->cbDMXUseLeq->isChecked(),
                     ui_->cbDMXUseLeqK->isChecked());
  };
  for (QCheckBox* c : {u.cbDMXUsePeak, u.cbDMXUseLeq, u.cbDMXUseLeqK})
    connect(c, &QCheckBox::toggled, this, showChanged);
  connect(u.pbNormal, &TPaintButton::clicked, this, [this] { openChannelSet(0); });
  connect(u.pbDMXWarn, &TPaintButton::clicked, this, [this] { openChannelSet(1); });
  connect(u.pbDMXOver, &TPaintButton::clicked, this, [this] { openChannelSet(2); });
  connect(u.pbDMXReset, &QPushButton::clicked, this, &TsvpOptionen::ResetArtNet);

  // The fields' pop-ups: the default value and the value found at opening.
  struct Field {
    QWidget* w;
    std::string def, opened;
    std::function<void(const std::string&)> set;
  };
  const std::vector<Field> popups = {
      {u.edDMXIP, kArtNetDefaultIp, dmxOldIP_,
       [this](const std::string& v) { ui_->edDMXIP->setText(Q(v)); }},
      {u.edDMXPort, std::to_string(kArtNetDefaultPort), std::to_string(dmxOldPort_),
       [this](const std::string& v) { ui_->edDMXPort->setText(Q(v)); }},
      {u.seDMXNode, "0", std::to_string(dmxOldNode_),
       [this](const std::string& v) { ui_->seDMXNode->setValue(Q(v).toInt()); }},
      {u.seDMXUni, "0", std::to_string(dmxOldUniverse_),
       [this](const std::string& v) { ui_->seDMXUni->setValue(Q(v).toInt()); }}};
  for (const Field& f : popups) {
    connect(f.w, &QWidget::customContextMenuRequested, this, [this, f](const QPoint& at) {
      QString current;
      if (auto* e = qobject_cast<QLineEdit*>(f.w)) current = e->text();
      if (auto* s = qobject_cast<QSpinBox*>(f.w)) current = QString::number(s->value());
      const FieldPopup p = ArtNetFieldPopup(f.def, f.opened, current.toStdString());
      QMenu menu(this);
      menu.addAction(Text(929), this, [f, p] { f.set(p.defaultText); });
      if (p.lastUsed)
        menu.addAction(Text(930) + QStringLiteral(" ") + Q(*p.lastUsed), this,
                       [f, p] { f.set(*p.lastUsed); });
      menu.exec(f.w->mapToGlobal(at));
    });
  }
}

void TsvpOptionen::ResetArtNet() {
  if (!dmx_) return;
  Ui::TsvpOptionen& u = *ui_;
  u.cbDMXUsePeak->setChecked(true);
  u.cbDMXUseLeq->setChecked(true);
  u.cbDMXUseLeqK->setChecked(true);
  u.seDMXNode->setValue(0);
  u.seDMXUni->setValue(0);
  u.edDMXPort->setText(QString::number(kArtNetDefaultPort));
  u.edDMXIP->setText(QString::fromLatin1(kArtNetDefaultIp));
  dmx_->SetDMXShow(true, true, true);
  dmx_->SetNode(0);
  dmx_->SetSubUni(0);
  dmx_->SetPort(static_cast<std::uint16_t>(kArtNetDefaultPort));
  dmx_->SetIp(kArtNetDefaultIp);
  dmx_->Reset();
}

bool TsvpOptionen::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    const QObject* shapes[] = {ui_->sLEQ, ui_->sLEQK, ui_->sPeak, ui_->sGitter};
    for (std::size_t i = 0; i < colours_.size(); ++i)
      if (watched == shapes[i]) {
        const QColor c = chooseColour(QColorFromWinColour(colours_[i]));
        if (c.isValid()) {
          colours_[i] = c.red() | (c.green() << 8) | (c.blue() << 16);
          ShowColours();
        }
        return true;
      }
  }
  return QDialog::eventFilter(watched, e);
}

void TsvpOptionen::keyPressEvent(QKeyEvent* e) {
  // Enter confirms wherever the focus is; no push button takes it.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ButtonDown(*ui_->pbOK);
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TsvpOptionen::ShowColours() {
  QLabel* shapes[] = {ui_->sLEQ, ui_->sLEQK, ui_->sPeak, ui_->sGitter};
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    QPalette p = shapes[i]->palette();
    p.setColor(QPalette::Window, QColorFromWinColour(colours_[i]));
    shapes[i]->setPalette(p);
  }
}

void TsvpOptionen::showFNL() {
  ui_->lbFile->setText(Q(FileLabel(GetLangText(384), fnl_)));
}

void TsvpOptionen::showDNL() {
  ui_->lbDir->setText(Q(FileLabel(GetLangText(383), dnl_)));
}

void TsvpOptionen::checkAutoStart() {
  Ui::TsvpOptionen& u = *ui_;
  const FileNameChecks c =
      CheckAutoStart({u.cbAutoFilename->isChecked(), u.cbUseFileName->isChecked(),
                      u.cbAutoStart->isChecked(), u.cbAutoStart->isEnabled()});
  u.cbAutoStart->setChecked(c.autoStart);
  u.cbAutoStart->setEnabled(c.autoStartEnabled);
}

void TsvpOptionen::SetValues(const ProgramOptionsValues& v) {
  Ui::TsvpOptionen& u = *ui_;
  const std::pair<QComboBox*, int> displays[] = {{u.cbOben, v.oben},
                                                 {u.cbMitte, v.mitte},
                                                 {u.cbUntenLinks, v.untenL},
                                                 {u.cbUntenRechts, v.untenR}};
  for (int i = 0; i < 4; ++i)
    displays[i].first->setCurrentIndex(DisplayItemFor(displays[i].second, i));
  u.cbShowInfoOnClick->setChecked(v.showInfo);
  {
    const QSignalBlocker a(u.cbAutoFilename), b(u.cbUseFileName);
    u.cbAutoFilename->setChecked(v.files.autoFileName);
    u.cbUseFileName->setChecked(v.files.useFileName);
  }
  u.cbAutoStart->setChecked(v.files.autoStart);
  checkAutoStart();
  dnl_ = v.verzeichnis;
  fnl_ = v.dateiname;
  showDNL();
  showFNL();
  u.cbReadOnly->setChecked(v.makeReadOnly);
  u.cbIntervall->setCurrentIndex(IntervalItemFor(v.drawInterval));
  u.sePort->setValue(v.ipPort);
  for (std::size_t i = 0; i < u.pbIp->states.size() && i < v.ipStates.size(); ++i)
    u.pbIp->states[i] = v.ipStates[i];
  u.pbIp->update();
  u.gbFestival->SetValues(v.festival);
  u.cbBlink->setCurrentIndex(ItemInRange(v.blinkmode, 6));
  u.cbAEMode->setCurrentIndex(ItemInRange(v.aeMode, 5));
  u.cbAELimit->setCurrentIndex(AeLimitItemFor(v.aeLimit));
  u.cbRLZ->setCurrentIndex(RlzItemFor(v.rlz));
  u.cbWeighting->setCurrentIndex(WeightingItemFor(v.weighting));
  u.cbShowProgress->setChecked(v.showProgress);
  u.cbRecPeak->setChecked(v.recRecordP);
  u.tbRecVor->setValue(RecVorShown(v.recVor));
  u.tbRecNach->setValue(RecNachShown(v.recNach));
  u.tbRecMax->setValue(RecMaxShown(v.recMax));
  ShowRecordingLabels();
  u.cbUmrandung->setChecked(v.umrandung);
  u.cbSlowPC->setChecked(v.slowPc);
  u.cbUsePics->setChecked(v.usePics);
  u.cbUseMyDocuments->setChecked(v.useMyDocuments);
  u.cbCheckKorrStart->setChecked(v.checkStart);
  u.cbCheckKorrSetup->setChecked(v.checkSetup);
  u.cbOverwritePrompt->setChecked(v.overWritePrompt);
  colours_ = {v.druckLeq, v.druckLeqK, v.druckPeak, v.druckGitter};
  ShowColours();
  u.cbBlockWin->setChecked(v.blockWinExit);
  u.cbEnableVGL->setChecked(v.enableVglKal);
  for (int i = 0; i < rules_->count(); ++i) {
    QListWidgetItem* item = rules_->item(i);
    item->setCheckState(
        IsWatchedRule(v.watchedRules, item->data(Qt::UserRole).toString().toStdString())
            ? Qt::Checked
            : Qt::Unchecked);
  }
}

ProgramOptionsValues TsvpOptionen::Values() const {
  const Ui::TsvpOptionen& u = *ui_;
  ProgramOptionsValues v;
  v.oben = u.cbOben->currentData().toInt();
  v.mitte = u.cbMitte->currentData().toInt();
  v.untenL = u.cbUntenLinks->currentData().toInt();
  v.untenR = u.cbUntenRechts->currentData().toInt();
  v.showInfo = u.cbShowInfoOnClick->isChecked();
  v.files = {u.cbAutoFilename->isChecked(), u.cbUseFileName->isChecked(),
             u.cbAutoStart->isChecked(), u.cbAutoStart->isEnabled()};
  v.verzeichnis = dnl_;
  v.dateiname = fnl_;
  v.makeReadOnly = u.cbReadOnly->isChecked();
  v.drawInterval =
      IntervalSeconds()[static_cast<std::size_t>(std::max(0, u.cbIntervall->currentIndex()))];
  v.ipPort = u.sePort->value();
  v.ipStates = u.pbIp->states;
  v.festival = u.gbFestival->Values();
  v.blinkmode = u.cbBlink->currentIndex();
  v.aeMode = u.cbAEMode->currentIndex();
  v.aeLimit = AeLimitValues()[static_cast<std::size_t>(std::max(0, u.cbAELimit->currentIndex()))];
  v.rlz = RlzValues()[static_cast<std::size_t>(std::max(0, u.cbRLZ->currentIndex()))];
  v.weighting = WeightingForItem(u.cbWeighting->currentIndex());
  v.showProgress = u.cbShowProgress->isChecked();
  v.recRecordP = u.cbRecPeak->isChecked();
  v.recVor = u.tbRecVor->value();
  v.recNach = u.tbRecNach->value();
  v.recMax = u.tbRecMax->value();
  v.umrandung = u.cbUmrandung->isChecked();
  v.slowPc = u.cbSlowPC->isChecked();
  v.usePics = u.cbUsePics->isChecked();
  v.useMyDocuments = u.cbUseMyDocuments->isChecked();
  v.checkStart = u.cbCheckKorrStart->isChecked();
  v.checkSetup = u.cbCheckKorrSetup->isChecked();
  v.overWritePrompt = u.cbOverwritePrompt->isChecked();
  v.druckLeq = colours_[0];
  v.druckLeqK = colours_[1];
  v.druckPeak = colours_[2];
  v.druckGitter = colours_[3];
  v.blockWinExit = u.cbBlockWin->isChecked();
  v.enableVglKal = u.cbEnableVGL->isChecked();
  std::vector<std::string> watched;
  for (int i = 0; i < rules_->count(); ++i) {
    const QListWidgetItem* item = rules_->item(i);
    if (item->checkState() == Qt::Checked)
      watched.push_back(item->data(Qt::UserRole).toString().toStdString());
  }
  v.watchedRules = WatchedRulesList(watched);
  return v;
}

void TsvpOptionen::Select_Window(int windowId) {
  ui_->pcOptionen->setCurrentIndex(SelectWindowPage(windowId));
}

int TsvpOptionen::GetSelectedWindowID() const {
  return ui_->pcOptionen->currentIndex();
}

bool TsvpOptionen::IsIpActive(int id) const {
  const std::vector<bool>& states = ui_->pbIp->states;
  return id >= 0 && id < static_cast<int>(states.size()) && states[static_cast<std::size_t>(id)];
}

}  // namespace sv
