// ReadDXF entity readers: groups and defaults, extrusion, inserts, texts, polylines, bad numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "dxf/read_dxf.h"
#include "dxf_test_support.h"
#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"

using namespace dxftest;

namespace {

// Turns small DXF texts into files, runs ReadDXF on them and checks the shapes and report counts
// that come out. Read is the path most tests take: it writes the text into the fixture's temporary
// folder, reads it with the shared reader and refills the shapes list, which At and its wrappers
// then index. The list describes the latest Read only, so a test that reads again must look its
// shapes up again. Ln and LwPolyline build the entity text that many tests join together. A few
// tests skip the file and call the reader's static functions for bulges and insert scales
// directly.
class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadTestCatalogue(); }
  // Returns the reader's own result, 0 for a drawing that was read and 1 for a failed one. With
  // explode true, an INSERT is replaced by the contents of its block; with false it stays an
  // Insert.
  int Read(const std::string& dxf, bool explode = true) {
    std::string path = dir.File("drawing.dxf");
    WriteFile(path, dxf);
    int r = reader.ReadDrawing(path, explode);
    // Filled even when r is not 0, because a failed reading can keep the entities before the
    // failure. The NaN bulge case below expects exactly that.
    shapes = Shapes(reader);
    return r;
  }
  // Gives shape i as a T. The caller must pass the type tag that belongs to T, since the
  // static_cast relies on it.
  template <class T>
  const T& At(std::size_t i, ShapeType type) {
    EXPECT_LT(i, shapes.size());
    // EXPECT_LT only records a failure and carries on, so the throw is what keeps the index below
    // from running past the end. An ASSERT cannot be used here because it returns without a value.
    if (i >= shapes.size()) throw std::out_of_range("no such shape");
    EXPECT_EQ(shapes[i]->type, type);
    return *static_cast<const T*>(shapes[i]);
  }
  const Line& LineAt(std::size_t i) { return At<Line>(i, ShapeLine); }
  const RealArcType& ArcAt(std::size_t i) { return At<RealArcType>(i, ShapeArc); }

  // Declared before reader, so it is destroyed after it.
  TempDir dir;
  ReadDXF reader;
  // Raw pointers that the fixture does not delete. They belong to one reading, so no reference
  // taken through At should be used after the next Read.
  std::vector<Shape*> shapes;
};

// Appends extra after the coordinates, so extra groups such as 67 or 230 still belong to this
// LINE. std::to_string writes six decimals: 1 becomes 1.000000, and a value below about 5e-7 would
// become zero.
std::string Ln(double x1, double y1, double x2, double y2, const std::string& extra = {}) {
  return Groups({{0, "LINE"}, {8, "1"}, {10, std::to_string(x1)}, {20, std::to_string(y1)},
                 {11, std::to_string(x2)}, {21, std::to_string(y2)}}) +
         extra;
}

// Each vertex is x, y and bulge, unlike the third value in PolylineVertexFlags. Flag 1 closes the
// polyline, and an empty layer leaves group 8 out altogether.
std::string LwPolyline(const std::vector<std::array<double, 3>>& vertices, int flags,
                       const std::string& layer = "2") {
  std::string s = Groups({{0, "LWPOLYLINE"}});
  if (!layer.empty()) s += Groups({{8, layer}});
  s += Groups({{90, std::to_string(vertices.size())}, {70, std::to_string(flags)}});
  for (const auto& v : vertices) {
    s += Groups({{10, std::to_string(v[0])}, {20, std::to_string(v[1])}});
    // A zero bulge is left out, which also covers the reader's default for a missing group 42. NaN
    // compares unequal to 0, so a NaN bulge is written and reaches the reader.
    if (v[2] != 0) s += Groups({{42, std::to_string(v[2])}});
  }
  return s;
}

}  // namespace

TEST_F(EntityTest, EntityGroupsAreReadInAnyOrderUpToTheNextEntity) {
  // Groups written 10, 11, 20, 21; an ARC after them must not lose its groups.
  std::string reordered = Groups({{0, "LINE"}, {8, "4"}, {10, "0"}, {11, "30"}, {20, "0"}, {21, "0"}}) +
                          Groups({{0, "ARC"}, {8, "0"}, {40, "2"}, {51, "90"}, {10, "5"}, {20, "6"}, {50, "0"}});
  // The LINE's 11 stands before its 20, so a reader that looked for groups in a fixed order would
  // miss one or run on into the ARC.
  ASSERT_EQ(Read(Drawing(reordered)), 0);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(LineAt(0).layer, 4);
  EXPECT_NEAR(LineAt(0).start.x, 0, 1e-12);
  EXPECT_NEAR(LineAt(0).end.x, 30, 1e-12);
  EXPECT_NEAR(LineAt(0).end.y, 0, 1e-12);
  EXPECT_NEAR(ArcAt(1).centre.x, 5, 1e-12);
  EXPECT_NEAR(ArcAt(1).radius, 2, 1e-12);
  EXPECT_NEAR(ArcAt(1).endAngle, 90, 1e-12);

  // A LINE without its 21 is left out (and reported); it takes nothing from the next LINE.
  std::string first = Groups({{0, "LINE"}, {8, "4"}, {10, "0"}, {20, "0"}, {11, "5"}});
  ASSERT_EQ(Read(Drawing(first + Ln(0, 0, 1, 9))), 0);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_NEAR(LineAt(0).end.x, 1, 1e-9);
  EXPECT_EQ(reader.report.incompleteEntities, 1);

  // The text stops inside the second LINE, with no ENDSEC or EOF. The reading still succeeds, and
  // only the complete first line comes out.
  std::string cut = Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + Ln(0, 0, 1, 1) +
                    Groups({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}});
  ASSERT_EQ(Read(cut), 0);
  EXPECT_EQ(shapes.size(), 1u);
}

TEST_F(EntityTest, NegativeExtrusionMirrorsOnlyEntitiesWithTheirOwnCoordinateSystem) {
  const std::string down = Groups({{210, "0"}, {220, "0"}, {230, "-1"}});
  // LINE and POINT hold world coordinates: unchanged.
  std::string world = Ln(1, 2, 3, 4, down) +
                      Groups({{0, "POINT"}, {8, "0"}, {10, "-5"}, {20, "5"}, {230, "-1"}});
  // CIRCLE and LWPOLYLINE coordinates are given in a frame set by the extrusion. For (0,0,-1) the
  // x axis of that frame is reversed, so x changes sign and y stays: the centre at 7 moves to -7,
  // and the segment from 1 to 2 runs from -1 to -2.
  std::string ocs = Groups({{0, "CIRCLE"}, {8, "0"}, {10, "7"}, {20, "1"}, {40, "1"}}) + down +
                    LwPolyline({{1, 0, 0}, {2, 0, 0}}, 0, "0") + down + Ln(1, 2, 3, 4);
  ASSERT_EQ(Read(Drawing(world + ocs)), 0);
  ASSERT_EQ(shapes.size(), 5u);
  EXPECT_NEAR(LineAt(0).start.x, 1, 1e-9);
  EXPECT_NEAR(LineAt(0).end.x, 3, 1e-9);
  const auto& p = At<RealPointType>(1, ShapePoint);
  EXPECT_NEAR(p.x, -5, 1e-9);
  EXPECT_NEAR(p.y, 5, 1e-9);
  EXPECT_NEAR(At<Circle>(2, ShapeCircle).centre.x, -7, 1e-9);
  EXPECT_NEAR(LineAt(3).start.x, -1, 1e-9);
  EXPECT_NEAR(LineAt(3).end.x, -2, 1e-9);
  EXPECT_NEAR(LineAt(4).start.x, 1, 1e-9);  // the extrusion of an earlier entity does not carry over
}

TEST_F(EntityTest, PaperSpaceEntitiesAreNotRead) {
  // Group 67 with value 1 puts an entity in paper space. An explicit 0 means the same as no group
  // 67, so the second line is read. Leaving out the first is counted in the report but does not
  // fail the reading.
  std::string paper = Ln(0, 0, 9, 9, Groups({{67, "1"}}));
  ASSERT_EQ(Read(Drawing(paper + Ln(0, 0, 1, 1, Groups({{67, "0"}})))), 0);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_NEAR(LineAt(0).end.x, 1, 1e-9);
  EXPECT_EQ(reader.report.paperSpaceEntities, 1);
}

TEST_F(EntityTest, CirclesAndArcs) {
  std::string entities =
      Groups({{0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "2"}, {40, "0"}}) +  // radius 0: dropped
      Groups({{0, "CIRCLE"}, {8, "caxa6"}, {10, "1"}, {20, "2"}, {40, "3"}}) +
      Groups({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}}) +
      Groups({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "0"}, {51, "90"}, {230, "-1"}}) +
      Groups({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {50, "30"}, {51, "30"}});
  ASSERT_EQ(Read(Drawing(entities)), 0);
  // Two of the five entities are dropped: the circle of radius 0 and the arc whose start and end
  // are both 30. Index 0 is therefore the second circle.
  ASSERT_EQ(shapes.size(), 3u);
  const auto& c = At<Circle>(0, ShapeCircle);
  // The number comes from the layer name caxa6, whose prefix is skipped.
  EXPECT_EQ(c.layer, 6);
  EXPECT_EQ(c.radius, 3);
  EXPECT_EQ(ArcAt(1).startAngle, 0);
  EXPECT_EQ(ArcAt(1).endAngle, 90);
  // Mirroring turns an angle a into 180 - a and reverses the direction, so start and end also swap
  // to keep the arc counterclockwise. From 0 to 90 becomes 180 - 90 = 90 to 180 - 0 = 180.
  EXPECT_NEAR(ArcAt(2).startAngle, 90, 1e-9);
  EXPECT_NEAR(ArcAt(2).endAngle, 180, 1e-9);
}

TEST_F(EntityTest, InsertScaleRules) {
  // Collects the message boxes shown during the test, so that both their number and their text can
  // be checked.
  MessageRecorder recorder;
  std::string block = Block("P", 0, 0, Ln(0, 0, 1, 1));
  auto insert = [](const char* sx, const char* sy) {
    return Groups({{0, "INSERT"}, {8, "0"}, {2, "P"}, {10, "10"}, {20, "0"}, {41, sx}, {42, sy}});
  };
  // Exploded, unequal scales are read as written.
  ASSERT_EQ(Read(Drawing(insert("2", "-2") + insert("2", "3"), {}, block)), 0);
  ASSERT_EQ(shapes.size(), 2u);
  // The block's line ends at (1,1). Scaled by 2 and -2 and moved by (10,0), that point becomes
  // (12,-2).
  EXPECT_NEAR(LineAt(0).end.x, 12, 1e-9);
  EXPECT_NEAR(LineAt(0).end.y, -2, 1e-9);  // mirrored in Y
  EXPECT_NEAR(LineAt(1).end.x, 12, 1e-9);
  EXPECT_NEAR(LineAt(1).end.y, 3, 1e-9);
  EXPECT_TRUE(recorder.boxes.empty());

  // Kept as an Insert, a shape that cannot hold unequal scales, it is dropped with a message.
  ASSERT_EQ(Read(Drawing(insert("2", "3"), {}, block), false), 0);
  EXPECT_TRUE(shapes.empty());
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "unequal scales");
  // With messages off, reading the same drawing adds no box, so the count stays at 1.
  reader.showMessages = false;
  ASSERT_EQ(Read(Drawing(insert("2", "3"), {}, block), false), 0);
  EXPECT_EQ(recorder.boxes.size(), 1u);

  // Scales that differ only by rounding noise count as equal in size, so these inserts are kept. A
  // mirrored one keeps its minus sign.
  ASSERT_EQ(Read(Drawing(insert("1", "1.0000000001") + insert("1", "-1.0000000001"), {}, block), false), 0);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(At<Insert>(0, ShapeInsert).scaleY, 1);
  EXPECT_EQ(At<Insert>(1, ShapeInsert).scaleY, -1);
}

// When the two sizes nearly agree, scaleY takes the size of scaleX and keeps its own sign: -2 with
// 2.0000000005 gives 2, not -2. A difference of 0.00001 is too large and is left alone. In the
// last row a scaleY of 0 is close enough to 1e-10 to be snapped, and it gets the negative sign.
TEST_F(EntityTest, SnapInsertScalesTable) {
  struct Case {
    double sx, sy, expectedSy;
  } cases[] = {{1, 1.0000000001, 1}, {1, -1.0000000001, -1}, {-2, 2.0000000005, 2},
               {1, 1.00001, 1.00001}, {1, 1, 1}, {1e-10, 0, -1e-10}};
  for (const auto& c : cases) {
    Insert insert;
    insert.scaleX = c.sx;
    insert.scaleY = c.sy;
    ReadDXF::SnapInsertScales(insert);
    // Compared exactly, because a tolerance would also accept a value that had not been snapped.
    EXPECT_EQ(insert.scaleY, c.expectedSy) << c.sx << " " << c.sy;
  }
}

TEST_F(EntityTest, StartMarkersStayInsertsAndOtherInsertsExplodeOrStay) {
  auto insert = [](const std::string& name) {
    return Groups({{0, "INSERT"}, {8, "5"}, {2, name}, {10, "3"}, {20, "4"}, {50, "30"}});
  };
  // START has a block of its own with a line in it, so exploding a marker by mistake would change
  // the shape types checked below.
  std::string blocks = Block("START", 0, 0, Ln(0, 0, 9, 9)) + Block("P", 0, 0, Ln(0, 0, 1, 0));
  std::string entities = insert("START") + insert("start") + insert("") + insert("P") + insert("Nowhere");
  ASSERT_EQ(Read(Drawing(entities, {}, blocks), true), 0);
  // Three markers, named START, start and nothing at all, stay inserts although exploding is on. P
  // gives its one line. Nowhere has no block, so it adds nothing, and the reading still succeeds.
  ASSERT_EQ(shapes.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    const auto& m = At<Insert>(i, ShapeInsert);
    EXPECT_TRUE(m.IsStartMarker());
    EXPECT_EQ(m.layer, 5);
    EXPECT_NEAR(m.insertionPoint.x, 3, 1e-9);
  }
  EXPECT_EQ(shapes[3]->type, ShapeLine);

  ASSERT_EQ(Read(Drawing(entities, {}, blocks), false), 0);
  // Without exploding, all five inserts are kept, even the one whose block does not exist.
  ASSERT_EQ(shapes.size(), 5u);
  const auto& kept = At<Insert>(4, ShapeInsert);
  EXPECT_EQ(kept.blockName.value_or("?"), "Nowhere");
  EXPECT_NEAR(kept.rotation, 30, 1e-9);
}

TEST_F(EntityTest, TextGroupsAndDefaults) {
  std::string gbk = "\xD6\xD0\xCE\xC4";         // "中文" in GBK
  std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // "中文" in UTF-8
  std::string entities =
      Groups({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {40, "5"}, {1, utf8}}) +
      Groups({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {40, "5"}, {41, "0.8"}, {1, gbk}, {71, "4"}}) +
      Groups({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {50, "45"}}) +
      Groups({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {1, "\xFF\xFE"}});
  ASSERT_EQ(Read(Drawing(entities)), 0);
  ASSERT_EQ(shapes.size(), 4u);
  const auto& a = At<Text>(0, ShapeText);
  EXPECT_EQ(a.string.value_or("?"), utf8);
  EXPECT_EQ(a.height, 5);
  // Without group 41 the width equals the height.
  EXPECT_EQ(a.width, 5);
  EXPECT_NEAR(a.insertionPoint.y, 2, 1e-9);
  // Group 41 is a factor on the height, so the width is 5 * 0.8 = 4. The GBK bytes come out as the
  // same UTF-8 string as in the first text.
  const auto& b = At<Text>(1, ShapeText);
  EXPECT_EQ(b.string.value_or("?"), utf8);
  EXPECT_DOUBLE_EQ(b.width, 4);
  EXPECT_EQ(b.flags, 4);
  // A TEXT without groups 1 and 40 is still read, with an empty string and height 0.
  const auto& c = At<Text>(2, ShapeText);
  EXPECT_EQ(c.string.value_or("?"), "");
  EXPECT_EQ(c.height, 0);
  EXPECT_NEAR(c.angle, 45, 1e-9);
  EXPECT_EQ(At<Text>(3, ShapeText).string.value_or("?"), "\xFF\xFE");  // neither UTF-8 nor GBK
}

TEST_F(EntityTest, LwPolylineSegmentsAndBulges) {
  ASSERT_EQ(Read(Drawing(LwPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 1))), 0);
  // Four vertices with the closed flag give four segments. The last one returns from (0,10) to
  // (0,0).
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_NEAR(LineAt(0).end.x, 10, 1e-9);
  EXPECT_NEAR(LineAt(2).end.x, 0, 1e-9);
  EXPECT_NEAR(LineAt(3).start.y, 10, 1e-9);
  EXPECT_NEAR(LineAt(3).end.y, 0, 1e-9);
  EXPECT_EQ(LineAt(3).layer, 2);

  // A bulge of 1 or -1 is a half circle on the chord from (0,0) to (10,0), so the centre is (5,0)
  // and the radius 5. The positive one runs counterclockwise below the chord, from 180 to 360. The
  // negative one passes above it and is stored counterclockwise too, from 0 to 180.
  struct Case {
    double bulge, cx, cy, r, start, end;
  } cases[] = {{1, 5, 0, 5, 180, 360}, {-1, 5, 0, 5, 0, 180}};
  for (const auto& c : cases) {
    ASSERT_EQ(Read(Drawing(LwPolyline({{0, 0, c.bulge}, {10, 0, 0}}, 0))), 0);
    ASSERT_EQ(shapes.size(), 1u);
    const auto& arc = ArcAt(0);
    EXPECT_NEAR(arc.centre.x, c.cx, 1e-9);
    EXPECT_NEAR(arc.centre.y, c.cy, 1e-9);
    EXPECT_NEAR(arc.radius, c.r, 1e-9);
    // Copies, because NormaliseArcAngles changes its arguments in place and arc is const.
    double start = arc.startAngle, end = arc.endAngle;
    NormaliseArcAngles(start, end);
    EXPECT_NEAR(start, c.start, 1e-9);
    EXPECT_NEAR(end, c.end, 1e-9);
  }

  ASSERT_EQ(Read(Drawing(LwPolyline({{3, 4, 0}}, 1))), 0);
  ASSERT_EQ(shapes.size(), 1u);  // the zero-length closing segment is kept
  EXPECT_NEAR(LineAt(0).start.x, LineAt(0).end.x, 1e-9);

  // Without a layer group it is on layer 0, and still closed.
  ASSERT_EQ(Read(Drawing(LwPolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, ""))), 0);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(LineAt(0).layer, 0);
}

TEST(BulgeToArc, MajorAndMinorArcs) {
  struct Case {
    double bulge, sweep;
  } cases[] = {{std::tan(M_PI / 8), 90}, {-std::tan(M_PI / 8), 90}, {std::tan(3 * M_PI / 8), 270},
               {-std::tan(3 * M_PI / 8), 270}};
  for (const auto& c : cases) {
    RealArcType arc;
    ASSERT_TRUE(ReadDXF::BulgeToArc(arc, c.bulge, RealPointType(0, 0), RealPointType(10, 0)));
    EXPECT_NEAR(arc.endAngle - arc.startAngle, c.sweep, 1e-6) << c.bulge;
    // The arc bulges to the right of start->end for a positive bulge.
    double mid = (arc.startAngle + arc.endAngle) / 2 * M_PI / 180;
    // The height of the arc's middle point. For a sweep of 90 on a chord of 10 the radius is about
    // 7.07 and the centre lies at y = 5, so the middle is at about -2.07, below the chord.
    double midY = arc.centre.y + arc.radius * std::sin(mid);
    EXPECT_EQ(midY < 0, c.bulge > 0) << c.bulge;
  }
  RealArcType arc;
  // Zero is a straight segment, and NaN or infinity has no arc, so each of them returns false.
  EXPECT_FALSE(ReadDXF::BulgeToArc(arc, 0, RealPointType(0, 0), RealPointType(1, 0)));
  EXPECT_FALSE(ReadDXF::BulgeToArc(arc, NAN, RealPointType(0, 0), RealPointType(1, 0)));
  EXPECT_FALSE(ReadDXF::BulgeToArc(arc, INFINITY, RealPointType(0, 0), RealPointType(1, 0)));
  // Equal end points with a usable bulge still succeed and give an arc of radius 0 with no sweep.
  ASSERT_TRUE(ReadDXF::BulgeToArc(arc, 0.5, RealPointType(2, 2), RealPointType(2, 2)));
  EXPECT_EQ(arc.radius, 0);
  EXPECT_EQ(arc.startAngle, arc.endAngle);
}

TEST_F(EntityTest, PolylineVertexFlags) {
  auto polyline = [](int pf, const std::vector<std::array<double, 3>>& vertices) {
    std::string s = Groups({{0, "POLYLINE"}, {8, "7"}, {66, "1"}, {10, "0"}, {20, "0"}, {70, std::to_string(pf)}});
    for (const auto& v : vertices) {
      s += Groups({{0, "VERTEX"}, {8, "7"}, {10, std::to_string(v[0])}, {20, std::to_string(v[1])}});
      if (v[2] != 0) s += Groups({{70, std::to_string(static_cast<int>(v[2]))}});
    }
    return s + Groups({{0, "SEQEND"}, {8, "7"}});
  };
  // Vertices with flag 16 are spline control points and are skipped: in the row with flag 4, x =
  // 1, 3 and 4 remain, giving two segments that end at 4. The same bit inside 48 = 32 + 16 removes
  // the middle vertex of the first 3D row. In the row with flag 2 the vertex with flag 4 is
  // skipped, while the one with flag 1 is used. 129 = 128 + 1 is closed, so its last segment ends
  // at 0.
  struct Case {
    int pf;
    std::vector<std::array<double, 3>> vertices;  // x, y, vertex flags
    std::size_t segments;
    double lastEndX;
  } cases[] = {
      {0, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, 2, 5},
      {1, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, 3, 0},
      {4, {{0, 0, 16}, {1, 0, 8}, {2, 0, 16}, {3, 0, 8}, {4, 0, 8}}, 2, 4},
      {2, {{0, 0, 1}, {7, 0, 0}, {9, 9, 4}}, 1, 7},
      {8, {{0, 0, 32}, {1, 0, 48}, {6, 0, 32}}, 1, 6},
      {8, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, 2, 4},  // 3D vertices written without flag 32
      {129, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, 3, 0},  // linetype generation does not hide it
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Read(Drawing(polyline(c.pf, c.vertices) + Ln(0, 0, 42, 42))), 0) << c.pf;
    // One more than the segments, for the line appended after SEQEND. It shows that reading
    // resumes properly after the polyline.
    ASSERT_EQ(shapes.size(), c.segments + 1) << c.pf;
    EXPECT_NEAR(LineAt(c.segments - 1).end.x, c.lastEndX, 1e-9) << c.pf;
    EXPECT_EQ(LineAt(0).layer, 7);
    EXPECT_NEAR(LineAt(c.segments).end.x, 42, 1e-9) << "entity after the polyline";
  }
}

TEST_F(EntityTest, PolylineBulgeAndMirror) {
  // Only the POLYLINE record carries the extrusion, yet it must apply to its vertices, which have
  // none of their own.
  std::string s = Groups({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "0"}, {230, "-1"}}) +
                  Groups({{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {42, "1"}}) +
                  Groups({{0, "VERTEX"}, {8, "0"}, {10, "10"}, {20, "0"}}) + Groups({{0, "SEQEND"}});
  ASSERT_EQ(Read(Drawing(s)), 0);
  ASSERT_EQ(shapes.size(), 1u);
  const auto& arc = ArcAt(0);
  EXPECT_NEAR(arc.centre.x, -5, 1e-9);
  // Mirrored: the half circle below the chord stays below it.
  double start = arc.startAngle, end = arc.endAngle;
  // The arc from 180 to 360 mirrors to -180 to 0, which is the same arc as 180 to 360 once
  // normalised.
  NormaliseArcAngles(start, end);
  EXPECT_NEAR(start, 180, 1e-9);
  EXPECT_NEAR(end, 360, 1e-9);
}

TEST_F(EntityTest, UnknownEntitiesAreSkippedAndCounted) {
  std::string mtext = Groups({{0, "MTEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {1, "note"}});
  std::string hatch = Groups({{0, "HATCH"}, {8, "0"}, {10, "0"}, {20, "0"}, {91, "1"}});
  // A spline with a single control point cannot be read; it is reported, not guessed.
  std::string spline = Groups({{0, "SPLINE"}, {8, "0"}, {70, "8"}, {10, "1"}, {20, "1"}});
  ASSERT_EQ(Read(Drawing(Ln(0, 0, 1, 0) + mtext + hatch + hatch + spline + Ln(0, 0, 2, 0))), 0);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_NEAR(LineAt(1).end.x, 2, 1e-9);
  // The maps must match exactly, so SPLINE may not appear here. It is a kind the reader knows, and
  // it is counted as incomplete instead.
  EXPECT_EQ(reader.report.skippedKinds, (std::map<std::string, long>{{"HATCH", 2}, {"MTEXT", 1}}));
  EXPECT_EQ(reader.report.incompleteEntities, 1);
}

TEST_F(EntityTest, NonFiniteAndHugeNumbersAreDropped) {
  // Each of the first four entities fails differently: a NaN coordinate, an infinite radius, a
  // scale of 1e308 that overflows on the block's 1e300, and a height too large for a double. They
  // are dropped one by one without failing the reading.
  std::string entities =
      Groups({{0, "LINE"}, {8, "0"}, {10, "nan"}, {20, "0"}, {11, "1"}, {21, "1"}}) +
      Groups({{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "inf"}}) +
      Groups({{0, "INSERT"}, {8, "0"}, {2, "P"}, {10, "0"}, {20, "0"}, {41, "1e308"}, {42, "1e308"}}) +
      Groups({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1e999"}, {1, "x"}}) +
      Ln(0, 0, 1, 1);
  ASSERT_EQ(Read(Drawing(entities, {}, Block("P", 0, 0, Ln(0, 0, 1e300, 1e300)))), 0);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_NEAR(LineAt(0).end.x, 1, 1e-9);

  // Extreme but finite values are read without trouble; whatever comes out is finite.
  ASSERT_EQ(Read(Drawing(Groups({{0, "LINE"}, {8, "0"}, {10, "1e308"}, {20, "-1e308"}, {11, "-1e308"},
                                 {21, "1e308"}, {0, "ARC"}, {8, "0"}, {10, "1e308"}, {20, "0"},
                                 {40, "1e308"}, {50, "1e308"}, {51, "-1e308"}}))), 0);
  // Sets no expected number of shapes, so the lines that do come out are checked and an arc is
  // passed over.
  for (const Shape* shape : shapes) {
    if (shape->type != ShapeLine) continue;
    const auto& l = *static_cast<const Line*>(shape);
    EXPECT_TRUE(std::isfinite(l.start.x) && std::isfinite(l.end.y));
  }

  // A bulge that makes no arc fails the reading and keeps what came before.
  ASSERT_EQ(Read(Drawing(Ln(0, 0, 1, 1) + LwPolyline({{0, 0, NAN}, {1, 0, 0}}, 0) + Ln(0, 0, 2, 2))), 1);
  // Only the first line is there; the one after the failing polyline is not reached.
  EXPECT_EQ(shapes.size(), 1u);
}

TEST_F(EntityTest, HugePolylineIsReadInFull) {
  std::vector<std::array<double, 3>> vertices;
  const int n = 100000;
  for (int i = 0; i < n; ++i) vertices.push_back({static_cast<double>(i), static_cast<double>(i % 2), i % 7 == 0 ? 0.25 : 0.0});
  ASSERT_EQ(Read(Drawing(LwPolyline(vertices, 1))), 0);
  // A closed polyline has as many segments as vertices.
  ASSERT_EQ(shapes.size(), static_cast<std::size_t>(n));
  // Vertex 99999 leaves a remainder of 4 when divided by 7, so it has no bulge and the closing
  // segment is a line.
  EXPECT_EQ(shapes.back()->type, ShapeLine);
}
