#include "app/ui/settings/TDMXSetup.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>

#include "app/ui/SvDrawing.h"
#include "app/ui/settings/DmxMatrix.h"
#include "remote/TDMXData.h"
#include "settings/ArtNetSettingsRules.h"
#include "texts/LangText.h"
#include "ui_TDMXSetup.h"

namespace sv {

namespace {
QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}
}  // namespace

TDMXSetup::TDMXSetup(TDMXData& dmx, int mode, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TDMXSetup>()), dmx_(dmx), mode_(mode) {
  ui_->setupUi(this);
  const int nameRow = mode == 0 ? 899 : mode == 1 ? 900 : 901;
  setWindowTitle(Text(905) + QStringLiteral(": ") + Text(nameRow));
  ui_->pbApply->SetCaption(Text(427));
  ui_->pbCancel->SetCaption(Text(403));
  for (TPaintButton* b : {ui_->pbApply, ui_->pbCancel}) b->setFixedSize(120, 30);
  ui_->sbPage->setRange(0, kDmxLastPageStart / kDmxColumns);
  ui_->pbMatrix->SetData(&dmx_.GetData(mode));

  connect(ui_->pbApply, &TPaintButton::clicked, this, &QDialog::accept);
  connect(ui_->pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  connect(ui_->sbPage, &QScrollBar::valueChanged, this, [this](int v) {
    ui_->pbMatrix->pageStart = v * kDmxColumns;
    ui_->pbMatrix->update();
  });
  // 255 at the top: the bar's position is 255 minus the value.
  connect(ui_->tbValue, &QSlider::valueChanged, this,
          [this](int position) { SetValue(DmxValueFromBar(position)); });
  ui_->pbMatrix->onSelect = [this](int ch) { Select(ch); };
  ui_->pbMatrix->onMenu = [this](const QPoint& at) { ShowMenu(at); };
  Show();
}

TDMXSetup::~TDMXSetup() = default;

void TDMXSetup::ShowMenu(const QPoint& at) {
  QMenu menu(this);
  AddMenuHeader(&menu, QString::fromStdString(GetLangText(921))
                           .replace(QStringLiteral("%d"), QString::number(Selected() + 1)));
  const char* names[] = {"0%", "25%", "50%", "75%", "100%"};
  for (std::size_t i = 0; i < DmxPresetValues().size(); ++i) {
    const int v = DmxPresetValues()[i];
    menu.addAction(QString::fromLatin1(names[i]), this, [this, v] { SetValue(v); });
  }
  menu.addAction(Text(920), this, [this] {
    dmx_.GetData(mode_).fill(0);
    Show();
  });
  menu.exec(at);
}

int TDMXSetup::Selected() const {
  return ui_->pbMatrix->selected;
}

int TDMXSetup::PageStart() const {
  return ui_->pbMatrix->pageStart;
}

void TDMXSetup::Select(int channel) {
  ui_->pbMatrix->selected = std::clamp(channel, 0, kDmxChannels - 1);
  Show();
}

void TDMXSetup::SetValue(int value) {
  dmx_.GetData(mode_)[static_cast<std::size_t>(ui_->pbMatrix->selected)] =
      static_cast<std::uint8_t>(std::clamp(value, 0, 255));
  Show();
}

void TDMXSetup::Show() {
  ui_->pbMatrix->pageStart = DmxPageStartFor(ui_->pbMatrix->selected, ui_->pbMatrix->pageStart);
  {
    const QSignalBlocker a(ui_->sbPage), b(ui_->tbValue);
    ui_->sbPage->setValue(ui_->pbMatrix->pageStart / kDmxColumns);
    ui_->tbValue->setValue(
        DmxBarPosition(dmx_.GetData(mode_)[static_cast<std::size_t>(ui_->pbMatrix->selected)]));
  }
  ui_->pbMatrix->update();
}

void TDMXSetup::keyPressEvent(QKeyEvent* e) {
  std::optional<DmxKey> key;
  switch (e->key()) {
    case Qt::Key_Left:
      key = DmxKey::Left;
      break;
    case Qt::Key_Right:
      key = DmxKey::Right;
      break;
    case Qt::Key_Up:
      key = DmxKey::Up;
      break;
    case Qt::Key_Down:
      key = DmxKey::Down;
      break;
    case Qt::Key_C:
      key = DmxKey::C;
      break;
    case Qt::Key_F:
      key = DmxKey::F;
      break;
    default:
      break;
  }
  if (!key) {
    QDialog::keyPressEvent(e);
    return;
  }
  const int before = dmx_.GetData(mode_)[static_cast<std::size_t>(ui_->pbMatrix->selected)];
  const DmxCursor c =
      DmxKeyPress({ui_->pbMatrix->selected, before}, *key, e->modifiers() & Qt::ShiftModifier,
                  e->modifiers() & Qt::ControlModifier);
  // A move selects another channel and leaves every value as it is.
  if (c.selected != ui_->pbMatrix->selected)
    Select(c.selected);
  else if (c.value != before)
    SetValue(c.value);
}

bool RunDmxSetup(TDMXData& dmx, int mode, QWidget* parent, const QPoint& at) {
  dmx.BackItUp(1);
  dmx.Setmode(TDMXData::kModePreviewNormal + mode);
  TDMXSetup d(dmx, mode, parent);
  d.adjustSize();
  QRect r(at, d.size());
  if (const QScreen* s = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                       : QGuiApplication::primaryScreen()) {
    const QRect area = s->availableGeometry();
    r.moveRight(std::min(r.right(), area.right()));
    r.moveBottom(std::min(r.bottom(), area.bottom()));
    r.moveLeft(std::max(r.left(), area.left()));
    r.moveTop(std::max(r.top(), area.top()));
  }
  d.move(r.topLeft());
  const bool kept = d.exec() == QDialog::Accepted;
  if (!kept) dmx.RestoreBackUp(1);
  dmx.Setmode(TDMXData::kModeLive);
  return kept;
}

}  // namespace sv
