// The worker jobs' pieces without the window: elapsed-time texts and the layout title, the
// coalescing of status and progress reports, and the rows automatic nesting takes.
#include <chrono>

#include "gui_test_support.h"
#include "nesting/nest_part.h"
#include "workstation/long_operations.h"
#include "workstation/workstation_events.h"

namespace {

TEST(LongOperationTexts, ElapsedTextShowsMinutesOnlyFromOneMinute) {
  guitest::ProgramFolder folder;
  const std::string min = LoadMessage(40018);
  const std::string s = LoadMessage(40019);
  struct Case {
    std::uint32_t ms;
    std::string text;
  } cases[] = {
      {0, "0" + s},
      {999, "0" + s},
      {59999, "59" + s},
      {60000, "1" + min + "0" + s},
      {3725000, "62" + min + "5" + s},
      // The longest duration the tick difference can hold.
      {0xFFFFFFFFu, "71582" + min + "47" + s},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedText(c.ms), c.text) << c.ms;
}

TEST(LongOperationTexts, LayoutTitleCarriesTheTimeOnlyAfterANestingRun) {
  guitest::ProgramFolder folder;
  EXPECT_EQ(LayoutTitle(false, 5000), LoadMessage(40020));
  EXPECT_EQ(LayoutTitle(true, 61000),
            LoadMessage(40020) + "(" + LoadMessage(40021) + ElapsedText(61000) + ")");
}

TEST(LongOperationTexts, SecondsRoundHalfAwayToHundredths) {
  struct Case {
    double in, out;
  } cases[] = {{0.125, 0.13}, {2.004, 2.0}, {1.995, 2.0}, {0, 0}, {12.3456, 12.35}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundedSeconds(c.in), c.out) << c.in;
}

TEST(WorkerReports, ABurstPostsOnceAndTheNewestValuesArrive) {
  using Clock = WorkerReports::Clock;
  WorkerReports reports;
  const Clock::time_point t0 = Clock::now();
  int posts = 0;
  for (int i = 1; i <= 10000; ++i) posts += reports.SetProgress(i, 10000, t0);
  posts += reports.SetText("placing", t0);
  EXPECT_EQ(posts, 1);

  WorkerReports::Taken taken = reports.Take();
  EXPECT_TRUE(taken.hasProgress);
  EXPECT_EQ(taken.position, 10000);
  EXPECT_EQ(taken.maximum, 10000);
  EXPECT_TRUE(taken.hasText);
  EXPECT_EQ(taken.text, "placing");

  // Taken: nothing new until the next report; the next post waits for the interval.
  taken = reports.Take();
  EXPECT_FALSE(taken.hasProgress);
  EXPECT_FALSE(taken.hasText);
  EXPECT_FALSE(reports.SetText("soon", t0 + WorkerReports::kMinInterval / 2));
  EXPECT_EQ(reports.Take().text, "soon");  // the window's tick still picks it up
  EXPECT_TRUE(reports.SetText("later", t0 + WorkerReports::kMinInterval));
  // While an event waits, nothing more is posted however long it waits.
  EXPECT_FALSE(reports.SetProgress(1, 2, t0 + std::chrono::hours(1)));
}

TEST(NestingRows, OnlyRowsWithCopiesWhosePartTheLibraryHolds) {
  List<NestPart*> library;
  auto* a = new NestPart;
  a->name = "a";
  auto* b = new NestPart;
  b->name = "b";
  library.Append(a);
  library.Append(b);
  NestPart gone;  // a part the library no longer holds
  PartsList rows = {{b, 1, 1, 3, 0}, {&gone, 1, 1, 5, 0}, {a, 1, 1, 0, 0}, {a, 2, 2, 2, 0}};
  const PartsList nestable = NestableRows(rows, library);
  ASSERT_EQ(nestable.size(), 2u);
  EXPECT_EQ(nestable[0].part, b);
  EXPECT_EQ(nestable[0].amount, 3);
  EXPECT_EQ(nestable[1].part, a);
  EXPECT_EQ(nestable[1].scaleX, 2);
}

}  // namespace
