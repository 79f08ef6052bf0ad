// TQuickReportParts: the parts report drawn with QPainter on A4 portrait pages in millimetres:
// a page header (title, file name, print date), a column header framed by thick rules, one
// detail band per row with a thin rule under it (thick after every 37th and the last row), and
// an empty page footer. The page and column headers repeat on every page.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

#include "integration/parts_report_rows.h"

class QPainter;
class QPrinter;

class TQuickReportParts {
 public:
  // Band heights and column widths, millimetres.
  static constexpr double kMargin = 12;
  static constexpr double kPageHeaderHeight = 22;
  static constexpr double kColumnHeaderHeight = 8;
  static constexpr double kRowHeight = 6;
  static constexpr double kPageFooterHeight = 8;
  // One pixel and three pixels of the screen (96 per inch) as rule widths.
  static constexpr double kThinRule = 25.4 / 96;
  static constexpr double kThickRule = 3 * 25.4 / 96;

  explicit TQuickReportParts(std::vector<PartStatItem> rows);

  std::vector<PartStatItem> items;
  std::string title = "PartsList";
  std::string fileName;  // shown in the page header; empty for none
  int rowsPerBlock = PartsReport::kRowsPerBlock;
  bool showDate = true;
  bool showScales = true;
  bool firstBeforePrint = true;  // until the first rendering
  int rowIndex = 0;              // the row being printed

  // The report's page set-up on a printer: A4 portrait, 12 mm margins.
  static void SetUpPrinter(QPrinter& printer);

  // Before printing: the first time (the preview's own rendering) only clears
  // firstBeforePrint; every later time asks message 12 and gives false on Cancel.
  bool BeforePrint();

  // Detail rows per page and pages of this report.
  int RowsPerPage() const;
  int PageCount() const;
  // The file-name label ("<10070>:<fileName>", or empty) and the print-date label (caption and
  // today's date, or empty without showDate).
  QString FileNameLabel() const;
  QString PrintDateLabel() const;

  // Draws every page on the printer (set up with SetUpPrinter); false when the painter cannot
  // start or the printer reports an error.
  bool Render(QPrinter& printer);
  // Draws page `page` (from 0); the printable area starts at the painter's origin and holds
  // `pixelsPerMm` device pixels per millimetre. Sets rowIndex past the page's last row.
  void RenderPage(QPainter& painter, int page, double pixelsPerMm);

 private:
  void DrawPageHeader(QPainter& p, double k);
  double DrawColumnHeader(QPainter& p, double k, double top);
  void DrawDetailRow(QPainter& p, double k, double top, int row);
  static QFont LabelFont();
  static QFont TitleFont();
};
