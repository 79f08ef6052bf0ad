// WriteDXF: exact record templates, composite records, round trips and safe replacement.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "dxf/read_dxf.h"
#include "dxf/write_dxf.h"
#include "dxf_test_support.h"
#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"

using namespace dxftest;

namespace {

// Checks WriteDXF by the exact bytes it produces, by reading a drawing back with ReadDXF, and by
// what is left on disk when writing fails. Written opens a temporary file, runs the given writer
// calls, closes it and returns the contents. Expected records are typed with plain line feeds and
// passed through this function, because the writer ends its lines with CR LF. The failure tests
// rest on one order of calls: Open, the record calls, then Close, and the target changes only when
// Close succeeds.
std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// What the writer puts in a file for the given calls.
std::string Written(const std::function<void(WriteDXF&)>& calls) {
  TempDir dir;
  std::string path = dir.File("out.dxf");
  WriteDXF writer;
  EXPECT_EQ(writer.Open(path), 0);
  calls(writer);
  // Must come before the file is read, since nothing appears under the target name until Close.
  EXPECT_EQ(writer.Close(), 0);
  return ReadFile(path);
}

}  // namespace

TEST(WriteDXF, RecordTemplates) {
  // Some records depend on their values. A line whose ends share x and y writes nothing, even when
  // z differs, as in the point line row. A vertex gets group 42 only for a bulge and group 70 only
  // for flags, both left out when 0. Numbers have no padding zeros, so 1.5 stays 1.5 and 0.00001
  // becomes 1e-05.
  struct Case {
    const char* name;
    std::function<void(WriteDXF&)> calls;
    std::string text;
  } cases[] = {
      {"sections", [](WriteDXF& w) { w.WriteSectionStart(); w.WriteHeaderName(); w.WriteSectionEnd(); },
       "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n"},
      {"acadver", [](WriteDXF& w) { w.WriteAcadVer("AC1009"); }, "  9\n$ACADVER\n  1\nAC1009\n"},
      {"variable", [](WriteDXF& w) { w.WriteHeaderVariable("$LIMMIN", " 10\n0.0\n 20\n0.0"); },
       "  9\n$LIMMIN\n 10\n0.0\n 20\n0.0\n"},
      {"table", [](WriteDXF& w) { w.WriteTablesName(); w.WriteTableStart("LAYER"); w.WriteTableEnd(); },
       "  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n2\n  0\nENDTAB\n"},
      {"layer", [](WriteDXF& w) { w.WriteLayer("3", "3", "CONTINUOUS"); },
       "  0\nLAYER\n  2\n3\n 70\n64\n 62\n3\n  6\nCONTINUOUS\n"},
      {"block", [](WriteDXF& w) { w.WriteBlocksName(); w.WriteBlockStart("P1", "0", 1.5, -2, 0); w.WriteBlockEnd(); },
       "  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nP1\n 70\n64\n 10\n1.5\n 20\n-2\n 30\n0\n  3\nP1\n  0\nENDBLK\n"},
      {"entities", [](WriteDXF& w) { w.WriteEntitiesName(); w.WriteEof(); }, "  2\nENTITIES\n  0\nEOF\n"},
      {"line", [](WriteDXF& w) { w.WriteLine("1", 0, 0.1, 0, 1e-05, 123456789.125, 0); },
       "  0\nLINE\n  8\n1\n 10\n0\n 20\n0.1\n 30\n0\n 11\n1e-05\n 21\n123456789.125\n 31\n0\n"},
      {"point line", [](WriteDXF& w) { w.WriteLine("1", 2, 3, 0, 2, 3, 5); }, ""},
      {"arc", [](WriteDXF& w) { w.WriteArc("2", 1, 2, 0, 3, 10, 370); },
       "  0\nARC\n  8\n2\n 10\n1\n 20\n2\n 30\n0\n 40\n3\n 50\n10\n 51\n370\n"},
      {"circle", [](WriteDXF& w) { w.WriteCircle("4", -1, 2, 0, 0.5); },
       "  0\nCIRCLE\n  8\n4\n 10\n-1\n 20\n2\n 30\n0\n 40\n0.5\n"},
      {"polyline", [](WriteDXF& w) { w.WritePolylineStart("0", 1, 0, 0, 0, 1, 1, 1); },
       "  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n1\n 40\n1\n 41\n1\n"},
      {"vertex plain", [](WriteDXF& w) { w.WriteVertex("0", 0, 1, 2, 0, 0); },
       "  0\nVERTEX\n  8\n0\n 10\n1\n 20\n2\n 30\n0\n"},
      {"vertex full", [](WriteDXF& w) { w.WriteVertex("0", 32, 1, 2, 0, -0.5); },
       "  0\nVERTEX\n  8\n0\n 10\n1\n 20\n2\n 30\n0\n 42\n-0.5\n 70\n32\n"},
      {"seqend", [](WriteDXF& w) { w.WriteSeqEnd("6"); w.WriteSeqEnd(); }, "  0\nSEQEND\n  8\n6\n  0\nSEQEND\n"},
      {"insert", [](WriteDXF& w) { w.WriteInsert("P1", "2", 10, 20, 0, -1, 1, 1, 90); },
       "  0\nINSERT\n  8\n2\n  2\nP1\n 10\n10\n 20\n20\n 30\n0\n 50\n90\n 41\n-1\n 42\n1\n 43\n1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.calls), Crlf(c.text)) << c.name;
}

TEST(WriteDXF, TextRecords) {
  // Group 41 is the width divided by the height, both without sign: -4 and 5 give 0.8, and the
  // negative width shows up as 4 in group 71. A height of 0 gives a factor of 1 instead of a
  // division by zero. The string ends at its first line feed, which would otherwise break the
  // record, and UTF-8 goes out as GBK.
  struct Case {
    const char* name;
    std::string string;
    std::uint8_t flags;
    double height, width;
    std::string text;
  } cases[] = {
      {"plain", "AB", 0, 5, 5, "  0\nTEXT\n  8\n1\n 10\n1\n 20\n2\n 30\n0\n 40\n5\n 50\n30\n 41\n1\n 71\n0\n  1\nAB\n"},
      {"cut at line end", "AB\nCD", 0, 5, 5, "  0\nTEXT\n  8\n1\n 10\n1\n 20\n2\n 30\n0\n 40\n5\n 50\n30\n 41\n1\n 71\n0\n  1\nAB\n"},
      {"height 0", "A", 0, 0, 3, "  0\nTEXT\n  8\n1\n 10\n1\n 20\n2\n 30\n0\n 40\n0\n 50\n30\n 41\n1\n 71\n0\n  1\nA\n"},
      {"negative width", "A", 0, 5, -4, "  0\nTEXT\n  8\n1\n 10\n1\n 20\n2\n 30\n0\n 40\n5\n 50\n30\n 41\n0.8\n 71\n4\n  1\nA\n"},
      {"flags", "A", 4 | 2 | 1, -5, 4, "  0\nTEXT\n  8\n1\n 10\n1\n 20\n2\n 30\n0\n 40\n5\n 50\n30\n 41\n0.8\n 71\n2\n  1\nA\n"},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", 0, 5, 5,
       "  0\nTEXT\n  8\n1\n 10\n1\n 20\n2\n 30\n0\n 40\n5\n 50\n30\n 41\n1\n 71\n0\n  1\n\xD6\xD0\xCE\xC4\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Written([&](WriteDXF& w) { EXPECT_EQ(w.WriteText(c.string, c.flags, 1, 2, 0, c.height, c.width, 30, "1"), 0); }),
              Crlf(c.text))
        << c.name;
}

TEST(WriteDXF, RectangleAndMarker) {
  EXPECT_EQ(Written([](WriteDXF& w) { w.WriteRectangle("0", 0, 0, 0, 0, 0); }), "");
  // With width 0 the two horizontal sides would have no length and are left out. The two upright
  // sides remain and lie on each other, one going up from (1,1) to (1,6) and one coming back.
  std::string sides = Written([](WriteDXF& w) { w.WriteRectangle("0", 1, 1, 0, 0, 5); });
  EXPECT_EQ(sides, Crlf("  0\nLINE\n  8\n0\n 10\n1\n 20\n1\n 30\n0\n 11\n1\n 21\n6\n 31\n0\n"
                        "  0\nLINE\n  8\n0\n 10\n1\n 20\n6\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n"));
  std::string full = Written([](WriteDXF& w) { w.WriteRectangle("0", 0, 0, 0, 2, 1); });
  // The sides are searched for one by one, so their order does not matter but their direction
  // does. The right side runs down from (2,1) to (2,0).
  EXPECT_NE(full.find(Crlf(" 10\n0\n 20\n0\n 30\n0\n 11\n2\n 21\n0\n")), std::string::npos);
  EXPECT_NE(full.find(Crlf(" 10\n2\n 20\n1\n 30\n0\n 11\n0\n 21\n1\n")), std::string::npos);
  EXPECT_NE(full.find(Crlf(" 10\n2\n 20\n1\n 30\n0\n 11\n2\n 21\n0\n")), std::string::npos);

  // Two vertices at -1.5 and 1.5, each with bulge 1, in a closed polyline make two half circles.
  // Together they form a full circle of radius 1.5 around the origin, drawn with line width 1.
  EXPECT_EQ(Written([](WriteDXF& w) { w.WriteMarker("0"); }),
            Crlf("  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n1\n 40\n1\n 41\n1\n"
                 "  0\nVERTEX\n  8\n0\n 10\n-1.5\n 20\n0\n 30\n0\n 42\n1\n"
                 "  0\nVERTEX\n  8\n0\n 10\n1.5\n 20\n0\n 30\n0\n 42\n1\n"
                 "  0\nSEQEND\n  8\n0\n"));
}

TEST(WriteDXF, ShapesAndRoundTrip) {
  TempDir dir;
  std::string path = dir.File("round.dxf");
  Line line(1.25, 2, 3, -4);
  line.layer = 3;
  RealArcType arc(5, 5, 2, 10, 100);
  arc.layer = 6;
  Circle circle(-1, -2, 0.75);
  Text text;
  text.insertionPoint = RealPointType(4, 5);
  text.height = 2;
  // Goes out as the factor 1.5 / 2 = 0.75 and comes back as 2 * 0.75 = 1.5.
  text.width = 1.5;
  text.angle = 15;
  text.string = "\xE4\xB8\xAD";
  PLine pline;
  pline.closed = true;
  pline.layer = 8;
  pline.AddVertex(RealPointType(0, 0));
  pline.AddVertex(RealPointType(4, 0));
  pline.AddVertex(RealPointType(4, 3));
  RealPointType point(1, 1);

  WriteDXF writer;
  ASSERT_EQ(writer.Open(path), 0);
  writer.WriteSectionStart();
  writer.WriteEntitiesName();
  // The point is accepted with result 0 but writes no record, which the search for POINT below
  // confirms.
  for (const Shape* s : std::initializer_list<const Shape*>{&line, &arc, &circle, &text, &pline, &point})
    EXPECT_EQ(writer.WriteShape(*s), 0);
  writer.WriteSectionEnd();
  writer.WriteEof();
  ASSERT_EQ(writer.Close(), 0);
  std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.find(" 42\r\n"), std::string::npos);  // polyline vertices carry no bulge
  EXPECT_EQ(bytes.find("POINT"), std::string::npos);

  ReadDXF reader;
  ASSERT_EQ(reader.ReadDrawing(path, true), 0);
  auto shapes = Shapes(reader);
  // Line, arc, circle and text give one shape each, and the closed polyline of three vertices
  // comes back as three lines.
  ASSERT_EQ(shapes.size(), 7u);
  EXPECT_TRUE(shapes[0]->IsSame(line));
  EXPECT_TRUE(shapes[1]->IsSame(arc));
  EXPECT_TRUE(shapes[2]->IsSame(circle));
  ASSERT_EQ(shapes[3]->type, ShapeText);
  const auto& t = *static_cast<const Text*>(shapes[3]);
  EXPECT_EQ(t.string.value_or("?"), "\xE4\xB8\xAD");
  EXPECT_DOUBLE_EQ(t.width, 1.5);
  EXPECT_NEAR(t.angle, 15, 1e-9);
  // The closing side, from the last vertex (4,3) back to (0,0). It is on layer 8 like the polyline
  // it came from.
  ASSERT_EQ(shapes[6]->type, ShapeLine);
  const auto& closing = *static_cast<const Line*>(shapes[6]);
  EXPECT_NEAR(closing.start.x, 4, 1e-9);
  EXPECT_NEAR(closing.start.y, 3, 1e-9);
  EXPECT_NEAR(closing.end.x, 0, 1e-9);
  EXPECT_NEAR(closing.end.y, 0, 1e-9);
  EXPECT_EQ(shapes[6]->layer, 8);
}

TEST(WriteDXF, FailedWritesLeaveTheTargetAlone) {
  TempDir dir;
  std::string target = dir.File("keep.dxf");
  WriteFile(target, "old contents");
  // Counts whatever lies beside the target, so a temporary file left by the writer would show up.
  auto leftovers = [&] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) n += e.path().filename() != "keep.dxf";
    return n;
  };

  WriteDXF writer;
  EXPECT_EQ(writer.Open(dir.File("no/such/folder/x.dxf")), 1);
  EXPECT_EQ(writer.Open(dir.Path().string()), 1);  // a folder

  // Abandoned and successful writes.
  ASSERT_EQ(writer.Open(target), 0);
  writer.WriteEof();
  writer.Abandon();
  EXPECT_EQ(ReadFile(target), "old contents");
  // The same writer can be opened again after Abandon, and later after Close or a failed Open.
  ASSERT_EQ(writer.Open(target), 0);
  writer.WriteEof();
  EXPECT_EQ(ReadFile(target), "old contents");  // nothing visible before Close
  ASSERT_EQ(writer.Close(), 0);
  EXPECT_EQ(ReadFile(target), "  0\r\nEOF\r\n");
  EXPECT_EQ(leftovers(), 0);

  // A writer that goes away without Close (an exception while writing) drops its drawing.
  {
    WriteDXF unfinished;
    ASSERT_EQ(unfinished.Open(target), 0);
    unfinished.WriteSectionStart();
  }
  EXPECT_EQ(ReadFile(target), "  0\r\nEOF\r\n");
  EXPECT_EQ(leftovers(), 0);

  // A read-only target is refused.
  chmod(target.c_str(), 0444);
  // Refused at Open, before any record is written. The permissions are then restored, because the
  // next step writes to the target again.
  EXPECT_EQ(writer.Open(target), 1);
  chmod(target.c_str(), 0644);

  // A disk that fills up: writes beyond the file size limit fail.
  WriteFile(target, "old contents");
  // Going over the file size limit raises this signal, which by default ends the process. With the
  // signal ignored, the write fails with an error that the writer can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(writer.Open(target), 0);
  // Each record takes more than 60 bytes, so 2000 of them come to over 120000 and go well past the
  // limit of 4096. The failure is looked for at Close, not at the individual calls.
  for (int i = 0; i < 2000; ++i) writer.WriteLine("0", 0, 0, 0, i + 1, 1, 0);
  // Kept in a variable so that the normal limit is back before anything is checked or reported.
  int closed = writer.Close();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(ReadFile(target), "old contents");
  EXPECT_EQ(leftovers(), 0);
}

TEST(WriteDXF, NumbersWithoutADxfFormFailTheDrawing) {
  // Any finite number is written in a form a DXF reader takes; NaN or infinity anywhere in a
  // record refuses the whole drawing and the target keeps its contents.
  TempDir dir;
  const std::string target = dir.File("n.dxf");
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char* name;
    double value;
    bool written;
  } cases[] = {{"huge", 1.25e160, true}, {"tiny", -4.5e-300, true}, {"NaN", nan, false},
               {"infinity", inf, false}, {"minus infinity", -inf, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(target, "old contents");
    WriteDXF writer;
    ASSERT_EQ(writer.Open(target), 0);
    // A good record ahead of the bad number, so the refusal has to discard output that was already
    // accepted.
    writer.WriteLayer("1", "7", "CONTINUOUS");
    // The value under test is the centre's y, which goes into group 20.
    writer.WriteCircle("1", 1, c.value, 0, 5);
    writer.WriteEof();
    EXPECT_EQ(writer.Close() == 0, c.written);
    const std::string text = ReadFile(target);
    if (c.written) {
      // Skips the five characters of the group line, a blank, two digits and CR LF, to reach the
      // number. The exact comparison requires enough digits to give back the same double.
      EXPECT_EQ(std::strtod(text.substr(text.find(" 20\r\n") + 5).c_str(), nullptr), c.value);
    } else {
      EXPECT_EQ(text, "old contents");
    }
  }
}
