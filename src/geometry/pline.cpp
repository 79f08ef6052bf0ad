// The polyline entity: an open or closed chain of straight segments. Most operations run
// the line operation on each segment in turn (vertex i-1 to i, then the closing segment).
#include "geometry/pline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>

#include "geometry/circle.h"
#include "geometry/geo_math.h"
#include "geometry/line.h"
#include "geometry/shape_helpers.h"
#include "geometry/math_lib.h"
#include "geometry/tolerances.h"
#include "geometry/view.h"

namespace {

using shape_helpers::SetXY;

// Fields of the vertex list longer than this count as empty.
constexpr std::size_t kMaxVertexField = 255;

double VertexFieldValue(std::string_view field) {
  if (field.size() > kMaxVertexField) return 0.0;
  return TextForm::ToReal(std::string(field));
}

// The corner of two consecutive offset segments b and a: their intersection when the
// lines meet and their directions differ, else `fallback`.
RealPointType Corner(const Line& b, const Line& a, const RealPointType& fallback) {
  MathLib m;
  if (m.IntersectLines(b.start, b.end, a.start, a.end) == 0 &&
      std::fabs(AngleOf(a.start, a.end) - AngleOf(b.start, b.end)) >= Tol::Alignment)
    return RealPointType(m.Point1.x, m.Point1.y);
  return RealPointType(fallback.x, fallback.y);
}

}  // namespace

PLine::PLine(const PLine& other) : Shape(other), closed(other.closed) { CopyVerticesFrom(other); }

PLine& PLine::operator=(const PLine& other) {
  if (this != &other) {
    Shape::operator=(other);
    closed = other.closed;
    CopyVerticesFrom(other);
  }
  return *this;
}

PLine::~PLine() { delete[] vertices; }

bool PLine::CopyVerticesFrom(const PLine& other) {
  ClearVertices();
  if (other.count <= 0) return true;
  vertices = new (std::nothrow) RealPointType[static_cast<std::size_t>(other.count)];
  if (!vertices) return false;
  for (std::int32_t i = 0; i < other.count; ++i) vertices[i] = other.vertices[i];
  capacity = count = other.count;
  return true;
}

// Growth keeps appends amortised: one at a time up to 10, then by a tenth plus 5.
bool PLine::AddVertex(const RealPointType& p) {
  if (count == capacity) {
    std::int64_t grown = count <= 9 ? std::int64_t{count} + 1
                                    : static_cast<std::int64_t>(count * 1.1 + 5);
    grown = std::min<std::int64_t>(grown, std::numeric_limits<std::int32_t>::max());
    if (grown <= count) return false;
    auto* bigger = new (std::nothrow) RealPointType[static_cast<std::size_t>(grown)];
    if (!bigger) return false;
    for (std::int32_t i = 0; i < count; ++i) bigger[i] = vertices[i];
    delete[] vertices;
    vertices = bigger;
    capacity = static_cast<std::int32_t>(grown);
  }
  vertices[count].Assign(p);
  ++count;
  return true;
}

void PLine::ClearVertices() {
  delete[] vertices;
  vertices = nullptr;
  count = capacity = 0;
}

RealPointType* PLine::Vertex(int i) { return i >= 0 && i < count ? &vertices[i] : nullptr; }
const RealPointType* PLine::Vertex(int i) const {
  return i >= 0 && i < count ? &vertices[i] : nullptr;
}

void PLine::Assign(const Shape& src) {
  Shape::Assign(src);
  if (src.type != ShapePLine) return;
  const auto* p = dynamic_cast<const PLine*>(&src);
  if (!p || p == this) return;
  closed = p->closed;
  CopyVerticesFrom(*p);
}

bool PLine::IsSameGeometry(const Shape& other) const {
  const auto* p = dynamic_cast<const PLine*>(&other);
  if (!p || other.type != ShapePLine || p->closed != closed || p->count != count) return false;
  for (std::int32_t i = 0; i < count; ++i)
    if (!vertices[i].IsSameGeometry(p->vertices[i])) return false;
  return true;
}

bool PLine::IsValid() const { return true; }

void PLine::Draw(View& view, bool showGrips) const {
  if (count == 0) return;
  auto drawVertex = [&](const RealPointType& v) {
    RealPointType point(v.x, v.y);
    point.selected = selected;
    point.Draw(view, showGrips);
  };
  if (count == 1) {
    drawVertex(vertices[0]);
    return;
  }
  for (std::int32_t i = 1; i < count; ++i) view.DrawLine(vertices[i - 1], vertices[i]);
  if (selected)
    for (std::int32_t i = 0; i < count; ++i) drawVertex(vertices[i]);
  if (closed) view.DrawLine(vertices[count - 1], vertices[0]);
}

int PLine::ToElementRecord(ElementRecord&, double) const { return 1; }

void PLine::Scale(double factor) {
  for (std::int32_t i = 0; i < count; ++i) vertices[i].Scale(factor);
}

void PLine::Move(double dx, double dy) {
  for (std::int32_t i = 0; i < count; ++i) vertices[i].Move(dx, dy);
}

// Uneven scales are applied to the vertices as they are.
int PLine::Transform(const RealPointType& base, double newX, double newY, double scaleX,
                     double scaleY, double angle) {
  for (std::int32_t i = 0; i < count; ++i)
    vertices[i].Transform(base, newX, newY, scaleX, scaleY, angle);
  return 0;
}

// Segments are snapped backwards (vertex i to vertex i-1), the closing one last to first.
int PLine::Snap(const RealPointType& pick, int modes, double tolerance, RealPointType& out) const {
  if (count < 2 || modes == SnapNone) return SnapNone;
  for (std::int32_t i = 1; i < count; ++i) {
    int r = Line(vertices[i], vertices[i - 1]).Snap(pick, modes, tolerance, out);
    if (r != SnapNone) return r;
  }
  if (closed) return Line(vertices[count - 1], vertices[0]).Snap(pick, modes, tolerance, out);
  return SnapNone;
}

bool PLine::IsNear(const RealPointType& p, double tolerance) const {
  if (count < 2) return false;
  for (std::int32_t i = 1; i < count; ++i)
    if (Line(vertices[i - 1], vertices[i]).IsNear(p, tolerance)) return true;
  return closed && Line(vertices[0], vertices[count - 1]).IsNear(p, tolerance);
}

bool PLine::NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const {
  if (count < 2) return false;
  for (std::int32_t i = 1; i < count; ++i)
    if (Line(vertices[i - 1], vertices[i]).NearestPoint(p, out, tolerance)) return true;
  return closed && Line(vertices[0], vertices[count - 1]).NearestPoint(p, out, tolerance);
}

bool PLine::IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                     bool crossing) const {
  if (!crossing) {
    for (std::int32_t i = 0; i < count; ++i)
      if (!vertices[i].IsInRect(corner1, corner2, false)) return false;
    return true;
  }
  if (count == 0) return false;
  if (count == 1) return vertices[0].IsInRect(corner1, corner2, false);
  for (std::int32_t i = 1; i < count; ++i)
    if (Line(vertices[i - 1], vertices[i]).IsInRect(corner1, corner2, true)) return true;
  return closed && Line(vertices[count - 1], vertices[0]).IsInRect(corner1, corner2, true);
}

bool PLine::IsInCircle(const Circle& c) const {
  for (std::int32_t i = 0; i < count; ++i)
    if (!vertices[i].IsInCircle(c)) return false;
  return true;
}

Shape* PLine::Clone() const {
  auto* p = new (std::nothrow) PLine;
  if (!p) return nullptr;
  p->Assign(*this);
  if (p->count != count) {
    delete p;
    return nullptr;
  }
  return p;
}

double PLine::Length() const {
  if (count < 2) return 0.0;
  double total = 0.0;
  for (std::int32_t i = 1; i < count; ++i) total += DistanceOf(vertices[i - 1], vertices[i]);
  if (closed) total += DistanceOf(vertices[count - 1], vertices[0]);
  return total;
}

// Every segment is offset by the line rule; consecutive offset segments meet at the
// intersection of their lines unless they are (nearly) parallel. Fails on a zero-length
// segment.
bool PLine::Offset(Shape& out, double distance) const {
  if (!dynamic_cast<PLine*>(&out) || out.type != ShapePLine || count < 2) return false;
  PLine result;
  result.Assign(*this);
  if (result.count != count) return false;
  RealPointType* v = result.vertices;
  Line previous;
  for (std::int32_t i = 1; i < count; ++i) {
    Line a;
    if (!Line(vertices[i - 1], vertices[i]).Offset(a, distance)) return false;
    SetXY(v[i], a.end);
    SetXY(v[i - 1], i == 1 ? a.start : Corner(previous, a, a.start));
    previous = a;
  }
  if (closed) {
    Line a;
    if (!Line(vertices[count - 1], vertices[0]).Offset(a, distance)) return false;
    SetXY(v[count - 1], Corner(Line(v[count - 2], v[count - 1]), a, a.start));
    SetXY(v[0], Corner(Line(v[0], v[1]), a, a.end));
  }
  out.Assign(result);
  return true;
}

// The first foot on a segment wins without a reference; with one, a later foot replaces
// it when strictly nearer to the reference.
bool PLine::Project(const RealPointType& p, RealPointType& out,
                    const RealPointType* reference) const {
  if (count < 2) return false;
  bool found = false;
  auto tryLine = [&](const Line& seg) {
    RealPointType foot;
    if (!seg.ProjectOnSegment(p, foot, reference)) return false;
    if (!found || (reference && DistanceOf(foot, *reference) < DistanceOf(out, *reference)))
      SetXY(out, foot);
    found = true;
    return !reference;
  };
  for (std::int32_t i = 1; i < count; ++i)
    if (tryLine(Line(vertices[i - 1], vertices[i]))) return true;
  if (closed && tryLine(Line(vertices[0], vertices[count - 1]))) return true;
  return found;
}

bool PLine::OffsetToward(Shape& out, const RealPointType& side, double distance) const {
  if (!dynamic_cast<PLine*>(&out) || out.type != ShapePLine) return false;
  PLine plus, minus;
  bool okPlus = Offset(plus, distance);
  bool okMinus = Offset(minus, -distance);
  if (!okPlus && !okMinus) return false;
  if (okPlus != okMinus) {
    out.Assign(okPlus ? plus : minus);
    return true;
  }
  RealPointType f1, f2;
  if (!plus.Project(side, f1, nullptr) || !minus.Project(side, f2, nullptr)) {
    out.Assign(plus);
    return true;
  }
  out.Assign(DistanceOf(f1, side) < DistanceOf(f2, side) ? plus : minus);
  return true;
}

bool PLine::Stretch(const RealPointType& corner1, const RealPointType& corner2,
                    const RealPointType& from, const RealPointType& to) {
  for (std::int32_t i = 0; i < count; ++i)
    if (vertices[i].IsInRect(corner1, corner2, false))
      vertices[i].Move(to.x - from.x, to.y - from.y);
  return true;
}

// The vertex list is written as differences to the previous vertex. Each difference is
// taken from the vertex the reader will rebuild (the written fields summed up), so the
// rounding of one field does not add up along the list.
bool PLine::ToText(std::string& out) const {
  Shape::ToText(out);
  out.reserve(out.size() + 24 + static_cast<std::size_t>(count) * 16);
  out += ',';
  if (closed) out += '1';
  out += ",,";
  out += std::to_string(count);
  double px = 0.0, py = 0.0;
  for (std::int32_t i = 0; i < count; ++i) {
    std::string fx = TextForm::RealOrEmpty(vertices[i].x - px);
    std::string fy = TextForm::RealOrEmpty(vertices[i].y - py);
    px += TextForm::ToReal(fx);
    py += TextForm::ToReal(fy);
    out += ',';
    out += fx;
    out += ',';
    out += fy;
  }
  return true;
}

// Reads count vertices from the fields that follow, scanning the text once. False when
// the count is negative or the text holds fewer vertices than it claims (the vertices
// found are kept); nothing is allocated for vertices that are not there.
bool PLine::FromText(const std::string& text, std::string& rest) {
  std::string tail;
  if (!Shape::FromText(text, tail)) return false;
  closed = TextForm::ToInt(TextForm::NextField(tail)) != 0;
  TextForm::NextField(tail);
  const int wanted = TextForm::ToInt(TextForm::NextField(tail));
  ClearVertices();

  const std::string_view fields(tail);
  std::size_t pos = 0;
  bool more = !fields.empty();
  auto nextField = [&](std::string_view& field) {
    if (!more) return false;
    std::size_t comma = fields.find(',', pos);
    if (comma == std::string_view::npos) {
      field = fields.substr(pos);
      pos = fields.size();
      more = false;
    } else {
      field = fields.substr(pos, comma - pos);
      pos = comma + 1;
    }
    return true;
  };

  double px = 0.0, py = 0.0;
  while (count < wanted) {
    std::string_view fx, fy;
    if (!nextField(fx) || !nextField(fy)) break;
    px += VertexFieldValue(fx);
    py += VertexFieldValue(fy);
    if (!AddVertex(RealPointType(px, py))) break;
  }
  rest = more ? std::string(fields.substr(pos)) : std::string();
  return wanted >= 0 && count == wanted;
}

bool PLine::HasProperty(int id) const {
  return id == PropLength || id == PropPointsCount || id == PropIsClosed || Shape::HasProperty(id);
}

bool PLine::SetProperty(int id, const std::string& value) { return Shape::SetProperty(id, value); }

bool PLine::GetProperty(int id, std::string& value) const {
  if (Shape::GetProperty(id, value)) return true;
  switch (id) {
    case PropObjectName: value = "PLine"; return true;
    case PropLength: value = TextForm::Real(Length()); return true;
    case PropPointsCount: value = std::to_string(count); return true;
    case PropIsClosed: value = closed ? "Yes" : "No"; return true;
    default: return false;
  }
}

// Length along the polyline to the foot of p on the first segment near p; the total of
// the open segments when no segment is near.
double PLine::DistanceAlong(const RealPointType& p, double tolerance) const {
  if (count < 2) return 0.0;
  double walked = 0.0;
  auto along = [&](const Line& seg, double& result) {
    if (!seg.IsNear(p, tolerance)) return false;
    RealPointType foot;
    result = seg.ProjectOnSegment(p, foot, nullptr) ? walked + DistanceOf(seg.start, foot) : walked;
    return true;
  };
  double result = 0.0;
  for (std::int32_t i = 1; i < count; ++i) {
    Line seg(vertices[i - 1], vertices[i]);
    if (along(seg, result)) return result;
    walked += seg.Length();
  }
  if (closed && along(Line(vertices[count - 1], vertices[0]), result)) return result;
  return walked;
}

bool PLine::StartPoint(RealPointType& out) const {
  if (count == 0) {
    out.x = out.y = 0.0;
    return false;
  }
  SetXY(out, vertices[0]);
  return true;
}

bool PLine::EndPoint(RealPointType& out) const {
  if (count == 0) {
    out.x = out.y = 0.0;
    return false;
  }
  SetXY(out, closed ? vertices[0] : vertices[count - 1]);
  return true;
}
