// TQuickReportParts: the parts report drawn with QPainter.
#include "integration/t_quick_report_parts.h"

#include <QDate>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace {

// Lays out and paints the parts report, one page at a time. Positions are kept in millimetres from
// the top left of the printable area and multiplied by k, the pixels per millimetre, only when
// something is drawn. Render works out k and the page count, and RenderPage then stacks the page
// header, the column header and that page's share of the items. SetUpPrinter must have run before
// Render, because the table's fixed width and height assume its margins. BeforePrint is a separate
// question for the caller to ask first; Render does not call it.
QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

struct Column {
  const char* caption;
  double width;  // mm
  Qt::Alignment align;
};

// The six columns fill the 186 mm between the margins.
const Column kColumns[6] = {
    {"序号", 14, Qt::AlignCenter},
    {"零件图号", 64, Qt::AlignLeft | Qt::AlignVCenter},
    {"数量", 18, Qt::AlignCenter},
    {"X方向比例", 24, Qt::AlignCenter},
    {"Y方向比例", 24, Qt::AlignCenter},
    {"备注", 42, Qt::AlignLeft | Qt::AlignVCenter},
};

constexpr double kTextInset = 1.2;  // mm between a rule and left-aligned text
// A4 is 210 mm wide, less two margins of 12. The column widths must add up to this, or the
// right-hand rule misses the last column.
constexpr double kTableWidth = 186;
constexpr double kPageHeight = 273;  // A4 height less both margins

QRectF Mm(double k, double x, double y, double w, double h) {
  return QRectF(x * k, y * k, w * k, h * k);
}

void Rule(QPainter& p, double k, double widthMm, double x1, double y1, double x2, double y2) {
  QPen pen(Qt::black, widthMm * k);
  // A flat cap ends the line exactly at its end points; a square one would stick out by half the
  // pen width at each end.
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.drawLine(QPointF(x1 * k, y1 * k), QPointF(x2 * k, y2 * k));
}

// Uses the painter's current font both to measure and to draw, so the caller must set the font
// first. Text too wide for the cell is cut with an ellipsis. Left-aligned text loses the inset on
// both sides: a 64 mm column leaves 61.6 mm.
void Cell(QPainter& p, double k, double x, double top, double w, double h, Qt::Alignment align,
          const QString& text) {
  const bool left = (align & Qt::AlignLeft) != 0;
  const QRectF r = left ? Mm(k, x + kTextInset, top, w - 2 * kTextInset, h) : Mm(k, x, top, w, h);
  p.setPen(Qt::black);
  p.drawText(r, static_cast<int>(align) | Qt::TextSingleLine,
             p.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(r.width())));
}

}  // namespace

TQuickReportParts::TQuickReportParts(std::vector<PartStatItem> rows) : items(std::move(rows)) {}

void TQuickReportParts::SetUpPrinter(QPrinter& printer) {
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                    QPageLayout::Millimeter));
  // With full page off, the painter's origin lies at the margins rather than the paper's corner,
  // which is where the drawing code takes 0,0 to be.
  printer.setFullPage(false);
}

bool TQuickReportParts::BeforePrint() {
  rowIndex = 0;
  if (firstBeforePrint) {
    firstBeforePrint = false;
    return true;
  }
  using namespace MessageBoxFlags;
  return ShowMessageBox(LoadMessage(12), kOkCancel | kIconInformation) == MessageBoxResult::kOk;
}

int TQuickReportParts::RowsPerPage() const {
  // 273 - 22 - 8 - 8 leaves 235 mm for rows of 6 mm. The footer's height is reserved although
  // nothing is drawn there.
  return PartsReport::RowsPerPage(
      kPageHeight - kPageHeaderHeight - kColumnHeaderHeight - kPageFooterHeight, kRowHeight);
}

int TQuickReportParts::PageCount() const {
  return PartsReport::PageCount(static_cast<int>(items.size()), RowsPerPage());
}

QString TQuickReportParts::FileNameLabel() const {
  if (fileName.empty()) return QString();
  return Q(LoadMessage(10070)) + ":" + Q(fileName);
}

QString TQuickReportParts::PrintDateLabel() const {
  if (!showDate) return QString();
  return U("打印日期:") + QDate::currentDate().toString("yyyy-MM-dd");
}

QFont TQuickReportParts::LabelFont() {
  QFont f;
  // Qt tries the families in this order, so a system without the first ones still gets a font with
  // Chinese glyphs if a later one is installed.
  f.setFamilies({U("SimSun"), U("宋体"), U("WenQuanYi Micro Hei"), U("Noto Sans CJK SC")});
  f.setPointSizeF(10);
  return f;
}

QFont TQuickReportParts::TitleFont() {
  QFont f = LabelFont();
  f.setPointSizeF(14);
  f.setBold(true);
  return f;
}

bool TQuickReportParts::Render(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QRectF mm = printer.pageLayout().paintRect(QPageLayout::Millimeter);
  const QRect px = printer.pageLayout().paintRectPixels(printer.resolution());
  // Measured from the printable area itself, about 11.8 at 300 dpi; the resolution alone serves
  // when the layout reports no width.
  const double k = mm.width() > 0 ? px.width() / mm.width() : printer.resolution() / 25.4;
  rowIndex = 0;
  const int pages = PageCount();
  for (int page = 0; page < pages; ++page) {
    // begin() has already opened the first page, so asking for a new one there would put out a
    // blank sheet.
    if (page > 0 && !printer.newPage()) {
      painter.end();
      return false;
    }
    RenderPage(painter, page, k);
  }
  // The printer's state is read after end(), since finishing the job can still fail when every
  // page was drawn.
  const bool ended = painter.end();
  return ended && printer.printerState() != QPrinter::Error &&
         printer.printerState() != QPrinter::Aborted;
}

void TQuickReportParts::RenderPage(QPainter& p, int page, double k) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  DrawPageHeader(p, k);
  double top = DrawColumnHeader(p, k, kPageHeaderHeight);
  const int count = static_cast<int>(items.size());
  // If 39 rows fit and there are 50 items, page 1 draws rows 39 to 49. A page past the end gets
  // its headers but no rows.
  const int first = page * RowsPerPage();
  const int last = std::min(count, first + RowsPerPage());
  p.setFont(LabelFont());
  for (rowIndex = first; rowIndex < last; ++rowIndex) {
    DrawDetailRow(p, k, top, rowIndex);
    top += kRowHeight;
  }
  p.restore();
}

void TQuickReportParts::DrawPageHeader(QPainter& p, double k) {
  p.setFont(TitleFont());
  p.setPen(Qt::black);
  p.drawText(Mm(k, 0, 0, kTableWidth, 10), Qt::AlignCenter, Q(title));
  p.setFont(LabelFont());
  p.drawText(Mm(k, 0, 13, kTableWidth / 2, 6), Qt::AlignLeft | Qt::AlignVCenter, FileNameLabel());
  p.drawText(Mm(k, kTableWidth / 2, 13, kTableWidth / 2, 6), Qt::AlignRight | Qt::AlignVCenter,
             PrintDateLabel());
}

double TQuickReportParts::DrawColumnHeader(QPainter& p, double k, double top) {
  p.setFont(LabelFont());
  const double h = kColumnHeaderHeight;
  double x = 0;
  for (const Column& c : kColumns) {
    Cell(p, k, x, top, c.width, h, Qt::AlignCenter, U(c.caption));
    // The first column has no thin rule on its left, as the thick frame drawn after the loop runs
    // there.
    if (x > 0) Rule(p, k, kThinRule, x, top, x, top + h);
    x += c.width;
  }
  Rule(p, k, kThickRule, 0, top, kTableWidth, top);
  Rule(p, k, kThickRule, 0, top + h, kTableWidth, top + h);
  Rule(p, k, kThickRule, 0, top, 0, top + h);
  Rule(p, k, kThickRule, kTableWidth, top, kTableWidth, top + h);
  // The bottom of the header is the top of the first detail row, 22 + 8 = 30 mm down the page.
  return top + h;
}

void TQuickReportParts::DrawDetailRow(QPainter& p, double k, double top, int row) {
  const std::vector<std::string> cells =
      PartsReport::RowCells(items[static_cast<std::size_t>(row)], row, showScales);
  const double h = kRowHeight;
  double x = 0;
  // The cell index also picks the column, so RowCells must not return more than the six cells
  // kColumns describes.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    Cell(p, k, x, top, kColumns[i].width, h, kColumns[i].align, Q(cells[i]));
    Rule(p, k, kThinRule, x, top, x, top + h);
    x += kColumns[i].width;
  }
  Rule(p, k, kThinRule, kTableWidth, top, kTableWidth, top + h);
  // The row number counts through the whole report, not the page, so a block of rows can run on
  // across a page break.
  const bool thick = PartsReport::ThickRuleAfter(row, static_cast<int>(items.size()), rowsPerBlock);
  Rule(p, k, thick ? kThickRule : kThinRule, 0, top + h, kTableWidth, top + h);
}
