// Nest drawings: writing (checked by ezdxf), reading back, reading drawings made elsewhere,
// and bad input.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dxf/dxf_text_codec.h"
#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "nesting/auto_nest_lib.h"
#include "../common/test_files.h"
#include "nesting/read_dxf_ex.h"
#include "qmxlib/app_services.h"
#include "qmxlib/message_service.h"
#include "qmxlib/qmx_strings.h"

namespace fs = std::filesystem;

namespace {

// An absolute path, so another python3 found earlier in PATH is not picked up.
constexpr char kPython[] = "/usr/bin/python3";

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// True when Debian's python with ezdxf can run the oracle scripts.
bool HaveEzdxf() {
  // The static keeps the answer, because the import test starts a process. access() comes first,
  // so no shell is started when the interpreter is missing.
  static const bool have =
      access(kPython, X_OK) == 0 &&
      std::system((std::string(kPython) + " -c 'import ezdxf' >/dev/null 2>&1").c_str()) == 0;
  return have;
}

// Runs a script of this folder; its output lands in `output`. Paths come from the test itself.
int RunScript(const std::string& script, const std::vector<std::string>& args,
              std::string& output) {
  // The single quotes allow blanks in paths such as "round trip.dxf". Script names and arguments
  // must not contain a single quote themselves.
  std::string command = std::string(kPython) + " '" + TARVIN_TEST_DIR + "/" + script + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // Error output joins the normal output, so a Python traceback ends up in the failure message.
  command += " 2>&1";
  output.clear();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) output.append(buffer, n);
  int status = pclose(p);
  // A script ended by a signal gives -1, so it cannot be mistaken for exit code 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Records the boxes shown instead of showing them.
struct MessageRecorder {
  // texts is declared before scope and is therefore destroyed after it, so the handler never
  // outlives the list it writes to. The handler captures this, so a recorder has to stay where it
  // was created.
  std::vector<std::string> texts;
  ScopedMessageHandler scope{[this](const std::string& text, const std::string&, unsigned) {
    texts.push_back(text);
    return MessageBoxResult::kOk;
  }};
};

// --- building parts and layouts --------------------------------------------------------------

template <class S>
S* OnLayer(S* s, int layer) {
  // Returns the pointer with its own type, so a new shape can be given a layer inside the AddShape
  // call.
  s->layer = layer;
  return s;
}

NestPart* NewPart(const std::string& name) {
  auto* p = new NestPart;
  p->name = name;
  return p;
}

// Walks round the rectangle, each side starting where the previous one ended, so the four separate
// lines form a closed outline.
void AddRect(NestPart& p, double x0, double y0, double w, double h, int layer) {
  p.AddShape(OnLayer(new Line(x0, y0, x0 + w, y0), layer));
  p.AddShape(OnLayer(new Line(x0 + w, y0, x0 + w, y0 + h), layer));
  p.AddShape(OnLayer(new Line(x0 + w, y0 + h, x0, y0 + h), layer));
  p.AddShape(OnLayer(new Line(x0, y0 + h, x0, y0), layer));
}

// The position of a copy is base point plus offset. Both are set separately so that a test can
// check that writing adds them up.
NestInsertSet* Place(AutoNestLib& lib, NestPart* part, double x, double y, double sx, double sy,
                     double angle, int layer, double offX = 0, double offY = 0) {
  auto* item = new NestInsertSet(part);
  item->basePoint.x = x;
  item->basePoint.y = y;
  item->offsetX = offX;
  item->offsetY = offY;
  item->scaleX = sx;
  item->scaleY = sy;
  item->angle = angle;
  item->layer = layer;
  lib.layout.Append(item);
  return item;
}

// Parts of the round-trip layout: a flange, a bracket whose name needs repair, a Chinese-named
// gusset with an arc, and the START part.
void BuildParts(List<NestPart*>& parts) {
  NestPart* flange = NewPart("Flange");
  flange->AddShape(OnLayer(new Circle(0, 0, 100), 1));
  flange->AddShape(OnLayer(new Circle(0, 0, 40), 2));
  flange->AddShape(OnLayer(new Circle(75, 0, 9), 2));
  parts.Append(flange);

  // Blanks, brackets and the dot are all forbidden in block names; writing turns this into
  // "L_bracket__left__1_5".
  NestPart* bracket = NewPart("L bracket (left) 1.5");
  AddRect(*bracket, 0, 0, 200, 40, 1);
  bracket->AddShape(OnLayer(new Line(100, 0, 100, 40), 6));
  parts.Append(bracket);

  NestPart* gusset = NewPart("法兰盘加强筋");
  gusset->AddShape(OnLayer(new Line(0, 0, 200, 0), 1));
  gusset->AddShape(OnLayer(new Line(0, 0, 0, 200), 1));
  // The arc runs from (0, 200) to (200, 0) round the centre (200, 200) and so joins the free ends
  // of the two lines.
  gusset->AddShape(OnLayer(new RealArcType(200, 200, 200, 180, 270), 1));
  parts.Append(gusset);

  parts.Append(MakeStartPart());
}

// rfind from position 0 tests only the start of the name. A prefix is used so that "L" finds the
// bracket both before and after its name is repaired. Returns the first match, or null.
NestPart* PartNamed(List<NestPart*>& parts, const std::string& prefix) {
  for (NestPart* p : parts)
    if (p->name.rfind(prefix, 0) == 0) return p;
  return nullptr;
}

void BuildLayout(AutoNestLib& lib, List<NestPart*>& parts) {
  // Expects the parts made by BuildParts; with others these lookups may give null, and Place would
  // then add items without a part.
  NestPart* flange = PartNamed(parts, "Flange");
  NestPart* bracket = PartNamed(parts, "L");
  NestPart* gusset = PartNamed(parts, "法");
  NestPart* start = PartNamed(parts, "START");
  Place(lib, flange, 130, 130, 1, 1, 0, 1);
  // The only copy with an offset: it has to be read back at (412.5, 126.75).
  Place(lib, flange, 400, 130, 1, 1, 17.25, 1, 12.5, -3.25);
  Place(lib, bracket, 600, 50, -1, 1, 30, 1);
  Place(lib, bracket, 900, 400, 1, -1, 180, 4);
  Place(lib, gusset, 1200, 100, 1.5, 1.5, 90, 1);
  Place(lib, gusset, 1600, 600, -2, -2, 300.125, 8);
  Place(lib, start, 30, 130, 1, 1, 0, 1);
  Place(lib, start, 1200.5, 100.25, 1, 1, 0, 1);
}

// The ezdxf oracle's expectations for the drawing written from lib and parts.
std::string Expectations(AutoNestLib& lib, List<NestPart*>& parts) {
  std::ostringstream out;
  // 17 significant digits carry a double through text without loss.
  out.precision(17);
  out << "PLATE " << lib.settings.Long << " " << lib.settings.Width << "\n";
  out << "BLOCKS " << parts.Count() << "\n";
  for (NestInsertSet* item : lib.layout) {
    // Hex of the GBK bytes keeps a Chinese name as one plain ASCII word. The names must already be
    // repaired, so this runs after WriteNestDrawing.
    out << "INSERT " << QMXStrings::BytesToHex(DxfText::Encode(item->part->name));
    if (item->IsCutinFlag()) {
      // Cut-in flags get no box; the four dashes keep the number of columns the same.
      out << " - - - -\n";
      continue;
    }
    // Has to run before the bounds are read on the next lines.
    item->UpdateOutline(false, false);
    out << " " << item->boundsMin.x << " " << item->boundsMin.y << " " << item->boundsMax.x
        << " " << item->boundsMax.y << "\n";
  }
  return out.str();
}

void ExpectEzdxfAccepts(AutoNestLib& lib, List<NestPart*>& parts, const std::string& drawing,
                        const TempDir& dir) {
  if (!HaveEzdxf()) {
    // GTEST_SKIP returns from this helper only and marks the whole test as skipped, so callers put
    // this check last.
    GTEST_SKIP() << "Debian's python3 with ezdxf is not installed";
  }
  std::string expectations = dir.File("expect.txt");
  WriteFile(expectations, Expectations(lib, parts));
  std::string output;
  EXPECT_EQ(RunScript("nest_drawing_check.py", {drawing, expectations}, output), 0) << output;
}

// --- small DXF texts for bad input ----------------------------------------------------------

std::string Block(const std::string& name, const std::string& body, double bx = 0,
                  double by = 0) {
  // Without bx and by the base point is the origin. The body must consist of complete records, as
  // ENDBLK follows it directly.
  std::ostringstream s;
  s << "  0\nBLOCK\n  8\n0\n  2\n" << name << "\n 70\n0\n 10\n" << bx << "\n 20\n" << by
    << "\n 30\n0\n" << body << "  0\nENDBLK\n";
  return s.str();
}

std::string LineRec(const std::string& layer, double x1, double y1, double x2, double y2) {
  std::ostringstream s;
  s << "  0\nLINE\n  8\n" << layer << "\n 10\n" << x1 << "\n 20\n" << y1 << "\n 11\n" << x2
    << "\n 21\n" << y2 << "\n";
  return s.str();
}

// Coordinates are passed as text so that a case can write "nan" or "inf". extra adds further
// groups, such as scales or rotation, to the same record.
std::string InsertRec(const std::string& name, const std::string& layer, const std::string& x,
                      const std::string& y, const std::string& extra = "") {
  return "  0\nINSERT\n  8\n" + layer + "\n  2\n" + name + "\n 10\n" + x + "\n 20\n" + y + "\n" +
         extra;
}

std::string Drawing(const std::string& blocks, const std::string& entities,
                    const std::string& tables = "") {
  // Each section is written even when its content is empty, so a case without blocks still has a
  // complete frame.
  return "  0\nSECTION\n  2\nTABLES\n" + tables + "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n" +
         blocks + "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + entities +
         "  0\nENDSEC\n  0\nEOF\n";
}

// ---------------------------------------------------------------------------------------------

TEST(NestDrawing, RoundTripKeepsPartsAndPoses) {
  TempDir dir;
  List<NestPart*> parts;
  BuildParts(parts);
  AutoNestLib lib;
  lib.settings.Long = 2500;
  lib.settings.Width = 1250.5;
  BuildLayout(lib, parts);
  const std::string path = dir.File("round trip.dxf");
  ASSERT_TRUE(lib.WriteNestDrawing(parts, path));

  // Names were repaired in place when writing.
  EXPECT_EQ(PartNamed(parts, "L")->name, "L_bracket__left__1_5");

  std::string text = ReadFile(path);
  std::string lf;
  // Carriage returns are dropped so that the searches below can span lines with "\n" alone.
  for (char c : text)
    if (c != '\r') lf += c;
  EXPECT_NE(lf.find("$LIMMAX\n 10\n2500.000000\n 20\n1250.500000\n"), std::string::npos);
  for (const char* layer : {"0", "1", "2", "3", "4", "5", "6", "8"})
    EXPECT_NE(lf.find(std::string("LAYER\n  2\n") + layer + "\n"), std::string::npos) << layer;

  // Declared before back, so the parts held by the reader outlive the layout items that point to
  // them.
  ReadDXFEx reader;
  AutoNestLib back;
  Place(back, nullptr, 0, 0, 1, 1, 0, 0);  // opening replaces whatever was there
  MessageRecorder messages;
  ASSERT_TRUE(back.OpenNestDrawing(path, reader));
  EXPECT_TRUE(messages.texts.empty());

  ASSERT_EQ(reader.parts.Count(), parts.Count());
  for (NestPart* original : parts) {
    SCOPED_TRACE(original->name);
    // The names can be compared directly because writing also repaired them in the original parts.
    NestPart* read = reader.FindPart(original->name);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name, original->name);
    EXPECT_EQ(read->basePoint.x, 0);
    EXPECT_EQ(read->basePoint.y, 0);
    EXPECT_TRUE(read->IsSamePart(*original));
  }

  ASSERT_EQ(back.layout.Count(), lib.layout.Count());
  auto it = back.layout.begin();
  int number = 0;
  for (NestInsertSet* want : lib.layout) {
    NestInsertSet* got = *it;
    ++it;
    // Raised here before use, so sequenceNo is expected to start at 1.
    SCOPED_TRACE(++number);
    ASSERT_NE(got->part, nullptr);
    EXPECT_EQ(got->part->name, want->part->name);
    EXPECT_EQ(got->sequenceNo, number);
    // The file holds a single insertion point, so only the sum of base point and offset can come
    // back, not how it was split.
    EXPECT_NEAR(got->basePoint.x + got->offsetX, want->basePoint.x + want->offsetX, 1e-9);
    EXPECT_NEAR(got->basePoint.y + got->offsetY, want->basePoint.y + want->offsetY, 1e-9);
    EXPECT_EQ(got->scaleX, want->scaleX);
    EXPECT_EQ(got->scaleY, want->scaleY);
    EXPECT_NEAR(got->angle, want->angle, 1e-12);
    EXPECT_EQ(got->layer, want->layer);
  }

  ExpectEzdxfAccepts(lib, parts, path, dir);
}

TEST(NestDrawing, SampleNestOpensAndWritesBack) {
  TempDir dir;
  ReadDXFEx reader;
  AutoNestLib lib;
  const std::string sample = std::string(TARVIN_SOURCE_DIR) + "/samples/nest/sample_nest.dxf";
  ASSERT_TRUE(lib.OpenNestDrawing(sample, reader));
  EXPECT_EQ(lib.layout.Count(), 13u);
  EXPECT_EQ(reader.parts.Count(), 9u);
  // The lower-case spelling shows that the lookup ignores case.
  ASSERT_NE(reader.FindPart("start"), nullptr);
  EXPECT_EQ(reader.FindPart("start")->shapes.Count(), 1);
  for (NestPart* p : reader.parts) {
    if (!p->IsStartPart()) {
      EXPECT_GT(p->shapes.Count(), 0) << p->name;
    }
  }

  const std::string copy = dir.File("sample copy.dxf");
  ASSERT_TRUE(lib.WriteNestDrawing(reader.parts, copy));
  ExpectEzdxfAccepts(lib, reader.parts, copy, dir);
}

TEST(NestDrawing, CopiesOfPartsOutsideTheWrittenListAreLeftOut) {
  TempDir dir;
  List<NestPart*> parts;
  BuildParts(parts);
  // A part the written list does not hold, placed first and last.
  List<NestPart*> elsewhere;
  NestPart* stray = NewPart("Stray");
  AddRect(*stray, 0, 0, 10, 10, 1);
  elsewhere.Append(stray);
  AutoNestLib lib;
  BuildLayout(lib, parts);
  // Counted before the stray copies are added: the eight copies that must survive.
  const std::size_t kept = lib.layout.Count();
  Place(lib, stray, 5, 5, 1, 1, 0, 1);
  // With a stray copy at either end, skipping has to work for the first and the last item of the
  // layout.
  lib.layout.Prepend(new NestInsertSet(stray));
  const std::string path = dir.File("stray.dxf");
  ASSERT_TRUE(lib.WriteNestDrawing(parts, path));
  // Neither a block nor an INSERT may mention the part, since an INSERT without its block would
  // come back as an empty part.
  EXPECT_EQ(ReadFile(path).find("Stray"), std::string::npos);

  ReadDXFEx reader;
  AutoNestLib back;
  ASSERT_TRUE(back.OpenNestDrawing(path, reader));
  EXPECT_EQ(back.layout.Count(), kept);
  for (NestInsertSet* item : back.layout) EXPECT_NE(item->part, nullptr);
}

// Runs in a child process: writing stops at 2 KiB; exits 0 when the writer reported failure.
[[noreturn]] void WriteWithSizeLimit(AutoNestLib& lib, List<NestPart*>& parts,
                                     const std::string& target) {
  // By default this signal would end the process at the limit. Once it is ignored, the write call
  // fails instead and the writer has to notice.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = 2048;
  limit.rlim_max = 2048;
  setrlimit(RLIMIT_FSIZE, &limit);
  // The exit code is turned round: 0 means that WriteNestDrawing returned false. _exit leaves at
  // once, without destructors or exit handlers.
  _exit(lib.WriteNestDrawing(parts, target) ? 1 : 0);
}

TEST(NestDrawing, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  List<NestPart*> parts;
  BuildParts(parts);
  AutoNestLib lib;
  BuildLayout(lib, parts);

  EXPECT_FALSE(lib.WriteNestDrawing(parts, dir.File("missing folder/x.dxf")));
  // A missing folder makes the write fail; it must not be created on the way.
  EXPECT_FALSE(fs::exists(dir.File("missing folder")));

  // A folder that bears the name of the drawing has to survive the attempt to write over it.
  fs::create_directory(dir.File("folder.dxf"));
  EXPECT_FALSE(lib.WriteNestDrawing(parts, dir.File("folder.dxf")));
  EXPECT_TRUE(fs::is_directory(dir.File("folder.dxf")));

  // A read-only drawing is made writable and replaced.
  const std::string readOnly = dir.File("read only.dxf");
  WriteFile(readOnly, "old");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(lib.WriteNestDrawing(parts, readOnly));
  EXPECT_NE(ReadFile(readOnly), "old");

  // A write that fails half-way (file size limit) reports false and leaves the old drawing.
  const std::string target = dir.File("target.dxf");
  WriteFile(target, "previous drawing");
  // EXPECT_EXIT runs the call in a child process, so the size limit, which holds for every file a
  // process writes, does not reach the rest of the tests.
  EXPECT_EXIT(WriteWithSizeLimit(lib, parts, target), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(target), "previous drawing");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename());
  // directory_iterator gives no fixed order. The exact list also proves that none of the writes,
  // failed or not, left a temporary file behind.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder.dxf", "read only.dxf", "target.dxf"}));
}

TEST(ReadNestDrawing, ForeignDrawing) {
  ReadDXFEx reader;
  AutoNestLib lib;
  MessageRecorder messages;
  const std::string dir = TARVIN_TEST_DIR;
  ASSERT_TRUE(lib.OpenNestDrawing(dir + "/nest_drawing_foreign.dxf", reader));
  // One INSERT with unequal scales was refused with message 6.
  EXPECT_EQ(messages.texts.size(), 1u);

  ASSERT_EQ(reader.parts.Count(), 3u);
  NestPart* plate = reader.FindPart("PLATE-A");
  NestPart* gusset = reader.FindPart("gusset");
  NestPart* start = reader.FindPart("START");
  ASSERT_TRUE(plate && gusset && start);
  EXPECT_EQ(reader.parts.First(), plate);  // order of first use
  EXPECT_EQ(start->shapes.Count(), 1);     // the file's own START block is not read
  EXPECT_TRUE(start->IsStartPart());

  // Built by hand in an order of its own choosing; IsSamePart does not depend on the order of
  // shapes.
  NestPart wantPlate;
  AddRect(wantPlate, 0, 0, 200, 100, 1);
  wantPlate.AddShape(OnLayer(new Circle(50, 50, 10), 2));
  wantPlate.AddShape(OnLayer(new Circle(150, 50, 10), 2));
  wantPlate.AddShape(OnLayer(new Line(100, 0, 100, 100), 6));
  EXPECT_TRUE(plate->IsSamePart(wantPlate));

  // The block's base point (10, 10) becomes the origin; its cut-in marker is kept.
  NestPart wantGusset;
  wantGusset.AddShape(OnLayer(new Line(0, 0, 100, 0), 1));
  wantGusset.AddShape(OnLayer(new Line(0, 0, 0, 100), 1));
  wantGusset.AddShape(OnLayer(new RealArcType(100, 100, 100, 180, 270), 1));
  auto* marker = new Insert;
  marker->blockName = "START";
  marker->insertionPoint = RealPointType(10, 10);
  wantGusset.AddShape(marker);
  EXPECT_TRUE(gusset->IsSamePart(wantGusset));

  // One entry per accepted INSERT, in file order. The values are compared exactly, as they are
  // expected to come straight from the text.
  struct Pose {
    NestPart* part;
    double x, y, sx, sy, angle;
    int layer;
  } want[] = {
      {plate, 100, 100, 1, 1, 0, 1},     {plate, 600, 300, 1, 1, 30, 1},
      {plate, 1000, 200, -1, 1, 0, 1},   {gusset, 300, 600, 2, 2, 90, 1},
      {gusset, 800, 800, -1, 1, 45, 4},  {start, 100, 150, 1, 1, 0, 1},
      {start, 600, 300, 1, 1, 0, 1},
  };
  // Stops the test on a mismatch, because the loop indexes want by the number of layout items.
  ASSERT_EQ(lib.layout.Count(), std::size(want));
  std::ifstream boxes(dir + "/nest_drawing_foreign.txt");
  int i = 0;
  for (NestInsertSet* item : lib.layout) {
    // i moves on here, so the trace and the expected sequenceNo count from 1.
    const Pose& w = want[i++];
    SCOPED_TRACE(i);
    EXPECT_EQ(item->part, w.part);
    EXPECT_EQ(item->sequenceNo, i);
    EXPECT_EQ(item->basePoint.x, w.x);
    EXPECT_EQ(item->basePoint.y, w.y);
    EXPECT_EQ(item->scaleX, w.sx);
    EXPECT_EQ(item->scaleY, w.sy);
    EXPECT_EQ(item->angle, w.angle);
    EXPECT_EQ(item->layer, w.layer);
    // Has to come before the read from boxes: that file has no entry for a flag, and reading one
    // would shift all later boxes.
    if (item->IsCutinFlag()) continue;
    // Our outline of the placed part covers what ezdxf draws for the INSERT.
    std::string name;
    double x0, y0, x1, y1;
    // A short or damaged box file stops the test here instead of comparing values that were not
    // read.
    ASSERT_TRUE(boxes >> name >> x0 >> y0 >> x1 >> y1);
    item->UpdateOutline(false, false);
    EXPECT_NEAR(item->boundsMin.x, x0, 1e-6);
    EXPECT_NEAR(item->boundsMin.y, y0, 1e-6);
    EXPECT_NEAR(item->boundsMax.x, x1, 1e-6);
    EXPECT_NEAR(item->boundsMax.y, y1, 1e-6);
  }

  // Contours: marking line first, then the holes, then the outline.
  ASSERT_TRUE(plate->BuildContours(nullptr));
  std::vector<int> masks;
  std::vector<bool> open;
  for (NestContour* c : plate->contours) {
    masks.push_back(c->LayerMask());
    open.push_back(c->isOpen);
  }
  // The order matters here. The masks and the open flags are gathered in step, so entry i of both
  // describes the same contour.
  EXPECT_EQ(masks, (std::vector<int>{MaskMark, MaskInner, MaskInner, MaskOther}));
  EXPECT_EQ(open, (std::vector<bool>{true, false, false, false}));
  ASSERT_TRUE(gusset->BuildContours(nullptr));
  ASSERT_EQ(gusset->contours.Count(), 1u);
  EXPECT_FALSE(gusset->contours.First()->isOpen);
  // Two lines and the arc; the cut-in marker, also a shape of this part, is not in the contour.
  EXPECT_EQ(gusset->contours.First()->Count(), 3);
}

// result is the return value of ReadNestDrawing, 0 for success. The counts also hold for failed
// reads, where items read before the failure are kept.
struct ReadCase {
  const char* label;
  std::string dxf;
  int result;
  std::size_t placed;
  std::size_t parts;
  std::size_t messages;
};

TEST(ReadNestDrawing, Table) {
  const std::string square = LineRec("1", 0, 0, 10, 0) + LineRec("1", 10, 0, 10, 10) +
                             LineRec("1", 10, 10, 0, 10) + LineRec("1", 0, 10, 0, 0);
  const std::string name200(200, 'N');
  // Flag 1 in group 70 freezes the layer in DXF, so an INSERT on OFF is expected to be left out.
  const std::string frozenLayer =
      "  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nOFF\n 70\n1\n 62\n7\n  0\nENDTAB\n";
  // Two cases mark borders. Scales 2 and 1 are refused with a message, while 1 and 1.0000000001
  // pass as equal. The INSERT that ends after its X coordinate makes the read return 1, yet the
  // two copies before it stay in the layout.
  const std::vector<ReadCase> cases = {
      {"no INSERT", Drawing("", LineRec("0", 0, 0, 5, 5)), 0, 0, 0, 0},
      {"names differing only in case share a part",
       Drawing(Block("Plate", square), InsertRec("Plate", "1", "0", "0") +
                                           InsertRec("PLATE", "1", "50", "0")),
       0, 2, 1, 0},
      {"start, START and an empty name give one START part",
       Drawing(Block("START", square),
               InsertRec("start", "1", "1", "1") + InsertRec("START", "1", "2", "2") +
                   InsertRec("", "1", "3", "3")),
       0, 3, 1, 0},
      {"undefined block: an empty part", Drawing("", InsertRec("Nowhere", "1", "5", "5")), 0, 1,
       1, 0},
      {"block that inserts itself",
       Drawing(Block("Loop", LineRec("1", 0, 0, 10, 0) + InsertRec("Loop", "1", "5", "5")),
               InsertRec("Loop", "1", "0", "0")),
       0, 1, 1, 0},
      {"scale 0", Drawing(Block("P", square), InsertRec("P", "1", "0", "0", " 41\n0\n 42\n0\n")),
       0, 1, 1, 0},
      {"NaN rotation and infinite position are dropped",
       Drawing(Block("P", square), InsertRec("P", "1", "0", "0", " 50\nnan\n") +
                                       InsertRec("P", "1", "inf", "0") +
                                       InsertRec("P", "1", "7", "7")),
       0, 1, 1, 0},
      {"mirrored by 2 and -2", Drawing(Block("P", square),
                                       InsertRec("P", "1", "0", "0", " 41\n2\n 42\n-2\n")),
       0, 1, 1, 0},
      {"unequal scales: message 6",
       Drawing(Block("P", square), InsertRec("P", "1", "0", "0", " 41\n2\n 42\n1\n") +
                                       InsertRec("P", "1", "0", "0", " 41\n1\n 42\n1.0000000001\n")),
       0, 1, 1, 1},
      {"frozen layer", Drawing(Block("P", square), InsertRec("P", "OFF", "0", "0") +
                                                       InsertRec("P", "1", "0", "0"),
                               frozenLayer),
       0, 1, 1, 0},
      {"200-byte name", Drawing(Block(name200, square), InsertRec(name200, "1", "0", "0")), 0, 1,
       1, 0},
      {"name of forbidden characters",
       Drawing(Block("#()", square), InsertRec("#()", "1", "0", "0")), 0, 1, 1, 0},
      {"INSERT without a position: fails, keeps what came before",
       Drawing(Block("P", square), InsertRec("P", "1", "0", "0") +
                                       InsertRec("P", "1", "9", "9") +
                                       "  0\nINSERT\n  8\n1\n  2\nP\n 10\n3\n"),
       1, 2, 1, 0},
      {"no ENTITIES section", "  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n  0\nEOF\n", 1, 0, 0, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = dir.File("in.dxf");
    WriteFile(path, c.dxf);
    ReadDXFEx reader;
    List<NestInsertSet*> layout;
    // The reader adds its items to layout through this cursor.
    ListIteror<NestInsertSet*> cursor(layout);
    MessageRecorder messages;
    EXPECT_EQ(reader.ReadNestDrawing(path, &cursor), c.result);
    EXPECT_EQ(layout.Count(), c.placed);
    EXPECT_EQ(reader.parts.Count(), c.parts);
    EXPECT_EQ(messages.texts.size(), c.messages);
    int n = 0;
    for (NestInsertSet* item : layout) {
      ASSERT_NE(item->part, nullptr);
      // Pointer identity: items refer to the reader's own part objects, so several copies can
      // share one part.
      EXPECT_TRUE(reader.parts.Contains(item->part));
      // Numbering is checked only after a successful read; a failed one need not have numbered its
      // items.
      if (c.result == 0) {
        EXPECT_EQ(item->sequenceNo, ++n);
      }
    }
    if (c.result != 0) continue;

    // Whatever was read can be written and read again.
    AutoNestLib lib;
    for (NestInsertSet* item : layout)
      Place(lib, item->part, item->basePoint.x, item->basePoint.y, item->scaleX, item->scaleY,
            item->angle, item->layer);
    const std::string again = dir.File("again.dxf");
    ASSERT_TRUE(lib.WriteNestDrawing(reader.parts, again));
    // Checked after writing, since that is when long or forbidden names are repaired.
    for (NestPart* p : reader.parts) EXPECT_LE(DxfText::Encode(p->name).size(), 31u) << p->name;
    ReadDXFEx second;
    AutoNestLib back;
    EXPECT_TRUE(back.OpenNestDrawing(again, second));
    EXPECT_EQ(back.layout.Count(), layout.Count());
    // Equal counts show that the repaired names stayed distinct; two blocks with one name would
    // merge into one part.
    EXPECT_EQ(second.parts.Count(), reader.parts.Count());
  }
}

TEST(ReadNestDrawing, PartDetails) {
  TempDir dir;
  const std::string path = dir.File("d.dxf");
  // Block with base point (5, 5), an undefined block, a self-inserting block.
  WriteFile(path, Drawing(Block("Off", LineRec("1", 5, 5, 25, 5), 5, 5) +
                              Block("Loop", LineRec("2", 0, 0, 10, 0) +
                                                InsertRec("Loop", "1", "5", "5")),
                          InsertRec("Off", "3", "1", "2") + InsertRec("Nowhere", "12cut", "0", "0") +
                              InsertRec("Loop", "x", "0", "0")));
  ReadDXFEx reader;
  List<NestInsertSet*> layout;
  ListIteror<NestInsertSet*> cursor(layout);
  ASSERT_EQ(reader.ReadNestDrawing(path, &cursor), 0);
  // Looked up in lower case although the block is called "Off".
  NestPart* off = reader.FindPart("off");
  ASSERT_NE(off, nullptr);
  NestPart want;
  // The base point (5, 5) is subtracted, so (5, 5)-(25, 5) becomes (0, 0)-(20, 0). The line keeps
  // its own layer 1, although the INSERT lies on layer 3.
  want.AddShape(OnLayer(new Line(0, 0, 20, 0), 1));
  EXPECT_TRUE(off->IsSamePart(want));
  ASSERT_NE(reader.FindPart("Nowhere"), nullptr);
  EXPECT_EQ(reader.FindPart("Nowhere")->shapes.Count(), 0);
  ASSERT_NE(reader.FindPart("Loop"), nullptr);
  // Only the line is left; the INSERT of the block into itself is dropped, or reading would never
  // end.
  EXPECT_EQ(reader.FindPart("Loop")->shapes.Count(), 1);
  std::vector<int> layers;
  for (NestInsertSet* item : layout) layers.push_back(item->layer);
  // The leading digits of the layer name count: "12cut" gives 12, and "x", which has none, gives
  // 0.
  EXPECT_EQ(layers, (std::vector<int>{3, 12, 0}));

  // Without a layout only the parts are collected.
  EXPECT_EQ(reader.ReadNestDrawing(path, nullptr), 0);
  // Still three after a second read with the same reader: parts are not collected twice.
  EXPECT_EQ(reader.parts.Count(), 3u);
}

TEST(ReadNestDrawing, UnpaddedGroupCodesAreReadAfterNormalising) {
  TempDir dir;
  std::string padded = Drawing(Block("P", LineRec("1", 0, 0, 10, 0)),
                               InsertRec("P", "1", "4", "5") + InsertRec("P", "1", "6", "7"));
  // Strip the padding of every group-code line.
  std::istringstream in(padded);
  std::string line, unpadded;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n % 2 == 0) line.erase(0, line.find_first_not_of(' '));
    unpadded += line + "\r\n";
  }
  const std::string path = dir.File("unpadded.dxf");
  WriteFile(path, unpadded);

  auto temporaries = [] {
    int n = 0;
    std::error_code ec;
    // The error code keeps a folder that cannot be opened from throwing; the count is then 0.
    for (const auto& e : fs::directory_iterator(ProgramFolder(), ec))
      if (e.path().filename().string().rfind("TMP", 0) == 0) ++n;
    return n;
  };
  // Taken before the read, so files that were already there do not count against it.
  const int before = temporaries();
  ReadDXFEx reader;
  List<NestInsertSet*> layout;
  ListIteror<NestInsertSet*> cursor(layout);
  EXPECT_EQ(reader.ReadNestDrawing(path, &cursor), 0);
  EXPECT_EQ(layout.Count(), 2u);
  ASSERT_EQ(reader.parts.Count(), 1u);
  EXPECT_EQ(reader.parts.First()->shapes.Count(), 1);
  EXPECT_EQ(temporaries(), before);
}

// Every sample part drawing reads as a part whose outer contour (layer 1) is closed.
TEST(Samples, PartDrawingsHaveClosedOutlines) {
  const fs::path folder = fs::path(TARVIN_SOURCE_DIR) / "samples";
  int count = 0;
  // Does not descend into subfolders, so the nest drawings under samples/nest are not read as
  // parts.
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".dxf") continue;
    SCOPED_TRACE(e.path().filename().string());
    ++count;
    ReadDXF reader;
    ASSERT_EQ(reader.ReadDrawingNormalised(e.path().string(), true), 0);
    NestPart part;
    ASSERT_TRUE(part.CopyShapesFrom(*reader.output));
    ASSERT_GT(part.shapes.Count(), 0);
    ASSERT_TRUE(part.BuildContours(nullptr));
    int closedOuter = 0;
    for (NestContour* c : part.contours) {
      // Marking lines may stay open; a gap in any other contour fails the test and prints its
      // mask.
      EXPECT_FALSE(c->isOpen && c->LayerMask() != MaskMark) << "open contour, mask "
                                                            << c->LayerMask();
      if (c->LayerMask() == MaskOther && !c->isOpen) ++closedOuter;
    }
    // Exactly one: a second closed outline would mean two separate pieces in a single part
    // drawing.
    EXPECT_EQ(closedOuter, 1);
  }
  // Keeps the test from passing without having read anything, for instance when the folder is
  // empty.
  EXPECT_GE(count, 12);
}

TEST(ReadNestDrawing, MissingFileFails) {
  ReadDXFEx reader;
  AutoNestLib lib;
  EXPECT_FALSE(lib.OpenNestDrawing("/nonexistent/folder/none.dxf", reader));
  // A failed open must not leave items in the layout.
  EXPECT_EQ(lib.layout.Count(), 0u);
}

}  // namespace
