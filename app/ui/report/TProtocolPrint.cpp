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
#include "report/ProtocolPages.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {

namespace g = print_geometry;

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The peak label of a continued block table: the weighting's letter only.
QString ShortPeakLabel(int cFilter) {
  return cFilter == 0   ? QStringLiteral("LApeak")
         : cFilter == 1 ? QStringLiteral("LCpeak")
                        : QStringLiteral("Lpeak");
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

void TProtocolPrint::Text(const QRectF& r, const QString& s, int font, int flags) {
  PrintOp op;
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
    for (PrintOp& op : pages_.back().ops)
      op.text.replace(QStringLiteral("%d"), QString::number(logPages_));
  }
  if (choices_.PrintsValues()) LayoutValues();
  if (choices_.PrintsGraph()) LayoutGraph();
}

void TProtocolPrint::LayoutLog() {
  const TAuswertung auswertung(choices_.language, FormatSettings::System());
  const Protocol protocol = auswertung.BuildProtokoll(&record_);
  NewPage();
  const double x0 = content_.left();
  const double valueX = g::kValueBoxLeftW * w_;
  const double valueW = g::kValueBoxWidthW * w_;
  const double labelW = valueX - x0 - 0.01 * w_;
  const double normalH = TextHeight(kFontNormal);
  double y = content_.top() + g::kFirstHeadingGapH * h_;

  // Starts a new page when a line from y of height `height` would reach
  // beyond 95 % of the page.
  auto fit = [&](double height) {
    if (y + height > g::kLogBottomH * h_) {
      NewPage();
      y = content_.top() + g::kFirstHeadingGapH * h_;
    }
  };
  const QString summaryTitle = T(746);
  // The summary rows of the quantities and extra values left out of this
  // printout.
  const int lang = choices_.language;
  const int leqFilter = record_.GetLeqFilter();
  const std::string peakName = PeakQuantityName(record_.GetCFilter(), record_.GetPeakWerte(), lang);
  std::vector<std::string> skip;
  if (!choices_.logQuantities.leq)
    skip.push_back(GetLangText(757, lang) + " " + record_.GetLEQLabel(lang) + ":");
  if (!choices_.logQuantities.leqK) {
    std::string t = GetLangText(781, lang);
    const std::size_t at = t.find("%s");
    if (at != std::string::npos) t.replace(at, 2, record_.GetLEQKurzLabel(lang));
    skip.push_back(t + ":");
  }
  if (!choices_.logQuantities.peak) {
    skip.push_back(peakName);
    skip.push_back(GetLangText(757, lang) + " " + peakName + ":");
  }
  if (!choices_.leq120) skip.push_back(LeqWindowLabel(leqFilter, 7200, false, lang));
  if (!choices_.leqFull) skip.push_back(LeqWindowLabel(leqFilter, -2, false, lang));
  auto skipped = [&](const ProtocolSection& section, const ProtocolRow& row) {
    return Q(section.title) == summaryTitle && row.kind == ProtocolRow::Kind::Label &&
           std::find(skip.begin(), skip.end(), row.label) != skip.end();
  };
  bool firstSection = true;
  for (const ProtocolSection& section : protocol.sections) {
    if (!firstSection) y += g::kSectionGapH * h_;
    firstSection = false;
    if (Q(section.title) == summaryTitle) {
      NewPage();
      y = content_.top() + g::kFirstHeadingGapH * h_;
    }
    if (!section.title.empty()) {
      const QRectF r = Measure(kFontBold, QRectF(x0, y, content_.width(), h_), Qt::TextWordWrap,
                               Q(section.title));
      fit(r.height());
      Text(QRectF(x0, y, content_.width(), r.height()), Q(section.title), kFontBold,
           Qt::TextWordWrap);
      y += r.height() + 0.005 * h_;
    }
    const std::vector<ProtocolRow>& rows = section.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ProtocolRow& row = rows[i];
      if (skipped(section, row)) continue;
      if (row.kind == ProtocolRow::Kind::Empty) {
        y += normalH * 0.5;
        continue;
      }
      if (row.kind == ProtocolRow::Kind::Line ||
          (row.kind == ProtocolRow::Kind::Label && row.value.empty() && !row.label.empty())) {
        // A sentence of its own, or a label without a value (calculation texts).
        const QString s = Q(row.kind == ProtocolRow::Kind::Line ? row.value : row.label);
        const QRectF r =
            Measure(kFontNormal, QRectF(x0, y, content_.width(), h_), Qt::TextWordWrap, s);
        fit(r.height());
        Text(QRectF(x0, y, content_.width(), r.height()), s, kFontNormal, Qt::TextWordWrap);
        y += r.height() + 2;
        continue;
      }
      // A label with its value and the continuation lines below it: one
      // value, its lines separated by line breaks.
      QString value = Q(row.value);
      while (i + 1 < rows.size() && rows[i + 1].kind == ProtocolRow::Kind::Label &&
             rows[i + 1].label.empty()) {
        value += QLatin1Char('\n') + Q(rows[++i].value);
      }
      QString label = Q(row.label).trimmed();
      const int labelFont = row.emphasised ? kFontBold : kFontNormal;
      const QRectF lr = Measure(labelFont, QRectF(x0, y, labelW, h_), Qt::TextWordWrap, label);
      const QRectF vr = Measure(kFontBold, QRectF(valueX, y, valueW, g::kValueBoxMaxH * h_),
                                Qt::TextWordWrap, value);
      const double height = std::min(std::max(lr.height(), vr.height()), g::kValueBoxMaxH * h_);
      fit(height);
      Text(QRectF(x0, y, labelW, height), label, labelFont, Qt::TextWordWrap);
      Text(QRectF(valueX, y, valueW, height), value, kFontBold, Qt::TextWordWrap);
      y += height + 2;
    }
    if (section.table) LayoutTable(*section.table, y);
  }

  // The signature field and the closing line with the page count.
  const double lineY = y + 0.06 * h_;
  fit(0.06 * h_ + 3 * normalH);
  const double sigY = std::max(y + 0.06 * h_, lineY);
  Line(QPointF(x0, sigY), QPointF(x0 + g::kSignatureLineW * w_, sigY));
  Text(QRectF(x0, sigY + 2, content_.width(), normalH), T(767), kFontNormal);
  QString closing = T(912) + QLatin1Char('.');
  const bool values = choices_.PrintsValues();
  const bool graph = choices_.PrintsGraph();
  if (values && graph) {
    closing +=
        QLatin1Char(' ') + T(914) + QStringLiteral(": ") + T(293) + QStringLiteral(", ") + T(294);
  } else if (values || graph) {
    closing += QLatin1Char(' ') + T(913) + QStringLiteral(": ") + T(values ? 293 : 294);
  }
  Text(QRectF(x0, sigY + 2 + 1.5 * normalH, content_.width(), 2 * normalH), closing, kFontNormal,
       Qt::TextWordWrap);
}

void TProtocolPrint::LayoutTable(const ProtocolBlockTable& table, double& y) {
  const bool leq = choices_.logQuantities.leq;
  const bool peak = choices_.logQuantities.peak;
  if (!leq && !peak) return;
  const double x0 = content_.left();
  const double cw = content_.width();
  const double pairH = 2.5 * TextHeight(kFontBold);
  const double rowH = pairH * 0.4;
  auto rowPair = [&](const std::array<std::string, 4>& a, const std::array<std::string, 4>& b,
                     bool isHeader) {
    Frame(QRectF(x0, y, cw, pairH));
    for (int c = 0; c < 4; ++c) {
      const double cx = x0 + cw * 0.25 * c + 0.005 * w_;
      const QRectF r1(cx, y + 0.1 * pairH, cw * 0.25 - 0.01 * w_, rowH);
      const QRectF r2(cx, y + 0.5 * pairH, cw * 0.25 - 0.01 * w_, rowH);
      const bool hide = (c == 2 && !leq) || (c == 3 && !peak);
      if (!hide) Text(r1, Q(a[c]), isHeader ? kFontBold : kFontNormal, Qt::AlignVCenter);
      Text(r2, Q(b[c]), isHeader ? kFontBold : kFontNormal, Qt::AlignVCenter);
    }
    y += pairH;
  };
  // The first header names the quantities in full; a continued table
  // names them short.
  auto header = [&](bool continued) {
    std::array<std::string, 4> first = table.header[0];
    if (continued) {
      first[2] = "LAr";
      first[3] = ShortPeakLabel(record_.GetCFilter()).toStdString();
    } else {
      first[2] = LeqWindowLabel(record_.GetLeqFilter(), record_.GetLEQDauer(false), false,
                                choices_.language);
      first[3] = record_.GetPeakLabel();
    }
    rowPair(first, table.header[1], true);
  };
  y += 0.015 * h_;
  if (y + 2 * pairH > g::kLogBottomH * h_) {
    NewPage();
    y = content_.top() + g::kFirstHeadingGapH * h_;
  }
  header(false);
  for (std::size_t i = 0; i < table.blocks.size(); ++i) {
    const ProtocolBlockTable::Block& b = table.blocks[i];
    rowPair(b.first, b.second, false);
    if (y > g::kBlockBreakH * h_ && i + 1 < table.blocks.size()) {
      NewPage();
      y = content_.top() + g::kFirstHeadingGapH * h_;
      header(true);
    }
  }
  if (!table.footnote.empty()) {
    y += 0.015 * h_;
    const QRectF r =
        Measure(kFontNormal, QRectF(x0, y, cw, h_), Qt::TextWordWrap, Q(table.footnote));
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
          p.setFont(QFont(fonts_[op.font], device));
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
