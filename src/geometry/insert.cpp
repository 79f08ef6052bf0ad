// The block reference entity and the start marker.
#include "geometry/insert.h"

#include <cctype>
#include <cmath>
#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/shape_helpers.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"
#include "qmxlib/qmx_strings.h"

namespace {

using shape_helpers::SameAngle;
using shape_helpers::SetXY;

bool EqualsIgnoringCase(const std::string& s, const char* word) {
  std::size_t i = 0;
  for (; i < s.size() && word[i]; ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != word[i]) return false;
  return i == s.size() && word[i] == '\0';
}

}  // namespace

// A null name is not a marker; an empty one is.
bool Insert::IsStartMarker() const {
  return blockName && (blockName->empty() || EqualsIgnoringCase(*blockName, "START"));
}

void Insert::Assign(const Shape& src) {
  Shape::Assign(src);
  if (src.type != ShapeInsert) return;
  if (const auto* i = dynamic_cast<const Insert*>(&src)) {
    if (i == this) return;
    SetXY(insertionPoint, i->insertionPoint);
    scaleX = i->scaleX;
    scaleY = i->scaleY;
    rotation = i->rotation;
    blockName = i->blockName;
  }
}

bool Insert::IsSameGeometry(const Shape& other) const {
  const auto* i = dynamic_cast<const Insert*>(&other);
  return i && other.type == ShapeInsert && blockName == i->blockName &&
         insertionPoint.SameAs(i->insertionPoint) && std::fabs(scaleX - i->scaleX) < Tol::Identity &&
         std::fabs(scaleY - i->scaleY) < Tol::Identity && SameAngle(rotation, i->rotation);
}

// Only a start marker draws itself; a block's entities are drawn by whoever resolves it.
void Insert::Draw(View& view, bool showGrips) const {
  bool marker = IsStartMarker();
  if (marker) view.DrawMarker(insertionPoint);
  if (!selected) return;
  if (showGrips) view.DrawGrip(insertionPoint, view.PixelsToUnits(kGripPixels));
  if (marker) {
    view.BeginXor(kXorYellow);
    view.DrawArc(insertionPoint, view.PixelsToUnits(view.MarkerSize() + 6.0), 0.0, 360.0);
    view.EndXor();
  }
}

int Insert::ToElementRecord(ElementRecord& out, double) const {
  out = ElementRecord{};
  out.type = ShapeInsert;
  out.c1 = insertionPoint.x * 100.0;
  out.c2 = insertionPoint.y * 100.0;
  out.layer = layer;
  return 0;
}

void Insert::Scale(double factor) {
  insertionPoint.Scale(factor);
  scaleX *= factor;
  scaleY *= factor;
}

void Insert::Move(double dx, double dy) { insertionPoint.Move(dx, dy); }

// Refuses unequal absolute scales (status 1, nothing changed). The rotation follows a
// reference direction; under a mirroring transform it is read backwards, which together
// with the negative scale places the mirrored block where the mirror image lies.
int Insert::Transform(const RealPointType& base, double newX, double newY, double sx, double sy,
                      double angle) {
  if (std::fabs(sx) != std::fabs(sy)) return 1;
  RealPointType p(insertionPoint.x, insertionPoint.y);
  RealPointType q = PolarPoint(p, rotation, 100.0);
  p.Transform(base, newX, newY, sx, sy, angle);
  q.Transform(base, newX, newY, sx, sy, angle);
  rotation = sx == sy ? AngleOf(p, q) : AngleOf(q, p);
  SetXY(insertionPoint, p);
  scaleX *= sx;
  scaleY *= sy;
  return 0;
}

int Insert::Snap(const RealPointType& pick, int modes, double tolerance, RealPointType& out) const {
  bool within = DistanceOf(pick, insertionPoint) <= tolerance;
  if ((modes & SnapNearest) && within) {
    SetXY(out, insertionPoint);
    return SnapNearest;
  }
  if ((modes & SnapQuadrant) && within) {
    SetXY(out, insertionPoint);
    return SnapQuadrant;
  }
  return SnapNone;
}

bool Insert::IsNear(const RealPointType& p, double tolerance) const {
  return DistanceOf(p, insertionPoint) <= 3.0 * tolerance;
}

// A reference to a named block is never caught by a window; a marker or an unnamed
// insert is tested by its insertion point.
bool Insert::IsInRect(const RealPointType& corner1, const RealPointType& corner2, bool) const {
  if (blockName && !IsStartMarker()) return false;
  return insertionPoint.IsInRect(corner1, corner2, false);
}

bool Insert::IsInCircle(const Circle& c) const {
  if (blockName && !IsStartMarker()) return false;
  return insertionPoint.IsInCircle(c);
}

Shape* Insert::Clone() const {
  auto* i = new (std::nothrow) Insert;
  if (i) i->Assign(*this);
  return i;
}

bool Insert::Project(const RealPointType&, RealPointType& out, const RealPointType*) const {
  if (!IsStartMarker()) return false;
  SetXY(out, insertionPoint);
  return true;
}

bool Insert::Stretch(const RealPointType&, const RealPointType&, const RealPointType& from,
                     const RealPointType& to) {
  insertionPoint.Move(to.x - from.x, to.y - from.y);
  return true;
}

bool Insert::ToText(std::string& out) const {
  Shape::ToText(out);
  shape_helpers::AppendPointFields(out, insertionPoint);
  out += ',';
  out += TextForm::Real(scaleX);
  out += ',';
  out += TextForm::Real(scaleY);
  out += ',';
  out += TextForm::RealOrEmpty(rotation);
  out += ',';
  if (blockName) out += QMXStrings::BytesToHex(*blockName);
  return true;
}

// The name field always reads as a name: an empty field gives an empty name, so a null
// name comes back as a start marker.
bool Insert::FromText(const std::string& text, std::string& rest) {
  std::string tail;
  if (!Shape::FromText(text, tail)) return false;
  shape_helpers::ReadPointFields(tail, insertionPoint);
  scaleX = TextForm::ToReal(TextForm::NextField(tail));
  scaleY = TextForm::ToReal(TextForm::NextField(tail));
  rotation = TextForm::ToReal(TextForm::NextField(tail));
  blockName = QMXStrings::HexToBytes(TextForm::NextField(tail));
  rest = std::move(tail);
  return true;
}

bool Insert::HasProperty(int id) const {
  switch (id) {
    case PropInsertX: case PropInsertY: case PropScaleX: case PropScaleY: case PropRotateAngle:
    case PropBlockName:
      return true;
    default:
      return Shape::HasProperty(id);
  }
}

// Scales and rotation of a start marker are fixed.
bool Insert::SetProperty(int id, const std::string& value) {
  if (Shape::SetProperty(id, value)) return true;
  switch (id) {
    case PropInsertX: insertionPoint.x = TextForm::ToReal(value); return true;
    case PropInsertY: insertionPoint.y = TextForm::ToReal(value); return true;
    case PropScaleX: case PropScaleY: case PropRotateAngle: {
      if (IsStartMarker()) return false;
      double v = TextForm::ToReal(value);
      if (id == PropScaleX) scaleX = v;
      else if (id == PropScaleY) scaleY = v;
      else rotation = v;
      return true;
    }
    default: return false;
  }
}

bool Insert::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "Block"; return true;
    case PropInsertX: value = TextForm::Real(insertionPoint.x); return true;
    case PropInsertY: value = TextForm::Real(insertionPoint.y); return true;
    case PropScaleX: value = TextForm::Real(scaleX); return true;
    case PropScaleY: value = TextForm::Real(scaleY); return true;
    case PropRotateAngle: value = TextForm::Real(rotation); return true;
    case PropBlockName: value = blockName ? *blockName : std::string(); return true;
    default: return false;
  }
}
