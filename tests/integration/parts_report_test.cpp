// The parts report: its cells and rules, pages rendered to PDF and read back with pdftotext,
// and printing from the preview with a scripted printer choice.
#include <QPrinter>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "../common/test_files.h"
#include "integration/parts_report_preview.h"
#include "integration/parts_report_rows.h"
#include "integration/t_quick_report_parts.h"
#include "integration_test_support.h"

namespace {

namespace R = MessageBoxResult;
using integration_test::EnsureApplication;
using integration_test::ScriptedResponder;

// Builds numbered parts whose row number and amount agree: item 4 is PART104 with amount 5 and is
// printed as row 5. The default scale has more digits than a cell shows, so rounding can be seen
// in the output.
std::vector<PartStatItem> Items(int count, double scale = 0.123456) {
  std::vector<PartStatItem> items;
  for (int i = 0; i < count; ++i) {
    PartStatItem item;
    item.name = "PART" + std::to_string(100 + i);
    item.amount = i + 1;
    item.scaleX = scale;
    item.scaleY = 1;
    items.push_back(item);
  }
  return items;
}

// The text of a PDF, one string per page (pdftotext separates pages with form feeds).
std::vector<std::string> PdfPages(const std::string& pdf) {
  // "-layout" keeps the cells of a table row on one text line, which HasRow relies on. The final
  // "-" sends the text to standard output.
  const std::string command = "pdftotext -layout '" + pdf + "' -";
  std::string text;
  // popen starts a shell, so a missing pdftotext does not show here; the text then stays empty and
  // the result has no pages.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  std::vector<std::string> pages;
  std::stringstream in(text);
  std::string page;
  // Pieces without text are dropped, so the result counts pages with content and an entirely empty
  // page would not appear.
  while (std::getline(in, page, '\f'))
    if (!page.empty()) pages.push_back(page);
  return pages;
}

// Renders at high resolution straight into a PDF file. The format and file name are set before
// SetUpPrinter prepares the page, and the result of Render is passed on, so false means nothing
// usable was written.
bool PdfWrite(TQuickReportParts& report, const std::string& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  TQuickReportParts::SetUpPrinter(printer);
  return report.Render(printer);
}

// A line of the page that starts with the row number (after blanks) and holds the name.
bool HasRow(const std::string& page, int number, const std::string& name) {
  std::stringstream in(page);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream words(line);
    std::string first, second;
    // Reading by words ignores the column positions. Whole words are compared, so row 1 does not
    // match 10, but a name with a blank in it could not be found.
    words >> first >> second;
    if (first == std::to_string(number) && second == name) return true;
  }
  return false;
}

TEST(PartsReportCells, ScalesAmountsAndRemarks) {
  // Scales are rounded to four decimals and lose their trailing zeros: 0.123456 gives "0.1235" and
  // 2.5 stays "2.5". A value that rounds to zero prints "0", while -0.00005 rounds away from zero
  // to "-0.0001".
  const struct {
    double scale;
    const char* text;
  } scales[] = {{0.123456, "0.1235"}, {1, "1"}, {2.5, "2.5"}, {0.00004, "0"},
                {-0.00005, "-0.0001"}, {12345.678901, "12345.6789"}, {0.0, "0"}};
  for (const auto& c : scales) EXPECT_EQ(PartsReport::ScaleCell(c.scale), c.text) << c.scale;

  // The texts are name, amount, x scale, y scale and an optional remark. A leading number counts
  // even with text behind it, so "7 pieces" gives 7 and "1.5mm" gives 1.5. Missing columns read as
  // 0 or as an empty remark.
  const struct {
    PartsReport::ListRowTexts texts;
    long long amount;
    double sx, sy;
    const char* remark;
  } rows[] = {
      {{"A", "3", "0.5", "2"}, 3, 0.5, 2, ""},
      {{"B", "abc", "x", "1.5mm"}, 0, 0, 1.5, ""},  // not a number reads 0, as atol/strtod do
      {{"C", "7 pieces", "1", "1", "left"}, 7, 1, 1, "left"},
      {{"D"}, 0, 0, 0, ""},
  };
  for (const auto& c : rows) {
    const PartStatItem item = PartsReport::ItemFromListRow(c.texts);
    EXPECT_EQ(item.name, c.texts[0]);
    EXPECT_EQ(item.amount, c.amount) << c.texts[0];
    EXPECT_EQ(item.scaleX, c.sx) << c.texts[0];
    EXPECT_EQ(item.scaleY, c.sy) << c.texts[0];
    EXPECT_EQ(item.remark, c.remark) << c.texts[0];
  }
  // The y scale is left unset, and the "1" expected below shows that it defaults to 1.
  // ItemFromListRow differs: it gives 0 for a missing scale.
  PartStatItem item;
  item.name = "N";
  item.amount = 12;
  item.scaleX = 0.123456;
  // The index counts from 0 and the printed number from 1, so index 4 becomes "5".
  EXPECT_EQ(PartsReport::RowCells(item, 4, true),
            (std::vector<std::string>{"5", "N", "12", "0.1235", "1", ""}));
  // Without scales their two cells are blank but still present, so the remark stays in the sixth
  // column.
  EXPECT_EQ(PartsReport::RowCells(item, 4, false),
            (std::vector<std::string>{"5", "N", "12", "", "", ""}));
}

TEST(PartsReportCells, ThickRulesAfterEveryThirtySeventhAndTheLastRow) {
  // Collects row numbers counted from 1, while ThickRuleAfter takes an index from 0. Of 80 rows,
  // 37 and 74 are multiples of 37, and 80 is the last.
  std::vector<int> thick;
  for (int i = 0; i < 80; ++i)
    if (PartsReport::ThickRuleAfter(i, 80)) thick.push_back(i + 1);
  EXPECT_EQ(thick, (std::vector<int>{37, 74, 80}));
  thick.clear();
  for (int i = 0; i < 40; ++i)
    if (PartsReport::ThickRuleAfter(i, 40)) thick.push_back(i + 1);
  EXPECT_EQ(thick, (std::vector<int>{37, 40}));
  // An empty list still takes one page. Otherwise the count is rounded up: 39 rows fill one page
  // of 39, and 40 rows need a second.
  EXPECT_EQ(PartsReport::PageCount(0, 39), 1);
  EXPECT_EQ(PartsReport::PageCount(39, 39), 1);
  EXPECT_EQ(PartsReport::PageCount(40, 39), 2);
}

class PartsReportPdf : public ::testing::Test {
 protected:
  // Qt needs an application object before fonts and widgets can be used, so it is created ahead of
  // any report.
  void SetUp() override { EnsureApplication(); }
  testfiles::TempDir dir{"parts_report"};
};

TEST_F(PartsReportPdf, FortyRowsOnTwoPagesWithTheHeadersOnEach) {
  TQuickReportParts report(Items(40));
  report.title = LoadMessage(10267);
  report.fileName = "/data/job 7.dxf";
  // The row check below assumes exactly two pages. If the layout ever fits 40 rows on one page,
  // the test stops here instead of reading a page that is not there.
  ASSERT_LT(report.RowsPerPage(), 40);
  ASSERT_EQ(report.PageCount(), 2);
  const std::string pdf = dir.File("report.pdf");
  ASSERT_TRUE(PdfWrite(report, pdf));
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // Title, column headings, file name and print date are repeated on both pages.
  for (const std::string& page : pages) {
    EXPECT_NE(page.find("Parts List"), std::string::npos);
    for (const char* header : {"序号", "零件图号", "数量", "X方向比例", "Y方向比例", "备注"})
      EXPECT_NE(page.find(header), std::string::npos) << header;
    EXPECT_NE(page.find("File name:/data/job 7.dxf"), std::string::npos);
    EXPECT_NE(page.find("打印日期:"), std::string::npos);
  }
  for (int i = 0; i < 40; ++i) {
    const std::string name = "PART" + std::to_string(100 + i);
    // Pages fill in order: the first RowsPerPage() rows are on page 0 and the rest on page 1.
    const int onPage = i < report.RowsPerPage() ? 0 : 1;
    EXPECT_TRUE(HasRow(pages[onPage], i + 1, name)) << name;
    // Checking the other page as well catches a row printed twice at the page break.
    EXPECT_FALSE(HasRow(pages[1 - onPage], i + 1, name)) << name;
  }
  EXPECT_NE(pages[0].find("0.1235"), std::string::npos);
  EXPECT_EQ(pages[0].find("0.123456"), std::string::npos);
}

TEST_F(PartsReportPdf, EmptyListPrintsTheHeadersAndStatisticsLeaveScalesAndDateOut) {
  // No file name is set, so its line has to be left out, while the column headings are still
  // printed.
  TQuickReportParts empty({});
  const std::string pdf = dir.File("empty.pdf");
  ASSERT_TRUE(PdfWrite(empty, pdf));
  std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("零件图号"), std::string::npos);
  EXPECT_EQ(pages[0].find("File name"), std::string::npos);

  // The names PART100 to PART102 and the amounts 1 to 3 do not contain "0.5", so finding that text
  // would mean that a scale was printed.
  TQuickReportParts stats(Items(3, 0.5));
  stats.showScales = false;
  stats.showDate = false;
  ASSERT_TRUE(PdfWrite(stats, dir.File("stats.pdf")));
  pages = PdfPages(dir.File("stats.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(HasRow(pages[0], 3, "PART102"));
  EXPECT_EQ(pages[0].find("0.5"), std::string::npos);
  EXPECT_EQ(pages[0].find("打印日期"), std::string::npos);
}

// The preview dialog with a printer choice that prints to a PDF file of the test.
class PartsReportPrinting : public PartsReportPdf {
 protected:
  void SetUp() override {
    PartsReportPdf::SetUp();
    // Stands in for the printer dialog: it redirects the printer to a PDF file and reports a
    // choice made. The target is read at the time of the call, so a test can change it between two
    // prints.
    ReportSeams().choosePrinter = [this](QPrinter& printer, QWidget*) {
      ++printerChoices;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(target));
      return true;
    };
  }
  // The seams are global and the lambda holds a pointer to this fixture, so they must be reset
  // before the fixture is destroyed.
  void TearDown() override { ResetReportSeams(); }

  int printerChoices = 0;
  // Can use dir because the members of the base class are constructed first.
  std::string target = dir.File("printed.pdf");
};

TEST_F(PartsReportPrinting, PrintAsksTwelveEachTimeAndCancelPrintsNothing) {
  TQuickReportParts report(Items(5));
  // The answers serve, in order, the cancelled question, the second question, the finished message
  // and the third question. The error box at the end finds the script used up and gets its default
  // button.
  ScriptedResponder responder({R::kCancel, R::kOk, R::kOk, R::kOk});
  TFormPartsReportPreview preview(report);
  preview.show();
  // Handles the pending show and paint events, so the preview has been drawn before the checks
  // below.
  QCoreApplication::processEvents();
  EXPECT_FALSE(report.firstBeforePrint);  // the preview rendered without asking
  EXPECT_TRUE(responder.shown.empty());

  preview.ButtonPrint->click();  // 12: Cancel
  ASSERT_EQ(responder.shown.size(), 1u);
  EXPECT_EQ(responder.shown[0].text, LoadMessage(12));
  // Cancelling the question stops before a printer is even chosen, and the preview stays open.
  EXPECT_EQ(printerChoices, 0);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(preview.isVisible());

  preview.ButtonPrint->click();  // 12: OK, then 11
  ASSERT_EQ(responder.shown.size(), 3u);
  EXPECT_EQ(responder.shown[1].text, LoadMessage(12));
  EXPECT_EQ(responder.shown[2].text, LoadMessage(11));
  EXPECT_EQ(printerChoices, 1);
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(HasRow(PdfPages(target)[0], 5, "PART104"));

  // A printer that fails: an error box instead of "Printing finished".
  target = dir.File("no such folder/printed.pdf");
  // The folder of the new target does not exist, so the PDF cannot be created. The question comes
  // first again, as it does for every print.
  preview.ButtonPrint->click();
  ASSERT_EQ(responder.shown.size(), 5u);
  EXPECT_EQ(responder.shown[3].text, LoadMessage(12));
  EXPECT_EQ(responder.shown[4].text, FormatMessage(41710, {target}));
  // The flags combine button and icon bits; the mask leaves the icon to compare.
  EXPECT_EQ(responder.shown[4].flags & MessageBoxFlags::kIconMask, MessageBoxFlags::kIconError);
}

TEST_F(PartsReportPrinting, SavePdfWritesTheFileOrTellsItCannot) {
  TQuickReportParts report(Items(2));
  ScriptedResponder responder;
  TFormPartsReportPreview preview(report);
  std::string chosen = dir.File("saved.pdf");
  // Captures chosen by reference, so the new path assigned further down takes effect without
  // setting the seam again.
  ReportSeams().choosePdfFile = [&chosen](QWidget*) { return chosen; };
  preview.ButtonSavePdf->click();
  // A successful save shows no message, unlike printing.
  EXPECT_TRUE(responder.shown.empty());
  ASSERT_TRUE(std::filesystem::exists(chosen));
  EXPECT_TRUE(HasRow(PdfPages(chosen)[0], 2, "PART101"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")),
                          std::filesystem::directory_iterator()),
            1);  // no temporary left beside it

  // The parent folder is missing, so the save fails and the single box names the chosen path.
  chosen = dir.File("missing/saved.pdf");
  preview.ButtonSavePdf->click();
  ASSERT_EQ(responder.shown.size(), 1u);
  EXPECT_EQ(responder.shown[0].text, FormatMessage(41711, {chosen}));
}

}  // namespace
