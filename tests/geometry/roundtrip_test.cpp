// Text form round trips of every entity type, and reading malformed or truncated forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/real_point_type.h"
#include "geometry/text.h"

namespace {

using ShapePtr = std::unique_ptr<Shape>;

template <class T>
ShapePtr With(T shape, int layer, bool selected) {
  shape.layer = layer;
  shape.selected = selected;
  return ShapePtr(new T(std::move(shape)));
}

Text MakeText(std::optional<std::string> s, double x, double y, double h, double w, double a,
              std::uint8_t flags) {
  Text t;
  t.string = std::move(s);
  t.insertionPoint = RealPointType(x, y);
  t.height = h;
  t.width = w;
  t.angle = a;
  t.flags = flags;
  return t;
}

Insert MakeInsert(std::optional<std::string> name, double x, double y, double sx, double sy,
                  double rot) {
  Insert i;
  i.blockName = std::move(name);
  i.insertionPoint = RealPointType(x, y);
  i.scaleX = sx;
  i.scaleY = sy;
  i.rotation = rot;
  return i;
}

PLine MakePLine(std::vector<std::pair<double, double>> pts, bool closed) {
  PLine p;
  for (auto [x, y] : pts) p.AddVertex(RealPointType(x, y));
  p.closed = closed;
  return p;
}

// Entities whose numbers have short decimal forms: their text is a fixed point.
std::vector<ShapePtr> PlainEntities() {
  std::vector<ShapePtr> v;
  v.push_back(With(RealPointType(0, 0), 0, false));
  v.push_back(With(RealPointType(-3.25, 1e-7), 12, true));
  v.push_back(With(Line(0, 0, 0, 0), 0, false));
  v.push_back(With(Line(10, 20, 15, 20), 2, true));
  v.push_back(With(Line(-1e6, 2.5, 3e16, -0.5), -4, false));
  v.push_back(With(Circle(0, 0, 0), 0, false));
  v.push_back(With(Circle(1.5, -2, 3), 6, true));
  v.push_back(With(RealArcType(0, 0, 1, 0, 0), 0, false));
  v.push_back(With(RealArcType(5, -5, 2.5, 350, 370), 3, false));
  v.push_back(With(RealArcType(1, 2, 3, -90, 45.125), 1, true));
  v.push_back(With(MakeText("", 0, 0, 0, 0, 0, 0), 0, false));
  v.push_back(With(MakeText("Hello, \"world\"", 1, 2, 3.5, -2, 270, 6), 8, true));
  v.push_back(With(MakeText(std::string("a\0b\n", 4), 0, 0, 1, 1, 0, 255), 0, false));
  v.push_back(With(MakeInsert("PART1", 100, 200, 1, 1, 0), 0, false));
  v.push_back(With(MakeInsert("START", 1, 1, -1, 1, 330), 2, true));
  v.push_back(With(MakeInsert("", 0, 0, 0.5, 0.5, 0), 0, false));
  v.push_back(With(MakeInsert("\xE9\x9B\xB6,x", -7, 0, 2, -2, 90), 0, false));
  v.push_back(With(PLine(), 0, false));
  v.push_back(With(MakePLine({{0, 0}}, true), 0, false));
  v.push_back(With(MakePLine({{0, 0}, {10, 0}, {10, 5}}, false), 0, false));
  v.push_back(With(MakePLine({{1.5, -2}, {1.5, -2}, {-8, 4.75}, {0, 0}}, true), 9, true));
  return v;
}

// Entities with numbers that need all their digits, or more than fifteen of them.
std::vector<ShapePtr> AwkwardEntities() {
  const double third = 1.0 / 3.0, tiny = 1e-300, denormal = 5e-324;
  std::vector<ShapePtr> v;
  v.push_back(With(RealPointType(0.1 + 0.2, -third), 0, false));
  v.push_back(With(RealPointType(denormal, -0.0), 0, false));
  v.push_back(With(Line(third, 2 * third, 0.7, tiny), 0, false));
  v.push_back(With(Circle(third, 1e-12, 7 * third), 0, false));
  v.push_back(With(RealArcType(-third, third, third, 10 * third, 400 * third), 0, false));
  v.push_back(With(MakeText("x", third, -third, third, 2 * third, 100 * third, 1), 0, false));
  v.push_back(With(MakeInsert("B", third, third, third, -third, 359.99999999999), 0, false));
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 200; ++i) pts.push_back({i * third + 1.0 / (i + 3), std::sin(i) * 999.9});
  v.push_back(With(MakePLine(pts, true), 0, false));
  return v;
}

TEST(RoundTripTest, EveryEntityReadsBackWhatItWrites) {
  for (int set = 0; set < 2; ++set) {
    auto entities = set == 0 ? PlainEntities() : AwkwardEntities();
    for (const auto& e : entities) {
      std::string text;
      ASSERT_TRUE(e->ToText(text));
      ShapePtr back(ShapeFromText(text));
      ASSERT_NE(back, nullptr) << text;
      EXPECT_EQ(back->type, e->type) << text;
      EXPECT_EQ(back->selected, e->selected) << text;
      EXPECT_TRUE(back->IsSame(*e)) << text;
      if (set == 0) {
        std::string again;
        back->ToText(again);
        EXPECT_EQ(again, text);
      }
    }
  }
}

// A null string or block name is written as an empty field and comes back empty.
TEST(RoundTripTest, NullStringsComeBackEmpty) {
  std::string text;
  MakeText(std::nullopt, 1, 2, 3, 4, 5, 0).ToText(text);
  ShapePtr t(ShapeFromText(text));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->IsSame(MakeText("", 1, 2, 3, 4, 5, 0)));

  MakeInsert(std::nullopt, 1, 2, 1, 1, 0).ToText(text);
  ShapePtr i(ShapeFromText(text));
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->IsSame(MakeInsert("", 1, 2, 1, 1, 0)));
}

TEST(RoundTripTest, KnownTextForms) {
  struct Case {
    const char* text;
    ShapePtr shape;
  };
  Case cases[] = {
      {"1,,,,", With(RealPointType(0, 0), 0, false)},
      {"2,,,,,,", With(Line(0, 0, 0, 0), 0, false)},
      {"2,,,10,20,5,", With(Line(10, 20, 15, 20), 0, false)},
      {"4,3,1,1.5,,2", With(Circle(1.5, 0, 2), 3, true)},
      {"3,,,,-1,0.5,,90", With(RealArcType(0, -1, 0.5, 0, 90), 0, false)},
      {"6,,,2,3,0,2.5,45,1.25,414243", With(MakeText("ABC", 2, 3, 2.5, 1.25, 45, 0), 0, false)},
      {"5,7,,,1E-6,1,1,,5354415254", With(MakeInsert("START", 0, 1e-6, 1, 1, 0), 7, false)},
      {"8,,,1,,2,1,1,,1", With(MakePLine({{1, 1}, {1, 2}}, true), 0, false)},
  };
  for (auto& tc : cases) {
    std::string text;
    tc.shape->ToText(text);
    EXPECT_EQ(text, tc.text);
    ShapePtr back(ShapeFromText(tc.text));
    ASSERT_NE(back, nullptr) << tc.text;
    EXPECT_TRUE(back->IsSame(*tc.shape)) << tc.text;
  }
}

TEST(RoundTripTest, FieldsAfterTheEntityAreLeftInTheRest) {
  auto entities = PlainEntities();
  for (const auto& e : entities) {
    std::string text;
    e->ToText(text);
    ShapePtr fresh(e->Clone());
    std::string rest;
    ASSERT_TRUE(fresh->FromText(text + ",tail,1", rest)) << text;
    EXPECT_EQ(rest, "tail,1") << text;
    EXPECT_TRUE(fresh->IsSame(*e)) << text;
  }
}

TEST(RoundTripTest, MalformedTexts) {
  struct Case {
    const char* name;
    std::string text;
    int type;  // 0: no entity
  } cases[] = {
      {"empty", "", 0},
      {"unused code 7", "7,,,1,2", 0},
      {"code 0", "0,,,1", 0},
      {"code 9", "9", 0},
      {"negative code", "-1,,", 0},
      {"words", "circle,1,2", 0},
      {"type only", "4", ShapeCircle},
      {"blanks and CR", " 2 , 3 , 1 , 1 , 2 , 3 , 4\r", ShapeLine},
      {"not numbers", "3,x,y,a,b,c,d,e", ShapeArc},
      {"huge numbers", "4,,,1e308,-1e308,1e309", ShapeCircle},
      {"nan and inf", "1,,,NAN,-INF", ShapePoint},
      {"bad hex", "6,,,1,1,999,1,0,1,ZZ4142G", ShapeText},
      {"bad name", "5,,,1,1,1,1,0,nothex", ShapeInsert},
      {"layer overflow", "2,99999999999999,1,1,1,1,1", ShapeLine},
      {"polyline without vertices", "8,,,,,5", 0},
      {"polyline claiming 2e9 vertices", "8,,,,,2000000000,1,2,3,4", 0},
      {"polyline with over-long count", "8,,,,,99999999999999999999,1,2", ShapePLine},
      {"polyline with a huge field", "8,,,,,1," + std::string(100000, '9') + ",1", ShapePLine},
      {"many commas", "8,,,,,300000" + std::string(300000, ','), 0},
  };
  for (const auto& tc : cases) {
    ShapePtr s(ShapeFromText(tc.text));
    if (tc.type == 0) {
      EXPECT_EQ(s, nullptr) << tc.name;
      continue;
    }
    ASSERT_NE(s, nullptr) << tc.name;
    EXPECT_EQ(s->type, tc.type) << tc.name;
    std::string text;
    EXPECT_TRUE(s->ToText(text)) << tc.name;
    ShapePtr again(ShapeFromText(text));
    EXPECT_NE(again, nullptr) << tc.name;
  }
}

TEST(RoundTripTest, MalformedFieldsReadAsDocumented) {
  ShapePtr arc(ShapeFromText("3,,,1,2,-5,10,20"));
  ASSERT_NE(arc, nullptr);
  EXPECT_DOUBLE_EQ(static_cast<RealArcType&>(*arc).radius, 0);  // negative radius

  ShapePtr text(ShapeFromText("6,,,1,1,999,1,0,1,ZZ4142G"));
  ASSERT_NE(text, nullptr);
  auto& t = static_cast<Text&>(*text);
  EXPECT_EQ(t.flags, 999 % 256);
  EXPECT_EQ(t.string, std::optional<std::string>("AB"));

  ShapePtr ins(ShapeFromText("5,,,1,1,1,1,0,nothex"));
  ASSERT_NE(ins, nullptr);
  EXPECT_TRUE(static_cast<Insert&>(*ins).IsStartMarker());

  ShapePtr huge(ShapeFromText("8,,,,,1," + std::string(300, '9') + ",1"));
  ASSERT_NE(huge, nullptr);
  EXPECT_DOUBLE_EQ(static_cast<PLine&>(*huge).Vertex(0)->x, 0);
}

TEST(RoundTripTest, TruncatedTextsNeverBreakTheReader) {
  auto entities = PlainEntities();
  auto awkward = AwkwardEntities();
  for (auto& e : awkward) entities.push_back(std::move(e));
  for (const auto& e : entities) {
    std::string text;
    e->ToText(text);
    const std::size_t step = text.size() / 300 + 1;  // long forms: a sample of cut points
    for (std::size_t n = 1; n < text.size(); n += step) {
      std::string prefix = text.substr(0, n);
      ShapePtr s(ShapeFromText(prefix));
      if (!s) {
        // Only a polyline refuses a prefix: one that promises more vertices than it holds.
        EXPECT_EQ(e->type, ShapePLine) << prefix;
        continue;
      }
      EXPECT_EQ(s->type, e->type) << prefix;
    }
  }
}

}  // namespace
