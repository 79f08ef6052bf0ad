// The run-merging sort must give the order of values std::sort gives, whatever the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "nesting/run_sort.h"

namespace {

struct P {
  double x, y;
};
bool Less(const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

std::vector<P> Circle(int n, double r, int start) {
  std::vector<P> v;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * ((k + start) % n) / n;
    v.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return v;
}

TEST(RunSort, SameOrderAsStdSort) {
  struct Case {
    std::string name;
    std::vector<P> v;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"short", {{3, 1}, {1, 2}, {2, 0}}});
  cases.push_back({"circle", Circle(5000, 100, 0)});
  cases.push_back({"circle from an odd start", Circle(4999, 7, 1234)});
  {
    // Descending with ties: a chain whose every end repeats as the next start.
    std::vector<P> v;
    for (int i = 1000; i > 0; --i) {
      v.push_back({double(i), 0});
      v.push_back({double(i - 1), 0});
    }
    cases.push_back({"descending chain with repeats", v});
  }
  {
    // Descending by x with ties in x broken by y both ways.
    std::vector<P> v;
    for (int i = 500; i > 0; --i) {
      v.push_back({double(i / 3), double(i % 5)});
      v.push_back({double(i / 3), -double(i % 7)});
    }
    cases.push_back({"ties in x", v});
  }
  {
    // Two circles one after the other (seed hull and copy points), plus -0 and 0.
    std::vector<P> v = Circle(3000, 50, 17);
    std::vector<P> w = Circle(2000, 80, 3);
    for (P& p : w) p.x += 40;
    v.insert(v.end(), w.begin(), w.end());
    v.push_back({-0.0, 0});
    v.push_back({0.0, 0});
    cases.push_back({"two outlines", v});
  }
  {
    // Random order: many short runs, the fallback.
    std::vector<P> v;
    std::uint64_t s = 88172645463325252ull;
    for (int i = 0; i < 4000; ++i) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      v.push_back({double(s % 1000), double((s >> 20) % 3)});
    }
    cases.push_back({"random", v});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<P> want = c.v, got = c.v;
    std::sort(want.begin(), want.end(), Less);
    runsort::SortByRuns(got, Less);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(want[i].x, got[i].x) << "at " << i;
      ASSERT_EQ(want[i].y, got[i].y) << "at " << i;
    }
  }
}

}  // namespace
