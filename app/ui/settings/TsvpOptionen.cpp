#include "app/ui/settings/TsvpOptionen.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <deque>
#include <filesystem>

#include "app/core/TSchalter.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/settings/TDMXSetup.h"
#include "remote/TDMXData.h"
#include "remote/TIpHandling.h"
#include "settings/ArtNetSettingsRules.h"
#include "texts/LangText.h"

namespace sv {

namespace {

QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

void SetRed(QLineEdit* e, bool red) {
  e->setStyleSheet(red ? QStringLiteral("QLineEdit { background: rgb(255, 0, 0); }") : QString());
  e->setProperty("invalid", red);
}

}  // namespace

// One on/off switch per network address: the switch, the address in bold
// and the adapter's description after the widest address.
class IpSwitchList final : public QWidget {
 public:
  IpSwitchList(const TIpHandling* ips, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pbIp"));
    setMouseTracking(true);
    if (ips)
      for (int i = 0; i < ips->GetNumIps(); ++i) rows_.push_back({ips->GetIp(i), ips->GetInfo(i)});
    states.assign(rows_.size(), false);
    switches_.resize(rows_.size());
    setMinimumHeight(static_cast<int>(rows_.size()) * RowHeight());
  }
  std::vector<bool> states;

  double Scale() const { return logicalDpiX() / 96.0; }
  int RowHeight() const { return static_cast<int>(28 * Scale() + 0.5); }
  TSchalterH& Switch(int row) {
    TSchalterH& s = switches_[static_cast<std::size_t>(row)];
    const double sc = Scale();
    s.SetWidth(static_cast<int>(30 * sc + 0.5));
    s.SetPos({static_cast<int>(32 * sc + 0.5) - 16, static_cast<int>((row + 0.5) * 28 * sc + 0.5)});
    return s;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor back = palette().color(QPalette::Window);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics bm(bold);
    int widest = 0;
    for (const auto& r : rows_) widest = std::max(widest, bm.horizontalAdvance(Q(r.first)));
    const int x0 = static_cast<int>(56 * Scale());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      TSchalterH& s = Switch(static_cast<int>(i));
      DrawSwitch(s, p, !states[i], text, back, Scale());
      const QRect row(x0, static_cast<int>(i) * RowHeight(), width(), RowHeight());
      p.setPen(text);
      p.setFont(bold);
      p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, Q(rows_[i].first));
      p.setFont(font());
      p.drawText(row.adjusted(widest + 12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 Q(rows_[i].second));
    }
  }
  void mousePressEvent(QMouseEvent* e) override { Hit(e->position().toPoint()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) Hit(e->position().toPoint());
  }

 private:
  void Hit(const QPoint& at) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      TSchalterH& s = Switch(static_cast<int>(i));
      bool want = states[i];
      if (s.IsOn(at.x(), at.y()))
        want = true;
      else if (s.IsOff(at.x(), at.y()))
        want = false;
      if (want != states[i]) {
        states[i] = want;
        update();  // only a change repaints
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> rows_;
  std::deque<TSchalterH> switches_;
};

TsvpOptionen::TsvpOptionen(TDMXData* dmx, const TIpHandling* ips, QWidget* parent)
    : QDialog(parent), dmx_(dmx), ips_(ips) {
  setObjectName(QStringLiteral("TsvpOptionen"));
  setWindowTitle(Text(101));
  setWindowFlag(Qt::WindowStaysOnTopHint);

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

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcOptionen"));
  const std::pair<QWidget*, QString> pages[] = {
      {BuildLayoutPage(), Text(291)},    {BuildSavePage(), Text(367)},
      {BuildIpPage(), Text(345)},        {BuildInfoPage(), Text(458)},
      {BuildRecordingPage(), Text(881)}, {BuildDmxPage(), QStringLiteral("DMX")},
      {BuildOptionsPage(), Text(366)}};
  const char* names[] = {"tsLayout",    "tsSave", "tsIP",       "tsInfo",
                         "tsRecording", "tsDMX",  "tsSonstiges"};
  for (int i = 0; i < kProgramOptionsPageCount; ++i) {
    pages[i].first->setObjectName(QString::fromLatin1(names[i]));
    pages_->addTab(pages[i].first, pages[i].second);
  }

  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  pbOK = new TPaintButton(QStringLiteral("OK"), this);
  pbCancel = new TPaintButton(Text(403), this);
  pbOK->setObjectName(QStringLiteral("pbOK"));
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  for (TPaintButton* b : {pbOK, pbCancel}) b->setFixedSize(133, 33);
  connect(pbOK, &TPaintButton::clicked, this, &QDialog::accept);
  connect(pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbCancel);
  buttons->addStretch();
  buttons->addWidget(pbOK);
  auto* l = new QVBoxLayout(this);
  l->addWidget(pages_, 1);
  l->addLayout(buttons);
  ShowRecordingLabels();
}

QWidget* TsvpOptionen::BuildLayoutPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  const int captions[] = {94, 93, 90, 91};
  const char* names[] = {"cbOben", "cbMitte", "cbUntenLinks", "cbUntenRechts"};
  for (int i = 0; i < 4; ++i) {
    auto* g = new QGroupBox(Text(captions[i]), page);
    auto* gl = new QVBoxLayout(g);
    auto* box = new QComboBox(g);
    box->setObjectName(QString::fromLatin1(names[i]));
    for (const OptionEntry& e : DisplayValueEntries()) box->addItem(Text(e.textRow), e.value);
    gl->addWidget(box);
    displays_[static_cast<std::size_t>(i)] = box;
    grid->addWidget(g, i / 2, i % 2);
  }
  auto* g = new QGroupBox(Text(443), page);
  auto* gl = new QVBoxLayout(g);
  cbShowInfoOnClick = new QCheckBox(Text(444), g);
  cbShowInfoOnClick->setObjectName(QStringLiteral("cbShowInfoOnClick"));
  gl->addWidget(cbShowInfoOnClick);
  grid->addWidget(g, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  return page;
}

QWidget* TsvpOptionen::BuildSavePage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto check = [page](const char* name, int row) {
    auto* c = new QCheckBox(Text(row), page);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  cbAutoFilename = check("cbAutoFilename", 368);
  cbUseFileName = check("cbUseFileName", 370);
  cbAutoStart = check("cbAutoStart", 372);
  cbReadOnly = check("cbReadOnly", 943);
  auto* pbSelDir = new QPushButton(Text(369), page);
  auto* pbSelFile = new QPushButton(Text(384) + QStringLiteral("..."), page);
  pbSelDir->setObjectName(QStringLiteral("pbSelDir"));
  pbSelFile->setObjectName(QStringLiteral("pbSelFile"));
  lbDir = new QLabel(page);
  lbFile = new QLabel(page);
  lbDir->setObjectName(QStringLiteral("lbDir"));
  lbFile->setObjectName(QStringLiteral("lbFile"));
  cbIntervall = new QComboBox(page);
  cbIntervall->setObjectName(QStringLiteral("cbIntervall"));
  for (std::size_t i = 0; i < IntervalSeconds().size(); ++i)
    cbIntervall->addItem(Text(374 + static_cast<int>(i)), IntervalSeconds()[i]);
  l->addWidget(cbAutoFilename);
  l->addWidget(pbSelDir);
  l->addWidget(lbDir);
  l->addWidget(cbUseFileName);
  l->addWidget(pbSelFile);
  l->addWidget(lbFile);
  l->addWidget(cbAutoStart);
  l->addWidget(cbReadOnly);
  l->addWidget(new QLabel(Text(373), page));
  l->addWidget(cbIntervall);
  l->addStretch();

  auto apply = [this](const FileNameChecks& c) {
    const QSignalBlocker a(cbAutoFilename), b(cbUseFileName), d(cbAutoStart);
    cbAutoFilename->setChecked(c.autoFileName);
    cbUseFileName->setChecked(c.useFileName);
    cbAutoStart->setChecked(c.autoStart);
    cbAutoStart->setEnabled(c.autoStartEnabled);
  };
  auto current = [this] {
    return FileNameChecks{cbAutoFilename->isChecked(), cbUseFileName->isChecked(),
                          cbAutoStart->isChecked(), cbAutoStart->isEnabled()};
  };
  connect(cbAutoFilename, &QCheckBox::toggled, this,
          [apply, current](bool on) { apply(ClickAutoFileName(current(), on)); });
  connect(cbUseFileName, &QCheckBox::toggled, this,
          [apply, current](bool on) { apply(ClickUseFileName(current(), on)); });
  connect(pbSelDir, &QPushButton::clicked, this, [this] {
    std::error_code ec;
    const QString start = std::filesystem::is_directory(dnl_, ec) ? Q(dnl_) : QDir::rootPath();
    const QString dir = chooseFolder(Text(369), start);
    if (dir.isEmpty()) return;
    dnl_ = dir.toStdString();
    showDNL();
  });
  connect(pbSelFile, &QPushButton::clicked, this, [this] {
    const QString file = chooseFile(Q(fnl_));
    if (file.isEmpty()) return;
    fnl_ = file.toStdString();
    showFNL();
  });
  return page;
}

QWidget* TsvpOptionen::BuildIpPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  auto* port = new QHBoxLayout;
  sePort = new QSpinBox(page);
  sePort->setObjectName(QStringLiteral("sePort"));
  sePort->setRange(0, 65535);
  sePort->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sePort, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu popPort(this);
    popPort.setObjectName(QStringLiteral("popPort"));
    for (int p : PortPresets())
      popPort.addAction(p == 80 ? QStringLiteral("80 (HTML)") : QString::number(p), this,
                        [this, p] { sePort->setValue(p); });
    popPort.exec(sePort->mapToGlobal(at));
  });
  port->addWidget(new QLabel(QStringLiteral("Port"), page));
  port->addWidget(sePort);
  port->addStretch();
  auto* g = new QGroupBox(Text(928), page);
  auto* gl = new QVBoxLayout(g);
  pbIp = new IpSwitchList(ips_, g);
  auto* label = new QLabel(Text(347), g);
  label->setObjectName(QStringLiteral("lbActivateIps"));
  label->setVisible(ips_ && ips_->GetNumIps() > 0);
  auto* scroll = new QScrollArea(g);
  scroll->setWidget(pbIp);
  scroll->setWidgetResizable(true);
  gl->addLayout(port);
  gl->addWidget(label);
  gl->addWidget(scroll, 1);
  l->addWidget(g, 1);
  return page;
}

QWidget* TsvpOptionen::BuildInfoPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  auto list = [page](const char* name, int firstRow, int count) {
    auto* c = new QComboBox(page);
    c->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < count; ++i) c->addItem(Text(firstRow + i), i);
    return c;
  };
  cbBlink = list("cbBlink", 459, 6);
  cbAEMode = list("cbAEMode", 465, 5);
  cbAELimit = list("cbAELimit", 470, 7);
  cbRLZ = list("cbRLZ", 447, 8);
  cbShowProgress = new QCheckBox(Text(446), page);
  cbShowProgress->setObjectName(QStringLiteral("cbShowProgress"));
  auto group = [page](int caption, std::initializer_list<QWidget*> ws) {
    auto* g = new QGroupBox(Text(caption), page);
    auto* gl = new QVBoxLayout(g);
    for (QWidget* w : ws) gl->addWidget(w);
    return g;
  };
  grid->addWidget(group(455, {cbBlink}), 0, 0);
  grid->addWidget(group(456, {cbAEMode, new QLabel(Text(457), page), cbAELimit}), 1, 0);
  grid->addWidget(group(442, {cbRLZ}), 0, 1);
  grid->addWidget(group(445, {cbShowProgress}), 1, 1);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TsvpOptionen::BuildRecordingPage() {
  auto* page = new QWidget;
  auto* l = new QVBoxLayout(page);
  cbRecPeak = new QCheckBox(Text(882), page);
  cbRecPeak->setObjectName(QStringLiteral("cbRecPeak"));
  l->addWidget(cbRecPeak);
  const char* names[] = {"tbRecVor", "tbRecNach", "tbRecMax"};
  const int captions[] = {887, 888, 889};
  const BarRange ranges[] = {RecVorRange(), RecNachRange(), RecMaxRange()};
  QSlider** bars[] = {&tbRecVor, &tbRecNach, &tbRecMax};
  for (int i = 0; i < 3; ++i) {
    l->addWidget(new QLabel(Text(captions[i]), page));
    auto* bar = new QSlider(Qt::Horizontal, page);
    bar->setObjectName(QString::fromLatin1(names[i]));
    bar->setRange(ranges[i].min, ranges[i].max);
    bar->setSingleStep(ranges[i].step);
    bar->setPageStep(ranges[i].step);
    bar->setTickInterval(ranges[i].step);
    bar->setTickPosition(QSlider::TicksBelow);
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("Label"));
    recLabels_[static_cast<std::size_t>(i)] = label;
    *bars[i] = bar;
    l->addWidget(bar);
    l->addWidget(label);
    connect(bar, &QSlider::valueChanged, this, [this] { ShowRecordingLabels(); });
  }
  // recMax moves in steps of 10.
  connect(tbRecMax, &QSlider::valueChanged, this, [this](int v) {
    const int snapped = RecMaxShown(v);
    if (snapped != v) tbRecMax->setValue(snapped);
  });
  connect(cbRecPeak, &QCheckBox::toggled, this, [this] { ShowRecordingLabels(); });
  l->addStretch();
  return page;
}

void TsvpOptionen::ShowRecordingLabels() {
  const bool on = RecordingBarsEnabled(cbRecPeak->isChecked());
  QSlider* bars[] = {tbRecVor, tbRecNach, tbRecMax};
  const int rows[] = {883, 884, 885};
  for (int i = 0; i < 3; ++i) {
    bars[i]->setEnabled(on);
    recLabels_[static_cast<std::size_t>(i)]->setText(
        Q(RecordingBarLabel(bars[i]->value(), rows[i], CurrentLanguage())));
  }
}

QWidget* TsvpOptionen::BuildDmxPage() {
  auto* page = new QWidget;
  tsDMX = page;
  auto* grid = new QGridLayout(page);
  cbUseDMX = new QCheckBox(Text(144), page);
  cbUseDMX->setObjectName(QStringLiteral("cbUseDMX"));
  edDMXIP = new QLineEdit(page);
  edDMXIP->setObjectName(QStringLiteral("edDMXIP"));
  edDMXPort = new QLineEdit(page);
  edDMXPort->setObjectName(QStringLiteral("edDMXPort"));
  seDMXNode = new QSpinBox(page);
  seDMXNode->setObjectName(QStringLiteral("seDMXNode"));
  seDMXNode->setRange(0, 127);
  seDMXUni = new QSpinBox(page);
  seDMXUni->setObjectName(QStringLiteral("seDMXUni"));
  seDMXUni->setRange(0, 255);
  cbDMXUsePeak = new QCheckBox(Text(908), page);
  cbDMXUseLeq = new QCheckBox(Text(909), page);
  cbDMXUseLeqK = new QCheckBox(Text(910), page);
  cbDMXUsePeak->setObjectName(QStringLiteral("cbDMXUsePeak"));
  cbDMXUseLeq->setObjectName(QStringLiteral("cbDMXUseLeq"));
  cbDMXUseLeqK->setObjectName(QStringLiteral("cbDMXUseLeqK"));
  auto* pbNormal = new TPaintButton(Text(899), page);
  auto* pbDMXWarn = new TPaintButton(Text(900), page);
  auto* pbDMXOver = new TPaintButton(Text(901), page);
  auto* pbDMXReset = new QPushButton(Text(929), page);
  pbNormal->setObjectName(QStringLiteral("pbNormal"));
  pbDMXWarn->setObjectName(QStringLiteral("pbDMXWarn"));
  pbDMXOver->setObjectName(QStringLiteral("pbDMXOver"));
  pbDMXReset->setObjectName(QStringLiteral("pbDMXReset"));
  for (TPaintButton* b : {pbNormal, pbDMXWarn, pbDMXOver}) b->setFixedSize(133, 33);
  auto* notice = new QLabel(Q(ArtNetNotice()), page);
  notice->setWordWrap(true);
  notice->setObjectName(QStringLiteral("lbArtNetNotice"));

  grid->addWidget(cbUseDMX, 0, 0, 1, 2);
  const std::pair<int, QWidget*> fields[] = {
      {902, edDMXIP}, {903, edDMXPort}, {906, seDMXNode}, {907, seDMXUni}};
  int r = 1;
  for (auto [row, w] : fields) {
    grid->addWidget(new QLabel(Text(row), page), r, 0);
    grid->addWidget(w, r++, 1);
  }
  grid->addWidget(cbDMXUsePeak, r++, 0, 1, 2);
  grid->addWidget(cbDMXUseLeq, r++, 0, 1, 2);
  grid->addWidget(cbDMXUseLeqK, r++, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  for (QWidget* b : {static_cast<QWidget*>(pbNormal), static_cast<QWidget*>(pbDMXWarn),
                     static_cast<QWidget*>(pbDMXOver), static_cast<QWidget*>(pbDMXReset)})
    buttons->addWidget(b);
  grid->addLayout(buttons, r++, 0, 1, 2);
  grid->addWidget(notice, r++, 0, 1, 2);
  grid->setRowStretch(r, 1);

  if (!dmx_) {
    page->setEnabled(false);
    return page;
  }
  // The values in force when the dialog opens.
  dmxOldIP_ = dmx_->GetIp();
  dmxOldPort_ = dmx_->GetPort();
  dmxOldNode_ = dmx_->GetNode();
  dmxOldUniverse_ = dmx_->GetSubUni();
  const std::uint32_t show = dmx_->GetDMXShow();
  cbUseDMX->setChecked(dmx_->GetUseIt());
  edDMXIP->setText(Q(dmxOldIP_));
  edDMXPort->setText(QString::number(dmxOldPort_));
  seDMXNode->setValue(dmxOldNode_);
  seDMXUni->setValue(dmxOldUniverse_);
  cbDMXUsePeak->setChecked(show & 1u);
  cbDMXUseLeq->setChecked(show & 2u);
  cbDMXUseLeqK->setChecked(show & 4u);

  // Every change goes into the data at once.
  connect(cbUseDMX, &QCheckBox::toggled, this, [this](bool on) { dmx_->SetUseIt(on); });
  connect(edDMXIP, &QLineEdit::textChanged, this, [this](const QString& t) {
    const bool ok = IsArtNetIp(t.toStdString());
    if (ok) dmx_->SetIp(t.toStdString());
    SetRed(edDMXIP, !ok);
  });
  connect(edDMXPort, &QLineEdit::textChanged, this, [this](const QString& t) {
    const auto port = ParseArtNetPort(t.toStdString());
    if (port) dmx_->SetPort(static_cast<std::uint16_t>(*port));
    SetRed(edDMXPort, !port);
  });
  connect(seDMXNode, &QSpinBox::valueChanged, this, [this](int v) { dmx_->SetNode(v); });
  connect(seDMXUni, &QSpinBox::valueChanged, this, [this](int v) { dmx_->SetSubUni(v); });
  auto showChanged = [this] {
    dmx_->SetDMXShow(cbDMXUsePeak->isChecked(), cbDMXUseLeq->isChecked(),
                     cbDMXUseLeqK->isChecked());
  };
  for (QCheckBox* c : {cbDMXUsePeak, cbDMXUseLeq, cbDMXUseLeqK})
    connect(c, &QCheckBox::toggled, this, showChanged);
  connect(pbNormal, &TPaintButton::clicked, this, [this] { openChannelSet(0); });
  connect(pbDMXWarn, &TPaintButton::clicked, this, [this] { openChannelSet(1); });
  connect(pbDMXOver, &TPaintButton::clicked, this, [this] { openChannelSet(2); });
  connect(pbDMXReset, &QPushButton::clicked, this, &TsvpOptionen::ResetArtNet);

  // The fields' pop-ups: the default value and the value found at opening.
  struct Field {
    QWidget* w;
    std::string def, opened;
    std::function<void(const std::string&)> set;
  };
  const std::vector<Field> popups = {
      {edDMXIP, kArtNetDefaultIp, dmxOldIP_,
       [this](const std::string& v) { edDMXIP->setText(Q(v)); }},
      {edDMXPort, std::to_string(kArtNetDefaultPort), std::to_string(dmxOldPort_),
       [this](const std::string& v) { edDMXPort->setText(Q(v)); }},
      {seDMXNode, "0", std::to_string(dmxOldNode_),
       [this](const std::string& v) { seDMXNode->setValue(QString::fromStdString(v).toInt()); }},
      {seDMXUni, "0", std::to_string(dmxOldUniverse_),
       [this](const std::string& v) { seDMXUni->setValue(QString::fromStdString(v).toInt()); }}};
  for (const Field& f : popups) {
    f.w->setContextMenuPolicy(Qt::CustomContextMenu);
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
  return page;
}

void TsvpOptionen::ResetArtNet() {
  if (!dmx_) return;
  cbDMXUsePeak->setChecked(true);
  cbDMXUseLeq->setChecked(true);
  cbDMXUseLeqK->setChecked(true);
  seDMXNode->setValue(0);
  seDMXUni->setValue(0);
  edDMXPort->setText(QString::number(kArtNetDefaultPort));
  edDMXIP->setText(QString::fromLatin1(kArtNetDefaultIp));
  dmx_->SetDMXShow(true, true, true);
  dmx_->SetNode(0);
  dmx_->SetSubUni(0);
  dmx_->SetPort(static_cast<std::uint16_t>(kArtNetDefaultPort));
  dmx_->SetIp(kArtNetDefaultIp);
  dmx_->Reset();
}

QWidget* TsvpOptionen::BuildOptionsPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  auto check = [page](const char* name, int row) {
    auto* c = new QCheckBox(Text(row), page);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  cbUmrandung = check("cbUmrandung", 429);
  cbSlowPC = check("cbSlowPC", 430);
  cbUsePics = check("cbUsePics", 431);
  cbUseMyDocuments = check("cbUseMyDocuments", 923);
  cbCheckKorrStart = check("cbCheckKorrStart", 433);
  cbCheckKorrSetup = check("cbCheckKorrSetup", 434);
  cbOverwritePrompt = check("cbOverwritePrompt", 436);
  cbBlockWin = check("cbBlockWin", 926);
  cbEnableVGL = check("cbEnableVGL", 936);
  auto group = [page](int caption, std::initializer_list<QWidget*> ws) {
    auto* g = new QGroupBox(caption > 0 ? Text(caption) : QString(), page);
    auto* gl = new QVBoxLayout(g);
    for (QWidget* w : ws) gl->addWidget(w);
    return g;
  };
  auto* colours = new QGroupBox(Text(437), page);
  auto* cl = new QGridLayout(colours);
  const char* names[] = {"sLEQ", "sLEQK", "sPeak", "sGitter"};
  for (int i = 0; i < 4; ++i) {
    auto* shape = new QLabel(colours);
    shape->setObjectName(QString::fromLatin1(names[i]));
    shape->setFixedSize(40, 16);
    shape->setAutoFillBackground(true);
    shape->installEventFilter(this);
    shapes_[static_cast<std::size_t>(i)] = shape;
    cl->addWidget(shape, i, 0);
    cl->addWidget(new QLabel(Text(438 + i), colours), i, 1);
  }
  grid->addWidget(group(0, {cbUmrandung, cbSlowPC, cbUsePics, cbUseMyDocuments}), 0, 0);
  grid->addWidget(group(432, {cbCheckKorrStart, cbCheckKorrSetup}), 1, 0);
  grid->addWidget(group(435, {cbOverwritePrompt}), 2, 0);
  grid->addWidget(colours, 0, 1);
  grid->addWidget(group(927, {cbBlockWin}), 1, 1);
  grid->addWidget(group(937, {cbEnableVGL}), 2, 1);
  grid->setRowStretch(3, 1);
  return page;
}

bool TsvpOptionen::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    for (std::size_t i = 0; i < shapes_.size(); ++i)
      if (watched == shapes_[i]) {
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
    ButtonDown(*pbOK);
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TsvpOptionen::ShowColours() {
  for (std::size_t i = 0; i < shapes_.size(); ++i) {
    QPalette p = shapes_[i]->palette();
    p.setColor(QPalette::Window, QColorFromWinColour(colours_[i]));
    shapes_[i]->setPalette(p);
  }
}

void TsvpOptionen::showFNL() {
  lbFile->setText(Q(FileLabel(GetLangText(384), fnl_)));
}

void TsvpOptionen::showDNL() {
  lbDir->setText(Q(FileLabel(GetLangText(383), dnl_)));
}

void TsvpOptionen::checkAutoStart() {
  const FileNameChecks c = CheckAutoStart({cbAutoFilename->isChecked(), cbUseFileName->isChecked(),
                                           cbAutoStart->isChecked(), cbAutoStart->isEnabled()});
  cbAutoStart->setChecked(c.autoStart);
  cbAutoStart->setEnabled(c.autoStartEnabled);
}

void TsvpOptionen::SetValues(const ProgramOptionsValues& v) {
  const int fallbacks[] = {0, 1, 2, 3};
  const int values[] = {v.oben, v.mitte, v.untenL, v.untenR};
  for (std::size_t i = 0; i < 4; ++i)
    displays_[i]->setCurrentIndex(DisplayItemFor(values[i], fallbacks[i]));
  cbShowInfoOnClick->setChecked(v.showInfo);
  {
    const QSignalBlocker a(cbAutoFilename), b(cbUseFileName);
    cbAutoFilename->setChecked(v.files.autoFileName);
    cbUseFileName->setChecked(v.files.useFileName);
  }
  cbAutoStart->setChecked(v.files.autoStart);
  checkAutoStart();
  dnl_ = v.verzeichnis;
  fnl_ = v.dateiname;
  showDNL();
  showFNL();
  cbReadOnly->setChecked(v.makeReadOnly);
  cbIntervall->setCurrentIndex(IntervalItemFor(v.drawInterval));
  sePort->setValue(v.ipPort);
  for (std::size_t i = 0; i < pbIp->states.size() && i < v.ipStates.size(); ++i)
    pbIp->states[i] = v.ipStates[i];
  pbIp->update();
  cbBlink->setCurrentIndex(ItemInRange(v.blinkmode, 6));
  cbAEMode->setCurrentIndex(ItemInRange(v.aeMode, 5));
  cbAELimit->setCurrentIndex(AeLimitItemFor(v.aeLimit));
  cbRLZ->setCurrentIndex(RlzItemFor(v.rlz));
  cbShowProgress->setChecked(v.showProgress);
  cbRecPeak->setChecked(v.recRecordP);
  tbRecVor->setValue(RecVorShown(v.recVor));
  tbRecNach->setValue(RecNachShown(v.recNach));
  tbRecMax->setValue(RecMaxShown(v.recMax));
  ShowRecordingLabels();
  cbUmrandung->setChecked(v.umrandung);
  cbSlowPC->setChecked(v.slowPc);
  cbUsePics->setChecked(v.usePics);
  cbUseMyDocuments->setChecked(v.useMyDocuments);
  cbCheckKorrStart->setChecked(v.checkStart);
  cbCheckKorrSetup->setChecked(v.checkSetup);
  cbOverwritePrompt->setChecked(v.overWritePrompt);
  colours_ = {v.druckLeq, v.druckLeqK, v.druckPeak, v.druckGitter};
  ShowColours();
  cbBlockWin->setChecked(v.blockWinExit);
  cbEnableVGL->setChecked(v.enableVglKal);
}

ProgramOptionsValues TsvpOptionen::Values() const {
  ProgramOptionsValues v;
  v.oben = displays_[0]->currentData().toInt();
  v.mitte = displays_[1]->currentData().toInt();
  v.untenL = displays_[2]->currentData().toInt();
  v.untenR = displays_[3]->currentData().toInt();
  v.showInfo = cbShowInfoOnClick->isChecked();
  v.files = {cbAutoFilename->isChecked(), cbUseFileName->isChecked(), cbAutoStart->isChecked(),
             cbAutoStart->isEnabled()};
  v.verzeichnis = dnl_;
  v.dateiname = fnl_;
  v.makeReadOnly = cbReadOnly->isChecked();
  v.drawInterval =
      IntervalSeconds()[static_cast<std::size_t>(std::max(0, cbIntervall->currentIndex()))];
  v.ipPort = sePort->value();
  v.ipStates = pbIp->states;
  v.blinkmode = cbBlink->currentIndex();
  v.aeMode = cbAEMode->currentIndex();
  v.aeLimit = AeLimitValues()[static_cast<std::size_t>(std::max(0, cbAELimit->currentIndex()))];
  v.rlz = RlzValues()[static_cast<std::size_t>(std::max(0, cbRLZ->currentIndex()))];
  v.showProgress = cbShowProgress->isChecked();
  v.recRecordP = cbRecPeak->isChecked();
  v.recVor = tbRecVor->value();
  v.recNach = tbRecNach->value();
  v.recMax = tbRecMax->value();
  v.umrandung = cbUmrandung->isChecked();
  v.slowPc = cbSlowPC->isChecked();
  v.usePics = cbUsePics->isChecked();
  v.useMyDocuments = cbUseMyDocuments->isChecked();
  v.checkStart = cbCheckKorrStart->isChecked();
  v.checkSetup = cbCheckKorrSetup->isChecked();
  v.overWritePrompt = cbOverwritePrompt->isChecked();
  v.druckLeq = colours_[0];
  v.druckLeqK = colours_[1];
  v.druckPeak = colours_[2];
  v.druckGitter = colours_[3];
  v.blockWinExit = cbBlockWin->isChecked();
  v.enableVglKal = cbEnableVGL->isChecked();
  return v;
}

void TsvpOptionen::Select_Window(int windowId) {
  pages_->setCurrentIndex(SelectWindowPage(windowId));
}

int TsvpOptionen::GetSelectedWindowID() const {
  return pages_->currentIndex();
}

bool TsvpOptionen::IsIpActive(int id) const {
  return id >= 0 && id < static_cast<int>(pbIp->states.size()) &&
         pbIp->states[static_cast<std::size_t>(id)];
}

}  // namespace sv
