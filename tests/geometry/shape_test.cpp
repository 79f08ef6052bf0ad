// The Shape base operations, property names, text form helpers and the factory.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_point_type.h"
#include "geometry/shape.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The smallest concrete Shape: everything not pure is the base behaviour.
class BareShape : public Shape {
public:
  void Draw(View&, bool) const override {}
  int ToElementRecord(ElementRecord&, double) const override { return 1; }
  void Scale(double) override {}
  void Move(double, double) override {}
  int Transform(const RealPointType&, double, double, double, double, double) override { return 0; }
  Shape* Clone() const override { return new BareShape(*this); }
};

TEST(PropertyName, DisplayNamesByIdAndEmptyForUnknown) {
  const char* names[] = {
      "None",          "Object Name",   "Layer",        "Point X",           "Point Y",
      "Start Point X", "Start Point Y", "End Point X",  "End Point Y",       "Delta X",
      "Delta Y",       "Center Point X", "Center Point Y", "Radius",         "Text",
      "Text Width",    "Text Height",   "Text Angle",   "Text Display Style", "Start Angle",
      "End Angle",     "Angle",         "Length",       "Area",              "Points Count",
      "Is Closed",     "Insert Point X", "Insert Point Y", "Scale X",        "Scale Y",
      "Rotate Angle",  "Block Name",
  };
  for (int id = 1; id <= 32; ++id) EXPECT_STREQ(PropertyName(id), names[id - 1]) << id;
  for (int id : {0, -1, 33, 1000}) EXPECT_STREQ(PropertyName(id), "") << id;
}

TEST(ShapeBase, DefaultsAndBaseOperations) {
  BareShape s;
  EXPECT_EQ(s.type, ShapeNone);
  EXPECT_EQ(s.layer, 0);
  EXPECT_FALSE(s.selected);
  EXPECT_TRUE(s.IsValid());
  RealPointType p(1, 1), out(7, 7);
  EXPECT_EQ(s.Snap(p, 0xFFFF, 100, out), SnapNone);
  EXPECT_FALSE(s.IsNear(p, 100));
  EXPECT_FALSE(s.NearestPoint(p, out, 100));
  EXPECT_FALSE(s.IsInRect({-1e9, -1e9}, {1e9, 1e9}, true));
  EXPECT_FALSE(s.IsInCircle(Circle(0, 0, 1e9)));
  EXPECT_EQ(s.Length(), 0.0);
  EXPECT_FALSE(s.IsConnectedTo(s, 1));
  EXPECT_FALSE(s.IsContourPart());
  BareShape other;
  EXPECT_FALSE(s.Offset(other, 1));
  EXPECT_FALSE(s.OffsetToward(other, p, 1));
  EXPECT_FALSE(s.Project(p, out, nullptr));
  EXPECT_FALSE(s.Stretch(p, p, p, p));
  EXPECT_EQ(s.Join(other), nullptr);
  Shape* piece1 = &other;
  Shape* piece2 = &other;
  EXPECT_FALSE(s.Break(p, p, piece1, piece2));
  EXPECT_EQ(piece1, nullptr);
  EXPECT_EQ(piece2, nullptr);
  EXPECT_EQ(out.x, 7);  // no out-point was touched
}

TEST(ShapeBase, AssignAndSameness) {
  BareShape a, b;
  Line line(1, 2, 3, 4);
  line.layer = 9;
  line.selected = true;
  a.Assign(line);
  EXPECT_EQ(a.type, ShapeLine);
  EXPECT_EQ(a.layer, 9);
  EXPECT_TRUE(a.selected);
  EXPECT_FALSE(a.IsSameGeometry(b));  // type codes differ
  b.Assign(a);
  EXPECT_TRUE(a.IsSameGeometry(b));
  EXPECT_TRUE(a.IsSame(b));
  b.layer = 1;
  EXPECT_TRUE(a.IsSameGeometry(b));
  EXPECT_FALSE(a.IsSame(b));
}

TEST(ShapeBase, TextFormOfTheBaseFields) {
  struct Case {
    int layer;
    bool selected;
    const char* text;
  } cases[] = {{0, false, "0,,"}, {7, false, "0,7,"}, {0, true, "0,,1"}, {-3, true, "0,-3,1"}};
  for (const auto& c : cases) {
    BareShape s;
    s.layer = c.layer;
    s.selected = c.selected;
    std::string out = "old";
    EXPECT_TRUE(s.ToText(out));
    EXPECT_EQ(out, c.text);
    BareShape r;
    std::string rest = "junk";
    EXPECT_TRUE(r.FromText(std::string(c.text) + ",tail,more", rest));
    EXPECT_EQ(r.layer, c.layer);
    EXPECT_EQ(r.selected, c.selected);
    EXPECT_EQ(rest, "tail,more");
    EXPECT_EQ(r.type, ShapeNone);  // the class keeps its own type code
  }
  BareShape r;
  EXPECT_TRUE(r.FromWholeText("0,abc,5"));
  EXPECT_EQ(r.layer, 0);
  EXPECT_TRUE(r.selected);  // any non-zero integer
  EXPECT_TRUE(r.FromWholeText("0"));
  EXPECT_EQ(r.layer, 0);
  EXPECT_FALSE(r.selected);
}

TEST(ShapeBase, LayerProperty) {
  BareShape s;
  for (int id = 0; id <= 33; ++id) EXPECT_EQ(s.HasProperty(id), id == 2 || id == 3) << id;
  std::string v;
  EXPECT_TRUE(s.SetProperty(PropLayer, "12"));
  EXPECT_TRUE(s.GetProperty(PropLayer, v));
  EXPECT_EQ(v, "12");
  EXPECT_TRUE(s.SetProperty(PropLayer, "abc"));
  EXPECT_EQ(s.layer, 0);
  EXPECT_FALSE(s.SetProperty(PropObjectName, "x"));
  EXPECT_FALSE(s.SetProperty(PropPointX, "1"));
  EXPECT_FALSE(s.GetProperty(PropPointX, v));
}

TEST(TextFormReal, ShortestWithFifteenDigits) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {10, "10"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {100, "100"},
      {0.00001, "0.00001"},
      {0.00005, "0.00005"},  // "%.15G" would write 5E-05
      {0.000012345, "0.000012345"},
      {0.000009, "9E-6"},
      {-1.5e-7, "-1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {999999999999999.9, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e308, "1E308"},
      {5e-324, "4.94065645841247E-324"},
      {12345.678, "12345.678"},
      {kNaN, "NAN"},
      {kInf, "INF"},
      {-kInf, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextForm::Real(c.v), c.text) << c.text;
  EXPECT_EQ(TextForm::RealOrEmpty(0), "");
  EXPECT_EQ(TextForm::RealOrEmpty(-0.0), "");
  EXPECT_EQ(TextForm::RealOrEmpty(0.5), "0.5");
}

TEST(TextFormReal, RoundTripsThroughToReal) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-12, 16);
  for (int i = 0; i < 2000; ++i) {
    double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    double back = TextForm::ToReal(TextForm::Real(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << TextForm::Real(v);
  }
}

TEST(TextFormFields, NextFieldSplitsAtTheFirstComma) {
  struct Case {
    const char* in;
    const char* field;
    const char* rest;
  } cases[] = {
      {"a,b,c", "a", "b,c"}, {"abc", "abc", ""}, {"", "", ""}, {",x", "", "x"}, {"x,", "x", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(TextForm::NextField(text), c.field) << c.in;
    EXPECT_EQ(text, c.rest) << c.in;
  }
}

TEST(TextFormFields, IntegerAndRealFields) {
  struct IntCase {
    const char* in;
    int value;
  } ints[] = {
      {"", 0},      {"abc", 0},         {"12", 12},     {"-3", -3},        {" 7 ", 7},
      {"1.5", 0},   {"99999999999", 0}, {"+4", 4},      {"12abc", 0},      {"1e308", 0},
      {"2147483647", 2147483647},       {"-2147483648", -2147483647 - 1}, {"+-5", 0}, {"-", 0},
  };
  for (const auto& c : ints) EXPECT_EQ(TextForm::ToInt(c.in), c.value) << c.in;
  struct RealCase {
    const char* in;
    double value;
  } reals[] = {
      {"", 0}, {"  2.5", 2.5}, {"1e3", 1000}, {"abc", 0}, {"1.5xyz", 1.5}, {"-0.25", -0.25}, {"1E-6", 1e-6},
  };
  for (const auto& c : reals) EXPECT_EQ(TextForm::ToReal(c.in), c.value) << c.in;
  EXPECT_TRUE(std::isnan(TextForm::ToReal("nan")));
  EXPECT_EQ(TextForm::ToReal("1e999"), kInf);
  EXPECT_EQ(TextForm::ToReal("-INF"), -kInf);
}

// A GUI may switch the numeric locale to one with a decimal comma; the text form must not
// follow it.
TEST(TextFormFields, IndependentOfTheNumericLocale) {
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  bool switched = false;
  for (const char* name : candidates)
    if (std::setlocale(LC_NUMERIC, name)) {
      switched = true;
      break;
    }
  EXPECT_EQ(TextForm::Real(2.5), "2.5");
  EXPECT_EQ(TextForm::ToReal("2.5"), 2.5);
  std::setlocale(LC_NUMERIC, old.c_str());
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST(ShapeFromText, BuildsEveryTypeCode) {
  struct Case {
    const char* text;
    int type;
  } cases[] = {
      {"1,,,,", ShapePoint},   {"2,,,,,,", ShapeLine}, {"3,,,,,1,,", ShapeArc}, {"4,,,,,1", ShapeCircle},
      {"5,,,,,1,1,,", ShapeInsert}, {"6,,,,,0,1,0,1,41", ShapeText}, {"8,,,,,0,,,", ShapePLine},
      {" 2 ,,,1,1,1,1", ShapeLine},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Shape> s(ShapeFromText(c.text));
    ASSERT_NE(s, nullptr) << c.text;
    EXPECT_EQ(s->type, c.type) << c.text;
  }
  for (const char* text : {"", "0,,", "7,,,,", "9", "-1,", "abc", "99999999999,1", "2.0,,,,,,", ",2", "1e0,,,,"})
    EXPECT_EQ(ShapeFromText(text), nullptr) << text;
}

TEST(ShapeFromText, ReadsPointsAndLinesBack) {
  Line line(1.5, -2, 5.5, 2);
  line.layer = 3;
  line.selected = true;
  std::string text;
  line.ToText(text);
  EXPECT_EQ(text, "2,3,1,1.5,-2,4,4");
  std::unique_ptr<Shape> s(ShapeFromText(text));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsSame(line));
  EXPECT_TRUE(s->selected);

  RealPointType p(0.1, -7);
  p.layer = 12;
  p.ToText(text);
  std::unique_ptr<Shape> q(ShapeFromText(text));
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(q->IsSame(p));
}

// Malformed, truncated and absurd texts: nothing crashes or reads out of bounds, and
// what comes back can be used.
TEST(ShapeFromText, GarbageNeverCrashes) {
  const char* texts[] = {
      "1", "1,", "2", "2,", "2,,", "3", "3,1,1,1", "4,", "5", "5,,,,", "6", "6,,,,,,,,zz", "8",
      "8,,,,,99999999999", "8,,,,,-5,1,1", "8,,,,,1000000,1,1", "8,,,,,3,1", "2,nan,inf,1e308,-1e308,nan,inf",
      "2,1e308,5,1e308,1e308,1e308,1e308", "4,,,nan,nan,-inf", "3,,,1e308,1e308,1e308,1e308,-1e308",
      "5,,,1,1,inf,nan,1e308,Z", "6,,,1,1,1e308,1e308,1e308,1e308,zzz", "6,,,,,300,1,1,1,414243",
      "6,,,,,-99999999999,1,1,1,41", "8,,,,,2,,,1,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,",
      "1,\x01\xff,\xfe,,", "2,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,",
  };
  RealPointType a(0, 0), b(10, 10), out;
  for (const char* t : texts) {
    std::unique_ptr<Shape> s(ShapeFromText(t));
    if (!s) continue;
    std::string back;
    s->ToText(back);
    ElementRecord rec;
    s->ToElementRecord(rec, 1);
    (void)s->Length();
    (void)s->IsValid();
    s->Snap(a, 0xFFFF, 1, out);
    (void)s->IsInRect(a, b, true);
    s->Move(1, 1);
    s->Transform(a, 1, 1, 2, 2, 30);
    std::unique_ptr<Shape> c(s->Clone());
  }
  std::mt19937 rng(11);
  const std::string alphabet = "0123456789,,,,-.eE+naif \x7f";
  for (int i = 0; i < 3000; ++i) {
    std::string t(1, "12345678"[i % 8]);
    int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) t += alphabet[rng() % alphabet.size()];
    std::unique_ptr<Shape> s(ShapeFromText(t));
    if (s) {
      std::string back;
      s->ToText(back);
    }
  }
  SUCCEED();
}

}  // namespace
