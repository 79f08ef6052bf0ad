// Reals keep the decimal point under a decimal-comma locale; bulge arcs of coincident vertices.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dxf/read_dxf.h"
#include "dxf/write_dxf.h"
#include "dxf_test_support.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"

using namespace dxftest;

namespace {

// Switches LC_NUMERIC to a German locale built into `dir` for the test's lifetime; Active() is
// false when no such locale can be made on this machine.
class CommaLocale {
 public:
  explicit CommaLocale(const TempDir& dir) {
    std::string command = "localedef -c -i de_DE -f UTF-8 '" + dir.File("de_DE.UTF-8") +
                          "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    const char* old = std::getenv("LOCPATH");
    if (old) oldLocPath_ = old;
    hadLocPath_ = old != nullptr;
    setenv("LOCPATH", dir.Path().c_str(), 1);
    active_ = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%g", 1.5);
    if (std::string(probe) != "1,5") active_ = false;
  }
  ~CommaLocale() {
    setlocale(LC_NUMERIC, "C");
    if (hadLocPath_)
      setenv("LOCPATH", oldLocPath_.c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  bool hadLocPath_ = false;
  std::string oldLocPath_;
};

TEST(DxfNumericLocale, WrittenAndReadWithADecimalPoint) {
  TempDir dir;
  CommaLocale comma(dir);
  if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale can be built here";

  const std::string path = dir.File("l.dxf");
  WriteDXF writer;
  ASSERT_EQ(writer.Open(path), 0);
  writer.WriteSectionStart();
  writer.WriteEntitiesName();
  writer.WriteLine("1", 1.5, -2.25, 0, 10.125, 3, 0);
  writer.WriteSectionEnd();
  writer.WriteEof();
  ASSERT_EQ(writer.Close(), 0);
  const std::string bytes = ReadFile(path);
  EXPECT_NE(bytes.find(" 10\r\n1.5\r\n 20\r\n-2.25\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find(','), std::string::npos);

  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(path, true), 0);
  auto shapes = Shapes(reader);
  ASSERT_EQ(shapes.size(), 1u);
  Line want(1.5, -2.25, 10.125, 3);
  want.layer = 1;
  EXPECT_TRUE(shapes[0]->IsSame(want));
}

}  // namespace

// Two coincident polyline vertices with a bulge give an arc of radius 0 at angles 0 and 0.
TEST(BulgeToArc, CoincidentVerticesGiveAZeroArcAtAngleZero) {
  for (double bulge : {0.5, -0.5, 2.0, -2.0}) {
    RealArcType arc;
    ASSERT_TRUE(ReadDXF::BulgeToArc(arc, bulge, RealPointType(2, 2), RealPointType(2, 2)));
    EXPECT_EQ(arc.radius, 0) << bulge;
    EXPECT_EQ(arc.startAngle, 0) << bulge;
    EXPECT_EQ(arc.endAngle, 0) << bulge;
    EXPECT_EQ(arc.centre.x, 2) << bulge;
    EXPECT_EQ(arc.centre.y, 2) << bulge;
  }
}
