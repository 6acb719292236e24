#pragma once

#include <QWidget>

#include <vector>

#include "app/core/DisplayModel.h"
#include "app/core/LiveState.h"
#include "app/core/MainDisplayState.h"
#include "app/ui/display/DisplayPaint.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace sv {

class TMeterBox;
class TMeterHeader;
class TRegulationRows;
class TTextLine;
class TValueFields;

// The main window's client area: the four value fields, the sound-card
// line, the place of the graph with the read-out under it, the strip, and
// the right column with meters, peak panels, memos and clock. Laid out by
// ComputeMainWindowLayout; every part repaints only what its repaint code
// changed.
class TMainDisplay : public QWidget {
  Q_OBJECT

 public:
  explicit TMainDisplay(QWidget* parent = nullptr);

  // `SetDisplayColors`: the day or night layout for every part.
  void SetDisplayColors(bool isDay);
  bool IsDay() const { return style_.isDay; }
  void SetFontFamily(const QString& family);
  void SetOptions(bool umrandung, bool showProgress, bool slowPc);

  // The repaint codes: 45 the upper and the lower fields (257: `force`
  // after forgetting what was drawn), 16 the meters, 14 the clock, 25 the
  // meter layout.
  void RepaintUpper(const MainDisplayState& s, bool force);
  void RepaintLower(const MainDisplayState& s);
  // All four fields as a live set judged them (`force`: draw every text
  // anew).
  void ShowFields(const MainDisplayState& s, const DisplayModel& fields, bool force);
  void RepaintMeters(const MainDisplayState& s);
  void RepaintClock(const MainDisplayState& s, const std::string& timeOfDay);
  void LayoutMeters(const MainDisplayState& s);

  // The watched regulations' rows of a live set, above the graph.
  void ShowRegulations(const std::vector<LiveRow>& rows, char decimalSeparator);
  TRegulationRows* Regulations() const { return rules_; }

  void SetSoundLine(const QString& text);
  void SetReadout(const QString& text);
  // The captions of the memos and the strip in the current language.
  void ApplyLanguage();
  void SetEventsVisible(bool visible);

  // The graph panel (built elsewhere) goes into the area "GraphArea". A
  // panel that `holdsReadout` places the read-out itself (beside its
  // buttons) and takes the whole graph area.
  void SetGraphWidget(QWidget* graph, bool holdsReadout = false);
  TTextLine* Readout() const { return readout_; }
  QWidget* GraphArea() const { return graphArea_; }
  QPlainTextEdit* LogMemo() const { return log_; }
  QPlainTextEdit* ServerMemo() const { return server_; }
  QPlainTextEdit* EventMemo() const { return events_; }
  TValueFields* UpperFields() const { return top_; }
  TValueFields* LowerFields() const { return mitte_; }
  TMeterBox* Meters() const { return vu_; }
  TTextLine* Clock() const { return clock_; }
  int StripWidth() const { return stripWidth_; }
  // The four fields as RepaintUpper last computed them.
  const DisplayModel& Model() const { return model_; }

 signals:
  // A left click explaining field 0 (top) .. 3 (lower right).
  void fieldClicked(int field, QPoint global);
  // A right click on the upper (true) or lower fields.
  void fieldsRightClicked(bool upper);
  void peakPanelClicked(int which);
  void soundLineClicked();
  void clockMenuRequested(QPoint global);
  // The meter's peak newly clips.
  void clipped();
  // The noise control of the loudest-point search asks for a command.
  void noiseCommand(int code, qintptr argument);
  // The strip's width changed: the graph keeps it free at its left.
  void stripWidthChanged(int width);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ApplyLayout();
  void ApplyStyle();
  void SetFieldsFrom(TValueFields* box, int firstSlot, const MainDisplayState& s,
                     const DisplayModel& model);

  DisplayStyle style_;
  DisplayModel model_;
  bool eventsVisible_ = false;
  int stripWidth_ = -1;
  bool readoutInGraph_ = false;
  int decimals_ = -1;
  char separator_ = '.';

  TValueFields* top_ = nullptr;
  TValueFields* mitte_ = nullptr;
  TTextLine* soundLine_ = nullptr;
  QWidget* graphArea_ = nullptr;
  QVBoxLayout* graphLayout_ = nullptr;
  TTextLine* readout_ = nullptr;
  TTextLine* strip_ = nullptr;
  TMeterHeader* vuInfo_ = nullptr;
  TMeterBox* vu_ = nullptr;
  TTextLine* logCaption_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  TTextLine* serverCaption_ = nullptr;
  QPlainTextEdit* server_ = nullptr;
  TTextLine* eventCaption_ = nullptr;
  QPlainTextEdit* events_ = nullptr;
  TTextLine* clock_ = nullptr;
  TRegulationRows* rules_ = nullptr;
};

}  // namespace sv
