// Drawings as CAD programs write them (small reproductions in cases/): each must read as a CAD
// program shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dxf/read_dxf.h"
#include "dxf_test_support.h"
#include "geometry/circle.h"
#include "geometry/line.h"

using namespace dxftest;

namespace {

std::string CasePath(const std::string& name) {
  return std::string(TARVIN_TEST_DIR) + "/cases/" + name;
}

struct Segment {
  double x1, y1, x2, y2;
};

// True when the shapes hold a line with these ends (either direction) within 1e-9.
bool HasLine(const std::vector<Shape*>& shapes, const Segment& s) {
  auto near = [](double a, double b) { return std::fabs(a - b) < 1e-9; };
  return std::any_of(shapes.begin(), shapes.end(), [&](const Shape* shape) {
    if (shape->type != ShapeLine) return false;
    const auto& l = static_cast<const Line&>(*shape);
    return (near(l.start.x, s.x1) && near(l.start.y, s.y1) && near(l.end.x, s.x2) && near(l.end.y, s.y2)) ||
           (near(l.start.x, s.x2) && near(l.start.y, s.y2) && near(l.end.x, s.x1) && near(l.end.y, s.y1));
  });
}

}  // namespace

TEST(CadCases, ReadAsACadProgramShowsThem) {
  struct Case {
    const char* file;
    std::size_t lines;
    std::vector<Segment> expected;
  } cases[] = {
      // The inner arrow of a block in a block, the outer insert with Y scale -1, points right.
      {"nested_insert_neg_yscale.dxf", 2, {{105, 48, 115, 48}, {115, 48, 113, 47}}},
      // LINE coordinates are world coordinates whatever the extrusion.
      {"line_point_neg_extrusion.dxf", 1, {{-10, 0, -10, 20}}},
      {"line_group_order_10_11_20_21.dxf", 2, {{0, 0, 30, 0}, {30, 0, 30, 20}}},
      // A 3D polyline whose vertices lack flag 32, flattened to XY.
      {"polyline3d_no_vertex_flag32.dxf", 3, {{0, 0, 50, 0}, {50, 0, 50, 30}, {50, 30, 0, 0}}},
      {"polyline_flag129_plinegen.dxf", 3, {{0, 0, 40, 0}, {40, 0, 40, 20}, {40, 20, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ReadDXF reader;
    ASSERT_EQ(reader.ReadDrawing(CasePath(c.file), true), 0);
    std::vector<Shape*> shapes = Shapes(reader);
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(shapes.begin(), shapes.end(),
                                                     [](const Shape* s) { return s->type == ShapeLine; })),
              c.lines);
    for (const Segment& s : c.expected)
      EXPECT_TRUE(HasLine(shapes, s)) << s.x1 << "," << s.y1 << " -> " << s.x2 << "," << s.y2;
  }
}

TEST(CadCases, PointWithDownwardExtrusionKeepsItsWorldPosition) {
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(CasePath("line_point_neg_extrusion.dxf"), true), 0);
  std::vector<Shape*> shapes = Shapes(reader);
  ASSERT_EQ(shapes.size(), 2u);
  ASSERT_EQ(shapes[1]->type, ShapePoint);
  EXPECT_NEAR(static_cast<const RealPointType*>(shapes[1])->x, -5, 1e-12);
  EXPECT_NEAR(static_cast<const RealPointType*>(shapes[1])->y, 5, 1e-12);
}

TEST(CadCases, EveryCopyOfAMinsertGridIsRead) {
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(CasePath("minsert_3x2_holes.dxf"), true), 0);
  std::vector<std::pair<double, double>> centres;
  for (const Shape* s : Shapes(reader)) {
    ASSERT_EQ(s->type, ShapeCircle);
    const auto& c = static_cast<const Circle&>(*s);
    EXPECT_NEAR(c.radius, 2, 1e-12);
    centres.push_back({std::round(c.centre.x * 1e6) / 1e6, std::round(c.centre.y * 1e6) / 1e6});
  }
  std::sort(centres.begin(), centres.end());
  const std::vector<std::pair<double, double>> expected = {{10, 10}, {10, 30}, {20, 10},
                                                           {20, 30}, {30, 10}, {30, 30}};
  EXPECT_EQ(centres, expected);
}

TEST(CadCases, MirroredInsertOfARotatedInnerInsertComposesExactly) {
  // An inner insert turned 90 degrees inside a block inserted with scales (-2, 2) and turned
  // 30 degrees: every point must land where the composed transformations put it.
  const std::string inner = Block("IN", 1, 0, Groups({{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "0"}, {11, "3"}, {21, "1"}}));
  const std::string outer = Block("OUT", 0, 0,
                                  Groups({{0, "INSERT"}, {8, "0"}, {2, "IN"}, {10, "4"}, {20, "5"}, {50, "90"}}));
  const std::string top = Groups({{0, "INSERT"}, {8, "0"}, {2, "OUT"}, {10, "100"}, {20, "0"},
                                  {41, "-2"}, {42, "2"}, {50, "30"}});
  TempDir dir;
  WriteFile(dir.File("d.dxf"), Drawing(top, {}, inner + outer));
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(dir.File("d.dxf"), true), 0);
  std::vector<Shape*> shapes = Shapes(reader);
  ASSERT_EQ(shapes.size(), 1u);
  // Inner: (x - 1) turned 90 about the origin, moved to (4, 5): (1,0) -> (4,5), (3,1) -> (3,7).
  // Outer: mirrored and doubled in X, doubled in Y, turned 30, moved to (100, 0).
  auto outerOf = [](double x, double y) {
    const double a = 30 * M_PI / 180;
    const double sx = -2 * x, sy = 2 * y;
    return std::pair<double, double>{100 + sx * std::cos(a) - sy * std::sin(a), sx * std::sin(a) + sy * std::cos(a)};
  };
  auto [x1, y1] = outerOf(4, 5);
  auto [x2, y2] = outerOf(3, 7);
  EXPECT_TRUE(HasLine(shapes, {x1, y1, x2, y2}));
}

TEST(CadCases, InchDrawingsAreReadInMillimetres) {
  const std::string header = Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},
                                     {9, "$INSUNITS"}, {70, "1"}, {0, "ENDSEC"}});
  const std::string line = Groups({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "1"}});
  TempDir dir;
  WriteFile(dir.File("inch.dxf"), header + Drawing(line));
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(dir.File("inch.dxf"), true), 0);
  EXPECT_TRUE(HasLine(Shapes(reader), {0, 0, 50.8, 25.4}));
  EXPECT_EQ(reader.report.insUnits, 1);
  EXPECT_DOUBLE_EQ(reader.report.unitScale, 25.4);
  ASSERT_FALSE(reader.report.Lines().empty());
  EXPECT_NE(reader.report.Lines()[0].find("inches"), std::string::npos);

  // Without conversion (and for millimetres or no units) nothing changes.
  reader.convertUnits = false;
  ASSERT_EQ(reader.ReadDrawing(dir.File("inch.dxf"), true), 0);
  EXPECT_TRUE(HasLine(Shapes(reader), {0, 0, 2, 1}));
  EXPECT_FALSE(reader.report.UnitsConverted());
  reader.convertUnits = true;
  struct Units {
    const char* code;
    double factor;
  } table[] = {{"0", 1}, {"4", 1}, {"5", 10}, {"6", 1000}, {"2", 304.8}, {"99", 1}};
  for (const Units& u : table) {
    SCOPED_TRACE(u.code);
    WriteFile(dir.File("u.dxf"), Groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, u.code}, {0, "ENDSEC"}}) +
                                     Drawing(line));
    ASSERT_EQ(reader.ReadDrawing(dir.File("u.dxf"), true), 0);
    EXPECT_TRUE(HasLine(Shapes(reader), {0, 0, 2 * u.factor, u.factor}));
  }
}

TEST(CadCases, GridsOfNestedEmptyBlocksEndWithTheInsertsRefused) {
  // 300 x 300 copies of a block holding 300 x 300 copies of an empty block: billions of block
  // reads without the budget.
  auto grid = [](const char* block) {
    return Groups({{0, "INSERT"}, {8, "0"}, {2, block}, {10, "0"}, {20, "0"}, {70, "300"}, {71, "300"},
                   {44, "1"}, {45, "1"}});
  };
  const std::string blocks = Block("E", 0, 0, "") + Block("D", 0, 0, grid("E"));
  TempDir dir;
  WriteFile(dir.File("g.dxf"), Drawing(grid("D") + Groups({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}),
                                       {}, blocks));
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(dir.File("g.dxf"), true), 0);
  EXPECT_GT(reader.report.refusedInserts, 0);
  ASSERT_EQ(Shapes(reader).size(), 1u);  // the entity after the grid is still read
}

TEST(CadCases, BlocksThatMultiplyAreCountedBeforeTheyAreExploded) {
  // Level k inserts level k-1 `copies` times (as a grid for the top level); level 0 is one
  // line. Within the limit everything is read; beyond it the drawing is refused before a single
  // shape is made.
  auto drawing = [](int levels, int copies, const char* grid) {
    std::string blocks =
        Block("L0", 0, 0, Groups({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}}));
    for (int level = 1; level <= levels; ++level) {
      std::string body;
      for (int i = 0; i < copies; ++i)
        body += Groups({{0, "INSERT"}, {8, "0"}, {2, "L" + std::to_string(level - 1)},
                        {10, std::to_string(i)}, {20, "0"}});
      blocks += Block("L" + std::to_string(level), 0, 0, body);
    }
    return Drawing(Groups({{0, "INSERT"}, {8, "0"}, {2, "L" + std::to_string(levels)}, {10, "0"},
                           {20, "0"}, {70, grid}, {71, "1"}, {44, "5"}}),
                   {}, blocks);
  };
  struct Case {
    const char* name;
    int levels, copies;
    const char* grid;
    std::size_t shapes;  // 0: refused
  } cases[] = {
      {"three levels of ten", 3, 10, "1", 1000},
      {"five levels of ten", 5, 10, "1", 100000},
      {"seven levels of ten", 7, 10, "1", 0},
      {"six levels of ten in a grid of two", 6, 10, "2", 0},
      {"thirty levels of two", 30, 2, "1", 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("m.dxf"), drawing(c.levels, c.copies, c.grid));
    ReadDXF reader;
    reader.showMessages = false;
    EXPECT_EQ(reader.ReadDrawing(dir.File("m.dxf"), true), c.shapes > 0 ? 0 : 1);
    EXPECT_EQ(Shapes(reader).size(), c.shapes);
    EXPECT_EQ(reader.report.explodeTooLarge > ReadDXF::kMaxExplodedShapes, c.shapes == 0);
  }
}

TEST(CadCases, FileWithoutSectionMarkersIsNoDrawing) {
  // An ENTITIES name and a circle among lines of text, but no "0 SECTION": nothing is mined.
  TempDir dir;
  WriteFile(dir.File("noise.dxf"), "noise\n  2\nENTITIES\n" +
                                       Groups({{0, "CIRCLE"}, {8, "1"}, {10, "5"}, {20, "5"}, {40, "3"}}) +
                                       "more noise\n");
  ReadDXF reader;
  reader.showMessages = false;
  EXPECT_EQ(reader.ReadDrawingNormalised(dir.File("noise.dxf"), true), 1);
  EXPECT_TRUE(Shapes(reader).empty());
}
