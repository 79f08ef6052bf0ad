// The single-line text entity and its box.
#include "geometry/text.h"

#include <cmath>
#include <new>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "geometry/shape_helpers.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"
#include "qmxlib/qmx_strings.h"

namespace {

using shape_helpers::SameAngle;
using shape_helpers::SetXY;

}  // namespace

// L = |width * characters| along the baseline (backwards when flag 2 is set); the height
// side turns over for an upside-down text and again for a negative width.
void Text::TextFrame(RealPointType& a, RealPointType& b, RealPointType& c, RealPointType& d) const {
  // A null string counts as no characters, which puts b on a and c on d. With width 2, five
  // characters, height 3 and angle 0 at the origin, the corners are (0,0), (10,0), (10,3) and
  // (0,3).
  double chars = string ? static_cast<double>(string->size()) : 0.0;
  double len = std::fabs(width * chars);
  RealPointType pa(insertionPoint.x, insertionPoint.y);
  RealPointType pb = PolarPoint(pa, angle, (flags & Backwards) ? -len : len);
  double h = height;
  if (flags & UpsideDown) h = -h;
  // The two sign changes cancel when an upside-down text also has a negative width.
  if (width < 0) h = -h;
  SetXY(a, pa);
  SetXY(b, pb);
  SetXY(c, PolarPoint(pb, angle + 90.0, h));
  SetXY(d, PolarPoint(pa, angle + 90.0, h));
}

void Text::Assign(const Shape& src) {
  Shape::Assign(src);
  // The base fields are already copied here, so layer and selection are taken over even from
  // another kind of entity.
  if (src.type != ShapeText) return;
  if (const auto* t = dynamic_cast<const Text*>(&src)) {
    if (t == this) return;
    SetXY(insertionPoint, t->insertionPoint);
    height = t->height;
    angle = t->angle;
    width = t->width;
    flags = t->flags;
    string = t->string;
  }
}

bool Text::IsSameGeometry(const Shape& other) const {
  const auto* t = dynamic_cast<const Text*>(&other);
  // A null string and an empty one count as different. Angles go through SameAngle, so 0 and 360
  // match.
  return t && other.type == ShapeText && string == t->string &&
         insertionPoint.SameAs(t->insertionPoint) && std::fabs(height - t->height) < Tol::Identity &&
         SameAngle(angle, t->angle) && std::fabs(width - t->width) < Tol::Identity &&
         flags == t->flags;
}

void Text::Draw(View& view, bool showGrips) const {
  view.DrawText(insertionPoint, string ? *string : std::string(), height, width, angle, flags);
  if (!selected) return;
  // The grip size is converted from pixels to drawing units, so it does not depend on the zoom.
  if (showGrips) view.DrawGrip(insertionPoint, view.PixelsToUnits(kGripPixels));
  // The outline must be drawn between BeginXor and EndXor, so that the mode does not leak into
  // later drawing.
  view.BeginXor(kXorWhite);
  DrawOutline(view);
  view.EndXor();
}

void Text::DrawOutline(View& view) const {
  RealPointType a, b, c, d;
  TextFrame(a, b, c, d);
  view.DrawLine(a, b);
  view.DrawLine(b, c);
  view.DrawLine(c, d);
  view.DrawLine(d, a);
}

// A text is never a contour element: only the type and layer are written.
int Text::ToElementRecord(ElementRecord& out, double) const {
  // Resetting the record first clears coordinates left from an earlier element. The return value 1
  // tells the caller that no usable element was written.
  out = ElementRecord{};
  out.type = ShapeText;
  out.layer = layer;
  return 1;
}

void Text::Scale(double factor) {
  insertionPoint.Scale(factor);
  height *= factor;
  // width is the advance per character, so it scales like a length; angle and flags stay as they
  // are.
  width *= factor;
}

void Text::Move(double dx, double dy) { insertionPoint.Move(dx, dy); }

// The baseline direction is carried through the transform as a line from the insertion
// point along the text angle; a mirroring transform leaves a negative width or height.
// The reference line always points along the angle, also for a backwards text, so that
// an identity transform keeps the angle.
int Text::Transform(const RealPointType& base, double newX, double newY, double scaleX,
                    double scaleY, double angleBy) {
  double chars = string ? static_cast<double>(string->size()) : 0.0;
  double len = std::fabs(width * chars);
  // A zero-length baseline has no direction to measure afterwards, so in that case only the
  // insertion point is transformed.
  if (len != 0) {
    Line baseline(insertionPoint, PolarPoint(insertionPoint, angle, len));
    baseline.Transform(base, newX, newY, scaleX, scaleY, angleBy);
    // The angle is measured from the transformed end points, so it takes in rotation, mirroring
    // and unequal scales together. The two corrections below store 360 as 0 and lift a negative
    // angle by one turn.
    double a = AngleOf(baseline.start, baseline.end);
    if (a >= 360.0) a -= 360.0;
    if (a < 0) a += 360.0;
    angle = a;
    SetXY(insertionPoint, baseline.start);
  } else {
    insertionPoint.Transform(base, newX, newY, scaleX, scaleY, angleBy);
  }
  // The signs matter to TextFrame. With scaleX -1, a text at angle 0 turns to 180 and its width
  // becomes negative; the negative width flips the height side, so the box still lies above the
  // baseline.
  height *= scaleY;
  width *= scaleX;
  return 0;
}

int Text::Snap(const RealPointType& pick, int modes, double tolerance, RealPointType& out) const {
  // The insertion point is the only snap point of a text, and it answers only to SnapNearest.
  if ((modes & SnapNearest) && DistanceOf(pick, insertionPoint) <= tolerance) {
    SetXY(out, insertionPoint);
    return SnapNearest;
  }
  return SnapNone;
}

// p lies in the box enlarged by tolerance on every side, measured in the text's own frame.
bool Text::IsNear(const RealPointType& p, double tolerance) const {
  RealPointType a, b, c, d;
  TextFrame(a, b, c, d);
  // Opposite corners a and c are enough, because after turning by -angle about a the box is
  // parallel to the axes. For a text at (5,5) with angle 90, length 10 and height 3, c is (2,15)
  // and turns into (10,3); the point (4,10) turns into (5,1), which is inside.
  RealPointType lo(a.x, a.y), hi(c.x, c.y), q(p.x, p.y);
  const RealPointType origin(a.x, a.y);
  lo.Transform(origin, 0.0, 0.0, 1.0, 1.0, -angle);
  hi.Transform(origin, 0.0, 0.0, 1.0, 1.0, -angle);
  q.Transform(origin, 0.0, 0.0, 1.0, 1.0, -angle);
  // The comparisons below need the smaller coordinates in lo, but c can lie left of a or below it
  // when the text is backwards or upside down.
  BoxOfTwo(lo, hi);
  return lo.x - tolerance <= q.x && q.x <= hi.x + tolerance && lo.y - tolerance <= q.y &&
         q.y <= hi.y + tolerance;
}

bool Text::IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                    bool crossing) const {
  RealPointType a, b, c, d;
  TextFrame(a, b, c, d);
  // A window selection needs all four corners inside, while a crossing selection is satisfied by
  // one side of the box.
  if (!crossing) {
    return a.IsInRect(corner1, corner2, false) && b.IsInRect(corner1, corner2, false) &&
           c.IsInRect(corner1, corner2, false) && d.IsInRect(corner1, corner2, false);
  }
  const Line sides[4] = {Line(a, b), Line(b, c), Line(c, d), Line(d, a)};
  for (const auto& side : sides)
    if (side.IsInRect(corner1, corner2, true)) return true;
  return false;
}

bool Text::IsInCircle(const Circle& c) const {
  RealPointType p[4];
  TextFrame(p[0], p[1], p[2], p[3]);
  // A circle is convex, so four corners inside put the whole box inside. A corner exactly on the
  // circle counts as inside.
  for (const auto& corner : p)
    if (DistanceOf(corner, c.centre) > c.radius) return false;
  return true;
}

Shape* Text::Clone() const {
  auto* t = new (std::nothrow) Text;
  // Assign also copies the layer and the selection state. The result is null when allocation
  // fails.
  if (t) t->Assign(*this);
  return t;
}

// A text wholly inside the rectangle moves; otherwise it is resized by the move, spread
// over its characters in width.
bool Text::Stretch(const RealPointType& corner1, const RealPointType& corner2,
                   const RealPointType& from, const RealPointType& to) {
  if (IsInRect(corner1, corner2, false)) {
    insertionPoint.Move(to.x - from.x, to.y - from.y);
    return true;
  }
  std::size_t chars = string ? string->size() : 0;
  // The check prevents a division by zero. A text without characters keeps its size, yet the call
  // still reports success.
  if (chars > 0) {
    // Dragging a five-character text by 10 in x adds 2 to the width of each character, so the
    // whole text grows by 10.
    width += (to.x - from.x) / static_cast<double>(chars);
    height += to.y - from.y;
  }
  return true;
}

bool Text::ToText(std::string& out) const {
  // FromText reads the fields in this same order, so both must change together. A text with a null
  // string on layer 2 at (10,0), with flags 0, height 3, angle 0 and width 2, gives
  // "6,2,,10,,0,3,0,2,".
  Shape::ToText(out);
  shape_helpers::AppendPointFields(out, insertionPoint);
  out += ',';
  out += std::to_string(flags);
  out += ',';
  out += TextForm::Real(height);
  out += ',';
  out += TextForm::Real(angle);
  out += ',';
  out += TextForm::Real(width);
  out += ',';
  // The hex form keeps commas in the string from being taken for field separators.
  if (string) out += QMXStrings::BytesToHex(*string);
  return true;
}

// The string field always reads as a string: an empty field gives an empty, not a null one.
bool Text::FromText(const std::string& text, std::string& rest) {
  std::string tail;
  if (!Shape::FromText(text, tail)) return false;
  shape_helpers::ReadPointFields(tail, insertionPoint);
  // The cast keeps the low eight bits, so 257 is stored as 1.
  flags = static_cast<std::uint8_t>(TextForm::ToInt(TextForm::NextField(tail)));
  height = TextForm::ToReal(TextForm::NextField(tail));
  angle = TextForm::ToReal(TextForm::NextField(tail));
  width = TextForm::ToReal(TextForm::NextField(tail));
  string = QMXStrings::HexToBytes(TextForm::NextField(tail));
  rest = std::move(tail);
  return true;
}

bool Text::HasProperty(int id) const {
  // These ids must stay in step with the cases of SetProperty and GetProperty below.
  switch (id) {
    case PropPointX: case PropPointY: case PropText: case PropTextWidth: case PropTextHeight:
    case PropTextAngle: case PropTextStyle:
      return true;
    default:
      return Shape::HasProperty(id);
  }
}

bool Text::SetProperty(int id, const std::string& value) {
  // The base handles the layer. PropObjectName matches no case here either, so the name cannot be
  // set.
  if (Shape::SetProperty(id, value)) return true;
  switch (id) {
    case PropPointX: insertionPoint.x = TextForm::ToReal(value); return true;
    case PropPointY: insertionPoint.y = TextForm::ToReal(value); return true;
    // Assigning even an empty value turns a null string into a present one.
    case PropText: string = value; return true;
    case PropTextWidth: width = TextForm::ToReal(value); return true;
    case PropTextHeight: height = TextForm::ToReal(value); return true;
    case PropTextAngle: angle = TextForm::ToReal(value); return true;
    case PropTextStyle: flags = static_cast<std::uint8_t>(TextForm::ToInt(value)); return true;
    default: return false;
  }
}

bool Text::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "Text"; return true;
    case PropPointX: value = TextForm::Real(insertionPoint.x); return true;
    case PropPointY: value = TextForm::Real(insertionPoint.y); return true;
    // A null string reads as empty text, so the caller cannot tell the two apart here.
    case PropText: value = string ? *string : std::string(); return true;
    case PropTextWidth: value = TextForm::Real(width); return true;
    case PropTextHeight: value = TextForm::Real(height); return true;
    case PropTextAngle: value = TextForm::Real(angle); return true;
    case PropTextStyle: value = std::to_string(flags); return true;
    default: return false;
  }
}
