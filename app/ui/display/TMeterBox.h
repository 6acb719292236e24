#pragma once

#include <QStaticText>
#include <QWidget>
#include <array>

#include "app/core/MainDisplayLayout.h"
#include "app/core/MainDisplayState.h"
#include "app/core/NoiseControl.h"
#include "app/ui/display/DisplayPaint.h"

class QMenu;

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
  // How often each peak panel has been painted (its text laid out) so far.
  int PanelPaints(int i) const { return panelPaints_[static_cast<std::size_t>(i)]; }
  double Scale() const;

  // Whether the noise control stands where panels 2 and 3 are.
  bool NoiseControlShown() const { return noiseControl_; }
  const NoiseState& NoiseShown() const { return noise_; }
  // The pop-up menu of the noise levels (`popVol`), filled as it opens;
  // null unless the noise control is shown.
  QMenu* NoiseMenu();

 signals:
  void clipped();
  // A press on peak panel 2 (0) or 3 (1).
  void peakPanelClicked(int which);
  // The noise control asks for a command: 18 (start 1, stop 0), 45 with 7
  // after it, 19 with a level.
  void noiseCommand(int code, qintptr argument);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // Paints the panels the update region touches.
  void PaintPanels(QPainter& p, const QRegion& region);
  void PaintNoiseControl(QPainter& p);
  void NoiseMouseEvent(NoiseMouse event, const QPoint& at);
  NoiseControlGeometry NoiseGeometry() const;

  DisplayStyle style_;
  MeterState meters_;
  std::array<QStaticText, (kMeterSegments + 1) / 2> labels_;  // the scale, laid out once
  QString labelFamily_;
  std::array<Panel, 3> panels_{};
  std::array<int, 3> panelPaints_{};
  double lastPeakDb_ = -1;
  int decimals_ = 0;
  int paints_ = 0;
  ClipWatch clip_;
  bool noiseControl_ = false;
  NoiseState noise_;
  QMenu* popVol_ = nullptr;
};

}  // namespace sv
