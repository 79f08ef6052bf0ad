// ReadDXF scanning: lines and seeks, layers, the ENTITIES section, blocks, normalising, messages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "dxf/read_dxf.h"
#include "dxf_test_support.h"
#include "geometry/circle.h"
#include "geometry/line.h"
#include "qmxlib/app_services.h"
#include "qmxlib/qmx_files.h"

using namespace dxftest;

namespace {

// Tests ReadDXF from single line reads up to whole drawings with layers, nested blocks and damaged
// input. The low-level tests open a file and step through it with ReadLine, SeekLine, FindBlock
// and ReadBlock, which share one read position, so the order of the calls matters and Rewind
// starts the file again. The other fixture tests mostly pass a drawing through Read and then look
// at reader.output, the hidden layers or the recorded messages. Layer numbers and group code
// padding are checked from tables through static functions, without reading a drawing.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadTestCatalogue(); }
  // Overwrites one file and reuses one reader, so a test that calls it twice also covers replacing
  // the previous drawing. The shapes stay in reader.output.
  int Read(const std::string& dxf, bool explode = true) {
    std::string path = dir.File("drawing.dxf");
    WriteFile(path, dxf);
    return reader.ReadDrawing(path, explode);
  }
  TempDir dir;
  ReadDXF reader;
};

// Gives null for a null pointer or for any other kind of shape, so a test can check the result
// before using it.
const Line* AsLine(const Shape* s) { return s && s->type == ShapeLine ? static_cast<const Line*>(s) : nullptr; }

std::string LineAt(double x1, double y1, double x2, double y2, const std::string& layer = "0") {
  return Groups({{0, "LINE"}, {8, layer}, {10, std::to_string(x1)}, {20, std::to_string(y1)},
                 {11, std::to_string(x2)}, {21, std::to_string(y2)}});
}

}  // namespace

TEST_F(ReaderTest, ReadLineSplitsLongLinesIntoPiecesAndFoldsCrLf) {
  std::string longLine(10000, 'x');
  std::string path = dir.File("lines.txt");
  WriteFile(path, "a\r\n" + longLine + "\nb\rc\n");
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.ReadLine(), 0);
  // CR LF is folded to a single LF, and that LF stays part of the current line.
  EXPECT_EQ(reader.CurrentLine(), "a\n");
  std::size_t total = 0;
  int pieces = 0;
  for (;;) {
    ASSERT_EQ(reader.ReadLine(), 0);
    EXPECT_LE(reader.CurrentLine().size(), ReadDXF::kLineBufferSize - 2);
    total += reader.CurrentLine().size();
    ++pieces;
    // A piece without a line feed at its end means that the line continues in the next ReadLine.
    if (reader.CurrentLine().back() == '\n') break;
  }
  EXPECT_EQ(total, longLine.size() + 1);
  // 10001 characters, line feed included, fill three pieces only while a piece holds between 3334
  // and 5000 characters. Changing the buffer size beyond that changes this count.
  EXPECT_EQ(pieces, 3);
  ASSERT_EQ(reader.ReadLine(), 0);
  EXPECT_EQ(reader.CurrentLine(), "b\rc\n");  // a lone CR is an ordinary character
  // At the end of the file ReadLine returns 1 and leaves the current line empty rather than
  // keeping the last one.
  EXPECT_EQ(reader.ReadLine(), 1);
  EXPECT_TRUE(reader.CurrentLine().empty());
}

TEST_F(ReaderTest, SeekLineMatchesWholeLinesOnlyAndHonoursStops) {
  std::string path = dir.File("seek.txt");
  WriteFile(path, "  8 \n 10\nvalue\n  0\n 20\nlast\n");
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(reader.SeekLine("  8\n", {}), 1);  // a trailing blank matches nothing
  reader.Rewind();
  // After a match the position is just behind the matched line, so the next ReadLine gives the
  // value of that group.
  EXPECT_EQ(reader.SeekLine(" 10\n", "  0\n"), 0);
  EXPECT_EQ(reader.ReadLine(), 0);
  EXPECT_EQ(reader.LineValue(), "value");
  // The stop line is consumed as well. The next seek therefore starts behind it and can find the
  // 20.
  EXPECT_EQ(reader.SeekLine(" 20\n", "  0\n"), 1);  // the stop comes first
  EXPECT_EQ(reader.SeekLine(" 20\n", {}), 0);
  reader.Rewind();
  // The longer form takes two lines to look for, then two to stop at. A match on either target
  // returns 0, and the current line tells which one it was.
  EXPECT_EQ(reader.SeekLine(" 99\n", " 20\n", "nothing\n", {}), 0);
  EXPECT_EQ(reader.LineValue(), " 20");
  reader.Rewind();
  // Both stops are in the file, but the 10 comes before the 0, so the search ends there with 1.
  EXPECT_EQ(reader.SeekLine(" 99\n", {}, "  0\n", " 10\n"), 1);
  EXPECT_EQ(reader.LineValue(), " 10");
}

// An optional caxa prefix in any letter case is skipped, then leading digits are read as a number
// and the rest is ignored: CaXa12x gives 12. A name with no number in that place, such as LAYER1,
// gives 0. A number too large for an int stops at the largest int.
TEST(LayerNumberOf, FollowsThePrefixRule) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"3", 3},      {"CAXA5", 5},  {"caxa7", 7},   {"CaXa12x", 12}, {"12cut", 12},
               {"Outline", 0}, {"LAYER1", 0}, {" -4", -4},   {"caxa", 0},     {"cax5", 0},
               {"", 0},        {"99999999999999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(ReadDXF::LayerNumberOf(c.name), c.number) << c.name;
}

TEST_F(ReaderTest, HiddenLayersDropTheirEntities) {
  // A layer is hidden by flag 1, by flag 2 or by a negative colour, so each of the first, second
  // and fourth records covers one of these.
  std::string layers = Layer("0", 0, 7) + Layer("Frozen", 1, 7) + Layer("NewVp", 2, 7) +
                       Layer("Off", 0, -3) + Layer("frozen", 0, 7);
  std::string entities = LineAt(0, 0, 1, 0, "Frozen") + LineAt(0, 0, 2, 0, "NewVp") +
                         LineAt(0, 0, 3, 0, "Off") + LineAt(0, 0, 4, 0, "frozen") +
                         LineAt(0, 0, 5, 0, "0");
  ASSERT_EQ(Read(Drawing(entities, layers)), 0);
  EXPECT_EQ(reader.hiddenLayers, (std::set<std::string>{"Frozen", "NewVp", "Off"}));
  auto shapes = Shapes(reader);
  ASSERT_EQ(shapes.size(), 2u);  // case matters: "frozen" is visible
  EXPECT_NEAR(AsLine(shapes[0])->end.x, 4, 1e-9);
  EXPECT_NEAR(AsLine(shapes[1])->end.x, 5, 1e-9);
}

TEST_F(ReaderTest, LayerRecordWithoutFlagsEndsTheLayerScan) {
  std::string layers = Layer("A", 1, 7) + Groups({{0, "LAYER"}, {2, "B"}, {62, "7"}}) + Layer("C", 1, 7);
  // C has flag 1, but the scan ended at B, which lacks group 70. C is therefore not known as
  // hidden, and its line is kept.
  ASSERT_EQ(Read(Drawing(LineAt(0, 0, 1, 1, "C"), layers)), 0);
  EXPECT_EQ(reader.hiddenLayers, (std::set<std::string>{"A"}));
  EXPECT_EQ(reader.output->Count(), 1u);
}

TEST_F(ReaderTest, DrawingWithoutEntitiesSectionFails) {
  // A missing ENTITIES section, an empty file and a missing file all give the same result, 1.
  EXPECT_EQ(Read(Groups({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}})), 1);
  EXPECT_EQ(Read(""), 1);
  EXPECT_EQ(reader.ReadDrawing(dir.File("missing.dxf"), true), 1);
}

TEST_F(ReaderTest, ReadingStopsAtEofLineAndKeepsFileOrder) {
  // The third line is appended behind the text built by Drawing, so it follows the EOF record and
  // must not be read.
  std::string dxf = Drawing(LineAt(0, 0, 1, 0) + LineAt(0, 0, 2, 0)) + LineAt(0, 0, 3, 0);
  ASSERT_EQ(Read(dxf), 0);
  auto shapes = Shapes(reader);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_NEAR(AsLine(shapes[0])->end.x, 1, 1e-9);
  EXPECT_NEAR(AsLine(shapes[1])->end.x, 2, 1e-9);
  // A second read replaces the first one's entities.
  ASSERT_EQ(Read(Drawing(LineAt(0, 0, 7, 0))), 0);
  ASSERT_EQ(reader.output->Count(), 1u);
  EXPECT_NEAR(AsLine(reader.output->First())->end.x, 7, 1e-9);
}

TEST_F(ReaderTest, CrLfDrawingReadsLikeLf) {
  std::string lf = Drawing(LineAt(1, 2, 3, 4));
  std::string crlf;
  // Changes group codes and values alike, so the codes can match only if the reader folds CR LF
  // before comparing.
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  ASSERT_EQ(Read(crlf), 0);
  ASSERT_EQ(reader.output->Count(), 1u);
  const Line* l = AsLine(reader.output->First());
  ASSERT_NE(l, nullptr);
  EXPECT_NEAR(l->start.y, 2, 1e-9);
  EXPECT_NEAR(l->end.y, 4, 1e-9);
}

TEST_F(ReaderTest, UnpaddedGroupCodesAreReadAfterNormalising) {
  std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n5\n10\n1\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n0\nEOF\n";
  std::string path = dir.File("unpadded.dxf");
  WriteFile(path, dxf);
  // The plain reading fails because seeks compare whole lines, and an unpadded 2 is not the same
  // line as a 2 padded to three places.
  ASSERT_EQ(reader.ReadDrawing(path, true), 1);
  // Counts names starting with TMP in both folders where a temporary copy could be. With the error
  // code, a folder that cannot be opened counts as empty instead of throwing.
  auto countTemporaryFiles = [] {
    std::size_t n = 0;
    for (const std::string& folder : {ProgramFolder(), QMXFiles::TemporaryFolder()}) {
      std::error_code ec;
      for (auto& e : std::filesystem::directory_iterator(folder, ec))
        n += e.path().filename().string().rfind("TMP", 0) == 0;
    }
    return n;
  };
  std::size_t tmpBefore = countTemporaryFiles();
  ASSERT_EQ(reader.ReadDrawingNormalised(path, true), 0);
  ASSERT_EQ(reader.output->Count(), 1u);
  const Line* l = AsLine(reader.output->First());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->layer, 5);
  EXPECT_NEAR(l->end.x, 3, 1e-9);
  // Not more than before, rather than equal, since something else may remove such files in the
  // meantime.
  EXPECT_LE(countTemporaryFiles(), tmpBefore);
}

TEST(NormaliseGroupCodes, PadsCodesAndCopiesValues) {
  TempDir dir;
  // The padding follows the width of the code as written, without its blanks, and not the number:
  // one character gets two blanks, two get one, and three or more get none. So 010 becomes 10 with
  // no blank, and abc, which reads as 0, becomes a bare 0. Values keep their leading blanks, and
  // CR LF becomes LF.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0\nLINE\n", "  0\nLINE\n"},
      {" 10 \r\n1.5\r\n", " 10\n1.5\n"},
      {"999\nx\n", "999\nx\n"},
      {"010\nv\n", "10\nv\n"},
      {"abc\n  0\n", "0\n  0\n"},
      {"1071\n7\n", "1071\n7\n"},
  };
  for (const auto& c : cases) {
    WriteFile(dir.File("in"), c.in);
    ASSERT_EQ(ReadDXF::NormaliseGroupCodes(dir.File("in"), dir.File("out")), 0);
    EXPECT_EQ(ReadFile(dir.File("out")), c.out) << c.in;
  }
  EXPECT_EQ(ReadDXF::NormaliseGroupCodes(dir.File("none"), dir.File("out")), 1);
  // The input exists here, so the failure comes from the output, whose folder does not exist.
  EXPECT_EQ(ReadDXF::NormaliseGroupCodes(dir.File("in"), dir.File("no/such/folder")), 1);
}

TEST_F(ReaderTest, MessagesTellAMissingFileFromAnUnreadableOne) {
  MessageRecorder recorder;
  std::string missing = dir.File("missing.dxf");
  EXPECT_EQ(reader.ReadDrawingWithMessages(missing, true), 1);
  std::string bad = dir.File("bad.dxf");
  WriteFile(bad, "no drawing here\n");
  EXPECT_EQ(reader.ReadDrawingWithMessages(bad, true), 1);
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[0].text, "no such file " + missing);
  // The mask picks the icon out of the flags, so the check does not depend on any other bits. A
  // missing file gets the information icon, an unreadable one the error icon.
  EXPECT_EQ(recorder.boxes[0].flags & MessageBoxFlags::kIconMask, MessageBoxFlags::kIconInformation);
  EXPECT_EQ(recorder.boxes[1].text, "cannot read " + bad);
  EXPECT_EQ(recorder.boxes[1].flags & MessageBoxFlags::kIconMask, MessageBoxFlags::kIconError);
  EXPECT_EQ(reader.output->Count(), 0u);

  WriteFile(bad, Drawing(LineAt(0, 0, 1, 1)));
  EXPECT_EQ(reader.ReadDrawingWithMessages(bad, true), 0);
  // A successful reading shows no box, so the count stays at 2.
  EXPECT_EQ(recorder.boxes.size(), 2u);
}

TEST_F(ReaderTest, NestedBlocksComposeTheirPlacements) {
  // Inner: a line from (1,0) to (2,0) about base (1,0). Outer inserts Inner at (10,0) turned 90.
  std::string blocks = Block("Inner", 1, 0, LineAt(1, 0, 2, 0, "3")) +
                       Block("Outer", 0, 0,
                             Groups({{0, "INSERT"}, {8, "0"}, {2, "Inner"}, {10, "10"}, {20, "0"},
                                     {50, "90"}}));
  std::string entities = Groups({{0, "INSERT"}, {8, "0"}, {2, "Outer"}, {10, "100"}, {20, "50"},
                                 {41, "2"}, {42, "2"}});
  ASSERT_EQ(Read(Drawing(entities, {}, blocks)), 0);
  ASSERT_EQ(reader.output->Count(), 1u);
  const Line* l = AsLine(reader.output->First());
  ASSERT_NE(l, nullptr);
  // The layer comes from the line inside Inner, not from the two INSERTs, which are on layer 0.
  EXPECT_EQ(l->layer, 3);
  // Inner maps (1,0)->(10,0), (2,0)->(10,1); Outer scales by 2 about (0,0) and moves to (100,50).
  EXPECT_NEAR(l->start.x, 120, 1e-9);
  EXPECT_NEAR(l->start.y, 50, 1e-9);
  // The end (10,1) is doubled to (20,2) and moved by (100,50), which gives (120,52).
  EXPECT_NEAR(l->end.x, 120, 1e-9);
  EXPECT_NEAR(l->end.y, 52, 1e-9);
}

TEST_F(ReaderTest, BlocksThatInsertThemselvesAreRefused) {
  auto insert = [](const std::string& name) {
    return Groups({{0, "INSERT"}, {8, "0"}, {2, name}, {10, "1"}, {20, "0"}});
  };
  std::string blocks = Block("Self", 0, 0, LineAt(0, 0, 1, 0) + insert("Self")) +
                       Block("A", 0, 0, LineAt(0, 0, 0, 1) + insert("B")) +
                       Block("B", 0, 0, LineAt(0, 0, 2, 2) + insert("A"));
  // A refused INSERT is left out without failing the reading. What remains is one line each from
  // Self, A and B.
  ASSERT_EQ(Read(Drawing(insert("Self") + insert("A"), {}, blocks)), 0);
  // Self once; A, then B inside A, whose INSERT of A is refused.
  EXPECT_EQ(reader.output->Count(), 3u);
}

TEST_F(ReaderTest, DeepNestingIsBounded) {
  std::string blocks;
  // Eight levels more than allowed, so the chain has to be cut by the depth limit and not by
  // running out of blocks.
  const int levels = ReadDXF::kMaxBlockDepth + 8;
  auto name = [](int i) { return std::string("B").append(std::to_string(i)); };
  for (int i = 0; i < levels; ++i)
    blocks += Block(name(i), 0, 0,
                    LineAt(0, 0, 1, i + 1) +
                        Groups({{0, "INSERT"}, {8, "0"}, {2, name(i + 1)}, {10, "0"}, {20, "0"}}));
  ASSERT_EQ(Read(Drawing(Groups({{0, "INSERT"}, {8, "0"}, {2, "B0"}, {10, "0"}, {20, "0"}}), {}, blocks)), 0);
  // Each block holds one line and inserts the next block, so the number of lines equals the number
  // of levels that were opened.
  EXPECT_EQ(reader.output->Count(), static_cast<std::size_t>(ReadDXF::kMaxBlockDepth));
}

TEST_F(ReaderTest, FindBlockFindsTheFirstDefinitionAndRestoresNothing) {
  std::string blocks = Block("A", 0, 0, LineAt(0, 0, 1, 0)) + Block("A", 5, 5, LineAt(0, 0, 2, 0)) +
                       Block("\xD6\xD0", 7, 8, LineAt(0, 0, 3, 0));  // GBK for U+4E2D
  std::string path = dir.File("blocks.dxf");
  WriteFile(path, Drawing(LineAt(0, 0, 9, 9), {}, blocks));
  ASSERT_EQ(reader.Open(path), 0);
  RealPointType base;
  // ReadBlock hands back the block's base point through base. A base x of 0 shows that the first A
  // was used, as the second one has 5.
  EXPECT_EQ(reader.ReadBlock("A", RealPointType(0, 0), 1, 1, 0, base, true, true), 0);
  EXPECT_NEAR(base.x, 0, 1e-9);
  ASSERT_EQ(reader.output->Count(), 1u);
  EXPECT_NEAR(AsLine(reader.output->First())->end.x, 1, 1e-9);
  // The name is given in UTF-8 while the file holds it in GBK, so the two must be brought to one
  // encoding to match.
  EXPECT_EQ(reader.ReadBlock("\xE4\xB8\xAD", RealPointType(0, 0), 1, 1, 0, base, true, true), 0);
  EXPECT_NEAR(base.x, 7, 1e-9);
  EXPECT_NEAR(base.y, 8, 1e-9);
  // Block names are compared with case, so a does not find A.
  EXPECT_EQ(reader.ReadBlock("a", RealPointType(0, 0), 1, 1, 0, base, true, true), 1);
  EXPECT_EQ(reader.FindBlock("Missing"), 1);
  // Found again after a failed search, so the lookup does not depend on where the previous one
  // left the position.
  EXPECT_EQ(reader.FindBlock("A"), 0);
  // FindBlock leaves the position inside the definition, ahead of its base point. The next group
  // 10 is therefore the base x, 0 for the first A.
  EXPECT_EQ(reader.SeekLine(" 10\n", {}), 0);
  EXPECT_EQ(reader.ReadLine(), 0);
  EXPECT_EQ(reader.LineReal(), 0);
  reader.Close();
}

TEST_F(ReaderTest, ManyInsertsOfOneBlockAllExplode) {
  std::string entities;
  for (int i = 0; i < 500; ++i)
    entities += Groups({{0, "INSERT"}, {8, "0"}, {2, "P"}, {10, std::to_string(i * 10)}, {20, "0"}});
  ASSERT_EQ(Read(Drawing(entities, {}, Block("P", 0, 0, LineAt(0, 0, 1, 0) + LineAt(0, 0, 0, 1)))), 0);
  ASSERT_EQ(reader.output->Count(), 1000u);
  // The last insert is placed at 499 * 10 = 4990, and the second line of P starts at the block's
  // origin.
  EXPECT_NEAR(AsLine(reader.output->Last())->start.x, 4990, 1e-9);
}

TEST_F(ReaderTest, HostileInputNeverCrashes) {
  // The length is given because the header contains a zero byte, where a plain C string would end.
  std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string(300, '\x07');
  std::string random;
  // A fixed seed gives the same bytes in each run, so a failure can be repeated. Unsigned
  // arithmetic wraps without undefined behaviour.
  unsigned seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    random += static_cast<char>(seed >> 16);
  }
  std::string truncated = Drawing(LineAt(0, 0, 1, 0) + LineAt(0, 0, 2, 0));
  // Cutting 40 bytes removes the closing records and also the end of the second LINE.
  truncated.resize(truncated.size() - 40);
  const std::string inputs[] = {binary, random, truncated, std::string(9000, 'A') + "\n",
                                "  2\nENTITIES\n  0\nLINE\n  8\n"};
  for (const auto& input : inputs) {
    std::string path = dir.File("hostile.dxf");
    WriteFile(path, input);
    // The result is ignored on purpose: any return value will do, as long as the call comes back.
    reader.ReadDrawingNormalised(path, true);
  }
  // The truncated drawing keeps the entities before the broken one.
  ASSERT_EQ(Read(truncated), 0);
  EXPECT_EQ(reader.output->Count(), 1u);
}
