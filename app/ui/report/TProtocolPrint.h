#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "report/PrintChoices.h"
#include "report/PrintedLog.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace sv {

class TDaten;

// One drawing step of a printed page, in device units of its page.
struct PrintOp {
  enum class Kind { Text, Frame, Fill, Line, Graph };
  Kind kind = Kind::Text;
  QRectF rect;       // Line: from top left to bottom right
  QString text;      // Graph: the limit line's label
  int font = 0;      // PrintFont
  int flags = 0;     // Qt alignment and wrap flags
  double scale = 1;  // the font's size is scaled so that a long text fits its box
  QColor colour = Qt::black;
  int spanFirst = 0;  // Graph: the values shown (PrintGraphSpan)
  int spanValues = 0;
};

struct PrintPage {
  bool landscape = false;  // the page itself lies across (the graph pages)
  std::vector<PrintOp> ops;
};

enum PrintFont {
  kFontNormal = 0,
  kFontBold,
  kFontTitle,
  kFontSmall,
  kFontHeader,    // the compact header of the pages after the first
  kFontList,      // the single values, sized to fit their columns
  kFontListBold,  // their titles and dates
  kFontCount
};

// What the graph page shows of the record: values from `firstValue` at
// the scale of `values` values across (0: the whole record), and the
// label of the limit line.
struct PrintGraphSpan {
  int firstValue = 0;
  int values = 0;
  QString limitText;
};

// What other parts of the program add to a printout: the log's inputs
// (weighting line, sample rate, calibration verdict, signature key) and
// parts on pages of their own after the log (the regulations' verdicts).
struct PrintAdditions {
  PrintedLogInputs log;
  std::vector<PrintedPart> parts;
};

// The printed protocol of one record: the measurement log, the parts
// added after it, the list of single values and the graph pages, laid out
// for one paint device (a printer or a PDF file) from the same protocol
// model as the text protocol, then painted page by page. Pages are
// numbered "Page x of y" over the whole printout.
class TProtocolPrint {
 public:
  TProtocolPrint(const TDaten& record, const PrintChoices& choices, const QString& fileName,
                 PrintAdditions additions = {});

  // Lays the pages out for `device`'s page size and fonts (portrait; the
  // graph pages turned to landscape with the device's margins).
  void Layout(QPaintDevice* device);
  const std::vector<PrintPage>& Pages() const { return pages_; }
  int LogPages() const { return logPages_; }

  // Paints the laid-out pages on `device`, starting a new page between
  // them and turning the paper for landscape pages. `graph` draws the
  // level graph into a rectangle (the graph pages); without it those pages
  // hold only their header. False when the device cannot be painted on.
  using GraphPainter =
      std::function<void(QPainter&, const QRectF&, const PrintChoices&, const PrintGraphSpan&)>;
  bool Paint(QPagedPaintDevice* device, const GraphPainter& graph = {});

  // The job title: "Sonvera report" and the event name.
  QString JobTitle() const;

 private:
  QString T(int entry) const;
  double TextHeight(int font) const;
  double TextWidth(int font, const QString& s) const;
  QRectF Measure(int font, const QRectF& box, int flags, const QString& text) const;
  // Starts a page: the full header on the printout's first page, the
  // compact one on every other; the file line at the bottom.
  void NewPage(bool landscape = false);
  double ContentBottom() const;
  void Text(const QRectF& r, const QString& s, int font, int flags = 0, double scale = 1);
  // The factor that makes `s` fit `width` in `font` (1 when it fits; at
  // least 0.6).
  double FitScale(int font, const QString& s, double width) const;
  void Frame(const QRectF& r);
  void Fill(const QRectF& r, QColor c);
  void Line(QPointF a, QPointF b);
  void LayoutLog();
  void LayoutParts();
  // The label column of items: as wide as their longest label and `gap`,
  // leaving the values their share of `width`.
  double LabelColumn(const std::vector<PrintedSection>& sections,
                     const std::vector<const PrintedItem*>& more, double width, double gap) const;
  void LayoutTable(const PrintedTable& table, double& y, const std::string& markLegend);
  void LayoutValues();
  void LayoutGraph();
  // The page numbers and the page count, known once every page is laid out.
  void FillInPageNumbers();

  // The log's writing: a line across the content and a label with its
  // value, continued on the next page with "(continued)" where it does
  // not fit.
  struct Flow;
  void FlowLine(Flow& f, const QString& text, int font);
  void FlowPair(Flow& f, const PrintedItem& item, int valueFont);
  void FlowSections(Flow& f, const std::vector<PrintedSection>& sections);

  const TDaten& record_;
  PrintChoices choices_;
  QString fileName_;
  PrintAdditions additions_;
  QPaintDevice* device_ = nullptr;
  QFont fonts_[kFontCount];
  QSizeF portrait_, landscape_;  // the printable area of either orientation
  double w_ = 0, h_ = 0;         // the current page's size
  QRectF content_;               // the current page's content, below its header
  std::vector<PrintPage> pages_;
  std::vector<int> pageNumberOps_;  // per page, its "Page x of y"
  int logPages_ = 0;
  int pageCountPage_ = -1;  // the closing line with the page count
  int pageCountOp_ = -1;
};

// The print colours of the graph page in colour printouts (the settings
// "DruckLEQ", "DruckLEQK", "DruckPeak", "DruckGitter", 0x00BBGGRR).
struct PrintColours {
  unsigned leq = 8388608;
  unsigned leqK = 65280;
  unsigned peak = 255;
  unsigned grid = 8421504;
};

// Draws a graph page's level graph: its span of the measurement, trace
// width 2 on white; black curves (short-term Leq dashed, peak dotted) and
// dark grey labels, or the print colours with solid lines.
TProtocolPrint::GraphPainter PrintGraphPainter(const TDaten& record, const PrintColours& colours,
                                               bool highSpeed);

// Prints `record` to a PDF file with `choices`: the scripted print.
// Returns an empty string or the reason it failed.
std::string PrintProtocolToPdf(const TDaten& record, const PrintChoices& choices,
                               const std::string& recordFile, const std::string& pdfFile,
                               const PrintColours& colours = {},
                               const PrintAdditions& additions = {});

}  // namespace sv
