// Meetings of the parallel search workers: everybody goes on from the best layout brought,
// and a worker that has ended never keeps the others waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "nesting/optimise_search.h"

namespace {

// Two 10 mm squares in a 100 x 100 container.
OptProblem TwoSquares() {
  OptProblem p;
  const std::vector<std::vector<OptPt>> square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  p.shapes.push_back(OrientShape(square, ComputePoles(square, 4), false, 0));
  p.typeShapes = {{0}};
  p.itemType = {0, 0};
  p.height = 100;
  p.maxLength = 100;
  return p;
}

OptLayout Layout(double secondX, bool secondActive) {
  OptLayout l;
  l.poses = {{0, 0, 0}, {0, secondX, 0}};
  l.active = {1, static_cast<char>(secondActive)};
  l.length = secondActive ? secondX + 10 : 10;
  return l;
}

TEST(OptimiseExchange, WorkersGoOnFromTheBestLayout) {
  const OptProblem p = TwoSquares();
  struct Case {
    const char* name;
    OptLayout first, second;
    bool firstReplaced, secondReplaced;
  } cases[] = {
      {"shorter wins", Layout(40, true), Layout(20, true), true, false},
      {"more area wins over a shorter length", Layout(40, true), Layout(0, false), false, true},
      {"a tie keeps both", Layout(20, true), Layout(20, true), false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptExchange exchange(p, 2);
    auto other = std::async(std::launch::async, [&] { return exchange.Meet(1, c.second); });
    EXPECT_EQ(exchange.Meet(0, c.first), c.firstReplaced);
    EXPECT_EQ(other.get(), c.secondReplaced);
    EXPECT_EQ(c.first.length, c.second.length);
    EXPECT_EQ(c.first.active, c.second.active);
  }
}

TEST(OptimiseExchange, AWorkerThatEndsReleasesTheOthers) {
  const OptProblem p = TwoSquares();
  OptExchange exchange(p, 3);
  OptLayout a = Layout(40, true), b = Layout(20, true);
  auto first = std::async(std::launch::async, [&] { return exchange.Meet(0, a); });
  auto second = std::async(std::launch::async, [&] { return exchange.Meet(1, b); });
  // Both wait for the third worker until it leaves.
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  exchange.Leave();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_FALSE(second.get());
  EXPECT_EQ(a.length, 30);
  // The next meeting needs only the two left.
  auto again = std::async(std::launch::async, [&] { return exchange.Meet(1, b); });
  EXPECT_FALSE(exchange.Meet(0, a));
  EXPECT_FALSE(again.get());
}

}  // namespace
