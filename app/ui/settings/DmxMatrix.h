#pragma once

#include <QWidget>
#include <functional>

#include "remote/TDMXData.h"

namespace sv {

// The 10 x 8 cells of the channel set dialog: channel number at the top,
// value at the bottom (bold when not 0); the selected cell filled with the
// frame colour. A click selects the channel under the mouse; a right click
// also asks for the context menu.
class DmxMatrix final : public QWidget {
 public:
  explicit DmxMatrix(QWidget* parent = nullptr);

  // The channel set shown (not owned); nothing is drawn without one.
  void SetData(const TDMXData::Channels* data);

  int selected = 0;
  int pageStart = 0;
  std::function<void(int)> onSelect;
  std::function<void(const QPoint&)> onMenu;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QRect Cell(int column, int row) const;

  const TDMXData::Channels* data_ = nullptr;
};

}  // namespace sv
