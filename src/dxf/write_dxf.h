// WriteDXF: writes an ASCII DXF release 12 drawing record by record from fixed templates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class Shape;

// Reals are written as "%.16lg", line ends as CR LF, names and texts in GBK. The drawing goes
// to a temporary file beside the target, which replaces the target only when Close finds every
// write succeeded; a failed or abandoned write leaves an existing target untouched.
// Record operations give 0 (WriteText 1 when its string cannot be copied).
class WriteDXF {
 public:
  WriteDXF() = default;
  // A drawing still open was not finished (an exception left the writing): it is dropped, and
  // the target keeps its contents.
  ~WriteDXF() { Abandon(); }
  WriteDXF(const WriteDXF&) = delete;
  WriteDXF& operator=(const WriteDXF&) = delete;

  // 0, or 1 when the file cannot be created (missing folder, read-only target, a folder of
  // that name). A file still open is closed first.
  int Open(const std::string& path);
  // Finishes the drawing: 0 when it was written completely and now stands at the target path;
  // 1 when a write failed (the target keeps its old contents). 0 when nothing was open.
  int Close();
  // Drops the drawing being written; the target is not touched.
  void Abandon();
  bool IsOpen() const { return file_ != nullptr; }
  // True once a write of the open drawing has failed.
  bool Failed() const { return failed_; }

  int WriteSectionStart();
  int WriteSectionEnd();
  int WriteHeaderName();
  int WriteAcadVer(std::string_view version);
  // The value text carries its own group-code lines.
  int WriteHeaderVariable(std::string_view name, std::string_view valueText);
  int WriteTablesName();
  // The table count is always written as 2.
  int WriteTableStart(std::string_view tableName);
  int WriteLayer(std::string_view layerName, std::string_view colourText, std::string_view linetype);
  int WriteTableEnd();
  int WriteBlocksName();
  int WriteBlockStart(std::string_view blockName, std::string_view layer, double x, double y,
                      double z);
  int WriteBlockEnd();
  int WriteEntitiesName();
  int WriteEof();
  // Nothing when the ends coincide in X and Y (whatever the Z values).
  int WriteLine(std::string_view layer, double x1, double y1, double z1, double x2, double y2,
                double z2);
  int WriteArc(std::string_view layer, double cx, double cy, double cz, double radius,
               double startAngle, double endAngle);
  int WriteCircle(std::string_view layer, double cx, double cy, double cz, double radius);
  int WritePolylineStart(std::string_view layer, int verticesFollow, double x, double y, double z,
                         int flags, double startWidth, double endWidth);
  // " 42" only for a non-zero bulge, " 70" only for non-zero flags.
  int WriteVertex(std::string_view layer, int flags, double x, double y, double z, double bulge);
  int WriteSeqEnd(std::string_view layer);
  int WriteSeqEnd();
  int WriteInsert(std::string_view blockName, std::string_view layer, double x, double y, double z,
                  double scaleX, double scaleY, double scaleZ, double rotation);
  // The string is cut at its first line end; 41 is |width / height| (1 for height 0) and the
  // upside-down bit of 71 is inverted for a negative ratio.
  int WriteText(std::string_view string, std::uint8_t flags, double x, double y, double z,
                double height, double width, double rotation, std::string_view layer);
  // The four sides (x,y)-(x+w,y), (x,y)-(x,y+h), (x+w,y+h)-(x,y+h), (x+w,y+h)-(x+w,y); nothing
  // when w and h are both 0.
  int WriteRectangle(std::string_view layer, double x, double y, double z, double width,
                     double height);
  // The cut-in marker: a closed POLYLINE of width 1 through (-1.5, 0) and (1.5, 0), bulge 1.
  int WriteMarker(std::string_view layer);
  // One entity for a line, arc, circle, text or polyline; nothing for other shapes.
  int WriteShape(const Shape& shape);

 private:
  void Emit(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* file_ = nullptr;
  std::string targetPath_;
  std::string temporaryPath_;
  unsigned targetMode_ = 0644;
  bool failed_ = false;
};
