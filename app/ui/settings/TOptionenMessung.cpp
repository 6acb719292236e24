#include "app/ui/settings/TOptionenMessung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>

#include "app/ui/SvDrawing.h"
#include "data/TSvPresetHandler.h"
#include "platform/TDateTime.h"
#include "settings/MeasurementOptionsApply.h"
#include "settings/MeasurementOptionsRules.h"
#include "texts/LangText.h"

namespace sv {

namespace {

QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}

int Scaled(const QWidget* w, int px) {
  return static_cast<int>(px * w->logicalDpiX() / 96.0 + 0.5);
}

void Fill(QComboBox* box, const std::vector<OptionEntry>& entries) {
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

// Tabs drawn by the dialog: the tab rectangle filled, the caption centred.
class FilledTabBar final : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor fill(205, 208, 225);
    const QColor text(51, 0, 153);
    for (int i = 0; i < count(); ++i) {
      const QRect r = tabRect(i);
      p.fillRect(r, i == currentIndex() ? fill.darker(115) : fill);
      p.setPen(text);
      p.drawText(r, Qt::AlignCenter, tabText(i));
    }
  }
};

class FilledTabWidget final : public QTabWidget {
 public:
  explicit FilledTabWidget(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new FilledTabBar(this));
  }
};

}  // namespace

// The description panel: labels at the left, values in bold at the right.
class PresetInfoPanel final : public QWidget {
 public:
  explicit PresetInfoPanel(QWidget* parent) : QWidget(parent) {}
  void SetPreset(const TSvPreset& p) {
    preset_ = p;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(205, 208, 225));
    p.setPen(QColor(51, 0, 153));
    const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    const auto items = DescriptionPanel(preset_, lang, FormatSettings::System().decimalSeparator);
    QFont normal = font();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(normal);
    const int h = static_cast<int>(std::lround(1.3 * fm.height()));
    int widest = 0;
    for (const DescriptionItem& i : items)
      if (!i.right) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(i.text)));
    const int left = Scaled(this, 10);
    const int right = left + widest + Scaled(this, 20);
    for (const DescriptionItem& i : items) {
      p.setFont(i.right ? bold : normal);
      const QRect r(i.right ? right : left, i.row * h, width(), h);
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(i.text));
    }
  }

 private:
  TSvPreset preset_;
};

TOptionenMessung::TOptionenMessung(TSvPresetHandler& handler, int currentPresetId, QWidget* parent)
    : QDialog(parent), handler_(handler), currentPresetId_(currentPresetId) {
  setObjectName(QStringLiteral("TOptionenMessung"));
  setWindowTitle(Text(356));
  setFixedSize(Scaled(this, 626), Scaled(this, 363));
  // The editor page holds 17 controls in a 626 x 363 window: the small
  // dialog font of the platform's settings dialogs makes them fit.
  QFont small = font();
  small.setPointSizeF(8);
  setFont(small);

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

  pages_ = new FilledTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcOptions"));
  auto* presetPage = new QWidget;
  auto* editorPage = new QWidget;
  presetPage->setObjectName(QStringLiteral("tsPreset"));
  editorPage->setObjectName(QStringLiteral("tsEditor"));
  pages_->addTab(presetPage, Text(827));
  pages_->addTab(editorPage, Text(828));
  BuildPresetPage(presetPage);
  BuildEditorPage(editorPage);

  auto* bottom = new QWidget(this);
  bottom->setFixedHeight(Scaled(this, 47));
  auto* bl = new QHBoxLayout(bottom);
  pbCancel = new TPaintButton(Text(403), bottom);
  pbApply = new TPaintButton(Text(427), bottom);
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  pbApply->setObjectName(QStringLiteral("pbApply"));
  for (TPaintButton* b : {pbCancel, pbApply}) b->setFixedSize(Scaled(this, 133), Scaled(this, 33));
  bl->addWidget(pbCancel);
  bl->addStretch();
  bl->addWidget(pbApply);
  connect(pbApply, &TPaintButton::clicked, this, &QDialog::accept);
  connect(pbCancel, &TPaintButton::clicked, this, &QDialog::reject);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->addWidget(pages_, 1);
  main->addWidget(bottom);

  // Creation steps: lists, preset choice, user preset. Filling the lists
  // is no edit of the user preset.
  filling_ = true;
  Fill(cbLEQTime, LeqTimeEntries());
  Fill(cbLeq10, Leq10Entries());
  Fill(cbLEQFilter, FilterEntries());
  Fill(cbMittelung, MittelungEntries());
  Fill(cbPeakMode, FilterEntries());
  Fill(cbNKS, NksEntries());
  cbLEQTime->setMaxVisibleItems(15);
  filling_ = false;
  FillPresetList();
  ShowUserPreset();
  pages_->setCurrentIndex(0);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 0) pbInfo->update();
  });
}

void TOptionenMessung::BuildPresetPage(QWidget* page) {
  auto* l = new QVBoxLayout(page);
  cbPreset = new QComboBox(page);
  cbPreset->setObjectName(QStringLiteral("cbPreset"));
  cbPreset->setFixedWidth(Scaled(this, 585));
  auto* panel = new PresetInfoPanel(page);
  pbInfo = panel;
  pbInfo->setObjectName(QStringLiteral("pbInfo"));
  pbInfo->setFixedSize(Scaled(this, 585), Scaled(this, 192));
  l->addWidget(cbPreset);
  l->addWidget(pbInfo);
  l->addStretch();
  connect(cbPreset, &QComboBox::currentIndexChanged, this, [this, panel](int i) {
    if (i >= 0) panel->SetPreset(handler_.GetPreset(cbPreset->itemData(i).toInt()));
  });
}

void TOptionenMessung::BuildEditorPage(QWidget* page) {
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  auto spin = [&](const char* name) {
    auto* s = new QSpinBox(page);
    s->setRange(INT_MIN, INT_MAX);
    named(s, name);
    return s;
  };
  auto combo = [&](const char* name) {
    auto* c = new QComboBox(page);
    named(c, name);
    return c;
  };
  auto check = [&](const char* name, int row) {
    auto* c = new QCheckBox(Text(row), page);
    named(c, name);
    return c;
  };
  seCGelb = spin("seCGelb");
  seCrot = spin("seCrot");
  seAGelb = spin("seAGelb");
  seARot = spin("seARot");
  cbCheckKalStart = check("cbCheckKalStart", 385);
  cbCheckMax = check("cbCheckMax", 386);
  cbCalStop = check("cbCalStop", 387);
  cbEndDirect = check("cbEndDirect", 949);
  cbLeq10 = combo("cbLeq10");
  cbLEQTime = combo("cbLEQTime");
  cbLEQFilter = combo("cbLEQFilter");
  cbPeakMode = combo("cbPeakMode");
  cbMittelung = combo("cbMittelung");
  cbNKS = combo("cbNKS");
  cbMessdauer = combo("cbMessdauer");
  edInfo = new QLineEdit(page);
  named(edInfo, "edInfo");
  pbLoad = new TPaintButton(Text(842), page);
  pbSave = new TPaintButton(Text(843), page);
  named(pbLoad, "pbLoad");
  named(pbSave, "pbSave");

  auto group = [&](int captionRow, std::initializer_list<std::pair<int, QWidget*>> rows) {
    auto* g = new QGroupBox(Text(captionRow), page);
    auto* gl = new QGridLayout(g);
    gl->setContentsMargins(4, 2, 4, 2);
    gl->setVerticalSpacing(1);
    int r = 0;
    for (auto [label, w] : rows) {
      if (label > 0) {
        gl->addWidget(new QLabel(Text(label), g), r, 0);
        gl->addWidget(w, r, 1);
      } else {
        gl->addWidget(w, r, 0, 1, 2);
      }
      ++r;
    }
    return g;
  };
  auto* limits = group(402, {{351, seCGelb}, {352, seCrot}, {353, seAGelb}, {354, seARot}});
  auto* checks =
      group(388, {{0, cbCheckKalStart}, {0, cbCheckMax}, {0, cbCalStop}, {0, cbEndDirect}});
  auto* leq = group(399, {{400, cbLeq10}, {401, cbLEQTime}, {390, cbLEQFilter}});
  auto* peak = group(389, {{390, cbPeakMode}, {394, cbMittelung}});
  auto* nks = group(355, {{0, cbNKS}});
  auto* duration = group(308, {{0, cbMessdauer}});
  duration->setVisible(false);  // the free duration is edited nowhere else; kept hidden
  auto* info = group(834, {{829, edInfo}});
  auto* file = new QGroupBox(Text(841), page);
  auto* fl = new QHBoxLayout(file);
  fl->setContentsMargins(4, 2, 4, 2);
  for (TPaintButton* b : {pbLoad, pbSave}) {
    b->setFixedSize(Scaled(this, 90), Scaled(this, 24));
    fl->addWidget(b);
  }

  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setSpacing(2);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  for (QWidget* g : {static_cast<QWidget*>(limits), static_cast<QWidget*>(checks),
                     static_cast<QWidget*>(file), static_cast<QWidget*>(duration)})
    left->addWidget(g);
  for (QWidget* g : {leq, peak, nks, info}) right->addWidget(g);
  left->addStretch();
  right->addStretch();
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);

  auto spinStore = [this](QSpinBox* box, double TSvPreset::*field) {
    connect(box, &QSpinBox::valueChanged, this, [this, field](int v) {
      if (filling_) return;
      uPreLa_.*field = v;
      Store();
    });
  };
  spinStore(seCGelb, &TSvPreset::geM3);
  spinStore(seCrot, &TSvPreset::roM3);
  spinStore(seAGelb, &TSvPreset::geM1);
  spinStore(seARot, &TSvPreset::roM1);
  auto listStore = [this](QComboBox* box, std::function<void(int)> into) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, into](int i) {
      if (filling_ || i < 0) return;
      into(box->itemData(i).toInt());
      Store();
    });
  };
  connect(cbLEQTime, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_ || i < 0) return;
    RebuildDurationList();
    uPreLa_.paM1 = Value(cbLEQTime);
    Store();
  });
  listStore(cbLeq10, [this](int v) { uPreLa_.paM2 = v; });
  listStore(cbMittelung, [this](int v) { uPreLa_.paM3 = v; });
  listStore(cbNKS, [this](int v) { uPreLa_.naKoS = v; });
  listStore(cbLEQFilter, [this](int v) { uPreLa_.idM1 = uPreLa_.idM2 = v; });
  // The position, which equals the value in this list.
  connect(cbPeakMode, &QComboBox::currentIndexChanged, this, [this](int i) {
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
  boxStore(cbCheckKalStart, &TSvPreset::kalAb);
  boxStore(cbCheckMax, &TSvPreset::checkH);
  boxStore(cbEndDirect, &TSvPreset::endDirect);
  connect(cbCalStop, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    uPreLa_.kalNach = on;
    if (on) {
      uPreLa_.endDirect = false;
      const QSignalBlocker b(cbEndDirect);
      cbEndDirect->setChecked(false);
    }
    cbEndDirect->setEnabled(!on);
    Store();
  });
  connect(edInfo, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (filling_) return;
    uPreLa_.vor = uPreLa_.InfoD = uPreLa_.InfoE = t.toStdString();
    Store();
  });
  connect(pbLoad, &TPaintButton::clicked, this, &TOptionenMessung::LoadClicked);
  connect(pbSave, &TPaintButton::clicked, this, &TOptionenMessung::SaveClicked);
}

void TOptionenMessung::FillPresetList() {
  const QSignalBlocker b(cbPreset);
  cbPreset->clear();
  for (const PresetChoice& c : PresetChoices(handler_, CurrentLanguage()))
    cbPreset->addItem(QString::fromStdString(c.text), c.id);
  cbPreset->setMaxVisibleItems(std::max(1, cbPreset->count()));
  cbPreset->setCurrentIndex(
      PresetChoiceIndex(PresetChoices(handler_, CurrentLanguage()), currentPresetId_));
}

void TOptionenMessung::ShowUserPreset() {
  const UserPresetView v = sv::ShowUserPreset(handler_.GetPreset(TSvPresetHandler::kUserId));
  uPreLa_ = v.preset;
  filling_ = true;
  seCGelb->setValue(v.geM3);
  seCrot->setValue(v.roM3);
  seAGelb->setValue(v.geM1);
  seARot->setValue(v.roM1);
  cbLeq10->setCurrentIndex(v.leq10Index);
  setLeqTime(uPreLa_.paM1);
  cbMittelung->setCurrentIndex(v.mittelungIndex);
  cbLEQFilter->setCurrentIndex(v.filterIndex);
  cbPeakMode->setCurrentIndex(v.peakModeIndex);
  edInfo->setText(QString::fromStdString(uPreLa_.vor));
  cbCheckMax->setChecked(uPreLa_.checkH);
  cbCheckKalStart->setChecked(uPreLa_.kalAb);
  cbCalStop->setChecked(uPreLa_.kalNach);
  cbEndDirect->setEnabled(v.endDirectEnabled);
  cbEndDirect->setChecked(v.endDirectChecked);
  cbNKS->setCurrentIndex(v.nksIndex);
  filling_ = false;
  // The shown spin values are whole numbers, and the replacements of values
  // no list offers belong to the user preset from now on.
  uPreLa_.geM3 = v.geM3;
  uPreLa_.roM3 = v.roM3;
  uPreLa_.geM1 = v.geM1;
  uPreLa_.roM1 = v.roM1;
  if (!(uPreLa_ == handler_.GetPreset(TSvPresetHandler::kUserId))) Store();
  if (auto* panel = static_cast<PresetInfoPanel*>(pbInfo); cbPreset->currentIndex() >= 0)
    panel->SetPreset(handler_.GetPreset(cbPreset->currentData().toInt()));
}

void TOptionenMessung::setLeqTime(int leqTime) {
  const bool was = filling_;
  filling_ = true;
  cbLEQTime->setCurrentIndex(LeqTimeIndexFor(leqTime));
  filling_ = was;
  RebuildDurationList();
}

int TOptionenMessung::getLeqTime() const {
  return Value(cbLEQTime);
}

void TOptionenMessung::RebuildDurationList() {
  if (cbLEQTime->currentIndex() < 0) return;
  const int window = Value(cbLEQTime);
  const int remembered = cbMessdauer->currentIndex() < 0 ? 0 : Value(cbMessdauer);
  const QSignalBlocker b(cbMessdauer);
  Fill(cbMessdauer, DurationEntries(window));
  cbMessdauer->setEnabled(DurationEnabled(window));
  cbMessdauer->setCurrentIndex(
      IndexOfValue(DurationEntries(window), DurationAfterRebuild(window, remembered)));
}

void TOptionenMessung::setMesszeit(int messZeit) {
  const int i = cbMessdauer->findData(messZeit);
  cbMessdauer->setCurrentIndex(i < 0 ? 0 : i);
}

int TOptionenMessung::getMessZeit() const {
  if (!cbMessdauer->isEnabled() || cbMessdauer->currentIndex() < 0) return 0;
  return Value(cbMessdauer);
}

int TOptionenMessung::GetPresetId() const {
  return cbPreset->currentIndex() < 0 ? TSvPresetHandler::kUserId : cbPreset->currentData().toInt();
}

int TOptionenMessung::NksPosition() const {
  return std::max(0, cbNKS->currentIndex());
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
  (void)handler_.SavePresetToFile(file.toStdString(), TSvPresetHandler::kUserId);
  handler_.ScanForData();
  FillPresetList();
  static_cast<PresetInfoPanel*>(pbInfo)->SetPreset(handler_.GetPreset(GetPresetId()));
}

void TOptionenMessung::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ButtonDown(*pbApply);
    accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    ButtonDown(*pbCancel);
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

void RunMeasurementOptions(MeasurementSession& session, QWidget* parent) {
  const MeasurementOptionsOpening opening = BeginMeasurementOptions(session);
  TOptionenMessung d(session.Presets(), opening.presetId, parent);
  // Setting a box stores it into the user preset like a click, so the
  // preset's headroom check follows the setting "CheckMax".
  d.findChild<QCheckBox*>(QStringLiteral("cbCheckKalStart"))->setChecked(opening.checkKalStart);
  d.findChild<QCheckBox*>(QStringLiteral("cbCheckMax"))->setChecked(opening.checkMax);
  d.findChild<QCheckBox*>(QStringLiteral("cbCalStop"))->setChecked(opening.calStop);
  auto* endDirect = d.findChild<QCheckBox*>(QStringLiteral("cbEndDirect"));
  endDirect->setChecked(opening.endDirectChecked);
  endDirect->setEnabled(opening.endDirectEnabled);
  d.setMesszeit(opening.messDauer);
  if (d.exec() == QDialog::Accepted) {
    MeasurementOptionsResult r;
    r.messZeit = d.getMessZeit();
    r.nksPosition = d.NksPosition();
    r.checkCal = d.findChild<QCheckBox*>(QStringLiteral("cbCheckKalStart"))->isChecked();
    r.checkMax = d.findChild<QCheckBox*>(QStringLiteral("cbCheckMax"))->isChecked();
    r.calStop = d.findChild<QCheckBox*>(QStringLiteral("cbCalStop"))->isChecked();
    r.presetId = d.GetPresetId();
    FinishMeasurementOptions(session, opening, &r);
  } else {
    FinishMeasurementOptions(session, opening, nullptr);
  }
}

}  // namespace sv
