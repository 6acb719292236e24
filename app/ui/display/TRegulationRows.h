#pragma once

#include <QWidget>
#include <vector>

#include "app/core/LiveState.h"
#include "app/ui/display/DisplayPaint.h"

namespace sv {

// The watched regulations above the graph: one compact line per criterion
// with the rule, the criterion, the current window's value in its status
// colour and the allowance left. Hidden while no rule is watched.
class TRegulationRows : public QWidget {
  Q_OBJECT

 public:
  explicit TRegulationRows(QWidget* parent = nullptr);

  void SetStyle(const DisplayStyle& style);
  // Shows `rows` (a live set's), numbers with `decimalSeparator`; repaints
  // only when a text or a state changed.
  void ShowRows(const std::vector<LiveRow>& rows, char decimalSeparator);

  // What is shown, for tests: per row its four texts and state.
  struct Line {
    QString rule, criterion, value, allowance;
    int state = -1;
    bool operator==(const Line&) const = default;
  };
  const std::vector<Line>& Lines() const { return lines_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int LineHeight() const;

  DisplayStyle style_;
  std::vector<Line> lines_;
};

}  // namespace sv
