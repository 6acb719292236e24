#include "app/ui/settings/TDMXSetup.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/SvDrawing.h"
#include "remote/TDMXData.h"
#include "settings/ArtNetSettingsRules.h"
#include "texts/LangText.h"

namespace sv {

namespace {
QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}
}  // namespace

// The 10 x 8 cells: channel number at the top, value at the bottom (bold
// when not 0); the selected cell filled with the frame colour.
class DmxMatrix final : public QWidget {
 public:
  DmxMatrix(TDMXData::Channels& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("pbMatrix"));
    setMinimumSize(10 * 44, 8 * 40);
    setFocusPolicy(Qt::NoFocus);
  }
  int selected = 0;
  int pageStart = 0;
  std::function<void(int)> onSelect;
  std::function<void(const QPoint&)> onMenu;

  QRect Cell(int column, int row) const {
    const int w = width() / kDmxColumns, h = height() / kDmxRows;
    return QRect(column * w, row * h, w, h);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    const QColor frame = palette().color(QPalette::WindowText);
    p.fillRect(rect(), window);
    QFont normal = font(), bold = font();
    bold.setBold(true);
    for (int r = 0; r < kDmxRows; ++r)
      for (int c = 0; c < kDmxColumns; ++c) {
        const int ch = DmxChannelAt(pageStart, c, r);
        if (ch < 0) continue;
        const QRect cell = Cell(c, r).adjusted(1, 1, -1, -1);
        const bool sel = ch == selected;
        if (sel) p.fillRect(cell, frame);
        p.setPen(sel ? window : frame);
        p.drawRect(cell);
        const int v = data_[static_cast<std::size_t>(ch)];
        p.setFont(bold);
        p.drawText(cell.adjusted(0, 2, 0, -cell.height() / 2), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromStdString(DmxThreeDigits(ch + 1)));
        p.setFont(v != 0 ? bold : normal);
        p.drawText(cell.adjusted(0, cell.height() / 2, 0, -2), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::fromStdString(DmxThreeDigits(v)));
      }
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int w = std::max(1, width() / kDmxColumns), h = std::max(1, height() / kDmxRows);
    const int ch =
        DmxChannelAt(pageStart, e->position().toPoint().x() / w, e->position().toPoint().y() / h);
    if (ch >= 0 && onSelect) onSelect(ch);
    if (e->button() == Qt::RightButton && onMenu) onMenu(e->globalPosition().toPoint());
  }

 private:
  TDMXData::Channels& data_;
};

TDMXSetup::TDMXSetup(TDMXData& dmx, int mode, QWidget* parent)
    : QDialog(parent), dmx_(dmx), mode_(mode) {
  setObjectName(QStringLiteral("TDMXSetup"));
  const int nameRow = mode == 0 ? 899 : mode == 1 ? 900 : 901;
  setWindowTitle(Text(905) + QStringLiteral(": ") + Text(nameRow));
  TDMXData::Channels& data = dmx_.GetData(mode);
  matrix_ = new DmxMatrix(data, this);
  sbPage = new QScrollBar(Qt::Vertical, this);
  sbPage->setObjectName(QStringLiteral("sbPage"));
  sbPage->setRange(0, kDmxLastPageStart / kDmxColumns);
  tbValue = new QSlider(Qt::Vertical, this);
  tbValue->setObjectName(QStringLiteral("tbValue"));
  tbValue->setRange(0, 255);
  tbValue->setPageStep(25);
  tbValue->setTickInterval(10);
  tbValue->setTickPosition(QSlider::TicksBothSides);
  tbValue->setInvertedAppearance(true);  // position 0 (value 255) at the top
  pbApply = new TPaintButton(Text(427), this);
  pbCancel = new TPaintButton(Text(403), this);
  pbApply->setObjectName(QStringLiteral("pbApply"));
  pbCancel->setObjectName(QStringLiteral("pbCancel"));
  for (TPaintButton* b : {pbApply, pbCancel}) b->setFixedSize(120, 30);

  auto* top = new QHBoxLayout;
  top->addWidget(matrix_, 1);
  top->addWidget(sbPage);
  top->addWidget(tbValue);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbCancel);
  buttons->addStretch();
  buttons->addWidget(pbApply);
  auto* l = new QVBoxLayout(this);
  l->addLayout(top, 1);
  l->addLayout(buttons);

  connect(pbApply, &TPaintButton::clicked, this, &QDialog::accept);
  connect(pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  connect(sbPage, &QScrollBar::valueChanged, this, [this](int v) {
    matrix_->pageStart = v * kDmxColumns;
    matrix_->update();
  });
  connect(tbValue, &QSlider::valueChanged, this,
          [this](int position) { SetValue(DmxValueFromBar(position)); });
  matrix_->onSelect = [this](int ch) { Select(ch); };
  matrix_->onMenu = [this](const QPoint& at) {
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
  };
  Show();
}

int TDMXSetup::Selected() const {
  return matrix_->selected;
}

int TDMXSetup::PageStart() const {
  return matrix_->pageStart;
}

void TDMXSetup::Select(int channel) {
  matrix_->selected = std::clamp(channel, 0, kDmxChannels - 1);
  Show();
}

void TDMXSetup::SetValue(int value) {
  dmx_.GetData(mode_)[static_cast<std::size_t>(matrix_->selected)] =
      static_cast<std::uint8_t>(std::clamp(value, 0, 255));
  Show();
}

void TDMXSetup::Show() {
  matrix_->pageStart = DmxPageStartFor(matrix_->selected, matrix_->pageStart);
  {
    const QSignalBlocker a(sbPage), b(tbValue);
    sbPage->setValue(matrix_->pageStart / kDmxColumns);
    tbValue->setValue(
        DmxBarPosition(dmx_.GetData(mode_)[static_cast<std::size_t>(matrix_->selected)]));
  }
  matrix_->update();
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
  const int before = dmx_.GetData(mode_)[static_cast<std::size_t>(matrix_->selected)];
  const DmxCursor c =
      DmxKeyPress({matrix_->selected, before}, *key, e->modifiers() & Qt::ShiftModifier,
                  e->modifiers() & Qt::ControlModifier);
  // A move selects another channel and leaves every value as it is.
  if (c.selected != matrix_->selected)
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
