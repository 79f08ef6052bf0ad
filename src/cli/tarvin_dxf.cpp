// tarvin-dxf: reads a DXF drawing as the workstation does and prints its entities, one a line,
// in their text form; --write OUT writes them back as a DXF R12 drawing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "dxf/read_dxf.h"
#include "dxf/write_dxf.h"
#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/shape.h"
#include "geometry/text.h"
#include "qmxlib/locale_lib_util.h"

namespace {

// Checks the command line and the input file, has ReadDXF load the drawing, then prints each
// entity that has a text form to standard output. With --write, the same entity list is walked
// again to collect layers and limits before WriteDXF puts out header, layer table, empty blocks
// section and entities, in that order. Printing comes first, so a failed write still leaves the
// full listing. The exit code is 2 for wrong usage, 1 for a failed read or write, and 0 otherwise.
int Usage() {
  std::fprintf(stderr, "usage: tarvin-dxf FILE [--write OUT]\n");
  return 2;
}

// A NaN or infinite coordinate is skipped for its axis only: x = NaN with y = 40 still raises maxY
// to 40.
void Grow(double& maxX, double& maxY, double x, double y) {
  if (std::isfinite(x)) maxX = std::max(maxX, x);
  if (std::isfinite(y)) maxY = std::max(maxY, y);
}

// The upper corner of the drawing limits: the largest coordinates of the entities (at least 0).
void UpperLimits(const ReadDXF& reader, double& maxX, double& maxY) {
  // Starting at 0 keeps the corner at or above the fixed $LIMMIN of 0,0 when all coordinates are
  // negative.
  maxX = maxY = 0;
  for (const Shape* s : *reader.output) {
    if (s->type == ShapeLine) {
      const auto& l = *static_cast<const Line*>(s);
      Grow(maxX, maxY, l.start.x, l.start.y);
      Grow(maxX, maxY, l.end.x, l.end.y);
    } else if (s->type == ShapeArc) {
      const auto& a = *static_cast<const RealArcType*>(s);
      // An arc counts as its full circle, so centre x 10 with radius 5 gives 15 whatever its
      // angles are.
      Grow(maxX, maxY, a.centre.x + a.radius, a.centre.y + a.radius);
    } else if (s->type == ShapeCircle) {
      const auto& c = *static_cast<const Circle*>(s);
      Grow(maxX, maxY, c.centre.x + c.radius, c.centre.y + c.radius);
    } else if (s->type == ShapeText) {
      const auto& t = *static_cast<const Text*>(s);
      Grow(maxX, maxY, t.insertionPoint.x, t.insertionPoint.y);
    }
  }
}

bool WriteDrawing(const ReadDXF& reader, const std::string& path) {
  std::set<int> layers;
  for (const Shape* s : *reader.output) layers.insert(s->layer);
  // Layer 0 is listed even when no entity uses it.
  layers.insert(0);
  double maxX, maxY;
  UpperLimits(reader, maxX, maxY);
  // The shortest form that reads back exactly ("1e+160"), whatever the size of the number.
  auto real = [](double v) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string must be built from the end it returns.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
  };
  const std::string limits = " 10\n" + real(maxX) + "\n 20\n" + real(maxY);

  WriteDXF writer;
  if (writer.Open(path) != 0) return false;
  writer.WriteSectionStart();
  writer.WriteHeaderName();
  writer.WriteAcadVer("AC1009");
  writer.WriteHeaderVariable("$LIMMIN", " 10\n0.0\n 20\n0.0");
  writer.WriteHeaderVariable("$LIMMAX", limits);
  writer.WriteSectionEnd();
  writer.WriteSectionStart();
  writer.WriteTablesName();
  writer.WriteTableStart("LAYER");
  for (int layer : layers) {
    // Layer 3 gets colour 3; layers 0 and 300 lie outside 1 to 255 and get 7.
    int colour = layer >= 1 && layer <= 255 ? layer : 7;
    writer.WriteLayer(std::to_string(layer), std::to_string(colour), "CONTINUOUS");
  }
  writer.WriteTableEnd();
  writer.WriteSectionEnd();
  writer.WriteSectionStart();
  writer.WriteBlocksName();
  writer.WriteSectionEnd();
  writer.WriteSectionStart();
  writer.WriteEntitiesName();
  for (const Shape* s : *reader.output) writer.WriteShape(*s);
  writer.WriteSectionEnd();
  writer.WriteEof();
  // Results of the calls after Open are not looked at one by one; Close decides whether the
  // drawing counts as written.
  return writer.Close() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--write") {
      // Moving i here keeps the output path from being read again as the input file.
      if (++i >= argc) return Usage();
      output = argv[i];
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage();
    }
  }
  if (input.empty()) return Usage();
  // A write beyond the file-size limit fails instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  Locale().LoadLocaleLibrary(LocaleLibUtil::DefaultCataloguePath());

  // Only a regular file is read (a FIFO or a device would block or never end), and a file
  // that cannot be opened says why.
  struct stat st {};
  if (::stat(input.c_str(), &st) != 0) {
    std::fprintf(stderr, "tarvin-dxf: %s: %s\n", input.c_str(),
                 errno == ENOENT ? "no such file" : std::strerror(errno));
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "tarvin-dxf: %s: not a regular file\n", input.c_str());
    return 1;
  }
  // Opened only to learn from errno why a file cannot be read. O_NONBLOCK keeps the call from
  // waiting should the path be a FIFO by now.
  if (const int fd = ::open(input.c_str(), O_RDONLY | O_NONBLOCK); fd < 0) {
    std::fprintf(stderr, "tarvin-dxf: %s: cannot open: %s\n", input.c_str(), std::strerror(errno));
    return 1;
  } else {
    ::close(fd);
  }

  ReadDXF reader;
  if (reader.ReadDrawingNormalised(input, true) != 0) {
    if (reader.report.explodeTooLarge > 0)
      std::fprintf(stderr, "tarvin-dxf: %s: refused: its blocks would explode into more than %llu "
                   "entities\n", input.c_str(),
                   static_cast<unsigned long long>(ReadDXF::kMaxExplodedShapes));
    else
      std::fprintf(stderr, "tarvin-dxf: %s: %s\n", input.c_str(),
                   "not a readable DXF drawing (no ENTITIES section, or a damaged entity)");
    return 1;
  }
  std::string text;
  for (const Shape* s : *reader.output) {
    text.clear();
    if (s->ToText(text)) std::printf("%s\n", text.c_str());
  }
  // Buffered output can fail as late as this flush; the program then ends before the output
  // drawing is touched.
  if (std::fflush(stdout) != 0) return 1;
  if (!output.empty() && !WriteDrawing(reader, output)) {
    std::fprintf(stderr, "tarvin-dxf: %s: cannot write the drawing (missing folder, read-only "
                 "file or disk full); nothing was changed\n", output.c_str());
    return 1;
  }
  return 0;
}
