// The optimising search through the batch tool: layouts checked by independent shapely oracles
// (no overlap, gaps at least the spacing, inside the margin) on parts with arcs and holes,
// repeatable results for a seed and a move budget, Ctrl-C, awkward jobs, flat memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/test_files.h"
#include "cli_support.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;

namespace {

using clitest::kTool;
using clitest::kSamples;
// TARVIN_TEST_DIR has to expand to a string literal, because it is joined to the script name by
// literal concatenation.
const std::string kOverlapOracle = TARVIN_TEST_DIR "/cli_overlap_oracle.py";
const std::string kGapOracle = TARVIN_TEST_DIR "/optimise_gap_oracle.py";
using clitest::kPython;
using clitest::JsonNumber;
using clitest::ShapelyAvailable;

// What is left of one finished run of the tool. The -1 can't be mistaken for an exit status, which
// lies between 0 and 255, and peakKb is the peak resident memory in kB, as Linux reports it.
struct ToolRun {
  int exitCode = -1;
  long peakKb = 0;
  std::string err;
};

// Returns at once with the child's pid, so a caller can signal the tool while it works; every pid
// has to go to Finish once, which reaps it. The arguments come by value because the tool's own
// path is put in front as argv[0].
pid_t Start(std::vector<std::string> args, const std::string& errFile) {
  args.insert(args.begin(), kTool);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // The pointers refer to the strings in args, which must not change from here until execv; the
    // array has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers copied from the
    // test process, and 127 matches no exit code the tests expect.
    _exit(127);
  }
  return pid;
}

// Blocks until the child ends, and only then reads the error file, so the text is complete.
ToolRun Finish(pid_t pid, const std::string& errFile) {
  ToolRun r;
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the largest
  // of all children so far, which would spoil the comparison of two runs in the memory test.
  wait4(pid, &status, 0, &usage);
  // Death by a signal is reported the way shells do it: SIGINT is 2, so it gives 130.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peakKb = usage.ru_maxrss;
  r.err = ReadFile(errFile);
  return r;
}

// A square of side `a` as an ASCII DXF drawing.
std::string SquareDxf(double a) {
  std::ostringstream s;
  s << "  0\nSECTION\n  2\nENTITIES\n";
  // The first corner is repeated as the fifth, so line i can run from p[i] to p[i + 1] and the
  // fourth one closes the outline: for a = 100 it goes from (0, 100) back to (0, 0).
  const double p[5][2] = {{0, 0}, {a, 0}, {a, a}, {0, a}, {0, 0}};
  for (int i = 0; i < 4; ++i)
    s << "  0\nLINE\n  8\n1\n 10\n" << p[i][0] << "\n 20\n" << p[i][1] << "\n 30\n0\n 11\n"
      << p[i + 1][0] << "\n 21\n" << p[i + 1][1] << "\n 31\n0\n";
  s << "  0\nENDSEC\n  0\nEOF\n";
  return s.str();
}

// gtest builds a new fixture for each test, so the directory is shared only by the runs within one
// test. Those runs also share stderr.txt and oracle.txt, so they have to follow one another.
class OptimiseCliTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
    ASSERT_FALSE(dir_.path().empty());
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  // The sample parts with arcs and holes, `copies` of each; empty when samples are missing.
  std::vector<std::string> Samples(int copies) const {
    std::vector<std::string> parts;
    for (const char* name : {"flange_d200", "ring_d300", "gusset_arc", "gusset_rounded",
                             "rib_slotted", "l_bracket", "hex_plate", "small_tab"}) {
      const std::string part = kSamples + "/" + name + ".dxf";
      // One missing sample empties the whole list, so the callers skip instead of testing an
      // easier job with fewer parts.
      if (!fs::exists(part)) return {};
      // The tool takes the count after a colon: with two copies the list starts with
      // flange_d200.dxf:2 and asks for 16 parts in all.
      parts.push_back(part + ":" + std::to_string(copies));
    }
    return parts;
  }

  // Runs the tool to its end with the output options added last. The stem names the three output
  // files, so using a stem again overwrites the earlier layout, while the caller's argument list
  // stays as it was and can be used for another run.
  ToolRun Nest(std::vector<std::string> args, const std::string& stem) {
    args.insert(args.end(), {"-o", Path(stem + ".dxf"), "--json", Path(stem + ".json"),
                             "--outlines", Path(stem + "_outlines.json"), "--quiet"});
    return Finish(Start(args, Path("stderr.txt")), Path("stderr.txt"));
  }

  // Both oracles on a written layout; the empty string when they accept it.
  std::string OracleFaults(const std::string& stem) {
    std::string faults;
    const std::string outlines = Path(stem + "_outlines.json");
    const std::string report = Path(stem + ".json");
    // The overlap oracle compares the outlines with the report; the gap oracle needs the outlines
    // alone, since that file also carries the plate, margin and spacing.
    for (const std::string& cmd :
         {kPython + " " + kOverlapOracle + " " + outlines + " " + report,
          kPython + " " + kGapOracle + " " + outlines}) {
      if (std::system((cmd + " > " + Path("oracle.txt") + " 2>&1").c_str()) != 0)
        faults += ReadFile(Path("oracle.txt"));
    }
    return faults;
  }

  testfiles::TempDir dir_{"tarvin_optimise"};
};

TEST_F(OptimiseCliTest, LayoutsKeepSpacingMarginAndNoOverlap) {
  if (!ShapelyAvailable()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  const std::vector<std::string> parts = Samples(2);
  if (parts.empty()) GTEST_SKIP() << "samples missing";
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"inner contours ignored", {"--plate", "1500x1200", "--spacing", "5", "--margin", "10"}},
      {"inner contours collide, small parts may sit in holes",
       {"--plate", "1500x1200", "--spacing", "5", "--margin", "10", "--with-inner"}},
      {"two angles, no mirror", {"--plate", "1500x1200", "--rotations", "0,180", "--no-mirror"}},
      {"eight equal steps, thin spacing",
       {"--plate", "1500x1200", "--spacing", "0.5", "--margin", "0", "--rotations", "8"}},
      {"plate too small for all", {"--plate", "800x600", "--spacing", "3", "--margin", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = parts;
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The budget is counted in moves, not in time, so a slow machine does the same amount of
    // searching.
    args.insert(args.end(), {"--iterations", "60", "--seed", "7"});
    const ToolRun r = Nest(args, "layout");
    // Exit code 3 means that parts were left off the plate, which the small plate may cause. What
    // was placed must still satisfy both oracles.
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    EXPECT_EQ(OracleFaults("layout"), "");
    const std::string json = ReadFile(Path("layout.json"));
    // Never worse than the greedy start when the search may start from it.
    if (json.find("\"start_from_greedy\":true") != std::string::npos &&
        JsonNumber(json, "greedy_utilisation") == JsonNumber(json, "utilisation")) {
      // Lengths are compared only at equal utilisation, because a layout that places more parts
      // may rightly be longer.
      EXPECT_LE(JsonNumber(json, "used_length"), JsonNumber(json, "greedy_used_length") + 1e-9)
          << json;
    }
    EXPECT_GE(JsonNumber(json, "utilisation"), JsonNumber(json, "greedy_utilisation") - 1e-9)
        << json;
    // Without this, a run that handed back the greedy layout without searching would pass the
    // checks above.
    EXPECT_GT(JsonNumber(json, "moves"), 0) << json;
  }
}

// The gap oracle must see the faults it is there for.
TEST_F(OptimiseCliTest, GapOracleRejectsNarrowGapsAndTheMargin) {
  if (!ShapelyAvailable()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  auto square = [](double x, double y) {
    std::ostringstream s;
    s << "{\"name\":\"sq\",\"on_plate\":true,\"contours\":[{\"collides\":true,\"points\":[[" << x
      << "," << y << "],[" << x + 10 << "," << y << "],[" << x + 10 << "," << y + 10 << "],["
      << x << "," << y + 10 << "]]}]}";
    return s.str();
  };
  // With a spacing of 5, a 10 mm square at x = 20 ends at 30: a neighbour at 35 leaves exactly 5
  // and is accepted, one at 34 leaves 4 and is refused. A square at x = 5 reaches into the margin
  // of 10. The accepted case uses the same JSON form, which shows that the refusals come from the
  // geometry.
  struct Case {
    const char* name;
    std::string parts;
    int exitCode;
  } cases[] = {
      {"apart by the spacing", square(20, 20) + "," + square(35, 20), 0},
      {"closer than the spacing", square(20, 20) + "," + square(34, 20), 1},
      {"inside the margin", square(5, 20), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::WriteFile(Path("fake.json"),
                         "{\"plate\":{\"length\":100,\"width\":100},\"margin\":10,\"spacing\":5,"
                         "\"parts\":[" + c.parts + "]}");
    const int status = std::system((kPython + " " + kGapOracle + " " + Path("fake.json") +
                                    " > /dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
  }
}

TEST_F(OptimiseCliTest, SameSeedAndMoveBudgetGiveTheSameBytes) {
  const std::vector<std::string> parts = Samples(2);
  if (parts.empty()) GTEST_SKIP() << "samples missing";
  std::vector<std::string> args = parts;
  // Without mirroring the search builds its own start, so the seed shows in the result.
  args.insert(args.end(), {"--plate", "1200x1000", "--spacing", "4", "--margin", "5",
                           "--no-mirror", "--iterations", "120", "--seed", "11"});
  ASSERT_EQ(Nest(args, "first").exitCode, 0);
  ASSERT_EQ(Nest(args, "second").exitCode, 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files.
  EXPECT_TRUE(ReadFile(Path("first.dxf")) == ReadFile(Path("second.dxf")));
  EXPECT_TRUE(ReadFile(Path("first_outlines.json")) == ReadFile(Path("second_outlines.json")));
  // The seed's value must stay the last argument for this to replace it; Nest added its options to
  // a copy.
  args.back() = "12";
  ASSERT_EQ(Nest(args, "other").exitCode, 0);
  EXPECT_FALSE(ReadFile(Path("first_outlines.json")) == ReadFile(Path("other_outlines.json")))
      << "the seed changes nothing";
}

TEST_F(OptimiseCliTest, CtrlCWritesTheBestFeasibleLayout) {
  const std::vector<std::string> parts = Samples(3);
  if (parts.empty()) GTEST_SKIP() << "samples missing";
  std::vector<std::string> args = parts;
  // The output options are spelled out here because Nest would wait for the end of the run, and
  // the signal has to arrive before that.
  args.insert(args.end(), {"--plate", "1500x1200", "--spacing", "5", "--optimise", "60", "-o",
                           Path("stopped.dxf"), "--json", Path("stopped.json"), "--outlines",
                           Path("stopped_outlines.json"), "--quiet"});
  const pid_t pid = Start(args, Path("stderr.txt"));
  // Long enough for the greedy start (a fraction of a second) to hand over to the search.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // The signal goes to the tool alone, not to the process group, which the test program belongs to
  // as well.
  kill(pid, SIGINT);
  const auto asked = std::chrono::steady_clock::now();
  const ToolRun r = Finish(pid, Path("stderr.txt"));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  // Finish would also give 130 for a tool killed outright by SIGINT, so the report checks below
  // are what show that it caught the signal and wrote its result.
  EXPECT_EQ(r.exitCode, 130) << r.err;
  // Ends soon after the stop, not at the end of the budget.
  EXPECT_LT(seconds, 30) << "the stop was not seen";
  const std::string json = ReadFile(Path("stopped.json"));
  EXPECT_NE(json.find("\"stopped\":true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"optimise\":"), std::string::npos) << json;
  EXPECT_EQ(JsonNumber(json, "unplaced"), 0) << json;
  if (ShapelyAvailable()) {
    EXPECT_EQ(OracleFaults("stopped"), "");
  }
}

TEST_F(OptimiseCliTest, AwkwardJobs) {
  testfiles::WriteFile(Path("tiny.dxf"), SquareDxf(0.6));
  testfiles::WriteFile(Path("square.dxf"), SquareDxf(100));
  // The 40 tiny parts fit easily: inside the margin 28 mm of length remain, and 25 parts with 24
  // gaps take 15 + 12 = 27 mm, so two rows are enough.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    double onPlate;
  } cases[] = {
      {"one copy", {Path("square.dxf"), "--plate", "500x300"}, 0, 1},
      {"0.6 mm parts at the smallest spacing",
       {Path("tiny.dxf:40"), "--plate", "30x20", "--spacing", "0.5", "--margin", "1"}, 0, 40},
      {"a part larger than the plate beside ones that fit",
       {Path("square.dxf:3"), Path("big.dxf"), "--plate", "500x300", "--spacing", "5"}, 3, 3},
  };
  // The table holds only the path, so the file may be written after it, but before the loop. At
  // 400 mm the square exceeds the plate's 300 mm side in any quarter turn, leaving the three small
  // squares on the plate and exit code 3.
  testfiles::WriteFile(Path("big.dxf"), SquareDxf(400));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--iterations", "100", "--seed", "2"});
    const ToolRun r = Nest(args, "awkward");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string json = ReadFile(Path("awkward.json"));
    EXPECT_EQ(JsonNumber(json, "on_plate"), c.onPlate) << json;
    if (ShapelyAvailable()) {
      EXPECT_EQ(OracleFaults("awkward"), "");
    }
  }
}

TEST_F(OptimiseCliTest, BadOptionsGiveAClearMessage) {
  testfiles::WriteFile(Path("square.dxf"), SquareDxf(100));
  // The last two cases give search options with nothing that turns the search on; in the other
  // tests --iterations does that without --optimise.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--optimise", "0"}, "--optimise"},
      {{"--optimise", "x"}, "--optimise"},
      {{"--iterations", "-3"}, "--iterations"},
      {{"--rotations", "0"}, "--rotations"},
      {{"--rotations", "0,a"}, "--rotations"},
      {{"--seed", "4"}, "needs --optimise"},
      {{"--no-mirror"}, "needs --optimise"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {Path("square.dxf")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = Nest(args, "bad");
    EXPECT_EQ(r.exitCode, 2) << c.args[0];
    // Nest passes --quiet, so this also checks that error messages still come through.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The search keeps no history: many more moves must not need more memory.
TEST_F(OptimiseCliTest, MemoryStaysFlatWhileSearching) {
  const std::vector<std::string> parts = Samples(6);
  if (parts.empty()) GTEST_SKIP() << "samples missing";
  std::vector<std::string> args = parts;
  // The list ends with --iterations on purpose: each run adds its own number next, before Nest
  // adds the output options.
  args.insert(args.end(), {"--plate", "3000x1500", "--spacing", "5", "--seed", "3",
                           "--iterations"});
  std::vector<std::string> shortRun = args, longRun = args;
  shortRun.push_back("100");
  longRun.push_back("2000");
  const ToolRun a = Nest(shortRun, "short");
  const ToolRun b = Nest(longRun, "long");
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  // The long run makes 1900 more moves, so keeping as little as about 2.2 kB for each would break
  // the 4096 kB limit. A smaller peak in the long run gives a negative difference and passes.
  EXPECT_LT(b.peakKb - a.peakKb, 4096) << a.peakKb << " kB against " << b.peakKb << " kB";
}

}  // namespace
