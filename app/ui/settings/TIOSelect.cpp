#include "app/ui/settings/TIOSelect.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/ui/SessionDialogs.h"
#include "audio/AlsaWave.h"
#include "platform/OperatorNotices.h"
#include "texts/LangText.h"
#include "ui_TIOSelect.h"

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

}  // namespace

TIOSelect::TIOSelect(IODeviceSource& source, OperatorNotices* notices, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TIOSelect>()), source_(source), notices_(notices) {
  ui_->setupUi(this);
  modeButtons_[0] = ui_->rbModeWave;
  modeButtons_[1] = ui_->rbModeAsio;
  modeButtons_[2] = ui_->rbModeWas;
  for (QRadioButton* b : modeButtons_)
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      // The page shows what is there now, not what was there when it opened.
      RefreshPresence();
      UpdateView();
    });

  connect(ui_->pbOk, &QPushButton::clicked, this, [this] {
    if (ui_->pbOk->isVisible()) accept();
  });
  connect(ui_->pbCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto track = [this](QComboBox* box, IOList* list, bool refreshView) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, list, refreshView](int i) {
      list->selected = i;
      if (refreshView) UpdateView();
    });
  };
  track(ui_->cbWaveIn, &waveIn_, true);
  track(ui_->cbWaveOut, &waveOut_, false);
  track(ui_->cbAsioIn, &asioIn_, true);
  track(ui_->cbAsioInV, &asioInV_, true);
  track(ui_->cbAsioOut, &asioOut_, true);
  track(ui_->cbWasOut, &wasOut_, false);
  connect(ui_->cbWasIn, &QComboBox::currentIndexChanged, this, [this](int i) {
    wasIn_.selected = i;
    UpdateCapabilityLine();
    UpdateView();
  });
  connect(ui_->cbAsioDevice, &QComboBox::currentIndexChanged, this, [this](int i) {
    asioDevices_.selected = i;
    // Another driver: its first channels, the second input on the first's position.
    storedAsioIn_ = storedAsioInV_ = storedAsioOut_ = -1;
    ReadAsioChannels();
    UpdateView();
  });
  connect(ui_->cbSoundEXT, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) {
      QSignalBlocker b(ui_->cbHighRes);
      ui_->cbHighRes->setChecked(false);
    }
    FillWaveLists();
    UpdateView();
  });
  connect(ui_->cbHighRes, &QCheckBox::toggled, this, [this] {
    FillWaveLists();
    UpdateView();
  });
  connect(ui_->cbExclusive, &QCheckBox::toggled, this, [this] {
    WasRescan();
    UpdateView();
  });
  connect(ui_->pbRescan, &QPushButton::clicked, this, [this] {
    WasRescan();
    UpdateView();
  });
  connect(ui_->pbControlPanel, &QPushButton::clicked, this, &TIOSelect::ControlPanel);

  presence_.setInterval(kPresenceMs);
  connect(&presence_, &QTimer::timeout, this, &TIOSelect::RefreshPresence);

  ApplyLanguage();
  UpdateView();
}

TIOSelect::~TIOSelect() = default;

void TIOSelect::ApplyLanguage() {
  setWindowTitle(RowText(330));
  ui_->rgMode->setTitle(RowText(333));
  // The sound systems by the names this machine gives them.
  for (int mode = 0; mode < 3; ++mode)
    modeButtons_[mode]->setText(UiText(AudioSystemName(mode)));
  ui_->gbWave->setTitle(UiText(AudioSystemName(kModeWave)));
  ui_->lbWaveIn->setText(RowText(324));
  ui_->lbWaveAssign->setText(RowText(325));
  ui_->lbWaveOut->setText(RowText(326));
  ui_->cbSoundEXT->setText(RowText(327));
  ui_->cbHighRes->setText(RowText(328));
  ui_->gbAsio->setTitle(UiText(AudioSystemName(kModeAsio)));
  ui_->lbAsioDevice->setText(RowText(335));
  ui_->lbAsioInV->setText(RowText(337));
  ui_->lbAsioOut->setText(RowText(326));
  ui_->pbControlPanel->setText(RowText(338));
  ui_->lbAsioNote->setText(RowText(339) + QStringLiteral("\n") + RowText(340) +
                           QStringLiteral("\n") + RowText(341));
  ui_->gbWas->setTitle(UiText(AudioSystemName(kModeWasapi)));
  ui_->lbWasIn->setText(RowText(324));
  ui_->lbWasAssign->setText(RowText(325));
  ui_->lbWasOut->setText(RowText(326));
  ui_->cbExclusive->setText(RowText(892));
  ui_->pbRescan->setText(RowText(kRowScanAgain));
  ui_->pbOk->setText(QStringLiteral("OK"));
  ui_->pbCancel->setText(RowText(kRowCancel));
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
  for (QComboBox* box : {ui_->cbWaveAssign, ui_->cbWasAssign}) {
    QSignalBlocker b(box);
    box->clear();
    for (const std::string& t : items) box->addItem(UiText(t));
  }
  ui_->cbWaveAssign->setCurrentIndex(AssignmentIndex(s.Kanal));
  ui_->cbWasAssign->setCurrentIndex(AssignmentIndex(s.WasKanal));
  {
    QSignalBlocker b1(ui_->cbSoundEXT), b2(ui_->cbHighRes);
    ui_->cbSoundEXT->setChecked(s.isExt);
    ui_->cbHighRes->setChecked(s.isExt && s.HighRes);
  }
  setWaveIDs(static_cast<int>(s.waveID), s.waveOutID, twoMics);

  // Core audio.
  {
    QSignalBlocker b(ui_->cbExclusive);
    ui_->cbExclusive->setChecked(s.wasExclusive);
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
  ShowList(ui_->cbAsioDevice, asioDevices_);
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
  const WaveFormat fmt = MakeWaveFormat(ui_->cbHighRes->isChecked(), ui_->cbSoundEXT->isChecked());
  // Keep what the operator chose when the lists are filled again.
  if (const IOListEntry* e = waveIn_.Selected(); e && e->number >= 0) inID = e->number;
  if (const IOListEntry* e = waveOut_.Selected(); e && e->number >= 0) outID = e->number;
  waveIn_ = MakeWaveList(source_.WaveDevices(true, fmt), inID, Texts(), source_.WaveDefault(true));
  waveOut_ =
      MakeWaveList(source_.WaveDevices(false, fmt), outID, Texts(), source_.WaveDefault(false));
  validWave_ = waveIn_.HasNumberedChoice();
  ShowList(ui_->cbWaveIn, waveIn_);
  ShowList(ui_->cbWaveOut, waveOut_);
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
  ShowList(ui_->cbAsioIn, asioIn_);
  ShowList(ui_->cbAsioInV, asioInV_);
  ShowList(ui_->cbAsioOut, asioOut_);
}

void TIOSelect::WasRescan() {
  // Errors are ignored: the lists show what was found.
  (void)source_.WasRescan(ui_->cbExclusive->isChecked());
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
  ShowList(ui_->cbWasIn, wasIn_);
  ShowList(ui_->cbWasOut, wasOut_);
  UpdateCapabilityLine();
}

void TIOSelect::UpdateCapabilityLine() {
  wasDevString.clear();
  if (const IOListEntry* e = wasIn_.Selected(); e && !e->id.empty()) {
    for (const TDeviceInfo& d : source_.WasCaptures())
      if (d.DeviceId == e->id) wasDevString = WasCapabilityLine(d, Texts());
  }
  ui_->lbWasCaps->setText(UiText(wasDevString));
}

void TIOSelect::ShowList(QComboBox* box, const IOList& list) {
  QSignalBlocker b(box);
  box->clear();
  for (const IOListEntry& e : list.entries) {
    box->addItem(UiText(e.text));
    // A name wider than the screen allows is still there in full.
    box->setItemData(box->count() - 1, UiText(e.text), Qt::ToolTipRole);
  }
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
  st.soundExt = ui_->cbSoundEXT->isChecked();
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
  ui_->gbWave->setVisible(v.waveGroupVisible);
  ui_->gbAsio->setVisible(v.asioGroupVisible);
  ui_->gbWas->setVisible(v.wasGroupVisible);
  ui_->cbHighRes->setEnabled(v.highResEnabled);
  ui_->lbAsioIn->setText(RowText(v.asioInputCaptionRow));
  ui_->lbAsioInV->setVisible(v.asioSecondInputVisible);
  ui_->cbAsioInV->setVisible(v.asioSecondInputVisible);
  ui_->lbWasAssign->setVisible(v.wasAssignmentVisible);
  ui_->cbWasAssign->setVisible(v.wasAssignmentVisible);
  ui_->pbOk->setVisible(v.okVisible);
  FitToPage();
}

void TIOSelect::FitToPage() {
  if (!isVisible() || !layout()) return;
  // Each page takes the room it needs: a wide page seen before leaves no
  // empty area on a narrow one.
  layout()->activate();
  resize(sizeHint().expandedTo(minimumSizeHint()));
}

IOSelectChoice TIOSelect::Choice() const {
  IOSelectChoice c;
  c.mode = Mode();
  c.HighRes = ui_->cbHighRes->isChecked();
  c.SoundEXT = ui_->cbSoundEXT->isChecked();
  c.wasExclusive = ui_->cbExclusive->isChecked();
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
  c.kanal = KanalOfIndex(ui_->cbWaveAssign->currentIndex());
  c.wasKanal = KanalOfIndex(ui_->cbWasAssign->currentIndex());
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
        ShowList(ui_->cbWaveIn, waveIn_);
        ShowList(ui_->cbWaveOut, waveOut_);
      }
      break;
    }
    case kModeAsio: {
      // A server that starts (again) while the dialog is open is offered.
      const bool hadDriver = asioDevices_.HasIdChoice();
      const std::vector<std::string> drivers = source_.AsioDrivers();
      changed |= MergeNamedDevices(asioDevices_, drivers, Texts());
      for (IOList* l : {&asioIn_, &asioInV_, &asioOut_}) changed |= MarkGone(*l, drivers, Texts());
      if (!hadDriver && asioDevices_.HasIdChoice()) ReadAsioChannels();
      if (changed) {
        ShowList(ui_->cbAsioDevice, asioDevices_);
        ShowList(ui_->cbAsioIn, asioIn_);
        ShowList(ui_->cbAsioInV, asioInV_);
        ShowList(ui_->cbAsioOut, asioOut_);
      }
      break;
    }
    case kModeWasapi: {
      (void)source_.WasRescan(ui_->cbExclusive->isChecked());
      changed |= MarkGone(wasIn_, IdsOf(source_.WasCaptures()), Texts());
      changed |= MarkGone(wasOut_, IdsOf(source_.WasRenders()), Texts());
      if (changed) {
        ShowList(ui_->cbWasIn, wasIn_);
        ShowList(ui_->cbWasOut, wasOut_);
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
  FitToPage();
  presence_.start();
}

void TIOSelect::hideEvent(QHideEvent* e) {
  presence_.stop();
  QDialog::hideEvent(e);
}

}  // namespace sv
