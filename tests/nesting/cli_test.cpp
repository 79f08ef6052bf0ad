// The batch tool tarvin-nest run as a program: exit codes and messages for bad input, the
// report's figures, nest drawings as input, Ctrl-C, and an independent overlap check of the
// layouts it writes (cli_overlap_oracle.py with shapely).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"

namespace fs = std::filesystem;

namespace {

using clitest::kTool;
const std::string kDxfTool = TARVIN_BIN_DIR "/tarvin-dxf";
using clitest::kSamples;
const std::string kOracle = TARVIN_TEST_DIR "/cli_overlap_oracle.py";
using clitest::kPython;
using clitest::JsonNumber;
using clitest::ShapelyAvailable;
constexpr double kPi = 3.14159265358979323846;

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the program with its output and errors in files; returns the process id. A
// `fileSizeLimit` above 0 limits the size of the files it may write (RLIMIT_FSIZE).
pid_t Start(const std::vector<std::string>& argv, const fs::path& outFile, const fs::path& errFile,
            rlim_t fileSizeLimit = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (fileSizeLimit > 0) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Blocks B1..B<levels> each inserting the one below ten times; B0 is a 10 x 10 square; the
// drawing inserts the top block once. Six levels make 4 million lines from 4 KB.
std::string BlockBomb(int levels) {
  std::ostringstream s;
  s << "  0\nSECTION\n  2\nBLOCKS\n";
  for (int level = 0; level <= levels; ++level) {
    s << "  0\nBLOCK\n  8\n0\n  2\nB" << level << "\n 70\n0\n 10\n0\n 20\n0\n 30\n0\n";
    if (level == 0) {
      const double p[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
      for (const auto& l : p)
        s << "  0\nLINE\n  8\n1\n 10\n" << l[0] << "\n 20\n" << l[1] << "\n 11\n" << l[2]
          << "\n 21\n" << l[3] << "\n";
    } else {
      for (int i = 0; i < 10; ++i)
        s << "  0\nINSERT\n  8\n1\n  2\nB" << level - 1 << "\n 10\n" << i * 20 << "\n 20\n0\n";
    }
    s << "  0\nENDBLK\n  8\n0\n";
  }
  s << "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  8\n1\n  2\nB" << levels
    << "\n 10\n0\n 20\n0\n  0\nENDSEC\n  0\nEOF\n";
  return s.str();
}

// Lines of noise holding an ENTITIES name and a circle, but no section markers.
std::string Noise() {
  std::ostringstream s;
  for (int i = 0; i < 200; ++i) s << "noise " << i * 7919 % 1000 << "\n" << i << "\n";
  s << "  2\nENTITIES\n  0\nCIRCLE\n  8\n1\n 10\n50\n 20\n50\n 40\n30\n";
  for (int i = 0; i < 200; ++i) s << "more noise\n" << i * 31 << "\n";
  return s.str();
}

// Minimal ASCII DXF drawings (ENTITIES only) for the parts of these tests.
class Dxf {
 public:
  Dxf() { s_.precision(17); }
  Dxf& Line(double x1, double y1, double x2, double y2, int layer = 1) {
    s_ << "  0\nLINE\n  8\n" << layer << "\n 10\n" << x1 << "\n 20\n" << y1 << "\n 30\n0\n 11\n"
       << x2 << "\n 21\n" << y2 << "\n 31\n0\n";
    return *this;
  }
  Dxf& Circle(double x, double y, double r, int layer = 1) {
    s_ << "  0\nCIRCLE\n  8\n" << layer << "\n 10\n" << x << "\n 20\n" << y << "\n 30\n0\n 40\n"
       << r << "\n";
    return *this;
  }
  Dxf& Arc(double x, double y, double r, double a0, double a1, int layer = 1) {
    s_ << "  0\nARC\n  8\n" << layer << "\n 10\n" << x << "\n 20\n" << y << "\n 30\n0\n 40\n"
       << r << "\n 50\n" << a0 << "\n 51\n" << a1 << "\n";
    return *this;
  }
  Dxf& Rect(double w, double h, int layer = 1) { return RectAt(0, 0, w, h, layer); }
  Dxf& RectAt(double x, double y, double w, double h, int layer = 1) {
    return Line(x, y, x + w, y, layer)
        .Line(x + w, y, x + w, y + h, layer)
        .Line(x + w, y + h, x, y + h, layer)
        .Line(x, y + h, x, y, layer);
  }
  void Save(const fs::path& path) const {
    std::ofstream(path, std::ios::binary) << "  0\nSECTION\n  2\nENTITIES\n" << s_.str()
                                          << "  0\nENDSEC\n  0\nEOF\n";
  }

 private:
  std::ostringstream s_;
};


// Runs every layout and checks them all with the oracle: no overlaps, every gap at least the
// spacing, every copy on the plate inside the margin.
// Sanitizer builds run the tool several times slower; they check memory, not layouts, so they
// run every third layout of the grid only.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kGridStride = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kGridStride = 3;
#else
constexpr int kGridStride = 1;
#endif
#else
constexpr int kGridStride = 1;
#endif

// The grid of settings: spacing 0.5 to 20, margin 0 and 20, inner contours ignored or not, on
// the plates given, each with the copies given of every part.
std::vector<std::pair<std::string, std::vector<std::string>>> Grid(
    const std::vector<std::string>& parts, const std::vector<int>& copies,
    const std::vector<std::string>& plates) {
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  for (const char* spacing : {"0.5", "5", "20"})
    for (const char* margin : {"0", "20"})
      for (bool inner : {false, true})
        for (const std::string& plate : plates)
          for (int n : copies) {
            std::vector<std::string> args;
            for (const std::string& p : parts) args.push_back(p + ":" + std::to_string(n));
            args.insert(args.end(), {"--plate", plate, "--spacing", spacing, "--margin", margin});
            if (inner) args.push_back("--with-inner");
            runs.push_back({std::string("s") + spacing + "_m" + margin + (inner ? "_inner_" : "_") +
                                plate + "_x" + std::to_string(n),
                            args});
          }
  std::vector<std::pair<std::string, std::vector<std::string>>> kept;
  for (std::size_t i = 0; i < runs.size(); i += kGridStride) kept.push_back(runs[i]);
  return kept;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
    char pattern[] = "/tmp/tarvin_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    Dxf().Rect(100, 50).Save(Path("rect.dxf"));
    Dxf().Rect(600, 400).Save(Path("big.dxf"));
    Dxf().Circle(0, 0, 50).Circle(0, 0, 20, 2).Save(Path("ring.dxf"));
    // Two legs and a concave arc about (200, 200): 200^2 - pi 200^2 / 4.
    Dxf().Line(0, 0, 200, 0).Line(0, 0, 0, 200).Arc(200, 200, 200, 180, 270).Save(Path("gusset.dxf"));
    Dxf().Line(0, 0, 100, 0).Line(100, 0, 100, 50).Line(100, 50, 0, 50).Save(Path("open.dxf"));
    Dxf().Save(Path("empty.dxf"));
    std::ofstream(Path("text.dxf")) << "this is not a drawing\n";
    std::ofstream(Path("bomb.dxf")) << BlockBomb(6);
    std::ofstream(Path("noise.dxf")) << Noise();
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  Result Run(std::vector<std::string> args, const std::string& tool = kTool,
             rlim_t fileSizeLimit = 0) {
    args.insert(args.begin(), tool);
    const pid_t pid = Start(args, dir_ / "stdout.txt", dir_ / "stderr.txt", fileSizeLimit);
    Result r;
    r.exitCode = Wait(pid);
    r.out = ReadFile(dir_ / "stdout.txt");
    r.err = ReadFile(dir_ / "stderr.txt");
    return r;
  }

  // Runs every layout and checks them all with the oracle in one go: no overlaps, every gap
  // at least the spacing, every copy on the plate inside the margin.
  void CheckLayouts(const std::vector<std::pair<std::string, std::vector<std::string>>>& runs) {
    std::string files;
    for (const auto& [name, options] : runs) {
      std::vector<std::string> args = options;
      const std::string outlines = Path(name + ".json");
      args.insert(args.end(), {"-o", Path("grid.dxf"), "--outlines", outlines, "--quiet"});
      const Result r = Run(args);
      ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << name << ": " << r.err;
      files += " " + outlines;
    }
    const std::string cmd =
        kPython + " " + kOracle + " --many" + files + " > " + Path("oracle.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("oracle.txt"));
  }

  bool HaveShapely() const {
    return fs::exists(kPython) &&
           std::system((kPython + " -c 'import shapely' 2>/dev/null").c_str()) == 0;
  }

  std::vector<std::string> SampleParts() const {
    std::vector<std::string> parts;
    for (const char* name : {"flange_d200", "flange_square_160", "ring_d300", "l_bracket",
                             "u_bracket", "gusset_arc", "gusset_rounded", "marked_plate",
                             "hex_plate", "rib_slotted", "small_tab"}) {
      const std::string part = kSamples + "/" + name + ".dxf";
      if (fs::exists(part)) parts.push_back(part);
    }
    return parts;
  }

  fs::path dir_;
};

TEST_F(CliTest, BadInputGivesAClearMessageAndNoOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@" is replaced by the test folder
    int exitCode;
    const char* message;
  } cases[] = {
      {"missing file", {"@/nope.dxf"}, 1, "no such file"},
      {"not a DXF", {"@/text.dxf"}, 1, "not a readable DXF"},
      {"no entities", {"@/empty.dxf"}, 1, "no drawing entities"},
      {"no closed contour", {"@/open.dxf"}, 1, "no closed contour"},
      {"a folder as part", {"@"}, 1, "not a regular file"},
      {"amount 0", {"@/rect.dxf:0"}, 2, "at least 1"},
      {"negative amount", {"@/rect.dxf:-3"}, 2, "at least 1"},
      {"amount not a number", {"@/rect.dxf:many"}, 2, "not a whole number"},
      {"fractional amount", {"@/rect.dxf:2.5"}, 2, "not a whole number"},
      {"empty amount", {"@/rect.dxf:"}, 2, "not a whole number"},
      {"huge amount", {"@/rect.dxf:99999999999999999999"}, 2, "not a whole number"},
      {"too many copies", {"@/rect.dxf:15000", "@/ring.dxf:15000"}, 2, "at most"},
      {"plate of zero length", {"@/rect.dxf", "--plate", "0x1500"}, 2, "too small"},
      {"negative plate", {"@/rect.dxf", "--plate", "3000x-1"}, 2, "too small"},
      {"NaN plate", {"@/rect.dxf", "--plate", "nanx1500"}, 2, "not a number"},
      {"infinite plate", {"@/rect.dxf", "--plate", "infx1500"}, 2, "not a number"},
      {"absurd plate", {"@/rect.dxf", "--plate", "1e300x1500"}, 2, "too large"},
      {"plate without width", {"@/rect.dxf", "--plate", "3000"}, 2, "LENGTHxWIDTH"},
      {"NaN margin", {"@/rect.dxf", "--margin", "nan"}, 2, "not a number"},
      {"negative margin", {"@/rect.dxf", "--margin", "-1"}, 2, "too small"},
      {"spacing below 0.5", {"@/rect.dxf", "--spacing", "0.1"}, 2, "too small"},
      {"option without value", {"-o", "@/out.dxf", "@/rect.dxf", "--spacing"}, 2, "needs a value"},
      {"unknown option", {"@/rect.dxf", "--fast"}, 2, "unknown option"},
      {"no parts", {}, 2, "no part drawings"},
      {"missing nest drawing", {"--nest", "@/nope.dxf"}, 1, "no such file"},
      {"nest drawing without inserts", {"--nest", "@/rect.dxf"}, 1, "no placed parts"},
      {"output into a missing folder", {"@/rect.dxf", "-o", "@/no/such/dir/out.dxf"}, 1,
       "does not exist"},
      {"output over a part drawing", {"@/rect.dxf", "-o", "@/rect.dxf"}, 2, "one of the part"},
      {"drawing to standard output", {"@/rect.dxf", "-o", "-"}, 2, "standard output"},
      {"report over the nest drawing", {"@/rect.dxf", "--json", "@/out.dxf"}, 2,
       "name the same file"},
      {"picture over a part drawing", {"@/rect.dxf", "--svg", "@/rect.dxf"}, 2, "one of the part"},
      {"picture over the nest drawing read", {"--nest", "@/rect.dxf", "--svg", "@/rect.dxf"}, 2,
       "nest drawing read"},
      {"outlines into a FIFO", {"@/rect.dxf", "--outlines", "@/fifo"}, 2, "not a regular file"},
      {"report onto a device", {"@/rect.dxf", "--json", "/dev/null"}, 2, "not a regular file"},
      {"picture and outlines to one new file",
       {"@/rect.dxf", "--svg", "@/o.svg", "--outlines", "@/o.svg"}, 2, "name the same file"},
      {"report and picture both to standard output", {"@/rect.dxf", "--json", "-", "--svg", "-"},
       2, "name the same file"},
      {"margins leave no room", {"@/rect.dxf", "--plate", "3000x1500", "--margin", "800"}, 2,
       "leaves no room"},
      {"plate too small for a number", {"@/rect.dxf", "--plate", "1e-300x1e-300"}, 2,
       "leaves no room"},
      {"blocks that multiply", {"@/bomb.dxf"}, 1, "explode into more than 1000000"},
      {"no section markers", {"@/noise.dxf"}, 1, "not a readable DXF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--json", Path("out.json")};
    bool hasOutput = false;
    for (std::string a : c.args) {
      if (a[0] == '@') a = dir_.string() + a.substr(1);
      hasOutput |= a == "-o";
      args.push_back(a);
    }
    const std::string out = Path("out.dxf");
    if (!hasOutput) args.insert(args.begin(), {"-o", out});
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("tarvin-nest: "), 0u) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(Path("out.json")));
  }
  // Nothing named as an output was touched.
  EXPECT_EQ(ReadFile(Path("rect.dxf")).rfind("  0\nSECTION", 0), 0u);
  struct stat st {};
  EXPECT_TRUE(stat(Path("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_FALSE(fs::exists(Path("o.svg")));
  EXPECT_FALSE(fs::exists("-"));
  const Result noOutput = Run({Path("rect.dxf")});
  EXPECT_EQ(noOutput.exitCode, 2);
  EXPECT_NE(noOutput.err.find("no output"), std::string::npos);
}

TEST_F(CliTest, ReportGivesExactAreasCountsAndUsedLength) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
    double plateLong, plateWidth;
    int copies;
    double material;  // mm2 on the plate
    int exitCode;
  } cases[] = {
      {"rectangles", {"rect.dxf:3"}, 1000, 500, 3, 3 * 5000.0, 0},
      {"rings with holes", {"ring.dxf:2"}, 1000, 500, 2, 2 * kPi * (2500 - 400), 0},
      {"concave arc", {"gusset.dxf"}, 1000, 500, 1, 40000 - kPi * 40000 / 4, 0},
      {"too large for the plate", {"big.dxf"}, 500, 300, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const std::string& p : c.parts) args.push_back(Path(p));
    std::ostringstream plate;
    plate << c.plateLong << "x" << c.plateWidth;
    args.insert(args.end(), {"--plate", plate.str(), "-o", Path("out.dxf"), "--json", "-",
                             "--quiet"});
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err, "");  // --quiet
    EXPECT_EQ(JsonNumber(r.out, "copies"), c.copies);
    EXPECT_NEAR(JsonNumber(r.out, "utilisation"), c.material / (c.plateLong * c.plateWidth), 1e-9);
    EXPECT_EQ(JsonNumber(r.out, "length"), c.plateLong);
    EXPECT_EQ(JsonNumber(r.out, "off_plate"), c.exitCode == 3 ? 1 : 0);
    EXPECT_EQ(JsonNumber(r.out, "used_length") > 0, c.material > 0);
    EXPECT_LE(JsonNumber(r.out, "used_length"), c.plateLong);
    EXPECT_TRUE(fs::exists(Path("out.dxf")));
  }
  // One rectangle: placed at the margin, so the used length is margin + length.
  const Result one = Run({Path("rect.dxf"), "-o", Path("one.dxf"), "--json", "-", "--quiet"});
  EXPECT_NEAR(JsonNumber(one.out, "used_length"), 120, 1e-6);
  EXPECT_EQ(JsonNumber(one.out, "length"), 10000);  // the engine's default plate
}

TEST_F(CliTest, SameFileTwiceIsOnePartWithTheAmountsAdded) {
  const Result r = Run({Path("rect.dxf:2"), Path("rect.dxf:3"), Path("ring.dxf"), "-o",
                        Path("out.dxf"), "--json", "-", "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(JsonNumber(r.out, "copies"), 6);
  EXPECT_NE(r.out.find("{\"name\":\"rect\",\"amount\":5,\"on_plate\":5"), std::string::npos)
      << r.out;
}

TEST_F(CliTest, NestDrawingGivesOneRowPerPartAndScale) {
  const std::string nest = kSamples + "/nest/sample_nest.dxf";
  if (!fs::exists(nest)) GTEST_SKIP() << "no sample nest drawing";
  const Result r = Run({"--nest", nest, "-o", Path("renest.dxf"), "--json", "-", "--quiet",
                        "--plate", "3000x1500"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(JsonNumber(r.out, "copies"), 11);  // the two cut-in flags are not parts
  EXPECT_NE(r.out.find("{\"name\":\"flange_d200\",\"amount\":2,"), std::string::npos) << r.out;
  // l_bracket placed once plain and once mirrored: two rows.
  std::size_t rows = 0;
  for (std::size_t at = r.out.find("\"name\":\"l_bracket\""); at != std::string::npos;
       at = r.out.find("\"name\":\"l_bracket\"", at + 1))
    ++rows;
  EXPECT_EQ(rows, 2u);
  // The written drawing reads back as a nest drawing with the same copies.
  const Result again = Run({"--nest", Path("renest.dxf"), "-o", Path("renest2.dxf"), "--json",
                            "-", "--quiet", "--plate", "3000x1500"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(JsonNumber(again.out, "copies"), 11);
}

TEST_F(CliTest, CtrlCStopsGracefullyAndWritesTheLayoutSoFar) {
  // Enough copies that the run is still placing them when the signal comes, 400 ms in.
  constexpr int kEach = 1000;
  std::vector<std::string> args = {kTool};
  for (const char* name : {"flange_d200", "ring_d300", "l_bracket", "rib_slotted"}) {
    const std::string part = kSamples + "/" + name + ".dxf";
    if (!fs::exists(part)) GTEST_SKIP() << "samples missing";
    args.push_back(part + ":" + std::to_string(kEach));
  }
  args.insert(args.end(), {"--fine", "-o", Path("stopped.dxf"), "--json", Path("stopped.json"),
                           "--outlines", Path("stopped_outlines.json")});
  const pid_t pid = Start(args, dir_ / "stdout.txt", dir_ / "stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  kill(pid, SIGINT);
  const int code = Wait(pid);
  if (code == 0 || code == 3) GTEST_SKIP() << "the run ended before the signal";
  EXPECT_EQ(code, 130) << ReadFile(dir_ / "stderr.txt");
  const std::string dxf = ReadFile(Path("stopped.dxf"));
  EXPECT_EQ(dxf.rfind("  0\r\nSECTION", 0), 0u);
  EXPECT_NE(dxf.find("EOF"), std::string::npos);
  const std::string json = ReadFile(Path("stopped.json"));
  EXPECT_NE(json.find("\"stopped\":true"), std::string::npos) << json;
  // Copies the run did not reach still lie where they were made: they are reported as not
  // placed, never as on the plate, and the utilisation counts only what was placed.
  EXPECT_EQ(JsonNumber(json, "on_plate") + JsonNumber(json, "off_plate") +
                JsonNumber(json, "unplaced"),
            JsonNumber(json, "copies"))
      << json;
  EXPECT_GT(JsonNumber(json, "unplaced"), 0) << json;
  EXPECT_LE(JsonNumber(json, "utilisation"), 1.0) << json;
  // Every copy asked for is in the drawing, and those not reached lie beyond the plate as a
  // copy that fits nowhere does: the drawing written never overlaps.
  EXPECT_EQ(JsonNumber(json, "copies"), 4 * kEach) << json;
  std::size_t inserts = 0;
  for (std::size_t at = dxf.find("\r\nINSERT\r\n"); at != std::string::npos;
       at = dxf.find("\r\nINSERT\r\n", at + 1))
    ++inserts;
  EXPECT_EQ(inserts, 4u * kEach);
  if (ShapelyAvailable()) {
    const std::string cmd = kPython + " " + kOracle + " " + Path("stopped_outlines.json") + " > " +
                            Path("oracle.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("oracle.txt"));
  }

  // A second Ctrl-C ends the program at once.
  const pid_t pid2 = Start(args, dir_ / "stdout.txt", dir_ / "stderr.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  kill(pid2, SIGINT);
  kill(pid2, SIGINT);
  const int code2 = Wait(pid2);
  if (code2 != 0 && code2 != 3) {
    EXPECT_EQ(code2, 130);
  }
}

// The oracle itself must see the faults it is there for.
TEST_F(CliTest, OverlapOracleRejectsFaultyLayouts) {
  if (!fs::exists(kPython) || std::system((kPython + " -c 'import shapely' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "Debian's python3 with shapely is missing";
  auto square = [](double x, double y, double size, bool onPlate) {
    std::ostringstream s;
    s << "{\"name\":\"sq\",\"on_plate\":" << (onPlate ? "true" : "false")
      << ",\"contours\":[{\"layer\":1,\"mask\":32,\"collides\":true,\"points\":[[" << x << ","
      << y << "],[" << x + size << "," << y << "],[" << x + size << "," << y + size << "],[" << x
      << "," << y + size << "]]}]}";
    return s.str();
  };
  struct Case {
    const char* name;
    std::string parts;
    int exitCode;
  } cases[] = {
      {"apart", square(5, 5, 10, true) + "," + square(25, 5, 10, true), 0},
      {"touching", square(5, 5, 10, true) + "," + square(15, 5, 10, true), 1},
      {"overlapping", square(5, 5, 10, true) + "," + square(14, 5, 10, true), 1},
      {"one inside the other", square(5, 5, 50, true) + "," + square(15, 15, 10, true), 1},
      {"on the plate but outside it", square(95, 5, 10, true), 1},
      {"off the plate but not right of it", square(95, 5, 10, false), 1},
      {"off the plate, right of it", square(100, 5, 10, false), 0},
      {"the spacing apart", square(10, 10, 10, true) + "," + square(25, 10, 10, true), 0},
      {"closer than the spacing", square(10, 10, 10, true) + "," + square(24.9, 10, 10, true), 1},
      {"closer than the spacing diagonally",
       square(10, 10, 10, true) + "," + square(23.5, 23.5, 10, true), 1},
      {"on the margin", square(5, 5, 10, true) + "," + square(85, 85, 10, true), 0},
      {"inside the left margin", square(4.9, 50, 10, true), 1},
      {"inside the right margin", square(85.1, 50, 10, true), 1},
      {"inside the top margin", square(50, 85.1, 10, true), 1},
  };
  // One run of the oracle over all cases (starting python with shapely takes a second); its
  // faults name the file they were found in.
  std::string files;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = Path("fake" + std::to_string(i) + ".json");
    std::ofstream(file) << "{\"plate\":{\"length\":100,\"width\":100},"
                        << "\"margin\":5,\"spacing\":5,\"parts\":[" << cases[i].parts << "]}";
    files += " " + file;
  }
  const std::string cmd =
      kPython + " " + kOracle + " --many" + files + " > " + Path("oracle.txt") + " 2>&1";
  const int status = std::system(cmd.c_str());
  const std::string faults = ReadFile(Path("oracle.txt"));
  EXPECT_EQ(WEXITSTATUS(status), 1) << faults;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const bool found = faults.find(Path("fake" + std::to_string(i) + ".json") + ":") != std::string::npos;
    EXPECT_EQ(found, cases[i].exitCode == 1) << cases[i].name << "\n" << faults;
  }
}

// The spacing and the margin hold in every layout of a grid of settings, checked by the
// independent oracle on the outlines (shapely distances between the parts' polygons).
TEST_F(CliTest, SpacingAndMarginHoldForFewCopiesOfTheSamplesOnTheLargePlate) {
  if (!HaveShapely()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  const std::vector<std::string> parts = SampleParts();
  if (parts.size() < 11) GTEST_SKIP() << "samples missing";
  CheckLayouts(Grid(parts, {1, 3}, {"3000x1500"}));
}

TEST_F(CliTest, SpacingAndMarginHoldForFewCopiesOfTheSamplesOnTheSmallPlate) {
  if (!HaveShapely()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  const std::vector<std::string> parts = SampleParts();
  if (parts.size() < 11) GTEST_SKIP() << "samples missing";
  CheckLayouts(Grid(parts, {1, 3}, {"1200x800"}));
}

TEST_F(CliTest, SpacingAndMarginHoldForAHundredMixedSamplesOnTheLargePlate) {
  if (!HaveShapely()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  std::vector<std::string> parts = SampleParts();
  if (parts.size() < 11) GTEST_SKIP() << "samples missing";
  parts.pop_back();  // ten parts of ten copies each, without the small tab
  CheckLayouts(Grid(parts, {10}, {"3000x1500"}));
}

TEST_F(CliTest, SpacingAndMarginHoldForAHundredMixedSamplesOnTheSmallPlate) {
  if (!HaveShapely()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  std::vector<std::string> parts = SampleParts();
  if (parts.size() < 11) GTEST_SKIP() << "samples missing";
  parts.pop_back();
  CheckLayouts(Grid(parts, {10}, {"1200x800"}));
}

// Parts smaller than the scan step (the step is the spacing, at least 1 mm), with a small
// frame whose hole collides when inner contours are kept.
TEST_F(CliTest, SpacingAndMarginHoldForPartsSmallerThanTheScanStep) {
  if (!HaveShapely()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  Dxf().Circle(0, 0, 3).Circle(0, 0, 1, 2).Save(Path("washer.dxf"));
  Dxf().Rect(4, 2).Save(Path("chip.dxf"));
  Dxf().Rect(0.8, 0.8).Save(Path("speck.dxf"));
  Dxf().Line(0, 0, 6, 0).Line(0, 0, 0, 6).Arc(6, 6, 6, 180, 270).Save(Path("wedge.dxf"));
  Dxf()
      .Rect(30, 30)
      .Line(5, 5, 25, 5, 2)
      .Line(25, 5, 25, 25, 2)
      .Line(25, 25, 5, 25, 2)
      .Line(5, 25, 5, 5, 2)
      .Save(Path("frame.dxf"));
  const std::vector<std::string> parts = {Path("frame.dxf"), Path("washer.dxf"), Path("chip.dxf"),
                                          Path("speck.dxf"), Path("wedge.dxf")};
  CheckLayouts(Grid(parts, {1, 20}, {"300x200", "80x60"}));
}

// The layouts written for the samples, checked by an independent reader of the outlines.
TEST_F(CliTest, OverlapOracleAcceptsTheLayoutsOfTheSamples) {
  if (!fs::exists(kPython) || std::system((kPython + " -c 'import shapely' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "Debian's python3 with shapely is missing";
  const char* names[] = {"flange_d200", "flange_square_160", "ring_d300", "l_bracket",
                         "u_bracket",   "gusset_arc",        "gusset_rounded", "marked_plate",
                         "hex_plate",   "rib_slotted",       "small_tab"};
  std::vector<std::string> parts;
  for (const char* name : names) {
    const std::string part = kSamples + "/" + name + ".dxf";
    if (fs::exists(part)) parts.push_back(part + ":4");
  }
  if (parts.size() < 5) GTEST_SKIP() << "samples missing";
  struct Case {
    const char* name;
    std::vector<std::string> options;
  } cases[] = {
      {"defaults on a small plate", {"--plate", "3000x1500"}},
      {"fine rotation", {"--plate", "3000x1500", "--fine"}},
      {"inner and marking contours collide", {"--plate", "3000x1500", "--with-inner", "--with-mark"}},
      {"plate too small for all", {"--plate", "1200x800", "--spacing", "5", "--margin", "0"}},
      {"cut-in flags", {"--plate", "3000x1500", "--cutins"}},
      {"a part larger than the default plate", {kSamples + "/oversize_plate.dxf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = parts;
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"-o", Path("o.dxf"), "--json", Path("o.json"), "--outlines",
                             Path("o_outlines.json"), "--svg", Path("o.svg"), "--quiet"});
    const Result r = Run(args);
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    const std::string cmd = kPython + " " + kOracle + " " + Path("o_outlines.json") + " " +
                            Path("o.json") + " > " + Path("oracle.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("oracle.txt"));
    const std::string svg = ReadFile(Path("o.svg"));
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
  }
}

}  // namespace

namespace {

const std::string kCurveParts = TARVIN_TEST_DIR "/curve_parts";
const std::string kCadCases = TARVIN_TEST_DIR "/../dxf/cases";
const std::string kCurveOracle = TARVIN_TEST_DIR "/curve_part_oracle.py";

struct CurvePartCase {
  std::string drawing;
  bool checkGap;
};

// Part drawings with splines, ellipses, inches, an unequally scaled insert and stray lines,
// each nested 3 times at spacing 5 and checked against ezdxf's own flattening of the drawing.
class CurvePartTest : public CliTest {
 protected:
  void NestAndCheck(const std::vector<CurvePartCase>& cases) {
    if (!fs::exists(kPython) ||
        std::system((kPython + " -c 'import shapely, ezdxf' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "Debian's python3 with shapely and ezdxf is missing";
    for (const CurvePartCase& c : cases) {
      SCOPED_TRACE(c.drawing);
      const Result r = Run({c.drawing + ":3", "--spacing", "5", "--plate", "1000x500", "-o", Path("o.dxf"),
                            "--json", Path("o.json"), "--outlines", Path("o_outlines.json"), "--quiet"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string cmd = kPython + " " + kOracle + " " + Path("o_outlines.json") + " " + Path("o.json") +
                        " > " + Path("oracle.txt") + " 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("oracle.txt"));
      cmd = kPython + " " + kCurveOracle + " '" + c.drawing + "' " + Path("o_outlines.json") + " " +
            Path("o.json") + " " + (c.checkGap ? "5" : "0") + " > " + Path("oracle.txt") + " 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("oracle.txt"));
    }
  }
};

TEST_F(CurvePartTest, Splines) {
  NestAndCheck({{kCurveParts + "/spline_control.dxf", true},
                {kCurveParts + "/spline_fit.dxf", true},
                {kCurveParts + "/spline_rational.dxf", true}});
}

TEST_F(CurvePartTest, EllipsesInchesAndUnequalInsertScales) {
  NestAndCheck({{kCurveParts + "/ellipse_slot.dxf", true},
                {kCurveParts + "/inch_plate.dxf", true},
                {kCurveParts + "/insert_scaled_2_1.dxf", true}});
}

TEST_F(CurvePartTest, RectangleWithAndWithoutAStrayLine) {
  NestAndCheck({{kCadCases + "/square_no_tail.dxf", true},
                {kCadCases + "/square_tail_first.dxf", true},
                {kCadCases + "/square_tail_last.dxf", true}});
}

TEST_F(CliTest, ReadReportOnTheTerminalAndInTheJsonReport) {
  // A unit conversion is always named; the rest of the report only with --verbose.
  Result r = Run({kCurveParts + "/inch_plate.dxf:2", "-o", Path("o.dxf"), "--json", Path("o.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("units: drawing in inches, scaled by 25.4 to millimetres"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(Path("o.json")).find("\"insunits\":1,\"unit_scale\":25.4"), std::string::npos);

  r = Run({kCadCases + "/square_tail_last.dxf:2", "-o", Path("o.dxf"), "--json", Path("o.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("stray"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(Path("o.json")).find("\"stray_pieces\":1"), std::string::npos);
  r = Run({kCadCases + "/square_tail_last.dxf:2", "-o", Path("o.dxf"), "--verbose"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("stray pieces left out of closed contours: 1"), std::string::npos) << r.err;

  r = Run({kCurveParts + "/ellipse_slot.dxf:1", "-o", Path("o.dxf"), "--verbose", "--json", Path("o.json")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("curves: 3 elliptical, 0 spline"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(Path("o.json")).find("\"ellipses\":3"), std::string::npos);
}


TEST_F(CliTest, PartNamedStartIsAPartWithAName) {
  // START in any case is the name of the cut-in flags' block: a part drawn in start.dxf must
  // keep its copies and its own outline, so it is nested under a name of its own.
  for (const char* file : {"START.dxf", "Start.dxf"}) {
    SCOPED_TRACE(file);
    fs::copy_file(Path("rect.dxf"), Path(file), fs::copy_options::overwrite_existing);
    const Result r = Run({Path(file) + ":3", "--cutins", "-o", Path("o.dxf"), "--json",
                          Path("o.json"), "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string json = ReadFile(Path("o.json"));
    const std::string name = std::string(file).substr(0, 5);
    EXPECT_NE(json.find("\"name\":\"" + name + "_1\",\"amount\":3,\"on_plate\":3"),
              std::string::npos)
        << json;
    EXPECT_EQ(JsonNumber(json, "copies"), 3) << json;
    EXPECT_EQ(JsonNumber(json, "cutin_flags"), 3) << json;
    fs::remove(Path(file));
  }
}

TEST_F(CliTest, PartsDrawnFarFromTheOriginNestLikeAnyOther) {
  // Four 100 x 100 squares on 3000 x 1500: the same layout and figures wherever the square was
  // drawn (at 1e10 the areas of absolute coordinates are nonsense).
  const double area = 4 * 100.0 * 100.0 / (3000.0 * 1500.0);
  for (double offset : {0.0, 1e8, 1e10, -1e10}) {
    SCOPED_TRACE(offset);
    Dxf().RectAt(offset, offset, 100, 100).Save(Path("far.dxf"));
    const Result r = Run({Path("far.dxf:4"), "--plate", "3000x1500", "-o", Path("o.dxf"),
                          "--json", Path("o.json"), "--outlines", Path("o_outlines.json"),
                          "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string json = ReadFile(Path("o.json"));
    EXPECT_EQ(JsonNumber(json, "on_plate"), 4) << json;
    EXPECT_NEAR(JsonNumber(json, "utilisation"), area, 1e-9) << json;
    if (!ShapelyAvailable()) continue;
    const std::string cmd = kPython + " " + kOracle + " " + Path("o_outlines.json") + " " +
                            Path("o.json") + " > " + Path("oracle.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("oracle.txt"));
  }
}

// Names in the test folder that are temporaries of a write ("NAME.tmp.PID.XXXXXX").
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp.") != std::string::npos)
      found.push_back(e.path().filename().string());
  return found;
}

TEST_F(CliTest, TemporariesNeverOutliveAWrite) {
  // A write stopped by the file-size limit fails cleanly: no temporary left, no target made.
  const Result limited = Run({Path("rect.dxf:4"), "-o", Path("o.dxf"), "--quiet"}, kTool, 200);
  EXPECT_EQ(limited.exitCode, 1) << limited.err;
  EXPECT_NE(limited.err.find("cannot write the nest drawing"), std::string::npos) << limited.err;
  EXPECT_FALSE(fs::exists(Path("o.dxf")));
  EXPECT_TRUE(Temporaries(dir_).empty()) << Temporaries(dir_)[0];

  // Temporaries of a run that was killed are removed by the next write of the same target;
  // those of a process still running are left alone.
  const std::string dead = "o.dxf.tmp.999999999.AbC123";
  const std::string alive = "o.dxf.tmp." + std::to_string(getpid()) + ".XyZ789";
  const std::string other = "p.dxf.tmp.999999999.AbC123";
  for (const std::string& name : {dead, alive, other}) std::ofstream(Path(name)) << "partial";
  const Result r = Run({Path("rect.dxf:4"), "-o", Path("o.dxf"), "--json", Path("o.json"),
                        "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(Path(dead)));
  EXPECT_TRUE(fs::exists(Path(alive)));
  EXPECT_TRUE(fs::exists(Path(other)));
}

TEST_F(CliTest, DxfToolRefusesWhatItCannotReadAndWritesValidNumbers) {
  ASSERT_TRUE(fs::exists(kDxfTool));
  std::ofstream(Path("locked.dxf")) << ReadFile(Path("rect.dxf"));
  fs::permissions(Path("locked.dxf"), fs::perms::none);
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  } cases[] = {
      {"a FIFO (would block for ever)", Path("fifo"), "not a regular file"},
      {"a folder", dir_.string(), "not a regular file"},
      {"missing", Path("nope.dxf"), "no such file"},
      {"no read permission", root ? std::string() : Path("locked.dxf"), "Permission denied"},
      {"blocks that multiply", Path("bomb.dxf"), "explode into more than 1000000"},
      {"no section markers", Path("noise.dxf"), "not a readable DXF"},
  };
  for (const Case& c : cases) {
    if (c.file.empty()) continue;
    SCOPED_TRACE(c.name);
    // A reader that blocks is ended after 20 s and counts as a failure.
    const pid_t pid = Start({kDxfTool, c.file}, dir_ / "stdout.txt", dir_ / "stderr.txt");
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "tarvin-dxf did not end";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadFile(dir_ / "stderr.txt");
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }

  // Coordinates around 1e160: the drawing written must be one ezdxf reads, limits included.
  Dxf().RectAt(1e160, 1e160, 1e159, 1e159).Save(Path("vast.dxf"));
  const Result r = Run({Path("vast.dxf"), "--write", Path("vast_out.dxf")}, kDxfTool);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string written = ReadFile(Path("vast_out.dxf"));
  EXPECT_NE(written.find("$LIMMAX\r\n 10\r\n1.1e+160\r\n"), std::string::npos) << written.substr(0, 300);
  if (std::system((kPython + " -c 'import ezdxf' 2>/dev/null").c_str()) == 0) {
    const std::string cmd = kPython + " -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); " +
                            "assert len(d.modelspace()) == 4; print(d.header['\\$LIMMAX'])\" " +
                            Path("vast_out.dxf") + " > " + Path("ezdxf.txt") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(Path("ezdxf.txt"));
  }
}

// Parts whose outline has more than 2,000 vertices are searched on a simplified outline: their
// layouts still keep the spacing and the margin by the oracle, at a wide and a narrow spacing,
// for a lobed outline whose copies nestle into each other and one with arcs among its lines.
TEST_F(CliTest, LongOutlinesKeepTheSpacingAndTheMargin) {
  if (!HaveShapely()) GTEST_SKIP() << "Debian's python3 with shapely is missing";
  for (int withArcs = 0; withArcs < 2; ++withArcs) {
    const int n = 2200;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * kPi * i / n, r = 120 + 30 * std::sin(5 * a);
      pts.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    Dxf d;
    for (int i = 0; i < n; ++i) {
      const auto [x0, y0] = pts[i];
      const auto [x1, y1] = pts[(i + 1) % n];
      if (withArcs && i % 100 == 0) {
        // A half circle on the chord, bulging inwards (the outline runs anticlockwise).
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const double start = std::atan2(y1 - cy, x1 - cx) * 180 / kPi;
        d.Arc(cx, cy, std::hypot(x1 - x0, y1 - y0) / 2, start, start + 180);
      } else {
        d.Line(x0, y0, x1, y1);
      }
    }
    d.Save(Path("long" + std::to_string(withArcs) + ".dxf"));
  }
  CheckLayouts({
      {"long_lines_s20", {Path("long0.dxf:3"), "--plate", "1500x800"}},
      {"long_lines_s1", {Path("long0.dxf:3"), "--plate", "1500x800", "--spacing", "1"}},
      {"long_arcs_s2", {Path("long1.dxf:3"), "--plate", "1500x800", "--spacing", "2"}},
  });
}

}  // namespace
