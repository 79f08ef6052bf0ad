// The parts report's print preview and its entry points.
#include "integration/parts_report_preview.h"

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace {

// Shows a parts report on screen and sends it to a printer or a PDF file. PreviewPartsList turns
// list rows into items and passes them to PreviewPartItems, which builds the report and shows it
// through ReportSeams(). The dialog holds that report by reference and draws it with Render in
// each case: into the preview widget's printer, or into a fresh high-resolution printer for
// printing and saving. The preview and the choosers come from one shared seams object, so a
// replaced seam affects later calls until ResetReportSeams.
QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

PartsReportSeams DefaultSeams() {
  PartsReportSeams s;
  s.showPreview = [](TQuickReportParts& report, QWidget* parent) {
    TFormPartsReportPreview preview(report, parent);
    preview.exec();
  };
  s.choosePrinter = [](QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
  };
  s.choosePdfFile = [](QWidget* parent) {
    QFileDialog dialog(parent, U("PDF"), QString(), U("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
  return s;
}

}  // namespace

// The object is built on first use and the same one is returned afterwards, so assigning to a
// member replaces that seam for the whole program.
PartsReportSeams& ReportSeams() {
  static PartsReportSeams seams = DefaultSeams();
  return seams;
}

void ResetReportSeams() { ReportSeams() = DefaultSeams(); }

// Keeps a reference to report, which must live as long as the dialog. The printer is set up before
// the preview widget takes it, and the signals are connected before the first updatePreview().
TFormPartsReportPreview::TFormPartsReportPreview(TQuickReportParts& report, QWidget* parent)
    : QDialog(parent), report_(report) {
  setObjectName("TFormPartsReportPreview");
  setWindowTitle(Q(report.title));
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // The main window is hidden while the preview shows: closing the preview must not count as
  // closing the program's last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  TQuickReportParts::SetUpPrinter(previewPrinter_);

  auto* bar = new QHBoxLayout;
  QStyle* st = style();
  // Takes the member pointer by reference to fill it in. Buttons stand in the bar in the order of
  // these calls, which is why LabelPage is added between two of them.
  auto tool = [this, bar](QToolButton*& b, const char* name, const QString& text,
                          const QIcon& icon) {
    b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    if (!icon.isNull()) b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    bar->addWidget(b);
  };
  tool(ButtonFitWidth, "ButtonFitWidth", U("适合宽度"), QIcon());
  tool(ButtonZoomIn, "ButtonZoomIn", U("放大"), QIcon());
  tool(ButtonZoomOut, "ButtonZoomOut", U("缩小"), QIcon());
  tool(ButtonFirstPage, "ButtonFirstPage", U("首页"), st->standardIcon(QStyle::SP_MediaSkipBackward));
  tool(ButtonPriorPage, "ButtonPriorPage", U("上一页"), st->standardIcon(QStyle::SP_MediaSeekBackward));
  LabelPage = new QLabel(this);
  LabelPage->setObjectName("LabelPage");
  bar->addWidget(LabelPage);
  tool(ButtonNextPage, "ButtonNextPage", U("下一页"), st->standardIcon(QStyle::SP_MediaSeekForward));
  tool(ButtonLastPage, "ButtonLastPage", U("末页"), st->standardIcon(QStyle::SP_MediaSkipForward));
  bar->addSpacing(12);
  tool(ButtonPrint, "ButtonPrint", U("打印"), QIcon());
  tool(ButtonSavePdf, "ButtonSavePdf", U("保存为 PDF"), st->standardIcon(QStyle::SP_DialogSaveButton));
  bar->addStretch(1);
  tool(ButtonClose, "ButtonClose", U("关闭"), st->standardIcon(QStyle::SP_DialogCloseButton));

  PreviewParts = new QPrintPreviewWidget(&previewPrinter_, this);
  PreviewParts->setObjectName("PreviewParts");
  auto* column = new QVBoxLayout(this);
  column->addLayout(bar);
  column->addWidget(PreviewParts, 1);
  resize(900, 1000);

  // The preview's renderings are not printing: only the first one counts as the report's
  // first rendering.
  connect(PreviewParts, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    if (report_.firstBeforePrint) report_.BeforePrint();
    report_.Render(*printer);
  });
  connect(PreviewParts, &QPrintPreviewWidget::previewChanged, this,
          [this] { updatePageLabel(); });
  connect(ButtonFitWidth, &QToolButton::clicked, PreviewParts, &QPrintPreviewWidget::fitToWidth);
  connect(ButtonZoomIn, &QToolButton::clicked, this, [this] { PreviewParts->zoomIn(); });
  connect(ButtonZoomOut, &QToolButton::clicked, this, [this] { PreviewParts->zoomOut(); });
  connect(ButtonFirstPage, &QToolButton::clicked, this, [this] { PreviewParts->setCurrentPage(1); });
  // setCurrentPage counts from 1 and ignores a number out of range, so this does nothing on the
  // first page, as the next-page button does on the last.
  connect(ButtonPriorPage, &QToolButton::clicked, this,
          [this] { PreviewParts->setCurrentPage(PreviewParts->currentPage() - 1); });
  connect(ButtonNextPage, &QToolButton::clicked, this,
          [this] { PreviewParts->setCurrentPage(PreviewParts->currentPage() + 1); });
  connect(ButtonLastPage, &QToolButton::clicked, this,
          [this] { PreviewParts->setCurrentPage(PreviewParts->pageCount()); });
  connect(ButtonPrint, &QToolButton::clicked, this, &TFormPartsReportPreview::ButtonPrintClick);
  connect(ButtonSavePdf, &QToolButton::clicked, this, &TFormPartsReportPreview::ButtonSavePdfClick);
  connect(ButtonClose, &QToolButton::clicked, this, &QDialog::accept);
  // Emits paintRequested, so it must come after that signal is connected or no pages would be
  // drawn.
  PreviewParts->updatePreview();
  updatePageLabel();
}

TFormPartsReportPreview::~TFormPartsReportPreview() = default;

void TFormPartsReportPreview::updatePageLabel() {
  LabelPage->setText(QString("%1 / %2").arg(PreviewParts->currentPage()).arg(PreviewParts->pageCount()));
}

void TFormPartsReportPreview::ButtonPrintClick() {
  // Asked before a printer is chosen: when it gives false, neither the printer choice nor the
  // printing follows.
  if (!report_.BeforePrint()) return;
  QPrinter printer(QPrinter::HighResolution);
  TQuickReportParts::SetUpPrinter(printer);
  if (!ReportSeams().choosePrinter(printer, this)) return;
  // The report is laid out for A4 portrait whatever the dialog chose.
  TQuickReportParts::SetUpPrinter(printer);
  using namespace MessageBoxFlags;
  if (report_.Render(printer)) {
    QApplication::beep();
    ShowMessageBox(LoadMessage(11), kOk | kIconInformation);
    return;
  }
  // A print dialog can also send the pages to a PDF file; the error then names that file instead
  // of the printer.
  const QString target = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                                        : printer.printerName();
  ShowMessageBox(FormatMessage(41710, {target.toStdString()}), kOk | kIconError);
}

void TFormPartsReportPreview::ButtonSavePdfClick() {
  const std::string path = ReportSeams().choosePdfFile(this);
  if (path.empty()) return;
  namespace fs = std::filesystem;
  // Lies in the target's folder, so the rename need not copy across file systems; the process id
  // keeps two running programs from writing the same temporary file.
  const std::string temporary = path + ".tmp." + std::to_string(::getpid());
  QPrinter printer(QPrinter::HighResolution);
  // Set explicitly because the temporary name ends in the process id and not in ".pdf", from which
  // QPrinter would take the format.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Q(temporary));
  TQuickReportParts::SetUpPrinter(printer);
  // Put back after rendering, so saving leaves the report's row position as it was for the open
  // preview.
  const int keepRow = report_.rowIndex;
  bool written = report_.Render(printer);
  report_.rowIndex = keepRow;
  std::error_code ec;
  if (written) {
    // Reached only after a successful rendering, so a failed one leaves an existing file at path
    // untouched.
    fs::rename(temporary, path, ec);
    written = !ec;
  }
  if (!written) {
    // This call overwrites ec, which is why the rename's outcome was moved into written first.
    fs::remove(temporary, ec);
    using namespace MessageBoxFlags;
    ShowMessageBox(FormatMessage(41711, {path}), kOk | kIconError);
  }
}

int PreviewPartItems(std::vector<PartStatItem> items, bool showDate, bool showScales,
                     const std::string& fileName, QWidget* parent) {
  // The report lives only until this function returns, so a replacement for showPreview must not
  // keep the reference.
  TQuickReportParts report(std::move(items));
  report.title = LoadMessage(10267);
  report.showDate = showDate;
  report.showScales = showScales;
  report.fileName = fileName;
  ReportSeams().showPreview(report, parent);
  return 1;
}

int PreviewPartsList(QTreeWidget* list, bool showDate, bool showScales, const std::string& fileName,
                     QWidget* parent) {
  std::vector<PartStatItem> items;
  if (list != nullptr) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      PartsReport::ListRowTexts texts;
      // Column 0 becomes the name and the next ones follow ItemFromListRow's order; an item with
      // fewer than five columns gets no remark.
      for (int c = 0; c < item->columnCount(); ++c) texts.push_back(item->text(c).toStdString());
      items.push_back(PartsReport::ItemFromListRow(texts));
    }
  }
  return PreviewPartItems(std::move(items), showDate, showScales, fileName, parent);
}
