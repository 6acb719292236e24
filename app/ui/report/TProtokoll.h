#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/graph/TLeqGrafik.h"
#include "data/TDaten.h"
#include "report/ViewerRules.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;

namespace sv {

class OperatorNotices;

// The protocol viewer: a measurement from a file, or the one being
// recorded, as the report (the text protocol), the list of single values
// with its overview strip, or the level graph. Exports CSV, asks the owner
// to print, looks for a point in time.
class TProtokoll : public QMainWindow {
  Q_OBJECT

 public:
  enum Mode { kGraph = kViewerGraph, kValues = kViewerValues, kReport = kViewerReport };

  explicit TProtokoll(QWidget* parent = nullptr);
  ~TProtokoll() override;

  // Loads a measurement file; false (with a warning) when it does not
  // exist or cannot be read.
  bool loadProt(const QString& file);
  // Shows a copy of `record`. With `live` the viewer keeps following the
  // record while it grows (the run being recorded); the record must outlive
  // the viewer or be released with StopFollowing.
  void loadProt(const TDaten& record, bool live);
  void StopFollowing();
  void setMode(int mode);
  // The menus and the report in the current language.
  void Relabel();
  int getMode() const { return lastMode_; }
  // While a measurement runs, loading, export, printing and the report mode
  // are off.
  void SetMeasurementRunning(bool running);
  // Questions and warnings (the overwrite question of the export); the
  // window's own message boxes when not set.
  void SetNotices(OperatorNotices* notices) { notices_ = notices; }
  TLeqGrafik& Graph() { return lg_; }
  // The graph drawn the fast way (the program's setting for slow machines).
  void SetHighSpeed(bool on) { highSpeed_ = on; }
  // The rules the "Regulations" page judges (the program option's ids; DIN
  // 15905-5 without any).
  void SetWatchedRules(std::string ids) { watchedRules_ = std::move(ids); }
  // The "Regulations" page: the verdicts judged from the history beside the
  // loaded file (not for the run being recorded).
  void ShowRegulations();
  bool RegulationsShown() const;
  QPlainTextEdit* RegulationsMemo() const { return rulesMemo_; }

  // ---- State, for the owner and for tests
  const TDaten& Record() const { return pdaten_; }
  const QString& FileName() const { return proName_; }
  int ListStart() const { return listStartID_; }
  int ListSize() const { return listSize_; }
  int ValueCount() const { return pdaten_.GetWerteAnzahl(); }
  const std::vector<bool>& Marks() const { return markList_; }
  QPlainTextEdit* Memo() const { return memo_; }
  bool ArrowShown() const;
  bool ModeAvailable(int mode) const;

  // ---- The actions of the menus and buttons
  void Move(ListMove move);       // posts the new list start
  void PostListStart(int start);  // as the posted message: applied in order
  void LookForTimestamp();        // the time selection dialog
  void LookForTime(TDateTime t);  // the list starts at `t`
  void ExportCsv();               // the export dialog, then the export
  // The export itself, as the dialog's confirmation runs it.
  bool ExportCsvTo(const QString& file, char sep, char decimal, bool header, bool leq, bool leqK,
                   bool peak);

 signals:
  // The close box or "Close this window": the owner remembers the mode and
  // position and releases the viewer.
  void closeRequested();
  // "Print report" for the loaded file.
  void printRequested(const QString& file);
  // Ctrl+D (1) or Ctrl+E (2): the program's language; the owner switches it
  // and calls Relabel.
  void languageRequested(int language);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  friend class ProtocolListView;
  friend class ProtocolStripView;
  friend class ProtocolGraphView;

  void PrepareViews();
  void ApplyListStart(int start);
  void UpdateMenus();
  ViewerState State() const;
  void FollowRecord();
  void PaintList(class QPainter& p, const QRect& r);
  void PaintStrip(class QPainter& p, const QRect& r);
  void StripClicked(double x);
  void BuildMenus();

  TDaten pdaten_;
  QString proName_;
  const TDaten* source_ = nullptr;  // the record followed while it grows
  QTimer* follow_ = nullptr;
  OperatorNotices* notices_ = nullptr;
  bool running_ = false;
  int lastMode_ = kReport;
  bool bShowAll_ = true;
  bool highSpeed_ = false;
  bool bkLeq_ = true, bkLeqK_ = true, bkPeak_ = true;
  bool bwleq_ = true, bwleqk_ = true, bwPeak_ = true;
  int listStartID_ = 0;
  int listSize_ = 1;
  double rMaxLeq_ = 0, rMaxPeak_ = 0;
  std::vector<bool> markList_;
  std::vector<TSaveIT5> values_;
  std::vector<TInfo> aInfo_;
  double Adx_ = 1;
  int stripWidth_ = 0;
  TLeqGrafik lg_;

  QStackedWidget* stack_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QWidget* listPage_ = nullptr;
  QWidget* list_ = nullptr;
  QWidget* strip_ = nullptr;
  QWidget* graphPage_ = nullptr;
  QWidget* graph_ = nullptr;
  QMenu* valuesMenu_ = nullptr;
  QMenu* tracesMenu_ = nullptr;
  QMenu* maxMenu_ = nullptr;
  QMenu* rangeMenu_ = nullptr;
  QAction* load_ = nullptr;
  QAction* csv_ = nullptr;
  QAction* print_ = nullptr;
  QAction* look_ = nullptr;
  QAction* close_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QAction* modeActions_[3] = {};
  QAction* rulesAction_ = nullptr;
  QPlainTextEdit* rulesMemo_ = nullptr;
  std::string watchedRules_;
};

}  // namespace sv
