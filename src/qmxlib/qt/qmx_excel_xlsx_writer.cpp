// .xlsx writing through libxlsxwriter.
#include "qmxlib/qt/qmx_excel_xlsx_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <map>

namespace QMXExcel {
namespace {

// The format objects belong to the workbook; one per distinct number format.
class FormatCache {
 public:
  explicit FormatCache(lxw_workbook* workbook) : workbook_(workbook) {}
  // Gives null for an empty code, which libxlsxwriter takes as its default format. Otherwise the
  // first call for a code creates the format object and later calls with the same code reuse it.
  lxw_format* For(const std::string& code) {
    if (code.empty()) return nullptr;
    auto it = formats_.find(code);
    if (it != formats_.end()) return it->second;
    lxw_format* format = workbook_add_format(workbook_);
    if (format) format_set_num_format(format, StoredNumberFormat(code).c_str());
    formats_.emplace(code, format);
    return format;
  }

 private:
  lxw_workbook* workbook_;
  std::map<std::string, lxw_format*> formats_;
};

// Takes one-based positions and passes zero-based ones to the library, so row 1, column 1 becomes
// (0, 0). The caller must have checked the range: row 0 would become 4294967295 in the unsigned
// row type.
lxw_error WriteCell(lxw_worksheet* ws, int row, int column, const Cell& cell, lxw_format* format) {
  lxw_row_t r = static_cast<lxw_row_t>(row - 1);
  lxw_col_t c = static_cast<lxw_col_t>(column - 1);
  switch (cell.kind) {
    case CellKind::kText:
    // An error code is stored as plain text, so it comes back as a string and not as an error
    // value.
    case CellKind::kError:
      return worksheet_write_string(ws, r, c, cell.text.c_str(), format);
    case CellKind::kNumber:
      return worksheet_write_number(ws, r, c, cell.number, format);
    case CellKind::kBoolean:
      return worksheet_write_boolean(ws, r, c, cell.number != 0, format);
    case CellKind::kEmpty:
      break;
  }
  // A blank cell is written only when it carries a format; otherwise there is nothing to store.
  return format ? worksheet_write_blank(ws, r, c, format) : LXW_NO_ERROR;
}

bool WriteSheet(lxw_worksheet* ws, const Sheet& sheet, FormatCache& formats) {
  for (const auto& [column, width] : sheet.columnWidths)
    if (worksheet_set_column(ws, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                             nullptr) != LXW_NO_ERROR)
      return false;
  for (const auto& [at, cell] : sheet.cells) {
    // Checked before WriteCell casts to unsigned types; one cell outside the sheet fails the whole
    // save.
    if (at.first < 1 || at.first > kMaxRows || at.second < 1 || at.second > kMaxColumns) return false;
    if (WriteCell(ws, at.first, at.second, cell, formats.For(cell.format)) != LXW_NO_ERROR) return false;
  }
  return true;
}

// Permission bits for the finished file, needed because mkstemp creates files readable by their
// owner only. An existing regular file passes on its mode plus owner write (0444 becomes 0644);
// otherwise a new file gets the usual default, 0644 with a umask of 022.
mode_t NewFileMode(const std::string& existing) {
  struct stat st;
  if (::stat(existing.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return (st.st_mode & 07777) | S_IWUSR;
  // The umask can be read only by setting it, so the old value is put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // The descriptor is closed even when fsync failed, and either failure counts.
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool WriteXlsx(const Workbook& book, const std::string& path) {
  try {
    if (book.sheets.empty()) return false;
    lxw_workbook_options options{};
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (!workbook) return false;
    FormatCache formats(workbook);
    bool ok = true;
    // A failure ends the loop but not the function, because the workbook must still reach
    // workbook_close to be freed.
    for (std::size_t i = 0; ok && i < book.sheets.size(); ++i) {
      const Sheet& sheet = book.sheets[i];
      // With a null name the library picks its own default sheet name.
      lxw_worksheet* ws = workbook_add_worksheet(workbook, sheet.name.empty() ? nullptr : sheet.name.c_str());
      ok = ws != nullptr && WriteSheet(ws, sheet, formats);
      if (ok && i == book.activeSheet) worksheet_activate(ws);
    }
    // workbook_close writes the file and frees the workbook in every case.
    lxw_error closed = workbook_close(workbook);
    return ok && closed == LXW_NO_ERROR;
  } catch (...) {
    return false;
  }
}

bool SaveXlsxAtomically(const Workbook& book, const std::string& path) {
  try {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::path target(path);
    // The link is resolved first, since rename would otherwise replace the link itself and leave
    // the file behind it unchanged.
    if (std::filesystem::is_symlink(target, ec)) {
      std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
      if (ec) return false;
      target = resolved;
    }
    if (std::filesystem::is_directory(target, ec)) return false;
    std::filesystem::path folder = target.parent_path();
    // The temporary name lies in the target's folder because rename is atomic only within one file
    // system: /data/a.xlsx gives /data/.a.xlsx.XXXXXX.
    std::string pattern = (folder.empty() ? std::string() : folder.string() + "/") + "." +
                          target.filename().string() + ".XXXXXX";
    // mkstemp puts the chosen name into the pattern and creates the file. Only the name is needed
    // afterwards, as the library opens the path itself.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    const std::string& temporary = pattern;
    // The order matters: content, mode and flush to disk must all succeed before the rename makes
    // the new file visible under the target's name.
    bool ok = WriteXlsx(book, temporary) && ::chmod(temporary.c_str(), NewFileMode(target.string())) == 0 &&
              SyncFile(temporary) && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace QMXExcel
