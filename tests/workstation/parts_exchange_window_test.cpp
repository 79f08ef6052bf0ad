// The window's spreadsheet actions: the export writes the parts list as it shows it, the import
// hands the existing files of the dialog to the part adding, with injected choosers.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>

#include "gui_test_support.h"
#include "integration/import_parts_form.h"
#include "qmxlib/qt/qmx_excel_book.h"
#include "qmxlib/qt/qmx_excel_ctrl.h"
#include "qmxlib/qt/qmx_excel_sheet.h"
#include "workstation/t_form_auto_nest.h"

namespace {

using guitest::Pump;
namespace R = MessageBoxResult;

// The content is kept as text in both cases; with number set it goes through std::stod first, so
// it must then start with a number. {"3", true} is written as the number 3, {"part1"} as text.
struct Cell {
  std::string text;
  bool number = false;
};

// A workbook of one sheet with these rows (from row 1), written by the spreadsheet library.
bool WriteWorkbook(const std::string& path, const std::vector<std::vector<Cell>>& rows) {
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  // The order matters: the book comes from the running application and the sheet from the book, so
  // the first failing step ends the chain.
  if (!excel.CheckInstalled(false) || !excel.AddBook(book) || !book.GetSheet(1, sheet)) return false;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // Sheet rows and columns count from 1 and the vectors from 0: rows[0][0] goes to row 1,
      // column 1.
      const int row = static_cast<int>(r) + 1, column = static_cast<int>(c) + 1;
      const Cell& cell = rows[r][c];
      if (!(cell.number ? sheet.SetCellNumber(row, column, std::stod(cell.text))
                        : sheet.SetCellText(row, column, cell.text)))
        return false;
    }
  // The result is kept rather than returned at once, so that the book is closed and the
  // application quit after a failed save too.
  const bool saved = book.SaveAs(path);
  book.Close();
  excel.Quit();
  return saved;
}

// Column texts of rows 1..n of the first sheet.
std::vector<std::vector<std::string>> ReadWorkbook(const std::string& path, int columns) {
  std::vector<std::vector<std::string>> rows;
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  // A workbook that can't be opened gives no rows, which the size check of the calling test
  // reports.
  if (!excel.CheckInstalled(false) || !excel.OpenBook(path, book) || !excel.ActiveSheet(sheet)) return rows;
  for (int r = 1; r <= sheet.LastUsedRow(); ++r) {
    // The row has its full width before the cells are read, so a test can index any requested
    // column, even one whose cell is empty.
    std::vector<std::string> row(static_cast<std::size_t>(columns));
    for (int c = 1; c <= columns; ++c) sheet.GetCellText(r, c, row[static_cast<std::size_t>(c - 1)]);
    rows.push_back(row);
  }
  excel.Quit();
  return rows;
}

// The window is declared last: it is built after the folder and the responder and destroyed before
// them, so both are there for its whole life.
class PartsExchangeWindowTest : public ::testing::Test {
 protected:
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;
  TFormAutoNest w;

  void SetUp() override {
    w.show();
    Pump();
  }
  void TearDown() override {
    // The answers are queued before close() because a question would be asked inside that call.
    responder.Answer({R::kOk, R::kOk});
    w.close();
  }
  // Puts a row straight into the tree, past the part adding. The export therefore has to work from
  // the texts of the list. The constructor inserts the item, and the tree owns it.
  void AddListRow(const char* name, const char* amount, const char* sx, const char* sy) {
    auto* item = new QTreeWidgetItem(w.ListViewParts);
    item->setText(0, QString::fromUtf8(name));
    item->setText(1, amount);
    item->setText(2, sx);
    item->setText(3, sy);
  }
};

TEST_F(PartsExchangeWindowTest, ExportWritesTheRowsAsTheListShowsThem) {
  int choices = 0;
  std::string suggested;
  const std::string target = folder.File("list out.xlsx");
  w.exportFileChooser = [&](QWidget*, const std::string& name) {
    ++choices;
    suggested = name;
    return target;
  };
  // An empty list exports nothing.
  w.refreshCommands();
  EXPECT_FALSE(w.ActionExportParts->isEnabled());
  // Called directly because trigger() does nothing on a disabled action; this way the method's own
  // handling of an empty list is tested.
  w.ActionExportPartsExecute();
  EXPECT_EQ(choices, 0);

  AddListRow("bracket", "3", "1", "1");
  AddListRow("=1+1", "x", "0.5", "2");
  // The suggested name comes from this path without folder and extension: "job 7.dxf" becomes "job
  // 7".
  w.nestFileName = folder.File("job 7.dxf");
  // The rows were added behind the window's back, so the enabled state has to be worked out again
  // before the action can be triggered.
  w.refreshCommands();
  ASSERT_TRUE(w.ActionExportParts->isEnabled());
  responder.Answer({R::kNo});  // 40079: do not open it
  w.ActionExportParts->trigger();
  EXPECT_EQ(choices, 1);
  EXPECT_EQ(suggested, "job 7");
  EXPECT_EQ(responder.Texts(), (std::vector<std::string>{FormatMessage(40079, {target})}));
  const auto rows = ReadWorkbook(target, 4);
  ASSERT_EQ(rows.size(), 3u);
  // Row 0 is the heading, which is why two parts give three rows.
  EXPECT_EQ(rows[0][0], LoadMessage(40074));
  // The list sorts by name, so "=1+1" comes first. A name that looks like a formula stays
  // text; an amount that is no number exports as 0.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"=1+1", "0", "0.5", "2"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"bracket", "3", "1", "1"}));
}

// parts/ holds part1.dxf; the workbook names part1 (3), a missing file and PART1.DXF (2).
TEST_F(PartsExchangeWindowTest, ImportHandsTheExistingFilesToThePartAdding) {
  const std::string parts = folder.File("parts");
  std::filesystem::create_directory(parts);
  // An empty file is enough: the import has to find it, and the recorder below takes the place of
  // the code that would read the drawing.
  testfiles::WriteFile(parts + "/part1.dxf", "");
  const std::string workbook = folder.File("list.xlsx");
  ASSERT_TRUE(WriteWorkbook(workbook, {{{"part1"}, {"3", true}},
                                        {{"missing"}, {"1", true}},
                                        {{"PART1.DXF"}, {"2", true}}}));
  const std::string settings = folder.File("Korbet.ini");
  testfiles::WriteFile(settings, "[DIR]\nImportPartFolder=" + parts + "\n");
  w.importSettingsPath = settings;
  int fileChoices = 0;
  w.importFileChooser = [&](QWidget*, const QString&, const QString&, const QString&) {
    ++fileChoices;
    return QString::fromStdString(workbook);
  };
  // An empty string stands for a cancelled folder choice, so the folder in the dialog can come
  // from the settings file alone.
  w.importFolderChooser = [](QWidget*, const QString&, const QString&) { return QString(); };
  std::vector<std::tuple<std::vector<std::string>, std::vector<int>, bool>> added;
  w.addPartFiles = [&](const std::vector<std::string>& files, const std::vector<int>& amounts, bool single) {
    added.emplace_back(files, amounts, single);
  };

  // The list of recorded calls isn't cleared between the cases, so calls is the total so far: none
  // after Cancel, one after Import.
  struct Case {
    bool accept;
    std::size_t calls;
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    // Set up before the trigger, which doesn't return while the modal dialog is open; the timer
    // then fires in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<TFormImportParts*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->EditFolder->text().toStdString(), parts);
      form->ActionOpen->trigger();
      QTest::mouseClick(c.accept ? form->ButtonImport : form->ButtonCancel, Qt::LeftButton);
    });
    w.refreshCommands();
    ASSERT_TRUE(w.ActionImportParts->isEnabled());
    w.ActionImportParts->trigger();
    EXPECT_EQ(added.size(), c.calls);
  }
  // The workbook was chosen once in the cancelled dialog and once in the accepted one.
  EXPECT_EQ(fileChoices, 2);
  ASSERT_EQ(added.size(), 1u);
  const auto& [files, amounts, single] = added.front();
  EXPECT_EQ(files, (std::vector<std::string>{parts + "/part1.dxf"}));
  // "part1" and "PART1.DXF" lead to the same file, whose amounts are summed: 3 + 2 = 5. The
  // missing file leaves no entry in either list.
  EXPECT_EQ(amounts, (std::vector<int>{5}));
  EXPECT_TRUE(single);
}

}  // namespace
