#include "app/ui/settings/IpSwitchList.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/ui/SvDrawing.h"
#include "remote/TIpHandling.h"

namespace sv {

namespace {
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

IpSwitchList::IpSwitchList(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
}

void IpSwitchList::SetAddresses(const TIpHandling* ips) {
  rows_.clear();
  if (ips)
    for (int i = 0; i < ips->GetNumIps(); ++i) rows_.push_back({ips->GetIp(i), ips->GetInfo(i)});
  states.assign(rows_.size(), false);
  switches_.clear();
  switches_.resize(rows_.size());
  setMinimumHeight(static_cast<int>(rows_.size()) * RowHeight());
  update();
}

TSchalterH& IpSwitchList::Switch(int row) {
  TSchalterH& s = switches_[static_cast<std::size_t>(row)];
  const double sc = Scale();
  // The centre at 32 px, less the list box's left offset.
  s.SetWidth(static_cast<int>(30 * sc + 0.5));
  s.SetPos({static_cast<int>(32 * sc + 0.5) - 16, static_cast<int>((row + 0.5) * 28 * sc + 0.5)});
  return s;
}

void IpSwitchList::paintEvent(QPaintEvent*) {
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

void IpSwitchList::mousePressEvent(QMouseEvent* e) {
  Hit(e->position().toPoint());
}

void IpSwitchList::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) Hit(e->position().toPoint());
}

void IpSwitchList::Hit(const QPoint& at) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    TSchalterH& s = Switch(static_cast<int>(i));
    bool want = states[i];
    if (s.IsOn(at.x(), at.y()))
      want = true;
    else if (s.IsOff(at.x(), at.y()))
      want = false;
    if (want != states[i]) {
      states[i] = want;
      update();
    }
  }
}

}  // namespace sv
