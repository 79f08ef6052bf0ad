// The clearance test between two contour elements must answer exactly as comparing their
// distance, also where the distance sits on the clearance to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/dwgdata.h"
#include "nesting/collision_index.h"

namespace {

DWGDATA Seg(double x1, double y1, double x2, double y2) {
  return DWGDATA{DwgSegment, x1, y1, x2, y2};
}

DWGDATA Arc(double cx, double cy, double r, double a0, double a1) {
  return DWGDATA{DwgArc, cx, cy, r, a0, a1};
}

TEST(ElementsCloser, AnswersAsTheDistance) {
  struct Case {
    std::string name;
    DWGDATA a, b;
  };
  const double s = 20 - 1e-9;
  std::vector<Case> cases = {
      {"crossing", Seg(0, 0, 10, 10), Seg(0, 10, 10, 0)},
      {"touching at an end", Seg(0, 0, 10, 0), Seg(10, 0, 20, 5)},
      {"parallel at the clearance", Seg(0, 0, 100, 0), Seg(0, 20, 100, 20)},
      {"parallel just inside", Seg(0, 0, 100, 0), Seg(0, s, 100, s)},
      {"end beside a side", Seg(0, 0, 0, 100), Seg(19.999999, 50, 40, 50)},
      {"diagonal ends", Seg(0, 0, 1, 1), Seg(15.1421356, 15.1421356, 30, 30)},
      {"point-like segment", Seg(5, 5, 5, 5), Seg(0, 24.9999, 10, 24.9999)},
      {"both point-like", Seg(5, 5, 5, 5), Seg(5, 25, 5, 25)},
      {"far apart", Seg(0, 0, 1, 0), Seg(500, 500, 501, 500)},
      {"segment and arc", Seg(-50, 130, 50, 130), Arc(0, 0, 110, 0, 180)},
      {"arc and arc", Arc(0, 0, 50, 0, 90), Arc(100, 0, 30, 90, 270)},
  };
  // Short segments of a circle against a turned copy, as two long outlines meet.
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * M_PI * k / 64, b = 2 * M_PI * (k + 1) / 64;
    const double d = 2 * 100 + 20 + (k % 5 - 2) * 1e-12;
    cases.push_back({"circle segment " + std::to_string(k),
                     Seg(100 * std::cos(a), 100 * std::sin(a), 100 * std::cos(b), 100 * std::sin(b)),
                     Seg(d - 100, 0.01 * k, d - 100, 0.01 * k + 0.03)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double dist = collision::ElementDistance(c.a, c.b);
    // Around the distance itself (next values up and down) and a few plain clearances.
    for (double closest : {dist, std::nextafter(dist, 0.0), std::nextafter(dist, 1e300), 0.0, -1.0,
                           0.5, 20.0, s, 19.999999, 1e6}) {
      EXPECT_EQ(collision::ElementsCloser(c.a, c.b, closest), dist < closest)
          << "closest " << closest << " distance " << dist;
      EXPECT_EQ(collision::ElementsCloser(c.b, c.a, closest),
                collision::ElementDistance(c.b, c.a) < closest);
    }
  }
}

}  // namespace
