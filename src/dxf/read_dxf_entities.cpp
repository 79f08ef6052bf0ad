// ReadDXF: the readers of the single entity types, the insert-scale rule and polyline bulges.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>
#include <new>
#include <utility>

#include "dxf/dxf_text_codec.h"
#include "dxf/read_dxf.h"
#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/math_lib.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace {

// The input lines keep their line end, so the back is stripped of "\n" and "\r" too: " 0\r\n"
// gives "0". The result points into the caller's buffer and lasts only as long as that does.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The largest difference of scale magnitudes that SnapInsertScales treats as rounding noise.
constexpr double kInsertScaleSnap = 1e-9;

bool Finite(double v) { return std::isfinite(v); }
bool Finite(const RealPointType& p) { return Finite(p.x) && Finite(p.y); }

// False when any coordinate, size or angle is NaN or infinite (overflowing input).
bool IsFiniteShape(const Shape& s) {
  switch (s.type) {
    case ShapePoint:
      return Finite(static_cast<const RealPointType&>(s));
    case ShapeLine: {
      const auto& l = static_cast<const Line&>(s);
      return Finite(l.start) && Finite(l.end);
    }
    case ShapeArc: {
      const auto& a = static_cast<const RealArcType&>(s);
      return Finite(a.centre) && Finite(a.radius) && Finite(a.startAngle) && Finite(a.endAngle);
    }
    case ShapeCircle: {
      const auto& c = static_cast<const Circle&>(s);
      return Finite(c.centre) && Finite(c.radius);
    }
    case ShapeInsert: {
      const auto& i = static_cast<const Insert&>(s);
      return Finite(i.insertionPoint) && Finite(i.scaleX) && Finite(i.scaleY) &&
             Finite(i.rotation);
    }
    case ShapeText: {
      const auto& t = static_cast<const Text&>(s);
      return Finite(t.insertionPoint) && Finite(t.height) && Finite(t.width) && Finite(t.angle);
    }
    case ShapePLine: {
      const auto& pl = static_cast<const PLine&>(s);
      for (int i = 0; i < pl.Count(); ++i)
        if (!Finite(*pl.Vertex(i))) return false;
      return true;
    }
    // A type without a case here counts as finite.
    default:
      return true;
  }
}

constexpr double kPi = 3.14159265358979323846;

// Built on the first call and kept for the life of the process. It is null if newlocale fails,
// which RealOf checks.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Parsing in the "C" locale keeps "1.5" at 1.5 where the process locale uses a decimal comma;
// without that locale the process one decides. Text without a number gives 0, and an overflowing
// one such as "1e999" gives infinity, which the finite tests catch later.
double RealOf(const std::string& s) {
  locale_t c = CLocale();
  return c ? strtod_l(s.c_str(), nullptr, c) : std::strtod(s.c_str(), nullptr);
}

// Leading blanks are skipped, text without digits gives 0, and values out of range stop at the
// limits of long.
long IntOf(const std::string& s) {
  errno = 0;
  return std::strtol(s.c_str(), nullptr, 10);
}

// The first value of a group code in an entity, or null.
const std::string* Find(const std::vector<DxfGroup>& g, int code) {
  for (const DxfGroup& group : g)
    if (group.code == code) return &group.value;
  return nullptr;
}

// The fallback stands in for a missing group only. A group that is present but holds no number
// gives 0.
double RealOr(const std::vector<DxfGroup>& g, int code, double otherwise) {
  const std::string* v = Find(g, code);
  return v ? RealOf(*v) : otherwise;
}

// Every value of a group code, in file order.
std::vector<double> Reals(const std::vector<DxfGroup>& g, int code) {
  std::vector<double> out;
  for (const DxfGroup& group : g)
    if (group.code == code) out.push_back(RealOf(group.value));
  return out;
}

// Points from the k-th values of the x and y codes; as many as both have.
std::vector<dxfcurves::Pt> Points(const std::vector<DxfGroup>& g, int xCode, int yCode) {
  const std::vector<double> xs = Reals(g, xCode), ys = Reals(g, yCode);
  std::vector<dxfcurves::Pt> out(std::min(xs.size(), ys.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = dxfcurves::Pt{xs[i], ys[i]};
  return out;
}

// Entities with an object coordinate system are mirrored in X when their extrusion points
// down (0, 0, -1); LINE, POINT, 3D polylines, ELLIPSE and SPLINE hold world coordinates.
bool ExtrusionDown(const std::vector<DxfGroup>& g) { return RealOr(g, 230, 1) < 0; }

// The mirror is applied first and the outer placement second: (3, 2) becomes (-3, 2) before "at"
// sees it.
Placement InOcs(const Placement& at, const std::vector<DxfGroup>& g) {
  return ExtrusionDown(g) ? at.After(Placement::MirrorX()) : at;
}

}  // namespace

// Scales, then turns by r degrees, and picks e and f so that base lands exactly on at. With base
// (1, 0), at (10, 5), both scales 2 and r = 90, the matrix is a = 0, b = -2, c = 2, d = 0, and e =
// 10, f = 5 - 2 = 3; base then maps to (10, 2 + 3).
Placement Placement::Of(const RealPointType& base, const RealPointType& at, double sx, double sy,
                        double r) {
  Placement p;
  const double rad = r * kPi / 180;
  const double cs = std::cos(rad), sn = std::sin(rad);
  p.a = cs * sx;
  p.b = -sn * sy;
  p.c = sn * sx;
  p.d = cs * sy;
  p.e = at.x - (p.a * base.x + p.b * base.y);
  p.f = at.y - (p.c * base.x + p.d * base.y);
  // The arguments are kept beside the matrix so that Form can hand them back unchanged instead of
  // deriving them with rounding.
  p.hasForm = true;
  p.base = RealPointType(base.x, base.y);
  p.at = RealPointType(at.x, at.y);
  p.sx = sx;
  p.sy = sy;
  p.r = r;
  return p;
}

Placement Placement::MirrorX() {
  const RealPointType origin(0, 0);
  return Of(origin, origin, -1, 1, 0);
}

// The comparison is exact. A placement off by rounding is not an identity and simply goes through
// the full product in After.
bool Placement::IsIdentity() const {
  return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0;
}

// The result applies inner first and this placement second: inner moving by 3 in X under an outer
// scale of 2 gives e = 2 * 3 = 6. The two shortcuts return the other operand whole, so its stored
// form survives.
Placement Placement::After(const Placement& inner) const {
  if (IsIdentity()) return inner;
  if (inner.IsIdentity()) return *this;
  Placement p;
  p.a = a * inner.a + b * inner.c;
  p.b = a * inner.b + b * inner.d;
  p.c = c * inner.a + d * inner.c;
  p.d = c * inner.b + d * inner.d;
  p.e = a * inner.e + b * inner.f + e;
  p.f = c * inner.e + d * inner.f + f;
  // Two turned, unequally scaled placements can combine into a shear, which no single base, scale
  // pair and angle describes. Form therefore works from the matrix here.
  p.hasForm = false;
  return p;
}

// True for a turn with equal scales (a = d, b = -c) or the same with a mirror (a = -d, b = c).
// Scales 2 and -2 pass, 2 and 1 do not. The tolerance grows with the longer matrix column, so the
// answer does not depend on the size of the drawing. Circles stay circles only under such
// placements, which is why the readers branch on this.
bool Placement::IsSimilarity() const {
  const double s = std::max(std::hypot(a, c), std::hypot(b, d));
  const double eps = 1e-9 * s;
  return (std::fabs(a - d) <= eps && std::fabs(b + c) <= eps) ||
         (std::fabs(a + d) <= eps && std::fabs(b - c) <= eps);
}

// This is an upper bound of the stretch in any direction, not the exact maximum: the identity
// gives about 1.41. A tolerance divided by it comes out too fine rather than too coarse.
double Placement::MaxStretch() const { return std::sqrt(a * a + b * b + c * c + d * d); }

// Without a stored form the parts are derived from the matrix, which is right only for a
// similarity, so the callers here test IsSimilarity first. The base is then the origin and the
// target is (e, f).
void Placement::Form(RealPointType& outBase, RealPointType& outAt, double& outSx, double& outSy,
                     double& outR) const {
  if (hasForm) {
    outBase = RealPointType(base.x, base.y);
    outAt = RealPointType(at.x, at.y);
    outSx = sx;
    outSy = sy;
    outR = r;
    return;
  }
  const double s = std::hypot(a, c);
  outBase = RealPointType(0, 0);
  outAt = RealPointType(e, f);
  outSx = s;
  // A negative determinant means a mirror, which is put on the Y scale. A mirror in X thus comes
  // out as scales 1 and -1 with a half turn, which maps points the same way.
  outSy = Determinant() < 0 ? -s : s;
  outR = std::atan2(c, a) * 180 / kPi;
}

// Takes ownership in every case, so callers must not touch the shape afterwards. The result 0
// means carry on, also when a non-finite shape was dropped; 2 means stop. A null shape stands for
// a failed allocation and gives 2.
int ReadDXF::AppendShape(Shape* shape) {
  if (!shape) return 2;
  if (!IsFiniteShape(*shape)) {
    delete shape;
    return 0;
  }
  if (!output || !outputCursor || output->Count() >= kMaxOutputShapes) {
    // The flag lets loops further out, such as the grid in ReadInsertEntity, tell a full output
    // from other failures.
    outputLimitHit_ = true;
    delete shape;
    return 2;
  }
  try {
    // Asked before the insert, because the insert changes the list that the cursor stands in.
    bool onHead = outputCursor->AtHead();
    outputCursor->Insert(shape);
    if (!onHead) outputCursor->Next();
  } catch (const std::bad_alloc&) {
    // This relies on a throwing Insert not having kept the shape.
    delete shape;
    return 2;
  }
  return 0;
}

// The layer is written only when the result is true. Readers call this before they check for
// missing groups, so an entity in paper space or on a hidden layer is not counted as incomplete as
// well.
bool ReadDXF::TakesEntity(const std::vector<DxfGroup>& g, std::int32_t& layer) {
  if (const std::string* space = Find(g, 67); space && IntOf(*space) == 1) {
    ++report.paperSpaceEntities;
    return false;
  }
  const std::string* name = Find(g, 8);
  if (!name) {
    // An entity without a layer group goes to layer 0 and skips the hidden-layer test.
    layer = 0;
    return true;
  }
  if (IsHiddenLayer(*name)) return false;
  layer = LayerNumberOf(*name);
  return true;
}

// The callers sample at a quarter of kCurveTolerance and the fit here may add half, so both errors
// together stay within the tolerance.
int ReadDXF::AppendCurve(const std::vector<dxfcurves::Pt>& samples, int layer) {
  int result = 0;
  dxfcurves::FitArcs(samples, dxfcurves::kCurveTolerance / 2, [&](const dxfcurves::Piece& piece) {
    // The callback has no way to end FitArcs, so after a failure the remaining pieces are ignored
    // and the first error is kept.
    if (result != 0) return;
    Shape* shape = piece.isArc
                       ? static_cast<Shape*>(new (std::nothrow) RealArcType(
                             piece.centre.x, piece.centre.y, piece.radius, piece.startAngle,
                             piece.endAngle))
                       : new (std::nothrow) Line(piece.a.x, piece.a.y, piece.b.x, piece.b.y);
    if (!shape) {
      result = 2;
      return;
    }
    shape->layer = layer;
    // Counted before the append, so a piece that AppendShape drops as non-finite is included.
    ++report.curvePieces;
    result = AppendShape(shape);
  });
  return result;
}

namespace {

// Samples of the ellipse of a circle or arc under a placement that is not a similarity.
bool PlacedEllipseSamples(const RealPointType& centre, double radius, double startDeg,
                          double endDeg, bool full, const Placement& at,
                          std::vector<dxfcurves::Pt>& samples) {
  const RealPointType c = at.Apply(centre.x, centre.y);
  const RealPointType major = at.ApplyVector(radius, 0);
  const RealPointType minor = at.ApplyVector(0, radius);
  const double t0 = full ? 0 : startDeg * kPi / 180;
  const double t1 = full ? 2 * kPi : endDeg * kPi / 180;
  return dxfcurves::SampleEllipse({c.x, c.y}, {major.x, major.y}, {minor.x, minor.y}, t0, t1,
                                  dxfcurves::kCurveTolerance / 4, samples);
}

}  // namespace

// Owns the shape until it is released to AppendShape; on the other returns it is freed. The result
// 0 covers shapes that were dropped as well as those added. Under a similarity each type can
// transform itself; otherwise each needs its own treatment.
int ReadDXF::PlaceAndAppend(std::unique_ptr<Shape> shape, const Placement& at) {
  if (at.IsSimilarity()) {
    RealPointType base, to;
    double sx, sy, r;
    at.Form(base, to, sx, sy, r);
    shape->Transform(base, to.x, to.y, sx, sy, r);
    // A shape that the transform leaves invalid is dropped without a count, and reading goes on.
    if (!shape->IsValid()) return 0;
    return AppendShape(shape.release());
  }
  switch (shape->type) {
    case ShapeLine: {
      auto& l = static_cast<Line&>(*shape);
      RealPointType s = at.Apply(l.start.x, l.start.y), e = at.Apply(l.end.x, l.end.y);
      l.start.x = s.x;
      l.start.y = s.y;
      l.end.x = e.x;
      l.end.y = e.y;
      if (!shape->IsValid()) return 0;
      return AppendShape(shape.release());
    }
    case ShapePoint: {
      auto& p = static_cast<RealPointType&>(*shape);
      RealPointType q = at.Apply(p.x, p.y);
      p.x = q.x;
      p.y = q.y;
      return AppendShape(shape.release());
    }
    case ShapeText: {
      auto& t = static_cast<Text&>(*shape);
      RealPointType q = at.Apply(t.insertionPoint.x, t.insertionPoint.y);
      // The baseline direction is mapped as a vector, without the shift, and gives the new angle.
      // Text at 45 degrees under scales 4 and 1 ends at about 14 degrees, since its direction
      // turns to a slope of 1/4.
      RealPointType dir = at.ApplyVector(std::cos(t.angle * kPi / 180), std::sin(t.angle * kPi / 180));
      // Letters cannot be sheared, so height and width share one factor that matches the change of
      // area: scales 4 and 1 give the square root of 4, which is 2. The absolute value keeps the
      // root defined under a mirror.
      const double k = std::sqrt(std::fabs(at.Determinant()));
      t.insertionPoint.x = q.x;
      t.insertionPoint.y = q.y;
      t.angle = std::atan2(dir.y, dir.x) * 180 / kPi;
      t.height *= k;
      t.width *= k;
      return AppendShape(shape.release());
    }
    case ShapeCircle:
    case ShapeArc: {
      std::vector<dxfcurves::Pt> samples;
      bool ok;
      if (shape->type == ShapeCircle) {
        const auto& c = static_cast<const Circle&>(*shape);
        // Written as a negation so that a NaN radius is dropped too.
        if (!(c.radius > 0)) return 0;
        ok = PlacedEllipseSamples(c.centre, c.radius, 0, 360, true, at, samples);
      } else {
        const auto& a = static_cast<const RealArcType&>(*shape);
        if (!(a.radius > 0)) return 0;
        ok = PlacedEllipseSamples(a.centre, a.radius, a.startAngle, a.endAngle, false, at,
                                  samples);
      }
      if (!ok) return 0;
      ++report.ellipses;
      // Only the fitted pieces go to the output. The circle or arc itself stays with the pointer
      // and is freed on return.
      return AppendCurve(samples, shape->layer);
    }
    default:
      return 0;  // an insert kept under a shearing placement cannot be represented
  }
}

// World coordinates, so "at" is used without InOcs. The line is made first because TakesEntity
// writes straight into its layer.
int ReadDXF::ReadLineEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  std::unique_ptr<Line> line(new (std::nothrow) Line());
  if (!line) return 2;
  if (!TakesEntity(g, line->layer)) return 0;
  // All four coordinates must be present, so the fallback 0 in the reads below is never used.
  if (!Find(g, 10) || !Find(g, 20) || !Find(g, 11) || !Find(g, 21)) {
    ++report.incompleteEntities;
    return 0;
  }
  line->start.x = RealOr(g, 10, 0);
  line->start.y = RealOr(g, 20, 0);
  line->end.x = RealOr(g, 11, 0);
  line->end.y = RealOr(g, 21, 0);
  return PlaceAndAppend(std::move(line), at);
}

// Circle and arc share groups 10, 20 and 40; an arc must also have both angles. These entities lie
// in an object coordinate system, hence InOcs. A radius of zero or less is not refused here but
// left to PlaceAndAppend.
int ReadDXF::ReadCircleEntity(const std::vector<DxfGroup>& g, const Placement& at, bool isArc) {
  std::unique_ptr<Shape> shape;
  if (isArc)
    shape.reset(new (std::nothrow) RealArcType());
  else
    shape.reset(new (std::nothrow) Circle());
  if (!shape) return 2;
  if (!TakesEntity(g, shape->layer)) return 0;
  if (!Find(g, 10) || !Find(g, 20) || !Find(g, 40) || (isArc && (!Find(g, 50) || !Find(g, 51)))) {
    ++report.incompleteEntities;
    return 0;
  }
  if (isArc) {
    auto& a = static_cast<RealArcType&>(*shape);
    a.centre.x = RealOr(g, 10, 0);
    a.centre.y = RealOr(g, 20, 0);
    a.radius = RealOr(g, 40, 0);
    a.startAngle = RealOr(g, 50, 0);
    a.endAngle = RealOr(g, 51, 0);
  } else {
    auto& c = static_cast<Circle&>(*shape);
    c.centre.x = RealOr(g, 10, 0);
    c.centre.y = RealOr(g, 20, 0);
    c.radius = RealOr(g, 40, 0);
  }
  return PlaceAndAppend(std::move(shape), InOcs(at, g));
}

// Gives Y the magnitude of X and keeps the sign of Y: 2 and -2.0000000001 become 2 and -2.
// ReadInsertEntity can then compare the magnitudes exactly.
void ReadDXF::SnapInsertScales(Insert& insert) {
  double ax = std::fabs(insert.scaleX);
  double ay = std::fabs(insert.scaleY);
  double d = std::fabs(ax - ay);
  if (d > 0 && d <= kInsertScaleSnap) insert.scaleY = insert.scaleY > 0 ? ax : -ax;
}

namespace {

// Copies of a grid insert (MINSERT) as the explosion below makes them; 0 for a refused grid.
std::uint64_t GridCopies(const std::vector<DxfGroup>& g) {
  long columns = std::max(1L, Find(g, 70) ? IntOf(*Find(g, 70)) : 1L);
  long rows = std::max(1L, Find(g, 71) ? IntOf(*Find(g, 71)) : 1L);
  const double columnSpacing = RealOr(g, 44, 0), rowSpacing = RealOr(g, 45, 0);
  if (columnSpacing == 0) columns = 1;
  if (rowSpacing == 0) rows = 1;
  constexpr long kMaxCopies = 100'000;
  // Each count is bounded before the product is formed, which keeps it at 10^10 or less, within a
  // 64-bit long.
  if (columns > kMaxCopies || rows > kMaxCopies || columns * rows > kMaxCopies ||
      !std::isfinite(columnSpacing) || !std::isfinite(rowSpacing))
    return 0;
  return static_cast<std::uint64_t>(columns * rows);
}

}  // namespace

// Estimates how many shapes a block would make, without making any, and stops at one more than the
// limit. Every return puts the read position back, since the caller is in the middle of reading.
// Layers are not looked at, and an entity other than INSERT or LWPOLYLINE counts as one, so curves
// that split into several pieces are counted low.
std::uint64_t ReadDXF::ExplodedCount(const std::string& rawName, int depth) {
  constexpr std::uint64_t kCap = kMaxExplodedShapes + 1;
  if (depth >= kMaxBlockDepth) return 0;
  const std::uint64_t saved = Tell();
  if (FindBlock(rawName) != 0) {
    SeekTo(saved);
    return 0;
  }
  // FindBlock leaves the reader at the block, and that position serves as the key for both the
  // stored counts and the blocks being counted.
  const std::uint64_t position = Tell();
  if (const auto known = explodedCounts_.find(position); known != explodedCounts_.end()) {
    SeekTo(saved);
    return known->second;
  }
  // A block that inserts itself, directly or through others, is still open when it is met again.
  // It counts 0 there, which ends the recursion.
  for (std::uint64_t open : countingBlocks_)
    if (open == position) {
      SeekTo(saved);
      return 0;
    }
  countingBlocks_.push_back(position);
  std::uint64_t count = 0;
  std::vector<DxfGroup> groups;
  ReadGroups(groups);  // the rest of the BLOCK record
  // Counting ends once the cap is reached, as the exact number above it no longer matters.
  while (count < kCap && SeekLine("  0\n", {}) == 0 && ReadLine() == 0) {
    // The kind is taken before ReadGroups reuses the line buffer.
    const std::string_view line = CurrentLine();
    if (line == "ENDBLK\n" || line == "ENDSEC\n" || line == "EOF\n" || line == "BLOCK\n") break;
    const bool insert = line == "INSERT\n", lwPolyline = line == "LWPOLYLINE\n";
    if (ReadGroups(groups) != 0) break;
    std::uint64_t made = insert ? 0 : 1;
    if (insert) {
      const std::string* name = Find(groups, 2);
      const std::uint64_t copies = GridCopies(groups);
      if (name && copies > 0) {
        const std::uint64_t each = ExplodedCount(*name, depth + 1);
        // Dividing instead of multiplying avoids overflow: when "each" is below kCap / copies, the
        // product stays below kCap. The test above guarantees that copies is not 0.
        made = each >= kCap / copies ? kCap : copies * each;
      }
    } else if (lwPolyline) {
      made = 0;
      // One shape for each vertex: a closed square with four 10 groups makes four lines. An open
      // one makes one fewer, so this errs on the high side there.
      for (const DxfGroup& group : groups) made += group.code == 10;
      made = std::max<std::uint64_t>(made, 1);
    }
    count = std::min(kCap, count + made);
  }
  countingBlocks_.pop_back();
  // Stored so that a block inserted many times is walked once; later calls return from the lookup
  // above.
  explodedCounts_[position] = count;
  SeekTo(saved);
  return count;
}

// Start markers are settled first, then inserts that stay whole, then the explosion. A dropped or
// refused insert gives 0 so that the import goes on; 2 ends it.
int ReadDXF::ReadInsertEntity(const std::vector<DxfGroup>& g, const Placement& at,
                              bool explodeInserts, bool keepStartMarkers) {
  std::unique_ptr<Insert> insert(new (std::nothrow) Insert());
  if (!insert) return 2;
  if (!TakesEntity(g, insert->layer)) return 0;
  const std::string* name = Find(g, 2);
  if (!name || !Find(g, 10) || !Find(g, 20)) {
    ++report.incompleteEntities;
    return 0;
  }
  // Block lookups use the name as it stands in the file, while the insert carries the decoded one.
  const std::string rawName = *name;
  insert->blockName = DxfText::Decode(rawName);
  insert->insertionPoint.x = RealOr(g, 10, 0);
  insert->insertionPoint.y = RealOr(g, 20, 0);
  insert->scaleX = RealOr(g, 41, 1);
  insert->scaleY = RealOr(g, 42, 1);
  insert->rotation = RealOr(g, 50, 0);
  // Must come before the comparison of the scales below, which is exact.
  SnapInsertScales(*insert);
  const Placement frame = InOcs(at, g);

  // Gives up ownership of the insert, so it can run only once. Under a placement that is not a
  // similarity the insert is dropped.
  auto placeKept = [&]() -> int {
    if (!frame.IsSimilarity()) return 0;
    RealPointType base, to;
    double sx, sy, r;
    frame.Form(base, to, sx, sy, r);
    insert->Transform(base, to.x, to.y, sx, sy, r);
    return AppendShape(insert.release());
  };
  // Tested before the scales and before the explosion, so a marker with unequal scales raises no
  // message and is never replaced by its block's contents.
  if (insert->IsStartMarker()) return keepStartMarkers ? placeKept() : 0;
  if (!explodeInserts) {
    // Only magnitudes are compared, so a mirrored insert with scales 2 and -2 is kept.
    if (std::fabs(insert->scaleX) != std::fabs(insert->scaleY)) {
      if (showMessages)
        ShowMessageBox(LoadMessage(6), MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
      return 0;
    }
    return placeKept();
  }
  if (!IsFiniteShape(*insert)) return 0;

  // A grid of copies (MINSERT): columns along the insert's turned X axis, rows along its Y
  // axis, the spacings not scaled. Copies at the same place are read once.
  long columns = std::max(1L, Find(g, 70) ? IntOf(*Find(g, 70)) : 1L);
  long rows = std::max(1L, Find(g, 71) ? IntOf(*Find(g, 71)) : 1L);
  const double columnSpacing = RealOr(g, 44, 0), rowSpacing = RealOr(g, 45, 0);
  if (columnSpacing == 0) columns = 1;
  if (rowSpacing == 0) rows = 1;
  const std::uint64_t copies = GridCopies(g);
  if (copies == 0) {
    ++report.refusedInserts;
    return 0;
  }
  // What the explosion will make is counted before any of it is made: blocks that insert each
  // other many times would otherwise cost minutes and gigabytes before a limit is met.
  {
    constexpr std::uint64_t kCap = kMaxExplodedShapes + 1;
    // Counting starts at the present nesting depth, so the depth limit applies to the whole chain
    // of blocks and not just to the part below this insert.
    const std::uint64_t each = ExplodedCount(rawName, static_cast<int>(blockStack_.size()));
    const std::uint64_t made = each >= kCap / copies ? kCap : copies * each;
    const std::uint64_t already = output ? output->Count() : 0;
    // Shapes already in the output count towards the limit. The reported total is capped, so it
    // says that the limit was passed but not by how much.
    if (made > kMaxExplodedShapes || already + made > kMaxExplodedShapes) {
      report.explodeTooLarge = std::min(kCap, already + made);
      outputLimitHit_ = true;
      return 2;
    }
  }
  const double rad = insert->rotation * kPi / 180;
  const double cs = std::cos(rad), sn = std::sin(rad);
  bool refused = false;
  // The flag can be set deep inside a nested block, and testing it in both loops ends the whole
  // grid. A copy that fails for another reason does not stop the next ones.
  for (long row = 0; row < rows && !outputLimitHit_; ++row)
    for (long column = 0; column < columns && !outputLimitHit_; ++column) {
      const double ox = column * columnSpacing, oy = row * rowSpacing;
      // The offset is turned with the insert but not scaled: at 90 degrees with columns 10 apart,
      // column 2 lies 20 above the insertion point.
      const RealPointType p(insert->insertionPoint.x + ox * cs - oy * sn,
                            insert->insertionPoint.y + ox * sn + oy * cs);
      RealPointType base;
      if (ReadBlockAt(rawName, frame, p, insert->scaleX, insert->scaleY, insert->rotation, base,
                      explodeInserts, keepStartMarkers) != 0)
        refused = true;
    }
  // Counted once for the insert, however many of its copies failed.
  if (refused) ++report.refusedInserts;
  return outputLimitHit_ ? 2 : 0;
}

// Neither branch puts the text to IsValid, unlike the lines and circles in PlaceAndAppend.
int ReadDXF::ReadTextEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  std::unique_ptr<Text> text(new (std::nothrow) Text());
  if (!text) return 2;
  if (!TakesEntity(g, text->layer)) return 0;
  if (!Find(g, 10) || !Find(g, 20)) {
    ++report.incompleteEntities;
    return 0;
  }
  text->insertionPoint.x = RealOr(g, 10, 0);
  text->insertionPoint.y = RealOr(g, 20, 0);
  text->height = RealOr(g, 40, 0);
  const std::string* value = Find(g, 1);
  text->string = value ? DxfText::Decode(*value) : std::string();
  text->angle = RealOr(g, 50, 0);
  // Group 41 is a factor relative to the height: height 5 with 0.8 gives width 4. Without it the
  // width equals the height.
  text->width = Find(g, 41) ? text->height * RealOr(g, 41, 1) : text->height;
  text->flags = Find(g, 71) ? static_cast<std::uint8_t>(IntOf(*Find(g, 71))) : 0;
  const Placement frame = InOcs(at, g);
  if (!frame.IsSimilarity()) return PlaceAndAppend(std::move(text), frame);
  RealPointType base, to;
  double sx, sy, r;
  frame.Form(base, to, sx, sy, r);
  text->Transform(base, to.x, to.y, sx, sy, r);
  return AppendShape(text.release());
}

// A point holds world coordinates, so the extrusion direction is not consulted.
int ReadDXF::ReadPointEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  std::unique_ptr<RealPointType> point(new (std::nothrow) RealPointType());
  if (!point) return 2;
  if (!TakesEntity(g, point->layer)) return 0;
  if (!Find(g, 10) || !Find(g, 20)) {
    ++report.incompleteEntities;
    return 0;
  }
  point->x = RealOr(g, 10, 0);
  point->y = RealOr(g, 20, 0);
  if (at.IsSimilarity()) {
    RealPointType base, to;
    double sx, sy, r;
    at.Form(base, to, sx, sy, r);
    point->Transform(base, to.x, to.y, sx, sy, r);
    return AppendShape(point.release());
  }
  return PlaceAndAppend(std::move(point), at);
}

// The bulge is the tangent of a quarter of the arc's angle, positive for counterclockwise. On
// false the arc is left unchanged, because its fields are written only after every result has
// proved finite.
bool ReadDXF::BulgeToArc(RealArcType& arc, double bulge, const RealPointType& start,
                         const RealPointType& end) {
  if (bulge == 0 || !Finite(bulge) || !Finite(start) || !Finite(end)) return false;
  double h = DistanceOf(start, end) / 2;
  // With h half the chord this is h(1 + b²) / (2|b|): for a chord of 2, bulge 1 gives radius 1, a
  // half circle, and bulge 0.5 gives 1.25.
  double radius = (h + h * bulge * bulge) / (2 * std::fabs(bulge));
  // No circle passes through both ends with a radius below half the chord. Rounding near bulge 1
  // can fall just under it, so the radius is raised to h; the negated test also catches NaN.
  if (!(h <= radius)) radius = h;
  MathLib m;
  if (m.CentresThroughPoints(start, end, radius) != 0) return false;
  const bool major = std::fabs(bulge) > 1;
  // Two circles of this radius pass through the ends, and the sign of the bulge and its being over
  // a half circle each flip the choice. Bulges 0.5 and -2 take Point1, -0.5 and 2 take Point2.
  RealPointType centre = bulge > 0 ? (major ? m.Point2 : m.Point1) : (major ? m.Point1 : m.Point2);
  // Arcs are stored counterclockwise, so a clockwise one is entered from its far end.
  const RealPointType& first = bulge > 0 ? start : end;
  const RealPointType& last = bulge > 0 ? end : start;
  double r, a0, a1;
  ArcFromPoints(first, last, centre, r, a0, a1);
  if (!Finite(centre) || !Finite(r) || !Finite(a0) || !Finite(a1)) return false;
  arc.centre.x = centre.x;
  arc.centre.y = centre.y;
  arc.radius = r;
  arc.startAngle = a0;
  arc.endAngle = a1;
  return true;
}

void ReadDXF::ClearSegments() { segments.Clear(); }

// Each call after the first makes the segment from the previous vertex to this one, shaped by the
// previous vertex's bulge; n vertices give n - 1 segments. They wait in "segments" until
// FinishPolyline, so a polyline that fails here puts nothing in the output. On failure the waiting
// segments are cleared and the result is 2.
int ReadDXF::AddPolylineVertex(PolylineState& state, const Vertex& v) {
  if (state.count > 0) {
    const Vertex& prev = state.previous;
    std::unique_ptr<Shape> segment;
    if (prev.bulge == 0) {
      segment.reset(new (std::nothrow) Line(prev.x, prev.y, v.x, v.y));
    } else {
      auto* arc = new (std::nothrow) RealArcType();
      segment.reset(arc);
      if (arc && !BulgeToArc(*arc, prev.bulge, RealPointType(prev.x, prev.y),
                             RealPointType(v.x, v.y))) {
        ClearSegments();
        return 2;
      }
    }
    if (!segment) {
      ClearSegments();
      return 2;
    }
    segment->layer = state.layer;
    std::vector<Shape*> pieces;
    // The segment is built in the polyline's own coordinates and placed afterwards, because a
    // bulge describes a circular arc only there.
    if (state.at.IsSimilarity()) {
      RealPointType base, to;
      double sx, sy, r;
      state.at.Form(base, to, sx, sy, r);
      segment->Transform(base, to.x, to.y, sx, sy, r);
      pieces.push_back(segment.release());
    } else if (segment->type == ShapeLine) {
      auto& l = static_cast<Line&>(*segment);
      RealPointType s = state.at.Apply(l.start.x, l.start.y), e = state.at.Apply(l.end.x, l.end.y);
      l.start.x = s.x;
      l.start.y = s.y;
      l.end.x = e.x;
      l.end.y = e.y;
      pieces.push_back(segment.release());
    } else {
      // A bulge under unequal scales: the elliptical arc as arcs and lines.
      const auto& a = static_cast<const RealArcType&>(*segment);
      std::vector<dxfcurves::Pt> samples;
      if (PlacedEllipseSamples(a.centre, a.radius, a.startAngle, a.endAngle, false, state.at,
                               samples)) {
        ++report.ellipses;
        dxfcurves::FitArcs(samples, dxfcurves::kCurveTolerance / 2,
                           [&](const dxfcurves::Piece& piece) {
                             Shape* s = piece.isArc
                                            ? static_cast<Shape*>(new (std::nothrow) RealArcType(
                                                  piece.centre.x, piece.centre.y, piece.radius,
                                                  piece.startAngle, piece.endAngle))
                                            : new (std::nothrow) Line(piece.a.x, piece.a.y,
                                                                      piece.b.x, piece.b.y);
                             if (s) {
                               s->layer = state.layer;
                               ++report.curvePieces;
                             }
                             // A null from a failed allocation is stored on purpose: the callback
                             // cannot return an error, and the loop below looks for it.
                             pieces.push_back(s);
                           });
      }
    }
    // Checked as a whole before anything is handed over, so at this point all pieces still belong
    // to the vector and can be deleted here.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!pieces[i]) {
        for (Shape* s : pieces) delete s;
        ClearSegments();
        return 2;
      }
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      try {
        segments.Append(pieces[i]);
      } catch (const std::bad_alloc&) {
        // Pieces before i already belong to the segment list, so only the rest is deleted here.
        for (std::size_t j = i; j < pieces.size(); ++j) delete pieces[j];
        ClearSegments();
        return 2;
      }
    }
  } else {
    state.first = v;
  }
  // Kept untransformed, since the next segment is again built before it is placed.
  state.previous = v;
  ++state.count;
  return 0;
}

// Joins the last vertex to the first by adding the first one again, so the last vertex's bulge
// shapes the closing segment. The count is put back because no new vertex was read: a square makes
// its fourth segment and still counts 4.
int ReadDXF::ClosePolyline(PolylineState& state) {
  if (state.count < 1) return 0;
  Vertex closing = state.first;
  int count = state.count;
  int result = AddPolylineVertex(state, closing);
  state.count = count;
  return result;
}

// Moves the segments to the output from front to back. Each is unlinked first, because AppendShape
// takes ownership and may delete it.
int ReadDXF::FinishPolyline(int layer) {
  while (Node<Shape*>* n = segments.FirstNode()) {
    Shape* s = segments.Unlink(n);
    s->layer = layer;
    if (AppendShape(s) != 0) {
      ClearSegments();
      return 2;
    }
  }
  return 0;
}

// The vertices are gathered first and the segments made afterwards, because a vertex's y and bulge
// come in groups after its x.
int ReadDXF::ReadLwPolylineEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  PolylineState state;
  if (!TakesEntity(g, state.layer)) return 0;
  const long flags = Find(g, 70) ? IntOf(*Find(g, 70)) : 0;
  state.at = InOcs(at, g);
  ClearSegments();
  // The k-th 10 and the k-th 20 make vertex k; a 42 belongs to the vertex before it.
  std::vector<Vertex> vertices;
  std::size_t ys = 0;
  for (const DxfGroup& group : g) {
    if (group.code == 10) {
      vertices.push_back(Vertex{RealOf(group.value), 0, 0});
    } else if (group.code == 20) {
      if (ys < vertices.size()) vertices[ys].y = RealOf(group.value);
      ++ys;
    } else if (group.code == 42 && !vertices.empty()) {
      vertices.back().bulge = RealOf(group.value);
    }
  }
  // Vertices that never got a y are cut off: three 10 groups with two 20 groups leave two
  // vertices.
  vertices.resize(std::min(vertices.size(), ys));
  for (const Vertex& v : vertices)
    if (AddPolylineVertex(state, v) != 0) return 2;
  if ((flags & 1) && ClosePolyline(state) != 0) return 2;
  return FinishPolyline(state.layer);
}

namespace {

// Whether a VERTEX with flags vf belongs to the outline of a POLYLINE with flags pf.
bool TakesVertex(long pf, long vf) {
  // Bit 128 only asks for a continuous linetype pattern; it does not change the vertices.
  long shapeFlags = pf & ~128L;
  if ((pf & 4) && ((vf & 8) || vf == 0)) return true;
  if ((pf & 2) && ((vf & 1) || vf == 0)) return true;
  // 3D polyline: every vertex but the control points of a spline frame (writers do not all
  // set bit 32 on its vertices).
  if ((pf & 8) && !(pf & 4) && !(vf & 16)) return true;
  // Masking out 128 lets a polyline with flags 129 pass as a plain closed one.
  if ((shapeFlags == 0 || shapeFlags == 1) && (vf == 0 || (vf & 2))) return true;
  return false;
}

}  // namespace

// The vertices are separate records after this one, so they must be read even for an entity that
// is not taken; otherwise the caller would meet them as entities. That is why the answer of
// TakesEntity is stored instead of causing a return.
int ReadDXF::ReadPolylineEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  PolylineState state;
  const bool taken = TakesEntity(g, state.layer);
  const long pf = Find(g, 70) ? IntOf(*Find(g, 70)) : 0;
  // A 3D polyline holds world coordinates; a 2D one those of its own coordinate system.
  state.at = (pf & 8) ? at : InOcs(at, g);
  ClearSegments();

  // The VERTEX records up to SEQEND, each read to its next 0 group.
  std::vector<DxfGroup> vg;
  for (;;) {
    // Remembered for each record, so that one which is not part of the polyline can be put back
    // for the caller to read.
    const std::uint64_t before = Tell();
    if (ReadLine() != 0) break;
    if (Trimmed(CurrentLine()) != "0" || ReadLine() != 0) {
      SeekTo(before);
      break;
    }
    const std::string_view name = CurrentLine();
    if (name != "VERTEX\n") {
      // SEQEND belongs to the polyline and is read with its groups. Any other record means that
      // SEQEND is absent, and is put back.
      if (name == "SEQEND\n") ReadGroups(vg);
      else SeekTo(before);
      break;
    }
    // The vertex at the cut is still used if it has both coordinates; the loop ends after it.
    const bool cut = ReadGroups(vg) != 0;
    if (taken) {
      const long vf = Find(vg, 70) ? IntOf(*Find(vg, 70)) : 0;
      if (TakesVertex(pf, vf) && Find(vg, 10) && Find(vg, 20)) {
        Vertex v{RealOr(vg, 10, 0), RealOr(vg, 20, 0), RealOr(vg, 42, 0)};
        if (AddPolylineVertex(state, v) != 0) return 2;
      }
    }
    if (cut) break;
  }
  if (!taken) {
    ClearSegments();
    return 0;
  }
  if ((pf & 1) && ClosePolyline(state) != 0) return 2;
  return FinishPolyline(state.layer);
}

// World coordinates, so "at" is used directly and the extrusion direction only decides the way
// round.
int ReadDXF::ReadEllipseEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  std::int32_t layer = 0;
  if (!TakesEntity(g, layer)) return 0;
  const double ratio = RealOr(g, 40, 1);
  // The small margin accepts a circle whose ratio was rounded to just over 1. The negated
  // comparisons also refuse NaN.
  if (!Find(g, 10) || !Find(g, 20) || !Find(g, 11) || !Find(g, 21) || !(ratio > 0) ||
      !(ratio <= 1 + 1e-9)) {
    ++report.incompleteEntities;
    return 0;
  }
  const double mx = RealOr(g, 11, 0), my = RealOr(g, 21, 0);
  // The minor axis is the extrusion direction crossed with the major axis.
  const double nz = RealOr(g, 230, 1) < 0 ? -1 : 1;
  const RealPointType c = at.Apply(RealOr(g, 10, 0), RealOr(g, 20, 0));
  // Group 11 and 21 give the end of the major axis relative to the centre, so it is mapped as a
  // vector, without the shift.
  const RealPointType major = at.ApplyVector(mx, my);
  // A major axis (4, 0) with ratio 0.5 gives (0, 2), or (0, -2) when the extrusion points down,
  // which reverses the sweep.
  const RealPointType minor = at.ApplyVector(-nz * my * ratio, nz * mx * ratio);
  // The parameters are in radians, unlike the degrees of ARC. Without them the whole ellipse is
  // drawn.
  const double t0 = RealOr(g, 41, 0), t1 = RealOr(g, 42, 2 * kPi);
  std::vector<dxfcurves::Pt> samples;
  if (!dxfcurves::SampleEllipse({c.x, c.y}, {major.x, major.y}, {minor.x, minor.y}, t0, t1,
                                dxfcurves::kCurveTolerance / 4, samples)) {
    ++report.incompleteEntities;
    return 0;
  }
  ++report.ellipses;
  return AppendCurve(samples, layer);
}

int ReadDXF::ReadSplineEntity(const std::vector<DxfGroup>& g, const Placement& at) {
  std::int32_t layer = 0;
  if (!TakesEntity(g, layer)) return 0;
  dxfcurves::Spline spline;
  // Clamped while still a long, so that the narrowing to int cannot change the value.
  spline.degree = Find(g, 71) ? static_cast<int>(std::clamp(IntOf(*Find(g, 71)), 0L, 1000L)) : 3;
  spline.controlPoints = Points(g, 10, 20);
  bool ok = false;
  // Control points win where both kinds are present; fit points are used only when there are fewer
  // than two control points.
  if (spline.controlPoints.size() >= 2) {
    spline.knots = Reals(g, 40);
    spline.weights = Reals(g, 41);
    ok = true;
  } else {
    const std::vector<dxfcurves::Pt> fit = Points(g, 11, 21);
    const std::vector<dxfcurves::Pt> t0 = Points(g, 12, 22), t1 = Points(g, 13, 23);
    // End tangents are optional, and null stands for a missing one.
    ok = dxfcurves::SplineThroughPoints(fit, t0.empty() ? nullptr : &t0.front(),
                                        t1.empty() ? nullptr : &t1.front(), spline);
  }
  const double stretch = at.MaxStretch();
  std::vector<dxfcurves::Pt> samples;
  if (!ok || !(stretch > 0) || !std::isfinite(stretch) ||
      !dxfcurves::SampleSpline(spline, dxfcurves::kCurveTolerance / 4 / stretch, samples)) {
    ++report.incompleteEntities;
    return 0;
  }
  for (dxfcurves::Pt& p : samples) {
    const RealPointType q = at.Apply(p.x, p.y);
    p = dxfcurves::Pt{q.x, q.y};
  }
  ++report.splines;
  return AppendCurve(samples, layer);
}
