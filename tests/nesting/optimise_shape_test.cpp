// Outlines of the optimising search: flattened and grown outlines enclose the material plus
// half the spacing (convex and concave arcs, holes), the exact collision test, poles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "nesting/nest_part.h"
#include "nesting/optimise_shape.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::vector<OptPt>> Square(double x, double y, double a) {
  return {{{x, y}, {x + a, y}, {x + a, y + a}, {x, y + a}}};
}

OptShape Shape(const std::vector<std::vector<OptPt>>& loops) {
  return OrientShape(loops, ComputePoles(loops, 8), false, 0);
}

// Runs a test body on the narrow paths and, where the processor has them, on the wide ones.
template <typename Body>
void OnBothPaths(Body body) {
  for (bool wide : {false, true}) {
    if (UseWideVectors(wide) != wide) continue;
    SCOPED_TRACE(wide ? "wide vectors" : "narrow vectors");
    body();
  }
  UseWideVectors(true);
}

// The grown outline of a part, as the search builds it.
OptShape Grown(const NestPart& part, bool ignoreInner, double spacing) {
  std::vector<std::vector<OptPt>> loops, grown;
  bool arcs = false;
  EXPECT_TRUE(FlattenPart(part, 1, 1, ignoreInner, true, OptSagitta(spacing), loops, arcs));
  EXPECT_TRUE(GrowLoops(loops, spacing / 2 + (arcs ? OptSagitta(spacing) : 0), grown));
  return Shape(grown);
}

TEST(OptimiseShape, GrownOutlineEnclosesRoundMaterialAndHalfTheSpacing) {
  // A ring: outer circle, hole on the inner-contour layer.
  NestPart ring;
  ring.AddShape(new Circle(0, 0, 50));
  auto* hole = new Circle(0, 0, 20);
  hole->layer = 2;
  ring.AddShape(hole);
  // A gusset: two legs and a concave quarter arc about (200, 200).
  NestPart gusset;
  gusset.AddShape(new Line(RealPointType(0, 0), RealPointType(200, 0)));
  gusset.AddShape(new Line(RealPointType(0, 0), RealPointType(0, 200)));
  auto* arc = new RealArcType();
  arc->centre = RealPointType(200, 200);
  arc->radius = 200;
  arc->startAngle = 180;
  arc->endAngle = 270;
  gusset.AddShape(arc);

  struct Case {
    const char* name;
    const NestPart* part;
    bool ignoreInner;
    double spacing;
    // Points at distance `radius` from `centre`, for angles in [from, to]: inside or not.
    double cx, cy, radius, from, to;
    bool inside;
  } cases[] = {
      {"just within half the spacing of the outer circle", &ring, false, 4, 0, 0, 52 - 1e-6, 0, 360, true},
      {"beyond half the spacing and the sagitta", &ring, false, 4, 0, 0, 52 + 0.06, 0, 360, false},
      {"just within half the spacing of the hole", &ring, false, 4, 0, 0, 18 + 1e-6, 0, 360, true},
      {"the hole's free middle", &ring, false, 4, 0, 0, 15, 0, 360, false},
      {"the hole filled when inner contours are ignored", &ring, true, 4, 0, 0, 10, 0, 360, true},
      {"half the spacing off the concave arc", &gusset, false, 0.5, 200, 200, 200 - 0.25 + 1e-6, 181, 269, true},
      // Chords of a concave arc lie off the material by up to the sagitta, and the growth
      // adds another sagitta for the convex case: the bound is twice the sagitta.
      {"beyond it", &gusset, false, 0.5, 200, 200, 200 - 0.25 - 0.11, 181, 269, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OptShape s = Grown(*c.part, c.ignoreInner, c.spacing);
    int wrong = 0;
    for (int k = 0; k <= 720; ++k) {
      const double a = (c.from + (c.to - c.from) * k / 720.0) * kPi / 180;
      if (InsideRegion(s, c.cx + c.radius * std::cos(a), c.cy + c.radius * std::sin(a)) != c.inside)
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(OptimiseShape, CollisionTestSeesOverlapTouchAndHoles) {
  OnBothPaths([&] {
    std::vector<std::vector<OptPt>> frame = Square(0, 0, 100);
    frame.push_back(Square(20, 20, 60)[0]);
    const OptShape framed = Shape(frame);
    const OptShape small = Shape(Square(0, 0, 10));
    const OptShape big = Shape(Square(0, 0, 100));
    struct Case {
      const char* name;
      const OptShape* a;
      double ax, ay;
      const OptShape* b;
      bool collide;
    } cases[] = {
        {"apart", &small, 101, 0, &big, false},
        {"touching edges", &small, 100, 0, &big, true},
        {"crossing", &small, 95, 50, &big, true},
        {"wholly inside", &small, 40, 40, &big, true},
        {"inside the frame's hole", &small, 40, 40, &framed, false},
        {"touching the hole's edge", &small, 20, 40, &framed, true},
        {"on the frame", &small, 5, 5, &framed, true},
    };
    OptScratch scratch;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(ShapesCollide(*c.a, c.ax, c.ay, *c.b, 0, 0, scratch), c.collide);
      EXPECT_EQ(ShapesCollide(*c.b, 0, 0, *c.a, c.ax, c.ay, scratch), c.collide);
      if (c.collide) {
        EXPECT_GT(PoleOverlap(*c.a, c.ax, c.ay, *c.b, 0, 0), 0);
      }
    }
    // Deeper overlap measures more.
    EXPECT_GT(PoleOverlap(small, 50, 50, big, 0, 0), PoleOverlap(small, 95, 50, big, 0, 0));
  });
}

// Every edge pair and both containments, without the windows and runs of the real test.
bool CollideByAllEdges(const OptShape& a, double ax, double ay, const OptShape& b) {
  auto cross = [](const OptPt& o, const OptPt& p, const OptPt& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  for (const OptEdge& e : a.edges) {
    const OptPt p{e.a.x + ax, e.a.y + ay}, q{e.b.x + ax, e.b.y + ay};
    for (const OptEdge& f : b.edges) {
      const double d1 = cross(f.a, f.b, p), d2 = cross(f.a, f.b, q);
      const double d3 = cross(p, q, f.a), d4 = cross(p, q, f.b);
      if (d1 * d2 <= 0 && d3 * d4 <= 0 &&
          std::max(p.x, q.x) >= f.minX && std::min(p.x, q.x) <= f.maxX &&
          std::max(p.y, q.y) >= f.minY && std::min(p.y, q.y) <= f.maxY)
        return true;
    }
  }
  return InsideRegion(b, a.loops[0][0].x + ax, a.loops[0][0].y + ay) ||
         InsideRegion(a, b.loops[0][0].x - ax, b.loops[0][0].y - ay);
}

TEST(OptimiseShape, CollisionTestAgreesWithAllEdgesOnManyVertexShapes) {
  OnBothPaths([&] {
    // A 120-point star and a comb: long outlines whose edge runs the test skips by their boxes,
    // and deep concavities where poles of one shape sit between the teeth of the other.
    std::vector<OptPt> star;
    for (int k = 0; k < 120; ++k) {
      const double a = 2 * kPi * k / 120, r = k % 2 ? 30 : 50;
      star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    std::vector<OptPt> comb{{0, 0}, {100, 0}, {100, 60}};
    for (int t = 9; t >= 0; --t) {
      comb.push_back({t * 10.0 + 6, 60});
      comb.push_back({t * 10.0 + 6, 10});
      comb.push_back({t * 10.0 + 4, 10});
      comb.push_back({t * 10.0 + 4, 60});
    }
    comb.push_back({0, 60});
    const OptShape shapes[] = {Shape({star}), Shape({comb})};
    OptScratch scratch;
    int collisions = 0;
    for (const OptShape& a : shapes)
      for (const OptShape& b : shapes)
        for (double x = -160; x <= 160; x += 7.3)
          for (double y = -120; y <= 120; y += 6.1) {
            const bool expected = CollideByAllEdges(a, x, y, b);
            ASSERT_EQ(ShapesCollide(a, x, y, b, 0, 0, scratch), expected) << x << " " << y;
            bool penetrating = false;
            PoleOverlap(a, x, y, b, 0, 0, &penetrating);
            // Overlapping poles stand in for the exact test, so they must never claim a collision
            // that is not there.
            if (penetrating) {
              ASSERT_TRUE(expected) << x << " " << y;
            }
            collisions += expected;
          }
    EXPECT_GT(collisions, 100);
  });
}

// The pole measure as defined, pair by pair in double precision: the poles of each shape that
// reach the other's box (grown by the decay length) take part. The measure itself gathers and
// packs them four or sixteen at a time in single precision, and must take exactly the same poles.
double PoleMeasureByDefinition(const OptShape& a, double ax, double ay, const OptShape& b,
                               double* deepest) {
  const double eps = 0.01 * std::max(a.diameter, b.diameter);
  auto reaches = [eps](double x, double y, double r, const OptShape& s, double sx, double sy) {
    return x + r + eps >= s.minX + sx && x - r - eps <= s.maxX + sx &&
           y + r + eps >= s.minY + sy && y - r - eps <= s.maxY + sy;
  };
  double sum = 0;
  *deepest = -1e300;
  for (const OptPole& p : a.poles) {
    const double px = p.x + ax, py = p.y + ay;
    if (!reaches(px, py, p.r, b, 0, 0)) continue;
    for (const OptPole& q : b.poles) {
      if (!reaches(q.x, q.y, q.r, a, ax, ay)) continue;
      const double depth = p.r + q.r - std::hypot(px - q.x, py - q.y);
      *deepest = std::max(*deepest, depth);
      sum += (depth >= eps ? depth : eps * eps / (2 * eps - depth)) * std::min(p.r, q.r);
    }
  }
  return std::sqrt(std::max(sum, 1e-12)) * std::sqrt(std::sqrt(a.area * b.area));
}

TEST(OptimiseShape, PoleMeasureTakesEveryPoleThatReachesTheOtherBox) {
  OnBothPaths([&] {
    // Shapes with 20, 7 and 1 poles: whole groups of four, a part-filled group, a single pole.
    std::vector<OptPt> star;
    for (int k = 0; k < 40; ++k) {
      const double a = 2 * kPi * k / 40, r = k % 2 ? 25 : 50;
      star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    const std::vector<OptPt> bar{{0, 0}, {140, 0}, {140, 12}, {0, 12}};
    const OptShape shapes[] = {OrientShape({star}, ComputePoles({star}, 20), false, 30),
                               OrientShape({bar}, ComputePoles({bar}, 7), false, 0),
                               OrientShape(Square(0, 0, 30), ComputePoles(Square(0, 0, 30), 1), false, 0)};
    ASSERT_EQ(shapes[0].poles.size(), 20u);
    ASSERT_EQ(shapes[1].poles.size(), 7u);
    int measured = 0, penetrating = 0;
    for (const OptShape& a : shapes)
      for (const OptShape& b : shapes)
        for (double x = -150; x <= 150; x += 9.7)
          for (double y = -90; y <= 90; y += 8.3) {
            if (a.minX + x > b.maxX || b.minX > a.maxX + x || a.minY + y > b.maxY || b.minY > a.maxY + y)
              continue;
            double deepest = 0;
            const double expected = PoleMeasureByDefinition(a, x, y, b, &deepest);
            bool pen = false;
            const double got = PoleOverlap(a, x, y, b, 0, 0, &pen);
            ASSERT_NEAR(got, expected, 1e-4 * expected) << x << " " << y;
            if (std::fabs(deepest) > 1e-3) {
              ASSERT_EQ(pen, deepest > 0) << x << " " << y;
            }
            ++measured;
            penetrating += pen;
          }
    EXPECT_GT(measured, 300);
    EXPECT_GT(penetrating, 100);
  });
}

TEST(OptimiseShape, BoxFilterFindsTheBoxesThatMeetInOrder) {
  // Eleven boxes, so that the wide path fills one group of eight and part of the next.
  OptBoxes boxes;
  const double table[][4] = {
      {0, 0, 10, 10},    {10, 10, 20, 20},    {20.5, 0, 30, 10},  {-5, -5, 100, 100},
      {3, 3, 4, 4},      {-10, 4, -0.1, 6},   {4, -10, 6, 0},     {0, 10.01, 10, 20},
      {9.99, 9.99, 9.99, 9.99}, {-1e6, -1e6, -1e5, -1e5}, {10, -3, 12, 0}};
  for (const auto& b : table) boxes.Add(b[0], b[1], b[2], b[3]);
  boxes.Pad();
  // Boxes that touch the window along an edge or at a corner meet it.
  const std::vector<int> expected{0, 1, 3, 4, 6, 8, 10};
  OnBothPaths([&] {
    std::vector<int> found{99};
    BoxesMeeting(boxes, 11, 0, 0, 10, 10, found);
    EXPECT_EQ(found, expected);
    BoxesMeeting(boxes, 11, 200, 200, 300, 300, found);
    EXPECT_TRUE(found.empty());
  });
}

TEST(OptimiseShape, PolesLieInsideTheMaterial) {
  std::vector<std::vector<OptPt>> frame = Square(0, 0, 100);
  frame.push_back(Square(20, 20, 60)[0]);
  for (const auto& loops : {Square(0, 0, 10), frame}) {
    const OptShape s = Shape(loops);
    ASSERT_FALSE(s.poles.empty());
    for (const OptPole& p : s.poles) {
      EXPECT_TRUE(InsideRegion(s, p.x, p.y));
      for (int k = 0; k < 16; ++k) {
        const double a = k * kPi / 8;
        EXPECT_TRUE(InsideRegion(s, p.x + 0.99 * p.r * std::cos(a), p.y + 0.99 * p.r * std::sin(a)));
      }
    }
  }
  EXPECT_NEAR(Shape(Square(0, 0, 10)).poles[0].r, 5, 0.2);
}

TEST(OptimiseShape, SmallestRectangleTurnsTheLongSideAlongX) {
  struct Case {
    double turn;
    double width, height;
  } cases[] = {{0, 40, 10}, {30, 40, 10}, {0, 10, 40}, {-50, 40, 10}};
  for (const Case& c : cases) {
    const double t = c.turn * kPi / 180;
    std::vector<OptPt> loop;
    for (const OptPt& p : {OptPt{0, 0}, OptPt{c.width, 0}, OptPt{c.width, c.height}, OptPt{0, c.height}})
      loop.push_back({p.x * std::cos(t) - p.y * std::sin(t), p.x * std::sin(t) + p.y * std::cos(t)});
    const OptShape s = OrientShape({loop}, {}, false, SmallestRectangleAngle({loop}));
    EXPECT_NEAR(s.maxX - s.minX, std::max(c.width, c.height), 1e-6) << c.turn;
    EXPECT_NEAR(s.maxY - s.minY, std::min(c.width, c.height), 1e-6) << c.turn;
  }
}

}  // namespace
