// Tests of the text entity.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "geometry/circle.h"
#include "geometry/text.h"
#include "recording_view.h"

namespace {

Text MakeText(const char* s, double x, double y, double height, double width, double angle,
              std::uint8_t flags = 0) {
  Text t;
  if (s) t.string = s;
  t.insertionPoint = RealPointType(x, y);
  t.height = height;
  t.width = width;
  t.angle = angle;
  t.flags = flags;
  return t;
}

struct Frame {
  RealPointType a, b, c, d;
};

Frame FrameOf(const Text& t) {
  Frame f;
  t.TextFrame(f.a, f.b, f.c, f.d);
  return f;
}

void ExpectPoint(const RealPointType& p, double x, double y, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

TEST(TextTest, FrameCorners) {
  struct Case {
    const char* name;
    Text t;
    double bx, by, cx, cy, dx, dy;
  } cases[] = {
      {"plain", MakeText("AB", 1, 1, 3, 2, 0), 5, 1, 5, 4, 1, 4},
      {"backwards", MakeText("AB", 1, 1, 3, 2, 0, Text::Backwards), -3, 1, -3, 4, 1, 4},
      {"upside down", MakeText("AB", 1, 1, 3, 2, 0, Text::UpsideDown), 5, 1, 5, -2, 1, -2},
      {"negative width", MakeText("AB", 1, 1, 3, -2, 0), 5, 1, 5, -2, 1, -2},
      {"upside down and negative width", MakeText("AB", 1, 1, 3, -2, 0, Text::UpsideDown), 5, 1,
       5, 4, 1, 4},
      {"turned 90", MakeText("AB", 1, 1, 3, 2, 90), 1, 5, -2, 5, -2, 1},
      {"null string", MakeText(nullptr, 1, 1, 3, 2, 0), 1, 1, 1, 4, 1, 4},
  };
  for (const auto& tc : cases) {
    Frame f = FrameOf(tc.t);
    ExpectPoint(f.a, 1, 1, std::string(tc.name) + " A");
    ExpectPoint(f.b, tc.bx, tc.by, std::string(tc.name) + " B");
    ExpectPoint(f.c, tc.cx, tc.cy, std::string(tc.name) + " C");
    ExpectPoint(f.d, tc.dx, tc.dy, std::string(tc.name) + " D");
  }
}

// The box of a transformed text is the transformed box, for every text style and every
// transform that keeps shapes (the backwards text included).
TEST(TextTest, TransformCarriesTheBoxAlong) {
  const Text texts[] = {MakeText("AB", 1, 0, 3, 2, 0), MakeText("AB", 1, 0, 3, 2, 30, Text::Backwards),
                        MakeText("ABC", 1, 2, 3, 2, 200, Text::UpsideDown),
                        MakeText("AB", 1, 0, 3, 2, 0, Text::Backwards | Text::UpsideDown)};
  struct Move {
    const char* name;
    double bx, by, nx, ny, sx, sy, angle;
  } moves[] = {
      {"identity", 0, 0, 0, 0, 1, 1, 0},
      {"rotate 90", 0, 0, 0, 0, 1, 1, 90},
      {"shift and rotate", 1, 1, 5, -3, 1, 1, 135},
      {"mirror in X", 0, 0, 0, 0, -1, 1, 0},
      {"mirror in Y and rotate", 2, 0, 0, 0, 1, -1, 45},
      {"point reflection", 0, 0, 0, 0, -1, -1, 0},
      {"uniform scale", 0, 0, 0, 0, 2, 2, 10},
  };
  for (const auto& t : texts) {
    for (const auto& m : moves) {
      const RealPointType base(m.bx, m.by);
      Frame before = FrameOf(t);
      for (RealPointType* p : {&before.a, &before.b, &before.c, &before.d})
        p->Transform(base, m.nx, m.ny, m.sx, m.sy, m.angle);
      Text moved = t;
      EXPECT_EQ(moved.Transform(base, m.nx, m.ny, m.sx, m.sy, m.angle), 0);
      Frame after = FrameOf(moved);
      std::string what = std::string(m.name) + " flags " + std::to_string(t.flags);
      ExpectPoint(after.a, before.a.x, before.a.y, what + " A");
      ExpectPoint(after.b, before.b.x, before.b.y, what + " B");
      ExpectPoint(after.c, before.c.x, before.c.y, what + " C");
      ExpectPoint(after.d, before.d.x, before.d.y, what + " D");
      EXPECT_GE(moved.angle, 0) << what;
      EXPECT_LT(moved.angle, 360) << what;
    }
  }
}

TEST(TextTest, TransformKeepsSignsOfScales) {
  Text t = MakeText("AB", 1, 0, 3, 2, 0);
  t.Transform(RealPointType(0, 0), 0, 0, -1, 1, 0);
  EXPECT_DOUBLE_EQ(t.width, -2);
  EXPECT_DOUBLE_EQ(t.height, 3);
  EXPECT_NEAR(t.angle, 180, 1e-9);

  // Without a box length only the insertion point moves.
  Text empty = MakeText(nullptr, 1, 0, 3, 2, 15);
  empty.Transform(RealPointType(0, 0), 0, 0, 1, 1, 90);
  EXPECT_NEAR(empty.insertionPoint.y, 1, 1e-12);
  EXPECT_DOUBLE_EQ(empty.angle, 15);
}

TEST(TextTest, IsNearInTheTextsOwnFrame) {
  const Text null = MakeText(nullptr, 0, 0, 5, 1, 0);
  const Text turned = MakeText(nullptr, 0, 0, 5, 1, 90);
  struct Case {
    const char* name;
    const Text* t;
    RealPointType p;
    bool near;
  } cases[] = {
      {"on the height side", &null, {0.005, 2}, true},
      {"beside the height side", &null, {0.5, 2}, false},
      {"just above", &null, {0, 5.009}, true},
      {"too far above", &null, {0, 5.02}, false},
      {"turned text", &turned, {-2, 0.005}, true},
      {"turned text, unturned place", &turned, {0.005, 2}, false},
  };
  for (const auto& tc : cases) EXPECT_EQ(tc.t->IsNear(tc.p, 0.01), tc.near) << tc.name;
  const Text word = MakeText("ABCD", 0, 0, 2, 1, 0);
  EXPECT_TRUE(word.IsNear(RealPointType(3.5, 1), 0.01));
  EXPECT_FALSE(word.IsNear(RealPointType(4.5, 1), 0.01));
}

TEST(TextTest, SelectionTests) {
  const Text t = MakeText("AB", 1, 1, 3, 2, 0);  // box (1,1)-(5,4)
  EXPECT_TRUE(t.IsInRect({0, 0}, {6, 5}, false));
  EXPECT_FALSE(t.IsInRect({0, 0}, {3, 5}, false));
  EXPECT_TRUE(t.IsInRect({0, 0}, {3, 5}, true));
  EXPECT_FALSE(t.IsInRect({10, 10}, {12, 12}, true));
  EXPECT_TRUE(t.IsInCircle(Circle(3, 2.5, 2.6)));
  EXPECT_FALSE(t.IsInCircle(Circle(3, 2.5, 2)));

  RealPointType out;
  EXPECT_EQ(t.Snap(RealPointType(1.1, 1), SnapNearest, 0.5, out), SnapNearest);
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_EQ(t.Snap(RealPointType(1.1, 1), SnapQuadrant | SnapEnd, 0.5, out), SnapNone);
}

TEST(TextTest, StretchMovesOrResizes) {
  Text t = MakeText("AB", 1, 1, 3, 2, 0);
  EXPECT_TRUE(t.Stretch({0, 0}, {6, 5}, {0, 0}, {1, 2}));
  EXPECT_DOUBLE_EQ(t.insertionPoint.x, 2);
  EXPECT_DOUBLE_EQ(t.insertionPoint.y, 3);
  EXPECT_DOUBLE_EQ(t.width, 2);

  EXPECT_TRUE(t.Stretch({5, 2}, {7, 7}, {6, 6}, {8, 7}));
  EXPECT_DOUBLE_EQ(t.width, 3);
  EXPECT_DOUBLE_EQ(t.height, 4);
  EXPECT_DOUBLE_EQ(t.insertionPoint.x, 2);

  Text none = MakeText(nullptr, 1, 1, 3, 2, 0);
  none.Stretch({5, 2}, {7, 7}, {6, 6}, {8, 7});
  EXPECT_DOUBLE_EQ(none.width, 2);
  EXPECT_DOUBLE_EQ(none.height, 3);
}

TEST(TextTest, DrawWithOutlineInXor) {
  Text t = MakeText("AB", 1, 1, 3, 2, 0, 4);
  RecordingView view;
  t.Draw(view, true);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0], "text AB 1 1 3 2 0 4");

  view.calls.clear();
  t.selected = true;
  t.Draw(view, true);
  ASSERT_EQ(view.calls.size(), 8u);
  EXPECT_EQ(view.calls[1], "grip 1 1 0.5");
  EXPECT_EQ(view.calls[2], "xor 1.67772e+07");
  EXPECT_EQ(view.Count("line"), 4);
  EXPECT_EQ(view.calls[7], "endxor");

  view.calls.clear();
  t.Draw(view, false);
  EXPECT_EQ(view.Count("grip"), 0);
  EXPECT_EQ(view.Count("line"), 4);
}

TEST(TextTest, SameGeometry) {
  const Text t = MakeText("AB", 1, 1, 3, 2, 0);
  EXPECT_TRUE(t.IsSameGeometry(MakeText("AB", 1, 1, 3, 2, 360)));
  EXPECT_FALSE(t.IsSameGeometry(MakeText("AB", 1, 1, 3, 2, 1e-10)));
  EXPECT_FALSE(t.IsSameGeometry(MakeText("Ab", 1, 1, 3, 2, 0)));
  EXPECT_FALSE(t.IsSameGeometry(MakeText("AB", 1, 1, 3, 2, 0, 1)));
  EXPECT_FALSE(MakeText(nullptr, 0, 0, 1, 1, 0).IsSameGeometry(MakeText("", 0, 0, 1, 1, 0)));
  EXPECT_TRUE(MakeText(nullptr, 0, 0, 1, 1, 0).IsSameGeometry(MakeText(nullptr, 0, 0, 1, 1, 0)));
  std::unique_ptr<Shape> clone(t.Clone());
  EXPECT_TRUE(clone->IsSame(t));
}

TEST(TextTest, PropertiesAndRecord) {
  Text t = MakeText(nullptr, 1, 1, 3, 2, 0);
  std::string v = "x";
  ASSERT_TRUE(t.GetProperty(PropText, v));
  EXPECT_EQ(v, "");
  ASSERT_TRUE(t.GetProperty(PropObjectName, v));
  EXPECT_EQ(v, "Text");
  EXPECT_TRUE(t.SetProperty(PropText, "Hello"));
  EXPECT_EQ(t.string, std::optional<std::string>("Hello"));
  EXPECT_TRUE(t.SetProperty(PropTextStyle, "6"));
  EXPECT_EQ(t.flags, 6);
  EXPECT_TRUE(t.SetProperty(PropTextAngle, "45.5"));
  ASSERT_TRUE(t.GetProperty(PropTextAngle, v));
  EXPECT_EQ(v, "45.5");
  EXPECT_FALSE(t.HasProperty(PropRadius));
  ElementRecord rec;
  t.layer = 2;
  EXPECT_EQ(t.ToElementRecord(rec, 1), 1);
  EXPECT_EQ(rec.type, ShapeText);
  EXPECT_EQ(rec.layer, 2);
}

TEST(TextTest, TextFormWithHexString) {
  Text t = MakeText("AB,c", 1.5, 0, 3, 2, 0, Text::Backwards);
  t.layer = 4;
  std::string text;
  ASSERT_TRUE(t.ToText(text));
  EXPECT_EQ(text, "6,4,,1.5,,2,3,0,2,41422C63");
  Text back;
  ASSERT_TRUE(back.FromWholeText(text));
  EXPECT_TRUE(back.IsSame(t));

  // Lower-case hex and quoted text are accepted when reading.
  ASSERT_TRUE(back.FromWholeText("6,,,,,0,1,0,1,'x'6a"));
  EXPECT_EQ(back.string, std::optional<std::string>("xj"));

  // A null string is written as an empty field and reads back as an empty string.
  ASSERT_TRUE(MakeText(nullptr, 0, 0, 1, 1, 0).ToText(text));
  EXPECT_EQ(text, "6,,,,,0,1,0,1,");
  ASSERT_TRUE(back.FromWholeText(text));
  EXPECT_EQ(back.string, std::optional<std::string>(""));
}

}  // namespace
