#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "report/PrintChoices.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace sv {

class TDaten;

// One drawing step of a printed page, in device units.
struct PrintOp {
  enum class Kind { Text, Frame, Fill, Line, Graph };
  Kind kind = Kind::Text;
  QRectF rect;  // Line: from top left to bottom right
  QString text;
  int font = 0;      // PrintFont
  int flags = 0;     // Qt alignment and wrap flags
  double scale = 1;  // the font's size is scaled so that a long text fits its box
  QColor colour = Qt::black;
};

struct PrintPage {
  std::vector<PrintOp> ops;
};

enum PrintFont { kFontNormal = 0, kFontBold, kFontTitle, kFontSmall, kFontCount };

// The printed protocol of one record: the measurement log, the list of
// single values and the graph page, laid out for one paint device (a
// printer or a PDF file) from the same protocol model as the text
// protocol, then painted page by page.
class TProtocolPrint {
 public:
  TProtocolPrint(const TDaten& record, const PrintChoices& choices, const QString& fileName);

  // Lays the pages out for `device`'s page size and fonts.
  void Layout(QPaintDevice* device);
  const std::vector<PrintPage>& Pages() const { return pages_; }
  int LogPages() const { return logPages_; }

  // Paints the laid-out pages on `device`, starting a new page between
  // them. `graph` draws the level graph into a rectangle (the graph page);
  // without it the graph page holds only its header. False when the device
  // cannot be painted on.
  using GraphPainter = std::function<void(QPainter&, const QRectF&, const PrintChoices&)>;
  bool Paint(QPagedPaintDevice* device, const GraphPainter& graph = {});

  // The job title: "Sonvera report" and the event name.
  QString JobTitle() const;

 private:
  QString T(int entry) const;
  double TextHeight(int font) const;
  QRectF Measure(int font, const QRectF& box, int flags, const QString& text) const;
  void NewPage();
  void Text(const QRectF& r, const QString& s, int font, int flags = 0, double scale = 1);
  // The factor that makes `s` fit `width` in `font` (1 when it fits; at
  // least 0.6).
  double FitScale(int font, const QString& s, double width) const;
  void Frame(const QRectF& r);
  void Fill(const QRectF& r, QColor c);
  void Line(QPointF a, QPointF b);
  void LayoutLog();
  void LayoutTable(const struct PrintedTable& table, double& y);
  void LayoutValues();
  void LayoutGraph();

  const TDaten& record_;
  PrintChoices choices_;
  QString fileName_;
  QPaintDevice* device_ = nullptr;
  QFont fonts_[kFontCount];
  double w_ = 0, h_ = 0;  // page size
  QRectF content_;        // x from 10 % to 90 % of the width; top below the header
  std::vector<PrintPage> pages_;
  int logPages_ = 0;
  int pageCountOp_ = -1;  // the closing line on the last log page
};

// The print colours of the graph page in colour printouts (the settings
// "DruckLEQ", "DruckLEQK", "DruckPeak", "DruckGitter", 0x00BBGGRR).
struct PrintColours {
  unsigned leq = 8388608;
  unsigned leqK = 65280;
  unsigned peak = 255;
  unsigned grid = 8421504;
};

// Draws the graph page's level graph: the whole measurement, trace width 2
// on white; black curves (short-term Leq dashed, peak dotted) and dark grey
// labels, or the print colours with solid lines.
TProtocolPrint::GraphPainter PrintGraphPainter(const TDaten& record, const PrintColours& colours,
                                               bool highSpeed);

// Prints `record` to a PDF file with `choices`: the scripted print.
// Returns an empty string or the reason it failed.
std::string PrintProtocolToPdf(const TDaten& record, const PrintChoices& choices,
                               const std::string& recordFile, const std::string& pdfFile,
                               const PrintColours& colours = {});

}  // namespace sv
