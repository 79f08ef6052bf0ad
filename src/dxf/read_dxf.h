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

#include "dxf/dxf_curves.h"
#include "dxf/dxf_line_file.h"
#include "geometry/real_point_type.h"
#include "qmxlib/list.h"

class Shape;
class Insert;
class RealArcType;

// What a reading met besides the entities it produced, for the user: entity kinds passed
// over, entities of paper space or missing required groups, inserts refused, the unit
// conversion applied, curves turned into arcs and lines. Stray pieces are counted by the
// caller that builds the part's contours.
struct ReadReport {
  // Entity kind (as written in the file) -> number of entities of that kind not read.
  std::map<std::string, long> skippedKinds;
  long paperSpaceEntities = 0;
  long incompleteEntities = 0;  // a required group missing or unusable
  long refusedInserts = 0;      // undefined block, a block inserting itself, too deep, too many copies
  long ellipses = 0;            // ELLIPSE entities and elliptical arcs of unequally scaled inserts
  long splines = 0;
  long curvePieces = 0;         // arcs and lines made from them
  int insUnits = 0;             // $INSUNITS as written (0 when absent)
  double unitScale = 1;         // factor applied to reach millimetres
  long strayPieces = 0;         // filled by the caller: pieces left out of closed contours
  // Set when an INSERT would explode into more than ReadDXF::kMaxExplodedShapes shapes (nested
  // blocks multiply): the count found (capped just above the limit); the drawing is refused.
  std::uint64_t explodeTooLarge = 0;

  bool UnitsConverted() const { return unitScale != 1; }
  // "inches", "centimetres", ... for a $INSUNITS value; "" for one without a length.
  static std::string UnitName(int insUnits);
  // Millimetres per drawing unit of a $INSUNITS value; 1 for none or an unknown value.
  static double MillimetresPerUnit(int insUnits);
  // One line per finding, each without a line end; empty when there is nothing to say.
  std::vector<std::string> Lines() const;
};

// An affine placement x' = a·x + b·y + e, y' = c·x + d·y + f. One made from a base point,
// insertion point, scales and rotation keeps them, so that placing by it calls the shapes'
// own Transform with exactly those values.
struct Placement {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool hasForm = true;
  RealPointType base, at;
  double sx = 1, sy = 1, r = 0;

  static Placement Of(const RealPointType& base, const RealPointType& at, double sx, double sy,
                      double r);
  // Mirrored in X (x -> -x).
  static Placement MirrorX();
  // This placement applied after `inner`.
  Placement After(const Placement& inner) const;
  bool IsIdentity() const;
  // Turns and equal scales only (possibly mirrored): circles stay circles.
  bool IsSimilarity() const;
  double Determinant() const { return a * d - b * c; }
  // Largest factor by which lengths can grow (an upper bound).
  double MaxStretch() const;
  RealPointType Apply(double x, double y) const {
    return RealPointType(a * x + b * y + e, c * x + d * y + f);
  }
  RealPointType ApplyVector(double x, double y) const {
    return RealPointType(a * x + b * y, c * x + d * y);
  }
  // Base point, insertion point, scales and rotation of a similarity for Shape::Transform.
  void Form(RealPointType& base, RealPointType& at, double& sx, double& sy, double& r) const;
};

// One group of an entity: its code and its value line without the line end.
struct DxfGroup {
  int code = 0;
  std::string value;
};

// Entities are found by scanning for "  0" group-code lines; an entity's own groups are then
// read as code/value pairs up to its next 0 group, in whatever order they were written.
// Entities are placed by an affine placement (see Placement); exploded blocks compose their
// placements. Results: 0 success, other codes per operation.
class ReadDXF {
 public:
  // Size of the line buffer; a longer line arrives in pieces of at most kLineBufferSize - 2.
  static constexpr std::size_t kLineBufferSize = 4096;
  // Blocks nested deeper than this are refused like undefined blocks.
  static constexpr int kMaxBlockDepth = 32;
  // Exploding stops with failure (2) once output would hold more shapes than this.
  static constexpr std::size_t kMaxOutputShapes = 10'000'000;
  // Blocks read (exploded) per opened file; beyond this inserts are refused, so that grids
  // of empty blocks nested in each other cannot keep the reader busy without output.
  static constexpr std::size_t kMaxBlockReads = 250'000;
  // An INSERT whose explosion would bring the drawing beyond this many shapes refuses the
  // drawing before anything of it is exploded (counted from the blocks' text: every entity one,
  // a polyline one per vertex, an insert its copies times its block's count). Grids of empty
  // blocks count nothing here; the kMaxBlockReads budget refuses them.
  static constexpr std::uint64_t kMaxExplodedShapes = 1'000'000;

  ReadDXF();
  virtual ~ReadDXF();
  ReadDXF(const ReadDXF&) = delete;
  ReadDXF& operator=(const ReadDXF&) = delete;

  // The entities read, in file order; owned by the reader. The cursor stands on the last one.
  List<Shape*>* output = nullptr;
  ListIteror<Shape*>* outputCursor = nullptr;
  // Segments of the polyline being read; empty between entities.
  List<Shape*> segments;
  // Report INSERTs kept as inserts (not exploded) that are dropped for unequal scales
  // (message 6); exploded ones are read, their circles and arcs as elliptical arcs.
  bool showMessages = true;
  // Names (raw file bytes) of frozen or switched-off layers.
  std::set<std::string> hiddenLayers;
  // Honour $INSUNITS when reading a drawing (inches, centimetres, ... become millimetres).
  bool convertUnits = true;
  // What the last ReadDrawing met; see ReadReport.
  ReadReport report;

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
  // 0 read; 1 not readable or out of memory. Start markers are always kept. Fills `report`;
  // with convertUnits set, a drawing in other length units ($INSUNITS) is scaled to
  // millimetres.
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
  // Reads the groups of the entity whose name line was just read, up to its next 0 group (the
  // file is left on that group's code line). 0, or 1 when the file ends inside the entity.
  int ReadGroups(std::vector<DxfGroup>& groups);
  // ReadNextEntity with the placement given as such.
  int ReadEntity(std::string_view terminator, const Placement& at, bool explodeInserts,
                 bool keepStartMarkers);
  // ReadBlock for an insert at (p, sx, sy, r) whose own frame is placed by `outer`.
  int ReadBlockAt(const std::string& name, const Placement& outer, const RealPointType& p,
                  double sx, double sy, double r, RealPointType& base, bool explodeInserts,
                  bool keepStartMarkers);

  // The entity readers, given the entity's groups; the file stands behind them. Each gives
  // ReadNextEntity's result.
  int ReadLineEntity(const std::vector<DxfGroup>& g, const Placement& at);
  int ReadCircleEntity(const std::vector<DxfGroup>& g, const Placement& at, bool isArc);
  int ReadInsertEntity(const std::vector<DxfGroup>& g, const Placement& at, bool explodeInserts,
                       bool keepStartMarkers);
  int ReadTextEntity(const std::vector<DxfGroup>& g, const Placement& at);
  int ReadPointEntity(const std::vector<DxfGroup>& g, const Placement& at);
  int ReadLwPolylineEntity(const std::vector<DxfGroup>& g, const Placement& at);
  int ReadPolylineEntity(const std::vector<DxfGroup>& g, const Placement& at);
  int ReadEllipseEntity(const std::vector<DxfGroup>& g, const Placement& at);
  int ReadSplineEntity(const std::vector<DxfGroup>& g, const Placement& at);

 private:
  struct Vertex {
    double x = 0, y = 0, bulge = 0;
  };
  struct PolylineState {
    int layer = 0;
    Placement at;
    int count = 0;
    Vertex first, previous;
  };
  // False when the entity is on a hidden layer or in paper space; otherwise sets `layer`.
  bool TakesEntity(const std::vector<DxfGroup>& g, std::int32_t& layer);
  // Places a shape (mirrored first when `ocsMirror`) and appends it; a line, circle or arc that
  // is not valid is dropped with 0. An arc or circle under a placement that is not a
  // similarity becomes arcs and lines of the elliptical arc it turns into.
  int PlaceAndAppend(std::unique_ptr<Shape> shape, const Placement& at);
  // Appends the arc fit of sampled curve points (already placed) on the layer; 0 or 2.
  int AppendCurve(const std::vector<dxfcurves::Pt>& samples, int layer);
  // Reads the drawing's $INSUNITS into report.
  void ScanHeaderUnits();
  // Adds a vertex by the segment rule; 0, or 2 when an arc cannot be built or memory runs out.
  int AddPolylineVertex(PolylineState& state, const Vertex& v);
  int ClosePolyline(PolylineState& state);
  void ClearSegments();
  void BuildBlockIndex();
  // Shapes one explosion of the block would make, counted as kMaxExplodedShapes describes,
  // capped at kMaxExplodedShapes + 1; 0 for an undefined block or one being counted (a cycle).
  // Each block is counted once per opened file; the file position is kept.
  std::uint64_t ExplodedCount(const std::string& rawName, int depth);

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
  // Kinds passed over are counted only while entities are being read (not the objects after
  // the ENTITIES section).
  bool countSkipped_ = true;
  std::size_t blockReads_ = 0;
  // ExplodedCount by block position; a block being counted has no entry yet but is in
  // countingBlocks_.
  std::map<std::uint64_t, std::uint64_t> explodedCounts_;
  std::vector<std::uint64_t> countingBlocks_;
};
