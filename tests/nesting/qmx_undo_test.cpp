// The undo file: its bytes, its names, recording, truncation and restoring.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../common/test_files.h"
#include "geometry/line.h"
#include "nesting/qmx_undo.h"
#include "test_parts.h"

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

namespace {

// A parts library and a layout as the window holds them.
struct Scene {
  List<NestPart*> parts;
  ListIteror<NestPart*> partCursor{parts};
  List<NestInsertSet*> layout;
  ListIteror<NestInsertSet*> layoutCursor{layout};

  NestPart* AddPart(const std::string& name, double side) {
    auto* part = new NestPart;
    part->name = name;
    part->AddShape(test_parts::NewLine(0, 0, side, 0, 0));
    part->AddShape(test_parts::NewLine(side, 0, side, side, 2));
    parts.Append(part);
    return part;
  }
  // Puts the position in basePoint and leaves the offset alone. Tests then move the object through
  // offsetX, and the effective point is the sum of both, as in 10 + 1.5 = 11.5.
  NestInsertSet* Place(NestPart* part, double x, double y, double angle = 0) {
    auto* item = new NestInsertSet(part);
    item->basePoint = RealPointType(x, y);
    item->angle = angle;
    layout.Append(item);
    return item;
  }
  // The history gets pointers to this scene's cursors and its callback captures the scene, so the
  // scene must outlive the returned object. Tests declare the scene first, which makes the history
  // go first at the end of the test.
  std::unique_ptr<QMXUndo> Undo(const std::string& folder, const std::string& program = "/opt/tarvin/bin/tarvin") {
    auto undo = std::make_unique<QMXUndo>(this, program, folder, nullptr, &partCursor, &layoutCursor);
    // A null extra means that the restored state carries no rows; the marker keeps that apart from
    // rows that are present but empty.
    undo->restoreCallback = [this](void*, const std::string* extra) {
      ++restores;
      lastExtra = extra ? *extra : std::string("<none>");
    };
    return undo;
  }
  // One line per placed object: part name (or "-"), pose, layer, selected.
  std::string LayoutSummary() const {
    // Uses the effective insertion point, not basePoint and offset apart, because a state stores
    // their sum: an object saved at 0 with offset 25 may come back at 25 with no offset and still
    // count as equal.
    std::string s;
    for (const NestInsertSet* item : layout) {
      const RealPointType p = item->EffectiveInsertionPoint();
      s += (item->part ? item->part->name : std::string("-")) + "@" + std::to_string(p.x) + "," +
           std::to_string(p.y) + " a" + std::to_string(item->angle) + " s" +
           std::to_string(item->scaleX) + "/" + std::to_string(item->scaleY) + " L" +
           std::to_string(item->layer) + (item->selected ? " sel" : "") + ";";
    }
    return s;
  }
  int restores = 0;
  std::string lastExtra;
};

UndoViewState View(double scale) {
  UndoViewState v;
  v.scale = scale;
  v.offsetX = 3;
  v.offsetY = -4;
  v.extentMinX = -1;
  v.extentMaxX = 100;
  v.extentMaxY = 50;
  v.gridOn = true;
  return v;
}

TEST(QMXUndoFile, StateBytesWithPartsAndRows) {
  TempDir dir;
  Scene scene;
  NestPart* part = scene.AddPart("P", 10);
  part->basePoint = RealPointType(0, 5);
  NestInsertSet* item = scene.Place(part, 10, 20, 90);
  item->offsetX = 1.5;
  item->layer = 1;
  item->selected = true;
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  const std::string rows = "P,1,1,1\r\n";
  // The two flags are the modified mark, then whether the library goes into the state with the
  // rows.
  ASSERT_TRUE(undo->Record(View(1), false, true, &rows));
  // Zeros are written as empty fields, names and rows as hex, so 50 is P. The object line has 11.5
  // from 10 + 1.5, then 20, both scales and the angle 90. A shape line holds the start point and
  // the step to the end: the side from (10, 0) to (10, 10) gives 10 and empty, then empty and 10.
  const std::string expected =
      "#EXTDATA=502C312C312C310D0A\r\n"
      "#ROOT\r\n"
      "5,1,1,11.5,20,1,1,90,50\r\n"
      "#BLOCK,,5,50\r\n"
      "2,,,,,10,\r\n"
      "2,2,,10,,,10\r\n";
  EXPECT_EQ(ReadFile(undo->FileName()), expected);

  // Without parts: the layout only, appended after the first state.
  ASSERT_TRUE(undo->Record(View(1), true, false, &rows));
  // The rows passed along are not written, as they go into the file only together with the parts.
  EXPECT_EQ(ReadFile(undo->FileName()), expected + "#ROOT\r\n5,1,1,11.5,20,1,1,90,50\r\n");
  EXPECT_EQ(undo->Items()[1].offset, static_cast<std::int64_t>(expected.size()));
}

TEST(QMXUndoFile, EmptyLayoutIsJustRoot) {
  TempDir dir;
  Scene scene;
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  ASSERT_TRUE(undo->Record(View(1), false, false, nullptr));
  EXPECT_EQ(ReadFile(undo->FileName()), "#ROOT\r\n");
}

TEST(QMXUndoFile, NamesFollowTheProgramAndCopiesTakeTheNextNumber) {
  TempDir dir;
  Scene a, b, c;
  // The extension of the program's file name gives way to .$undo, so tarvin.bin yields
  // tarvin.$undo. A second open history in the same folder gets a 1 appended.
  auto first = a.Undo(dir.path(), "/usr/bin/tarvin.bin");
  auto second = b.Undo(dir.path(), "/usr/bin/tarvin.bin");
  ASSERT_TRUE(first->Open());
  ASSERT_TRUE(second->Open());
  EXPECT_EQ(first->FileName(), dir.File("tarvin.$undo"));
  EXPECT_EQ(second->FileName(), dir.File("tarvin.$undo1"));
  ASSERT_TRUE(first->Record(View(1), false, false, nullptr));

  // The second copy going away removes only its own file; the first one's stays intact.
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.File("tarvin.$undo1")));
  EXPECT_EQ(ReadFile(dir.File("tarvin.$undo")), "#ROOT\r\n");

  // A third copy takes the freed number, never the file in use.
  auto third = c.Undo(dir.path(), "/usr/bin/tarvin.bin");
  ASSERT_TRUE(third->Open());
  EXPECT_EQ(third->FileName(), dir.File("tarvin.$undo1"));
  EXPECT_EQ(ReadFile(dir.File("tarvin.$undo")), "#ROOT\r\n");
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(dir.File("tarvin.$undo")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("tarvin.$undo1")));
}

TEST(QMXUndoFile, LeftOverFileOfAStoppedCopyIsTakenOver) {
  TempDir dir;
  // No history has this file open, so its existence alone must not push the name on to number 1;
  // opening takes the name and empties the file.
  WriteFile(dir.File("tarvin.$undo"), "old bytes of a copy that crashed");
  Scene scene;
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  EXPECT_EQ(undo->FileName(), dir.File("tarvin.$undo"));
  EXPECT_EQ(ReadFile(undo->FileName()), "");
}

TEST(QMXUndoFile, NoFolderMeansNoHistory) {
  TempDir dir;
  Scene scene;
  // The folder does not exist, so opening fails; later calls then have to return false and carry
  // on without a file.
  auto undo = scene.Undo(dir.File("missing/"));
  EXPECT_FALSE(undo->Open());
  EXPECT_FALSE(undo->Record(View(1), false, false, nullptr));
  EXPECT_FALSE(undo->CanUndo());
  EXPECT_FALSE(undo->CanRedo());
}

TEST(QMXUndoHistory, UndoRedoRestoreLayoutViewAndModified) {
  TempDir dir;
  Scene scene;
  NestPart* part = scene.AddPart("P", 10);
  NestInsertSet* item = scene.Place(part, 0, 0);
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  const std::string rows = "P,1,1,1\r\n";
  ASSERT_TRUE(undo->Record(View(1), false, true, &rows));
  const std::string before = scene.LayoutSummary();
  item->offsetX = 25;
  item->angle = 30;
  item->selected = true;
  ASSERT_TRUE(undo->Record(View(2), true, false, nullptr));
  const std::string after = scene.LayoutSummary();

  UndoViewState view;
  bool modified = true;
  // Goes from the second state to the first, which was recorded as unmodified and with rows; view,
  // modified and the callback's text all have to come from it.
  ASSERT_TRUE(undo->Undo(view, &modified));
  EXPECT_EQ(scene.LayoutSummary(), before);
  EXPECT_FALSE(modified);
  EXPECT_EQ(view.scale, 1);
  EXPECT_EQ(view.offsetY, -4);
  EXPECT_EQ(view.extentMaxX, 100);
  EXPECT_TRUE(view.gridOn);
  EXPECT_EQ(scene.lastExtra, rows);
  EXPECT_EQ(scene.parts.Count(), 1u);
  // The library was restored too, so the object has to point into the restored list and not at a
  // part from before.
  EXPECT_EQ(scene.layout.First()->part, scene.parts.First());
  EXPECT_FALSE(undo->CanUndo());
  EXPECT_TRUE(undo->CanRedo());

  ASSERT_TRUE(undo->Redo(view, &modified));
  EXPECT_EQ(scene.LayoutSummary(), after);
  EXPECT_TRUE(modified);
  EXPECT_EQ(view.scale, 2);
  EXPECT_EQ(scene.lastExtra, "<none>");
  EXPECT_EQ(scene.restores, 2);
  EXPECT_FALSE(undo->Redo(view, &modified));
}

TEST(QMXUndoHistory, NewRecordAfterUndoDropsRedoStatesAndTheirBytes) {
  TempDir dir;
  Scene scene;
  NestInsertSet* item = scene.Place(scene.AddPart("P", 10), 0, 0);
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  ASSERT_TRUE(undo->Record(View(1), false, false, nullptr));
  item->offsetX = 123456.25;  // a longer state than the next one
  ASSERT_TRUE(undo->Record(View(1), true, false, nullptr));
  const std::int64_t sizeAfterMove = undo->FileSize();
  UndoViewState view;
  ASSERT_TRUE(undo->Undo(view, nullptr));
  // Taken from the list again because the undo has replaced the layout's objects; the pointer item
  // is not to be used past that point.
  scene.layout.First()->offsetX = 1;
  ASSERT_TRUE(undo->Record(View(1), true, false, nullptr));
  EXPECT_FALSE(undo->CanRedo());
  EXPECT_EQ(undo->Count(), 2);
  // The new state takes the place of the dropped one and is shorter, as it holds 1 instead of
  // 123456.25. Writing over the old bytes without cutting the file would leave their tail behind.
  EXPECT_LT(undo->FileSize(), sizeAfterMove);
  EXPECT_EQ(static_cast<std::int64_t>(ReadFile(undo->FileName()).size()), undo->FileSize());
  ASSERT_TRUE(undo->Undo(view, nullptr));
  EXPECT_EQ(scene.layout.First()->offsetX, 0);
  EXPECT_EQ(scene.layout.First()->basePoint.x, 0);
}

TEST(QMXUndoHistory, ResetForgetsEverything) {
  TempDir dir;
  Scene scene;
  scene.Place(scene.AddPart("P", 10), 0, 0);
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  undo->Record(View(1), false, false, nullptr);
  undo->Record(View(1), false, false, nullptr);
  undo->Reset();
  EXPECT_EQ(undo->Count(), 0);
  EXPECT_EQ(ReadFile(undo->FileName()), "");
  undo->Record(View(1), false, false, nullptr);
  // With the file emptied the next state starts at byte 0, and as the single state it has nothing
  // before it to undo.
  EXPECT_EQ(undo->Items()[0].offset, 0);
  EXPECT_FALSE(undo->CanUndo());
}

// Names with commas, blanks and non-ASCII characters are stored in hex and survive.
TEST(QMXUndoHistory, PartNamesWithCommasSurviveWithTheirRows) {
  TempDir dir;
  Scene scene;
  const std::string name = "a,b 零件";
  NestPart* part = scene.AddPart(name, 10);
  scene.Place(part, 5, 5);
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  const std::string rows = PartsListText({{name, "3", "1", "2.5"}});
  ASSERT_TRUE(undo->Record(View(1), false, true, &rows));
  // Emptying both lists before the second record means that the library and layout checked after
  // the undo were read back from the file.
  scene.layout.Clear();
  scene.parts.Clear();
  const std::string noRows;
  ASSERT_TRUE(undo->Record(View(1), true, true, &noRows));
  UndoViewState view;
  ASSERT_TRUE(undo->Undo(view, nullptr));
  ASSERT_EQ(scene.parts.Count(), 1u);
  EXPECT_EQ(scene.parts.First()->name, name);
  EXPECT_EQ(scene.parts.First()->shapes.shapes.Count(), 2u);
  ASSERT_EQ(scene.layout.Count(), 1u);
  EXPECT_EQ(scene.layout.First()->part, scene.parts.First());
  const std::vector<UndoRowText> back = ParsePartsListText(scene.lastExtra);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, name);
  EXPECT_EQ(back[0].amount, "3");
  EXPECT_EQ(back[0].scaleX, "1");
  EXPECT_EQ(back[0].scaleY, "2.5");
}

TEST(QMXUndoRows, TextIsSplitFromTheRight) {
  struct Case {
    std::string line;
    bool kept;
    UndoRowText row;
  } cases[] = {
      {"P,1,1,1", true, {"P", "1", "1", "1"}},
      {"a,b,c,2,0.5,1", true, {"a,b,c", "2", "0.5", "1"}},
      {",,1,1", true, {"", "", "1", "1"}},
      {"x,1,1", false, {}},
      {"", false, {}},
      {"P,,,", true, {"P", "", "", ""}},
  };
  for (const Case& c : cases) {
    // The last three commas delimit the amount and the scales, and what stands before them is the
    // name: a,b,c,2,0.5,1 gives a,b,c with 2, 0.5 and 1. With two commas, as in x,1,1, the line is
    // dropped, while empty fields are kept.
    const std::vector<UndoRowText> rows = ParsePartsListText(c.line + "\r\n");
    ASSERT_EQ(rows.size(), c.kept ? 1u : 0u) << c.line;
    if (!c.kept) continue;
    EXPECT_EQ(rows[0].name, c.row.name) << c.line;
    EXPECT_EQ(rows[0].amount, c.row.amount) << c.line;
    EXPECT_EQ(rows[0].scaleX, c.row.scaleX) << c.line;
    EXPECT_EQ(rows[0].scaleY, c.row.scaleY) << c.line;
  }
  // A round trip of several rows keeps their order.
  const std::vector<UndoRowText> rows = {{"one", "1", "1", "1"}, {"t,w,o", "0", "2", "-1"}};
  const std::vector<UndoRowText> back = ParsePartsListText(PartsListText(rows));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "t,w,o");
  EXPECT_EQ(back[1].scaleY, "-1");
}

// A state without parts keeps the library; objects whose part is gone get none.
TEST(QMXUndoHistory, StateWithoutPartsKeepsLibraryAndLeavesLostPartsUnresolved) {
  TempDir dir;
  Scene scene;
  NestPart* keep = scene.AddPart("keep", 10);
  scene.Place(keep, 0, 0);
  scene.Place(scene.AddPart("gone", 10), 50, 0);
  auto undo = scene.Undo(dir.path());
  ASSERT_TRUE(undo->Open());
  ASSERT_TRUE(undo->Record(View(1), false, false, nullptr));
  // An undo needs a second state. It may equal the first, because the lists are changed below and
  // the restore shows against that.
  ASSERT_TRUE(undo->Record(View(1), false, false, nullptr));
  scene.layout.Clear();
  scene.parts.Remove(scene.parts.Last());
  UndoViewState view;
  ASSERT_TRUE(undo->Undo(view, nullptr));
  ASSERT_EQ(scene.layout.Count(), 2u);
  // The object finds its part by name in the library as it stands, so it gets the same pointer
  // again; the name gone matches nothing and leaves null.
  EXPECT_EQ(scene.layout.First()->part, keep);
  EXPECT_EQ(scene.layout.Last()->part, nullptr);
  EXPECT_EQ(scene.parts.Count(), 1u);
}

// Damaged or foreign text restores only what reads back whole.
TEST(QMXUndoRestore, DamagedTextRestoresNothingWrong) {
  Scene scene;
  scene.Place(scene.AddPart("P", 10), 0, 0);
  std::string extra;
  bool hasExtra = true;
  const std::string text =
      "#ROOT\r\n"
      "garbage\r\n"
      "5,,,NAN,0,1,1,,50\r\n"          // non-finite insertion point
      "5,,,1,2,1,1,,50\r\n"            // kept
      "2,,,0,0,1,1\r\n"                // a line without a part to hold it
      "#BLOCK,,,\r\n"                  // no name: the part and its shapes are dropped
      "2,,,0,0,5,5\r\n"
      "#BLOCK,INF,,50\r\n"             // non-finite base point
      "#BLOCK,,,50\r\n"
      "2,,,0,0,INF,5\r\n"
      "2,,,0,0,5,5\r\n"
      "#EXTDATA=zz3\r\n";
  QMXUndo::RestoreText(text, true, scene.partCursor, scene.layoutCursor, extra, hasExtra);
  // Of the object lines only the one at (1, 2) has finite numbers. Of the three blocks, the
  // nameless one and the one with an infinite base point are dropped, leaving one part with its
  // one finite line.
  ASSERT_EQ(scene.layout.Count(), 1u);
  EXPECT_EQ(scene.layout.First()->basePoint.x, 1);
  ASSERT_EQ(scene.parts.Count(), 1u);
  EXPECT_EQ(scene.parts.First()->shapes.shapes.Count(), 1u);
  // The object's line comes before the block of its part, so the part can be looked up only once
  // the blocks are read.
  EXPECT_EQ(scene.layout.First()->part, scene.parts.First());
  EXPECT_TRUE(hasExtra);
  EXPECT_EQ(extra, "");

  // Without parts the block lines are not read at all.
  QMXUndo::RestoreText(text, false, scene.partCursor, scene.layoutCursor, extra, hasExtra);
  EXPECT_EQ(scene.parts.Count(), 1u);
  EXPECT_EQ(scene.layout.Count(), 1u);
}

}  // namespace
