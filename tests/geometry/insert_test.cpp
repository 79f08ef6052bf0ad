// Tests of the block reference entity and the start marker.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "geometry/circle.h"
#include "geometry/insert.h"
#include "recording_view.h"

namespace {

// The name is optional so that tests can build a null name and an empty one, which insert code
// treats differently. The defaults place an unscaled, unrotated insert at the origin.
Insert MakeInsert(std::optional<std::string> name, double x = 0, double y = 0, double sx = 1,
                  double sy = 1, double rotation = 0) {
  Insert i;
  i.blockName = std::move(name);
  i.insertionPoint = RealPointType(x, y);
  i.scaleX = sx;
  i.scaleY = sy;
  i.rotation = rotation;
  return i;
}

// The whole name is compared, ignoring case: "StArT" matches, "STAR" and "STARTER" do not. The
// last entry is six characters long, with a NUL at the end. The explicit length keeps that NUL in
// the string, so a comparison that stopped at the first NUL would fail here.
TEST(InsertTest, StartMarkerNames) {
  struct Case {
    std::optional<std::string> name;
    bool marker;
  } cases[] = {
      {"START", true},  {"start", true},    {"StArT", true},     {"", true},
      {std::nullopt, false}, {"STARTER", false}, {"STAR", false}, {"PART1", false},
      {std::string("START\0", 6), false},
  };
  for (const auto& tc : cases)
    EXPECT_EQ(MakeInsert(tc.name).IsStartMarker(), tc.marker)
        << (tc.name ? "\"" + *tc.name + "\"" : "null");
}

// Rotating by 90 degrees about the origin takes (10, 0) to (0, 10) and adds to the insert's own
// angle, 30 + 90 = 120. The mirror in X negates x and scaleX and turns 30 into 360 - 30 = 330.
TEST(InsertTest, Transform) {
  struct Case {
    const char* name;
    Insert in;
    double sx, sy, angle;
    int status;
    double x, y, scaleX, scaleY, rotation;
  } cases[] = {
      {"rotate 90", MakeInsert("P", 10, 0, 1, 1, 30), 1, 1, 90, 0, 0, 10, 1, 1, 120},
      {"mirror in X", MakeInsert("P", 10, 5, 1, 1, 30), -1, 1, 0, 0, -10, 5, -1, 1, 330},
      {"mirror in Y", MakeInsert("P", 10, 5, 1, 1, 30), 1, -1, 0, 0, 10, -5, 1, -1, 150},
      {"uniform scale", MakeInsert("P", 1, 1, 2, 2, 0), 3, 3, 0, 0, 3, 3, 6, 6, 0},
      {"uneven scale refused", MakeInsert("P", 1, 2, 1, 1, 30), 1, 2, 0, 1, 1, 2, 1, 1, 30},
  };
  for (auto& tc : cases) {
    // After a refusal with status 1 the fields are still compared, so the uneven scale must leave
    // position, scales and rotation as they were.
    EXPECT_EQ(tc.in.Transform(RealPointType(0, 0), 0, 0, tc.sx, tc.sy, tc.angle), tc.status)
        << tc.name;
    EXPECT_NEAR(tc.in.insertionPoint.x, tc.x, 1e-9) << tc.name;
    EXPECT_NEAR(tc.in.insertionPoint.y, tc.y, 1e-9) << tc.name;
    EXPECT_DOUBLE_EQ(tc.in.scaleX, tc.scaleX) << tc.name;
    EXPECT_DOUBLE_EQ(tc.in.scaleY, tc.scaleY) << tc.name;
    EXPECT_NEAR(tc.in.rotation, tc.rotation, 1e-9) << tc.name;
  }
}

TEST(InsertTest, SameGeometry) {
  const Insert a = MakeInsert("P", 1, 2, 1, 1, 10);
  // Rotations are compared as directions: 370 - 360 = 10, so a full extra turn makes no
  // difference.
  EXPECT_TRUE(a.IsSameGeometry(MakeInsert("P", 1, 2, 1, 1, 370)));
  EXPECT_TRUE(MakeInsert("P", 0, 0, 1, 1, 0).IsSameGeometry(MakeInsert("P", 0, 0, 1, 1, 360)));
  EXPECT_FALSE(MakeInsert("P", 0, 0, 1, 1, 0).IsSameGeometry(MakeInsert("P", 0, 0, 1, 1, 90)));
  // Case matters here, although IsStartMarker ignores it.
  EXPECT_FALSE(a.IsSameGeometry(MakeInsert("p", 1, 2, 1, 1, 10)));
  EXPECT_FALSE(a.IsSameGeometry(MakeInsert("P", 1, 2, -1, 1, 10)));
  // A null name equals another null name but not an empty one.
  EXPECT_FALSE(MakeInsert(std::nullopt).IsSameGeometry(MakeInsert("")));
  EXPECT_TRUE(MakeInsert(std::nullopt).IsSameGeometry(MakeInsert(std::nullopt)));
  std::unique_ptr<Shape> clone(a.Clone());
  EXPECT_TRUE(clone->IsSame(a));
  EXPECT_TRUE(MakeInsert(std::nullopt).IsValid());
}

// The insert sits at (5, 5), the middle of both the rectangle and the circle, so the name alone
// decides. A null name is selectable even though it is not a start marker, so IsStartMarker cannot
// stand in for this rule.
TEST(InsertTest, NamedInsertsAreNeverWindowSelected) {
  const RealPointType lo(0, 0), hi(10, 10);
  const Circle c(5, 5, 10);
  struct Case {
    std::optional<std::string> name;
    bool selected;
  } cases[] = {{"PART", false}, {"START", true}, {"", true}, {std::nullopt, true}};
  for (const auto& tc : cases) {
    Insert in = MakeInsert(tc.name, 5, 5);
    EXPECT_EQ(in.IsInRect(lo, hi, false), tc.selected);
    EXPECT_EQ(in.IsInRect(lo, hi, true), tc.selected);
    EXPECT_EQ(in.IsInCircle(c), tc.selected);
  }
  // A marker still has to lie inside the window: x = 50 is beyond the right edge at 10, even in
  // crossing mode.
  EXPECT_FALSE(MakeInsert("START", 50, 5).IsInRect(lo, hi, true));
}

TEST(InsertTest, PickingAndProject) {
  const Insert marker = MakeInsert("START", 1, 1);
  // A marker is picked from further away than the tolerance: with 0.1, a distance of 0.25 hits and
  // 0.35 misses.
  EXPECT_TRUE(marker.IsNear(RealPointType(1.25, 1), 0.1));
  EXPECT_FALSE(marker.IsNear(RealPointType(1.35, 1), 0.1));
  RealPointType out;
  // Both modes apply to the same point, and nearest is reported ahead of quadrant when both are
  // requested.
  EXPECT_EQ(marker.Snap(RealPointType(1.05, 1), SnapNearest | SnapQuadrant, 0.1, out), SnapNearest);
  EXPECT_EQ(marker.Snap(RealPointType(1.05, 1), SnapQuadrant, 0.1, out), SnapQuadrant);
  EXPECT_EQ(marker.Snap(RealPointType(1.05, 1), SnapEnd, 0.1, out), SnapNone);
  // Projecting onto a marker gives its insertion point, wherever the source point lies. Named and
  // null-named inserts refuse, so a null name behaves differently here than in window selection.
  ASSERT_TRUE(marker.Project(RealPointType(7, 7), out, nullptr));
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_FALSE(MakeInsert("PART", 1, 1).Project(RealPointType(7, 7), out, nullptr));
  EXPECT_FALSE(MakeInsert(std::nullopt, 1, 1).Project(RealPointType(7, 7), out, nullptr));
}

TEST(InsertTest, DrawMarkerAndSelection) {
  RecordingView view;  // 0.1 units per pixel, marker 4 pixels
  Insert part = MakeInsert("PART", 1, 2);
  part.Draw(view, true);
  // A named insert draws nothing of itself while unselected; selecting it adds a grip at the
  // insertion point.
  EXPECT_TRUE(view.calls.empty());
  part.selected = true;
  part.Draw(view, true);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0], "grip 1 2 0.5");

  view.calls.clear();
  Insert marker = MakeInsert("", 1, 2);
  marker.Draw(view, true);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0], "marker 1 2");

  view.calls.clear();
  marker.selected = true;
  marker.Draw(view, false);
  // The selection circle is drawn although the flag passed to Draw is false. It must be bracketed
  // by xor and endxor, in that order, so that later drawing is not left in xor mode.
  ASSERT_EQ(view.calls.size(), 4u);
  EXPECT_EQ(view.calls[1], "xor 1.6777e+07");
  EXPECT_EQ(view.calls[2], "arc 1 2 1 0 360");
  EXPECT_EQ(view.calls[3], "endxor");
}

TEST(InsertTest, ScaleMoveStretchAndRecord) {
  Insert in = MakeInsert("P", 1, 2, 1, -1, 0);
  // Scaling multiplies position and both factors and keeps their signs: y goes from 2 to 4 and
  // scaleY from -1 to -2.
  in.Scale(2);
  EXPECT_DOUBLE_EQ(in.insertionPoint.y, 4);
  EXPECT_DOUBLE_EQ(in.scaleY, -2);
  in.Move(1, 1);
  // The insert is at (3, 5), well outside the stretch window, yet it moves by (1, 0) to (4, 5).
  // The record then holds hundredths, 400 and 500.
  EXPECT_TRUE(in.Stretch({100, 100}, {200, 200}, {0, 0}, {1, 0}));
  EXPECT_DOUBLE_EQ(in.insertionPoint.x, 4);
  ElementRecord rec;
  in.layer = 3;
  EXPECT_EQ(in.ToElementRecord(rec, 1), 0);
  EXPECT_EQ(rec.type, ShapeInsert);
  EXPECT_DOUBLE_EQ(rec.c1, 400);
  EXPECT_DOUBLE_EQ(rec.c2, 500);
  EXPECT_EQ(rec.layer, 3);
}

TEST(InsertTest, Properties) {
  Insert part = MakeInsert("PART", 1, 2, 1, 1, 0);
  std::string v;
  ASSERT_TRUE(part.GetProperty(PropObjectName, v));
  EXPECT_EQ(v, "Block");
  ASSERT_TRUE(part.GetProperty(PropBlockName, v));
  EXPECT_EQ(v, "PART");
  EXPECT_TRUE(part.SetProperty(PropRotateAngle, "45"));
  EXPECT_DOUBLE_EQ(part.rotation, 45);
  EXPECT_TRUE(part.SetProperty(PropScaleX, "-2"));
  EXPECT_DOUBLE_EQ(part.scaleX, -2);
  // The block name can be read but not changed through properties.
  EXPECT_FALSE(part.SetProperty(PropBlockName, "OTHER"));

  Insert marker = MakeInsert("start", 1, 2);
  // A start marker refuses new scales and rotation and keeps its old values, while its position
  // stays editable and its scale readable.
  EXPECT_FALSE(marker.SetProperty(PropScaleX, "2"));
  EXPECT_FALSE(marker.SetProperty(PropRotateAngle, "2"));
  EXPECT_DOUBLE_EQ(marker.scaleX, 1);
  EXPECT_TRUE(marker.SetProperty(PropInsertX, "7"));
  EXPECT_DOUBLE_EQ(marker.insertionPoint.x, 7);
  ASSERT_TRUE(marker.GetProperty(PropScaleY, v));
  EXPECT_EQ(v, "1");

  // A null name reads as empty text; v still holds "1" from above, so the call has to overwrite
  // it.
  ASSERT_TRUE(MakeInsert(std::nullopt).GetProperty(PropBlockName, v));
  EXPECT_EQ(v, "");
}

TEST(InsertTest, TextFormWithHexName) {
  Insert in = MakeInsert("Part-1", 10.25, 0, -1, 1, 330);
  in.selected = true;
  std::string text;
  ASSERT_TRUE(in.ToText(text));
  // Zeros, such as layer 0 and y = 0, become empty fields. The name is written as two hex digits
  // per byte, 50 for P up to 31 for 1, so a comma in a name cannot split the field.
  EXPECT_EQ(text, "5,,1,10.25,,-1,1,330,506172742D31");
  Insert back;
  ASSERT_TRUE(back.FromWholeText(text));
  EXPECT_TRUE(back.IsSame(in));
  EXPECT_TRUE(back.selected);

  // Non-ASCII names travel as their bytes.
  Insert utf8 = MakeInsert("\xE9\x9B\xB6\xE4\xBB\xB6");
  ASSERT_TRUE(utf8.ToText(text));
  // Scales of 1 are written out, since an empty field stands for 0. Six name bytes give twelve hex
  // digits.
  EXPECT_EQ(text, "5,,,,,1,1,,E99BB6E4BBB6");
  ASSERT_TRUE(back.FromWholeText(text));
  EXPECT_EQ(back.blockName, utf8.blockName);

  // A null name is written as an empty field and reads back as an empty name, which makes
  // the insert a start marker.
  ASSERT_TRUE(MakeInsert(std::nullopt).ToText(text));
  EXPECT_EQ(text, "5,,,,,1,1,,");
  ASSERT_TRUE(back.FromWholeText(text));
  EXPECT_EQ(back.blockName, std::optional<std::string>(""));
  EXPECT_TRUE(back.IsStartMarker());
}

}  // namespace
