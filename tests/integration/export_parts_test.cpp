// Parts-list export: the sheet layout read back by openpyxl, the questions and messages, and
// that an existing workbook survives every failed or cancelled export.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "../common/test_files.h"
#include "../qmxlib_qt/spreadsheet_oracle.h"
#include "integration/export_parts_list.h"
#include "integration_test_support.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"

namespace {

using integration_test::ScriptedResponder;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace oracle = spreadsheet_oracle;
namespace F = MessageBoxFlags;
namespace R = MessageBoxResult;

// Fields are name, amount, x scale and y scale, all as text. The bytes of the third name are the
// UTF-8 form of 中文零件, which the layout test expects back, and its amount -3 must stay negative.
const std::vector<ExportPartsRow> kThreeParts = {
    {"flange_d200", "2", "1", "1"},
    {"=1+1", "abc", "1.5", "x"},  // a formula-like name stays text; no numbers give 0
    {"\xE4\xB8\xAD\xE6\x96\x87\xE9\x9B\xB6\xE4\xBB\xB6", "-3", "0.5", "2"},
};

// directory_iterator gives entries in no fixed order, so they are sorted to compare with a fixed
// list. The tests use it to see that no temporary file stays beside the workbook.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    integration_test::EnsureApplication();
    // The lambda reads target when it is called, so a test may change the path after SetUp. An
    // empty path stands for a cancelled chooser.
    options.chooseFile = [this](QWidget*, const std::string& suggested) {
      suggestedPath = suggested;
      return target;
    };
    // Names a path without creating a file, so by default the export finds no old workbook and
    // skips the overwrite question.
    target = dir.File("parts.xlsx");
  }

  TempDir dir;
  std::string target, suggestedPath;
  ExportPartsOptions options;
};

TEST_F(ExportTest, SheetLayoutReadByOpenpyxl) {
  // The single box is the offer to open the saved workbook. Answering No keeps a spreadsheet
  // program from being started.
  ScriptedResponder responder({R::kNo});
  EXPECT_EQ(ExportPartsList(kThreeParts, "/plates/job 7.dxf", options), ExportParts::kSaved);
  // The suggestion drops both folder and extension: "/plates/job 7.dxf" becomes "job 7".
  EXPECT_EQ(suggestedPath, "job 7");
  ASSERT_EQ(responder.shown.size(), 1u);
  EXPECT_EQ(responder.shown[0].text, FormatMessage(40079, {target}));
  EXPECT_EQ(responder.shown[0].flags, F::kYesNo | F::kIconQuestion);

  QJsonObject dump = oracle::Dump(target);
  ASSERT_EQ(dump["sheets"].toArray().size(), 1);
  QJsonObject sheet = dump["sheets"].toArray()[0].toObject();
  EXPECT_EQ(sheet["name"].toString().toStdString(), LoadMessage(40073));
  EXPECT_EQ(sheet["dimension"].toString(), "A1:D4");  // three parts: rows 1 to 4
  const char* columns[] = {"A", "B", "C", "D"};
  // The width is floored first, so a fraction in the stored value does not matter.
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(std::floor(sheet["widths"].toObject()[columns[c]].toDouble()), ExportParts::kColumnWidths[c]) << c;

  // Indexes the cells by address. A cell is an array of address, type ("s" text, "n" number),
  // value and number format.
  std::map<QString, QJsonArray> cells;
  for (const QJsonValue& v : sheet["cells"].toArray()) cells[v.toArray()[0].toString()] = v.toArray();
  for (int c = 0; c < 4; ++c) {
    QJsonArray header = cells[QString(columns[c]) + "1"];
    EXPECT_EQ(header[1].toString(), "s");
    // The four headings are consecutive messages, 40074 for column A up to 40077 for column D.
    EXPECT_EQ(header[2].toString().toStdString(), LoadMessage(40074 + c));
    EXPECT_EQ(header[3].toString(), "@");
  }
  struct Row {
    QString name;
    double amount, scaleX, scaleY;
  };
  // The values kThreeParts must turn into: "abc" and "x" give 0, while "=1+1" comes back as the
  // same text and not as a formula result.
  const Row rows[] = {{"flange_d200", 2, 1, 1}, {"=1+1", 0, 1.5, 0}, {QString::fromUtf8("中文零件"), -3, 0.5, 2}};
  for (int r = 0; r < 3; ++r) {
    // Sheet row 1 holds the headings, so part r lies in row r + 2.
    QString n = QString::number(r + 2);
    EXPECT_EQ(cells["A" + n][1].toString(), "s") << r;
    EXPECT_EQ(cells["A" + n][2].toString(), rows[r].name) << r;
    EXPECT_EQ(cells["A" + n][3].toString(), "@") << r;
    const double values[] = {rows[r].amount, rows[r].scaleX, rows[r].scaleY};
    for (int c = 1; c < 4; ++c) {
      // Columns B to D hold the numbers, hence values[c - 1] for column c.
      QJsonArray cell = cells[QString(columns[c]) + n];
      EXPECT_EQ(cell[1].toString(), "n") << r << c;
      EXPECT_EQ(cell[2].toDouble(), values[c - 1]) << r << c;
      EXPECT_EQ(cell[3].toString(), "0.00_ ") << r << c;  // 2 shows as "2.00 "
    }
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"parts.xlsx"});
}

TEST_F(ExportTest, ExistingFileIsReplacedOnlyAfterOk) {
  // The marker text shows whether the file was touched. It is also made read-only, which must not
  // stop the confirmed replacement below.
  WriteFile(target, "old");
  ::chmod(target.c_str(), 0444);
  {
    ScriptedResponder responder({R::kCancel});
    EXPECT_EQ(ExportPartsList(kThreeParts, "", options), ExportParts::kCancelled);
    ASSERT_EQ(responder.shown.size(), 1u);
    EXPECT_EQ(responder.shown[0].text, FormatMessage(18, {target}));
    EXPECT_EQ(responder.shown[0].flags, F::kOkCancel | F::kIconQuestion);
    EXPECT_EQ(ReadFile(target), "old");
  }
  {
    // Two boxes are answered here: OK to replacing the file, then No to opening the result.
    ScriptedResponder responder({R::kOk, R::kNo});
    EXPECT_EQ(ExportPartsList(kThreeParts, "", options), ExportParts::kSaved);
    ASSERT_EQ(responder.shown.size(), 2u);
    EXPECT_EQ(responder.shown[1].text, FormatMessage(40079, {target}));
  }
  EXPECT_EQ(oracle::Dump(target)["sheets"].toArray()[0].toObject()["dimension"].toString(), "A1:D4");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"parts.xlsx"});
}

// Limits the size of files this process may write, so that writes fail even for root.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so an instance should live no longer than the write
  // that has to fail.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit fails
    // with an error the export can report.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Lowers the soft limit and leaves the hard one, so the destructor can raise it again without
    // privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Lifts the limit before the signal handling is restored; the other way round, a write in
  // between could end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(ExportTest, FailedSaveKeepsTheOldWorkbook) {
  WriteFile(target, "old workbook");
  // Answers the overwrite question. The error box that follows is beyond the script and gets its
  // default button.
  ScriptedResponder responder({R::kOk});
  {
    // 64 bytes are too few for a workbook, so saving breaks off. The old file was written before
    // the limit applied.
    FileSizeLimit limit(64);
    EXPECT_EQ(ExportPartsList(kThreeParts, "", options), ExportParts::kFailed);
  }
  ASSERT_EQ(responder.shown.size(), 2u);
  EXPECT_EQ(responder.shown[1].text, FormatMessage(40080, {target}));
  EXPECT_EQ(responder.shown[1].flags, F::kOk | F::kIconError);
  EXPECT_EQ(ReadFile(target), "old workbook");
  // The partly written output must be gone as well.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"parts.xlsx"});
}

TEST_F(ExportTest, TargetThatIsNoFileCannotBeReplaced) {
  // A folder with the name of the target: the overwrite question still appears, but after OK the
  // export warns with 40078 instead of the save error 40080.
  std::filesystem::create_directory(target);
  ScriptedResponder responder({R::kOk});
  EXPECT_EQ(ExportPartsList(kThreeParts, "", options), ExportParts::kFailed);
  ASSERT_EQ(responder.shown.size(), 2u);
  EXPECT_EQ(responder.shown[1].text, FormatMessage(40078, {target}));
  EXPECT_EQ(responder.shown[1].flags, F::kOk | F::kIconWarning);
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(ExportTest, CancelledChooserDoesNothing) {
  target.clear();
  ScriptedResponder responder;
  EXPECT_EQ(ExportPartsList(kThreeParts, "nest.dxf", options), ExportParts::kCancelled);
  // The suggestion is filled in although nothing is exported, which proves that the chooser was
  // reached.
  EXPECT_EQ(suggestedPath, "nest");
  EXPECT_TRUE(responder.shown.empty());
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST_F(ExportTest, YesOpensTheSavedWorkbookInTheSpreadsheetProgram) {
  std::string out = dir.File("opened.txt");
  std::string opener = dir.File("opener");
  // The script writes one line per argument to a ".part" file and then renames it, so the output
  // file appears only once it is complete.
  WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part'\nmv '" + out + ".part' '" + out + "'\n");
  ::chmod(opener.c_str(), 0755);
  SetDocumentOpener(opener);
  ScriptedResponder responder({R::kYes});
  EXPECT_EQ(ExportPartsList({{"p", "1", "1", "1"}}, "", options), ExportParts::kSaved);
  // The opener runs as a process of its own, so its output is awaited for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The opener setting outlives the test and is reset here, before the script's folder goes away.
  SetDocumentOpener("");
  // One line means the opener got exactly one argument, the full path.
  EXPECT_EQ(ReadFile(out), target + "\n");
}

TEST(ExportPartsRules, AmountsScalesAndTheActionRule) {
  // Blanks around a number are accepted, but a fraction is not cut to an integer: "2.5" gives 0.
  // So does 99999999999, which does not fit an int.
  const std::pair<const char*, int> amounts[] = {{"3", 3}, {" 4 ", 4}, {"-2", -2}, {"", 0}, {"x", 0}, {"2.5", 0},
                                                 {"99999999999", 0}};
  for (auto [text, value] : amounts) EXPECT_EQ(ExportParts::AmountOf(text), value) << text;
  // Scales use a decimal point, so "1,5" gives 0 and not 1, and "nan" is turned into 0 too.
  const std::pair<const char*, double> scales[] = {{"1", 1}, {"0.5", 0.5}, {"1e3", 1000}, {"x", 0}, {"", 0},
                                                   {"nan", 0}, {"1,5", 0}};
  for (auto [text, value] : scales) EXPECT_EQ(ExportParts::ScaleOf(text), value) << text;
  EXPECT_TRUE(ExportParts::ExportEnabled(false, 1));
  EXPECT_FALSE(ExportParts::ExportEnabled(true, 1));
  EXPECT_FALSE(ExportParts::ExportEnabled(false, 0));
}

}  // namespace
