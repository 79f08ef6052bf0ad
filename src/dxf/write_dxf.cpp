// WriteDXF: the record templates, the composite records and the safe replacement of the target.
#include "dxf/write_dxf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <locale.h>
#include <new>
#include <vector>

#include "dxf/dxf_text_codec.h"
#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"
#include "qmxlib/qmx_files.h"

namespace {

// Formats DXF records and sends them through Emit into a temporary file, which Close renames over
// the target. Open must succeed before records are written, and the caller must call them in the
// order of the DXF structure, since nothing here checks it. The record methods do not pass on a
// write failure: Emit sets failed_, later records are then dropped, and the failure shows in
// Failed and in the result of Close. Names and texts pass through this function on their way to a
// template; numbers go out as plain decimal text.
std::string FileText(std::string_view s) { return DxfText::Encode(s); }

// Reals are written with a decimal point whatever LC_NUMERIC the process has switched to (a GUI
// toolkit may set it from the user's environment, with a decimal comma).
locale_t CNumericLocale() {
  // Created once, on first use, and kept for the life of the process. A null result means it could
  // not be created, and Emit then leaves the thread's locale alone.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// True when every real among the arguments of `format` is finite. The templates use only "%s",
// "%d" and "%.16lg"; "%.16lg" writes any finite double in a form a DXF reader takes ("1e+160"),
// but NaN and infinity have no DXF form.
bool RealsFinite(const char* format, va_list args) {
  // Walks the format in step with the arguments. Strings and integers must be fetched too, though
  // their values do not matter, because a later real can be reached only past them. In "%.16lg"
  // the loops skip ".16" and "l" and stop at "g".
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && (*p == '.' || *p == '-' || *p == '+' || *p == ' ' || *p == '#' ||
                          (*p >= '0' && *p <= '9')))
      ++p;
    while (*p == 'l' || *p == 'h') ++p;
    switch (*p) {
      case 'd':
      // Variadic calls promote char to int and float to double, so these are the types to fetch.
      case 'c':
        (void)va_arg(args, int);
        break;
      case 's':
        (void)va_arg(args, const char*);
        break;
      case 'g':
      case 'f':
      case 'e':
        if (!std::isfinite(va_arg(args, double))) return false;
        break;
      default:
        // The size of an unknown conversion's argument is not known, so the arguments after it
        // cannot be located and the check ends here.
        return true;
    }
  }
  return true;
}

}  // namespace

int WriteDXF::Open(const std::string& path) {
  // Finishes a drawing still open, which may replace its own target; the result is dropped.
  // failed_ is cleared afterwards because Close sets it.
  Close();
  failed_ = false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    // A read-only target stays as it is, even for a user who could replace it.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) return 1;
    // mkstemp creates its file for the owner alone, so the permission bits of the old target are
    // kept here and put on the new file in Close.
    targetMode_ = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. A mask of
    // 022 gives 0666 & ~022 = 0644, the mode an ordinary new file would get.
    mode_t mask = umask(0);
    umask(mask);
    targetMode_ = 0666 & ~mask;
  }
  QMXFiles::RemoveStaleTemporaries(path);
  // The temporary must lie beside the target because rename cannot move a file to another file
  // system.
  std::string pattern = QMXFiles::TemporaryPatternBeside(path);
  // mkstemp writes the chosen name over the pattern, so it needs a writable buffer ending in a
  // zero byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return 1;
  file_ = fdopen(fd, "wb");
  // A failed fdopen does not take over the descriptor, so both it and the empty file are disposed
  // of here.
  if (!file_) {
    close(fd);
    unlink(name.data());
    return 1;
  }
  // Set only once the stream exists. After a failed Open file_ is null: records are dropped and
  // Close returns 0, so the caller has to test the result of Open itself.
  targetPath_ = path;
  temporaryPath_ = name.data();
  return 0;
}

int WriteDXF::Close() {
  if (!file_) return 0;
  bool ok = !failed_;
  // The buffer is flushed before fsync, which knows only of data already handed to the system.
  // After a failure the later steps are skipped, except fclose, which must run to release the
  // stream.
  if (std::fflush(file_) != 0 || std::ferror(file_)) ok = false;
  int fd = fileno(file_);
  if (ok && fchmod(fd, targetMode_) != 0) ok = false;
  // The data reaches the disk before the rename, so that a crash does not leave the target name on
  // a file with missing contents.
  if (ok && fsync(fd) != 0) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  // rename replaces the target in one step: another program opening it finds either the old
  // drawing or the complete new one.
  if (ok && std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) ok = false;
  if (!ok) unlink(temporaryPath_.c_str());
  // Keeps the outcome readable through Failed after the file is closed.
  failed_ = !ok;
  temporaryPath_.clear();
  return ok ? 0 : 1;
}

void WriteDXF::Abandon() {
  // After Close the stream is null, so the destructor's call does nothing to a finished drawing.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

void WriteDXF::Emit(const char* format, ...) {
  if (!file_ || failed_) return;
  char small[1024];
  locale_t cLocale = CNumericLocale();
  // uselocale switches the calling thread only; other threads keep their decimal comma. The old
  // locale is put back on the last line, which each path after this point reaches.
  locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
  va_list args;
  va_start(args, format);
  va_list copy;
  // An argument list can be walked once, so there are three: one for the finiteness check, one for
  // the first formatting and one for the second when the text is too long.
  va_copy(copy, args);
  va_list check;
  va_copy(check, args);
  // A number without a DXF form fails the drawing: it is refused rather than written damaged.
  if (!RealsFinite(format, check)) failed_ = true;
  va_end(check);
  int n = std::vsnprintf(small, sizeof(small), format, args);
  va_end(args);
  std::string text;
  try {
    // n leaves out the final zero byte, so 1023 characters still fit the buffer and 1024 need the
    // second pass.
    if (n < 0 || failed_) {
      failed_ = true;
    } else if (static_cast<std::size_t>(n) < sizeof(small)) {
      text.assign(small, static_cast<std::size_t>(n));
    } else {
      // One extra byte takes the zero that vsnprintf writes, and is then cut off again.
      text.resize(static_cast<std::size_t>(n) + 1);
      std::vsnprintf(text.data(), text.size(), format, copy);
      text.resize(static_cast<std::size_t>(n));
    }
    if (!failed_) {
      // The file is a text file of CR LF lines.
      std::string out;
      // Leaves room for the added CRs: "  0\nEOF\n" is 8 characters and becomes 10 bytes, just 8 +
      // 8 / 4. Texts with more line ends merely make the string grow.
      out.reserve(text.size() + text.size() / 4);
      for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
      }
      if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) failed_ = true;
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  va_end(copy);
  if (previous) uselocale(previous);
}

int WriteDXF::WriteSectionStart() {
  Emit("  0\nSECTION\n");
  return 0;
}

int WriteDXF::WriteSectionEnd() {
  Emit("  0\nENDSEC\n");
  return 0;
}

int WriteDXF::WriteHeaderName() {
  Emit("  2\nHEADER\n");
  return 0;
}

int WriteDXF::WriteAcadVer(std::string_view version) {
  Emit("  9\n$ACADVER\n  1\n%s\n", std::string(version).c_str());
  return 0;
}

int WriteDXF::WriteHeaderVariable(std::string_view name, std::string_view valueText) {
  // The template ends the value's last line itself. valueText must not end in a line end, or an
  // empty line would put the pairs of group code and value out of step.
  Emit("  9\n%s\n%s\n", std::string(name).c_str(), std::string(valueText).c_str());
  return 0;
}

int WriteDXF::WriteTablesName() {
  Emit("  2\nTABLES\n");
  return 0;
}

int WriteDXF::WriteTableStart(std::string_view tableName) {
  Emit("  0\nTABLE\n  2\n%s\n 70\n2\n", std::string(tableName).c_str());
  return 0;
}

int WriteDXF::WriteLayer(std::string_view layerName, std::string_view colourText,
                         std::string_view linetype) {
  // Only the layer name is encoded; colour and linetype go out as given and must already be plain
  // DXF text.
  Emit("  0\nLAYER\n  2\n%s\n 70\n64\n 62\n%s\n  6\n%s\n", FileText(layerName).c_str(),
       std::string(colourText).c_str(), std::string(linetype).c_str());
  return 0;
}

int WriteDXF::WriteTableEnd() {
  Emit("  0\nENDTAB\n");
  return 0;
}

int WriteDXF::WriteBlocksName() {
  Emit("  2\nBLOCKS\n");
  return 0;
}

int WriteDXF::WriteBlockStart(std::string_view blockName, std::string_view layer, double x,
                              double y, double z) {
  std::string name = FileText(blockName);
  Emit("  0\nBLOCK\n  8\n%s\n  2\n%s\n 70\n64\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n  3\n%s\n",
       FileText(layer).c_str(), name.c_str(), x, y, z, name.c_str());
  return 0;
}

int WriteDXF::WriteBlockEnd() {
  Emit("  0\nENDBLK\n");
  return 0;
}

int WriteDXF::WriteEntitiesName() {
  Emit("  2\nENTITIES\n");
  return 0;
}

int WriteDXF::WriteEof() {
  Emit("  0\nEOF\n");
  return 0;
}

int WriteDXF::WriteLine(std::string_view layer, double x1, double y1, double z1, double x2,
                        double y2, double z2) {
  // The comparison is exact, so a very short line is still written, while one that runs purely
  // along Z is dropped.
  if (x1 == x2 && y1 == y2) return 0;
  Emit("  0\nLINE\n  8\n%s\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n 11\n%.16lg\n 21\n%.16lg\n"
       " 31\n%.16lg\n",
       FileText(layer).c_str(), x1, y1, z1, x2, y2, z2);
  return 0;
}

int WriteDXF::WriteArc(std::string_view layer, double cx, double cy, double cz, double radius,
                       double startAngle, double endAngle) {
  // DXF reads both angles in degrees, counterclockwise from start to end, so 350 to 10 is an arc
  // of 20 degrees. They are written without normalising.
  Emit("  0\nARC\n  8\n%s\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n 40\n%.16lg\n 50\n%.16lg\n"
       " 51\n%.16lg\n",
       FileText(layer).c_str(), cx, cy, cz, radius, startAngle, endAngle);
  return 0;
}

int WriteDXF::WriteCircle(std::string_view layer, double cx, double cy, double cz,
                          double radius) {
  Emit("  0\nCIRCLE\n  8\n%s\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n 40\n%.16lg\n",
       FileText(layer).c_str(), cx, cy, cz, radius);
  return 0;
}

int WriteDXF::WritePolylineStart(std::string_view layer, int verticesFollow, double x, double y,
                                 double z, int flags, double startWidth, double endWidth) {
  // Opens a sequence: the caller must follow it with its WriteVertex calls and one WriteSeqEnd.
  Emit("  0\nPOLYLINE\n  8\n%s\n 66\n%d\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n 70\n%d\n"
       " 40\n%.16lg\n 41\n%.16lg\n",
       FileText(layer).c_str(), verticesFollow, x, y, z, flags, startWidth, endWidth);
  return 0;
}

int WriteDXF::WriteVertex(std::string_view layer, int flags, double x, double y, double z,
                          double bulge) {
  Emit("  0\nVERTEX\n  8\n%s\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n", FileText(layer).c_str(),
       x, y, z);
  // These groups still belong to the VERTEX record begun above, so no other record may come
  // between. A NaN bulge also differs from 0 and so reaches Emit, which fails the drawing.
  if (bulge != 0) Emit(" 42\n%.16lg\n", bulge);
  if (flags != 0) Emit(" 70\n%d\n", flags);
  return 0;
}

int WriteDXF::WriteSeqEnd(std::string_view layer) {
  Emit("  0\nSEQEND\n  8\n%s\n", FileText(layer).c_str());
  return 0;
}

int WriteDXF::WriteSeqEnd() {
  Emit("  0\nSEQEND\n");
  return 0;
}

int WriteDXF::WriteInsert(std::string_view blockName, std::string_view layer, double x, double y,
                          double z, double scaleX, double scaleY, double scaleZ,
                          double rotation) {
  Emit("  0\nINSERT\n  8\n%s\n  2\n%s\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n 50\n%.16lg\n"
       " 41\n%.16lg\n 42\n%.16lg\n 43\n%.16lg\n",
       FileText(layer).c_str(), FileText(blockName).c_str(), x, y, z, rotation, scaleX, scaleY,
       scaleZ);
  return 0;
}

int WriteDXF::WriteText(std::string_view string, std::uint8_t flags, double x, double y,
                        double z, double height, double width, double rotation,
                        std::string_view layer) {
  std::string copy;
  try {
    copy.assign(string);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  // A line end inside the string would be read as the start of the next group code and upset the
  // rest of the file.
  std::size_t lineEnd = copy.find_first_of("\r\n");
  if (lineEnd != std::string::npos) copy.resize(lineEnd);
  // A sign in either size moves into the ratio, as DXF gets both as absolute values. Height 5 and
  // width -4 give -0.8: group 41 is 0.8 and the upside-down bit flips, so text already upside down
  // comes out upright.
  double ratio = height != 0 ? width / height : 1;
  int g71 = flags & Text::UpsideDown;
  if (ratio < 0) g71 ^= Text::UpsideDown;
  g71 += flags & Text::Backwards;
  Emit("  0\nTEXT\n  8\n%s\n 10\n%.16lg\n 20\n%.16lg\n 30\n%.16lg\n 40\n%.16lg\n 50\n%.16lg\n"
       " 41\n%.16lg\n 71\n%d\n  1\n%s\n",
       FileText(layer).c_str(), x, y, z, std::fabs(height), rotation, std::fabs(ratio), g71,
       FileText(copy).c_str());
  return 0;
}

int WriteDXF::WriteRectangle(std::string_view layer, double x, double y, double z, double width,
                             double height) {
  if (width == 0 && height == 0) return 0;
  // WriteLine drops sides of no length, so a rectangle of height 0 leaves two lines lying on each
  // other.
  WriteLine(layer, x, y, z, x + width, y, z);
  WriteLine(layer, x, y, z, x, y + height, z);
  WriteLine(layer, x + width, y + height, z, x, y + height, z);
  WriteLine(layer, x + width, y + height, z, x + width, y, z);
  return 0;
}

int WriteDXF::WriteMarker(std::string_view layer) {
  // Flag 1 closes the polyline, so the second bulge bends the way back to the first vertex. Bulge
  // 1 is a half circle; two of them make a circle of radius 1.5, and width 1 makes it a ring from
  // radius 1 to 2.
  WritePolylineStart(layer, 1, 0, 0, 0, 1, 1, 1);
  WriteVertex(layer, 0, -1.5, 0, 0, 1);
  WriteVertex(layer, 0, 1.5, 0, 0, 1);
  WriteSeqEnd(layer);
  return 0;
}

int WriteDXF::WriteShape(const Shape& shape) {
  std::string layer = std::to_string(shape.layer);
  // The type tag alone decides the cast, so it must match the object's real class. Z is written as
  // 0 because these shapes are flat, and the layer's name is its number in decimal.
  switch (shape.type) {
    case ShapeLine: {
      const auto& l = static_cast<const Line&>(shape);
      return WriteLine(layer, l.start.x, l.start.y, 0, l.end.x, l.end.y, 0);
    }
    case ShapeArc: {
      const auto& a = static_cast<const RealArcType&>(shape);
      return WriteArc(layer, a.centre.x, a.centre.y, 0, a.radius, a.startAngle, a.endAngle);
    }
    case ShapeCircle: {
      const auto& c = static_cast<const Circle&>(shape);
      return WriteCircle(layer, c.centre.x, c.centre.y, 0, c.radius);
    }
    case ShapeText: {
      const auto& t = static_cast<const Text&>(shape);
      // The temporary string lives until the call returns, long enough for the view that WriteText
      // receives.
      return WriteText(t.string ? *t.string : std::string(), t.flags, t.insertionPoint.x,
                       t.insertionPoint.y, 0, t.height, t.width, t.angle, layer);
    }
    case ShapePLine: {
      const auto& pl = static_cast<const PLine&>(shape);
      WritePolylineStart(layer, 1, 0, 0, 0, pl.closed ? 1 : 0, 0, 0);
      for (int i = 0; i < pl.Count(); ++i) {
        const RealPointType* v = pl.Vertex(i);
        WriteVertex(layer, 0, v->x, v->y, 0, 0);
      }
      return WriteSeqEnd(layer);
    }
    default:
      return 0;
  }
}
