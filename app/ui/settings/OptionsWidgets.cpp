#include "app/ui/settings/OptionsWidgets.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

#include "platform/TDateTime.h"
#include "settings/MeasurementOptionsRules.h"
#include "texts/LangText.h"

namespace sv {
namespace {

const QColor kFill(205, 208, 225);
const QColor kText(51, 0, 153);

int Scaled(const QWidget* w, int px) {
  return static_cast<int>(px * w->logicalDpiX() / 96.0 + 0.5);
}

class FilledTabBar final : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
      const QRect r = tabRect(i);
      p.fillRect(r, i == currentIndex() ? kFill.darker(115) : kFill);
      p.setPen(kText);
      p.drawText(r, Qt::AlignCenter, tabText(i));
    }
  }
};

}  // namespace

FilledTabWidget::FilledTabWidget(QWidget* parent) : QTabWidget(parent) {
  setTabBar(new FilledTabBar(this));
}

void PresetInfoPanel::SetPreset(const TSvPreset& p) {
  preset_ = p;
  update();
}

void PresetInfoPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), kFill);
  p.setPen(kText);
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  const auto items = DescriptionPanel(preset_, lang, FormatSettings::System().decimalSeparator);
  QFont normal = font();
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics fm(normal);
  // The height of a line of text (that of the "First Limit:" label).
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

void SetRed(QLineEdit* e, bool red) {
  e->setStyleSheet(red ? QStringLiteral("QLineEdit { background: rgb(255, 0, 0); }") : QString());
  e->setProperty("invalid", red);
}

}  // namespace sv
