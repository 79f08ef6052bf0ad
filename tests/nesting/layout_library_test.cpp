// The pieces the batch tool and the workstation share: plate limits, parts-list rows, part
// loading with a reason, layout statistics, DrawLayout and the SVG view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../common/test_files.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/layout_drawing.h"
#include "nesting/layout_statistics.h"
#include "nesting/nest_geometry.h"
#include "nesting/part_loading.h"
#include "nesting/parts_list.h"
#include "nesting/plate_settings.h"
#include "nesting/svg_view.h"
#include "test_parts.h"

namespace {

using test_parts::MakeRectPart;
using test_parts::MakeRingPart;

PlateSettings Plate(double l, double w, double margin, double spacing) {
  PlateSettings s;
  s.Long = l;
  s.Width = w;
  s.PartToPlateSpace = margin;
  s.PartToPartSpace = spacing;
  return s;
}

TEST(PlateLimits, CheckAndClampTable) {
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares false with both limits, so a test for "too small or too large" would let it
  // through. Here it must be reported as a violation and clamped to the lower limit, 0.5.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    PlateSettings in;
    PlateLimitViolation violation;
    double l, w, margin, spacing;  // after ClampToPlateLimits
  } cases[] = {
      {Plate(3000, 1500, 10, 5), PlateLimitViolation::None, 3000, 1500, 10, 5},
      {Plate(1e300, 1500, 10, 5), PlateLimitViolation::Length, 100000, 1500, 10, 5},
      {Plate(0, 1500, 10, 5), PlateLimitViolation::Length, 1, 1500, 10, 5},
      {Plate(3000, inf, 10, 5), PlateLimitViolation::Width, 3000, 3000, 10, 5},
      {Plate(3000, 1500, -3, 5), PlateLimitViolation::Margin, 3000, 1500, 0, 5},
      {Plate(3000, 1500, 1e300, 5), PlateLimitViolation::Margin, 3000, 1500, 10000, 5},
      {Plate(3000, 1500, 10, 0.2), PlateLimitViolation::Spacing, 3000, 1500, 10, 0.5},
      {Plate(3000, 1500, 10, nan), PlateLimitViolation::Spacing, 3000, 1500, 10, 0.5},
      {Plate(3000, 1500, 10, 1e300), PlateLimitViolation::Spacing, 3000, 1500, 10, 10000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckPlateLimits(c.in), c.violation) << c.in.Long << " " << c.in.Width;
    const PlateSettings out = ClampToPlateLimits(c.in);
    EXPECT_EQ(out.Long, c.l);
    EXPECT_EQ(out.Width, c.w);
    EXPECT_EQ(out.PartToPlateSpace, c.margin);
    EXPECT_EQ(out.PartToPartSpace, c.spacing);
    // Clamping must give settings that the check accepts, for infinity and NaN too, so the two
    // have to agree on the limits: a width of infinity becomes 3000 and a length of 0 becomes 1.
    EXPECT_EQ(CheckPlateLimits(out), PlateLimitViolation::None);
  }
}

// Rows come in the order in which a pair of part and scale first appears. The layout is A, B, A, A
// at scale 2, START, which gives A x 2, B x 1 and A at scale 2 x 1. The START flag gets no row, so
// the total is 4.
TEST(PartsListRows, CountsCopiesPerPartAndScaleWithoutFlags) {
  auto a = MakeRectPart(100, 50, 1, "A");
  auto b = MakeRectPart(80, 40, 1, "B");
  auto start = MakeRectPart(1, 1, 1, "START");
  AutoNestLib engine;
  engine.AddPartInstance(a.get(), false, 1, 1);
  engine.AddPartInstance(b.get(), false, 1, 1);
  engine.AddPartInstance(a.get(), false, 1, 1);
  engine.AddPartInstance(a.get(), false, 2, 2);
  engine.AddPartInstance(start.get(), false, 1, 1);
  const PartsList rows = CountLayoutRows(engine.layout);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].part, a.get());
  EXPECT_EQ(rows[0].amount, 2);
  EXPECT_EQ(rows[1].part, b.get());
  EXPECT_EQ(rows[1].amount, 1);
  EXPECT_EQ(rows[2].part, a.get());
  EXPECT_EQ(rows[2].scaleX, 2);
  EXPECT_EQ(rows[2].amount, 1);
  EXPECT_EQ(TotalAmount(rows), 4);
  engine.RemoveAllItems();
}

TEST(PartsListRows, PartNamedTwiceStaysOneRowAndInstancesFollowRows) {
  auto a = MakeRectPart(100, 50, 1, "A");
  auto b = MakeRectPart(80, 40, 1, "B");
  PartsList rows;
  // AddToRows returns the index of the row it used. A part already listed gets its amount raised,
  // so the third call returns 0 again and row 0 holds 2 + 3 = 5.
  EXPECT_EQ(AddToRows(rows, a.get(), 2), 0u);
  EXPECT_EQ(AddToRows(rows, b.get(), 1), 1u);
  EXPECT_EQ(AddToRows(rows, a.get(), 3), 0u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].amount, 5);

  AutoNestLib engine;
  CopyRows made;
  ASSERT_TRUE(AddRowInstances(engine, rows, nullptr, made));
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(engine.layout.Count(), 6);
  // An entry pairs an instance with the index of its row. The rows are worked through in turn, so
  // entries 0 to 4 belong to the first part and entry 5 to the second.
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].second, i < 5 ? 0u : 1u);
    EXPECT_EQ(made[i].first->part, i < 5 ? a.get() : b.get());
  }
  std::atomic<std::uint8_t> stop{1};
  CopyRows none;
  EXPECT_FALSE(AddRowInstances(engine, rows, &stop, none));
  EXPECT_TRUE(none.empty());
  engine.RemoveAllItems();
}

const char kDxfHead[] = "0\nSECTION\n2\nENTITIES\n";
const char kDxfTail[] = "0\nENDSEC\n0\nEOF\n";

// DXF is a list of group codes and values on lines of their own: 8 is the layer, 10 and 20 the
// start, 11 and 21 the end. std::to_string writes plain decimals such as 200000.000000 and no
// exponent.
std::string DxfLine(double x1, double y1, double x2, double y2) {
  return "0\nLINE\n8\n1\n10\n" + std::to_string(x1) + "\n20\n" + std::to_string(y1) + "\n11\n" +
         std::to_string(x2) + "\n21\n" + std::to_string(y2) + "\n";
}

// Each line starts where the one before it ended and the last returns to the origin, which closes
// the contour. The single line in open.dxf is the counterpart that the loader turns down.
std::string Square(double size) {
  return DxfLine(0, 0, size, 0) + DxfLine(size, 0, size, size) + DxfLine(size, size, 0, size) +
         DxfLine(0, size, 0, 0);
}

TEST(PartLoading, ReasonsTable) {
  testfiles::TempDir dir;
  testfiles::WriteFile(dir.File("square.dxf"), kDxfHead + Square(50) + kDxfTail);
  testfiles::WriteFile(dir.File("open.dxf"), kDxfHead + DxfLine(0, 0, 10, 0) + kDxfTail);
  testfiles::WriteFile(dir.File("huge.dxf"), kDxfHead + Square(200000) + kDxfTail);
  testfiles::WriteFile(dir.File("empty.dxf"), std::string(kDxfHead) + kDxfTail);
  testfiles::WriteFile(dir.File("junk.dxf"), "this is no drawing\n");
  struct Case {
    std::string file;
    PartLoadStatus status;
    std::string reasonPart;
  } cases[] = {
      {"square.dxf", PartLoadStatus::Ok, ""},
      {"missing.dxf", PartLoadStatus::NotFound, "no such file"},
      {"", PartLoadStatus::NotAFile, "not a regular file"},
      {"open.dxf", PartLoadStatus::NoClosedContour, "has no closed contour"},
      {"huge.dxf", PartLoadStatus::TooLarge, "are refused"},
      {"empty.dxf", PartLoadStatus::NoEntities, "contains no drawing entities"},
      {"junk.dxf", PartLoadStatus::NotDxf, "not a readable DXF drawing"},
  };
  for (const Case& c : cases) {
    const PartLoadResult r = LoadPartDrawing(dir.File(c.file));
    EXPECT_EQ(r.status, c.status) << c.file << ": " << r.reason;
    EXPECT_NE(r.reason.find(c.reasonPart), std::string::npos) << r.reason;
    // A part comes back exactly when the status is Ok. The block below relies on this when it
    // reads r.part.
    EXPECT_EQ(r.part != nullptr, r.Ok()) << c.file;
    if (c.status == PartLoadStatus::Ok) {
      EXPECT_EQ(r.part->name, "square");
      EXPECT_NEAR(r.geometry.area, 2500, 1e-6);
    }
  }
}

TEST(LayoutStatistics, CopiesNotReachedAreLaidBeyondThePlateApart) {
  // After a stopped run the copies it did not reach are piled where they were made; they go
  // beyond the plate, right of everything, the spacing apart, so nothing overlaps.
  auto ring = MakeRingPart(50, 20);
  AutoNestLib engine;
  engine.settings = Plate(1000, 500, 10, 5);
  NestInsertSet* placed = engine.AddPartInstance(ring.get(), false, 1, 1);
  // The ring's centre is its origin, so after the move its bounds run from 1050 to 1150 in X. The
  // pile must start right of that and not just right of the plate edge at 1000.
  placed->MoveBy(FilterAll, 1100, 200);  // placed beyond the plate by the run
  placed->nestPass = 2;
  std::vector<NestInsertSet*> piled;
  for (int i = 0; i < 4; ++i) piled.push_back(engine.AddPartInstance(ring.get(), false, 1, 1));
  EXPECT_EQ(LayUnplacedBeyondPlate(engine), 4);
  placed->UpdateOutline(false, false);
  EXPECT_NEAR(placed->boundsMin.x, 1050, 1e-6);  // the placed copy did not move
  double left = placed->boundsMax.x;
  // The ring is 100 wide and the spacing is 5, so the copies land at 1155, 1260, 1365 and 1470,
  // with their lower edge at the margin of 10.
  for (NestInsertSet* item : piled) {
    EXPECT_NEAR(item->boundsMin.x, left + 5, 1e-6);
    EXPECT_NEAR(item->boundsMin.y, 10, 1e-6);
    left = item->boundsMax.x;
  }
  const LayoutStatistics stats = ComputeLayoutStatistics(engine, nullptr);
  EXPECT_EQ(stats.unplaced, 4);
  EXPECT_EQ(stats.onPlate, 0);
  // If the copies laid out by the first call counted as obstacles in the second, they would move
  // further right with each call.
  EXPECT_EQ(LayUnplacedBeyondPlate(engine), 4);  // again: the same places
  EXPECT_NEAR(piled[0]->boundsMin.x, 1155, 1e-6);
  engine.RemoveAllItems();
}

TEST(LayoutStatistics, UtilisationOfAPlateWithoutAreaIsZero) {
  auto ring = MakeRingPart(50, 20);
  AutoNestLib engine;
  engine.settings = Plate(1000, 500, 0, 1);
  // These values are set directly, without the clamp to the plate limits. 1e-300 times 1e-300
  // underflows to 0, so a plain division by the plate area would give infinity; the utilisation
  // must be 0.
  engine.settings.Long = 1e-300;
  engine.settings.Width = 1e-300;
  NestInsertSet* item = engine.AddPartInstance(ring.get(), false, 1, 1);
  item->nestPass = 2;
  const LayoutStatistics stats = ComputeLayoutStatistics(engine, [](const NestPart*) { return 1.0; });
  EXPECT_EQ(stats.utilisation, 0.0);
  engine.RemoveAllItems();
}

TEST(LayoutStatistics, RingAreaUtilisationAndOffPlateCopies) {
  auto ring = MakeRingPart(50, 20);
  PartGeometry geometry;
  std::string reason;
  ASSERT_EQ(CheckPartGeometry(*ring, "ring", geometry, reason), PartLoadStatus::Ok) << reason;
  const double area = geometry.area;
  EXPECT_NEAR(area, M_PI * (2500 - 400), 0.5);

  AutoNestLib engine;
  engine.settings = Plate(1000, 500, 0, 1);
  NestInsertSet* inside = engine.AddPartInstance(ring.get(), false, 1, 1);
  NestInsertSet* beyond = engine.AddPartInstance(ring.get(), false, 1, 1);
  inside->MoveBy(FilterAll, 100, 100);
  beyond->MoveBy(FilterAll, 1200, 100);
  // The final false lets copies count as placed although nestPass was not set. The ring centred at
  // x = 100 reaches from 50 to 150, hence the used length of 150; the one at 1200 lies past the
  // plate end. Net area and utilisation take in just the copy on the plate: area / (1000 x 500).
  const LayoutStatistics stats = ComputeLayoutStatistics(
      engine, [&](const NestPart*) { return area; }, false);
  ASSERT_EQ(stats.copies.size(), 2u);
  EXPECT_EQ(stats.onPlate, 1);
  EXPECT_EQ(stats.offPlate, 1);
  EXPECT_EQ(stats.unplaced, 0);
  EXPECT_NEAR(stats.netArea, area, 1e-9);
  EXPECT_NEAR(stats.utilisation, area / 500000, 1e-12);
  EXPECT_NEAR(stats.usedLength, 150, 1e-6);
  // Before a run has reached them, copies count as unplaced.
  EXPECT_EQ(ComputeLayoutStatistics(engine, nullptr).unplaced, 2);

  const std::string json = LayoutOutlinesJson(engine, stats.copies, [&](const NestPart*) {
    return &geometry.loops;
  });
  EXPECT_NE(json.find("\"on_plate\":true"), std::string::npos);
  EXPECT_NE(json.find("\"on_plate\":false"), std::string::npos);
  engine.RemoveAllItems();
}

int CountPens(const RecordingView& view, std::uint32_t colour) {
  int n = 0;
  for (const auto& r : view.records)
    if (r.what == "pen" && r.values[0] == colour) ++n;
  return n;
}

// The pen set before each entity, and the plate and labels around them.
TEST(DrawLayout, PlateLooksLabelsAndOrder) {
  auto rect = MakeRectPart(100, 50, 1, "R");
  auto start = MakeRectPart(1, 1, 1, "START");
  AutoNestLib engine;
  engine.settings = Plate(1000, 500, 0, 1);
  engine.AddPartInstance(rect.get(), false, 1, 1);
  NestInsertSet* flag = engine.AddPartInstance(start.get(), false, 1, 1);
  flag->layer = 4;
  flag->MoveBy(FilterAll, 10, 20);
  List<Shape*> shapes;
  engine.CollectLayoutShapes(shapes, FilterAll, false, false, false, false);

  for (const bool locked : {false, true}) {
    engine.SetPartsLocked(locked);
    RecordingView view;
    LayoutDrawOptions options;
    options.cutinLabels = true;
    options.plateCaption = "PLATE";
    DrawLayout(view, engine, shapes, options);
    ASSERT_GE(view.records.size(), 8u);
    EXPECT_EQ(view.records[0].what, "pen");
    EXPECT_EQ(view.records[0].values[0], locked ? kLockedPlateColour : kPlateColour);
    // The records start with the plate: its pen at 0, its four edges at 1 to 4, the caption's pen
    // at 5 and the caption at 6. A change of this order in DrawLayout shifts the indices used
    // here.
    EXPECT_EQ(view.calls[1], "line 0 0 1000 0");
    EXPECT_EQ(view.records[5].values[0], kPlateCaptionColour);  // caption below the plate
    EXPECT_EQ(view.calls[6], "text PLATE 0 -1.8 1.6 0.8 0 0");
    // The rectangle's four edges in the colour of layer 3, the flag's marker in its kind's.
    EXPECT_EQ(CountPens(view, locked ? LayerColourLight(1) : LayerColour(1)), 4) << locked;
    // The flag's colour follows from its own layer 4 and is the same in both passes, while the
    // pens of the plate and the edges change with the lock.
    EXPECT_EQ(CountPens(view, CutinFlagColour(4)), 1);
    EXPECT_EQ(view.Count("marker"), 1);
    EXPECT_EQ(view.Count("text 1"), 1);
  }
  engine.RemoveAllItems();
}

TEST(SvgView, LayoutPictureIsWholeAndDarkensScreenColours) {
  // White would vanish on paper, so it is turned into a dark grey; a strong red can stay as it is.
  EXPECT_EQ(SvgView::PaperColour(0xFFFFFF), 0x202020u);
  EXPECT_EQ(SvgView::PaperColour(0xFF0000), 0xFF0000u);
  auto rect = MakeRectPart(100, 50, 1, "R<&>");
  AutoNestLib engine;
  engine.settings = Plate(1000, 500, 0, 1);
  engine.AddPartInstance(rect.get(), false, 1, 1);
  const std::string svg = LayoutSvg(engine);
  // rfind with position 0 can match just at the start, so this tests that the text begins with the
  // XML declaration.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
  EXPECT_EQ(svg.find("stroke=\"#ffffff\""), std::string::npos);
  // Four plate edges and four rectangle edges.
  std::size_t lines = 0;
  // The search goes on one character after the last hit, so the loop moves forward and ends at
  // npos.
  for (std::size_t at = svg.find("<line"); at != std::string::npos; at = svg.find("<line", at + 1))
    ++lines;
  EXPECT_EQ(lines, 8u);
  engine.RemoveAllItems();
}

}  // namespace
