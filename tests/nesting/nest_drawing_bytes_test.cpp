// The nest drawing written for a small layout, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "../common/test_files.h"
#include "geometry/circle.h"
#include "geometry/line.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/read_dxf_ex.h"

namespace {

// Lets the expected text be written with plain line feeds: "0\nEOF\n" becomes "0\r\nEOF\r\n". The
// input must hold no carriage returns, as those would be doubled.
std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

using testfiles::ReadFile;
using testfiles::TempDir;

TEST(NestDrawingFile, WholeFileBytes) {
  TempDir dir("nest_bytes");
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.File("n.dxf");

  List<NestPart*> parts;
  auto* plate = new NestPart;
  // The blank shows up as "_" in the file, both in the block name and in the INSERT that refers to
  // it.
  plate->name = "Plate 1";
  plate->basePoint = RealPointType(0, 0);
  auto* line = new Line(0, 0, 10, 0);
  line->layer = 1;
  plate->AddShape(line);
  auto* hole = new Circle(5, 5, 1.5);
  hole->layer = 2;
  plate->AddShape(hole);
  parts.Append(plate);
  // Must stay the last part, because the flag below takes its part from parts.Last().
  parts.Append(MakeStartPart());

  AutoNestLib lib;
  // The plate size appears twice in the file: in $LIMMAX with six decimals, and as four frame
  // lines on layer 0 with short numbers such as 12.5.
  lib.settings.Long = 12.5;
  lib.settings.Width = 3;
  auto* a = new NestInsertSet(plate);
  // Base point and offset are written as one position: 1 + 0.5 = 1.5 and 2 - 1 = 1. The negative X
  // scale stays in group 41 as -2, while groups 42 and 43 both hold 2.
  a->basePoint = RealPointType(1, 2);
  a->offsetX = 0.5;
  a->offsetY = -1;
  a->scaleX = -2;
  a->scaleY = 2;
  a->angle = 90;
  a->layer = 3;
  lib.layout.Append(a);
  lib.layout.Append(new NestInsertSet(nullptr));  // a group: not written
  auto* flag = new NestInsertSet(parts.Last());
  flag->basePoint = RealPointType(4, 4);
  flag->layer = 1;
  lib.layout.Append(flag);

  ASSERT_TRUE(lib.WriteNestDrawing(parts, path));
  // BLOCKS follows the order of parts, and the INSERT records follow the layout. The START block
  // is a ring made of two polyline vertices at x = -1.5 and 1.5; a bulge of 1 in group 42 makes
  // each half a semicircle, so the centre line has a diameter of 3.
  const std::string want =
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n"
      "  9\n$LIMMIN\n 10\n0.0\n 20\n0.0\n  9\n$LIMMAX\n 10\n12.500000\n 20\n3.000000\n"
      "  0\nENDSEC\n"
      "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n2\n"
      "  0\nLAYER\n  2\n0\n 70\n64\n 62\n7\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n1\n 70\n64\n 62\n1\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n2\n 70\n64\n 62\n2\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n3\n 70\n64\n 62\n3\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n4\n 70\n64\n 62\n4\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n5\n 70\n64\n 62\n5\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n6\n 70\n64\n 62\n6\n  6\nCONTINUOUS\n"
      "  0\nLAYER\n  2\n8\n 70\n64\n 62\n8\n  6\nCONTINUOUS\n"
      "  0\nENDTAB\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nBLOCKS\n"
      "  0\nBLOCK\n  8\n0\n  2\nPlate_1\n 70\n64\n 10\n0\n 20\n0\n 30\n0\n  3\nPlate_1\n"
      "  0\nLINE\n  8\n1\n 10\n0\n 20\n0\n 30\n0\n 11\n10\n 21\n0\n 31\n0\n"
      "  0\nCIRCLE\n  8\n2\n 10\n5\n 20\n5\n 30\n0\n 40\n1.5\n"
      "  0\nENDBLK\n"
      "  0\nBLOCK\n  8\n0\n  2\nSTART\n 70\n64\n 10\n0\n 20\n0\n 30\n0\n  3\nSTART\n"
      "  0\nPOLYLINE\n  8\n0\n 66\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n1\n 40\n1\n 41\n1\n"
      "  0\nVERTEX\n  8\n0\n 10\n-1.5\n 20\n0\n 30\n0\n 42\n1\n"
      "  0\nVERTEX\n  8\n0\n 10\n1.5\n 20\n0\n 30\n0\n 42\n1\n"
      "  0\nSEQEND\n  8\n0\n"
      "  0\nENDBLK\n"
      "  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n"
      "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 11\n12.5\n 21\n0\n 31\n0\n"
      "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 11\n0\n 21\n3\n 31\n0\n"
      "  0\nLINE\n  8\n0\n 10\n12.5\n 20\n3\n 30\n0\n 11\n0\n 21\n3\n 31\n0\n"
      "  0\nLINE\n  8\n0\n 10\n12.5\n 20\n3\n 30\n0\n 11\n12.5\n 21\n0\n 31\n0\n"
      "  0\nINSERT\n  8\n3\n  2\nPlate_1\n 10\n1.5\n 20\n1\n 30\n0\n 50\n90\n 41\n-2\n 42\n2\n"
      " 43\n2\n"
      "  0\nINSERT\n  8\n1\n  2\nSTART\n 10\n4\n 20\n4\n 30\n0\n 50\n0\n 41\n1\n 42\n1\n 43\n1\n"
      "  0\nENDSEC\n  0\nEOF\n";
  // ReadFile's result is compared with CRLF line ends, so a bare line feed in the file fails the
  // test.
  EXPECT_EQ(ReadFile(path), Crlf(want));
  // This waits until the drawing has been written, because the layout items point at the same
  // NestPart objects as the list.
  ListIteror<NestPart*>(parts).Clear();
}

}  // namespace
