#pragma once

// The main window's level graph: the graph box with its off-screen bitmap
// (drawn under its own lock, then copied to the screen), the cursor, the
// seven navigation buttons, the pop-up menu and the window's keyboard
// commands. The rules live in report/GraphControls and report/LeqGraphModel;
// this widget shows their state and forwards clicks and keys.
//
// The window creates one panel, places it, attaches the session's records
// and settings, and calls it when the graph must be drawn again; the panel
// draws on its own for its timer, buttons, keys and menu, and tells the
// window what concerns it by signals.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/ProgramSettings.h"
#include "app/ui/graph/TLeqGrafik.h"
#include "report/GraphControls.h"

class QHBoxLayout;
class QMenu;
class QTimer;

namespace sv {

class MeasurementSession;
class TDaten;
class TGraphButton;
class TGraphBox;

class TGraphPanel : public QWidget {
  Q_OBJECT

 public:
  // The graph timer's idle refresh as the table's code 2 carries it (every
  // other redraw carries 0 and always draws).
  static constexpr std::intptr_t kArgIdleRefresh = 1;
  // What the panel shows and changes; all owned by the caller.
  struct Sources {
    TDaten* anzeige = nullptr;  // the display copy the graph draws
    TDaten* prot = nullptr;     // the run record
    TDaten* setup = nullptr;    // the persistent set-up
    ProgramSettings* settings = nullptr;
    std::function<bool()> running;             // a run records
    std::function<bool()> loudestPointSearch;  // the loudest-point search is on
    std::function<void()> resetRmsPeak;        // reset the RMS peak hold
  };

  explicit TGraphPanel(QWidget* parent = nullptr);
  ~TGraphPanel() override;

  void Attach(Sources sources);
  // The session's records and settings.
  void Attach(MeasurementSession& session);

  // Draws the bitmap anew (code 2). `idleRefresh`: the timer's refresh
  // while no run is in progress, skipped when it would draw the same
  // picture again.
  void Redraw(bool idleRefresh = false);
  // Paints the box from the bitmap (codes 51, 256).
  void RepaintBox();
  // Restarts the idle refresh timer (code 0).
  void RestartTimer();
  // Following and the interval button after a run started or ended.
  void FollowRunState();
  // Texts in the current language (hints, menu).
  void ApplyLanguage();
  // Day or night layout: background, text and frame colours.
  void SetLayoutColours(const QColor& background, const QColor& text);
  // The day (true) or night layout's colours.
  void SetDayLayout(bool isDay);
  // The width of the strip left of the graph (the main window's vertical
  // caption strip); the bitmap starts there.
  void SetStripWidth(int width);
  // Where the read-out under the graph goes (the main display's widget).
  void SetReadOut(QWidget* readOut);

  // Chooses a colour for the pop-up menu's colour items (a colour dialog
  // unless replaced).
  void SetColourChooser(std::function<std::optional<QColor>(const QColor&)> chooser) {
    chooseColour_ = std::move(chooser);
  }

  // Tells the operator that the graph could not be drawn (a warning box
  // "Sv-Error" unless replaced); only while no run is in progress.
  void SetDrawFailureNotice(std::function<void(const QString&)> notice) {
    drawFailure_ = std::move(notice);
  }

  TLeqGrafik& Renderer() { return hDraw_; }
  GraphControls& Controls() { return controls_; }
  TGraphBox* GraphBox() const { return box_; }
  TGraphButton* Button(GraphButton b) const;
  // The pop-up menu, filled as it is when it opens.
  QMenu* PopupMenu();
  // A copy of the bitmap, taken under its lock.
  QImage Bitmap() const;
  // The width of the plot in points (bitmap pixels).
  int GraphWidth() const;

  // Key handling as the window previews it; true when consumed.
  bool HandleKey(int qtKey, Qt::KeyboardModifiers modifiers);

 signals:
  // A redraw was asked for (by the timer: `idle`, a button, a key, the
  // menu, a new size).
  void redrawAsked(bool idle);
  // The bitmap was drawn anew.
  void drawn();
  // The cursor moved: the read-out under the graph shows its time.
  void cursorMoved();
  // Ctrl+D or Ctrl+E chose a language.
  void languageChosen(int language);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TGraphBox;
  void RequestRedraw(bool idle = false);
  void ResizeBitmap(const QSize& boxSize);
  void PaintBox(QPainter& p, const QRect& rect);
  void BoxClicked(const QPoint& pos, Qt::MouseButton button, const QPoint& globalPos);
  void Apply(const GraphEffects& e);
  void UpdateButtons();
  void FillMenu();
  void StoreRange(int range);
  void StoreGap(int gap);
  void ApplySettingsToRenderer();
  bool Running() const;

  Sources src_;
  TLeqGrafik hDraw_;
  GraphControls controls_;
  TGraphBox* box_ = nullptr;
  QWidget* readOutSlot_ = nullptr;
  QHBoxLayout* bottomRow_ = nullptr;
  std::array<TGraphButton*, kGraphButtonCount> buttons_{};
  QMenu* pamGrafik_ = nullptr;
  QTimer* graphTimer_ = nullptr;
  QTimer* tLockEnd_ = nullptr;

  mutable std::mutex muBmG_;  // guards bmGrafik_ and graphRect_
  QImage bmGrafik_;
  QRectF graphRect_;

  QColor background_{205, 208, 225};
  QColor text_{51, 0, 153};
  int stripWidth_ = 0;
  bool wasRunning_ = false;
  double runLeqLimit_ = 99.0;  // the Leq limit of the last run started
  std::function<std::optional<QColor>(const QColor&)> chooseColour_;
  std::function<void(const QString&)> drawFailure_;
  bool failureShown_ = false;

  // What the last idle refresh drew from. The idle refresh draws again only
  // when one of these changed, when the present moved on by a pixel of the
  // time axis, or after kIdleBackstopTicks refreshes: an idle window whose
  // graph did not change costs nothing.
  struct IdleInputs {
    int values = 0, blocks = 0;
    double maxLeq = 0, warnLeq = 0;
    int nowX = -1;
    QSize size;
    bool showLeq = false, showLeqK = false, showPeak = false, showLeqP = false;
    bool drawMark = false, highSpeed = false, following = false;
    QRgb frame = 0;
    int langId = 0;
    std::array<std::uint32_t, 5> colours{};
    int lineWidth = 0;
    bool operator==(const IdleInputs&) const = default;
  };
  std::optional<IdleInputs> lastIdle_;
  TDateTime lastIdleNow_ = 0;
  int idleSkips_ = 0;
  IdleInputs CurrentIdleInputs(TDateTime now, const LeqGraphView& v) const;
};

// A navigation button: the drawn octagon with its arrow symbol, an extra
// mark in state 2.
class TGraphButton : public QWidget {
  Q_OBJECT

 public:
  TGraphButton(GraphButton kind, QWidget* parent);
  GraphButton Kind() const { return kind_; }
  int Tag() const { return tag_; }
  void SetTag(int tag);
  void SetColours(const QColor& background, const QColor& text);

 signals:
  void pressed();
  void released(bool inside);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  GraphButton kind_;
  int tag_ = 0;
  QColor background_{205, 208, 225};
  QColor text_{51, 0, 153};
};

// The graph box: the bitmap at the strip's width, the cursor line.
class TGraphBox : public QWidget {
  Q_OBJECT

 public:
  explicit TGraphBox(TGraphPanel& panel);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TGraphPanel& panel_;
};

}  // namespace sv
