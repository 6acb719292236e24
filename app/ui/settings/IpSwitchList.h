#pragma once

#include <QWidget>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/core/TSchalter.h"

namespace sv {

class TIpHandling;

// One on/off switch per network address of the web server: the switch, the
// address in bold and the adapter's description after the widest address.
// A click or a move with the button held over a switch's "on" or "off" half
// sets it; only a change repaints.
class IpSwitchList final : public QWidget {
 public:
  explicit IpSwitchList(QWidget* parent = nullptr);

  // The rows: the list's addresses, all off.
  void SetAddresses(const TIpHandling* ips);
  // The working on/off state of each address (`aLocalIpState`).
  std::vector<bool> states;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  double Scale() const { return logicalDpiX() / 96.0; }
  int RowHeight() const { return static_cast<int>(28 * Scale() + 0.5); }
  TSchalterH& Switch(int row);
  void Hit(const QPoint& at);

  std::vector<std::pair<std::string, std::string>> rows_;
  std::deque<TSchalterH> switches_;
};

}  // namespace sv
