// QMXOpenDialogDXF with fixture files: the labels and their formats, the picture, one read per
// unchanged file, FIFOs and oversized files left unread, the first of several files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <string>

#include "../common/test_files.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qt/qmx_open_dialog_dxf.h"

namespace {

// Creates the application object on the first call; later calls find it through instance() and do
// nothing. The argument variables are static because QApplication keeps using argc and argv for as
// long as it lives.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "qmxlib_qt_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Builds one entity as pairs of group code and value lines: 8 is the layer, 10/20 the start point,
// 11/21 the end point. std::to_string writes six decimals, so 120.5 becomes 120.500000.
std::string LineRecord(double x1, double y1, double x2, double y2) {
  auto n = [](double v) { return std::to_string(v); };
  return "  0\nLINE\n  8\n0\n 10\n" + n(x1) + "\n 20\n" + n(y1) + "\n 11\n" + n(x2) + "\n 21\n" +
         n(y2) + "\n";
}

// A drawing of one w x h rectangle with its lower-left corner at (x, y).
std::string RectangleDrawing(double x, double y, double w, double h) {
  // The four sides run round the outline, each starting where the one before ended: bottom, right,
  // top, left.
  return "  0\nSECTION\n  2\nENTITIES\n" + LineRecord(x, y, x + w, y) +
         LineRecord(x + w, y, x + w, y + h) + LineRecord(x + w, y + h, x, y + h) +
         LineRecord(x, y + h, x, y) + "  0\nENDSEC\n  0\nEOF\n";
}

// Moves the file's modification time into the past, so a test can change it by whole seconds
// without waiting for the clock.
void SetTimes(const std::string& path, std::int64_t secondsAgo) {
  namespace fs = std::filesystem;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Owns the folder, the dialog and the message counter of one test. The destructor body deletes the
// dialog before the members go, so the message handler and the folder outlive it.
struct DialogFixture {
  testfiles::TempDir dir{"open_dialog"};
  QMXOpenDialogDXF* dialog = nullptr;
  int messages = 0;
  // Counts the message and answers 1 at once, so no box waits for a user. The handler is in place
  // before the constructor body creates the dialog.
  ScopedMessageHandler noBoxes{[this](const std::string&, const std::string&, unsigned) {
    ++messages;
    return 1;
  }};

  DialogFixture() {
    // Must come before the dialog: Qt widgets cannot be created without a QApplication.
    EnsureApp();
    dialog = new QMXOpenDialogDXF;
    dialog->setDirectory(QString::fromStdString(dir.path()));
  }
  ~DialogFixture() { delete dialog; }
  // Returns the full path, ready for Select(). Writing to a name again replaces its content, which
  // the junk.dxf cases rely on.
  std::string Write(const std::string& name, const std::string& bytes) {
    testfiles::WriteFile(dir.File(name), bytes);
    return dir.File(name);
  }
  // Calls the dialog's handler directly, so the labels can be checked as soon as it returns,
  // without the file list taking part.
  void Select(const std::string& path) { dialog->SelectionChanged(QString::fromStdString(path)); }
};

TEST(OpenDialog, LabelsPictureAndSizeFormat) {
  DialogFixture f;
  const std::string path = f.Write("plate.dxf", RectangleDrawing(10, 20, 120.5, 80));
  f.dialog->resize(900, 500);
  f.dialog->show();
  // Runs the event loop briefly so the shown dialog can handle its pending events before the
  // picture is measured.
  QTest::qWait(10);
  EXPECT_EQ(f.dialog->titlePanel->text().isEmpty(), false);
  f.Select(path);
  EXPECT_EQ(f.dialog->sizePanel->text(), "120.50 * 80.00 (mm)");
  const auto bytes = std::filesystem::file_size(path);
  EXPECT_EQ(f.dialog->filePanel->text(),
            QString("plate.dxf [%1 KB]").arg((bytes + 1023) / 1024));
  EXPECT_EQ(f.dialog->filePanel->toolTip(), f.dialog->filePanel->text());
  // Checks the form alone, such as 2024-01-31 09:05, because the file's time differs with each
  // run.
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")
                  .match(f.dialog->timePanel->text())
                  .hasMatch())
      << f.dialog->timePanel->text().toStdString();
  // The rectangle fills the picture up to the margin.
  f.dialog->previewBox->Render();
  const QImage img = f.dialog->previewBox->Image();
  int lit = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0) ++lit;
  // Counts pixels that are not black, ignoring alpha. One horizontal line could light at most one
  // image width, so more than that is needed to pass.
  EXPECT_GT(lit, img.width());
  // Fitted with a margin: the whole rectangle inside the picture, touching neither edge.
  const QPointF lower = f.dialog->view.view.ToPixel(10, 20);
  // The opposite corner is 10 + 120.5 and 20 + 80. Pixel y grows downwards, so the lower corner is
  // checked against the height and the upper one against 3.
  const QPointF upper = f.dialog->view.view.ToPixel(130.5, 100);
  EXPECT_GE(lower.x(), 3);
  EXPECT_LE(lower.y(), f.dialog->previewBox->height() - 3);
  EXPECT_LE(upper.x(), f.dialog->previewBox->width() - 3);
  EXPECT_GE(upper.y(), 3);
  EXPECT_EQ(f.messages, 0);
}

TEST(OpenDialog, KilobytesRoundUpAndUnreadableFilesGiveAnEmptyPreview) {
  DialogFixture f;
  // Loads a valid drawing first, so that an empty output later comes from the junk file and not
  // from the initial state.
  f.Select(f.Write("good.dxf", RectangleDrawing(0, 0, 50, 50)));
  ASSERT_FALSE(f.dialog->reader.output->IsEmpty());
  struct Case {
    std::size_t size;
    const char* label;
  } cases[] = {{1, "junk.dxf [1 KB]"}, {2048, "junk.dxf [2 KB]"}, {2049, "junk.dxf [3 KB]"}};
  // The label rounds up with (size + 1023) / 1024: 2048 gives 3071 / 1024 = 2, and 2049 gives 3072
  // / 1024 = 3.
  for (const Case& c : cases) {
    f.Select(f.Write("junk.dxf", std::string(c.size, 'x')));
    EXPECT_EQ(f.dialog->filePanel->text().toStdString(), c.label);
    EXPECT_TRUE(f.dialog->reader.output->IsEmpty()) << c.size;
    EXPECT_EQ(f.dialog->sizePanel->text(), "0.00 * 0.00 (mm)");
  }
  // A file that does not exist keeps the last picture and shows no size.
  f.Select(f.dir.File("gone.dxf"));
  EXPECT_EQ(f.dialog->filePanel->text(), "gone.dxf");
  EXPECT_EQ(f.dialog->timePanel->text(), "");
  EXPECT_EQ(f.messages, 0);
}

TEST(OpenDialog, UnchangedFileIsReadOnce) {
  DialogFixture f;
  const std::string a = f.Write("a.dxf", RectangleDrawing(0, 0, 10, 10));
  const std::string b = f.Write("b.dxf", RectangleDrawing(0, 0, 20, 10));
  // Starts the file at 100 seconds old, so that setting it to 50 in a later step is a clear
  // change.
  SetTimes(a, 100);
  struct Step {
    const char* what;
    // Runs just before the selection of the same step.
    std::function<void()> action;
    const std::string* select;
    int reads;  // total after the step
  } steps[] = {
      {"first selection", [] {}, &a, 1},
      {"same file again", [] {}, &a, 1},
      {"touched", [&] { SetTimes(a, 50); }, &a, 2},
      {"unchanged again", [] {}, &a, 2},
      {"same time, other size",
       [&] {
         // Heights 10 and 12 are written with the same number of digits, so the new rectangle
         // alone would leave the size as it was; the three extra bytes at the end change it.
         testfiles::WriteFile(a, RectangleDrawing(0, 0, 10, 12) + "  \n");
         SetTimes(a, 50);
       },
       &a, 3},
      {"another file", [] {}, &b, 4},
      {"back to the first", [] {}, &a, 5},
  };
  // The steps build on each other and the counts add up. Returning to the first file costs a fifth
  // read although it has not changed, since the dialog remembers just the file it read last.
  for (const Step& s : steps) {
    s.action();
    f.Select(*s.select);
    EXPECT_EQ(f.dialog->previewReads, s.reads) << s.what;
  }
  EXPECT_EQ(f.dialog->sizePanel->text(), "10.00 * 12.00 (mm)");
}

TEST(OpenDialog, FifoAndOversizedFilesAreNotRead) {
  DialogFixture f;
  f.Select(f.Write("good.dxf", RectangleDrawing(0, 0, 50, 50)));
  // The baseline for the counts below, which are relative to it.
  const int reads = f.dialog->previewReads;
  const std::string fifo = f.dir.File("pipe.dxf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  f.Select(fifo);  // would block for ever if the file were opened
  EXPECT_EQ(f.dialog->previewReads, reads);
  EXPECT_EQ(f.dialog->filePanel->text(), "pipe.dxf [0 KB]");
  EXPECT_TRUE(f.dialog->reader.output->IsEmpty());
  EXPECT_EQ(f.dialog->sizePanel->text(), "");

  // A sparse file above the limit: labels only.
  const std::string big = f.dir.File("big.dxf");
  testfiles::WriteFile(big, "");
  // Extends the empty file to one byte over the limit without writing that much data.
  std::filesystem::resize_file(big, QMXOpenDialogDXF::kPreviewSizeLimit + 1);
  // Selecting the good file again costs the one extra read expected below and fills the output, so
  // its being empty afterwards is due to the big file.
  f.Select(f.dir.File("good.dxf"));
  f.Select(big);
  EXPECT_EQ(f.dialog->previewReads, reads + 1);
  EXPECT_EQ(f.dialog->filePanel->text(),
            QString("big.dxf [%1 KB]").arg(QMXOpenDialogDXF::kPreviewSizeLimit / 1024 + 1));
  EXPECT_TRUE(f.dialog->reader.output->IsEmpty());
  EXPECT_FALSE(f.dialog->timePanel->text().isEmpty());
}

TEST(OpenDialog, FirstOfSeveralSelectedFiles) {
  DialogFixture f;
  f.Write("one.dxf", RectangleDrawing(0, 0, 30, 10));
  f.Write("two.dxf", RectangleDrawing(0, 0, 60, 10));
  const QString folder = QString::fromStdString(f.dir.path());
  struct Case {
    const char* field;
    bool multiple;
    const char* expected;  // in the folder
  } cases[] = {
      {"\"one.dxf\" \"two.dxf\"", true, "one.dxf"},
      {"\"two.dxf\" \"one.dxf\"", true, "two.dxf"},
      {"\"none.dxf\" \"one.dxf\"", true, "\"none.dxf\" \"one.dxf\""},
      {"one.dxf", true, "one.dxf"},
      {"\"one.dxf\" \"two.dxf\"", false, "\"one.dxf\" \"two.dxf\""},
  };
  // If the first quoted name does not exist, or several files are not allowed, the whole text
  // counts as one file name, quotes included.
  for (const Case& c : cases)
    EXPECT_EQ(QMXOpenDialogDXF::PreviewFile(c.field, folder, c.multiple),
              QDir(folder).filePath(c.expected))
        << c.field;

  // Through the dialog's own file-name field: two files selected, the first previewed.
  f.dialog->setFileMode(QFileDialog::ExistingFiles);
  f.dialog->show();
  // The object name Qt gives the field inside its own, non-native file dialog.
  auto* edit = f.dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText("\"two.dxf\" \"one.dxf\"");
  // Setting the text is enough to trigger the preview. A width of 60 belongs to two.dxf, so the
  // typed order decides, not the alphabet.
  EXPECT_EQ(f.dialog->sizePanel->text(), "60.00 * 10.00 (mm)");
  EXPECT_EQ(f.dialog->filePanel->text().left(7), "two.dxf");
}

TEST(OpenDialog, ClickingInTheFileListUpdatesThePreview) {
  DialogFixture f;
  f.Write("one.dxf", RectangleDrawing(0, 0, 30, 10));
  f.dialog->resize(900, 500);
  f.dialog->show();
  auto* list = f.dialog->findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  // The dialog's file model fills in the background.
  QModelIndex index;
  // Polls for up to five seconds while events are processed, until the row for one.dxf turns up
  // under the list's root.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r) {
          const QModelIndex i = list->model()->index(r, 0, root);
          if (i.data().toString() == "one.dxf") index = i;
        }
        return index.isValid();
      },
      5000));
  ASSERT_TRUE(index.isValid());
  // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to the
  // list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
  EXPECT_EQ(f.dialog->sizePanel->text(), "30.00 * 10.00 (mm)");
  EXPECT_EQ(f.dialog->filePanel->text().left(7), "one.dxf");
}

}  // namespace
