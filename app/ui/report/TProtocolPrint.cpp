#include "app/ui/report/TProtocolPrint.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "app/ui/ProgramFonts.h"
#include "app/ui/graph/TLeqGrafik.h"
#include "data/TDaten.h"
#include "platform/Cp1252.h"
#include "report/PrintedLog.h"
#include "report/ProtocolPages.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {

namespace g = print_geometry;

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TProtocolPrint::TProtocolPrint(const TDaten& record, const PrintChoices& choices,
                               const QString& fileName)
    : record_(record), choices_(choices), fileName_(fileName) {
  const QString arial = ResolveFontFamily(QStringLiteral("Arial"));
  fonts_[kFontNormal] = QFont(arial, 10);
  fonts_[kFontBold] = QFont(arial, 11, QFont::Bold);
  fonts_[kFontTitle] = QFont(arial, 25);
  fonts_[kFontSmall] = QFont(arial, 7);
}

QString TProtocolPrint::T(int entry) const {
  return Q(GetLangText(entry, choices_.language));
}

QString TProtocolPrint::JobTitle() const {
  return T(952) + QLatin1Char(' ') + Q(record_.GetVeranstaltung());
}

double TProtocolPrint::TextHeight(int font) const {
  return QFontMetricsF(fonts_[font], device_).height();
}

QRectF TProtocolPrint::Measure(int font, const QRectF& box, int flags, const QString& text) const {
  return QFontMetricsF(fonts_[font], device_).boundingRect(box, flags, text);
}

double TProtocolPrint::FitScale(int font, const QString& s, double width) const {
  const double w = QFontMetricsF(fonts_[font], device_).horizontalAdvance(s);
  return w <= width || w <= 0 ? 1.0 : std::max(0.6, width / w);
}

void TProtocolPrint::Text(const QRectF& r, const QString& s, int font, int flags, double scale) {
  PrintOp op;
  op.scale = scale;
  op.kind = PrintOp::Kind::Text;
  op.rect = r;
  op.text = s;
  op.font = font;
  op.flags = flags;
  pages_.back().ops.push_back(op);
}

void TProtocolPrint::Frame(const QRectF& r) {
  PrintOp op;
  op.kind = PrintOp::Kind::Frame;
  op.rect = r;
  pages_.back().ops.push_back(op);
}

void TProtocolPrint::Fill(const QRectF& r, QColor c) {
  PrintOp op;
  op.kind = PrintOp::Kind::Fill;
  op.rect = r;
  op.colour = c;
  pages_.back().ops.push_back(op);
}

void TProtocolPrint::Line(QPointF a, QPointF b) {
  PrintOp op;
  op.kind = PrintOp::Kind::Line;
  op.rect = QRectF(a, b);
  pages_.back().ops.push_back(op);
}

// The header of every page: the framed title, the line naming the standard
// with the page number, and the file name at the bottom left.
void TProtocolPrint::NewPage() {
  pages_.emplace_back();
  const double x0 = g::kContentLeftW * w_;
  const double cw = (g::kContentRightW - g::kContentLeftW) * w_;
  const QRectF title(x0, g::kTitleTopH * h_, cw, g::kTitleHeightH * h_);
  Frame(title);
  Text(title, T(768), kFontTitle, Qt::AlignCenter);
  const QRectF sub(x0, g::kSubtitleTopH * h_, cw, g::kSubtitleHeightH * h_);
  Text(sub, T(770), kFontBold, Qt::AlignCenter);
  Text(sub, T(771) + QString::number(static_cast<int>(pages_.size())), kFontBold,
       Qt::AlignRight | Qt::AlignVCenter);
  if (!fileName_.isEmpty()) {
    const double fh = TextHeight(kFontSmall);
    Text(QRectF(0, h_ - fh, w_, fh), T(772) + fileName_, kFontSmall,
         Qt::AlignLeft | Qt::AlignBottom);
  }
  content_ = QRectF(x0, g::kContentTopH * h_, cw, h_ - g::kContentTopH * h_);
}

void TProtocolPrint::Layout(QPaintDevice* device) {
  device_ = device;
  w_ = device->width();
  h_ = device->height();
  pages_.clear();
  logPages_ = 0;
  if (choices_.PrintsLog()) {
    LayoutLog();
    logPages_ = static_cast<int>(pages_.size());
    // The page count of the closing line is known only now.
    if (pageCountOp_ >= 0) {
      QString& text = pages_.back().ops[static_cast<std::size_t>(pageCountOp_)].text;
      text.replace(QStringLiteral("%d"), QString::number(logPages_));
    }
  }
  if (choices_.PrintsValues()) LayoutValues();
  if (choices_.PrintsGraph()) LayoutGraph();
}

void TProtocolPrint::LayoutLog() {
  const TAuswertung auswertung(choices_.language, FormatSettings::System());
  const PrintedLog log = auswertung.BuildPrintedLog(&record_, choices_);
  pageCountOp_ = -1;
  NewPage();
  const double x0 = content_.left();
  const double cw = content_.width();
  const double valueX = g::kValueBoxLeftW * w_;
  const double valueW = g::kValueBoxWidthW * w_;
  const double normalH = TextHeight(kFontNormal);
  const double boldH = TextHeight(kFontBold);
  double y = content_.top() + g::kFirstHeadingGapH * h_;

  // Starts a new page when a line from y of height `height` would reach
  // beyond 95 % of the page.
  auto fit = [&](double height) {
    if (y + height > g::kLogBottomH * h_) {
      NewPage();
      y = content_.top() + g::kFirstHeadingGapH * h_;
    }
  };
  auto freshPage = [&] {
    NewPage();
    y = content_.top() + g::kFirstHeadingGapH * h_;
  };
  // A text across the content's width, wrapped.
  auto line = [&](const std::string& text, int font) {
    const QString s = Q(text);
    const QRectF r = Measure(font, QRectF(x0, y, cw, h_), Qt::TextWordWrap, s);
    fit(r.height());
    Text(QRectF(x0, y, cw, r.height()), s, font, Qt::TextWordWrap);
    y += r.height();
  };
  // A label with its value; the value wraps in its box.
  auto pair = [&](const PrintedItem& item, double vx, double vw, double step) {
    const QString label = Q(item.label);
    const QString value = Q(item.value);
    const QRectF lr =
        Measure(kFontNormal, QRectF(x0, y, vx - x0 - 0.01 * w_, h_), Qt::TextWordWrap, label);
    const QRectF vr =
        Measure(kFontBold, QRectF(vx, y, vw, g::kValueBoxMaxH * h_), Qt::TextWordWrap, value);
    const double height = std::min(std::max(lr.height(), vr.height()), g::kValueBoxMaxH * h_);
    fit(height);
    Text(QRectF(x0, y, vx - x0 - 0.01 * w_, height), label, kFontNormal, Qt::TextWordWrap);
    Text(QRectF(vx, y, vw, height), value, kFontBold, Qt::TextWordWrap);
    y += std::max(height, step);
  };

  bool first = true;
  for (const PrintedSection& section : log.sections) {
    if (!first) y += g::kSectionGapH * h_;
    first = false;
    line(section.title, kFontBold);
    y += 0.005 * h_;
    for (const PrintedItem& item : section.items) {
      switch (item.kind) {
        case PrintedItem::Kind::Gap:
          y += normalH * 0.5;
          break;
        case PrintedItem::Kind::Sentence:
          line(item.value, kFontNormal);
          y += 2;
          break;
        case PrintedItem::Kind::Pair:
          pair(item, valueX, valueW, 0);
          y += 2;
          break;
      }
    }
  }

  // The summary on a page of its own: labels at the left, values from half
  // the page's width.
  if (!log.summary.title.empty()) {
    freshPage();
    const PrintedSummary& s = log.summary;
    const double sx = 0.50 * w_;
    const double sw = 0.40 * w_;
    const double step = 1.08 * normalH;
    line(s.title, kFontBold);
    y += 0.01 * h_;
    for (std::size_t i = 0; i < s.required.size(); ++i) {
      const PrintedQuantity& q = s.required[i];
      if (i > 0) y += 1.5 * boldH;
      const double nameTop = y;
      line(q.name, kFontBold);
      y = std::max(y, nameTop + (i > 0 ? 1.5 * boldH : step));
      pair(q.benchmark, sx, sw, step);
      pair(q.maximum, sx, sw, step);
    }
    auto group = [&](const std::string& title, const std::vector<PrintedItem>& items) {
      if (title.empty()) return;
      y += 1.5 * boldH;
      const double titleTop = y;
      line(title, kFontBold);
      y = std::max(y, titleTop + step);
      for (const PrintedItem& item : items) pair(item, sx, sw, step);
    };
    group(s.informativeTitle, s.informative);
    group(s.correctionTitle, s.corrections);
  }

  if (log.table) {
    y += g::kSectionGapH * h_;
    LayoutTable(*log.table, y);
  }

  if (!log.eventsTitle.empty()) {
    y += g::kSectionGapH * h_;
    line(log.eventsTitle, kFontBold);
    y += 0.005 * h_;
    for (const std::string& e : log.events) {
      line(e, kFontNormal);
      y += 2;
    }
  }

  // The signature field and the closing line with the page count.
  y += g::kSectionGapH * h_;
  fit(0.06 * h_ + 4 * normalH);
  line(log.signatory, kFontNormal);
  y += 0.06 * h_;
  Line(QPointF(x0, y), QPointF(x0 + g::kSignatureLineW * w_, y));
  y += 2;
  line(log.signature, kFontNormal);
  y += 0.5 * normalH;
  line(log.pageCount + log.attachments, kFontNormal);
  pageCountOp_ = static_cast<int>(pages_.back().ops.size()) - 1;
}

void TProtocolPrint::LayoutTable(const PrintedTable& t, double& y) {
  const ProtocolBlockTable& table = t.table;
  const double x0 = content_.left();
  const double cw = content_.width();
  const double pairH = 2.5 * TextHeight(kFontBold);
  const double rowH = pairH * 0.4;
  const double cellW = cw * 0.25 - 0.01 * w_;
  auto rowPair = [&](const std::array<std::string, 4>& a, const std::array<std::string, 4>& b,
                     bool isHeader) {
    Frame(QRectF(x0, y, cw, pairH));
    const int font = isHeader ? kFontBold : kFontNormal;
    for (int c = 0; c < 4; ++c) {
      const double cx = x0 + cw * 0.25 * c + 0.005 * w_;
      // A text wider than its quarter is set smaller rather than run into
      // the next column.
      const QString ta = Q(a[c]);
      const QString tb = Q(b[c]);
      Text(QRectF(cx, y + 0.1 * pairH, cellW, rowH), ta, font, Qt::AlignVCenter,
           FitScale(font, ta, cellW));
      Text(QRectF(cx, y + 0.5 * pairH, cellW, rowH), tb, font, Qt::AlignVCenter,
           FitScale(font, tb, cellW));
    }
    y += pairH;
  };
  auto newTablePage = [&] {
    NewPage();
    y = content_.top() + g::kFirstHeadingGapH * h_;
  };
  y += 0.015 * h_;
  if (y + 2 * pairH > g::kLogBottomH * h_) newTablePage();
  rowPair(table.header[0], table.header[1], true);
  for (std::size_t i = 0; i < table.blocks.size(); ++i) {
    const ProtocolBlockTable::Block& b = table.blocks[i];
    rowPair(b.first, b.second, false);
    // A table continued on the next page names its quantities short.
    if (y > g::kBlockBreakH * h_ && i + 1 < table.blocks.size()) {
      newTablePage();
      rowPair(t.continuedHeader, table.header[1], true);
    }
  }
  if (!table.footnote.empty()) {
    y += 0.015 * h_;
    const QRectF r =
        Measure(kFontNormal, QRectF(x0, y, cw, h_), Qt::TextWordWrap, Q(table.footnote));
    if (y + r.height() > g::kLogBottomH * h_) newTablePage();
    Text(QRectF(x0, y, cw, r.height()), Q(table.footnote), kFontNormal, Qt::TextWordWrap);
    y += r.height();
  }
}

void TProtocolPrint::LayoutValues() {
  const TDatenSnapshot snap = record_.Snapshot(0, -1, 0, 0);
  const std::vector<TSaveIT5>& values = snap.values;
  std::vector<TDateTime> stamps;
  stamps.reserve(values.size());
  for (const TSaveIT5& v : values) stamps.push_back(v.TimeStamp);
  const ValueListLayout layout = LayoutValueList(stamps);
  const FormatSettings fs = FormatSettings::System();
  const int nks = record_.GetNKS();
  const QString leqUnit = Q(record_.GetLeqDbLabel());
  const QString peakUnit = Q(record_.GetCDBLabel());
  const double maxLeq = record_.GetRealLeqLimit();
  const double maxPeak = record_.GetRealPeakLimit();
  const PrintChoices::Quantities& q = choices_.valueQuantities;

  // Columns: time, the chosen quantities, clipping; right-aligned at
  // anchors from 13 % to 97 % of the content width.
  struct Column {
    QString title;
    int quantity;  // 0 time, 1 short-term Leq, 2 Leq, 3 peak, 4 clipping
  };
  std::vector<Column> columns{{T(835), 0}};
  if (q.leqK) columns.push_back({Q(record_.GetLEQKurzLabel(choices_.language)), 1});
  if (q.leq) columns.push_back({Q(record_.GetLEQLabel(choices_.language)), 2});
  if (q.peak) columns.push_back({Q(record_.GetPeakLabel()), 3});
  columns.push_back({T(764), 4});

  const double x0 = g::kContentLeftW * w_;
  const double cw = (g::kContentRightW - g::kContentLeftW) * w_;
  const QFontMetricsF bold(fonts_[kFontBold], device_);
  double titles = 0;
  for (std::size_t c = 1; c < columns.size(); ++c)
    titles += bold.horizontalAdvance(columns[c].title);
  // The first anchor at 13 % of the content, or further right when the
  // time's title would otherwise reach beyond the content's left edge.
  const double first = std::max(0.13 * cw, bold.horizontalAdvance(columns[0].title) + 0.01 * w_);
  const double gap = (0.97 * cw - first - titles) / static_cast<double>(columns.size() - 1);
  std::vector<double> anchors{x0 + first};
  for (std::size_t c = 1; c < columns.size(); ++c)
    anchors.push_back(anchors.back() + bold.horizontalAdvance(columns[c].title) + gap);

  const double r = g::kRowH * h_;
  const double smallH = TextHeight(kFontSmall);
  auto cell = [&](int c, double top, const QString& s, double shift = 0) {
    const double left = c == 0 ? x0 : anchors[c - 1];
    Text(QRectF(left, top + shift, anchors[c] - left, r), s, kFontBold,
         Qt::AlignRight | Qt::AlignVCenter);
  };
  auto level = [&](double v, const QString& unit) {
    return v <= 0 ? QStringLiteral("---") : Q(TAuswertung::FormatLevel(v, nks, fs, false)) + unit;
  };
  auto marked = [&](int i) { return values[i].Leq > maxLeq || values[i].Peak > maxPeak; };

  for (const ValueListPage& page : layout.pages) {
    NewPage();
    const QRectF title(x0, page.titleTop * h_, cw, r);
    Fill(title, QColor(0, 0, 0, 15));
    Frame(title);
    for (std::size_t c = 0; c < columns.size(); ++c)
      cell(static_cast<int>(c), title.top(), columns[c].title, 0.1 * r);
    Text(QRectF(0, h_ - 3 * smallH, w_, smallH), T(848), kFontSmall,
         Qt::AlignLeft | Qt::AlignVCenter);
    for (std::size_t k = 0; k < page.rows.size(); ++k) {
      const ValueListRow& row = page.rows[k];
      const double top = row.top * h_;
      if (row.filled) Fill(QRectF(x0, top, cw, r), QColor(0, 0, 0, 15));
      const TSaveIT5& v = values[row.valueIndex];
      if (row.kind == ValueListRow::Kind::Date) {
        cell(0, top, Q(FormatShortDate(v.TimeStamp, fs)));
        continue;
      }
      for (std::size_t c = 0; c < columns.size(); ++c) {
        QString s;
        switch (columns[c].quantity) {
          case 0:
            s = Q(TAuswertung::ClockText(v.TimeStamp));
            break;
          case 1:
            s = level(v.LeqK, leqUnit);
            break;
          case 2:
            s = level(v.Leq, leqUnit);
            break;
          case 3:
            s = level(v.Peak, peakUnit);
            break;
          default:
            s = Q(TAuswertung::FormatLevel(v.ClipCount / 48000.0, 2, fs, false)) +
                QStringLiteral(" s");
        }
        cell(static_cast<int>(c), top, s);
      }
      if (choices_.markOverruns && marked(row.valueIndex)) {
        // Frames of marked rows that follow each other join.
        const bool before = k > 0 && page.rows[k - 1].kind == ValueListRow::Kind::Value &&
                            marked(page.rows[k - 1].valueIndex);
        const bool after = k + 1 < page.rows.size() &&
                           page.rows[k + 1].kind == ValueListRow::Kind::Value &&
                           marked(page.rows[k + 1].valueIndex);
        Line(QPointF(x0, top), QPointF(x0, top + r));
        Line(QPointF(x0 + cw, top), QPointF(x0 + cw, top + r));
        if (!before) Line(QPointF(x0, top), QPointF(x0 + cw, top));
        if (!after) Line(QPointF(x0, top + r), QPointF(x0 + cw, top + r));
      }
    }
  }
  // The end of the list and the signature field.
  Text(QRectF(x0, layout.endOfListTop * h_, cw, r), T(836), kFontBold, Qt::AlignCenter);
  const double nh = TextHeight(kFontNormal);
  Text(QRectF(x0, g::kSignatureRowH * h_, cw, nh), T(767), kFontNormal);
  Line(QPointF(x0, g::kSignatureLineH * h_),
       QPointF(x0 + g::kSignatureLineW * w_, g::kSignatureLineH * h_));
  const std::string signatory = record_.GetUnterzeichner();
  if (Utf8Length(signatory) > 1)
    Text(QRectF(x0, g::kSignatureLineH * h_ + 2, cw, nh), Q(signatory), kFontNormal);
}

void TProtocolPrint::LayoutGraph() {
  NewPage();
  PrintOp op;
  op.kind = PrintOp::Kind::Graph;
  // The graph's own size before it is turned: 80 % of the page height wide,
  // 80 % of the page width high.
  op.rect = QRectF(g::kGraphLeftW * w_, g::kGraphTopH * h_, g::kGraphSize * w_, g::kGraphSize * h_);
  pages_.back().ops.push_back(op);
}

bool TProtocolPrint::Paint(QPagedPaintDevice* device, const GraphPainter& graph) {
  QPainter p;
  if (!p.begin(device)) return false;
  p.setRenderHint(QPainter::Antialiasing);
  const double penWidth = std::max(2.0, device->logicalDpiX() / 150.0);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (i > 0) device->newPage();
    for (const PrintOp& op : pages_[i].ops) {
      switch (op.kind) {
        case PrintOp::Kind::Text:
          p.setPen(Qt::black);
          if (op.scale < 1) {
            QFont f(fonts_[op.font], device);
            f.setPointSizeF(f.pointSizeF() * op.scale);
            p.setFont(f);
          } else {
            p.setFont(QFont(fonts_[op.font], device));
          }
          p.drawText(op.rect, op.flags, op.text);
          break;
        case PrintOp::Kind::Frame:
          p.setPen(QPen(Qt::black, penWidth));
          p.setBrush(Qt::NoBrush);
          p.drawRect(op.rect);
          break;
        case PrintOp::Kind::Fill:
          p.fillRect(op.rect, op.colour);
          break;
        case PrintOp::Kind::Line:
          p.setPen(QPen(Qt::black, penWidth));
          p.drawLine(op.rect.topLeft(), op.rect.bottomRight());
          break;
        case PrintOp::Kind::Graph:
          if (graph) {
            // The time axis runs along the page's long side: the graph is
            // drawn upright into its own rectangle, turned by 270 degrees.
            p.save();
            p.translate(op.rect.left(), op.rect.top() + op.rect.height());
            p.rotate(270);
            graph(p, QRectF(0, 0, op.rect.height(), op.rect.width()), choices_);
            p.restore();
          }
          break;
      }
    }
  }
  return p.end();
}

TProtocolPrint::GraphPainter PrintGraphPainter(const TDaten& record, const PrintColours& colours,
                                               bool highSpeed) {
  return [&record, colours, highSpeed](QPainter& p, const QRectF& r, const PrintChoices& c) {
    TLeqGrafik lg;
    lg.setWidth(2);
    lg.setBackgroundColor(0xFFFFFF);
    if (c.colour) {
      lg.setLabelColor(colours.grid);
      lg.setLeqColor(colours.leq);
      lg.setLeqKurzColor(colours.leqK);
      lg.setPeakColor(colours.peak);
    } else {
      lg.setLabelColor(0x222222);
      lg.setLeqColor(0);
      lg.setLeqKurzColor(0);
      lg.setPeakColor(0);
      lg.setLeqKurzDash(Qt::DashLine);
      lg.setPeakDash(Qt::DotLine);
    }
    LeqGraphView view;
    view.style = GraphStyle::Document;
    view.drawAll = true;
    view.showLeq = c.graphQuantities.leq;
    view.showLeqK = c.graphQuantities.leqK;
    view.showPeak = c.graphQuantities.peak;
    view.highSpeed = highSpeed;
    view.langId = c.language;
    p.fillRect(r, Qt::white);
    lg.Draw(p, r, TLeqGrafik::SnapshotFor(record), view);
  };
}

std::string PrintProtocolToPdf(const TDaten& record, const PrintChoices& choices,
                               const std::string& recordFile, const std::string& pdfFile,
                               const PrintColours& colours) {
  QPdfWriter writer(QString::fromStdString(pdfFile));
  writer.setResolution(300);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  const QString name =
      recordFile.empty() ? QString() : QFileInfo(QString::fromStdString(recordFile)).fileName();
  TProtocolPrint print(record, choices, name);
  writer.setTitle(print.JobTitle());
  writer.setCreator(QString::fromStdString(GetLangText(101, choices.language)));
  print.Layout(&writer);
  if (!print.Paint(&writer, PrintGraphPainter(record, colours, false)))
    return "cannot write the PDF file " + pdfFile;
  return {};
}

}  // namespace sv
