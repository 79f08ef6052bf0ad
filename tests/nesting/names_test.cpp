// Block-name rules of parts (safe names, shortening on GBK bytes, indices, uniqueness) and
// the part basics (START part, copies, sameness).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dxf/dxf_text_codec.h"
#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/real_point_type.h"
#include "nesting/nest_part.h"

namespace {

// Lengths are counted after encoding to GBK, because the 31-byte limit applies to those bytes. A
// Chinese character takes 3 bytes in UTF-8 but 2 in GBK, so 15 of them plus "A" are 46 bytes in
// UTF-8 and 31 in GBK.
std::size_t GbkBytes(const std::string& utf8) { return DxfText::Encode(utf8).size(); }

// maxLength counts GBK bytes, while input and expected hold UTF-8 text.
struct NameCase {
  const char* label;
  std::string input;
  int maxLength;
  std::string expected;
};

// Expected values were worked out by hand on the GBK bytes (check number: sum of position x
// signed byte, absolute value, modulo 1000).
TEST(ShortenName, Table) {
  // A name over the limit is cut to 27 bytes so that "_" and up to three digits still fit into 31.
  // The number is not padded: 200 times x gives 120 * 20100 = 2412000, so the suffix is "_0".
  // Eight times 零件 is 32 bytes; byte 27 is the first half of a character and becomes "_", and the
  // signed sum -20808 gives 808. With "A" in front, byte 27 ends a whole character.
  const std::vector<NameCase> cases = {
      {"fits", "Bracket_A1", 31, "Bracket_A1"},
      {"exactly the limit", std::string(31, 'q'), 31, std::string(31, 'q')},
      {"40 ASCII bytes: underscores go from the front, then cut to 27",
       "Flange_plate_with_four_bolt_holes_12_mm_", 31, "Flangeplatewithfourbolthole_148"},
      {"200 bytes without underscores", std::string(200, 'x'), 31,
       std::string(27, 'x') + "_0"},
      {"underscores removed only until it fits", [] {
         // Positions count from 1, and the check number comes from the full name before
         // underscores are removed: 97 * 10000 for the letters plus 95 * 10100 for the underscores
         // is 1929500, hence 500. The 100 letters that remain are still too long and are cut to
         // 27.
         std::string s;
         for (int i = 0; i < 100; ++i) s += "a_";
         return s;
       }(), 31, std::string(27, 'a') + "_500"},
      {"GBK name fits at 31 bytes", "零件零件零件零件零件零件零件零A", 31,
       "零件零件零件零件零件零件零件零A"},
      {"GBK name cut through a character: the half becomes _", "零件零件零件零件零件零件零件零件",
       31, "零件零件零件零件零件零件零__808"},
      {"GBK name cut on a character boundary", "A零件零件零件零件零件零件零件零件", 31,
       "A零件零件零件零件零件零件零_39"},
      {"mixed GBK name with blanks made safe first", "法兰盘_DN100_PN16__材料_Q235__厚度_20mm",
       31, "法兰盘DN100PN16材料Q235厚度_963"},
      {"a GBK trail byte equal to _ is not an underscore", "乢乢乢乢乢乢乢乢乢乢乢乢乢乢乢_1", 31,
       "乢乢乢乢乢乢乢乢乢乢乢乢乢__262"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out = ShortenName(c.input, c.maxLength);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(GbkBytes(out), static_cast<std::size_t>(c.maxLength));
    // The cut is made on GBK bytes, so a lone lead byte left at its end could not be turned back
    // into a character. This check would catch that.
    EXPECT_TRUE(DxfText::IsValidUtf8(out));
  }
}

TEST(SafeBlockName, Table) {
  // One forbidden character becomes one underscore, so 30 of them give 30 underscores and stay
  // below the limit. Replacing comes before shortening: the flange name turns into the very input
  // used for ShortenName above and so gets the same number, 148. Line ends must go because DXF
  // puts every group code and every value on a line of its own.
  const std::vector<NameCase> cases = {
      {"plain", "Flange-200", 31, "Flange-200"},
      {"every forbidden character", " #()&%+~!@./\\^`|*?,<>=:;\"'[]{}", 31,
       std::string(30, '_')},
      {"line ends and tabs cannot reach the file", "a\nb\r\tc", 31, "a_b__c"},
      {"40 characters with spaces", "Flange plate with four bolt holes 12 mm.", 31,
       "Flangeplatewithfourbolthole_148"},
      {"Chinese name with blanks and brackets", "法兰盘 DN100 PN16 (材料 Q235) 厚度 20mm", 31,
       "法兰盘DN100PN16材料Q235厚度_963"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out = SafeBlockName(c.input);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(GbkBytes(out), 31u);
  }
}

TEST(AppendIndex, Table) {
  const std::string gbk15 = "零件零件零件零件零件零件零件零";  // 15 chars, 30 bytes
  // The index is kept whole and the name gives way: "_123" takes 4 bytes, which leaves 27 for the
  // name. "_1" leaves 29, but characters in gbk15 end at even offsets, so 28 bytes are kept and
  // the result has 30. Unlike ShortenName, no check number is added.
  struct Case {
    std::string name;
    int index;
    std::string expected;
  } cases[] = {
      {"abc", 1, "abc_1"},
      {"", 7, "_7"},
      {std::string(29, 'n'), 1, std::string(29, 'n') + "_1"},
      {std::string(30, 'n'), 1, std::string(29, 'n') + "_1"},
      {std::string(40, 'n'), 123, std::string(27, 'n') + "_123"},
      // 30 GBK bytes + "_1" is too long; cutting to 29 bytes would split a character.
      {gbk15, 1, "零件零件零件零件零件零件零件_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = AppendIndex(c.name, c.index);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(GbkBytes(out), 31u);
  }
}

// Returns the names that MakePartNamesUnique leaves in the parts. It renames in place and the list
// keeps its order, so result i belongs to names[i].
std::vector<std::string> UniqueNames(const std::vector<std::string>& names) {
  List<NestPart*> parts;
  for (const std::string& n : names) {
    auto* p = new NestPart;
    p->name = n;
    parts.Append(p);
  }
  MakePartNamesUnique(parts);
  std::vector<std::string> out;
  for (NestPart* p : parts) out.push_back(p->name);
  return out;
}

TEST(MakePartNamesUnique, CollidingSafeNamesGetIndices) {
  // These names differ as given and clash only once the blank and the bracket have both become
  // "_". The first holder keeps the plain name; later ones count up from 1.
  EXPECT_EQ(UniqueNames({"A B", "A(B"}), (std::vector<std::string>{"A_B", "A_B_1"}));
  EXPECT_EQ(UniqueNames({"A B", "A(B", "A)B"}),
            (std::vector<std::string>{"A_B", "A_B_1", "A_B_2"}));
  EXPECT_EQ(UniqueNames({"Plate", "Bracket"}), (std::vector<std::string>{"Plate", "Bracket"}));
  // Case does not make names different.
  EXPECT_EQ(UniqueNames({"Plate 1", "PLATE(1"}),
            (std::vector<std::string>{"Plate_1", "PLATE_1_1"}));
}

TEST(MakePartNamesUnique, LongCollidingNamesStayDistinctAndShort) {
  const std::string longName(45, 'k');
  // The 45 letters sum to 107 * 1035 = 110745, check number 745. The other two names end in "_"
  // once made safe, which adds 46 * 95 = 4370 and gives 115 for both. Those two still clash after
  // shortening, so they need an index that also fits into the 31 bytes.
  std::vector<std::string> names = UniqueNames({longName, longName + " ", longName + "#"});
  ASSERT_EQ(names.size(), 3u);
  for (const std::string& n : names) EXPECT_LE(GbkBytes(n), 31u) << n;
  auto lower = [](std::string s) {
    // tolower is undefined for negative char values other than EOF, hence the cast. The comparison
    // ignores case because the uniqueness rule does.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  EXPECT_NE(lower(names[0]), lower(names[1]));
  EXPECT_NE(lower(names[0]), lower(names[2]));
  EXPECT_NE(lower(names[1]), lower(names[2]));
}

TEST(NestPart, StartPart) {
  std::unique_ptr<NestPart> start(MakeStartPart());
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->IsStartPart());
  ASSERT_EQ(start->shapes.Count(), 1);
  const Shape* s = start->shapes.shapes.First();
  // This has to stop the test on a mismatch, since the static_cast below does no check of its own.
  ASSERT_EQ(s->type, ShapeInsert);
  const auto* marker = static_cast<const Insert*>(s);
  EXPECT_TRUE(marker->IsStartMarker());
  EXPECT_EQ(marker->layer, 0);
  EXPECT_EQ(marker->scaleX, 1);
  EXPECT_EQ(marker->scaleY, 1);
  EXPECT_EQ(marker->rotation, 0);

  NestPart other;
  for (const char* n : {"start", "Start", "START"}) {
    other.name = n;
    EXPECT_TRUE(other.IsStartPart()) << n;
  }
  // The whole name counts: a longer name, a shorter one and an empty one must not pass as START.
  for (const char* n : {"STARTS", "", "STAR"}) {
    other.name = n;
    EXPECT_FALSE(other.IsStartPart()) << n;
  }
}

void AddSquare(NestPart& p, double size, int layer) {
  const double pts[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
  // The modulo closes the outline: side 3 runs from (0, size) back to point 0.
  for (int i = 0; i < 4; ++i) {
    auto* l = new Line(pts[i][0], pts[i][1], pts[(i + 1) % 4][0], pts[(i + 1) % 4][1]);
    l->layer = layer;
    p.AddShape(l);
  }
}

TEST(NestPart, IsSamePart) {
  NestPart a;
  AddSquare(a, 100, 1);
  auto* hole = new Circle(50, 50, 10);
  hole->layer = 2;
  a.AddShape(hole);

  // build fills an empty part, which is then compared with a: four sides on layer 1 and a hole on
  // layer 2.
  struct Case {
    const char* label;
    std::function<void(NestPart&)> build;
    bool same;
  } cases[] = {
      {"copy", [&](NestPart& b) { b.CopyFrom(a); }, true},
      {"same shapes in another order",
       [](NestPart& b) {
         auto* c = new Circle(50, 50, 10);
         c->layer = 2;
         b.AddShape(c);
         AddSquare(b, 100, 1);
       },
       true},
      {"hole on another layer",
       [](NestPart& b) {
         AddSquare(b, 100, 1);
         auto* c = new Circle(50, 50, 10);
         c->layer = 3;
         b.AddShape(c);
       },
       false},
      {"other base point",
       [&](NestPart& b) {
         b.CopyFrom(a);
         b.basePoint.x = 1;
       },
       false},
      {"one shape missing", [](NestPart& b) { AddSquare(b, 100, 1); }, false},
      {"a duplicate matches only once",
       [](NestPart& b) {
         // Both parts have five shapes here, so the count alone cannot tell them apart. The bottom
         // side occurs twice in b, and the second one must not pair with a side already taken.
         AddSquare(b, 100, 1);
         auto* c = new Line(0, 0, 100, 0);
         c->layer = 1;
         b.AddShape(c);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NestPart b;
    c.build(b);
    EXPECT_EQ(a.IsSamePart(b), c.same);
    // Sameness has to hold in both directions, whichever part is searched.
    EXPECT_EQ(b.IsSamePart(a), c.same);
  }
  NestPart e1, e2;
  EXPECT_TRUE(e1.IsSamePart(e2));
  e2.basePoint.y = 3;
  EXPECT_FALSE(e1.IsSamePart(e2));
}

// The plain first-fit matching: each shape takes the first untaken equal shape of the other part.
bool FirstFitSame(const NestPart& a, const NestPart& b) {
  // With equal counts, finding a partner for every shape of a also proves that b has none left
  // over.
  if (!a.basePoint.SameAs(b.basePoint) || a.shapes.Count() != b.shapes.Count()) return false;
  std::vector<const Shape*> left;
  for (const Shape* o : b.shapes.shapes) left.push_back(o);
  for (const Shape* s : a.shapes.shapes) {
    auto it = left.begin();
    while (it != left.end() && !((*it)->type == s->type && s->IsSame(**it))) ++it;
    if (it == left.end()) return false;
    // Erasing keeps the order of the rest, so the next search again finds the first untaken shape.
    // Only the pointer goes; the part keeps its shape.
    left.erase(it);
  }
  return true;
}

TEST(NestPart, IsSamePartAgreesWithFirstFitMatching) {
  const double t = 1e-11;  // the identity tolerance
  auto line = [](double x1, double y1, double x2, double y2) { return new Line(x1, y1, x2, y2); };
  auto arc = [](double cx, double r, double a0, double a1) {
    return new RealArcType(cx, 0, r, a0, a1);
  };
  using Build = std::function<void(NestPart&, NestPart&)>;
  struct Case {
    const char* label;
    Build build;
    bool same;
  } cases[] = {
      {"reversed order and reversed lines",
       [&](NestPart& a, NestPart& b) {
         for (int i = 0; i < 6; ++i) a.AddShape(line(i, 0, i + 1, 1));
         for (int i = 5; i >= 0; --i) b.AddShape(line(i + 1, 1, i, 0));
       },
       true},
      {"arcs, circles and points mixed with lines",
       [&](NestPart& a, NestPart& b) {
         // Arc and circle share centre and radius, and the point lies on that centre, so only the
         // type separates some of these candidates.
         a.AddShape(arc(5, 2, 0, 90));
         a.AddShape(new Circle(5, 0, 2));
         a.AddShape(new RealPointType(5, 0));
         a.AddShape(line(5, 0, 7, 0));
         b.AddShape(line(7, 0, 5, 0));
         b.AddShape(new RealPointType(5, 0));
         b.AddShape(new Circle(5, 0, 2));
         b.AddShape(arc(5, 2, 0, 90));
       },
       true},
      {"arc with the other sweep at the same centre",
       [&](NestPart& a, NestPart& b) {
         a.AddShape(arc(5, 2, 0, 90));
         b.AddShape(arc(5, 2, 90, 0));
       },
       false},
      {"coordinates within the tolerance",
       [&](NestPart& a, NestPart& b) {
         a.AddShape(line(1, 0, 2, 0));
         a.AddShape(new Circle(3, 0, 1));
         b.AddShape(new Circle(3 + 0.5 * t, 0, 1));
         b.AddShape(line(2, 0, 1 - 0.5 * t, 0));
       },
       true},
      {"coordinates just beyond the tolerance",
       [&](NestPart& a, NestPart& b) {
         a.AddShape(line(1, 0, 2, 0));
         b.AddShape(line(1 + 3 * t, 0, 2, 0));
       },
       false},
      // The first shape could take either; first fit gives it the first, and the second shape
      // then finds nothing, although another pairing exists.
      {"first fit decides between near-equal candidates",
       [&](NestPart& a, NestPart& b) {
         // 0.45t lies within the tolerance of both 0 and 0.9t and takes 0, the first. Then -0.5t
         // is 1.4t away from 0.9t and fails. Pairing 0.45t with 0.9t and -0.5t with 0 would have
         // worked.
         a.AddShape(new RealPointType(0.45 * t, 0));
         a.AddShape(new RealPointType(-0.5 * t, 0));
         b.AddShape(new RealPointType(0, 0));
         b.AddShape(new RealPointType(0.9 * t, 0));
       },
       false},
      {"duplicates need as many copies",
       [&](NestPart& a, NestPart& b) {
         a.AddShape(line(0, 0, 1, 0));
         a.AddShape(line(0, 0, 1, 0));
         b.AddShape(line(0, 0, 1, 0));
         b.AddShape(line(0, 0, 2, 0));
       },
       false},
      {"long outline of separate lines, reversed",
       [&](NestPart& a, NestPart& b) {
         const int n = 3000;
         for (int i = 0; i < n; ++i) a.AddShape(line(i, i % 7, i + 1, (i + 1) % 7));
         // In this order the partner of each line is the last one left, so FirstFitSame makes 3000
         // * 3001 / 2 = 4501500 comparisons.
         for (int i = n - 1; i >= 0; --i) b.AddShape(line(i + 1, (i + 1) % 7, i, i % 7));
       },
       true},
      {"long outline with one vertex moved",
       [&](NestPart& a, NestPart& b) {
         const int n = 3000;
         for (int i = 0; i < n; ++i) a.AddShape(line(i, 0, i + 1, 0));
         // Only the end at x = 1501 of a single line is raised by 0.01; the other 2999 lines still
         // match.
         for (int i = n - 1; i >= 0; --i) b.AddShape(line(i + 1, i == 1500 ? 0.01 : 0, i, 0));
       },
       false},
      {"non-finite coordinates match nothing",
       [&](NestPart& a, NestPart& b) {
         // NaN compares unequal even to itself, so two lines built from the same values are not
         // the same.
         a.AddShape(line(NAN, 0, 1, 0));
         b.AddShape(line(NAN, 0, 1, 0));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NestPart a, b;
    c.build(a, b);
    EXPECT_EQ(a.IsSamePart(b), c.same);
    EXPECT_EQ(b.IsSamePart(a), c.same);
    // The fixed expectation guards the rule itself; this comparison ties IsSamePart to the plain
    // matching, pair order included.
    EXPECT_EQ(a.IsSamePart(b), FirstFitSame(a, b));
    EXPECT_EQ(b.IsSamePart(a), FirstFitSame(b, a));
  }
}

TEST(NestPart, CopyFromMakesOwnShapes) {
  NestPart a;
  a.name = "Gusset";
  a.basePoint.x = 5;
  a.basePoint.y = -2;
  AddSquare(a, 40, 1);
  NestPart b;
  AddSquare(b, 10, 4);  // replaced by the copy
  EXPECT_EQ(b.CopyFrom(a), 0);
  EXPECT_EQ(b.name, "Gusset");
  EXPECT_EQ(b.basePoint.x, 5);
  EXPECT_EQ(b.basePoint.y, -2);
  // Four shapes and not eight: the earlier square is gone instead of being added to.
  ASSERT_EQ(b.shapes.Count(), 4);
  EXPECT_TRUE(a.IsSamePart(b));
  // Equal shapes must still be different objects, or a change to one part would show up in the
  // other.
  for (const Shape* s : b.shapes.shapes) EXPECT_FALSE(a.shapes.shapes.Contains(s));
  EXPECT_EQ(b.CopyFrom(b), 0);  // copying from itself keeps everything
  EXPECT_EQ(b.shapes.Count(), 4);

  b.name = "A B(1)";
  b.SanitizeName();
  EXPECT_EQ(b.name, "A_B_1_");
}

}  // namespace
