#pragma once

// The level graph renderer: one set of rules (report/LeqGraphModel) painted
// through QPainter onto any paint device, a QImage for the main window, a
// QPdfWriter, QPrinter or QPicture for the protocol viewer and the printout.
//
// Use: create one per view, set its colours and width, then call Draw with
// the painter, the target rectangle in the painter's coordinates and either
// the record (a consistent snapshot is taken) or a snapshot the caller took.
// The style of the view decides the rule set: GraphStyle::Window for the
// main window's bitmap, GraphStyle::Document for the viewer and printouts.
// Draw runs on the thread that owns the painter; the scroll calls may come
// from any thread.

#include <QColor>
#include <QFont>
#include <QPen>
#include <QRectF>
#include <atomic>
#include <optional>

#include "app/core/ProgramSettings.h"
#include "data/TDaten.h"
#include "report/LeqGraphModel.h"

class QPainter;

namespace sv {

// What one drawing shows.
struct LeqGraphView {
  GraphStyle style = GraphStyle::Window;
  bool drawAll = false;  // the whole record at the plot's width
  bool showLeq = true;
  bool showLeqK = true;
  bool showLeqP = false;  // Window style only
  bool showPeak = true;
  // Document style: fast instead of anti-aliased drawing. No effect on the
  // Window style.
  bool highSpeed = false;
  bool useAnt = false;             // follow the newest values (Window style)
  bool drawMark = false;           // limit bands instead of the line (Window style)
  QColor frame = QColor(0, 0, 0);  // Window style: the target's frame
  int langId = 2;
  // The Leq limit of the running measurement, for the percentage curve.
  double runningLeqLimit = 99.0;
  // Print style: the span of values shown (spanValues 0: the whole record)
  // and the label of the limit line.
  int spanFirst = 0;
  int spanValues = 0;
  std::string limitText;
};

class TLeqGrafik {
 public:
  explicit TLeqGrafik(GraphClock clock = GraphClock::System());
  TLeqGrafik(const TLeqGrafik&) = delete;
  TLeqGrafik& operator=(const TLeqGrafik&) = delete;

  // Draws `data` into `target` (painter coordinates). False when nothing
  // was drawn: no record, an empty target, an inactive painter, or (Document
  // style) another drawing of this instance still running. A record whose
  // range is 20 dB or less gets 80 written back.
  bool Draw(QPainter& painter, const QRectF& target, TDaten& data, const LeqGraphView& view);
  // The same from a snapshot the caller took (all values from firstValue 0
  // on, and at least the record's last block for the interval view).
  bool Draw(QPainter& painter, const QRectF& target, const TDatenSnapshot& data,
            const LeqGraphView& view);
  // The same drawn first into an off-screen image of the target's size
  // (at the device's pixel ratio) and copied onto the painter when the
  // target is wider than 50 pixels; narrower targets are not drawn (false).
  bool DrawBuffered(QPainter& painter, const QRectF& target, TDaten& data,
                    const LeqGraphView& view);
  // The rules' result for a target, without painting (Window style measures
  // its margins with the painter's device metrics when given one).
  GraphLayout LayoutFor(const QRectF& target, const TDatenSnapshot& data, const LeqGraphView& view,
                        QPainter* painter = nullptr);
  // The snapshot Draw takes of a record.
  static TDatenSnapshot SnapshotFor(const TDaten& data);

  // The rules' side of this view (scroll position, mapping).
  LeqGraphModel& Model() { return model_; }

  // ---- Scroll position and interval view
  int getAntPos() const { return model_.getAntPos(); }
  bool setAntPos(int p) { return model_.setAntPos(p); }
  void antStart() { model_.antStart(); }
  void antEnd() { model_.antEnd(); }
  void antPlus(int k) { model_.antPlus(k); }
  void antMinus(int k) { model_.antMinus(k); }
  void resetAnt() { model_.resetAnt(); }
  void antBlock(bool on) { model_.antBlock(on); }
  bool getAntState() const { return model_.getAntState(); }

  // ---- Mapping of the last Window-style drawing (device pixels of it)
  TDateTime getTime(double x) const { return model_.getTime(x); }
  int getXPos(TDateTime t) const { return model_.getXPos(t); }

  // ---- Colours (Windows colour values 0x00BBGGRR), widths and dashes
  void setBackgroundColor(WinColour c) { cBack_ = c; }
  WinColour getBackgroundColor() const { return cBack_; }
  // The label colour is the grid's too.
  void setLabelColor(WinColour c) { cLabel_ = cGrid_ = c; }
  WinColour getLabelColor() const { return cLabel_; }
  void setLeqColor(WinColour c) { cLEQ_ = c; }
  WinColour getLeqColor() const { return cLEQ_; }
  void setLeqKurzColor(WinColour c) { cLEQK_ = c; }
  WinColour getLeqKurzColor() const { return cLEQK_; }
  void setPeakColor(WinColour c) { cPeak_ = c; }
  WinColour getPeakColor() const { return cPeak_; }
  void setLeqPColor(WinColour c) { cLEQP_ = c; }
  WinColour getLeqPColor() const { return cLEQP_; }
  // 0 peak, 1 short-term Leq, 2 Leq, 3 Leq percentage, 4 (any other) labels.
  WinColour GetColorById(int id) const;
  void SetColorById(int id, WinColour c);
  void setWidth(int w) { TraceWidth_ = w; }
  int getWidth() const { return TraceWidth_; }
  // Document style only; true when changed.
  bool setLeqKurzDash(Qt::PenStyle s);
  bool setPeakDash(Qt::PenStyle s);
  // Curve switches of the short call (DrawShort).
  void setShowLeq(bool on) { showLeq_ = on; }
  void setShowLeqK(bool on) { showLeqk_ = on; }
  void setShowLeqP(bool on) { showLeqP_ = on; }
  void setshowPeak(bool on) { showPeak_ = on; }
  // Window style with the instance's curve switches, not the whole record.
  bool DrawShort(QPainter& painter, const QRectF& target, TDaten& data, const QColor& frame,
                 bool useAnt, bool drawMark, int langId);

  // Count of Window-style drawings.
  int eli() const { return eli_; }

  // The label fonts: "VERDANA" 7 points (Window), "ARIAL" 7 points
  // (Document), "ARIAL" 9 points (Print, readable on paper).
  static QFont WindowLabelFont();
  static QFont DocumentLabelFont();
  static QFont PrintLabelFont();
  static QFont LabelFont(GraphStyle style);

 private:
  void Paint(QPainter& p, const GraphLayout& L, const LeqGraphView& view);
  QColor CurveColour(int id) const;

  LeqGraphModel model_;
  std::atomic<int> oneDraw_{0};  // busy flag of Document-style drawings
  WinColour cLabel_ = 0x00FFFF;  // labels
  WinColour cGrid_ = 0x00FF00;   // grid until a label colour is set
  WinColour cLEQ_ = 0x00FF00;
  WinColour cLEQK_ = 0x0000FF;
  WinColour cPeak_ = 0xFFFFFF;
  WinColour cLEQP_ = 0x008000;
  WinColour cBack_ = 0x800000;
  int TraceWidth_ = 1;
  Qt::PenStyle leqKurzDash_ = Qt::SolidLine;
  Qt::PenStyle peakDash_ = Qt::SolidLine;
  bool showLeq_ = true, showLeqk_ = true, showLeqP_ = false, showPeak_ = true;
  int eli_ = 0;
};

}  // namespace sv
