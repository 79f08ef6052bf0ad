// The parts list's own rules: free names, counting another drawing's placed parts into the rows,
// deleting a row with its placed parts, the 64-bit sum, and the layer of a contour at a point.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "nesting/auto_nest_lib.h"
#include "nesting/part_contour_layers.h"
#include "nesting/parts_list.h"
#include "test_parts.h"

namespace {

using test_parts::MakeRectPart;

// A library (owning) with parts made by MakeRectPart.
NestPart* AddToLibrary(List<NestPart*>& library, double w, double h, const std::string& name) {
  NestPart* part = MakeRectPart(w, h, 1, name).release();
  library.Append(part);
  return part;
}

PartsListRow Row(NestPart* part, long amount, double sx = 1, double sy = 1) {
  PartsListRow row;
  row.part = part;
  row.amount = amount;
  row.scaleX = sx;
  row.scaleY = sy;
  return row;
}

TEST(PartNames, UniqueAgainstRowsAndLibraryWithoutRegardToCase) {
  List<NestPart*> library;
  NestPart* listed = AddToLibrary(library, 10, 10, "Flange");
  AddToLibrary(library, 10, 10, "flange_1");  // in the library only (no row)
  PartsList rows{Row(listed, 1)};
  struct Case {
    const char* name;
    const char* unique;
  } cases[] = {
      {"Plate", "Plate"},
      {"FLANGE", "FLANGE_2"},  // _1 is taken by the library part
      {"START", "START"},
  };
  for (const Case& c : cases) EXPECT_EQ(UniquePartName(c.name, rows, library), c.unique) << c.name;
  // A part's own name does not count against it.
  EXPECT_EQ(UniquePartName("Flange", rows, library, listed), "Flange");
  EXPECT_TRUE(SamePartName(" Start\t", "START"));
  EXPECT_FALSE(SamePartName("Start1", "START"));
}

TEST(PartNames, ScaleTextIsTheShortestFormThatReadsBack) {
  const struct {
    double v;
    const char* text;
  } cases[] = {{1, "1"}, {0.5, "0.5"}, {2.25, "2.25"}, {0.1, "0.1"}, {-1, "-1"}, {1e20, "1e+20"}};
  for (const auto& c : cases) EXPECT_EQ(ScaleText(c.v), c.text);
}

TEST(PartsRowsSum, IsSixtyFourBits) {
  PartsList rows{Row(nullptr, 2147483647), Row(nullptr, 2147483647), Row(nullptr, 2)};
  EXPECT_EQ(TotalAmount(rows), std::int64_t{4294967296});
}

// A source layout: a reader's parts and the placed parts of another drawing.
struct SourceDrawing {
  List<NestPart*> parts;
  AutoNestLib engine;
  NestPart* Part(double w, double h, const std::string& name) { return AddToLibrary(parts, w, h, name); }
  void Place(NestPart* part, int copies, double sx = 1, double sy = 1) {
    for (int i = 0; i < copies; ++i) engine.AddPartInstance(part, false, sy, sx);
  }
  ~SourceDrawing() { engine.RemoveAllItems(); }
};

TEST(ImportLayoutRows, ClashingPartBecomesOneRenamedRowForAllItsCopies) {
  struct Case {
    const char* what;
    std::vector<std::string> listed;  // names of listed 10 x 10 parts
    std::string expected;             // name of the new row for the 20 x 20 "P"
  } cases[] = {
      {"lower-case p listed", {"p"}, "P_1"},
      {"P_1 taken as well", {"p", "p_1"}, "P_2"},
  };
  for (const Case& c : cases) {
    List<NestPart*> library;
    PartsList rows;
    for (const std::string& name : c.listed) rows.push_back(Row(AddToLibrary(library, 10, 10, name), 2));
    SourceDrawing source;
    source.Place(source.Part(20, 20, "P"), 3);
    const LayoutImportResult r = ImportLayoutRows(rows, library, source.engine.layout);
    EXPECT_FALSE(r.failed) << c.what;
    EXPECT_EQ(r.rowsAdded, 1u) << c.what;
    EXPECT_EQ(r.copiesCounted, 3) << c.what;
    ASSERT_EQ(rows.size(), c.listed.size() + 1) << c.what;
    const PartsListRow& added = rows.back();
    EXPECT_EQ(added.part->name, c.expected) << c.what;
    EXPECT_EQ(added.amount, 3) << c.what;
    EXPECT_EQ(library.Count(), c.listed.size() + 1) << c.what;  // one copy, not three
    for (std::size_t i = 0; i < c.listed.size(); ++i) EXPECT_EQ(rows[i].amount, 2) << c.what;
    // The same drawing again counts into the renamed row.
    ImportLayoutRows(rows, library, source.engine.layout);
    EXPECT_EQ(rows.size(), c.listed.size() + 1) << c.what;
    EXPECT_EQ(rows.back().amount, 6) << c.what;
    EXPECT_EQ(library.Count(), c.listed.size() + 1) << c.what;
  }
}

TEST(ImportLayoutRows, ListedPartCountsIntoItsRowAndOtherScalesGetRowsOfTheSamePart) {
  List<NestPart*> library;
  NestPart* listed = AddToLibrary(library, 20, 20, "p");
  PartsList rows{Row(listed, 1)};
  SourceDrawing source;
  NestPart* same = source.Part(20, 20, "P");  // equal geometry under another case
  source.Place(same, 3);
  source.Place(same, 2, 2, 2);
  source.Place(source.Part(0.5, 0.5, "START"), 4);  // cut-in flags are not parts
  const LayoutImportResult r = ImportLayoutRows(rows, library, source.engine.layout);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].amount, 4);
  EXPECT_EQ(rows[1].part, listed);
  EXPECT_EQ(rows[1].scaleX, 2);
  EXPECT_EQ(rows[1].amount, 2);
  EXPECT_EQ(library.Count(), 1u);
  EXPECT_EQ(r.copiesCounted, 5);
  EXPECT_EQ(r.changedRows, (std::vector<std::size_t>{0, 1}));
}

TEST(DeleteRowAndInstances, OnlyRowTakesThePartOneOfTwoRowsOnlyItsScale) {
  for (bool twoRows : {false, true}) {
    AutoNestLib engine;
    List<NestPart*> library;
    NestPart* a = AddToLibrary(library, 20, 20, "A");
    NestPart* b = AddToLibrary(library, 30, 10, "B");
    PartsList rows{Row(a, 2), Row(b, 1)};
    engine.AddPartInstance(a, false, 1, 1);
    engine.AddPartInstance(a, false, 1, 1);
    engine.AddPartInstance(b, false, 1, 1);
    if (twoRows) {
      rows.push_back(Row(a, 1, 2, 2));
      engine.AddPartInstance(a, false, 2, 2);
    }
    // Delete the scale-1 row of A.
    ASSERT_TRUE(DeleteRowAndInstances(rows, 0, engine, library));
    std::vector<NestInsertSet*> left;
    engine.CollectItems(FilterAll, nullptr, left);
    if (twoRows) {
      EXPECT_EQ(library.Count(), 2u);
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0]->part, b);
      EXPECT_EQ(left[1]->part, a);
      EXPECT_EQ(left[1]->scaleX, 2);
    } else {
      EXPECT_EQ(library.Count(), 1u);
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(left[0]->part, b);
    }
    EXPECT_EQ(rows.size(), twoRows ? 2u : 1u);
    EXPECT_FALSE(DeleteRowAndInstances(rows, 5, engine, library));
    engine.RemoveAllItems();
  }
}

// A 100 x 100 square on layer 1 with a hole: a circle of radius 10 at (50, 50) on layer 1.
std::unique_ptr<NestPart> SquareWithHole() {
  auto part = MakeRectPart(100, 100, 1, "H");
  part->AddShape(test_parts::NewCircle(50, 50, 10, 1));
  return part;
}

TEST(ContourLayers, ContourAtAPointAndItsNewLayer) {
  auto part = SquareWithHole();
  const RealPointType onCircle(60, 50), onBottom(30, 0.5), inside(50, 50);
  EXPECT_EQ(ContourNearPoint(*part, inside, 1), nullptr);
  NestContour* hole = ContourNearPoint(*part, onCircle, 1);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->Count(), 1);
  EXPECT_EQ(ContourLayerAt(*part, *hole, onCircle, 1), 1);
  EXPECT_EQ(SetContourLayer(*part, *hole, onCircle, 1, 3, true), 1);
  for (const Shape* s : part->shapes.shapes) EXPECT_EQ(s->layer, s->type == ShapeCircle ? 3 : 1);
  // The contours were rebuilt from the changed shapes.
  hole = ContourNearPoint(*part, onCircle, 1);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(ContourLayerAt(*part, *hole, onCircle, 1), 3);

  // Only the side near the point, or the whole outline.
  for (bool whole : {false, true}) {
    auto p = SquareWithHole();
    NestContour* outer = ContourNearPoint(*p, onBottom, 1);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(SetContourLayer(*p, *outer, onBottom, 1, 6, whole), whole ? 4 : 1);
    int marked = 0;
    for (const Shape* s : p->shapes.shapes) marked += s->layer == 6;
    EXPECT_EQ(marked, whole ? 4 : 1);
  }
}

}  // namespace
