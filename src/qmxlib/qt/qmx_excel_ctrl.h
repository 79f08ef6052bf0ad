// QMXExcelCtrl: the spreadsheet "application" of an import or export and its open workbooks.
// Workbooks are files read and written by libraries (.xlsx read and written, legacy .xls read);
// no spreadsheet program runs until SetVisible hands a saved workbook to the desktop's one.
// No operation throws; failures give false.
#pragma once

#include <memory>
#include <string>

class QMXExcelBook;
class QMXExcelSheet;
struct QMXExcelApplication;

class QMXExcelCtrl {
 public:
  QMXExcelCtrl();
  ~QMXExcelCtrl();
  QMXExcelCtrl(const QMXExcelCtrl&) = delete;
  QMXExcelCtrl& operator=(const QMXExcelCtrl&) = delete;

  // True when the spreadsheet support could be set up.
  bool Available() const { return available; }

  // True when available; otherwise shows the not-installed message (Chinese or English text,
  // information icon) and gives false.
  bool CheckInstalled(bool chinese);

  // A new workbook with one empty sheet "Sheet1", which becomes the active workbook; `book`
  // then refers to it.
  bool AddBook(QMXExcelBook& book);
  // Reads the workbook file at `path` (.xlsx, or legacy .xls; the kind is taken from the file's
  // content, not its name) and makes it the active workbook. `book` is left as it is: the
  // opened workbook is reached through ActiveSheet. False for a file that cannot be read.
  bool OpenBook(const std::string& path, QMXExcelBook& book);
  // `sheet` refers to the active sheet of the active workbook.
  bool ActiveSheet(QMXExcelSheet& sheet);
  // True hands every open workbook that has a file (saved or opened) to the desktop's
  // spreadsheet program through the document opener; true when there was one and each was
  // handed on. False only records the wish (nothing is shown anyway) and gives true.
  bool SetVisible(bool visible);
  // Closes every workbook without saving; books and sheets referring to them go dead.
  bool Quit();

 private:
  std::shared_ptr<QMXExcelApplication> application;
  bool available = false;
};
