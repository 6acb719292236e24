#include "app/ui/report/TProtokoll.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

#include "app/core/RegulationsProtocol.h"
#include "app/ui/ProgramFonts.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/report/TTimeSelect.h"
#include "app/ui/report/TcsvExportSettings.h"
#include "platform/OperatorNotices.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

int Lang() {
  return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}

// The window's message boxes, for a viewer whose owner gave no notices.
class BoxNotices final : public OperatorNotices {
 public:
  explicit BoxNotices(QWidget* parent) : parent_(parent) {}
  void Notify(NoticeKind, const std::string& caption, const std::string& text) override {
    QMessageBox::warning(parent_, Q(caption), UiText(text));
  }
  Answer Ask(NoticeKind, const std::string& caption, const std::string& text, AnswerChoice,
             Answer) override {
    return QMessageBox::question(parent_, Q(caption), UiText(text)) == QMessageBox::Yes
               ? Answer::Yes
               : Answer::No;
  }

 private:
  QWidget* parent_;
};

}  // namespace

// The list of single values.
class ProtocolListView : public QWidget {
 public:
  explicit ProtocolListView(TProtokoll* owner) : owner_(owner) {
    setObjectName(QStringLiteral("valueList"));
    setMinimumHeight(200);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_->PaintList(p, rect());
  }
  void resizeEvent(QResizeEvent*) override { update(); }
  void wheelEvent(QWheelEvent* e) override {
    owner_->PostListStart(WheelListStart(owner_->ListStart(), e->angleDelta().y()));
  }

 private:
  TProtokoll* owner_;
};

// The overview strip with its position arrow below.
class ProtocolStripView : public QWidget {
 public:
  explicit ProtocolStripView(TProtokoll* owner) : owner_(owner) {
    setObjectName(QStringLiteral("overviewStrip"));
    setFixedHeight(170);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_->PaintStrip(p, rect());
  }
  void mousePressEvent(QMouseEvent* e) override { owner_->StripClicked(e->position().x()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() & Qt::LeftButton) owner_->StripClicked(e->position().x());
  }

 private:
  TProtokoll* owner_;
};

// The level graph of the whole measurement or a part of it.
class ProtocolGraphView : public QWidget {
 public:
  explicit ProtocolGraphView(TProtokoll* owner) : owner_(owner) {
    setObjectName(QStringLiteral("graphArea"));
    setMinimumHeight(200);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    {
      QPainter ip(&image);
      LeqGraphView view;
      view.style = GraphStyle::Document;
      view.drawAll = owner_->bShowAll_;
      view.showLeq = owner_->bkLeq_;
      view.showLeqK = owner_->bkLeqK_;
      view.showPeak = owner_->bkPeak_;
      view.useAnt = false;
      view.highSpeed = owner_->highSpeed_;
      view.langId = Lang();
      ip.fillRect(rect(), Qt::white);
      owner_->lg_.Draw(ip, QRectF(rect()), owner_->pdaten_, view);
    }
    QPainter p(this);
    p.drawImage(0, 0, image);
  }
  void wheelEvent(QWheelEvent* e) override {
    owner_->bShowAll_ = false;
    const int d = e->angleDelta().y() / 12;
    if (d > 0) owner_->lg_.antPlus(d);
    if (d < 0) owner_->lg_.antMinus(-d);
    update();
  }

 private:
  TProtokoll* owner_;
};

TProtokoll::TProtokoll(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TProtokoll"));
  setWindowTitle(RowText(228));
  resize(900, 700);
  stack_ = new QStackedWidget;
  setCentralWidget(stack_);

  memo_ = new QPlainTextEdit;
  memo_->setObjectName(QStringLiteral("memo"));
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  stack_->addWidget(memo_);

  // The regulations judged from the run's history.
  rulesMemo_ = new QPlainTextEdit;
  rulesMemo_->setObjectName(QStringLiteral("memoRules"));
  rulesMemo_->setReadOnly(true);
  rulesMemo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  stack_->addWidget(rulesMemo_);

  // Single values: the list, the navigation buttons and the strip.
  listPage_ = new QWidget;
  auto* lv = new QVBoxLayout(listPage_);
  list_ = new ProtocolListView(this);
  lv->addWidget(list_, 1);
  auto* nav = new QHBoxLayout;
  auto navButton = [&](const QString& text, ListMove move, const QString& name) {
    auto* b = new TPaintButton(text);
    b->setObjectName(name);
    b->SetColours(palette().color(QPalette::Window), palette().color(QPalette::WindowText));
    connect(b, &TPaintButton::clicked, this, [this, move] { Move(move); });
    nav->addWidget(b);
  };
  navButton(QStringLiteral("|<"), ListMove::First, QStringLiteral("pbFirst"));
  navButton(QStringLiteral("<<"), ListMove::PageBack, QStringLiteral("pbPageBack"));
  navButton(QStringLiteral("<"), ListMove::Back, QStringLiteral("pbBack"));
  navButton(QStringLiteral(">"), ListMove::Forward, QStringLiteral("pbForward"));
  navButton(QStringLiteral(">>"), ListMove::PageForward, QStringLiteral("pbPageForward"));
  navButton(QStringLiteral(">|"), ListMove::Last, QStringLiteral("pbLast"));
  navButton(RowText(323), ListMove::PreviousMarked, QStringLiteral("pbPrevMarked"));
  navButton(RowText(322), ListMove::NextMarked, QStringLiteral("pbNextMarked"));
  navButton(RowText(319), ListMove::StartOfHour, QStringLiteral("pbHourStart"));
  navButton(RowText(318), ListMove::StartOfNextHour, QStringLiteral("pbNextHour"));
  navButton(RowText(321), ListMove::HourEarlier, QStringLiteral("pbHourEarlier"));
  navButton(RowText(320), ListMove::HourLater, QStringLiteral("pbHourLater"));
  lv->addLayout(nav);
  strip_ = new ProtocolStripView(this);
  lv->addWidget(strip_);
  stack_->addWidget(listPage_);

  // The graph with its button row.
  graphPage_ = new QWidget;
  auto* gv = new QVBoxLayout(graphPage_);
  graph_ = new ProtocolGraphView(this);
  gv->addWidget(graph_, 1);
  auto* gb = new QHBoxLayout;
  auto graphButton = [&](const QString& text, std::function<void()> f, const QString& name) {
    auto* b = new TPaintButton(text);
    b->setObjectName(name);
    b->SetColours(palette().color(QPalette::Window), palette().color(QPalette::WindowText));
    connect(b, &TPaintButton::clicked, this, [this, f] {
      f();
      graph_->update();
    });
    gb->addWidget(b);
  };
  graphButton(
      RowText(298), [this] { bShowAll_ = true; }, QStringLiteral("pbFull"));
  graphButton(
      QStringLiteral("|<"),
      [this] {
        bShowAll_ = false;
        lg_.antStart();
      },
      QStringLiteral("pbGraphStart"));
  graphButton(
      QStringLiteral("<<"),
      [this] {
        bShowAll_ = false;
        lg_.antMinus(300);
      },
      QStringLiteral("pbGraphFarBack"));
  graphButton(
      QStringLiteral("<"),
      [this] {
        bShowAll_ = false;
        lg_.antMinus(150);
      },
      QStringLiteral("pbGraphBack"));
  graphButton(
      QStringLiteral(">"),
      [this] {
        bShowAll_ = false;
        lg_.antPlus(150);
      },
      QStringLiteral("pbGraphForward"));
  graphButton(
      QStringLiteral(">>"),
      [this] {
        bShowAll_ = false;
        lg_.antPlus(300);
      },
      QStringLiteral("pbGraphFarForward"));
  graphButton(
      QStringLiteral(">|"),
      [this] {
        bShowAll_ = false;
        lg_.antEnd();
      },
      QStringLiteral("pbGraphEnd"));
  gv->addLayout(gb);
  stack_->addWidget(graphPage_);

  follow_ = new QTimer(this);
  follow_->setInterval(500);
  connect(follow_, &QTimer::timeout, this, &TProtokoll::FollowRecord);

  BuildMenus();
  UpdateMenus();
}

TProtokoll::~TProtokoll() = default;

void TProtokoll::BuildMenus() {
  QMenu* file = fileMenu_ = menuBar()->addMenu(RowText(228));
  load_ = file->addAction(RowText(287), this, [this] {
    const QString f = QFileDialog::getOpenFileName(
        this, RowText(204), QFileInfo(proName_).absolutePath(), QtFilter(GetLangText(39)));
    if (!f.isEmpty()) loadProt(f);
  });
  csv_ = file->addAction(RowText(288), this, &TProtokoll::ExportCsv);
  print_ = file->addAction(RowText(289), this, [this] {
    if (!proName_.isEmpty() && QFileInfo::exists(proName_)) emit printRequested(proName_);
  });
  print_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  file->addSeparator();
  close_ = file->addAction(RowText(290), this, [this] { emit closeRequested(); });

  QMenu* view = viewMenu_ = menuBar()->addMenu(RowText(294) + QStringLiteral(" / ") + RowText(293));
  const int modes[3] = {kReport, kValues, kGraph};
  const int texts[3] = {228, 293, 294};
  for (int i = 0; i < 3; ++i) {
    modeActions_[i] =
        view->addAction(RowText(texts[i]), this, [this, m = modes[i]] { setMode(m); });
  }
  rulesAction_ = view->addAction(Q(RegulationsTitle(Lang())), this, &TProtokoll::ShowRegulations);
  look_ = view->addAction(RowText(683), this, &TProtokoll::LookForTimestamp);

  valuesMenu_ = menuBar()->addMenu(RowText(297));
  tracesMenu_ = menuBar()->addMenu(RowText(296));
  maxMenu_ = menuBar()->addMenu(RowText(250));
  rangeMenu_ = menuBar()->addMenu(RowText(249));
  auto* maxGroup = new QActionGroup(this);
  for (int v : {160, 140, 120, 100, 80}) {
    QAction* a = maxMenu_->addAction(QString::number(v) + QStringLiteral(" dB"), this, [this, v] {
      pdaten_.SetGraGap(v);
      graph_->update();
    });
    a->setCheckable(true);
    a->setData(v);
    maxGroup->addAction(a);
  }
  auto* rangeGroup = new QActionGroup(this);
  for (int v : {40, 60, 80, 100}) {
    QAction* a = rangeMenu_->addAction(QString::number(v) + QStringLiteral(" dB"), this, [this, v] {
      pdaten_.SetGraRange(v);
      graph_->update();
    });
    a->setCheckable(true);
    a->setData(v);
    rangeGroup->addAction(a);
  }
  connect(maxMenu_, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : maxMenu_->actions()) a->setChecked(a->data().toInt() == pdaten_.GetGraGap());
  });
  connect(rangeMenu_, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : rangeMenu_->actions())
      a->setChecked(a->data().toInt() == pdaten_.GetGraRange());
  });
  // The curve and column switches, captioned with the record's labels.
  auto toggles = [this](QMenu* menu, bool* flags[3], QWidget* target) {
    connect(menu, &QMenu::aboutToShow, this,
            [this, menu, flags0 = flags[0], flags1 = flags[1], flags2 = flags[2], target] {
              menu->clear();
              const QString names[3] = {Q(pdaten_.GetLEQLabel(Lang())),
                                        Q(pdaten_.GetLEQKurzLabel(Lang())),
                                        Q(pdaten_.GetPeakLabel())};
              bool* fl[3] = {flags0, flags1, flags2};
              for (int i = 0; i < 3; ++i) {
                QAction* a = menu->addAction(names[i]);
                a->setCheckable(true);
                a->setChecked(*fl[i]);
                connect(a, &QAction::toggled, this, [f = fl[i], target](bool on) {
                  *f = on;
                  target->update();
                });
              }
            });
  };
  bool* values[3] = {&bwleq_, &bwleqk_, &bwPeak_};
  bool* traces[3] = {&bkLeq_, &bkLeqK_, &bkPeak_};
  toggles(valuesMenu_, values, list_);
  toggles(tracesMenu_, traces, graph_);
}

void TProtokoll::Relabel() {
  fileMenu_->setTitle(RowText(228));
  load_->setText(RowText(287));
  csv_->setText(RowText(288));
  print_->setText(RowText(289));
  close_->setText(RowText(290));
  viewMenu_->setTitle(RowText(294) + QStringLiteral(" / ") + RowText(293));
  const int texts[3] = {228, 293, 294};
  for (int i = 0; i < 3; ++i) modeActions_[i]->setText(RowText(texts[i]));
  rulesAction_->setText(Q(RegulationsTitle(Lang())));
  look_->setText(RowText(683));
  valuesMenu_->setTitle(RowText(297));
  tracesMenu_->setTitle(RowText(296));
  maxMenu_->setTitle(RowText(250));
  rangeMenu_->setTitle(RowText(249));
  if (pdaten_.Loaded()) {
    const int mode = lastMode_;
    const int start = listStartID_;
    const bool rules = RegulationsShown();
    PrepareViews();
    setMode(mode);
    ApplyListStart(start);
    if (rules) ShowRegulations();
  }
}

bool TProtokoll::RegulationsShown() const {
  return stack_->currentWidget() == rulesMemo_;
}

void TProtokoll::ShowRegulations() {
  if (running_ || source_ != nullptr || proName_.isEmpty()) return;
  const FormatSettings fs = FormatSettings::System();
  const ProtocolVerdicts v =
      JudgeProtocol(std::filesystem::path(proName_.toStdString()), ProtocolRules(watchedRules_));
  rulesMemo_->setPlainText(
      Q(fmt::format("{}", fmt::join(RegulationsPageLines(v, Lang(), fs.decimalSeparator), "\n"))));
  rulesMemo_->moveCursor(QTextCursor::Start);
  stack_->setCurrentWidget(rulesMemo_);
}

ViewerState TProtokoll::State() const {
  ViewerState s;
  s.mode = lastMode_;
  s.running = running_;
  s.loaded = pdaten_.Loaded();
  s.hasValues = !values_.empty();
  s.hasFile = !proName_.isEmpty();
  return s;
}

void TProtokoll::UpdateMenus() {
  const ViewerMenus m = ViewerMenusFor(State());
  load_->setEnabled(m.load);
  csv_->setEnabled(m.csv);
  print_->setEnabled(m.print);
  modeActions_[0]->setEnabled(m.report);
  modeActions_[1]->setEnabled(m.values);
  modeActions_[2]->setEnabled(m.graph);
  valuesMenu_->setEnabled(m.valuesMenu);
  tracesMenu_->setEnabled(m.graphMenus);
  maxMenu_->setEnabled(m.graphMenus);
  rangeMenu_->setEnabled(m.graphMenus);
  look_->setVisible(m.lookForTimestamp);
  rulesAction_->setEnabled(!running_ && source_ == nullptr && !proName_.isEmpty());
}

bool TProtokoll::ModeAvailable(int mode) const {
  return ViewerModeAvailable(mode, State());
}

bool TProtokoll::loadProt(const QString& file) {
  if (!QFileInfo::exists(file)) {
    setWindowTitle(RowText(228));
    const std::string text = GetLangText(286) + "\r\n" + file.toStdString();
    if (notices_ != nullptr) {
      notices_->Notify(NoticeKind::Warning, GetLangText(228), text);
    } else {
      BoxNotices(this).Notify(NoticeKind::Warning, GetLangText(228), text);
    }
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  StopFollowing();
  proName_ = file;
  pdaten_.ClearWerte();
  statusBar()->showMessage(file);
  BoxNotices boxes(this);
  pdaten_.SetNotices(notices_ != nullptr ? notices_ : &boxes);
  const bool ok = pdaten_.LoadFromFile(file.toStdString(), false).ok() && pdaten_.Loaded();
  pdaten_.SetNotices(nullptr);
  QApplication::restoreOverrideCursor();
  if (!ok) return false;
  PrepareViews();
  setMode(kReport);
  return true;
}

void TProtokoll::loadProt(const TDaten& record, bool live) {
  StopFollowing();
  proName_.clear();
  pdaten_.ClearWerte();
  pdaten_.ClearBlock();
  record.CopyTo(pdaten_);
  if (live) {
    source_ = &record;
    follow_->start();
  }
  PrepareViews();
}

void TProtokoll::StopFollowing() {
  source_ = nullptr;
  follow_->stop();
}

// The run being recorded grows; the viewer shows what it holds now and
// keeps the place the operator looks at.
void TProtokoll::FollowRecord() {
  if (source_ == nullptr) return;
  if (source_->GetWerteAnzahl() == pdaten_.GetWerteAnzahl() &&
      source_->GetNumBlocks() == pdaten_.GetNumBlocks())
    return;
  const int mode = lastMode_;
  const int start = listStartID_;
  pdaten_.ClearWerte();
  pdaten_.ClearBlock();
  source_->CopyTo(pdaten_);
  PrepareViews();
  setMode(mode);
  ApplyListStart(start);
}

void TProtokoll::PrepareViews() {
  const FormatSettings fs = FormatSettings::System();
  const TDatenSnapshot snap = pdaten_.Snapshot(0, -1, 0, 0);
  values_ = snap.values;
  setWindowTitle(Q(FormatShortDate(pdaten_.GetStartTime(), fs)) + QLatin1Char(' ') +
                 Q(pdaten_.GetVeranstaltung()));
  rMaxLeq_ = pdaten_.GetRealLeqLimit();
  rMaxPeak_ = pdaten_.GetRealPeakLimit();
  markList_ = MarkValues(values_, rMaxLeq_, rMaxPeak_);
  stripWidth_ = std::max(1, strip_->width() - 20);
  aInfo_ = BuildOverview(values_, markList_, stripWidth_);
  Adx_ = values_.empty() ? 1.0
                         : static_cast<double>(stripWidth_) / static_cast<double>(values_.size());
  pdaten_.GetFlags(bkLeq_, bkLeqK_, bkPeak_);
  bwleq_ = bkLeq_ || pdaten_.ForceProtLeq();
  bwleqk_ = bkLeqK_ || pdaten_.ForceProtLeqK();
  bwPeak_ = bkPeak_ || pdaten_.ForceProtPeak();
  memo_->setPlainText(
      Q(fmt::format("{}", fmt::join(TAuswertung(Lang(), fs).MemoProtokoll(45, &pdaten_), "\n"))));
  memo_->moveCursor(QTextCursor::Start);
  list_->update();
  strip_->update();
  graph_->update();
  UpdateMenus();
}

void TProtokoll::setMode(int mode) {
  mode = ViewerModeFor(mode, State());
  lastMode_ = mode;
  if (mode == kReport) stack_->setCurrentWidget(memo_);
  if (mode == kValues) {
    stack_->setCurrentWidget(listPage_);
    listStartID_ = 0;
  }
  if (mode == kGraph) stack_->setCurrentWidget(graphPage_);
  UpdateMenus();
}

void TProtokoll::SetMeasurementRunning(bool running) {
  running_ = running;
  if (running_ && lastMode_ == kReport) setMode(kGraph);
  UpdateMenus();
}

bool TProtokoll::ArrowShown() const {
  return listSize_ < static_cast<int>(values_.size());
}

void TProtokoll::Move(ListMove move) {
  ListState s;
  s.start = listStartID_;
  s.count = static_cast<int>(values_.size());
  s.listSize = listSize_;
  s.interval = pdaten_.GetDrawInterval();
  if (listStartID_ >= 0 && listStartID_ < s.count) {
    const TimeParts t = DecodeTime(values_[listStartID_].TimeStamp);
    s.secondOfHour = t.minute * 60 + t.second;
  }
  PostListStart(MoveListStart(move, s, markList_));
}

void TProtokoll::PostListStart(int start) {
  // Queued: a burst of clicks is applied in the order it came.
  QMetaObject::invokeMethod(
      this, [this, start] { ApplyListStart(start); }, Qt::QueuedConnection);
}

void TProtokoll::ApplyListStart(int start) {
  listStartID_ = ClampListStart(start, static_cast<int>(values_.size()));
  list_->update();
  strip_->update();
}

void TProtokoll::StripClicked(double x) {
  PostListStart(StripListStart(x - 10, Adx_));
}

void TProtokoll::LookForTimestamp() {
  TTimeSelect d(this);
  d.SetTimeLatch(pdaten_.GetStartTime());
  d.setZeiten(pdaten_.GetStartTime(), pdaten_.GetStopTime());
  if (d.exec() == QDialog::Accepted) LookForTime(d.GetTimeLatch());
}

void TProtokoll::LookForTime(TDateTime t) {
  PostListStart(LookForTimeStart(pdaten_.GetStartTime(), t, pdaten_.GetDrawInterval()));
}

void TProtokoll::ExportCsv() {
  TcsvExportSettings d(Q(pdaten_.GetLEQLabel(Lang())), Q(pdaten_.GetLEQKurzLabel(Lang())),
                       Q(pdaten_.GetPeakLabel()), this);
  CsvExportChoice preset;
  pdaten_.GetFlags(preset.leq, preset.leqK, preset.peak);
  d.Fill(preset);
  if (d.exec() != QDialog::Accepted) return;
  const CsvExportChoice& c = d.Choice();
  ExportCsvTo(d.getFile(), c.separator, c.decimal, c.header, c.leq, c.leqK, c.peak);
}

bool TProtokoll::ExportCsvTo(const QString& file, char sep, char decimal, bool header, bool leq,
                             bool leqK, bool peak) {
  BoxNotices boxes(this);
  OperatorNotices* notices = notices_ != nullptr ? notices_ : &boxes;
  pdaten_.SetNotices(notices);
  const Result<bool> r =
      pdaten_.SaveAsCSV(file.toStdString(), sep, decimal, header, leq, leqK, peak);
  pdaten_.SetNotices(nullptr);
  if (!r.ok()) {
    notices->Notify(NoticeKind::Warning, GetLangText(288), r.error());
    return false;
  }
  return r.value();
}

void TProtokoll::closeEvent(QCloseEvent* e) {
  // The owner decides: it remembers the mode and position and releases us.
  e->ignore();
  emit closeRequested();
}

void TProtokoll::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->key() == Qt::Key_D || e->key() == Qt::Key_E) {
      emit languageRequested(e->key() == Qt::Key_D ? kLangGerman : kLangEnglish);
      return;
    }
  }
  if (lastMode_ == kValues) {
    const std::pair<int, ListMove> keys[] = {
        {Qt::Key_Home, ListMove::First},           {Qt::Key_Up, ListMove::Back},
        {Qt::Key_Down, ListMove::Forward},         {Qt::Key_PageUp, ListMove::PageBack},
        {Qt::Key_PageDown, ListMove::PageForward}, {Qt::Key_End, ListMove::Last}};
    for (const auto& [key, move] : keys) {
      if (e->key() == key) {
        Move(move);
        return;
      }
    }
  } else if (lastMode_ == kGraph) {
    bool handled = true;
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
      bShowAll_ = true;
    } else {
      bShowAll_ = false;
      switch (e->key()) {
        case Qt::Key_Home:
          lg_.antStart();
          break;
        case Qt::Key_End:
          lg_.antEnd();
          break;
        case Qt::Key_Up:
          lg_.antPlus(150);
          break;
        case Qt::Key_Down:
          lg_.antMinus(150);
          break;
        case Qt::Key_PageDown:
          lg_.antPlus(300);
          break;
        case Qt::Key_PageUp:
          lg_.antMinus(300);
          break;
        default:
          handled = false;
      }
    }
    if (handled) {
      graph_->update();
      return;
    }
  }
  QMainWindow::keyPressEvent(e);
}

void TProtokoll::PaintList(QPainter& p, const QRect& r) {
  const QColor back = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  p.fillRect(r, back);
  const QString arial = ResolveFontFamily(QStringLiteral("Arial"));
  const QFont fNormal(arial, 10);
  QFont fBold(arial, 10, QFont::Bold);
  const QFontMetrics fm(fBold, p.device());
  const FormatSettings fs = FormatSettings::System();
  const int lang = Lang();
  const int rowH = fm.height() + 2;
  listSize_ = std::max(1, static_cast<int>(std::trunc(static_cast<double>(r.height()) / rowH - 1)));

  // Columns: ID, time, the shown quantities sharing the space up to the
  // clipping column.
  const int xId = 7;
  const int xTime = 7 + fm.horizontalAdvance(QStringLiteral("1234567"));
  const QString clipTitle = RowText(682);
  const int xClip = r.width() - fm.horizontalAdvance(clipTitle) - 7;
  const int timeEnd =
      xTime + fm.horizontalAdvance(Q(FormatLongTime(Now(), fs)) + QStringLiteral("  "));
  struct Col {
    int kind;  // 0 Leq, 1 short-term Leq, 2 peak
    QString title;
  };
  std::vector<Col> cols;
  if (bwleq_)
    cols.push_back(
        {0, Q(LeqWindowLabel(pdaten_.GetLeqFilter(), pdaten_.GetLEQDauer(false), true, lang))});
  if (bwleqk_)
    cols.push_back({1, Q(LeqWindowLabel(pdaten_.GetLeqFilter(), pdaten_.GetLEQKurzDauer(false),
                                        false, lang))});
  if (bwPeak_) cols.push_back({2, Q(pdaten_.GetPeakLabel())});
  const int colW = cols.empty() ? 0 : (xClip - timeEnd) / static_cast<int>(cols.size());

  p.setFont(fBold);
  p.setPen(text);
  int y = 0;
  auto drawRow = [&](int x, const QString& s, int w = 0) {
    const QString shown = w > 0 ? fm.elidedText(s, Qt::ElideRight, w - 4) : s;
    p.drawText(QRect(x, y, w > 0 ? w : r.width() - x, rowH), Qt::AlignVCenter | Qt::AlignLeft,
               shown);
  };
  drawRow(xId, QStringLiteral("ID"));
  drawRow(xTime, RowText(681));
  for (std::size_t c = 0; c < cols.size(); ++c)
    drawRow(timeEnd + static_cast<int>(c) * colW, cols[c].title, colW);
  drawRow(xClip, clipTitle);
  y += rowH;

  const int n = static_cast<int>(values_.size());
  const int nks = pdaten_.GetNKS();
  const QString leqUnit = Q(pdaten_.GetLeqDbLabel());
  const QString peakUnit = Q(pdaten_.GetCDBLabel());
  long long lastDay = -1;
  const QColor red(Qt::red);
  for (int i = listStartID_; i < n && y + rowH <= r.height(); ++i) {
    const TSaveIT5& v = values_[i];
    const long long day = static_cast<long long>(std::floor(v.TimeStamp));
    if (day != lastDay) {
      p.setFont(fBold);
      p.setPen(text);
      drawRow(xTime, Q(FormatShortDate(v.TimeStamp, fs)));
      y += rowH;
      lastDay = day;
      if (y + rowH > r.height()) break;
    }
    const bool inverted = i % 2 == 1;
    const QColor fg = inverted ? back : text;
    if (inverted) p.fillRect(QRect(0, y, r.width(), rowH), text);
    if (i < static_cast<int>(markList_.size()) && markList_[i])
      p.fillRect(QRect(0, y, 5, rowH), red);
    p.setFont(fNormal);
    p.setPen(fg);
    drawRow(xId, QStringLiteral("%1").arg(v.id, 6, 10, QLatin1Char('0')));
    drawRow(xTime, Q(FormatLongTime(v.TimeStamp, fs)));
    for (std::size_t c = 0; c < cols.size(); ++c) {
      double value = v.Leq;
      QString unit = leqUnit;
      bool over = false;
      if (cols[c].kind == 0) over = v.Leq > rMaxLeq_;
      if (cols[c].kind == 1) value = v.LeqK;
      if (cols[c].kind == 2) {
        value = v.Peak;
        unit = peakUnit;
        over = v.Peak > rMaxPeak_;
      }
      p.setFont(over ? fBold : fNormal);
      p.setPen(over ? red : fg);
      drawRow(timeEnd + static_cast<int>(c) * colW,
              Q(TAuswertung::FormatLevel(value, nks, fs, false)) + unit, colW);
    }
    const bool clipped = v.ClipCount >= 1;
    p.setFont(clipped ? fBold : fNormal);
    p.setPen(clipped ? red : fg);
    drawRow(xClip, Q(ClipDurationText(v.ClipCount, fs.decimalSeparator)));
    y += rowH;
  }
}

void TProtokoll::PaintStrip(QPainter& p, const QRect& r) {
  const QColor text = palette().color(QPalette::Text);
  p.fillRect(r, palette().color(QPalette::Base));
  const QRect strip(10, 0, std::max(1, r.width() - 20), 150);
  p.setRenderHint(QPainter::Antialiasing);
  auto yOf = [&](double level) { return strip.top() + 150.0 - level; };
  // The columns follow the strip's width.
  if (strip.width() != stripWidth_) {
    stripWidth_ = strip.width();
    aInfo_ = BuildOverview(values_, markList_, stripWidth_);
    Adx_ = values_.empty() ? 1.0
                           : static_cast<double>(stripWidth_) / static_cast<double>(values_.size());
  }
  const int n = static_cast<int>(aInfo_.size());
  if (n > 0 && !values_.empty()) {
    const double dx = static_cast<double>(strip.width()) / std::max(1, n);
    QPainterPath peak;
    peak.moveTo(strip.left(), strip.bottom());
    QPolygonF leq;
    for (int i = 0; i < n; ++i) {
      const double x = strip.left() + i * dx;
      peak.lineTo(x, yOf(aInfo_[i].peak));
      leq << QPointF(x, yOf(aInfo_[i].leq));
    }
    peak.lineTo(strip.left() + (n - 1) * dx, strip.bottom());
    peak.closeSubpath();
    p.fillPath(peak, QColor::fromRgba(0xC80000FF));
    p.setPen(QPen(Qt::green, 2));
    p.drawPolyline(leq);
    // The marks over the area, so that they stay red.
    for (int i = 0; i < n; ++i) {
      if (aInfo_[i].mark)
        p.fillRect(QRectF(strip.left() + i * dx, strip.bottom() - 10, std::max(2.0, dx), 10),
                   Qt::red);
    }
  }
  p.setPen(QPen(Qt::red, 1, Qt::DotLine));
  p.drawLine(QPointF(strip.left(), yOf(rMaxLeq_)), QPointF(strip.right(), yOf(rMaxLeq_)));
  p.drawLine(QPointF(strip.left(), yOf(rMaxPeak_)), QPointF(strip.right(), yOf(rMaxPeak_)));
  p.setPen(Qt::darkGreen);
  p.drawText(strip.adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom,
             Q(LeqWindowLabel(pdaten_.GetLeqFilter(), pdaten_.GetLEQDauer(false), false, Lang())));
  p.setPen(Qt::blue);
  p.drawText(strip.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, Q(pdaten_.GetPeakLabel()));
  p.setPen(text);
  p.setBrush(Qt::NoBrush);
  p.drawRect(strip);
  if (ArrowShown()) {
    const double x = listStartID_ * Adx_ + strip.left();
    QPolygonF arrow;
    arrow << QPointF(x, strip.bottom() + 2) << QPointF(x - 6, strip.bottom() + 14)
          << QPointF(x + 6, strip.bottom() + 14);
    p.setBrush(text);
    p.drawPolygon(arrow);
  }
}

}  // namespace sv
