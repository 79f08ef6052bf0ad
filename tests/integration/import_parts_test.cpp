// Parts-list import: the rules of the rows and the dialog driven through its controls, with
// workbooks made by openpyxl and a suite settings file as fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../common/test_files.h"
#include "../qmxlib_qt/spreadsheet_oracle.h"
#include "integration/import_parts_form.h"
#include "integration/import_parts_rows.h"
#include "integration_test_support.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"

namespace {

using integration_test::ScriptedResponder;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace oracle = spreadsheet_oracle;
namespace R = MessageBoxResult;

// Text that is no integer counts as one piece, a negative integer as none. The range check comes
// first: -99999999999 does not fit an int and so gives 1, not 0. Unlike ExportParts::AmountOf, a
// trailing blank is not accepted.
TEST(ImportPartsRules, AmountsOfCells) {
  const std::pair<const char*, int> cases[] = {
      {"3", 3},   {"+4", 4},   {"0", 0},    {"-2", 0},           {"", 1},          {"abc", 1}, {"3.5", 1},
      {"3 ", 1},  {"-", 1},    {"1E+20", 1}, {"99999999999", 1}, {"2147483647", 2147483647}, {"-99999999999", 1},  // out of range: no integer
  };
  for (auto [text, amount] : cases) EXPECT_EQ(ImportParts::ParseAmount(text), amount) << text;
}

// ".dxf" is appended unless the name already ends in it in either case, so "plate.dwg" becomes
// "plate.dwg.dxf". A slash at the end of the folder is not doubled.
TEST(ImportPartsRules, PathsAndNamesThatLeaveTheFolder) {
  const std::tuple<const char*, const char*, const char*> paths[] = {
      {"/parts", "part1", "/parts/part1.dxf"},
      {"/parts/", "part1", "/parts/part1.dxf"},
      {"/parts", "PART1.DXF", "/parts/PART1.DXF"},
      {"/parts", "plate.dwg", "/parts/plate.dwg.dxf"},
      {"/parts", "a.b", "/parts/a.b.dxf"},
  };
  for (auto [folder, name, path] : paths) EXPECT_EQ(ImportParts::PartPath(folder, name), path) << name;
  // The names are std::string because one holds a zero byte: "a\0b" with length 3 would end after
  // "a" as a C string. A backslash counts as a separator too, while a dot inside a name is
  // harmless.
  const std::pair<std::string, bool> names[] = {
      {"part1", false}, {"../x", true},  {"..", true},           {"a/b", true},
      {"/etc/passwd", true}, {"sub\\x", true}, {std::string("a\0b", 3), true}, {"a.b", false},
  };
  for (const auto& [name, leaves] : names) EXPECT_EQ(ImportParts::NameLeavesFolder(name), leaves) << name;
}

TEST(ImportPartsRules, FinderTakesExactThenCaseInsensitiveRegularFiles) {
  TempDir dir;
  // Two names that differ only in case need a case-sensitive file system; elsewhere the second
  // write would hit the first file.
  WriteFile(dir.File("exact.dxf"), "");
  WriteFile(dir.File("Exact.DXF"), "");
  WriteFile(dir.File("BRACKET.DXF"), "");
  std::filesystem::create_directory(dir.File("folder.dxf"));
  ImportParts::PartFileFinder finder;
  EXPECT_EQ(finder.Find(dir.File("exact.dxf")), dir.File("exact.dxf"));
  EXPECT_EQ(finder.Find(dir.File("Exact.DXF")), dir.File("Exact.DXF"));
  // "EXACT.dxf" matches both files without regard to case. "Exact.DXF" wins because 'E' sorts
  // before 'e'.
  EXPECT_EQ(finder.Find(dir.File("EXACT.dxf")), dir.File("Exact.DXF"));  // first in name order
  EXPECT_EQ(finder.Find(dir.File("bracket.dxf")), dir.File("BRACKET.DXF"));
  // A folder with a fitting name is not a part file, so the result is empty.
  EXPECT_EQ(finder.Find(dir.File("folder.dxf")), "");
  EXPECT_EQ(finder.Find(dir.File("missing.dxf")), "");
  // A folder that does not exist gives an empty result too, not an exception.
  EXPECT_EQ(finder.Find(dir.File("none/x.dxf")), "");
}

// The dialog over a scratch folder: parts/ holds the part drawings, x.dxf lies beside it (where
// "../x" points), Korbet.INI is the suite settings file.
class ImportDialogTest : public ::testing::Test {
 protected:
  // Builds the folder and settings afresh for each test, then replaces both choosers with lambdas
  // that return nextFile and nextFolder and record what they were given.
  void SetUp() override {
    integration_test::EnsureApplication();
    parts = dir.File("parts");
    std::filesystem::create_directory(parts);
    // "other.dxf" and "BRACKET.DXF" differ in case from the names in the workbook. "unlisted.dxf"
    // is in no list and must not turn up in a result.
    for (const char* f : {"part1.dxf", "other.dxf", "BRACKET.DXF", "unlisted.dxf"}) WriteFile(parts + "/" + f, "");
    WriteFile(dir.File("x.dxf"), "");
    settings = dir.File("Korbet.INI");
    // The blanks around the folder check trimming. The second key and the [Next] section check
    // that rewriting the file keeps foreign entries.
    WriteFile(settings, "[DIR]\nMiradoFolder=/m\nImportPartFolder=  " + parts + "  \n[Next]\nKey=1\n");
    // A null pointer means the suite setup failed; the assertion ends the test before the pointer
    // is used.
    ASSERT_TRUE(fixtures_) << "the fixture workbooks could not be made";
    workbook = fixtures_->File("list.xlsx");
    options.settingsPath = settings;
    // The lambda reads nextFile at the time of the call, so a test can choose another workbook
    // before each opening. Empty means cancelled.
    options.chooseFile = [this](QWidget*, const QString&, const QString& filter, const QString&) {
      ++fileChoices;
      lastFilter = filter;
      return QString::fromStdString(nextFile);
    };
    options.chooseFolder = [this](QWidget*, const QString& title, const QString& start) {
      folderTitle = title;
      folderStart = start;
      return QString::fromStdString(nextFolder);
    };
  }

  // The workbooks are made once for the suite, with one start of the oracle script.
  static void SetUpTestSuite() {
    // Kept in fixtures_ only if all three workbooks were made. Otherwise the folder is deleted and
    // the pointer stays null, which SetUp reports.
    auto* dir = new TempDir("import_fixtures");
    if (oracle::MakeAll({{"import", dir->File("list.xlsx")},
                         {"range3", dir->File("range3.xlsx")},
                         {"empty", dir->File("empty.xlsx")}}))
      fixtures_ = dir;
    else
      delete dir;
  }
  static void TearDownTestSuite() {
    // Deleting is also correct after a failed setup, as delete does nothing on null.
    delete fixtures_;
    fixtures_ = nullptr;
  }
  static inline TempDir* fixtures_ = nullptr;

  // Reads one column as text. QTableWidget::item returns null for a cell without an item, so the
  // grid must be filled first.
  std::vector<std::string> GridColumn(const TFormImportParts& form, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < form.StringGridItems->rowCount(); ++r)
      out.push_back(form.StringGridItems->item(r, column)->text().toStdString());
    return out;
  }

  TempDir dir;
  std::string parts, settings, workbook;
  std::string nextFile, nextFolder;
  int fileChoices = 0;
  QString lastFilter, folderTitle, folderStart;
  ImportPartsOptions options;
};

TEST_F(ImportDialogTest, WorkbookRowsBecomeGridRowsAndTheExistingFilesAreReturned) {
  TFormImportParts form(nullptr, options);
  form.show();
  EXPECT_EQ(form.EditFolder->text().toStdString(), parts);  // blanks around the setting removed
  EXPECT_TRUE(form.EditFolder->isReadOnly());
  EXPECT_EQ(form.StringGridItems->rowCount(), 1);  // the empty row
  EXPECT_EQ(form.StringGridItems->horizontalHeaderItem(1)->text().toStdString(), LoadMessage(40055));
  EXPECT_FALSE(form.ActionRefreshFileExists->isEnabled());
  EXPECT_TRUE(form.ActionOpenFolder->isEnabled());

  // Has to be set before the click, because the chooser lambda runs while the click is handled.
  nextFile = workbook;
  ScriptedResponder responder;
  QTest::mouseClick(form.SpeedButtonSelect, Qt::LeftButton);
  EXPECT_TRUE(responder.shown.empty());
  EXPECT_EQ(fileChoices, 1);
  EXPECT_TRUE(lastFilter.contains("*.xlsx") && lastFilter.contains("*.xls"));
  EXPECT_EQ(form.EditFileName->text().toStdString(), workbook);

  const std::string p = parts + "/";
  // The header row is read as a name; " " is skipped; part1 and PART1.DXF are one path.
  EXPECT_EQ(GridColumn(form, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(GridColumn(form, 1), (std::vector<std::string>{p + "Name.dxf", p + "part1.dxf", p + "../x.dxf",
                                                           p + "missing.dxf", p + "Other.dxf", p + "neg.dxf",
                                                           p + "Bracket.dxf"}));
  // The 6 belongs to part1, whose rows were merged with their amounts added. The 0 of neg.dxf
  // keeps its row in the grid.
  EXPECT_EQ(GridColumn(form, 2), (std::vector<std::string>{"1", "6", "2", "4", "1", "0", "1"}));
  // "../x.dxf" counts as missing although the file exists, because the name leaves the folder.
  // Other.dxf and Bracket.dxf are found despite their case.
  const bool exists[] = {false, true, false, false, true, false, true};
  for (int r = 0; r < 7; ++r) {
    QColor expected = exists[r] ? QColor(Qt::black) : QColor(Qt::red);
    EXPECT_EQ(form.CellColours(r, false).text, expected) << r;
    // The state of a row is held in three places that must agree: CellColours, the foreground of
    // the path item, and 1 or 0 under Qt::UserRole in the first column.
    EXPECT_EQ(form.StringGridItems->item(r, 1)->foreground().color(), expected) << r;
    EXPECT_EQ(form.StringGridItems->item(r, 0)->data(Qt::UserRole).toInt(), exists[r] ? 1 : 0) << r;
    EXPECT_EQ(form.CellColours(r, true).text, QColor(Qt::white)) << r;
  }
  // Seven rows are listed and three have a file; the status text gives both counts.
  EXPECT_EQ(form.PanelStatus->text().toStdString(), LoadMessage(40057) + "7  " + LoadMessage(40058) + "3");
  // The bar counts the rows read, not those shown: seven in the grid, one skipped and one merged
  // make 9.
  EXPECT_EQ(form.ProgressBar->value(), 9);
  EXPECT_TRUE(form.ActionRefreshFileExists->isEnabled());

  QTest::mouseClick(form.ButtonImport, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  std::vector<std::string> files;
  std::vector<int> amounts;
  // Fills two parallel lists, with amounts[i] belonging to files[i]. Rows without a file are left
  // out.
  form.ImportedFiles(files, amounts);
  // Matched without regard to case, the files come back as they are named on disk.
  EXPECT_EQ(files, (std::vector<std::string>{p + "part1.dxf", p + "other.dxf", p + "BRACKET.DXF"}));
  EXPECT_EQ(amounts, (std::vector<int>{6, 1, 1}));
  // The folder is written back without its blanks and as the first key of [DIR]. The other key and
  // section keep their values.
  EXPECT_EQ(ReadFile(settings), "[DIR]\nImportPartFolder=" + parts + "\nMiradoFolder=/m\n[Next]\nKey=1\n");
}

TEST_F(ImportDialogTest, CancelWritesTheChosenFolderAndReturnsNothing) {
  std::string other = dir.File("other folder");
  std::filesystem::create_directory(other);
  nextFolder = other;
  bool result = true;
  // Old content shows that the call clears both lists even when the dialog is cancelled.
  std::vector<std::string> files = {"stale"};
  std::vector<int> amounts = {9};
  // ImportPartsList blocks in the dialog's event loop. The timer is set before the call and fires
  // inside that loop, where the lambda can operate the open dialog.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormImportParts*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->activateWindow();
    // A shortcut works only in the active window, so the key press has to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_D, Qt::ControlModifier);  // ActionSelectFolder
    EXPECT_EQ(form->EditFolder->text().toStdString(), other);
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
  });
  result = ImportPartsList(files, amounts, nullptr, options);
  EXPECT_FALSE(result);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(amounts.empty());
  EXPECT_EQ(folderTitle.toStdString(), LoadMessage(40053));
  // The folder chooser opens at the current folder, here the one from the settings.
  EXPECT_EQ(folderStart.toStdString(), parts);
  // Cancel drops the parts but still saves the folder chosen in the dialog.
  EXPECT_NE(ReadFile(settings).find("[DIR]\nImportPartFolder=" + other + "\n"), std::string::npos);
}

TEST_F(ImportDialogTest, AcceptedThroughImportPartsList) {
  nextFile = workbook;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormImportParts*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    // The action loads the workbook before trigger() returns, so the Import click that follows
    // already finds the rows.
    form->ActionOpen->trigger();
    QTest::mouseClick(form->ButtonImport, Qt::LeftButton);
  });
  std::vector<std::string> files;
  std::vector<int> amounts;
  ASSERT_TRUE(ImportPartsList(files, amounts, nullptr, options));
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(amounts, (std::vector<int>{6, 1, 1}));
}

TEST_F(ImportDialogTest, AcceptedWithOnlyMissingFilesGivesTrueAndNothing) {
  // Without a stored folder the dialog has to get one, which the lambda below types straight into
  // the edit field.
  WriteFile(settings, "");
  std::filesystem::create_directory(dir.File("empty"));
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TFormImportParts*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->EditFolder->setText(QString::fromStdString(dir.File("empty")));
    nextFile = workbook;
    form->ActionOpen->trigger();
    // The rows are listed even though none of their files is in the empty folder.
    EXPECT_EQ(form->Rows().Count(), 7);
    QTest::mouseClick(form->ButtonImport, Qt::LeftButton);
  });
  std::vector<std::string> files = {"stale"};
  std::vector<int> amounts = {1};
  // True means that the dialog was accepted, not that there are files; a caller has to expect
  // empty lists.
  EXPECT_TRUE(ImportPartsList(files, amounts, nullptr, options));
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(amounts.empty());
  // A settings file without the section gets it.
  EXPECT_EQ(ReadFile(settings), "[DIR]\nImportPartFolder=" + dir.File("empty") + "\n");
}

TEST_F(ImportDialogTest, StopsWithMessagesForNoFolderBadAndEmptyWorkbooks) {
  std::string bad = dir.File("bad.xlsx");
  // Starts with the signature of a zip file, as a real workbook does, so the failure comes from
  // the content behind it.
  WriteFile(bad, "PK\x03\x04 not a workbook");
  std::string empty = fixtures_->File("empty.xlsx");

  TFormImportParts form(nullptr, options);
  // With no folder there is nothing to resolve names against: message 40052 appears and the file
  // chooser is not opened.
  form.EditFolder->clear();
  EXPECT_FALSE(form.ActionOpenFolder->isEnabled());
  {
    ScriptedResponder responder;
    QTest::mouseDClick(form.EditFileName, Qt::LeftButton);  // does what SpeedButtonSelect does
    ASSERT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(responder.shown[0].text, LoadMessage(40052));
    EXPECT_EQ(fileChoices, 0);
  }
  form.EditFolder->setText(QString::fromStdString(parts));
  // An unreadable file is reported with its path in message 10, a workbook without entries with
  // message 24. Neither leaves rows behind.
  const std::pair<std::string, std::string> cases[] = {{bad, FormatMessage(10, {bad})}, {empty, LoadMessage(24)}};
  for (const auto& [path, message] : cases) {
    nextFile = path;
    // A new responder for each case, so its list of boxes starts empty.
    ScriptedResponder responder;
    form.ActionOpen->trigger();
    ASSERT_EQ(responder.shown.size(), 1u) << path;
    EXPECT_EQ(responder.shown[0].text, message);
    EXPECT_EQ(form.Rows().Count(), 0);
  }
  nextFile = "";  // chooser cancelled: nothing happens
  ScriptedResponder responder;
  form.ActionOpen->trigger();
  EXPECT_TRUE(responder.shown.empty());
}

TEST_F(ImportDialogTest, ReadsToTheLastUsedRowAndMergesASecondWorkbook) {
  std::string range3 = fixtures_->File("range3.xlsx");
  TFormImportParts form(nullptr, options);
  nextFile = range3;
  form.ActionOpen->trigger();
  EXPECT_EQ(GridColumn(form, 1), (std::vector<std::string>{parts + "/p3.dxf", parts + "/p4.dxf", parts + "/p5.dxf"}));
  nextFile = range3;
  form.ActionOpen->trigger();  // the same rows again: amounts add up, no rows added
  // Opening the same workbook twice doubles the amounts 1, 2 and 3.
  EXPECT_EQ(GridColumn(form, 2), (std::vector<std::string>{"2", "4", "6"}));
  nextFile = workbook;
  form.ActionOpen->trigger();
  // The workbooks share no path, so 3 + 7 = 10 rows, and the numbering in the first column runs
  // on.
  EXPECT_EQ(form.Rows().Count(), 10);
  EXPECT_EQ(GridColumn(form, 0).back(), "10");
}

TEST_F(ImportDialogTest, RefreshFindsFilesAddedLaterAndOpenFolderUsesTheOpener) {
  TFormImportParts form(nullptr, options);
  nextFile = workbook;
  form.ActionOpen->trigger();
  EXPECT_EQ(form.Rows().ExistingCount(), 3);
  WriteFile(parts + "/MISSING.dxf", "");
  // One file is added and one removed, so the count stays 3 and would also be right without a
  // refresh. The colours of rows 3 and 1 show that the files were looked up again.
  std::filesystem::remove(parts + "/part1.dxf");
  form.ActionRefreshFileExists->trigger();
  EXPECT_EQ(form.Rows().ExistingCount(), 3);
  EXPECT_EQ(form.CellColours(3, false).text, QColor(Qt::black));  // missing -> MISSING.dxf
  EXPECT_EQ(form.CellColours(1, false).text, QColor(Qt::red));    // part1 gone
  EXPECT_EQ(form.PanelStatus->text().toStdString(), LoadMessage(40057) + "7  " + LoadMessage(40058) + "3");

  std::string out = dir.File("opened.txt");
  std::string opener = dir.File("opener");
  // Records its arguments in a ".part" file and renames it at the end, so the wait below cannot
  // see a half-written file.
  WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part'\nmv '" + out + ".part' '" + out + "'\n");
  ::chmod(opener.c_str(), 0755);
  SetDocumentOpener(opener);
  form.ActionOpenFolder->trigger();
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Resets the process-wide opener before its script is removed with the folder.
  SetDocumentOpener("");
  // The opener receives the parts folder itself as its one argument.
  EXPECT_EQ(ReadFile(out), parts + "\n");
}

TEST_F(ImportDialogTest, SelectedRowsAndTheEmptyRowColours) {
  TFormImportParts form(nullptr, options);
  // The empty row of a fresh grid: black on white, selected or not.
  EXPECT_EQ(form.CellColours(0, true).text, QColor(Qt::black));
  // The empty row is a placeholder, so selecting it does not bring the highlight colour that a
  // filled row gets.
  EXPECT_EQ(form.CellColours(0, true).background, QColor(Qt::white));
  EXPECT_EQ(form.CellColours(0, false).text, QColor(Qt::black));
  nextFile = workbook;
  form.ActionOpen->trigger();
  EXPECT_EQ(form.CellColours(1, true).background, form.palette().color(QPalette::Highlight));
  // The path column takes the width the other two leave.
  form.show();
  // Lets the event loop deliver the resize events that set the column widths.
  QTest::qWait(10);
  EXPECT_EQ(form.StringGridItems->columnWidth(0), TFormImportParts::kNumberColumnWidth);
  EXPECT_EQ(form.StringGridItems->columnWidth(2), TFormImportParts::kAmountColumnWidth);
  // The path column is derived from the viewport width, so it follows the size of the dialog while
  // the outer two stay fixed.
  EXPECT_EQ(form.StringGridItems->columnWidth(1), form.StringGridItems->viewport()->width() -
                                                      TFormImportParts::kNumberColumnWidth -
                                                      TFormImportParts::kAmountColumnWidth - 2);
}

}  // namespace
