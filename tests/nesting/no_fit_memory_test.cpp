// Copies of a kind that fitted nowhere go beyond the plate without a search: the poses must be
// exactly those the full search gives, and the memory must not answer once obstacles were
// taken away.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "auto_nest_parts.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/collision_index.h"
#include "nesting/no_fit_memory.h"
#include "nesting/position_search.h"
#include "test_parts.h"

namespace {

struct Pose {
  double bx, by, ox, oy, sx, sy, angle;
  bool inside;
  NestPartPosition pick;
};

void ExpectSamePick(const NestPartPosition& a, const NestPartPosition& b, const std::string& at) {
  SCOPED_TRACE(at);
  EXPECT_EQ(a.angle, b.angle);
  EXPECT_EQ(a.mirrorSX, b.mirrorSX);
  EXPECT_EQ(a.mirrorSY, b.mirrorSY);
  EXPECT_EQ(a.mirrorAngle, b.mirrorAngle);
  EXPECT_EQ(a.mirrorOffset.x, b.mirrorOffset.x);
  EXPECT_EQ(a.mirrorOffset.y, b.mirrorOffset.y);
  EXPECT_EQ(a.position.x, b.position.x);
  EXPECT_EQ(a.position.y, b.position.y);
  EXPECT_EQ(a.boundsMin.x, b.boundsMin.x);
  EXPECT_EQ(a.boundsMin.y, b.boundsMin.y);
  EXPECT_EQ(a.boundsMax.x, b.boundsMax.x);
  EXPECT_EQ(a.boundsMax.y, b.boundsMax.y);
}

struct Case {
  const char* name;
  std::function<std::unique_ptr<NestPart>()> make;
  double scaleX, scaleY, turn;
  bool pair;  // two copies side by side as one group
};

// A 700 x 420 plate (margin 10) filled with 60 x 60 blocks 30 apart up to its margins:
// nothing wider than 22 mm fits between them, but the 12 x 12 filler does.
struct Job {
  std::vector<std::unique_ptr<NestPart>> parts;
  AutoNestLib lib;
  std::vector<std::unique_ptr<NestInsertSet>> groups;
  NestRegion region;

  Job() {
    lib.settings.Long = 700;
    lib.settings.Width = 420;
    lib.settings.PartToPlateSpace = 10;
    lib.settings.PartToPartSpace = 4;
    region = lib.PlateRegion();
    parts.push_back(test_parts::MakeRectPart(60, 60, 1, "BLOCK"));
    for (double x : {10, 100, 190, 280, 370, 460, 550, 630})
      for (double y : {10, 100, 190, 280, 350}) {
        NestInsertSet* b = lib.AddPartInstance(parts.back().get(), false, 1, 1);
        b->MoveBy(FilterAll, x, y);
        b->UpdateOutline(true, true);
        lib.CommitPlacement(b, NestPartPosition(), true, lib.obstacles);
      }
  }

  NestInsertSet* Copy(NestPart* part, const Case& c) {
    auto one = [&] {
      NestInsertSet* it = lib.AddPartInstance(part, false, c.scaleY, c.scaleX);
      if (c.turn != 0) it->RotateAbout(FilterAll, RealPointType(3, 7), RotateFree, c.turn);
      it->UpdateOutline(true, true);
      return it;
    };
    NestInsertSet* first = one();
    if (!c.pair) return first;
    NestInsertSet* second = one();
    second->MoveBy(FilterAll, first->boundsMax.x - first->boundsMin.x + 8, 0);
    groups.push_back(std::make_unique<NestInsertSet>(nullptr));
    groups.back()->AddMember(first);
    groups.back()->AddMember(second);
    groups.back()->UpdateOutline(true, true);
    return groups.back().get();
  }

  // Copies of the case's part that fit nowhere alternate with fillers that fit; every pick is
  // committed, so the obstacles grow as in a run.
  std::vector<Pose> Run(const Case& c, NoFitMemory* memory, int* remembered) {
    parts.push_back(c.make());
    NestPart* big = parts.back().get();
    parts.push_back(test_parts::MakeRectPart(12, 12, 1, "FILL"));
    NestPart* fill = parts.back().get();
    const Case plain{"fill", nullptr, 1, 1, 0, false};
    std::vector<Pose> poses;
    for (int i = 0; i < 4; ++i) {
      for (NestInsertSet* it : {Copy(big, c), Copy(fill, plain)}) {
        NestPartPosition pick;
        bool inside = false;
        EXPECT_TRUE(lib.ChoosePlacement(it, false, region, lib.obstacles, nullptr, pick, inside,
                                        memory));
        if (memory && it->part != fill) {
          const auto& index = collision::IndexFor(lib.obstacles.chain);
          SearchContext ctx =
              MakeSearchContext(lib.obstacles.shapes, lib.obstacles.bounds, index, region);
          if (memory->Find(NoFitMemory::KindOf(it), ctx, region)) ++*remembered;
        }
        if (!c.pair || it->part == fill) lib.CommitPlacement(it, pick, false, lib.obstacles);
        poses.push_back({it->basePoint.x, it->basePoint.y, it->offsetX, it->offsetY, it->scaleX,
                         it->scaleY, it->angle, inside, pick});
      }
    }
    return poses;
  }
};

TEST(NoFitMemory, CopiesThatFitNowhereGetTheSearchedPose) {
  using namespace auto_nest_parts;
  const std::vector<Case> cases = {
      {"L of lines", [] { return MakeLPart(300, 200); }, 1, 1, 0, false},
      {"slot with arcs", [] { return MakeSlotPart(160, 25); }, 1, 1, 0, false},
      {"ring of circles", [] { return test_parts::MakeRingPart(45, 30); }, 1, 1, 0, false},
      {"mirrored triangle", [] { return MakeTrianglePart(250, 120); }, 1, -1, 0, false},
      {"turned frame", [] { return MakeFramePart(150, 30); }, 1, 1, 33, false},
      {"mirrored and turned slot", [] { return MakeSlotPart(90, 30); }, -1, 1, 71, false},
      {"pair of Ls", [] { return MakeLPart(120, 90); }, 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job searched, remembered;
    NoFitMemory memory;
    int hits = 0;
    const std::vector<Pose> want = searched.Run(c, nullptr, nullptr);
    const std::vector<Pose> got = remembered.Run(c, &memory, &hits);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string at = "item " + std::to_string(i);
      SCOPED_TRACE(at);
      EXPECT_EQ(want[i].inside, got[i].inside);
      ExpectSamePick(want[i].pick, got[i].pick, at);
      EXPECT_EQ(want[i].bx, got[i].bx);
      EXPECT_EQ(want[i].by, got[i].by);
      EXPECT_EQ(want[i].ox, got[i].ox);
      EXPECT_EQ(want[i].oy, got[i].oy);
      EXPECT_EQ(want[i].sx, got[i].sx);
      EXPECT_EQ(want[i].sy, got[i].sy);
      EXPECT_EQ(want[i].angle, got[i].angle);
      // The large copies go beyond the plate, the fillers onto it.
      EXPECT_EQ(got[i].inside, i % 2 == 1);
    }
    // The memory did answer: every large copy after the first was known not to fit.
    EXPECT_EQ(hits, 4);
  }
}

// Copies are of one kind only when they stand alike to the last bit, members included.
TEST(NoFitMemory, KindsTellEveryDifferenceInPose) {
  auto part = test_parts::MakeRectPart(40, 20);
  auto other = test_parts::MakeRectPart(40, 20);
  auto make = [&](const std::function<void(NestInsertSet&)>& change) {
    NestInsertSet it(part.get());
    it.basePoint = RealPointType(5, 6);
    it.offsetX = 1.5;
    it.angle = 90;
    change(it);
    return NoFitMemory::KindOf(&it);
  };
  const auto base = make([](NestInsertSet&) {});
  EXPECT_EQ(base, make([](NestInsertSet&) {}));
  const std::vector<std::pair<const char*, std::function<void(NestInsertSet&)>>> changes = {
      {"offset one bit up", [](NestInsertSet& it) { it.offsetX = std::nextafter(1.5, 2.0); }},
      {"-0 against 0", [](NestInsertSet& it) { it.offsetY = -0.0; }},
      {"layer", [](NestInsertSet& it) { it.layer = 2; }},
      {"mirrored", [](NestInsertSet& it) { it.scaleY = -1; }},
      {"turned", [](NestInsertSet& it) { it.angle = 270; }},
      {"another part", [&](NestInsertSet& it) { it.part = other.get(); }},
  };
  for (const auto& [name, change] : changes) EXPECT_NE(base, make(change)) << name;

  // Pairs: the members' poses count.
  NestInsertSet a(part.get()), b(part.get()), c(part.get());
  b.MoveBy(FilterAll, 50, 0);
  c.MoveBy(FilterAll, std::nextafter(50.0, 60.0), 0);
  NestInsertSet pair1(nullptr), pair2(nullptr), pair3(nullptr);
  pair1.AddMember(&a);
  pair1.AddMember(&b);
  pair2.AddMember(&a);
  pair2.AddMember(&b);
  pair3.AddMember(&a);
  pair3.AddMember(&c);
  EXPECT_EQ(NoFitMemory::KindOf(&pair1), NoFitMemory::KindOf(&pair2));
  EXPECT_NE(NoFitMemory::KindOf(&pair1), NoFitMemory::KindOf(&pair3));
}

// Taking obstacles away (here: all, then a row along the bottom that still reaches across the
// plate) makes room again; the memory filled before must not send the next copy off the plate.
TEST(NoFitMemory, ForgetsWhenObstaclesAreTakenAway) {
  Job job;
  NoFitMemory memory;
  job.parts.push_back(auto_nest_parts::MakeLPart(300, 200));
  NestPart* big = job.parts.back().get();
  const Case c{"L", nullptr, 1, 1, 0, false};
  NestPartPosition pick;
  bool inside = true;
  NestInsertSet* first = job.Copy(big, c);
  ASSERT_TRUE(job.lib.ChoosePlacement(first, false, job.region, job.lib.obstacles, nullptr, pick,
                                      inside, &memory));
  EXPECT_FALSE(inside);
  job.lib.CommitPlacement(first, pick, false, job.lib.obstacles);

  job.lib.obstacles.Clear();
  for (double x : {10, 100, 190, 280, 370, 460, 550, 630}) {
    NestInsertSet* b = job.lib.AddPartInstance(job.parts.front().get(), false, 1, 1);
    b->MoveBy(FilterAll, x, 10);
    b->UpdateOutline(true, true);
    job.lib.CommitPlacement(b, NestPartPosition(), true, job.lib.obstacles);
  }
  NestInsertSet* second = job.Copy(big, c);
  ASSERT_TRUE(job.lib.ChoosePlacement(second, false, job.region, job.lib.obstacles, nullptr,
                                      pick, inside, &memory));
  EXPECT_TRUE(inside);
  EXPECT_GE(pick.boundsMin.y, 70 + 4 - 1e-9);
}

}  // namespace
