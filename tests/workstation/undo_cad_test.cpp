// The window's undo and redo, the hand-off to the CAD program, the one open dialog, and the
// wheel anywhere in the window.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/qt/qmx_autocad_ctrl.h"
#include "qmxlib/qt/qmx_open_dialog_dxf.h"
#include "workstation/layout_view.h"
#include "workstation/part_preview_view.h"
#include "workstation/t_form_auto_nest.h"
#include "workstation/workstation_seams.h"

namespace {

using guitest::PrivateFolder;
using guitest::Pump;
using guitest::Sample;
namespace R = MessageBoxResult;


// What undo must bring back: every placed object's pose and flags, the rows as shown, the
// view, and `modified`.
struct Snapshot {
  // One line of text per placed object in layout order, so a changed order also counts as a
  // difference. Numbers keep nine significant digits, which hides smaller rounding differences.
  std::vector<std::string> poses;
  // The four captions and the name of the linked part, with "-" for no part. A row that looks
  // right but lost its link therefore still differs.
  std::vector<std::string> rows;
  double scale = 0, offsetX = 0, offsetY = 0;
  bool grid = false;
  bool modified = false;

  static Snapshot Of(const TFormAutoNest& w) {
    Snapshot s;
    for (const NestInsertSet* item : w.engine->layout) {
      const RealPointType p = item->EffectiveInsertionPoint();
      char buf[256];
      std::snprintf(buf, sizeof buf, "%s %.9g %.9g %.9g %.9g %.9g %d %d",
                    item->part ? item->part->name.c_str() : "-", p.x, p.y, item->angle,
                    item->scaleX, item->scaleY, item->layer, item->selected ? 1 : 0);
      s.poses.push_back(buf);
    }
    for (int i = 0; i < w.ListViewParts->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = w.ListViewParts->topLevelItem(i);
      // The item's user data is its index into partsRows, so the link is found without assuming
      // that both lists have the same order. at() throws if the index is stale.
      const int index = item->data(0, Qt::UserRole).toInt();
      const NestPart* linked = w.partsRows.at(static_cast<std::size_t>(index)).part;
      s.rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" +
                        item->text(3) + "|" + QString::fromStdString(linked ? linked->name : "-"))
                           .toStdString());
    }
    s.scale = w.layoutView->picture.Scale();
    s.offsetX = w.layoutView->picture.OffsetX();
    s.offsetY = w.layoutView->picture.OffsetY();
    s.grid = w.layoutView->picture.GridOn();
    s.modified = w.modified;
    return s;
  }
};

// Uses EXPECT and not ASSERT, so one failing step reports each part of the state that differs,
// labelled with `when`.
void ExpectSame(const Snapshot& a, const Snapshot& b, const char* when) {
  EXPECT_EQ(a.poses, b.poses) << when;
  EXPECT_EQ(a.rows, b.rows) << when;
  EXPECT_DOUBLE_EQ(a.scale, b.scale) << when;
  EXPECT_DOUBLE_EQ(a.offsetX, b.offsetX) << when;
  EXPECT_DOUBLE_EQ(a.offsetY, b.offsetY) << when;
  EXPECT_EQ(a.grid, b.grid) << when;
  EXPECT_EQ(a.modified, b.modified) << when;
}

// Gives each test a private folder, where the undo files go, and scripted answers in place of
// message boxes. Windows are locals of the tests, so they are destroyed before these members.
class UndoWindowTest : public ::testing::Test {
 protected:
  PrivateFolder privateFolder;
  guitest::ProgramFolder folder;
  ScriptedMessageResponder responder;

  // The open request is posted, so it takes effect only in the second Pump. A failed ASSERT leaves
  // just this helper; the calling test goes on.
  void OpenSample(TFormAutoNest& w) {
    w.show();
    Pump();
    PostWindowMessage(&w, WindowEvent::kOpenFile, Sample("nest/sample_nest.dxf"));
    Pump();
    ASSERT_TRUE(w.hasParts);
  }
  // The answers must be queued before close(), which may ask its questions before it returns.
  void CloseNow(TFormAutoNest& w) {
    responder.Answer({R::kOk, R::kOk});
    w.close();
  }
  // A hand move of every placed object, as the editing commands make it.
  static void MoveAll(TFormAutoNest& w, double dx) {
    // Everything stays selected after the move, so the recorded state includes the selection.
    // commitChange without undoWithParts records a state without parts.
    w.engine->SelectAll(true);
    w.updateSelection();
    ASSERT_TRUE(w.engine->MoveSelected(dx, 0));
    w.commitChange();
  }
};

TEST_F(UndoWindowTest, UndoThenRedoAfterAMoveBringsEverythingBack) {
  TFormAutoNest w;
  OpenSample(w);
  EXPECT_FALSE(w.SpeedButtonUndo->isEnabled());
  const Snapshot opened = Snapshot::Of(w);
  ASSERT_FALSE(opened.poses.empty());
  ASSERT_FALSE(opened.rows.empty());

  // A view change records nothing, but the next state keeps the view it was recorded with.
  w.SpeedButtonGrid->click();
  w.SpeedButtonScaleUp->click();
  MoveAll(w, 50);
  const Snapshot moved = Snapshot::Of(w);
  EXPECT_TRUE(moved.modified);
  EXPECT_TRUE(moved.grid);
  ASSERT_TRUE(w.SpeedButtonUndo->isEnabled());
  EXPECT_FALSE(w.SpeedButtonRedo->isEnabled());

  w.SpeedButtonUndo->click();
  // `opened` was taken before the grid and zoom clicks, so this also proves that undo takes the
  // view back, not only the poses.
  ExpectSame(Snapshot::Of(w), opened, "after undo");
  EXPECT_FALSE(w.SpeedButtonGrid->isChecked());
  EXPECT_EQ(w.selectedCount, 0);
  EXPECT_FALSE(w.SpeedButtonUndo->isEnabled());
  ASSERT_TRUE(w.SpeedButtonRedo->isEnabled());

  w.ActionRedo->trigger();
  ExpectSame(Snapshot::Of(w), moved, "after redo");
  EXPECT_TRUE(w.SpeedButtonGrid->isChecked());
  // The move was recorded with every object selected, and redo restores the count along with the
  // flags.
  EXPECT_EQ(w.selectedCount, static_cast<int>(moved.poses.size()));

  // A new change after an undo drops the redo state.
  w.ActionUndo->trigger();
  MoveAll(w, -20);
  EXPECT_FALSE(w.SpeedButtonRedo->isEnabled());
  CloseNow(w);
}

// The comma and the non-ASCII characters check that a name survives the undo record whole and
// still finds its part.
TEST_F(UndoWindowTest, RowWithCommaNameComesBackLinkedToItsPart) {
  TFormAutoNest w;
  OpenSample(w);
  const std::string name = "a,b 零件";
  NestPart* part = w.partsRows.at(0).part;
  ASSERT_NE(part, nullptr);
  part->name = name;
  QTreeWidgetItem* row = w.ListViewParts->topLevelItem(0);
  const int index = row->data(0, Qt::UserRole).toInt();
  // The top item's index need not be 0, so its row is pointed at the renamed part before the
  // captions are refreshed.
  w.partsRows.at(static_cast<std::size_t>(index)).part = part;
  w.setRowCaptionsFromParts();
  // Only the caption is edited here; the amount of 7 checked on the restored row at the end comes
  // from this text.
  row->setText(1, "7");
  // The parts have to be in this record, because the clearing below removes them and the undo must
  // bring them back.
  w.commitChange({.undoWithParts = true});
  const Snapshot named = Snapshot::Of(w);

  // Clear every part and row, as clearing the parts list does.
  w.recordUndo(true);
  w.engine->ClearLayout();
  w.partsLibrary->partCursor.Clear();
  w.partsRows.clear();
  w.fillPartsList({});
  w.commitChange({.undoWithParts = true});
  ASSERT_EQ(w.ListViewParts->topLevelItemCount(), 0);

  w.ActionUndo->trigger();  // the state just before the clearing: same content
  w.ActionUndo->trigger();  // the rename
  const Snapshot back = Snapshot::Of(w);
  EXPECT_EQ(back.rows, named.rows);
  EXPECT_EQ(back.poses, named.poses);
  ASSERT_GT(w.ListViewParts->topLevelItemCount(), 0);
  EXPECT_EQ(w.ListViewParts->topLevelItem(0)->text(0).toStdString(), name);
  EXPECT_EQ(w.ListViewParts->topLevelItem(0)->text(1).toStdString(), "7");
  // The row is looked up again and its part checked by name, since the clearing emptied the parts
  // library and the old pointer is not to be used.
  const PartsListRow& restored =
      w.partsRows.at(static_cast<std::size_t>(w.ListViewParts->topLevelItem(0)->data(0, Qt::UserRole).toInt()));
  ASSERT_NE(restored.part, nullptr);
  EXPECT_EQ(restored.part->name, name);
  EXPECT_EQ(restored.amount, 7);
  CloseNow(w);
}

// After the part of some placed objects is gone, an undo to a state without parts leaves
// them without a part; nothing that walks the layout may trip over them.
TEST_F(UndoWindowTest, ObjectsWithoutTheirPartAfterUndoBreakNothing) {
  TFormAutoNest w;
  OpenSample(w);
  MoveAll(w, 10);  // a state without parts
  NestPart* gone = w.partsRows.at(0).part;
  // Copied now because `gone` must not be read after RemovePart.
  const std::string goneName = gone->name;
  w.engine->RemovePart(false, w.partsLibrary->parts, 1, 1, gone);
  w.partsRows.at(0).part = nullptr;
  // Recorded with parts, so this state knows the part is missing, while the one before it holds
  // only poses and rows.
  w.commitChange({.undoWithParts = true});

  w.ActionUndo->trigger();
  // The undo brings the poses back but cannot bring back the removed part; without at least one
  // such object the steps below would test nothing.
  int unresolved = 0;
  for (const NestInsertSet* item : w.engine->layout) unresolved += item->part == nullptr;
  EXPECT_GT(unresolved, 0);
  EXPECT_EQ(w.partsRows.at(0).part, nullptr);  // relinked by caption: no such part any more

  w.ActionSelectAll->trigger();
  w.ActionToogleSelection->trigger();
  w.rebuildLayoutShapes();
  w.repaintLayout();
  w.refreshCommands();
  w.ListViewParts->setCurrentItem(w.ListViewParts->topLevelItem(0));
  // Objects without a part must be left out of the count and not produce a row with a null part.
  const PartsList counted = CountLayoutRows(w.engine->layout);
  for (const PartsListRow& row : counted) EXPECT_NE(row.part, nullptr);
  const std::string saved = privateFolder.dir.File("saved.dxf");
  EXPECT_TRUE(w.engine->WriteNestDrawing(w.partsLibrary->parts, saved));
  EXPECT_EQ(testfiles::ReadFile(saved).find(goneName), std::string::npos);

  // Redo and undo again over the same objects.
  w.ActionRedo->trigger();
  w.ActionUndo->trigger();
  CloseNow(w);
}

// The first window holds the plain file name, so the second gets the suffix 1. Destroying the
// second first shows that it leaves the other's file alone.
TEST_F(UndoWindowTest, TwoWindowsKeepTwoUndoFilesAndDeleteOnlyTheirOwn) {
  auto first = std::make_unique<TFormAutoNest>();
  auto second = std::make_unique<TFormAutoNest>();
  ASSERT_TRUE(first->undoManager->IsOpen());
  ASSERT_TRUE(second->undoManager->IsOpen());
  const std::string a = first->undoManager->FileName();
  const std::string b = second->undoManager->FileName();
  EXPECT_EQ(std::filesystem::path(a).filename(), "tarvin.$undo");
  EXPECT_EQ(std::filesystem::path(b).filename(), "tarvin.$undo1");
  EXPECT_EQ(std::filesystem::path(a).parent_path(),
            std::filesystem::path(privateFolder.dir.File("tarvin")));
  EXPECT_EQ(testfiles::ReadFile(a), "#ROOT\r\n");  // the empty start state
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_TRUE(std::filesystem::exists(a));
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(a));
}

// Puts a recording transport in place of the real one for each test and restores the previous one
// afterwards, so commands can be compared without a CAD program.
class CadWindowTest : public UndoWindowTest {
 protected:
  void SetUp() override { previous_ = SetAutoCADTransport(cad); }
  void TearDown() override { SetAutoCADTransport(previous_); }
  // Built with the fixture object, so it already exists when SetUp installs it.
  std::shared_ptr<RecordingAutoCADTransport> cad = std::make_shared<RecordingAutoCADTransport>();

 private:
  std::shared_ptr<AutoCADTransport> previous_;
};

TEST_F(CadWindowTest, OpenInCadSendsTheExactCommandAndRemovesTheDrawing) {
  TFormAutoNest w;
  OpenSample(w);
  // These two values become the upper limits corner "10000,3000.5" in the command; the half checks
  // that a fraction is kept and whole numbers get no decimals.
  w.engine->settings.Long = 10000;
  w.engine->settings.Width = 3000.5;
  w.resultUnsaved = true;
  ASSERT_TRUE(w.SpeedButtonOpenInAutoCAD->isEnabled());
  w.SpeedButtonOpenInAutoCAD->click();
  const std::string path = TFormAutoNest::CadDrawingPath();
  EXPECT_EQ(path, privateFolder.dir.File("tarvin/$nesting.dxf"));
  ASSERT_EQ(cad->commands.size(), 1u);
  // Both lines arrive as a single command string, each ended by a newline. The drawing's path is
  // inserted between quotes just as CadDrawingPath returns it.
  EXPECT_EQ(cad->commands[0],
            "(command \"erase\" \"all\" \"\") (command \"purge\" \"a\" \"*\" \"n\") "
            "(command \"_dxfin\" \"" + path + "\") (command \"zoom\" \"e\") "
            "(command \"viewres\" \"\" \"20000\") (command \"regen\")\n"
            "(command \"osnap\" \"none\" \"grid\" \"on\" \"limits\" \"0,0\" \"10000,3000.5\" "
            "\"regen\")\n");
  // The transport noted whether the file existed at the time of the command; by now it must be
  // gone.
  EXPECT_TRUE(cad->drawingExisted.at(0));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Handing the drawing over does not count as saving the result.
  EXPECT_TRUE(w.resultUnsaved);
  EXPECT_TRUE(responder.shown().empty());
  CloseNow(w);
}

TEST_F(CadWindowTest, ADrawingThatCannotBeReplacedAsksAndCannotBeWritten) {
  TFormAutoNest w;
  OpenSample(w);
  // A folder in the drawing's place: it cannot be deleted nor written.
  const std::string path = TFormAutoNest::CadDrawingPath();
  std::filesystem::create_directories(path + "/inside");
  // Cancel at message 18 stops before the write, so 40014 does not appear. With OK the write is
  // tried and fails, which shows 40014. Neither run may reach the transport.
  responder.Answer({R::kCancel});
  w.SpeedButtonOpenInAutoCAD->click();
  EXPECT_TRUE(responder.Showed(18));
  EXPECT_FALSE(responder.Showed(40014));
  // Forgets the first run's messages, otherwise its 18 would satisfy the check after the second
  // run.
  responder.Clear();
  responder.Answer({R::kOk});
  w.SpeedButtonOpenInAutoCAD->click();
  EXPECT_TRUE(responder.Showed(18));
  EXPECT_TRUE(responder.Showed(40014));
  EXPECT_TRUE(cad->commands.empty());
  EXPECT_TRUE(cad->calls.empty());
  std::filesystem::remove_all(path);
  CloseNow(w);
}

// Writing the drawing makes block names unique; the rows show the names written.
TEST_F(CadWindowTest, RowsTakeTheNamesTheWriteGave) {
  TFormAutoNest w;
  OpenSample(w);
  ASSERT_GE(w.partsRows.size(), 2u);
  const std::string clash = w.partsRows[0].part->name;
  w.partsRows[1].part->name = clash;  // two parts of one name
  w.SpeedButtonOpenInAutoCAD->click();
  // Captions are gathered after the write, so they can be compared with the names the parts have
  // now.
  std::vector<std::string> captions;
  for (int i = 0; i < w.ListViewParts->topLevelItemCount(); ++i)
    captions.push_back(w.ListViewParts->topLevelItem(i)->text(0).toStdString());
  for (const PartsListRow& row : w.partsRows) {
    const auto found = std::find(captions.begin(), captions.end(), row.part->name);
    EXPECT_NE(found, captions.end()) << row.part->name;
  }
  EXPECT_NE(w.partsRows[0].part->name, w.partsRows[1].part->name);
  // An undo to a state without parts after the write relinks every row by its caption.
  MoveAll(w, 5);
  // With two moves, the undo lands on the state of the first, which was itself recorded after the
  // renaming, so its captions match the new names.
  MoveAll(w, 5);
  w.ActionUndo->trigger();
  for (const PartsListRow& row : w.partsRows) EXPECT_NE(row.part, nullptr);
  CloseNow(w);
}

TEST_F(UndoWindowTest, OneOpenDialogServesEveryDxfChoice) {
  ResetFileChoosers();
  testfiles::TempDir dir;
  testfiles::WriteFile(dir.File("one.dxf"), "  0\nEOF\n");
  testfiles::WriteFile(dir.File("two.dxf"), "  0\nEOF\n");
  TFormAutoNest w;
  w.show();
  Pump();
  auto pick = [](const QStringList& names) {
    // The chooser blocks in the dialog's own event loop, so the action is queued beforehand and
    // runs once that loop starts. An empty list cancels the dialog.
    QTimer::singleShot(0, [names] {
      auto* dialog = qobject_cast<QMXOpenDialogDXF*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (names.isEmpty()) return dialog->reject();
      if (names.size() == 1) {
        dialog->selectFile(names[0]);
      } else {
        // Several files are entered as quoted names separated by spaces, the form Qt's own file
        // dialog reads from its name field.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText("\"" + names.join("\" \"") + "\"");
      }
      // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
      // dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    });
  };
  pick({QString::fromStdString(dir.File("one.dxf"))});
  EXPECT_EQ(WorkstationFileChoosers().openFile(&w, "Open", "套料图 (*.dxf)"), dir.File("one.dxf"));
  // The next choice starts in the folder of the last one, in the same dialog.
  pick({"one.dxf", "two.dxf"});
  // Bare names resolve only if the dialog still stands in `dir`. The parent is a button this time,
  // yet the same dialog must serve.
  const std::vector<std::string> both =
      WorkstationFileChoosers().openFiles(w.SpeedButtonOpen, "Add", "零件图 (*.dxf)");
  EXPECT_EQ(both, (std::vector<std::string>{dir.File("one.dxf"), dir.File("two.dxf")}));
  pick({});
  EXPECT_EQ(WorkstationFileChoosers().openFile(&w, "Import", "套料图 (*.dxf)"), "");
  // One dialog after three choices, though they differed in caption, parent and number of files.
  EXPECT_EQ(w.findChildren<QMXOpenDialogDXF*>().size(), 1);
  CloseNow(w);
}

TEST_F(UndoWindowTest, ActivatingTheWindowRedrawsTheLayout) {
  TFormAutoNest w;
  OpenSample(w);
  // A stray pixel in the backing image, as another window's leftovers would leave.
  QImage& image = const_cast<QImage&>(w.layoutView->Image());
  const QRgb clean = image.pixel(2, 2);
  // Flipping all colour bits guarantees a pixel that differs from the clean one, whatever its
  // colour.
  image.setPixel(2, 2, clean ^ 0xFFFFFFu);
  QEvent activate(QEvent::WindowActivate);
  // Sent directly, so the handler has finished on return and no window manager is needed to
  // activate the window.
  QApplication::sendEvent(&w, &activate);
  EXPECT_EQ(w.layoutView->Image().pixel(2, 2), clean);
  CloseNow(w);
}

TEST_F(UndoWindowTest, WheelOverTheWindowZoomsTheActiveView) {
  TFormAutoNest w;
  OpenSample(w);
  auto wheelOver = [](QWidget* widget, int delta) {
    const QPoint local(widget->width() / 2, widget->height() / 2);
    // An angle delta of 120 is one notch of a common wheel, positive for turning away from the
    // user, which zooms in here.
    QWheelEvent e(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
  };
  // Pane 2 sends the wheel to the layout, pane 1 to the part preview and pane 0 to neither. The
  // tool bar and status bar serve as targets because they lie outside both views.
  w.setActivePane(2);
  double scale = w.layoutView->picture.Scale();
  wheelOver(w.PanelToolBar, 120);
  EXPECT_GT(w.layoutView->picture.Scale(), scale);
  scale = w.layoutView->picture.Scale();
  wheelOver(w.StatusBar, -120);
  EXPECT_LT(w.layoutView->picture.Scale(), scale);

  w.setActivePane(1);
  scale = w.layoutView->picture.Scale();
  const double preview = w.partPreview->previewView.Scale();
  wheelOver(w.PanelToolBar, 120);
  EXPECT_GT(w.partPreview->previewView.Scale(), preview);
  // Compared exactly, since a view that is not active must not be touched at all.
  EXPECT_EQ(w.layoutView->picture.Scale(), scale);

  // With the parts list active the wheel is left to the widget under it.
  w.setActivePane(0);
  const double previewNow = w.partPreview->previewView.Scale();
  wheelOver(w.PanelToolBar, 120);
  EXPECT_EQ(w.partPreview->previewView.Scale(), previewNow);
  EXPECT_EQ(w.layoutView->picture.Scale(), scale);
  CloseNow(w);
}

}  // namespace
