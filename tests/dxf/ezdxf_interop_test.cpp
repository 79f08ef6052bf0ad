// Interoperability with ezdxf: drawings made by ezdxf are read as ezdxf reads them, and every
// drawing WriteDXF writes passes ezdxf's audit with the same entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dxf/read_dxf.h"
#include "dxf/write_dxf.h"
#include "dxf_test_support.h"
#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"
#include "qmxlib/qmx_strings.h"

using namespace dxftest;

namespace {

const char kPython[] = "/usr/bin/python3";
const std::string kOracle = std::string(TARVIN_TEST_DIR) + "/ezdxf_oracle.py";

// A missing interpreter also gives a non-zero status from the shell, so both cases lead to a skip
// rather than a failure.
bool OracleAvailable() {
  std::string command = std::string(kPython) + " -c 'import ezdxf' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// Runs the oracle with the given arguments (temporary paths of our own making); the exit status
// and what it printed.
int RunOracle(const std::string& arguments, std::string& printed) {
  // The log goes with this folder on return, so it is read into `printed` first. The value
  // returned is what std::system gives, where exit code 1 arrives as 256 on Linux; compare it with
  // 0 rather than with a particular code. Paths are put in single quotes and so must not contain
  // one.
  TempDir dir;
  std::string log = dir.File("oracle.log");
  std::string command = std::string(kPython) + " '" + kOracle + "' " + arguments + " >'" + log + "' 2>&1";
  int status = std::system(command.c_str());
  printed = ReadFile(log);
  return status;
}

void Point(std::ostream& out, const RealPointType& p) { out << ' ' << p.x << ' ' << p.y; }

// Our entities in the oracle's dump format.
std::string Dump(const ReadDXF& reader) {
  std::ostringstream out;
  // 17 significant digits carry a double through text without loss.
  out.precision(17);
  for (const Shape* s : *reader.output) {
    switch (s->type) {
      case ShapeLine: {
        const auto& l = *static_cast<const Line*>(s);
        out << "LINE";
        Point(out, l.start);
        Point(out, l.end);
        break;
      }
      case ShapeArc: {
        // `a` and `arc` both name the one clone made here, which this case owns and deletes after
        // its last use.
        const auto& a = *static_cast<const RealArcType&>(*s).Clone();
        const auto& arc = static_cast<const RealArcType&>(a);
        RealPointType p = arc.StartPoint(), q = arc.EndPoint();
        // The ends are put in order of x, then y, so an arc dumps the same whichever way it runs:
        // (10, 0) and (0, 10) give (0, 10) first. Rounding to 1e-5 for the comparison keeps noise
        // in x from deciding the order of ends that lie above each other. The midpoint in the dump
        // still tells apart the two arcs that share a circle and both ends.
        auto key = [](const RealPointType& v) {
          return std::make_pair(std::round(v.x * 1e5) / 1e5, std::round(v.y * 1e5) / 1e5);
        };
        if (key(q) < key(p)) std::swap(p, q);
        out << "ARC";
        Point(out, arc.centre);
        out << ' ' << arc.radius;
        Point(out, arc.MidPoint());
        Point(out, p);
        Point(out, q);
        delete &a;
        break;
      }
      case ShapeCircle: {
        const auto& c = *static_cast<const Circle*>(s);
        out << "CIRCLE";
        Point(out, c.centre);
        out << ' ' << c.radius;
        break;
      }
      case ShapeText: {
        const auto& t = *static_cast<const Text*>(s);
        // Hex keeps blanks and line breaks in a text from disturbing the fields of the dump; a
        // text without a string dumps as an empty one.
        std::string hex = QMXStrings::BytesToHex(t.string.value_or(""));
        for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        out << "TEXT";
        Point(out, t.insertionPoint);
        out << ' ' << t.height << ' ' << hex;
        break;
      }
      case ShapePoint:
        out << "POINT";
        Point(out, *static_cast<const RealPointType*>(s));
        break;
      // An unexpected type still produces a line, so it shows up as a difference instead of
      // vanishing.
      default:
        out << "OTHER " << s->type;
    }
    out << '\n';
  }
  return out.str();
}

// The parameter is the DXF version name passed to the oracle's `make`. A skip in SetUp keeps the
// test body from running, and each test gets its own folder.
class EzdxfInterop : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!OracleAvailable()) GTEST_SKIP() << "ezdxf is not installed for " << kPython;
  }
  TempDir dir;
};

}  // namespace

TEST_P(EzdxfInterop, ReadsDrawingsAsEzdxfDoes) {
  std::string drawing = dir.File(std::string(GetParam()) + ".dxf");
  std::string printed;
  ASSERT_EQ(RunOracle(std::string("make ") + GetParam() + " '" + drawing + "'", printed), 0) << printed;
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawingNormalised(drawing, true), 0);
  std::string ours = dir.File("ours.txt");
  WriteFile(ours, Dump(reader));
  EXPECT_EQ(RunOracle("compare '" + drawing + "' '" + ours + "'", printed), 0) << printed;
}

// This covers both TEST_P bodies of the fixture, including the one defined after it, so six tests
// run.
INSTANTIATE_TEST_SUITE_P(Versions, EzdxfInterop, ::testing::Values("r12", "r2000", "r2018"));

TEST_P(EzdxfInterop, WrittenDrawingsPassTheAuditWithTheSameEntities) {
  // Read an ezdxf drawing, write its entities back, let ezdxf audit and compare the result.
  std::string source = dir.File("source.dxf");
  std::string printed;
  ASSERT_EQ(RunOracle(std::string("make ") + GetParam() + " '" + source + "'", printed), 0) << printed;
  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(source, true), 0);

  std::string written = dir.File("written.dxf");
  WriteDXF writer;
  // Sections follow the usual DXF order, HEADER, TABLES, BLOCKS, ENTITIES, and each start needs
  // its end before the next begins.
  ASSERT_EQ(writer.Open(written), 0);
  writer.WriteSectionStart();
  writer.WriteHeaderName();
  writer.WriteAcadVer("AC1009");
  // The value is raw DXF text that brings its own group codes, here 10 and 20 for x and y.
  writer.WriteHeaderVariable("$LIMMIN", " 10\n0.0\n 20\n0.0");
  writer.WriteHeaderVariable("$LIMMAX", " 10\n3000.000000\n 20\n1500.000000");
  writer.WriteSectionEnd();
  writer.WriteSectionStart();
  writer.WriteTablesName();
  writer.WriteTableStart("LAYER");
  // Comparing with a std::string compares the characters; two plain `const char*` would compare
  // addresses.
  for (const char* layer : {"0", "1", "2", "3", "4", "5", "6", "8"})
    writer.WriteLayer(layer, layer == std::string("0") ? "7" : layer, "CONTINUOUS");
  writer.WriteTableEnd();
  writer.WriteSectionEnd();
  writer.WriteSectionStart();
  writer.WriteBlocksName();
  // The insert further down must repeat exactly these name bytes to find the block.
  writer.WriteBlockStart("\xE9\x9B\xB6\xE4\xBB\xB6 1", "0", 0, 0, 0);  // "零件 1"
  writer.WriteMarker("0");
  writer.WriteLine("0", 0, 0, 0, 10, 0, 0);
  writer.WriteBlockEnd();
  writer.WriteSectionEnd();
  writer.WriteSectionStart();
  writer.WriteEntitiesName();
  writer.WriteRectangle("0", 0, 0, 0, 3000, 1500);
  for (const Shape* s : *reader.output) writer.WriteShape(*s);
  PLine pline;
  pline.AddVertex(RealPointType(0, 0));
  pline.AddVertex(RealPointType(7, 0));
  pline.AddVertex(RealPointType(7, 7));
  pline.closed = true;
  writer.WriteShape(pline);
  // Mirrored in X and turned by 45 degrees, so the block's entities reach the comparison only
  // after a real transformation.
  writer.WriteInsert("\xE9\x9B\xB6\xE4\xBB\xB6 1", "2", 500, 400, 0, -1, 1, 1, 45);
  writer.WriteSectionEnd();
  writer.WriteEof();
  ASSERT_EQ(writer.Close(), 0);

  ReadDXF again;
  ASSERT_EQ(again.ReadDrawing(written, true), 0);
  std::size_t points = 0;  // points are not written
  for (const Shape* s : *reader.output) points += s->type == ShapePoint;
  // The plate gives 4 lines and the closed triangle 3. The block gives 3 shapes once its insert is
  // expanded: one from WriteLine and two from WriteMarker. Changing what is written above changes
  // this sum.
  EXPECT_EQ(again.output->Count(), reader.output->Count() - points + 4 + 3 + 3);  // plate, pline, block
  std::string ours = dir.File("ours.txt");
  WriteFile(ours, Dump(again));
  EXPECT_EQ(RunOracle("check '" + written + "' '" + ours + "'", printed), 0) << printed;
}
