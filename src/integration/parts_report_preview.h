// The parts report's print preview: pages of TQuickReportParts on screen with print, save as
// PDF, zoom and page buttons; and the entry points the main window calls. The preview, the
// printer choice and the PDF file choice go through ReportSeams() so tests need no printer.
#pragma once

#include <QDialog>
#include <QPrinter>

#include <functional>
#include <string>
#include <vector>

#include "integration/parts_report_rows.h"
#include "integration/t_quick_report_parts.h"

class QLabel;
class QPrintPreviewWidget;
class QToolButton;
class QTreeWidget;

struct PartsReportSeams {
  // Shows the report's preview modally (by default a TFormPartsReportPreview).
  std::function<void(TQuickReportParts& report, QWidget* parent)> showPreview;
  // Lets the operator choose a printer; false when cancelled (by default QPrintDialog).
  std::function<bool(QPrinter& printer, QWidget* parent)> choosePrinter;
  // A PDF file to save the report to; empty when cancelled (by default a save dialog).
  std::function<std::string(QWidget* parent)> choosePdfFile;
};

// The seams in use, and putting the defaults back.
PartsReportSeams& ReportSeams();
void ResetReportSeams();

class TFormPartsReportPreview : public QDialog {
  Q_OBJECT
 public:
  TFormPartsReportPreview(TQuickReportParts& report, QWidget* parent = nullptr);
  ~TFormPartsReportPreview() override;

  QPrintPreviewWidget* PreviewParts;
  QToolButton* ButtonPrint;
  QToolButton* ButtonSavePdf;
  QToolButton* ButtonZoomIn;
  QToolButton* ButtonZoomOut;
  QToolButton* ButtonFitWidth;
  QToolButton* ButtonFirstPage;
  QToolButton* ButtonPriorPage;
  QToolButton* ButtonNextPage;
  QToolButton* ButtonLastPage;
  QToolButton* ButtonClose;
  QLabel* LabelPage;

  // Printing from the preview: message 12 (Cancel prints nothing), the printer choice, the
  // pages; then a beep and message 11, or an error box when the printer failed.
  void ButtonPrintClick();
  // Saves the pages as a PDF file (written beside the target and renamed over it); an error
  // box when it cannot be written.
  void ButtonSavePdfClick();

 private:
  void updatePageLabel();

  TQuickReportParts& report_;
  QPrinter previewPrinter_{QPrinter::HighResolution};
};

// Builds the rows from a list view (caption, amount, X scale, Y scale, remark), titles the
// report with message 10267 and shows its preview; gives 1.
int PreviewPartsList(QTreeWidget* list, bool showDate, bool showScales, const std::string& fileName,
                     QWidget* parent);
// The same for rows already built (the parts statistics).
int PreviewPartItems(std::vector<PartStatItem> items, bool showDate, bool showScales,
                     const std::string& fileName, QWidget* parent);
