// Spreadsheet speed: writing and reading a 10,000-row parts list, and matching its names
// against a folder of part drawings as the import does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "integration/import_parts_rows.h"
#include "qmxlib/qt/qmx_excel_book.h"
#include "qmxlib/qt/qmx_excel_ctrl.h"
#include "qmxlib/qt/qmx_excel_sheet.h"

namespace {

constexpr int kRows = 10000;

std::filesystem::path& ScratchPath() {
  static std::filesystem::path path;
  return path;
}

void RemoveScratch() {
  std::error_code ec;
  if (!ScratchPath().empty()) std::filesystem::remove_all(ScratchPath(), ec);
}

std::string Scratch() {
  static const std::string folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("bench_sheet_" + std::to_string(getpid()));
    ScratchPath() = p;
    std::atexit(RemoveScratch);
    std::filesystem::create_directories(p / "parts");
    for (int i = 0; i < 1000; ++i) std::ofstream((p / "parts" / ("PART" + std::to_string(i) + ".DXF")).string());
    return p.string() + "/";
  }();
  return folder;
}

// The export's work: a new book, the header and 10,000 rows of name, amount and two scales,
// saved beside the target and renamed over it.
bool WriteParts(const std::string& path) {
  QMXExcelCtrl excel;
  QMXExcelBook book;
  QMXExcelSheet sheet;
  if (!excel.AddBook(book) || !book.GetSheet(1, sheet)) return false;
  sheet.SetName("Parts");
  const char* headers[] = {"Part name", "Amount", "X scale", "Y scale"};
  for (int c = 1; c <= 4; ++c) {
    sheet.SetColumnWidth(c, c == 1 ? 30 : 8);
    sheet.SetCellText(1, c, headers[c - 1]);
  }
  for (int r = 2; r <= kRows + 1; ++r) {
    sheet.SetCellText(r, 1, "part" + std::to_string(r));
    sheet.SetCellNumber(r, 2, r % 7 + 1);
    sheet.SetCellNumber(r, 3, 1);
    sheet.SetCellNumber(r, 4, 1);
  }
  return book.SaveAs(path) && excel.Quit();
}

const std::string& Workbook() {
  static const std::string path = [] {
    std::string p = Scratch() + "read.xlsx";
    WriteParts(p);
    return p;
  }();
  return path;
}

void BM_WriteWorkbook10000Rows(benchmark::State& state) {
  std::string path = Scratch() + "write.xlsx";
  for (auto _ : state)
    if (!WriteParts(path)) state.SkipWithError("save failed");
}
BENCHMARK(BM_WriteWorkbook10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import's reading: open, the active sheet, both cells of every row to the last used one.
void BM_ReadWorkbook10000Rows(benchmark::State& state) {
  const std::string& path = Workbook();
  for (auto _ : state) {
    QMXExcelCtrl excel;
    QMXExcelBook book;
    QMXExcelSheet sheet;
    if (!excel.OpenBook(path, book) || !excel.ActiveSheet(sheet)) state.SkipWithError("open failed");
    std::size_t bytes = 0;
    std::string name, amount;
    for (int r = 1, last = sheet.LastUsedRow(); r <= last; ++r) {
      sheet.GetCellText(r, 1, name);
      sheet.GetCellText(r, 2, amount);
      bytes += name.size() + amount.size();
    }
    benchmark::DoNotOptimize(bytes);
    excel.Quit();
  }
}
BENCHMARK(BM_ReadWorkbook10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Matching 10,000 names against a folder of 1,000 drawings named in capitals: most names miss
// the exact file and go through the case-insensitive look-up.
void BM_ImportRows10000Names(benchmark::State& state) {
  std::string folder = Scratch() + "parts";
  for (auto _ : state) {
    ImportPartRows rows;
    ImportParts::PartFileFinder finder;
    for (int i = 0; i < kRows; ++i) rows.Add(folder, "part" + std::to_string(i), "2", finder);
    benchmark::DoNotOptimize(rows.ExistingCount());
  }
}
BENCHMARK(BM_ImportRows10000Names)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
