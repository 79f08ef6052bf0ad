// The line entity.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "recording_view.h"

namespace {

// Comparisons with NaN are false, except for !=, so a check written as "distance > tolerance" lets
// NaN through where "distance <= tolerance" rejects it. The cases using these values pin down
// which way the line code decides.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares start with start and end with end, so a reversed line fails here although
// IsSameGeometry accepts it. A failed ASSERT leaves this helper but not the calling test, which
// carries on.
void ExpectLine(const Shape* s, double x1, double y1, double x2, double y2, double tol = 1e-12) {
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->type, ShapeLine);
  const auto* l = dynamic_cast<const Line*>(s);
  ASSERT_NE(l, nullptr);
  EXPECT_NEAR(l->start.x, x1, tol);
  EXPECT_NEAR(l->start.y, y1, tol);
  EXPECT_NEAR(l->end.x, x2, tol);
  EXPECT_NEAR(l->end.y, y2, tol);
}

TEST(LineBasics, NewAssignSameValid) {
  Line l;
  EXPECT_EQ(l.type, ShapeLine);
  EXPECT_EQ(l.start.type, ShapePoint);
  // A default line has no length and is therefore invalid. The cases below place the limit between
  // 5e-12 and 2e-11.
  EXPECT_FALSE(l.IsValid());

  Line a(0, 0, 10, 5);
  a.layer = 4;
  Line reversed(10, 5, 0, 0);
  reversed.layer = 4;
  // Direction is ignored when lines are compared. IsSame also looks at the layer, which
  // IsSameGeometry leaves out.
  EXPECT_TRUE(a.IsSameGeometry(reversed));
  EXPECT_TRUE(a.IsSame(reversed));
  reversed.layer = 5;
  EXPECT_TRUE(a.IsSameGeometry(reversed));
  EXPECT_FALSE(a.IsSame(reversed));
  // The coordinate tolerance lies between 1e-12 and 1e-10, enough to absorb rounding but not a
  // real change.
  EXPECT_FALSE(a.IsSameGeometry(Line(0, 0, 10, 5 + 1e-10)));
  EXPECT_TRUE(a.IsSameGeometry(Line(0, 0, 10, 5 + 1e-12)));
  EXPECT_FALSE(a.IsSameGeometry(RealPointType(0, 0)));
  EXPECT_TRUE(a.IsValid());
  EXPECT_TRUE(Line(0, 0, 2e-11, 0).IsValid());
  EXPECT_FALSE(Line(0, 0, 5e-12, 0).IsValid());

  Line b;
  b.Assign(a);
  EXPECT_TRUE(b.IsSame(a));
  RealPointType point(3, 3);
  point.layer = 7;
  b.Assign(point);  // base fields only
  EXPECT_EQ(b.layer, 7);
  EXPECT_EQ(b.end.x, 10);
  std::unique_ptr<Shape> c(a.Clone());
  EXPECT_TRUE(c->IsSame(a));
  EXPECT_DOUBLE_EQ(a.Length(), std::sqrt(125.0));
  EXPECT_TRUE(a.IsContourPart());
}

// The tolerance is in hundredths, like the record. A line is refused when it is too short on both
// axes: 0.005 is half a hundredth, within a tolerance of 1, while 0.02 on y alone is two
// hundredths and saves the line. A zero-length line is refused even at tolerance 0.
TEST(LineRecord, HundredthsAndDegenerateLines) {
  struct Case {
    Line line;
    double tol;
    int result;
  } cases[] = {
      {Line(1, 2, 3, 4), 1, 0},
      {Line(0, 0, 0, 0), 0, 1},
      {Line(5, 5, 5.005, 5.005), 1, 1},    // half a hundredth on both axes
      {Line(5, 5, 5.005, 5.02), 1, 0},
      {Line(kNaN, 0, 1, 1), 1, 1},
  };
  for (const auto& c : cases) {
    ElementRecord rec;
    // A stale type shows whether a refused conversion resets it to 0 and does not leave the old
    // value behind.
    rec.type = 99;
    EXPECT_EQ(c.line.ToElementRecord(rec, c.tol), c.result);
    EXPECT_EQ(rec.type, c.result == 0 ? ShapeLine : 0);
  }
  Line l(1, 2, 3, 4);
  l.layer = 6;
  ElementRecord rec;
  l.ToElementRecord(rec, 1);
  EXPECT_EQ(rec.c1, 100);
  EXPECT_EQ(rec.c2, 200);
  EXPECT_EQ(rec.c3, 300);
  EXPECT_EQ(rec.c4, 400);
  EXPECT_EQ(rec.layer, 6);
}

// Asking for nearest as well widens the reach of end and midpoint to twice the tolerance, so that
// they win over the perpendicular foot close by. The pick at 51.5 is 1.5 from the midpoint: it
// snaps there with nearest requested, but finds nothing with the midpoint mode alone.
TEST(LineSnap, OrderOfEndMidNearest) {
  const Line l(0, 0, 100, 0);
  struct Case {
    RealPointType pick;
    int modes;
    int result;
    double x, y;
  } cases[] = {
      {{101, 0}, SnapEnd, SnapEnd, 100, 0},                      // beyond the end, within tol
      {{50, 0.5}, SnapNearest | SnapEnd, SnapNearest, 50, 0},    // perpendicular foot
      {{1.5, 0.2}, SnapNearest | SnapEnd, SnapEnd, 0, 0},        // within 2 tol of the start
      {{98.3, -0.4}, SnapNearest | SnapEnd, SnapEnd, 100, 0},
      {{50.5, 0}, SnapMid, SnapMid, 50, 0},
      {{51.5, 0}, SnapNearest | SnapMid, SnapMid, 50, 0},        // within 2 tol of the midpoint
      {{51.5, 0}, SnapMid, SnapNone, 0, 0},
      {{50, 0}, SnapEnd, SnapNone, 0, 0},
      {{50, 5}, SnapNearest, SnapNone, 0, 0},                    // too far from the line
      {{0.5, 0.5}, SnapEnd | SnapMid | SnapNearest, SnapEnd, 0, 0},
      {{30, 0.3}, SnapNearest | SnapEnd | SnapMid, SnapNearest, 30, 0},
  };
  for (const auto& c : cases) {
    // The starting value lies away from the expected points, so a hit that forgets to write its
    // result fails. After a miss the output is not checked.
    RealPointType out(-7, -7);
    EXPECT_EQ(l.Snap(c.pick, c.modes, 1, out), c.result) << c.pick.x << "," << c.pick.y << " modes " << c.modes;
    if (c.result != SnapNone) {
      EXPECT_NEAR(out.x, c.x, 1e-9) << c.pick.x;
      EXPECT_NEAR(out.y, c.y, 1e-9) << c.pick.x;
    }
  }
}

// The tolerance also reaches past the ends: (-0.5, 0) is near at tolerance 1, (-2, 0) is not. With
// tolerance 0 a point exactly on the line still counts, and non-finite points are not near.
TEST(LineNear, DetourAndNearestPoint) {
  const Line l(0, 0, 100, 0);
  struct Case {
    RealPointType p;
    double tol;
    bool near;
  } cases[] = {
      {{50, 0.5}, 1, true},  {{50, 2}, 1, false},   {{-0.5, 0}, 1, true},   {{-2, 0}, 1, false},
      {{99.9, 0.5}, 1, true},   {{50, 0}, 0, true},    {{kNaN, 0}, 1, false},  {{kInf, 0}, 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(l.IsNear(c.p, c.tol), c.near) << c.p.x << "," << c.p.y;

  RealPointType out;
  // The foot of the perpendicular would be (0.3, 0), but close to an end the exact end point is
  // returned, so the comparison needs no tolerance.
  EXPECT_TRUE(l.NearestPoint({0.3, 0.3}, out, 1));  // near the start: the start itself
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_TRUE(l.NearestPoint({99.5, -0.5}, out, 1));
  EXPECT_EQ(out.x, 100);
  EXPECT_TRUE(l.NearestPoint({40, 0.5}, out, 1));
  EXPECT_NEAR(out.x, 40, 1e-9);
  EXPECT_NEAR(out.y, 0, 1e-12);
  EXPECT_FALSE(l.NearestPoint({40, 5}, out, 1));
  // A zero-length line is near only its own point.
  EXPECT_TRUE(Line(3, 3, 3, 3).IsNear({3.2, 3}, 1));
}

// Window mode needs both ends inside, with the edges included. Crossing mode also accepts a line
// that merely passes through, such as the one from (-5, 5) to (15, 5), whose ends are both
// outside.
TEST(LineWindow, InsideAndCrossing) {
  const RealPointType c1(0, 0), c2(10, 10);
  struct Case {
    Line line;
    bool window, crossing;
  } cases[] = {
      {Line(1, 1, 9, 9), true, true},
      {Line(0, 0, 10, 0), true, true},            // on the edges
      {Line(-5, 5, 15, 5), false, true},          // through, both ends outside
      {Line(5, 5, 15, 5), false, true},           // one end inside
      {Line(-5, -5, -1, 20), false, false},
      {Line(-5, 11, 15, 11), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.line.IsInRect(c1, c2, false), c.window) << c.line.start.x << "," << c.line.start.y;
    // The corners are passed in reverse here, so IsInRect has to accept them in either order.
    EXPECT_EQ(c.line.IsInRect(c2, c1, true), c.crossing) << c.line.start.x << "," << c.line.start.y;
  }
  // Both ends lie exactly on the circle, which counts as inside; at 1.01 one of them is out.
  EXPECT_TRUE(Line(1, 0, 0, 1).IsInCircle(Circle(0, 0, 1)));
  EXPECT_FALSE(Line(1, 0, 0, 1.01).IsInCircle(Circle(0, 0, 1)));
}

TEST(LineConnection, LinesAndArcs) {
  const Line l(0, 0, 10, 0);
  // The tolerance applies to x and y separately: (10.5, 0.5) is about 0.707 from the end at (10,
  // 0), yet connects at 0.5 because neither axis differs by more.
  EXPECT_TRUE(l.IsConnectedTo(Line(10.5, 0.5, 20, 5), 0.5));
  EXPECT_FALSE(l.IsConnectedTo(Line(10.6, 0, 20, 5), 0.5));
  EXPECT_TRUE(l.IsConnectedTo(Line(20, 5, -0.1, 0.1), 0.5));
  // The arc's end points are worked out from centre, radius and angle: 20 + 10 cos 180 = 10.
  // Touching the arc somewhere between its ends is not what is tested.
  EXPECT_TRUE(l.IsConnectedTo(RealArcType(20, 0, 10, 90, 180), 0.01));  // arc ends at (10, 0)
  EXPECT_TRUE(l.IsConnectedTo(RealArcType(0, 10, 10, 270, 300), 0.01));  // arc starts at (0, 0)
  EXPECT_FALSE(l.IsConnectedTo(RealArcType(0, 10, 10, 300, 330), 0.01));
  // Points and circles do not connect, even when they coincide with an end of the line.
  EXPECT_FALSE(l.IsConnectedTo(RealPointType(0, 0), 1));
  EXPECT_FALSE(l.IsConnectedTo(Circle(10, 0, 0), 1));
}

// A positive distance goes to the right when looking from start to end: this line runs along +x,
// so 1 gives y = -1 and -2 gives y = 2. A zero-length line has no direction and is refused, as is
// an output shape that is not a line.
TEST(LineOffset, RightForPositiveAndTowardASide) {
  const Line l(0, 0, 10, 0);
  Line out;
  EXPECT_TRUE(l.Offset(out, 1));
  ExpectLine(&out, 0, -1, 10, -1);
  EXPECT_TRUE(l.Offset(out, -2));
  ExpectLine(&out, 0, 2, 10, 2);
  RealPointType notALine;
  EXPECT_FALSE(l.Offset(notALine, 1));
  Line zero(3, 3, 3, 3);
  EXPECT_FALSE(zero.Offset(out, 1));

  struct Case {
    RealPointType side;
    double y;
  } cases[] = {{{5, 5}, 1}, {{5, -5}, -1}, {{50, -0.1}, -1}, {{0, 0}, 1}};  // a tie takes the -d line
  // The side point chooses the direction and its distance has no effect on the result: -0.1 still
  // gives a full offset of 1. The point may also lie beyond the ends, as x = 50 does.
  for (const auto& c : cases) {
    EXPECT_TRUE(l.OffsetToward(out, c.side, 1));
    ExpectLine(&out, 0, c.y, 10, c.y);
  }
  EXPECT_FALSE(zero.OffsetToward(out, {5, 5}, 1));
  EXPECT_FALSE(l.OffsetToward(notALine, {5, 5}, 1));
}

TEST(LineProject, InfiniteLineAndSegment) {
  const Line l(0, 0, 10, 0);
  RealPointType out;
  EXPECT_TRUE(l.Project({5, 3}, out, nullptr));
  EXPECT_NEAR(out.x, 5, 1e-12);
  EXPECT_NEAR(out.y, 0, 1e-12);
  // Project works on the infinite line, so a foot at x = 15 is accepted beyond the end at 10.
  // ProjectOnSegment refuses that foot but allows a small overshoot such as 10.004.
  EXPECT_TRUE(l.Project({15, 3}, out, nullptr));
  EXPECT_NEAR(out.x, 15, 1e-12);
  EXPECT_TRUE(l.ProjectOnSegment({5, 3}, out, nullptr));
  EXPECT_FALSE(l.ProjectOnSegment({15, 3}, out, nullptr));
  EXPECT_TRUE(l.ProjectOnSegment({10.004, -3}, out, nullptr));
}

TEST(LineEdit, StretchMoveScaleTransform) {
  Line l(0, 0, 10, 0);
  // Only the end (10, 0) is inside the window, so it alone moves by (2, 3) to (12, 3). The
  // following edits build on this result, so their order matters to the expected values.
  EXPECT_TRUE(l.Stretch({8, -1}, {12, 1}, {0, 0}, {2, 3}));
  ExpectLine(&l, 0, 0, 12, 3);
  l.Move(1, 1);
  ExpectLine(&l, 1, 1, 13, 4);
  l.Scale(2);
  ExpectLine(&l, 2, 2, 26, 8);
  Line r(10, 0, 20, 0);
  EXPECT_EQ(r.Transform({0, 0}, 0, 0, 1, 1, 90), 0);
  ExpectLine(&r, 0, 10, 0, 20);
  // After the rotation both x values are practically 0, so mirroring in X leaves the line where it
  // was.
  EXPECT_EQ(r.Transform({0, 0}, 0, 0, -1, 1, 0), 0);
  ExpectLine(&r, 0, 10, 0, 20);
}

// The pieces come back in the line's own direction: start to the nearer break point, then the
// farther one to the end. A break point too close to an end would leave a piece without usable
// length, so the break is refused.
TEST(LineBreak, RemovesTheSectionBetweenThePoints) {
  const Line l(0, 0, 100, 0);
  struct Case {
    RealPointType a, b;
    bool ok;
  } cases[] = {
      {{30, 0}, {60, 0}, true},
      {{60, 0}, {30, 0}, true},      // order of the points does not matter
      {{0.005, 0}, {60, 0}, false},  // too close to the start
      {{30, 0}, {99.995, 0}, false},
      {{30, 5}, {60, 0}, false},     // not on the line
      {{kNaN, 0}, {60, 0}, false},
  };
  for (const auto& c : cases) {
    // Both pointers start out non-null so that a refused break has to clear them itself. The
    // const_cast only serves to get a pointer of the right type; nothing is written through it.
    Shape* p1 = &const_cast<Line&>(l);
    Shape* p2 = p1;
    EXPECT_EQ(l.Break(c.a, c.b, p1, p2), c.ok) << c.a.x << " " << c.b.x;
    std::unique_ptr<Shape> own1(p1), own2(p2);
    if (!c.ok) {
      EXPECT_EQ(p1, nullptr);
      EXPECT_EQ(p2, nullptr);
      // EXPECT does not stop the test, so if Break had left the pointers alone they would still
      // refer to the local line. Releasing them keeps the unique_ptrs from deleting it.
      own1.release();
      own2.release();
      continue;
    }
    ExpectLine(p1, 0, 0, 30, 0);
    ExpectLine(p2, 60, 0, 100, 0);
  }
}

// The joined line runs from this line's free end to the other's free end. With (-10, 0) to (0, 0)
// the shared point is this line's start, so the result goes from (10, 0) to (-10, 0). A gap of
// 0.005 is bridged, a gap of 1 is not, and a line that doubles back over this one is refused.
TEST(LineJoin, CollinearSharedEnds) {
  Line a(0, 0, 10, 0);
  a.layer = 3;
  struct Case {
    Line other;
    bool joined;
    double x1, y1, x2, y2;
  } cases[] = {
      {Line(10, 0, 20, 0), true, 0, 0, 20, 0},     // end = other.start
      {Line(20, 0, 10, 0), true, 0, 0, 20, 0},     // end = other.end
      {Line(-10, 0, 0, 0), true, 10, 0, -10, 0},   // start = other.end
      {Line(0, 0, -10, 0), true, 10, 0, -10, 0},   // start = other.start
      {Line(10.005, 0, 20, 0), true, 0, 0, 20, 0},
      {Line(10, 0, 20, 5), false, 0, 0, 0, 0},     // not aligned
      {Line(10, 0, 5, 0), false, 0, 0, 0, 0},      // folds back
      {Line(11, 0, 20, 0), false, 0, 0, 0, 0},     // no shared end
  };
  for (const auto& c : cases) {
    std::unique_ptr<Shape> j(a.Join(c.other));
    if (!c.joined) {
      EXPECT_EQ(j, nullptr) << c.other.start.x << "," << c.other.start.y;
      continue;
    }
    ExpectLine(j.get(), c.x1, c.y1, c.x2, c.y2);
    // The result takes its layer from the line on which Join is called.
    EXPECT_EQ(j->layer, 3);
  }
  EXPECT_EQ(a.Join(RealPointType(10, 0)), nullptr);
}

// The end is stored as a difference from the start: (10, 20) to (15, 20) gives 5 and an empty
// field. Layer, selection and coordinates follow the same rule that zero is written as nothing.
TEST(LineText, DeltasAndEmptyZeros) {
  struct Case {
    Line line;
    int layer;
    bool selected;
    const char* text;
  } cases[] = {
      {Line(10, 20, 15, 20), 0, false, "2,,,10,20,5,"},
      {Line(0, 0, 0, 0), 0, false, "2,,,,,,"},
      {Line(1.5, -2, 5.5, 2), 3, true, "2,3,1,1.5,-2,4,4"},
      {Line(0, 0.1, 0, -0.1), 0, false, "2,,,,0.1,,-0.2"},
  };
  for (auto c : cases) {
    c.line.layer = c.layer;
    c.line.selected = c.selected;
    std::string text;
    EXPECT_TRUE(c.line.ToText(text));
    EXPECT_EQ(text, c.text);
    // The target starts with nines, so an empty field must really store 0 and not keep the old
    // value.
    Line back(9, 9, 9, 9);
    EXPECT_TRUE(back.FromWholeText(text));
    EXPECT_TRUE(back.IsSame(c.line)) << text;
    EXPECT_EQ(back.selected, c.selected);
  }
  Line t;
  EXPECT_TRUE(t.FromWholeText("2,,,4"));  // truncated: missing fields are 0
  ExpectLine(&t, 4, 0, 4, 0);
}

TEST(LineProperties, GetSetAndAvailability) {
  Line l(1, 2, 4, 6);
  // Literal ids are used so that a change to the property numbering shows up here, and ids the
  // line lacks are checked as well.
  for (int id = 0; id <= 33; ++id) {
    bool expected = id == 2 || id == 3 || (id >= 6 && id <= 11) || id == 22 || id == 23;
    EXPECT_EQ(l.HasProperty(id), expected) << id;
  }
  struct Case {
    int id;
    const char* value;
  } gets[] = {{PropObjectName, "Line"}, {PropStartX, "1"}, {PropStartY, "2"}, {PropEndX, "4"}, {PropEndY, "6"},
              {PropDeltaX, "3"},        {PropDeltaY, "4"}, {PropLength, "5"}, {PropLayer, "0"}};
  for (const auto& c : gets) {
    std::string v;
    EXPECT_TRUE(l.GetProperty(c.id, v)) << c.id;
    EXPECT_EQ(v, c.value) << c.id;
  }
  std::string v;
  // The direction is straight down, reported as 270 and not as -90.
  EXPECT_TRUE(Line(0, 0, 0, -3).GetProperty(PropAngle, v));
  EXPECT_EQ(v, "270");
  EXPECT_FALSE(l.GetProperty(PropRadius, v));

  EXPECT_TRUE(l.SetProperty(PropEndX, "10"));
  EXPECT_TRUE(l.SetProperty(PropStartY, "-1.5"));
  ExpectLine(&l, 1, -1.5, 10, 6);
  // Deltas and length are derived from the end points and cannot be set.
  EXPECT_FALSE(l.SetProperty(PropDeltaX, "1"));
  EXPECT_FALSE(l.SetProperty(PropLength, "1"));
  EXPECT_TRUE(l.SetProperty(PropLayer, "5"));
  EXPECT_EQ(l.layer, 5);
}

TEST(LineDraw, LineAndGrips) {
  RecordingView v;  // 0.1 units per pixel: grips of half-size 0.5
  Line l(0, 0, 10, 0);
  l.Draw(v, true);
  EXPECT_EQ(v.calls, std::vector<std::string>({"line 0 0 10 0"}));

  l.selected = true;
  v.calls.clear();
  // Grips need both the selection and the flag; here the line is selected but the flag is false.
  l.Draw(v, false);
  EXPECT_EQ(v.calls, std::vector<std::string>({"line 0 0 10 0"}));

  v.calls.clear();
  l.Draw(v, true);
  // The line comes first, then the grips at start, end and midpoint.
  EXPECT_EQ(v.calls, std::vector<std::string>({"line 0 0 10 0", "grip 0 0 0.5", "grip 10 0 0.5", "grip 5 0 0.5"}));

  Line shortLine(0, 0, 0.8, 0);  // not longer than two grips: only the midpoint grip
  shortLine.selected = true;
  v.calls.clear();
  shortLine.Draw(v, true);
  EXPECT_EQ(v.calls, std::vector<std::string>({"line 0 0 0.8 0", "grip 0.4 0 0.5"}));
}

// Non-finite and huge coordinates: every operation returns without crashing or hanging.
TEST(LineBadInput, EveryOperationSurvives) {
  const double values[] = {kNaN, kInf, -kInf, 1e308, -1e308};
  for (double v : values) {
    // The bad value appears in one coordinate, in one end and in both ends. With infinity in both
    // ends the differences become NaN, and squaring 1e308 overflows to infinity, so lengths can go
    // bad even from finite input.
    Line lines[] = {Line(v, 0, 1, 1), Line(0, 0, v, v), Line(v, v, v, v)};
    for (Line& l : lines) {
      RealPointType out, p(1, 1), q(v, 1);
      ElementRecord rec;
      Line other;
      RecordingView view;
      // Selecting the line makes Draw run its grip code too.
      l.selected = true;
      l.Draw(view, true);
      l.ToElementRecord(rec, 1);
      l.Snap(p, 0xFFFF, 1, out);
      l.Snap(q, 0xFFFF, v, out);
      (void)l.IsNear(q, 1);
      (void)l.IsInRect(p, q, true);
      (void)l.IsInCircle(Circle(0, 0, v));
      (void)l.IsValid();
      (void)l.Length();
      l.Offset(other, v);
      l.OffsetToward(other, q, 1);
      l.Project(q, out, nullptr);
      l.ProjectOnSegment(p, out, nullptr);
      Shape *a = nullptr, *b = nullptr;
      // The pieces belong to the caller after a successful break. Join below may return null,
      // which delete accepts.
      if (l.Break(p, q, a, b)) {
        delete a;
        delete b;
      }
      delete l.Join(Line(1, 1, v, 2));
      std::string text;
      l.ToText(text);
      Line back;
      back.FromWholeText(text);
      std::string prop;
      l.GetProperty(PropAngle, prop);
      // Transform and Stretch change the line in place, so they come last and the calls above
      // still see the original bad values.
      l.Transform(p, v, 1, 2, 2, v);
      l.Stretch(p, q, p, q);
    }
  }
  // Results are deliberately not compared; getting this far is the condition being tested.
  SUCCEED();
}

}  // namespace
