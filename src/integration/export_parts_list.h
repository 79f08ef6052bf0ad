// Export of the parts list to a new workbook: one sheet with the part names, amounts and X and
// Y scales under a header row, saved where the user chooses. The main window's export action
// calls ExportPartsList with the rows of its parts list.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QMXExcelSheet;
class QWidget;

// One row of the parts list as the list shows it.
struct ExportPartsRow {
  std::string name;
  std::string amount;  // integer text; a text that is no integer exports as 0
  std::string scaleX;  // real texts; a text that is no number exports as 0
  std::string scaleY;
};

// Gives the path to save to, or an empty text when the user cancelled. `suggestedName` is the
// nest drawing's name without folder and extension (empty when no drawing is open).
using ExportFileChooser = std::function<std::string(QWidget* parent, const std::string& suggestedName)>;

struct ExportPartsOptions {
  QWidget* parent = nullptr;
  ExportFileChooser chooseFile;  // empty means the platform's save dialog (default extension ".xlsx")
};

namespace ExportParts {

enum Result { kSaved = 0, kFailed = 1, kCancelled = 2 };

// Column widths in characters of name, amount, X scale and Y scale.
inline constexpr int kColumnWidths[4] = {30, 8, 8, 8};

// The amount and scale of a row as exported.
int AmountOf(const std::string& text);
double ScaleOf(const std::string& text);

// Writes the layout into `sheet`: its name (message 40073), the four column widths, the header
// texts (messages 40074 to 40077) in row 1 and one row per part from row 2 on: the name as text,
// the amount and the scales as numbers. False when a cell could not be set.
bool WritePartsSheet(QMXExcelSheet& sheet, const std::vector<ExportPartsRow>& rows);

// The export action's rule: no worker runs and the list has at least one row.
inline bool ExportEnabled(bool workerRunning, std::size_t rowCount) { return !workerRunning && rowCount > 0; }

}  // namespace ExportParts

// The whole export with its questions and messages: a new workbook, the target chosen (an
// existing file is replaced only after message 18 is answered OK), the sheet written, saved
// beside the target and renamed over it (an existing file stays as it was when saving fails,
// message 40080), and on success message 40079 asks whether to open the workbook in the
// desktop's spreadsheet program. Message 40072 when no workbook can be made, 40078 when the
// target is something other than a file. Never throws.
ExportParts::Result ExportPartsList(const std::vector<ExportPartsRow>& rows, const std::string& nestFileName,
                                    const ExportPartsOptions& options = {});
