// Spreadsheet classes against independent tools: workbooks we write are read back by openpyxl,
// workbooks made by openpyxl and xlwt are read by us; bad files must give false, not crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <zip.h>

#include "../qmxlib/temp_dir.h"
#include "qmxlib/app_services.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qt/qmx_excel_book.h"
#include "qmxlib/qt/qmx_excel_ctrl.h"
#include "qmxlib/qt/qmx_excel_sheet.h"
#include "qmxlib/qt/qmx_excel_xlsx_reader.h"
#include "spreadsheet_oracle.h"

namespace {

namespace oracle = spreadsheet_oracle;
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87\xE9\x9B\xB6\xE4\xBB\xB6";  // 中文零件

// The cell of openpyxl's dump at `coordinate`: [coordinate, data_type, value, number_format].
QJsonArray DumpedCell(const QJsonObject& sheet, const QString& coordinate) {
  // The search is linear and gives an empty array for a cell the dump lacks, so callers check the
  // size before they index the fields.
  for (const QJsonValue& c : sheet["cells"].toArray())
    if (c.toArray()[0].toString() == coordinate) return c.toArray();
  return {};
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting makes the result comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// The workbooks made by the oracle, made once with one start of the script.
const TempDir& Fixtures() {
  static const TempDir dir("excel_fixtures");
  // Both statics are set up on the first call, the folder before the files in it, and later calls
  // reuse them. Tests must therefore treat these workbooks as read-only and copy one before
  // changing it.
  static const bool made = oracle::MakeAll({{"values", dir.File("values.xlsx")},
                                            {"range3", dir.File("range3.xlsx")},
                                            {"rows10000", dir.File("rows.xlsx")},
                                            {"two_sheets", dir.File("two.xlsx")},
                                            {"xls", dir.File("parts.xls")},
                                            {"xls", dir.File("misnamed.xlsx")},
                                            {"entity_bomb", dir.File("entity_bomb.xlsx")},
                                            {"far_cell", dir.File("far_cell.xlsx")},
                                            {"far_row", dir.File("far_row.xlsx")}});
  EXPECT_TRUE(made) << "the fixture workbooks could not be made";
  return dir;
}

// A book built through the sheet operations the parts-list export uses.
void FillSampleBook(QMXExcelSheet& sheet) {
  // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
  // later checks.
  ASSERT_TRUE(sheet.SetName(kChinese));
  ASSERT_TRUE(sheet.SetColumnWidth(1, 30));
  ASSERT_TRUE(sheet.SetColumnWidth(2, 8));
  // These texts look like formulas or numbers to a spreadsheet program, which would evaluate them
  // or drop the zeros of 007 if they were not stored as strings.
  const char* texts[] = {"=1+1", "+5", "-x", "@home", "007", "part 1"};
  int row = 1;
  // Six texts advance row from 1 to 7, so the Chinese text below lands in A7 and the sheet has
  // seven used rows.
  for (const char* t : texts) ASSERT_TRUE(sheet.SetCellText(row++, 1, t));
  ASSERT_TRUE(sheet.SetCellText(row, 1, kChinese));
  ASSERT_TRUE(sheet.SetCellNumber(1, 2, 5));
  ASSERT_TRUE(sheet.SetCellNumber(2, 2, 2.5));
  ASSERT_TRUE(sheet.SetCellNumber(3, 2, -1e-3));
}

TEST(ExcelWrite, OpenpyxlReadsNameWidthsTypesAndFormats) {
  TempDir dir;
  std::string path = dir.File("parts.xlsx");
  {
    // The block closes the book, quits and destroys the objects before another program opens the
    // file, so the dump sees only what SaveAs wrote.
    QMXExcelCtrl excel;
    QMXExcelBook book;
    QMXExcelSheet sheet;
    ASSERT_TRUE(excel.AddBook(book));
    ASSERT_TRUE(book.GetSheet(1, sheet));
    FillSampleBook(sheet);
    ASSERT_TRUE(book.SaveAs(path));
    EXPECT_TRUE(book.Close());
    EXPECT_TRUE(excel.Quit());
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"parts.xlsx"});  // no temporary left

  QJsonObject dump = oracle::Dump(path);
  ASSERT_EQ(dump["sheets"].toArray().size(), 1);
  QJsonObject sheet = dump["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString().toStdString(), kChinese);
  // The file stores the width with the cell padding Excel adds; the whole characters stay.
  EXPECT_EQ(std::floor(sheet["widths"].toObject()["A"].toDouble()), 30);
  EXPECT_EQ(std::floor(sheet["widths"].toObject()["B"].toDouble()), 8);

  struct Expect {
    const char* cell;
    const char* type;
    QJsonValue value;
    const char* format;
  };
  const Expect cases[] = {
      {"A1", "s", QString("=1+1"), "@"},  // a string, never a formula
      {"A2", "s", QString("+5"), "@"},
      {"A3", "s", QString("-x"), "@"},
      {"A4", "s", QString("@home"), "@"},
      {"A5", "s", QString("007"), "@"},  // leading zeros survive
      {"A7", "s", QString::fromStdString(kChinese), "@"},
      {"B1", "n", 5, "0.00_ "},
      {"B2", "n", 2.5, "0.00_ "},
      {"B3", "n", -1e-3, "0.00_ "},
  };
  for (const Expect& e : cases) {
    QJsonArray cell = DumpedCell(sheet, e.cell);
    // An absent cell arrives as an empty array; stopping here keeps the field accesses below
    // within bounds.
    ASSERT_EQ(cell.size(), 4) << e.cell;
    EXPECT_EQ(cell[1].toString().toStdString(), e.type) << e.cell;
    EXPECT_EQ(cell[2], e.value) << e.cell;
    EXPECT_EQ(cell[3].toString().toStdString(), e.format) << e.cell;
  }
}

TEST(ExcelWrite, OwnReaderReadsOwnFileBack) {
  TempDir dir;
  std::string path = dir.File("round.xlsx");
  QMXExcelCtrl excel;
  QMXExcelBook book, unused;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.AddBook(book));
  ASSERT_TRUE(book.GetSheet(1, sheet));
  FillSampleBook(sheet);
  ASSERT_TRUE(book.SaveAs(path));
  // Quit drops the book that was written, so the cells checked below can come only from the file.
  // The same control opens books again afterwards.
  ASSERT_TRUE(excel.Quit());

  ASSERT_TRUE(excel.OpenBook(path, unused));
  EXPECT_FALSE(unused.IsOpen());  // the opened book is reached through the active sheet
  QMXExcelSheet read;
  ASSERT_TRUE(excel.ActiveSheet(read));
  EXPECT_EQ(read.Name(), kChinese);
  // The six sample texts and the Chinese one fill rows 1 to 7; the numbers in column B lie within
  // those rows.
  EXPECT_EQ(read.UsedRowCount(), 7);
  const std::pair<std::pair<int, int>, std::string> cells[] = {
      {{1, 1}, "=1+1"}, {{5, 1}, "007"}, {{7, 1}, kChinese}, {{1, 2}, "5"}, {{2, 2}, "2.5"}, {{3, 2}, "-0.001"},
      {{9, 9}, ""}};
  for (const auto& [at, text] : cells) {
    // The preset x shows that a read overwrites its output: the empty cell at row 9, column 9
    // succeeds and must leave an empty string behind.
    std::string got = "x";
    EXPECT_TRUE(read.GetCellText(at.first, at.second, got));
    EXPECT_EQ(got, text) << at.first << "," << at.second;
  }
}

TEST(ExcelWrite, FailedSaveLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  std::string path = dir.File("parts.xlsx");
  // These bytes are not a workbook, only a marker to compare after the failed save; SaveAs does
  // not need the old content to be valid.
  WriteFile(path, "old workbook");
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.AddBook(book));
  ASSERT_TRUE(book.GetSheet(1, sheet));
  // The book needs real content so that its file passes the 100-byte limit set below.
  FillSampleBook(sheet);
  {
    // The limit holds for the whole process, so the block ends before any later save or file
    // check; its destructor restores the old limit and signal handling.
    FileSizeLimit limit(100);  // every write beyond 100 bytes fails, even for root
    EXPECT_FALSE(book.SaveAs(path));
  }
  EXPECT_EQ(ReadFile(path), "old workbook");
  // A save that broke off midway must remove what it had written so far, leaving the target as the
  // only entry in the folder.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"parts.xlsx"});
  // A folder that does not exist, or a folder in the target's place, fails as well.
  EXPECT_FALSE(book.SaveAs(dir.File("no/such/folder.xlsx")));
  std::filesystem::create_directory(dir.File("taken.xlsx"));
  EXPECT_FALSE(book.SaveAs(dir.File("taken.xlsx")));
  // The same book then saves over the old file; a read-only old file is replaced too.
  ::chmod(path.c_str(), 0444);
  // Replacing a file needs write permission on its folder, not on the file, so mode 0444 does not
  // stop the save. The book also stays usable after three failed attempts.
  EXPECT_TRUE(book.SaveAs(path));
  EXPECT_EQ(oracle::Dump(path)["sheets"].toArray()[0].toObject()["name"].toString().toStdString(), kChinese);
}

struct ReadCase {
  int row, column;
  const char* text;
};

void ExpectCells(QMXExcelSheet& sheet, std::initializer_list<ReadCase> cases) {
  // The checks are EXPECT, so one wrong cell does not hide the others, and the row and column in
  // the message tell which one failed.
  for (const ReadCase& c : cases) {
    std::string text;
    EXPECT_TRUE(sheet.GetCellText(c.row, c.column, text));
    EXPECT_EQ(text, c.text) << c.row << "," << c.column;
  }
}

TEST(ExcelRead, StringsNumbersBooleansAndCachedFormulaResults) {
  std::string path = Fixtures().File("values.xlsx");
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.OpenBook(path, book));
  ASSERT_TRUE(excel.ActiveSheet(sheet));
  // The last row holding anything is 6. Row 7 lies outside the used range, yet reading it below
  // succeeds with empty text.
  EXPECT_EQ(sheet.UsedRowCount(), 6);
  // Whatever its kind, a cell is read as text: booleans in capitals, errors by their code, numbers
  // in their shortest general form. Formulas give the result stored in the file, or empty text
  // when there is none.
  ExpectCells(sheet, {
                         {1, 1, "part1"},                           // shared string
                         {2, 1, "rich "},                           // rich text runs, phonetic run left out
                         {3, 1, "\xE4\xB8\xAD\xE6\x96\x87\xE9\x9B\xB6\xE4\xBB\xB6"},
                         {4, 1, "a\rb & <c>"},                      // escaped character and entities
                         {3, 3, "inline"},                          // inline string
                         {1, 2, "3"},
                         {2, 2, "2.5"},
                         {3, 2, "-7"},
                         {5, 2, "1E+20"},
                         {1, 3, "TRUE"},
                         {2, 3, "FALSE"},
                         {4, 2, "6"},                               // cached result, not evaluated
                         {4, 3, "part1x"},
                         {5, 1, "#DIV/0!"},
                         {5, 3, ""},                                // formula without a cached result
                         {6, 1, "no reference"},                    // cells placed without references
                         {6, 2, "0.1"},
                         {7, 1, ""},
                     });
}

TEST(ExcelRead, UsedRangeStartingAtRowThree) {
  std::string path = Fixtures().File("range3.xlsx");
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.OpenBook(path, book));
  ASSERT_TRUE(excel.ActiveSheet(sheet));
  // The count is 5 - 3 + 1 = 3, while GetCellText takes real sheet rows. A loop from 1 to the
  // count would reach only row 3 and miss rows 4 and 5, so callers go from FirstUsedRow to
  // LastUsedRow.
  EXPECT_EQ(sheet.UsedRowCount(), 3);  // the number of used rows, as the spreadsheet program says
  EXPECT_EQ(sheet.FirstUsedRow(), 3);
  EXPECT_EQ(sheet.LastUsedRow(), 5);
  ExpectCells(sheet, {{1, 1, ""}, {3, 1, "p3"}, {5, 1, "p5"}, {5, 2, "3"}});
}

TEST(ExcelRead, TenThousandRows) {
  std::string path = Fixtures().File("rows.xlsx");
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.OpenBook(path, book));
  ASSERT_TRUE(excel.ActiveSheet(sheet));
  EXPECT_EQ(sheet.Name(), "Parts");
  EXPECT_EQ(sheet.UsedRowCount(), 10000);
  // The samples lie at both ends of the sheet, where a limit or an off-by-one error would show.
  // Row 10001 is just past the data and reads as empty, not as a failure.
  ExpectCells(sheet, {{1, 1, "part1"}, {1, 2, "2"}, {9999, 1, "part9999"}, {10000, 1, "part10000"},
                      {10000, 2, "5"}, {10000, 3, "1"}, {10001, 1, ""}});
}

TEST(ExcelRead, ActiveSheetIsTheOneSavedActive) {
  std::string path = Fixtures().File("two.xlsx");
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.OpenBook(path, book));
  ASSERT_TRUE(excel.ActiveSheet(sheet));
  // The active sheet comes from the workbook's own setting; a reader that simply took the first
  // sheet would fail here.
  EXPECT_EQ(sheet.Name(), "Second");
  ExpectCells(sheet, {{1, 1, "second"}});
}

TEST(ExcelRead, LegacyXlsMadeByXlwt) {
  // The kind is taken from the content: a legacy workbook under an .xlsx name reads too.
  for (const char* name : {"parts.xls", "misnamed.xlsx"}) {
    std::string path = Fixtures().File(name);
    QMXExcelCtrl excel;
    QMXExcelBook book;
    QMXExcelSheet sheet;
    ASSERT_TRUE(excel.OpenBook(path, book)) << name;
    ASSERT_TRUE(excel.ActiveSheet(sheet));
    EXPECT_EQ(sheet.Name(), "Parts");
    // Row 5 reads as empty in column A but still counts, because the used range runs through to
    // row 6.
    EXPECT_EQ(sheet.UsedRowCount(), 6);
    ExpectCells(sheet, {{1, 1, "Name"},
                        {2, 1, "part1"},
                        {2, 2, "3"},
                        {3, 1, "\xE4\xB8\xAD\xE6\x96\x87\xE9\x9B\xB6\xE4\xBB\xB6"},
                        {3, 2, "2.5"},
                        {4, 1, "=1+1"},
                        {4, 2, "-1"},
                        {5, 1, ""},
                        {6, 1, "last"}});
  }
}

// A workbook whose only sheet holds `mebibytes` MiB of blanks; 129 inflate past the limit of one
// part (the archive's directory tells the true size; the inflater never gives more than it says).
void MakeBlankSheetBook(const std::string& path, int mebibytes) {
  // Mode 0 creates the archive anew.
  zipFile zip = zipOpen64(path.c_str(), 0);
  ASSERT_NE(zip, nullptr);
  // Only the middle piece is repeated, recognised by its address, so a caller passes three pieces:
  // opening text, filler and closing text. Parts without filler give an empty middle piece and a
  // count of 1.
  auto add = [&](const char* name, const std::vector<std::string>& pieces, int repeat) {
    zip_fileinfo info{};
    // The lowest compression level is enough for blanks and keeps this quick. A failed ASSERT here
    // leaves only the lambda, so the caller goes on to the next part.
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 1), ZIP_OK);
    for (const std::string& piece : pieces)
      for (int i = 0; i < (&piece == &pieces[1] ? repeat : 1); ++i)
        ASSERT_EQ(zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(piece.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  };
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  add("xl/workbook.xml", {"<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", "",
                          "</sheets></workbook>"}, 1);
  add("xl/_rels/workbook.xml.rels",
      {"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships/worksheet\"/>", "", "</Relationships>"}, 1);
  // The filler is 1 << 20 = 1,048,576 bytes, so 129 repeats inflate to 135,266,304 bytes plus the
  // tags. Writing it piece by piece avoids holding all of that in memory. Blanks between tags are
  // valid XML, so the size alone decides whether the sheet reads.
  add("xl/worksheets/sheet1.xml", {"<worksheet " + ns + ">", std::string(1 << 20, ' '), "<sheetData/></worksheet>"},
      mebibytes);
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A zip archive of the given parts, written with minizip.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  ASSERT_NE(zip, nullptr);
  // Parts are stored under exactly the given names and in the given order, so a case can leave a
  // part out or spell its name differently.
  for (const auto& [name, content] : parts) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

TEST(ExcelRead, PackagesFoundThroughTheirRelationships) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Each relationships part holds the single id rId1, the one the workbook's sheet element refers
  // to. The type tells the workbook link at the package root from the sheet link beside the
  // workbook.
  auto rels = [&](const std::string& type, const std::string& target) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" + rel + "/" + type + "\" Target=\"" + target + "\"/></Relationships>";
  };
  const std::string workbook = "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                               "</sheets></workbook>";
  // The only cell is B2, so finding its text at row 2, column 2 also shows that the reference is
  // honoured and not the position in the file.
  const std::string sheet = "<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>found</t></is>"
                            "</c></row></sheetData></worksheet>";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    bool reads;
  };
  const Case cases[] = {
      {"own part names, absolute target",
       {{"_rels/.rels", rels("officeDocument", "book/main.xml")},
        {"book/main.xml", workbook},
        {"book/_rels/main.xml.rels", rels("worksheet", "/book/sheets/one.xml")},
        {"book/sheets/one.xml", sheet}},
       true},
      {"target with ..",
       {{"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels("worksheet", "../data/./one.xml")},
        {"data/one.xml", sheet}},
       true},
      {"part names in another case",
       {{"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels("worksheet", "Worksheets/Sheet1.XML")},
        {"xl/worksheets/sheet1.xml", sheet}},
       true},
      {"target above the package root",
       {{"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", rels("worksheet", "../../one.xml")},
        {"one.xml", sheet}},
       false},
      {"sheet part missing",
       {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels("worksheet", "worksheets/sheet1.xml")}},
       false},
      {"no sheets", {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.File("package.xlsx");
    // Every case uses the same path, so the archive of the previous one is removed first.
    std::filesystem::remove(path);
    MakeArchive(path, c.parts);
    QMXExcelCtrl excel;
    QMXExcelBook book;
    QMXExcelSheet read;
    // A wrong answer ends the test at once, because the checks below need an open book.
    ASSERT_EQ(excel.OpenBook(path, book), c.reads) << c.what;
    if (!c.reads) continue;
    ASSERT_TRUE(excel.ActiveSheet(read));
    EXPECT_EQ(read.Name(), "S");
    ExpectCells(read, {{2, 2, "found"}});
  }
}

TEST(ExcelRead, BadFilesGiveFalse) {
  TempDir dir;
  std::string bytes = ReadFile(Fixtures().File("values.xlsx"));

  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  // A zip archive keeps its directory at the end, so the first half alone has lost it.
  files.push_back({"truncated.xlsx", bytes.substr(0, bytes.size() / 2)});
  std::string scrambled = bytes;
  // The XOR changes every byte between 30 and 90 percent of the length: in a file of 1000 bytes,
  // those at 300 to 899. The start still looks like a zip archive, so the damage is met only after
  // the kind of file is chosen.
  for (std::size_t i = scrambled.size() * 3 / 10; i < scrambled.size() * 9 / 10; ++i) scrambled[i] ^= 0x55;
  files.push_back({"scrambled.xlsx", scrambled});
  files.push_back({"empty.xlsx", ""});
  files.push_back({"text.xlsx", "Name,Amount\npart1,3\n"});
  files.push_back({"zip_head_only.xlsx", "PK\x03\x04"});
  // The length 8 is given explicitly and the zeros come from a counted constructor, so the file is
  // 608 bytes long: a matching start with nothing usable behind it.
  files.push_back({"cfb_head_only.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')});
  for (const auto& [name, content] : files) WriteFile(dir.File(name), content);
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.first);
  // The loop below looks for each file in this test's own folder, so the shared fixtures are
  // copied into it.
  for (const char* name : {"entity_bomb.xlsx", "far_cell.xlsx", "far_row.xlsx"})
    std::filesystem::copy_file(Fixtures().File(name), dir.File(name));
  names.insert(names.end(), {"entity_bomb.xlsx", "far_cell.xlsx", "far_row.xlsx"});
  MakeBlankSheetBook(dir.File("zip_bomb.xlsx"), 129);
  {
    // This is the control for the oversized sheet: the same generator with 2 instead of 129 must
    // read, or the refusal could come from a badly built package and not from its size.
    MakeBlankSheetBook(dir.File("blank_sheet.xlsx"), 2);  // the same package within the limit reads
    QMXExcelCtrl excel;
    QMXExcelBook book;
    EXPECT_TRUE(excel.OpenBook(dir.File("blank_sheet.xlsx"), book));
  }
  names.push_back("zip_bomb.xlsx");
  // No file of this name is created, so this entry covers a path that does not exist.
  names.push_back("missing.xlsx");
  std::filesystem::create_directory(dir.File("folder.xlsx"));
  names.push_back("folder.xlsx");
  ASSERT_EQ(::mkfifo(dir.File("pipe.xlsx").c_str(), 0600), 0);  // nobody writes: reading would block
  names.push_back("pipe.xlsx");

  for (const std::string& name : names) {
    // New objects for each name keep one failure from affecting the next result.
    QMXExcelCtrl excel;
    QMXExcelBook book;
    QMXExcelSheet sheet;
    EXPECT_FALSE(excel.OpenBook(dir.File(name), book)) << name;
    // A failed open must leave no book behind, so there is no active sheet, and a sheet object
    // bound to nothing reports zero rows.
    EXPECT_FALSE(excel.ActiveSheet(sheet)) << name;
    EXPECT_EQ(sheet.UsedRowCount(), 0);
  }
}

TEST(ExcelRead, SingleByteDamageNeverCrashes) {
  const std::string bytes = ReadFile(Fixtures().File("values.xlsx"));
  QMXExcel::Workbook book;
  // The undamaged bytes must read first; otherwise each damaged copy might be refused early and
  // the loop would exercise little of the reader.
  ASSERT_TRUE(QMXExcel::ReadXlsx(bytes, book));
  // Every seventh byte keeps the run short while touching all regions of the file: 7000 bytes
  // would give 1000 positions and 3000 reads. The masks flip the lowest bit, the highest bit and
  // all bits, and each copy has just one damaged byte.
  for (std::size_t i = 0; i < bytes.size(); i += 7) {
    for (unsigned char x : {0x01, 0x80, 0xFF}) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(damaged[i] ^ x);
      QMXExcel::Workbook result;
      QMXExcel::ReadXlsx(damaged, result);  // any answer but a crash or a hang
    }
  }
}

TEST(ExcelCtrl, BooksAndSheetsGoDeadWithCloseAndQuit) {
  QMXExcelCtrl excel;
  ASSERT_TRUE(excel.Available());
  {
    std::vector<std::string> shown;
    // The recorder would catch a message box from CheckInstalled; with the spreadsheet support
    // available, none may appear. It holds a reference to shown, so both end with this block.
    ScopedMessageHandler recorder([&](const std::string& text, const std::string&, unsigned) {
      shown.push_back(text);
      return MessageBoxResult::kOk;
    });
    EXPECT_TRUE(excel.CheckInstalled(true));
    EXPECT_TRUE(shown.empty());
  }
  QMXExcelBook first, second;
  QMXExcelSheet a, b, active;
  ASSERT_TRUE(excel.AddBook(first));
  ASSERT_TRUE(excel.AddBook(second));
  ASSERT_TRUE(first.GetSheet(1, a));
  ASSERT_TRUE(second.GetSheet(1, b));
  // Sheets are numbered from 1 and a new book has just one, so 2 and 0 fail. The name check below
  // shows that these failures leave a bound to the sheet it already had.
  EXPECT_FALSE(first.GetSheet(2, a));
  EXPECT_FALSE(first.GetSheet(0, a));
  EXPECT_EQ(a.Name(), "Sheet1");
  ASSERT_TRUE(excel.ActiveSheet(active));
  EXPECT_TRUE(active.SetCellText(1, 1, "second"));  // the last book added is active

  EXPECT_TRUE(second.Close());
  // Closing is not repeatable: the second call reports false because the book is already gone.
  EXPECT_FALSE(second.Close());
  EXPECT_FALSE(b.SetCellText(1, 1, "x"));
  std::string text = "x";
  // A failed read clears its output, so a caller that ignores the result sees empty text and not
  // the value of an earlier cell.
  EXPECT_FALSE(b.GetCellText(1, 1, text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(excel.ActiveSheet(active));  // the remaining book is active again
  EXPECT_TRUE(active.SetCellText(1, 1, "first"));
  // The text was written through active and is read through a: both are handles to the same sheet,
  // not copies of it.
  EXPECT_TRUE(a.GetCellText(1, 1, text));
  EXPECT_EQ(text, "first");

  EXPECT_TRUE(excel.Quit());
  // Quit also ends the first book, which was never closed, so its sheet and book objects refuse
  // work from here on.
  EXPECT_FALSE(a.SetCellNumber(1, 1, 1));
  EXPECT_FALSE(first.SaveAs("/tmp/never.xlsx"));
  EXPECT_FALSE(excel.ActiveSheet(active));
}

TEST(ExcelSheet, RefusesWhatNoSheetCanHold) {
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  ASSERT_TRUE(excel.AddBook(book));
  ASSERT_TRUE(book.GetSheet(1, sheet));
  // The grid is 1048576 rows by 16384 columns, counted from 1. The pairs step just outside each
  // edge, and the accepted corner cell below proves that the last row and column themselves are
  // usable.
  const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {-1, 1}, {1048577, 1}, {1, 16385}};
  std::string text;
  for (auto [row, column] : outside) {
    EXPECT_FALSE(sheet.SetCellText(row, column, "x")) << row << "," << column;
    EXPECT_FALSE(sheet.SetCellNumber(row, column, 1)) << row << "," << column;
    EXPECT_FALSE(sheet.GetCellText(row, column, text)) << row << "," << column;
  }
  EXPECT_TRUE(sheet.SetCellText(1048576, 16384, "corner"));
  // NaN and infinity have no form as a number in a cell, so they are refused when set and not left
  // to spoil the save.
  EXPECT_FALSE(sheet.SetCellNumber(1, 1, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(sheet.SetCellNumber(1, 1, std::numeric_limits<double>::infinity()));
  // A cell holds at most 32767 characters; one more is refused outright and not cut short.
  EXPECT_FALSE(sheet.SetCellText(1, 1, std::string(32768, 'a')));
  EXPECT_TRUE(sheet.SetCellText(1, 1, std::string(32767, 'a')));
  // Widths end at 255, and column 0 does not exist, so each of these two calls has one bad
  // argument.
  EXPECT_FALSE(sheet.SetColumnWidth(1, 256));
  EXPECT_FALSE(sheet.SetColumnWidth(0, 8));

  // A name has 1 to 31 characters and none of the reserved ones such as slash, brackets, colon or
  // question mark. An apostrophe is refused at the start but allowed inside, and bytes that are
  // not valid UTF-8 are refused.
  const std::pair<std::string, bool> names[] = {
      {"Parts", true},  {"", false},         {std::string(31, 'n'), true}, {std::string(32, 'n'), false},
      {"a/b", false},   {"a[1]", false},     {"x:y", false},               {"what?", false},
      {"'q", false},    {"it's", true},      {kChinese, true},             {"\xFF\xFE", false},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(sheet.SetName(name), ok) << name;
  QMXExcelBook other;
  ASSERT_TRUE(excel.AddBook(other));
  // A second sheet may not take a name the first has, in any case.
  ASSERT_TRUE(sheet.SetName("Parts"));
  QMXExcelSheet again;
  // The second handle reaches the sheet already named Parts. A duplicate check that ignores case
  // must leave out the sheet being renamed, or changing only the case of its name would fail.
  ASSERT_TRUE(book.GetSheet(1, again));
  EXPECT_TRUE(again.SetName("PARTS"));  // renaming the same sheet is fine
}

TEST(ExcelWorkbook, TextOfNumbersAndStoredFormats) {
  // Numbers are shown with at most 15 significant digits: one third stops after fifteen 3s, while
  // 123456789012345 just fits. A value of 1e20 switches to an exponent, and negative zero loses
  // its sign.
  const std::pair<double, const char*> numbers[] = {
      {3, "3"}, {2.5, "2.5"}, {-7, "-7"}, {0.1, "0.1"}, {1e20, "1E+20"}, {-0.0, "0"}, {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"}};
  for (auto [value, text] : numbers) {
    QMXExcel::Cell cell;
    cell.kind = QMXExcel::CellKind::kNumber;
    cell.number = value;
    EXPECT_EQ(QMXExcel::CellText(cell), text) << value;
  }
  // In a number format, an underscore or star applies to the character after it, so one at the
  // very end gets a space to act on. With a character already there, or with the underscore inside
  // quotes, the format stays as it is.
  const std::pair<const char*, const char*> formats[] = {
      {"0.00_", "0.00_ "}, {"0.00_ ", "0.00_ "}, {"0.00_)", "0.00_)"}, {"@", "@"}, {"0.00\"_\"", "0.00\"_\""},
      {"#,##0*", "#,##0* "}, {"", ""}};
  for (auto [given, stored] : formats) EXPECT_EQ(QMXExcel::StoredNumberFormat(given), stored) << given;
}

TEST(ExcelCtrl, VisibleHandsTheSavedFileToTheDocumentOpener) {
  TempDir dir;
  std::string out = dir.File("opened.txt");
  std::string opener = dir.File("opener");
  // The script stands in for the program that opens documents and records its arguments. It writes
  // to a .part file and renames it, so the wait below never sees an unfinished record.
  WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part'\nmv '" + out + ".part' '" + out + "'\n");
  ::chmod(opener.c_str(), 0755);
  SetDocumentOpener(opener);

  QMXExcelCtrl excel;
  QMXExcelBook book;
  ASSERT_TRUE(excel.AddBook(book));
  EXPECT_FALSE(excel.SetVisible(true));  // nothing saved yet: nothing to show
  // Hiding needs no file, so it succeeds even before the first save.
  EXPECT_TRUE(excel.SetVisible(false));
  std::string path = dir.File("shown.xlsx");
  ASSERT_TRUE(book.SaveAs(path));
  EXPECT_TRUE(excel.SetVisible(true));
  // The opener runs on its own, so the test polls for its record: at most 500 waits of 10 ms,
  // about five seconds. If it never appears, the comparison at the end fails.
  for (int i = 0; i < 500 && !Exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SetDocumentOpener("");
  // A second argument would add another line, so equality shows that the opener got only the path
  // of the saved workbook.
  EXPECT_EQ(ReadFile(out), path + "\n");
}

}  // namespace
