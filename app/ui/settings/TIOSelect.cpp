#include "app/ui/settings/TIOSelect.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/SessionDialogs.h"
#include "audio/AlsaWave.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"

namespace sv {
namespace {

constexpr int kPresenceMs = 2000;
constexpr int kRowCancel = 403;
constexpr int kRowScanAgain = 891;

TextLookup Texts() {
  return [](int row) { return GetLangText(row); };
}

std::vector<std::string> IdsOf(const std::vector<TDeviceInfo>& list) {
  std::vector<std::string> ids;
  for (const TDeviceInfo& d : list) ids.push_back(d.DeviceId);
  return ids;
}

QComboBox* Combo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c->setMinimumContentsLength(30);
  return c;
}

QLabel* Label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

TIOSelect::TIOSelect(IODeviceSource& source, OperatorNotices* notices, QWidget* parent)
    : QDialog(parent), source_(source), notices_(notices) {
  setObjectName(QStringLiteral("TIOSelect"));
  setModal(true);

  rgMode_ = new QGroupBox(this);
  rgMode_->setObjectName(QStringLiteral("rgMode"));
  auto* modeLayout = new QHBoxLayout(rgMode_);
  const char* modeNames[3] = {"rbModeWave", "rbModeAsio", "rbModeWas"};
  for (int i = 0; i < 3; ++i) {
    modeButtons_[i] = new QRadioButton(rgMode_);
    modeButtons_[i]->setObjectName(QString::fromLatin1(modeNames[i]));
    modeLayout->addWidget(modeButtons_[i]);
    connect(modeButtons_[i], &QRadioButton::toggled, this, [this](bool on) {
      if (on) UpdateView();
    });
  }

  // Wave.
  gbWave_ = new QGroupBox(this);
  gbWave_->setObjectName(QStringLiteral("gbWave"));
  auto* wl = new QGridLayout(gbWave_);
  lbWaveIn_ = Label(gbWave_, "lbWaveIn");
  cbWaveIn_ = Combo(gbWave_, "cbWaveIn");
  lbWaveAssign_ = Label(gbWave_, "lbWaveAssign");
  cbWaveAssign_ = Combo(gbWave_, "cbWaveAssign");
  lbWaveOut_ = Label(gbWave_, "lbWaveOut");
  cbWaveOut_ = Combo(gbWave_, "cbWaveOut");
  cbSoundEXT_ = new QCheckBox(gbWave_);
  cbSoundEXT_->setObjectName(QStringLiteral("cbSoundEXT"));
  cbHighRes_ = new QCheckBox(gbWave_);
  cbHighRes_->setObjectName(QStringLiteral("cbHighRes"));
  int r = 0;
  for (auto [l, c] : {std::pair<QLabel*, QComboBox*>{lbWaveIn_, cbWaveIn_},
                      {lbWaveAssign_, cbWaveAssign_},
                      {lbWaveOut_, cbWaveOut_}}) {
    wl->addWidget(l, r, 0);
    wl->addWidget(c, r++, 1);
  }
  wl->addWidget(cbSoundEXT_, r++, 0, 1, 2);
  wl->addWidget(cbHighRes_, r++, 0, 1, 2);

  // ASIO.
  gbAsio_ = new QGroupBox(this);
  gbAsio_->setObjectName(QStringLiteral("gbAsio"));
  auto* al = new QGridLayout(gbAsio_);
  lbAsioDevice_ = Label(gbAsio_, "lbAsioDevice");
  cbAsioDevice_ = Combo(gbAsio_, "cbAsioDevice");
  lbAsioIn_ = Label(gbAsio_, "lbAsioIn");
  cbAsioIn_ = Combo(gbAsio_, "cbAsioIn");
  lbAsioInV_ = Label(gbAsio_, "lbAsioInV");
  cbAsioInV_ = Combo(gbAsio_, "cbAsioInV");
  lbAsioOut_ = Label(gbAsio_, "lbAsioOut");
  cbAsioOut_ = Combo(gbAsio_, "cbAsioOut");
  pbControlPanel_ = new QPushButton(gbAsio_);
  pbControlPanel_->setObjectName(QStringLiteral("pbControlPanel"));
  lbAsioNote_ = Label(gbAsio_, "lbAsioNote");
  r = 0;
  for (auto [l, c] : {std::pair<QLabel*, QComboBox*>{lbAsioDevice_, cbAsioDevice_},
                      {lbAsioIn_, cbAsioIn_},
                      {lbAsioInV_, cbAsioInV_},
                      {lbAsioOut_, cbAsioOut_}}) {
    al->addWidget(l, r, 0);
    al->addWidget(c, r++, 1);
  }
  al->addWidget(pbControlPanel_, r++, 1);
  al->addWidget(lbAsioNote_, r++, 0, 1, 2);

  // Core audio.
  gbWas_ = new QGroupBox(this);
  gbWas_->setObjectName(QStringLiteral("gbWas"));
  auto* cl = new QGridLayout(gbWas_);
  lbWasIn_ = Label(gbWas_, "lbWasIn");
  cbWasIn_ = Combo(gbWas_, "cbWasIn");
  lbWasCaps_ = Label(gbWas_, "lbWasCaps");
  lbWasAssign_ = Label(gbWas_, "lbWasAssign");
  cbWasAssign_ = Combo(gbWas_, "cbWasAssign");
  lbWasOut_ = Label(gbWas_, "lbWasOut");
  cbWasOut_ = Combo(gbWas_, "cbWasOut");
  cbExclusive_ = new QCheckBox(gbWas_);
  cbExclusive_->setObjectName(QStringLiteral("cbExclusive"));
  pbRescan_ = new QPushButton(gbWas_);
  pbRescan_->setObjectName(QStringLiteral("pbRescan"));
  cl->addWidget(lbWasIn_, 0, 0);
  cl->addWidget(cbWasIn_, 0, 1);
  cl->addWidget(lbWasCaps_, 1, 1);
  cl->addWidget(lbWasAssign_, 2, 0);
  cl->addWidget(cbWasAssign_, 2, 1);
  cl->addWidget(lbWasOut_, 3, 0);
  cl->addWidget(cbWasOut_, 3, 1);
  cl->addWidget(cbExclusive_, 4, 0);
  cl->addWidget(pbRescan_, 4, 1, Qt::AlignRight);

  pbOk_ = new QPushButton(this);
  pbOk_->setObjectName(QStringLiteral("pbOk"));
  pbOk_->setDefault(true);
  pbOk_->setAutoDefault(true);
  pbCancel_ = new QPushButton(this);
  pbCancel_->setObjectName(QStringLiteral("pbCancel"));
  pbCancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pbOk_);
  buttons->addWidget(pbCancel_);

  auto* top = new QVBoxLayout(this);
  top->addWidget(rgMode_);
  top->addWidget(gbWave_);
  top->addWidget(gbAsio_);
  top->addWidget(gbWas_);
  top->addStretch(1);
  top->addLayout(buttons);

  connect(pbOk_, &QPushButton::clicked, this, [this] {
    if (pbOk_->isVisible()) accept();
  });
  connect(pbCancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto track = [this](QComboBox* box, IOList* list, bool refreshView) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, list, refreshView](int i) {
      list->selected = i;
      if (refreshView) UpdateView();
    });
  };
  track(cbWaveIn_, &waveIn_, true);
  track(cbWaveOut_, &waveOut_, false);
  track(cbAsioIn_, &asioIn_, true);
  track(cbAsioInV_, &asioInV_, true);
  track(cbAsioOut_, &asioOut_, true);
  track(cbWasOut_, &wasOut_, false);
  connect(cbWasIn_, &QComboBox::currentIndexChanged, this, [this](int i) {
    wasIn_.selected = i;
    UpdateCapabilityLine();
    UpdateView();
  });
  connect(cbAsioDevice_, &QComboBox::currentIndexChanged, this, [this](int i) {
    asioDevices_.selected = i;
    // Another driver: its first channels, the second input on the first's position.
    storedAsioIn_ = storedAsioInV_ = storedAsioOut_ = -1;
    ReadAsioChannels();
    UpdateView();
  });
  connect(cbSoundEXT_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) {
      QSignalBlocker b(cbHighRes_);
      cbHighRes_->setChecked(false);
    }
    FillWaveLists();
    UpdateView();
  });
  connect(cbHighRes_, &QCheckBox::toggled, this, [this] {
    FillWaveLists();
    UpdateView();
  });
  connect(cbExclusive_, &QCheckBox::toggled, this, [this] {
    WasRescan();
    UpdateView();
  });
  connect(pbRescan_, &QPushButton::clicked, this, [this] {
    WasRescan();
    UpdateView();
  });
  connect(pbControlPanel_, &QPushButton::clicked, this, &TIOSelect::ControlPanel);

  presence_.setInterval(kPresenceMs);
  connect(&presence_, &QTimer::timeout, this, &TIOSelect::RefreshPresence);

  ApplyLanguage();
  UpdateView();
}

TIOSelect::~TIOSelect() = default;

void TIOSelect::ApplyLanguage() {
  setWindowTitle(RowText(330));
  rgMode_->setTitle(RowText(333));
  modeButtons_[0]->setText(RowText(331));
  modeButtons_[1]->setText(RowText(332));
  modeButtons_[2]->setText(RowText(851));
  gbWave_->setTitle(RowText(329));
  lbWaveIn_->setText(RowText(324));
  lbWaveAssign_->setText(RowText(325));
  lbWaveOut_->setText(RowText(326));
  cbSoundEXT_->setText(RowText(327));
  cbHighRes_->setText(RowText(328));
  gbAsio_->setTitle(RowText(334));
  lbAsioDevice_->setText(RowText(335));
  lbAsioInV_->setText(RowText(337));
  lbAsioOut_->setText(RowText(326));
  pbControlPanel_->setText(RowText(338));
  lbAsioNote_->setText(RowText(339) + QStringLiteral("\n") + RowText(340) + QStringLiteral("\n") +
                       RowText(341));
  gbWas_->setTitle(RowText(851));
  lbWasIn_->setText(RowText(324));
  lbWasAssign_->setText(RowText(325));
  lbWasOut_->setText(RowText(326));
  cbExclusive_->setText(RowText(892));
  pbRescan_->setText(RowText(kRowScanAgain));
  pbOk_->setText(QStringLiteral("OK"));
  pbCancel_->setText(RowText(kRowCancel));
  UpdateView();
}

void TIOSelect::Fill(const AudioSettings& s, bool twoMics) {
  dualMic = twoMics;
  storedAsioIn_ = s.ASIOInputID;
  storedAsioInV_ = s.ASIOInputIDV;
  storedAsioOut_ = s.ASIOOutputID;
  storedWasIn_ = s.wasIn;
  storedWasOut_ = s.wasOut;

  // Wave: assignment, format boxes, then the lists in that format.
  const auto items = AssignmentItems(twoMics, Texts());
  for (QComboBox* box : {cbWaveAssign_, cbWasAssign_}) {
    QSignalBlocker b(box);
    box->clear();
    for (const std::string& t : items) box->addItem(UiText(t));
  }
  cbWaveAssign_->setCurrentIndex(AssignmentIndex(s.Kanal));
  cbWasAssign_->setCurrentIndex(AssignmentIndex(s.WasKanal));
  {
    QSignalBlocker b1(cbSoundEXT_), b2(cbHighRes_);
    cbSoundEXT_->setChecked(s.isExt);
    cbHighRes_->setChecked(s.isExt && s.HighRes);
  }
  setWaveIDs(static_cast<int>(s.waveID), s.waveOutID, twoMics);

  // Core audio.
  {
    QSignalBlocker b(cbExclusive_);
    cbExclusive_->setChecked(s.wasExclusive);
  }
  WasRescan();

  // ASIO: the stored driver, else the first; its channels.
  asioDevices_ = IOList{};
  for (const std::string& name : source_.AsioDrivers()) {
    IOListEntry e;
    e.text = name;
    e.id = name;
    e.number = static_cast<int>(asioDevices_.entries.size());
    asioDevices_.entries.push_back(std::move(e));
  }
  if (asioDevices_.entries.empty()) {
    asioDevices_.entries.push_back(IOListEntry{GetLangText(kRowDeviceNotConnected), -1, {}});
    asioDevices_.enabled = false;
  }
  asioDevices_.selected = 0;
  asioDevices_.SelectId(s.ASIODeviceName);
  ShowList(cbAsioDevice_, asioDevices_);
  ReadAsioChannels();

  SelectMode(s.IOMode == kModeWasapi && !wasInitialised_ ? kModeWave : s.IOMode);
  UpdateView();
}

void TIOSelect::setWaveIDs(int in, int out, bool twoMics) {
  inID = in;
  outID = out;
  dualMic = twoMics;
  FillWaveLists();
  UpdateView();
}

void TIOSelect::FillWaveLists() {
  const WaveFormat fmt = MakeWaveFormat(cbHighRes_->isChecked(), cbSoundEXT_->isChecked());
  // Keep what the operator chose when the lists are filled again.
  if (const IOListEntry* e = waveIn_.Selected(); e && e->number >= 0) inID = e->number;
  if (const IOListEntry* e = waveOut_.Selected(); e && e->number >= 0) outID = e->number;
  waveIn_ = MakeWaveList(source_.WaveDevices(true, fmt), inID, Texts());
  waveOut_ = MakeWaveList(source_.WaveDevices(false, fmt), outID, Texts());
  validWave_ = waveIn_.HasNumberedChoice();
  ShowList(cbWaveIn_, waveIn_);
  ShowList(cbWaveOut_, waveOut_);
}

void TIOSelect::ReadAsioChannels() {
  const IOListEntry* dev = asioDevices_.Selected();
  IODeviceSource::AsioChannels ch;
  std::string driver;
  if (dev && !dev->id.empty() && !dev->gone) {
    driver = dev->id;
    Result<IODeviceSource::AsioChannels> r = source_.AsioChannelsOf(driver);
    if (r) ch = *r;
  }
  asioIn_ = MakeAsioChannelList(ch.inputs, storedAsioIn_, Texts());
  // The second input starts at the position of the first.
  asioInV_ = MakeAsioChannelList(ch.inputs, -1, Texts());
  if (!asioInV_.SelectNumber(storedAsioInV_)) asioInV_.selected = asioIn_.selected;
  asioOut_ = MakeAsioChannelList(ch.outputs, storedAsioOut_, Texts());
  // Channels belong to their driver: when it goes, they go with it.
  for (IOList* l : {&asioIn_, &asioInV_, &asioOut_})
    for (IOListEntry& e : l->entries)
      if (e.number >= 0) e.id = driver;
  ShowList(cbAsioIn_, asioIn_);
  ShowList(cbAsioInV_, asioInV_);
  ShowList(cbAsioOut_, asioOut_);
}

void TIOSelect::WasRescan() {
  // Errors are ignored: the lists show what was found.
  (void)source_.WasRescan(cbExclusive_->isChecked());
  wasInitialised_ = source_.WasInitialised();
  FillWasLists();
}

void TIOSelect::FillWasLists() {
  if (const IOListEntry* e = wasIn_.Selected(); e && !e->id.empty()) storedWasIn_ = e->id;
  if (const IOListEntry* e = wasOut_.Selected(); e && !e->id.empty()) storedWasOut_ = e->id;
  const std::vector<TDeviceInfo> caps =
      wasInitialised_ ? source_.WasCaptures() : std::vector<TDeviceInfo>{};
  const std::vector<TDeviceInfo> rens =
      wasInitialised_ ? source_.WasRenders() : std::vector<TDeviceInfo>{};
  wasIn_ = MakeWasList(caps, true, dualMic, storedWasIn_, source_.WasDefaultCapture());
  wasOut_ = MakeWasList(rens, false, dualMic, storedWasOut_, source_.WasDefaultRender());
  ShowList(cbWasIn_, wasIn_);
  ShowList(cbWasOut_, wasOut_);
  UpdateCapabilityLine();
}

void TIOSelect::UpdateCapabilityLine() {
  wasDevString.clear();
  if (const IOListEntry* e = wasIn_.Selected(); e && !e->id.empty()) {
    for (const TDeviceInfo& d : source_.WasCaptures())
      if (d.DeviceId == e->id) wasDevString = WasCapabilityLine(d, Texts());
  }
  lbWasCaps_->setText(UiText(wasDevString));
}

void TIOSelect::ShowList(QComboBox* box, const IOList& list) {
  QSignalBlocker b(box);
  box->clear();
  for (const IOListEntry& e : list.entries) box->addItem(UiText(e.text));
  box->setCurrentIndex(list.selected);
  box->setEnabled(list.enabled);
  // A gone device is shown greyed.
  for (std::size_t i = 0; i < list.entries.size(); ++i)
    if (list.entries[i].gone)
      box->setItemData(static_cast<int>(i), QColor(Qt::gray), Qt::ForegroundRole);
}

int TIOSelect::Mode() const {
  for (int i = 0; i < 3; ++i)
    if (modeButtons_[i]->isChecked()) return i;
  return -1;
}

void TIOSelect::SelectMode(int mode) {
  if (mode < 0 || mode > 2) mode = kModeWave;
  QSignalBlocker b0(modeButtons_[0]), b1(modeButtons_[1]), b2(modeButtons_[2]);
  modeButtons_[mode]->setChecked(true);
}

void TIOSelect::UpdateView() {
  IOSelectState st;
  st.mode = Mode();
  st.twoMics = dualMic;
  st.wasInitialised = wasInitialised_;
  st.soundExt = cbSoundEXT_->isChecked();
  validWave_ = waveIn_.HasNumberedChoice();
  st.validWave = validWave_;
  auto number = [](const IOList& l) { return l.HasNumberedChoice() ? l.Selected()->number : -1; };
  const bool driverThere = asioDevices_.HasIdChoice();
  st.asioIn = driverThere ? number(asioIn_) : -1;
  st.asioInV = driverThere ? number(asioInV_) : -1;
  st.asioOut = driverThere ? number(asioOut_) : -1;
  st.wasInSelected = wasIn_.HasIdChoice();
  st.wasInMono = st.wasInSelected && wasIn_.Selected()->mono;
  const IOSelectView v = EvaluateIOSelect(st);
  modeButtons_[2]->setVisible(v.wasModeOffered);
  gbWave_->setVisible(v.waveGroupVisible);
  gbAsio_->setVisible(v.asioGroupVisible);
  gbWas_->setVisible(v.wasGroupVisible);
  cbHighRes_->setEnabled(v.highResEnabled);
  lbAsioIn_->setText(RowText(v.asioInputCaptionRow));
  lbAsioInV_->setVisible(v.asioSecondInputVisible);
  cbAsioInV_->setVisible(v.asioSecondInputVisible);
  lbWasAssign_->setVisible(v.wasAssignmentVisible);
  cbWasAssign_->setVisible(v.wasAssignmentVisible);
  pbOk_->setVisible(v.okVisible);
}

IOSelectChoice TIOSelect::Choice() const {
  IOSelectChoice c;
  c.mode = Mode();
  c.HighRes = cbHighRes_->isChecked();
  c.SoundEXT = cbSoundEXT_->isChecked();
  c.wasExclusive = cbExclusive_->isChecked();
  c.waveIn = waveIn_.HasNumberedChoice() ? waveIn_.Selected()->number : -1;
  c.waveOut = waveOut_.HasNumberedChoice() ? waveOut_.Selected()->number : -1;
  if (asioDevices_.HasIdChoice()) {
    c.asioDevice = asioDevices_.Selected()->id;
    c.asioIn = asioIn_.HasNumberedChoice() ? asioIn_.Selected()->number : -1;
    c.asioInV = asioInV_.HasNumberedChoice() ? asioInV_.Selected()->number : -1;
    c.asioOut = asioOut_.HasNumberedChoice() ? asioOut_.Selected()->number : -1;
  } else if (const IOListEntry* e = asioDevices_.Selected()) {
    c.asioDevice = e->id;
  }
  c.kanal = KanalOfIndex(cbWaveAssign_->currentIndex());
  c.wasKanal = KanalOfIndex(cbWasAssign_->currentIndex());
  c.wasIn = wasIn_.HasIdChoice() ? wasIn_.Selected()->id : std::string();
  c.wasOut = wasOut_.HasIdChoice() ? wasOut_.Selected()->id : std::string();
  return c;
}

std::size_t TIOSelect::WaveInputCount() const {
  return source_.WaveNames(true).size();
}

void TIOSelect::RefreshPresence() {
  bool changed = false;
  switch (Mode()) {
    case kModeWave: {
      changed |= MarkGone(waveIn_, source_.WaveNames(true), Texts());
      changed |= MarkGone(waveOut_, source_.WaveNames(false), Texts());
      if (changed) {
        ShowList(cbWaveIn_, waveIn_);
        ShowList(cbWaveOut_, waveOut_);
      }
      break;
    }
    case kModeAsio: {
      const std::vector<std::string> drivers = source_.AsioDrivers();
      changed |= MarkGone(asioDevices_, drivers, Texts());
      for (IOList* l : {&asioIn_, &asioInV_, &asioOut_}) changed |= MarkGone(*l, drivers, Texts());
      if (changed) {
        ShowList(cbAsioDevice_, asioDevices_);
        ShowList(cbAsioIn_, asioIn_);
        ShowList(cbAsioInV_, asioInV_);
        ShowList(cbAsioOut_, asioOut_);
      }
      break;
    }
    case kModeWasapi: {
      (void)source_.WasRescan(cbExclusive_->isChecked());
      changed |= MarkGone(wasIn_, IdsOf(source_.WasCaptures()), Texts());
      changed |= MarkGone(wasOut_, IdsOf(source_.WasRenders()), Texts());
      if (changed) {
        ShowList(cbWasIn_, wasIn_);
        ShowList(cbWasOut_, wasOut_);
      }
      break;
    }
    default:
      break;
  }
  if (changed) UpdateView();
}

void TIOSelect::ControlPanel() {
  const IOListEntry* dev = asioDevices_.Selected();
  if (!dev || dev->id.empty()) return;
  const Result<std::string> r = source_.AsioControlPanel(dev->id);
  const NoticeKind kind = r ? NoticeKind::Information : NoticeKind::Warning;
  const std::string text = r ? *r : r.error();
  if (notices_) {
    notices_->Notify(kind, GetLangText(338), text);
  } else {
    QMessageBox box(r ? QMessageBox::Information : QMessageBox::Warning, RowText(338), UiText(text),
                    QMessageBox::Ok, this);
    box.exec();
  }
}

void TIOSelect::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  presence_.start();
}

void TIOSelect::hideEvent(QHideEvent* e) {
  presence_.stop();
  QDialog::hideEvent(e);
}

}  // namespace sv
