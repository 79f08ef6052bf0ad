// ReadDXF: reads an ASCII DXF drawing into drawing entities by scanning it line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_line_file.h"
#include "geometry/real_point_type.h"
#include "qmxlib/list.h"

class Shape;
class Insert;
class RealArcType;

// The reader looks for a group by searching forward for its exact group-code line ("  8\n",
// " 10\n", ...) and takes the line after it as the value. Entities are placed by a context of
// base point B, insertion point P, scales sx, sy and rotation r (degrees), as Shape::Transform
// does; exploded blocks compose their contexts. Results: 0 success, other codes per operation.
class ReadDXF {
 public:
  // Size of the line buffer; a longer line arrives in pieces of at most kLineBufferSize - 2.
  static constexpr std::size_t kLineBufferSize = 4096;
  // Blocks nested deeper than this are refused like undefined blocks.
  static constexpr int kMaxBlockDepth = 32;
  // Exploding stops with failure (2) once output would hold more shapes than this.
  static constexpr std::size_t kMaxOutputShapes = 10'000'000;

  ReadDXF();
  virtual ~ReadDXF();
  ReadDXF(const ReadDXF&) = delete;
  ReadDXF& operator=(const ReadDXF&) = delete;

  // The entities read, in file order; owned by the reader. The cursor stands on the last one.
  List<Shape*>* output = nullptr;
  ListIteror<Shape*>* outputCursor = nullptr;
  // Segments of the polyline being read; empty between entities.
  List<Shape*> segments;
  // Report INSERTs dropped for unequal scales (message 6).
  bool showMessages = true;
  // Names (raw file bytes) of frozen or switched-off layers.
  std::set<std::string> hiddenLayers;

  // 0, or 1 when the file cannot be opened for reading; a file still open is closed first.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // 0 with the next line (line end included) in the line buffer; 1 at the end (buffer empty).
  int ReadLine();
  // Reads lines until one equals `wanted` (0; the file stands behind it) or a non-empty `stop`
  // line or the end comes first (1).
  int SeekLine(std::string_view wanted, std::string_view stop);
  // The same with either wanted line and either stop line; empty ones take no part.
  int SeekLine(std::string_view wanted1, std::string_view wanted2, std::string_view stop1,
               std::string_view stop2);

  // The current line, with and without its line end.
  std::string_view CurrentLine() const { return std::string_view(line_, lineLength_); }
  std::string LineValue() const;
  // The current line converted as strtod and atol do (leading number, 0 when none; integers
  // saturate at the limits of long).
  double LineReal() const;
  long LineInteger() const;

  // File positions for returning to a point of the scan.
  std::uint64_t Tell() const { return file_.Tell(); }
  void SeekTo(std::uint64_t position) { file_.Seek(position); }
  void Rewind() { file_.Seek(0); }

  // Integer of a layer name: a leading "caxa" (any case) is skipped, then the decimal integer
  // at the start (blanks and sign allowed; 0 without digits). "CAXA5" -> 5, "Outline" -> 0.
  static int LayerNumberOf(std::string_view name);
  bool IsHiddenLayer(std::string_view name) const;
  // Fills hiddenLayers from every LAYER record of the file (frozen, frozen in new viewports,
  // negative colour). Stops at a LAYER record without a " 70" group.
  void ScanLayerTable();
  // 0 with the file behind the "ENTITIES" line; 1 when there is none.
  int FindEntitiesSection();
  // 0 with the file behind the name line of the first BLOCK of that name; 1 when there is none.
  // Names match byte for byte or, failing that, after decoding both to UTF-8.
  int FindBlock(const std::string& name);
  // Reads the block's entities placed by (P, sx, sy, r) about its base point, which is
  // returned in `base`. 1 when the block or its base point is missing, or when the block is
  // already being read (a block that inserts itself) or nested too deep. The file position is
  // restored.
  int ReadBlock(const std::string& name, const RealPointType& p, double sx, double sy, double r,
                RealPointType& base, bool explodeInserts, bool keepStartMarkers);
  // Handles one entity: 0 handled or skipped (call again); 1 stop (terminator, end of file,
  // an entity cut off by the end); 2 out of memory or a polyline arc that cannot be built.
  virtual int ReadNextEntity(std::string_view terminator, const RealPointType& b,
                             const RealPointType& p, double sx, double sy, double r,
                             bool explodeInserts, bool keepStartMarkers);
  // 0 read; 1 not readable or out of memory. Start markers are always kept.
  int ReadDrawing(const std::string& path, bool explodeInserts);
  // Rewrites a drawing with its group codes right-aligned in three columns ("0" -> "  0").
  // 0, or 1 when a file cannot be opened or the target cannot be written.
  static int NormaliseGroupCodes(const std::string& sourcePath, const std::string& targetPath);
  // ReadDrawing, retried on a normalised temporary copy (removed afterwards) when it gives 1.
  int ReadDrawingNormalised(const std::string& path, bool explodeInserts);
  // ReadDrawingNormalised; on failure clears output and shows message 7 (the file exists) or
  // 10023 (it does not) with the path, and gives 1.
  int ReadDrawingWithMessages(const std::string& path, bool explodeInserts);
  void ClearOutput();

  // If |sx| and |sy| differ by more than 0 and at most 1e-9, sy becomes |sx| with sy's sign
  // (an sy of 0 counts as not positive).
  static void SnapInsertScales(Insert& insert);
  // The arc that a DXF bulge draws from start to end (bulge = tan of a quarter of the included
  // angle, positive counter-clockwise). False for a bulge of 0 or when no centre exists.
  static bool BulgeToArc(RealArcType& arc, double bulge, const RealPointType& start,
                         const RealPointType& end);
  // Appends every collected segment to output in order and empties segments; 2 when memory
  // runs out, else 0.
  int FinishPolyline(int layer);

 protected:
  // Appends a shape to output (taking ownership; a shape with a non-finite coordinate is
  // deleted instead). 0, or 2 when no list node can be made (the shape is deleted).
  int AppendShape(Shape* shape);
  // Reads the next line after a successful seek into `value`-style results.
  bool SeekValue(std::string_view wanted, std::string_view stop = {});
  // "230" from `entityStart` up to the next "  0": true when its value is below 0.
  bool ExtrusionMirrors(std::uint64_t entityStart);
  // BeginEntity's result when the entity is to be read on.
  static constexpr int kReadOn = -1;
  // Common start of an entity reader, with `start` the position behind the name line: 2 when
  // `shape` could not be made, 1 without a layer group, 0 on a hidden layer (the file back at
  // `start`); otherwise the layer number is set and the result is kReadOn.
  int BeginEntity(Shape* shape, std::uint64_t start);
  // Common end of an entity reader: mirrored by the extrusion found from `start`, the file left
  // at `resume`, the shape placed and appended (a degenerate one is dropped with 0).
  int PlaceEntity(std::unique_ptr<Shape> shape, std::uint64_t start, std::uint64_t resume,
                  const RealPointType& b, const RealPointType& p, double sx, double sy, double r);

  // The entity readers, entered with the entity's name line just read.
  virtual int ReadLineEntity(const RealPointType& b, const RealPointType& p, double sx, double sy,
                             double r);
  virtual int ReadCircleEntity(const RealPointType& b, const RealPointType& p, double sx,
                               double sy, double r);
  virtual int ReadArcEntity(const RealPointType& b, const RealPointType& p, double sx, double sy,
                            double r);
  virtual int ReadInsertEntity(const RealPointType& b, const RealPointType& p, double sx,
                               double sy, double r, bool explodeInserts, bool keepStartMarkers);
  virtual int ReadTextEntity(const RealPointType& b, const RealPointType& p, double sx, double sy,
                             double r);
  virtual int ReadPointEntity(const RealPointType& b, const RealPointType& p, double sx,
                              double sy, double r);
  virtual int ReadLwPolylineEntity(const RealPointType& b, const RealPointType& p, double sx,
                                   double sy, double r);
  virtual int ReadPolylineEntity(const RealPointType& b, const RealPointType& p, double sx,
                                 double sy, double r);

 private:
  struct Vertex {
    double x = 0, y = 0, bulge = 0;
  };
  struct PolylineState {
    int layer = 0;
    RealPointType b, p;
    double sx = 1, sy = 1, r = 0;
    int count = 0;
    Vertex first, previous;
  };
  enum class LayerGroup { kMissing, kHidden, kVisible };
  // Reads the next layer group (up to a non-empty `stop` line); `layer` is set only when the
  // layer is visible.
  LayerGroup ReadLayerGroup(std::string_view stop, std::int32_t& layer);
  // Places the polyline by the context, mirrored by the extrusion found from `start`, and
  // empties segments.
  void BeginPolyline(PolylineState& state, std::uint64_t start, const RealPointType& b,
                     const RealPointType& p, double sx, double sy, double r);
  // Adds a vertex by the segment rule; 0, or 2 when an arc cannot be built or memory runs out.
  int AddPolylineVertex(PolylineState& state, const Vertex& v);
  int ClosePolyline(PolylineState& state);
  void ClearSegments();
  void BuildBlockIndex();

  DxfLineFile file_;
  char line_[kLineBufferSize] = {};
  std::size_t lineLength_ = 0;

  // First position (behind the name line) of each block, by raw and by decoded name; built
  // once per opened file so that exploding does not rescan the file for every INSERT.
  bool blockIndexBuilt_ = false;
  std::map<std::string, std::uint64_t> blocksByRawName_;
  std::map<std::string, std::uint64_t> blocksByDecodedName_;
  // Positions of the blocks being read, innermost last.
  std::vector<std::uint64_t> blockStack_;
  // Set when exploding would exceed kMaxOutputShapes; every later entity gives 2.
  bool outputLimitHit_ = false;
};
