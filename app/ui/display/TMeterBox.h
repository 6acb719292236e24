#pragma once

#include <QStaticText>
#include <QWidget>
#include <array>

#include "app/core/MainDisplayLayout.h"
#include "app/core/MainDisplayState.h"
#include "app/ui/display/DisplayPaint.h"

namespace sv {

// The level meters (`pbVU`) with the scale and the three peak panels to
// their right. Repainted on the meter thread's code; the peak panels are
// refreshed at every fourth of them.
class TMeterBox : public QWidget {
  Q_OBJECT

 public:
  explicit TMeterBox(QWidget* parent = nullptr);

  void SetStyle(const DisplayStyle& style);
  // New levels; repaints the bars when they changed and, every fourth
  // call, the peak panels. Emits `clipped` when the peak newly clips.
  void SetLevels(const MeterState& m, const PeakPanelsState& peaks, int decimals,
                 const FormatSettings& fs);
  // The peak panels now, whatever the count (`ShowPeakC`).
  void ShowPeakC(const PeakPanelsState& peaks, int decimals, const FormatSettings& fs);

  struct Panel {
    QString value;
    QString caption;
    int colorClass = 0;  // 1..3 the status colours, -1 neutral, 0: the panel is cleared
    bool operator==(const Panel&) const = default;
  };
  const Panel& PanelShown(int i) const { return panels_[static_cast<std::size_t>(i)]; }
  double Scale() const;

 signals:
  void clipped();
  // A press on peak panel 2 (0) or 3 (1).
  void peakPanelClicked(int which);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void PaintPanels(QPainter& p);

  DisplayStyle style_;
  MeterState meters_;
  std::array<QStaticText, (kMeterSegments + 1) / 2> labels_;  // the scale, laid out once
  QString labelFamily_;
  std::array<Panel, 3> panels_{};
  double lastPeakDb_ = -1;
  int decimals_ = 0;
  int paints_ = 0;
  ClipWatch clip_;
};

}  // namespace sv
