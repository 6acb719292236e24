#include "app/ui/report/TProtocolPrint.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/ui/ProgramFonts.h"
#include "app/ui/graph/TLeqGrafik.h"
#include "data/TDaten.h"
#include "platform/Cp1252.h"
#include "report/PrintTexts.h"
#include "report/ProtocolPages.h"
#include "report/ProtocolText.h"
#include "report/ProtocolVerdict.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {

namespace g = print_geometry;
namespace pt = print_text;
using protocol_text::FillIn;

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

const QString kMark = QString::fromUtf8(pt::kOverMark);
// Landscape pages (the graph) use more of their width.
constexpr double kLandscapeLeftW = 0.06;
constexpr double kLandscapeRightW = 0.94;
// The list's font: its regular size, and the smallest with which two
// column blocks still beat one.
constexpr double kListPoints = 10.0;
constexpr double kListTwoBlocksPoints = 9.0;
constexpr double kListTwoBlocksMinPoints = 8.0;
// The list may use more of the width than the log.
constexpr double kListLeftW = 0.05;
constexpr double kListMinPoints = 5.0;

// Replaces the "%d" place-holders of a text-table entry in order.
QString WithNumbers(QString text, std::initializer_list<int> numbers) {
  for (int n : numbers) {
    const int at = text.indexOf(QStringLiteral("%d"));
    if (at < 0) break;
    text.replace(at, 2, QString::number(n));
  }
  return text;
}

}  // namespace

// Where the log is being written: the current height, and whether the
// page holds nothing yet (a text too tall for any page is then placed
// anyway, so that the layout always moves on).
struct TProtocolPrint::Flow {
  double y = 0;
  bool fresh = true;
  double labelW = 0;  // the label column, from the content's left edge
};

TProtocolPrint::TProtocolPrint(const TDaten& record, const PrintChoices& choices,
                               const QString& fileName, PrintAdditions additions)
    : record_(record), choices_(choices), fileName_(fileName), additions_(std::move(additions)) {
  const QString arial = ResolveFontFamily(QStringLiteral("Arial"));
  fonts_[kFontNormal] = QFont(arial, 10);
  fonts_[kFontBold] = QFont(arial, 11, QFont::Bold);
  fonts_[kFontTitle] = QFont(arial, 25);
  fonts_[kFontSmall] = QFont(arial, 7);
  fonts_[kFontHeader] = QFont(arial, 9, QFont::Bold);
  fonts_[kFontList] = QFont(arial, 10);
  fonts_[kFontListBold] = QFont(arial, 10, QFont::Bold);
  // A part added after the log is one of its attachments.
  for (const PrintedPart& part : additions_.parts) additions_.log.furtherParts.push_back(part.name);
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

double TProtocolPrint::TextWidth(int font, const QString& s) const {
  return QFontMetricsF(fonts_[font], device_).horizontalAdvance(s);
}

QRectF TProtocolPrint::Measure(int font, const QRectF& box, int flags, const QString& text) const {
  return QFontMetricsF(fonts_[font], device_).boundingRect(box, flags, text);
}

double TProtocolPrint::FitScale(int font, const QString& s, double width) const {
  const double w = TextWidth(font, s);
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

// The printout's first page gets the framed title and the line naming the
// standard; every later page one line with the title, the event and its
// date, so that a loose page can be placed. Each page carries "Page x of
// y" at its right edge and the file name at its bottom left.
void TProtocolPrint::NewPage(bool landscape) {
  const bool first = pages_.empty();
  pages_.emplace_back().landscape = landscape;
  w_ = landscape ? landscape_.width() : portrait_.width();
  h_ = landscape ? landscape_.height() : portrait_.height();
  const double x0 = (landscape ? kLandscapeLeftW : g::kContentLeftW) * w_;
  const double cw = ((landscape ? kLandscapeRightW : g::kContentRightW) -
                     (landscape ? kLandscapeLeftW : g::kContentLeftW)) *
                    w_;
  double top = 0;
  if (first) {
    const QRectF title(x0, g::kTitleTopH * h_, cw, g::kTitleHeightH * h_);
    Frame(title);
    Text(title, T(768), kFontTitle, Qt::AlignCenter);
    const QRectF sub(x0, g::kSubtitleTopH * h_, cw, g::kSubtitleHeightH * h_);
    Text(sub, T(770), kFontBold, Qt::AlignCenter);
    pageNumberOps_.push_back(static_cast<int>(pages_.back().ops.size()));
    Text(sub, QString(), kFontBold, Qt::AlignRight | Qt::AlignVCenter);
    top = g::kContentTopH * h_;
  } else {
    const double hh = TextHeight(kFontHeader);
    const QRectF line(x0, g::kTitleTopH * h_, cw, hh);
    // Room for the widest page number ("Page 999 of 999").
    const double number = TextWidth(kFontHeader, WithNumbers(T(pt::kPageOf), {999, 999}));
    QString left = T(768);
    const QString event = Q(record_.GetVeranstaltung());
    if (Utf8Length(record_.GetVeranstaltung()) > 1) left += QStringLiteral(" \u2013 ") + event;
    const TDateTime start = record_.GetHeader().Start;
    if (start > 10)
      left += QStringLiteral(", ") + Q(FormatShortDate(start, FormatSettings::System()));
    left = QFontMetricsF(fonts_[kFontHeader], device_)
               .elidedText(left, Qt::ElideRight, cw - number - hh);
    Text(line, left, kFontHeader, Qt::AlignLeft | Qt::AlignVCenter);
    pageNumberOps_.push_back(static_cast<int>(pages_.back().ops.size()));
    Text(line, QString(), kFontHeader, Qt::AlignRight | Qt::AlignVCenter);
    Line(QPointF(x0, line.bottom() + 0.15 * hh), QPointF(x0 + cw, line.bottom() + 0.15 * hh));
    top = line.bottom() + 0.8 * hh;
  }
  if (!fileName_.isEmpty()) {
    const double fh = TextHeight(kFontSmall);
    Text(QRectF(0, h_ - fh, w_, fh), T(772) + fileName_, kFontSmall,
         Qt::AlignLeft | Qt::AlignBottom);
  }
  content_ = QRectF(x0, top, cw, h_ - top);
}

double TProtocolPrint::ContentBottom() const {
  return g::kLogBottomH * h_;
}

void TProtocolPrint::Layout(QPaintDevice* device) {
  device_ = device;
  portrait_ = QSizeF(device->width(), device->height());
  landscape_ = QSizeF(portrait_.height(), portrait_.width());
  // The landscape page keeps the device's margins, turned with the paper.
  if (auto* paged = dynamic_cast<QPagedPaintDevice*>(device)) {
    QPageLayout l = paged->pageLayout();
    const int dpi = device->logicalDpiX();
    const QRect p = l.paintRectPixels(dpi);
    if (p.width() == device->width() && p.height() == device->height()) {
      l.setOrientation(l.orientation() == QPageLayout::Landscape ? QPageLayout::Portrait
                                                                 : QPageLayout::Landscape);
      const QRect turned = l.paintRectPixels(dpi);
      if (!turned.isEmpty()) landscape_ = QSizeF(turned.width(), turned.height());
    }
    if (portrait_.width() > portrait_.height()) std::swap(portrait_, landscape_);
  }
  pages_.clear();
  pageNumberOps_.clear();
  logPages_ = 0;
  pageCountPage_ = pageCountOp_ = -1;
  if (choices_.PrintsLog()) {
    LayoutLog();
    logPages_ = static_cast<int>(pages_.size());
  }
  LayoutParts();
  if (choices_.PrintsValues()) LayoutValues();
  if (choices_.PrintsGraph()) LayoutGraph();
  FillInPageNumbers();
}

void TProtocolPrint::FillInPageNumbers() {
  const int total = static_cast<int>(pages_.size());
  for (int i = 0; i < total; ++i) {
    const int at = pageNumberOps_[static_cast<std::size_t>(i)];
    pages_[static_cast<std::size_t>(i)].ops[static_cast<std::size_t>(at)].text =
        WithNumbers(T(pt::kPageOf), {i + 1, total});
  }
  if (pageCountOp_ >= 0) {
    QString& text = pages_[static_cast<std::size_t>(pageCountPage_)]
                        .ops[static_cast<std::size_t>(pageCountOp_)]
                        .text;
    text = WithNumbers(text, {total});
  }
}

void TProtocolPrint::FlowLine(Flow& f, const QString& text, int font) {
  const double x0 = content_.left();
  const QRectF r = Measure(font, QRectF(x0, f.y, content_.width(), h_), Qt::TextWordWrap, text);
  if (f.y + r.height() > ContentBottom() && !f.fresh) {
    NewPage();
    f.y = content_.top() + g::kFirstHeadingGapH * h_;
  }
  Text(QRectF(x0, f.y, content_.width(), r.height()), text, font, Qt::TextWordWrap);
  f.y += r.height();
  f.fresh = false;
}

// A value of several lines that does not fit the rest of the page goes on
// with the lines that do, and continues on the next page under its label
// and "(continued)": nothing entered is left out of a printout.
void TProtocolPrint::FlowPair(Flow& f, const PrintedItem& item, int valueFont) {
  const double x0 = content_.left();
  const double gap = 0.5 * TextHeight(kFontNormal);
  const double labelW = f.labelW - gap;
  const double valueX = x0 + f.labelW;
  const double valueW = content_.right() - valueX;
  const QStringList lines = Q(item.value).split(QLatin1Char('\n'));
  qsizetype next = 0;
  bool continued = false;
  while (next < lines.size()) {
    const QString label =
        continued ? Q(item.label) + QLatin1Char(' ') + T(pt::kContinued) : Q(item.label);
    const double labelH =
        Measure(kFontNormal, QRectF(x0, f.y, labelW, h_), Qt::TextWordWrap, label).height();
    // The lines measured together, as they are drawn (with the leading
    // between them).
    double height = 0;
    qsizetype end = next;
    QString part;
    while (end < lines.size()) {
      const QString longer = end > next ? part + QLatin1Char('\n') + lines[end] : lines[end];
      const double partH = Measure(valueFont, QRectF(valueX, f.y, valueW, h_), Qt::TextWordWrap,
                                   longer.isEmpty() ? QStringLiteral(" ") : longer)
                               .height();
      const bool fits = f.y + std::max(labelH, partH) <= ContentBottom();
      if (!fits && (end > next || !f.fresh)) break;
      part = longer;
      height = partH;
      ++end;
    }
    if (end == next) {
      NewPage();
      f.y = content_.top() + g::kFirstHeadingGapH * h_;
      f.fresh = true;
      continue;
    }
    const double rowH = std::max(labelH, height);
    Text(QRectF(x0, f.y, labelW, rowH), label, kFontNormal, Qt::TextWordWrap);
    Text(QRectF(valueX, f.y, valueW, rowH), part, valueFont, Qt::TextWordWrap);
    f.y += rowH;
    f.fresh = false;
    next = end;
    if (next < lines.size()) {
      NewPage();
      f.y = content_.top() + g::kFirstHeadingGapH * h_;
      f.fresh = true;
      continued = true;
    }
  }
}

void TProtocolPrint::FlowSections(Flow& f, const std::vector<PrintedSection>& sections) {
  const double normalH = TextHeight(kFontNormal);
  bool first = true;
  for (const PrintedSection& section : sections) {
    if (!first) f.y += g::kSectionGapH * h_;
    first = false;
    if (!section.title.empty()) {
      FlowLine(f, Q(section.title), kFontBold);
      f.y += 0.005 * h_;
    }
    for (const PrintedItem& item : section.items) {
      switch (item.kind) {
        case PrintedItem::Kind::Gap:
          f.y += normalH * 0.5;
          break;
        case PrintedItem::Kind::Sentence:
          FlowLine(f, Q(item.value), kFontNormal);
          f.y += 2;
          break;
        case PrintedItem::Kind::Pair:
          FlowPair(f, item, kFontBold);
          f.y += 2;
          break;
      }
    }
  }
}

void TProtocolPrint::LayoutLog() {
  const TAuswertung auswertung(choices_.language, FormatSettings::System());
  const PrintedLog log = auswertung.BuildPrintedLog(&record_, choices_, additions_.log);
  NewPage();
  const double x0 = content_.left();
  const double cw = content_.width();
  const double normalH = TextHeight(kFontNormal);
  const double boldH = TextHeight(kFontBold);

  // One label column for the whole log, as wide as its longest label, so
  // that no label wraps; the values keep at least their share of the width.
  Flow f;
  std::vector<const PrintedItem*> more;
  for (const PrintedItem& i : log.heading) more.push_back(&i);
  for (const PrintedQuantity& q : log.summary.required)
    for (const PrintedItem* i : {&q.benchmark, &q.maximum, &q.verdict}) more.push_back(i);
  for (const auto* group : {&log.summary.informative, &log.summary.corrections})
    for (const PrintedItem& i : *group) more.push_back(&i);
  f.labelW = LabelColumn(log.sections, more, cw, normalH);

  // The heading: how and to which standard the levels were measured, then
  // the verdict, before the event data.
  f.y = content_.top() + 0.005 * h_;
  for (const PrintedItem& item : log.heading) FlowPair(f, item, kFontNormal);
  if (!log.overall.empty()) {
    f.y += 0.5 * normalH;
    const QString overall =
        (log.overallExceeded ? kMark + QLatin1Char(' ') : QString()) + Q(log.overall);
    const QRectF box(x0, f.y, cw, 1.6 * boldH);
    Frame(box);
    Text(box.adjusted(0.5 * boldH, 0, 0, 0), overall, kFontBold, Qt::AlignLeft | Qt::AlignVCenter);
    f.y = box.bottom();
  }
  f.y += g::kFirstHeadingGapH * h_;
  f.fresh = false;
  FlowSections(f, log.sections);

  auto freshPage = [&] {
    NewPage();
    f.y = content_.top() + g::kFirstHeadingGapH * h_;
    f.fresh = true;
  };

  // The summary on a page of its own.
  if (!log.summary.title.empty()) {
    freshPage();
    const PrintedSummary& s = log.summary;
    const double step = 1.08 * normalH;
    FlowLine(f, Q(s.title), kFontBold);
    f.y += 0.01 * h_;
    for (std::size_t i = 0; i < s.required.size(); ++i) {
      const PrintedQuantity& q = s.required[i];
      if (i > 0) f.y += 1.5 * boldH;
      const double nameTop = f.y;
      FlowLine(f, Q(q.name), kFontBold);
      f.y = std::max(f.y, nameTop + (i > 0 ? 1.5 * boldH : step));
      FlowPair(f, q.benchmark, kFontBold);
      FlowPair(f, q.maximum, kFontBold);
      PrintedItem verdict = q.verdict;
      if (q.exceeded) verdict.value = pt::kOverMark + std::string(" ") + verdict.value;
      FlowPair(f, verdict, kFontBold);
    }
    auto group = [&](const std::string& title, const std::vector<PrintedItem>& items) {
      if (title.empty()) return;
      f.y += 1.5 * boldH;
      const double titleTop = f.y;
      FlowLine(f, Q(title), kFontBold);
      f.y = std::max(f.y, titleTop + step);
      for (const PrintedItem& item : items) FlowPair(f, item, kFontBold);
    };
    group(s.informativeTitle, s.informative);
    group(s.correctionTitle, s.corrections);
  }

  if (log.table) {
    f.y += g::kSectionGapH * h_;
    LayoutTable(*log.table, f.y, log.markLegend);
    f.fresh = false;
  }

  if (!log.eventsTitle.empty()) {
    f.y += g::kSectionGapH * h_;
    FlowLine(f, Q(log.eventsTitle), kFontBold);
    f.y += 0.005 * h_;
    for (const std::string& e : log.events) {
      FlowLine(f, Q(e), kFontNormal);
      f.y += 2;
    }
  }

  // The signature field and the closing line with the page count.
  f.y += g::kSectionGapH * h_;
  const double closing = 0.06 * h_ + (4 + static_cast<double>(log.signatureLines.size())) * normalH;
  if (f.y + closing > ContentBottom()) freshPage();
  FlowLine(f, Q(log.signatory), kFontNormal);
  f.y += 0.06 * h_;
  Line(QPointF(x0, f.y), QPointF(x0 + g::kSignatureLineW * w_, f.y));
  f.y += 2;
  FlowLine(f, Q(log.signature), kFontNormal);
  for (const std::string& l : log.signatureLines) FlowLine(f, Q(l), kFontNormal);
  f.y += 0.5 * normalH;
  FlowLine(f, Q(log.pageCount + log.attachments), kFontNormal);
  pageCountPage_ = static_cast<int>(pages_.size()) - 1;
  pageCountOp_ = static_cast<int>(pages_.back().ops.size()) - 1;
}

// The parts added after the log (the regulations' verdicts), each from a
// page of its own, written as the log is.
void TProtocolPrint::LayoutParts() {
  const double normalH = TextHeight(kFontNormal);
  for (const PrintedPart& part : additions_.parts) {
    NewPage();
    Flow f;
    f.y = content_.top() + g::kFirstHeadingGapH * h_;
    f.labelW = LabelColumn(part.sections, {}, content_.width(), normalH);
    FlowLine(f, Q(part.title), kFontBold);
    f.y += 0.01 * h_;
    FlowSections(f, part.sections);
  }
}

double TProtocolPrint::LabelColumn(const std::vector<PrintedSection>& sections,
                                   const std::vector<const PrintedItem*>& more, double width,
                                   double gap) const {
  double widest = 0;
  auto widen = [&](const PrintedItem& i) {
    if (i.kind == PrintedItem::Kind::Pair)
      widest = std::max(widest, TextWidth(kFontNormal, Q(i.label)));
  };
  for (const PrintedSection& s : sections)
    for (const PrintedItem& i : s.items) widen(i);
  for (const PrintedItem* i : more) widen(*i);
  return std::min(widest + gap, width * (1 - g::kMinValueShareW));
}

// The interval table: four columns, each at least as wide as its widest
// cell plus a gap, the whole set smaller rather than wider than the
// content; a cell over its limit carries the mark.
void TProtocolPrint::LayoutTable(const PrintedTable& t, double& y, const std::string& markLegend) {
  const ProtocolBlockTable& table = t.table;
  const double x0 = content_.left();
  const double cw = content_.width();
  const double pairH = 2.5 * TextHeight(kFontBold);
  const double rowH = pairH * 0.4;
  const double pad = 0.5 * TextHeight(kFontNormal);
  auto cellText = [&](std::size_t block, int row, int c) {
    const ProtocolBlockTable::Block& b = table.blocks[block];
    QString s =
        Q(row == 0 ? b.first[static_cast<std::size_t>(c)] : b.second[static_cast<std::size_t>(c)]);
    if (row == 0 && block < t.marks.size() &&
        ((c == 2 && t.marks[block].leq) || (c == 3 && t.marks[block].peak)))
      s += QLatin1Char(' ') + kMark;
    return s;
  };
  std::array<double, 4> widths{};
  for (int c = 0; c < 4; ++c) {
    const auto i = static_cast<std::size_t>(c);
    for (const auto& h : {table.header[0], table.header[1], t.continuedHeader})
      widths[i] = std::max(widths[i], TextWidth(kFontBold, Q(h[i])));
    for (std::size_t b = 0; b < table.blocks.size(); ++b)
      for (int row = 0; row < 2; ++row)
        widths[i] = std::max(widths[i], TextWidth(kFontNormal, cellText(b, row, c)));
    widths[i] += pad;
  }
  double sum = pad;
  for (double w : widths) sum += w;
  const double scale = sum > cw ? std::max(0.5, cw / sum) : 1.0;
  // The room left over goes to the columns alike.
  const double extra = sum < cw ? (cw - sum) / 4 : 0;
  std::array<double, 4> lefts{};
  double x = x0 + pad;
  for (std::size_t c = 0; c < 4; ++c) {
    lefts[c] = x;
    x += widths[c] * scale + extra;
  }
  bool marked = false;
  auto rowPair = [&](const std::array<QString, 4>& a, const std::array<QString, 4>& b,
                     bool isHeader) {
    Frame(QRectF(x0, y, cw, pairH));
    const int font = isHeader ? kFontBold : kFontNormal;
    for (std::size_t c = 0; c < 4; ++c) {
      const double cellW = widths[c] * scale + extra - pad;
      Text(QRectF(lefts[c], y + 0.1 * pairH, cellW, rowH), a[c], font, Qt::AlignVCenter, scale);
      Text(QRectF(lefts[c], y + 0.5 * pairH, cellW, rowH), b[c], font, Qt::AlignVCenter, scale);
    }
    y += pairH;
  };
  auto header = [&](const std::array<std::string, 4>& first) {
    std::array<QString, 4> a, b;
    for (std::size_t c = 0; c < 4; ++c) {
      a[c] = Q(first[c]);
      b[c] = Q(table.header[1][c]);
    }
    rowPair(a, b, true);
  };
  y += 0.015 * h_;
  if (y + 2 * pairH > ContentBottom()) {
    NewPage();
    y = content_.top() + g::kFirstHeadingGapH * h_;
  }
  header(table.header[0]);
  for (std::size_t i = 0; i < table.blocks.size(); ++i) {
    // A table continued on the next page names its quantities short.
    if (y + pairH > ContentBottom()) {
      NewPage();
      y = content_.top() + g::kFirstHeadingGapH * h_;
      header(t.continuedHeader);
    }
    std::array<QString, 4> a, b;
    for (int c = 0; c < 4; ++c) {
      a[static_cast<std::size_t>(c)] = cellText(i, 0, c);
      b[static_cast<std::size_t>(c)] = cellText(i, 1, c);
    }
    marked = marked || (i < t.marks.size() && (t.marks[i].leq || t.marks[i].peak));
    rowPair(a, b, false);
  }
  auto note = [&](const QString& text) {
    y += 0.015 * h_;
    const QRectF r = Measure(kFontNormal, QRectF(x0, y, cw, h_), Qt::TextWordWrap, text);
    if (y + r.height() > ContentBottom()) {
      NewPage();
      y = content_.top() + g::kFirstHeadingGapH * h_;
    }
    Text(QRectF(x0, y, cw, r.height()), text, kFontNormal, Qt::TextWordWrap);
    y += r.height();
  };
  if (marked) note(Q(markLegend));
  if (!table.footnote.empty()) note(Q(table.footnote));
}

void TProtocolPrint::LayoutValues() {
  const TDatenSnapshot snap = record_.Snapshot(0, -1, 0, 0);
  const std::vector<TSaveIT5>& values = snap.values;
  const FormatSettings fs = FormatSettings::System();
  const int nks = record_.GetNKS();
  const QString leqUnit = Q(record_.GetLeqDbLabel());
  const QString peakUnit = Q(record_.GetCDBLabel());
  const ProtocolVerdict verdict(record_, snap.blocks);
  const PrintChoices::Quantities& q = choices_.valueQuantities;

  // Columns: time, the chosen quantities, clipping; each titled with its
  // name and, on a line of its own, its unit, so that the cells hold the
  // numbers alone. The Leq and the peak (and the short-term Leq where the
  // preset requires it) are judged against their limits and keep room for
  // the mark.
  struct Column {
    QString name;
    QString unit;
    int quantity = 0;  // 0 time, 1 short-term Leq, 2 Leq, 3 peak, 4 clipping
    bool judged = false;
    QStringList title;                       // the name's lines and the unit
    double cells = 0, mark = 0, titleW = 0;  // widths at the regular size
    double right = 0;                        // where the cells end, from the block's left edge
  };
  std::vector<Column> columns;
  auto column = [&](const QString& name, const QString& unit, int quantity, bool judged) {
    Column& c = columns.emplace_back();
    c.name = name;
    c.unit = unit;
    c.quantity = quantity;
    c.judged = judged;
  };
  column(T(835), QString(), 0, false);
  if (q.leqK)
    column(Q(record_.GetLEQKurzLabel(choices_.language)), leqUnit, 1, record_.ForceProtLeqK());
  if (q.leq) column(Q(record_.GetLEQLabel(choices_.language)), leqUnit, 2, true);
  if (q.peak) column(Q(record_.GetPeakLabel()), peakUnit, 3, true);
  column(T(764), QStringLiteral("s"), 4, false);

  auto level = [&](double v) {
    return v <= 0 ? QStringLiteral("---") : Q(TAuswertung::FormatLevel(v, nks, fs, false));
  };
  auto cell = [&](const TSaveIT5& v, int quantity) -> QString {
    switch (quantity) {
      case 0:
        return Q(TAuswertung::ClockText(v.TimeStamp));
      case 1:
        return level(v.LeqK);
      case 2:
        return level(v.Leq);
      case 3:
        return level(v.Peak);
      default:
        return Q(TAuswertung::FormatLevel(v.ClipCount / 48000.0, 2, fs, false));
    }
  };
  auto over = [&](const TSaveIT5& v, int quantity) {
    return quantity == 3   ? verdict.PeakOver(v.Peak)
           : quantity == 2 ? verdict.LeqOver(v.Leq)
                           : verdict.LeqOver(v.LeqK);
  };
  auto overAny = [&](const TSaveIT5& v) {
    for (const Column& c : columns)
      if (c.judged && over(v, c.quantity)) return true;
    return false;
  };

  // Every column as wide as its widest cell (titles, values and the mark)
  // plus a gap of half the text height; the font as large as fits
  // the list's width, two column blocks where they fit at a readable size.
  std::vector<std::vector<QString>> texts(columns.size());
  for (const TSaveIT5& v : values)
    for (std::size_t c = 0; c < columns.size(); ++c)
      texts[c].push_back(cell(v, columns[c].quantity));
  const QFontMetricsF rm(fonts_[kFontList], device_), bm(fonts_[kFontListBold], device_);
  const double gap10 = 0.5 * rm.height();
  int titleLines = 1;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    Column& col = columns[c];
    // Digits are all of one width: the longest texts are the widest.
    std::size_t longest = 0;
    for (const QString& t : texts[c])
      longest = std::max(longest, static_cast<std::size_t>(t.size()));
    const QString* last = nullptr;
    for (const QString& t : texts[c]) {
      if (static_cast<std::size_t>(t.size()) + 1 < longest || (last != nullptr && *last == t))
        continue;
      last = &t;
      col.cells = std::max(col.cells, rm.horizontalAdvance(t));
    }
    col.cells = std::max(col.cells, rm.horizontalAdvance(QStringLiteral("---")));
    if (col.judged) col.mark = rm.horizontalAdvance(QLatin1Char(' ') + kMark);
    // The name wraps at its blanks to the width of the cells (a word never
    // breaks), the unit below it.
    QString line;
    for (const QString& word : col.name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (!line.isEmpty() && bm.horizontalAdvance(longer) > col.cells) {
        col.title << line;
        line = word;
      } else {
        line = longer;
      }
    }
    if (!line.isEmpty()) col.title << line;
    if (!col.unit.isEmpty()) col.title << col.unit;
    for (const QString& l : col.title) col.titleW = std::max(col.titleW, bm.horizontalAdvance(l));
    titleLines = std::max(titleLines, static_cast<int>(col.title.size()));
  }
  double blockW = 0, gap = 0;
  auto measure = [&](double points) {
    // A little room for the rounding of smaller sizes.
    const double k = points / kListPoints * 1.02;
    gap = gap10 * k;
    blockW = gap;
    // A title ends over the mark's room, the numbers before it.
    for (Column& col : columns) {
      blockW += std::max(col.cells + col.mark, col.titleW) * k + gap;
      col.right = blockW - gap - col.mark * k;
    }
  };
  const double listLeft = kListLeftW * portrait_.width();
  const double listW = (1 - 2 * kListLeftW) * portrait_.width();
  // Two blocks a page at most at 9 points: a day of values on few pages.
  int blocks = 2;
  double points = kListTwoBlocksPoints;
  for (;; points -= 0.25) {
    measure(points);
    if (blocks * blockW + (blocks - 1) * 2 * gap <= listW) break;
    if (blocks == 2 && points - 0.25 < kListTwoBlocksMinPoints) {
      blocks = 1;
      points = kListPoints + 0.25;
      continue;
    }
    if (points - 0.25 < kListMinPoints) break;
  }
  fonts_[kFontList].setPointSizeF(points);
  fonts_[kFontListBold].setPointSizeF(points);
  const double markW = TextWidth(kFontList, QLatin1Char(' ') + kMark);
  const double blockGap = 2 * gap;

  // Rows a page holds: below the header and the title row, above the note
  // and the file line; the last page keeps room for the signature field.
  const double r = 1.2 * TextHeight(kFontList);
  const double titleH = titleLines * TextHeight(kFontListBold) + 0.3 * r;
  const double smallH = TextHeight(kFontSmall);
  const double normalH = TextHeight(kFontNormal);
  const bool listFirst = pages_.empty();
  NewPage();
  auto rowsBelow = [&](double top) {
    return static_cast<int>(std::floor((h_ - 4 * smallH - top - titleH) / r));
  };
  ValueListGeometry geometry;
  geometry.blocks = blocks;
  geometry.firstPageRows = rowsBelow(content_.top() + 0.01 * h_);
  // A later page has the compact header.
  const double compactTop =
      listFirst ? g::kTitleTopH * h_ + 1.8 * TextHeight(kFontHeader) : content_.top();
  geometry.pageRows = rowsBelow(compactTop + 0.01 * h_);
  const double signatureH = 3 * normalH + 0.05 * h_;
  geometry.closingRows = static_cast<int>(std::ceil(signatureH / r)) + 1;
  std::vector<TDateTime> stamps;
  stamps.reserve(values.size());
  for (const TSaveIT5& v : values) stamps.push_back(v.TimeStamp);
  const ValueListLayout layout = LayoutValueList(stamps, geometry);

  const QString note = T(848) + QStringLiteral("   ") + T(pt::kMarkLegend);
  auto rowTopOf = [&](int line) { return content_.top() + 0.01 * h_ + titleH + r * line; };
  for (std::size_t pageNo = 0; pageNo < layout.pages.size(); ++pageNo) {
    if (pageNo > 0) NewPage();
    const ValueListPage& page = layout.pages[pageNo];
    const double top = content_.top() + 0.01 * h_;
    Text(QRectF(0, h_ - 3 * smallH, w_, smallH), note, kFontSmall,
         Qt::AlignLeft | Qt::AlignVCenter);
    const std::size_t shown = std::max<std::size_t>(1, page.blocks.size());
    for (std::size_t b = 0; b < shown; ++b) {
      const double bx = listLeft + static_cast<double>(b) * (blockW + blockGap);
      const QRectF title(bx, top, blockW, titleH);
      Fill(title, QColor(0, 0, 0, 15));
      Frame(title);
      for (const Column& c : columns)
        Text(QRectF(bx, top, c.right + (c.judged ? markW : 0), titleH),
             c.title.join(QLatin1Char('\n')), kFontListBold, Qt::AlignRight | Qt::AlignVCenter);
      if (b >= page.blocks.size()) continue;
      const std::vector<ValueListRow>& rows = page.blocks[b];
      for (std::size_t k = 0; k < rows.size(); ++k) {
        const ValueListRow& row = rows[k];
        const double rowTop = rowTopOf(row.line);
        if (row.filled) Fill(QRectF(bx, rowTop, blockW, r), QColor(0, 0, 0, 15));
        const TSaveIT5& v = values[static_cast<std::size_t>(row.valueIndex)];
        if (row.kind == ValueListRow::Kind::Date) {
          // A date row holds nothing else: the date may run across the columns.
          Text(QRectF(bx + gap, rowTop, blockW - gap, r), Q(FormatShortDate(v.TimeStamp, fs)),
               kFontListBold, Qt::AlignLeft | Qt::AlignVCenter);
          continue;
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
          const Column& col = columns[c];
          Text(QRectF(bx, rowTop, col.right, r), texts[c][static_cast<std::size_t>(row.valueIndex)],
               kFontList, Qt::AlignRight | Qt::AlignVCenter);
          if (col.judged && over(v, col.quantity))
            Text(QRectF(bx + col.right, rowTop, markW, r), QLatin1Char(' ') + kMark, kFontList,
                 Qt::AlignLeft | Qt::AlignVCenter);
        }
        if (choices_.markOverruns && overAny(v)) {
          // Frames of marked rows that follow each other join.
          auto marked = [&](std::size_t i) {
            return rows[i].kind == ValueListRow::Kind::Value &&
                   overAny(values[static_cast<std::size_t>(rows[i].valueIndex)]);
          };
          const bool before = k > 0 && marked(k - 1);
          const bool after = k + 1 < rows.size() && marked(k + 1);
          Line(QPointF(bx, rowTop), QPointF(bx, rowTop + r));
          Line(QPointF(bx + blockW, rowTop), QPointF(bx + blockW, rowTop + r));
          if (!before) Line(QPointF(bx, rowTop), QPointF(bx + blockW, rowTop));
          if (!after) Line(QPointF(bx, rowTop + r), QPointF(bx + blockW, rowTop + r));
        }
      }
    }
  }
  // The end of the list under the last value, the signature field at the
  // bottom of the last page.
  const double endX = listLeft + layout.endBlock * (blockW + blockGap);
  Text(QRectF(endX, rowTopOf(layout.endLine), blockW, r), T(836), kFontListBold, Qt::AlignCenter);
  const double x0 = content_.left();
  const double sigTop = h_ - 4 * smallH - signatureH;
  Text(QRectF(x0, sigTop, content_.width(), normalH), T(767), kFontNormal);
  const double lineY = sigTop + normalH + 0.04 * h_;
  Line(QPointF(x0, lineY), QPointF(x0 + g::kSignatureLineW * w_, lineY));
  const std::string signatory = record_.GetUnterzeichner();
  if (Utf8Length(signatory) > 1)
    Text(QRectF(x0, lineY + 2, content_.width(), normalH), Q(signatory), kFontNormal);
}

// The graph on landscape pages: the whole run on one, a long run in spans
// of six hours at one scale, each dated by its span.
void TProtocolPrint::LayoutGraph() {
  const TDatenSnapshot snap = TLeqGrafik::SnapshotFor(record_);
  const int n = snap.firstValue + static_cast<int>(snap.values.size());
  const std::vector<GraphPageSpan> spans = PlanGraphPages(n, snap.header.INTERVAL);
  const FormatSettings fs = FormatSettings::System();
  const QString limit = T(pt::kBenchmark) + QLatin1Char(' ') +
                        Q(TAuswertung::FormatLevel(record_.GetMaxLEQ(), record_.GetNKS(), fs)) +
                        QLatin1Char(' ') + Q(record_.GetLeqDbLabel());
  auto timeOf = [&](int i) {
    const int k = std::clamp(i - snap.firstValue, 0, static_cast<int>(snap.values.size()) - 1);
    return snap.values[static_cast<std::size_t>(k)].TimeStamp;
  };
  for (const GraphPageSpan& span : spans) {
    NewPage(true);
    double top = content_.top();
    if (n > 0) {
      const int last = span.values > 0 ? std::min(n - 1, span.firstValue + span.values) : n - 1;
      const QString caption = Q(
          FillIn(GetLangText(pt::kGraphSpan, choices_.language),
                 {FormatDateTime(timeOf(span.firstValue), fs), FormatDateTime(timeOf(last), fs)}));
      const double bh = TextHeight(kFontBold);
      Text(QRectF(content_.left(), top, content_.width(), bh), caption, kFontBold,
           Qt::AlignLeft | Qt::AlignVCenter);
      top += 1.5 * bh;
    }
    PrintOp op;
    op.kind = PrintOp::Kind::Graph;
    op.rect =
        QRectF(content_.left(), top, content_.width(), h_ - 2.5 * TextHeight(kFontSmall) - top);
    op.text = limit;
    op.spanFirst = span.firstValue;
    op.spanValues = span.values;
    pages_.back().ops.push_back(op);
  }
}

bool TProtocolPrint::Paint(QPagedPaintDevice* device, const GraphPainter& graph) {
  const QPageLayout original = device->pageLayout();
  // The paper turned for a landscape page; a device that cannot turn it
  // gets the page drawn turned instead.
  auto orient = [&](bool landscape) {
    device->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  };
  if (!pages_.empty()) orient(pages_.front().landscape);
  QPainter p;
  if (!p.begin(device)) {
    device->setPageLayout(original);
    return false;
  }
  p.setRenderHint(QPainter::Antialiasing);
  const double penWidth = std::max(2.0, device->logicalDpiX() / 150.0);
  bool ok = true;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const PrintPage& page = pages_[i];
    if (i > 0) {
      orient(page.landscape);
      ok = device->newPage() && ok;
    }
    const bool turned =
        (device->pageLayout().orientation() == QPageLayout::Landscape) != page.landscape;
    p.save();
    if (turned) {
      p.translate(0, page.landscape ? landscape_.width() : portrait_.width());
      p.rotate(-90);
    }
    for (const PrintOp& op : page.ops) {
      switch (op.kind) {
        case PrintOp::Kind::Text: {
          p.setPen(Qt::black);
          QFont f(fonts_[op.font], device);
          if (op.scale != 1) f.setPointSizeF(f.pointSizeF() * op.scale);
          p.setFont(f);
          p.drawText(op.rect, op.flags, op.text);
          break;
        }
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
            p.save();
            graph(p, op.rect, choices_, PrintGraphSpan{op.spanFirst, op.spanValues, op.text});
            p.restore();
          }
          break;
      }
    }
    p.restore();
  }
  ok = p.end() && ok;
  device->setPageLayout(original);
  return ok;
}

TProtocolPrint::GraphPainter PrintGraphPainter(const TDaten& record, const PrintColours& colours,
                                               bool highSpeed) {
  return [&record, colours, highSpeed](QPainter& p, const QRectF& r, const PrintChoices& c,
                                       const PrintGraphSpan& span) {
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
    view.style = GraphStyle::Print;
    view.drawAll = true;
    view.showLeq = c.graphQuantities.leq;
    view.showLeqK = c.graphQuantities.leqK;
    view.showPeak = c.graphQuantities.peak;
    view.highSpeed = highSpeed;
    view.langId = c.language;
    view.spanFirst = span.firstValue;
    view.spanValues = span.values;
    view.limitText = span.limitText.toStdString();
    p.fillRect(r, Qt::white);
    lg.Draw(p, r, TLeqGrafik::SnapshotFor(record), view);
  };
}

std::string PrintProtocolToPdf(const TDaten& record, const PrintChoices& choices,
                               const std::string& recordFile, const std::string& pdfFile,
                               const PrintColours& colours, const PrintAdditions& additions) {
  QPdfWriter writer(QString::fromStdString(pdfFile));
  writer.setResolution(300);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  const QString name =
      recordFile.empty() ? QString() : QFileInfo(QString::fromStdString(recordFile)).fileName();
  TProtocolPrint print(record, choices, name, additions);
  writer.setTitle(print.JobTitle());
  writer.setCreator(QString::fromStdString(GetLangText(101, choices.language)));
  print.Layout(&writer);
  if (!print.Paint(&writer, PrintGraphPainter(record, colours, false)))
    return "cannot write the PDF file " + pdfFile;
  return {};
}

}  // namespace sv
