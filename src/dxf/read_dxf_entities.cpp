// ReadDXF: the readers of the single entity types, the insert-scale rule and polyline bulges.
#include <cmath>
#include <memory>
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
    default:
      return true;
  }
}

void Place(Shape& s, const RealPointType& b, const RealPointType& p, double sx, double sy,
           double r, bool mirror) {
  s.Transform(b, p.x, p.y, mirror ? -sx : sx, sy, r);
}

}  // namespace

int ReadDXF::AppendShape(Shape* shape) {
  if (!shape) return 2;
  if (!IsFiniteShape(*shape)) {
    delete shape;
    return 0;
  }
  if (!output || !outputCursor || output->Count() >= kMaxOutputShapes) {
    outputLimitHit_ = true;
    delete shape;
    return 2;
  }
  try {
    bool onHead = outputCursor->AtHead();
    outputCursor->Insert(shape);
    if (!onHead) outputCursor->Next();
  } catch (const std::bad_alloc&) {
    delete shape;
    return 2;
  }
  return 0;
}

bool ReadDXF::ExtrusionMirrors(std::uint64_t entityStart) {
  SeekTo(entityStart);
  return SeekValue("230\n", "  0\n") && LineReal() < 0;
}

ReadDXF::LayerGroup ReadDXF::ReadLayerGroup(std::string_view stop, std::int32_t& layer) {
  if (!SeekValue("  8\n", stop)) return LayerGroup::kMissing;
  std::string name = LineValue();
  if (IsHiddenLayer(name)) return LayerGroup::kHidden;
  layer = LayerNumberOf(name);
  return LayerGroup::kVisible;
}

int ReadDXF::BeginEntity(Shape* shape, std::uint64_t start) {
  if (!shape) return 2;
  switch (ReadLayerGroup({}, shape->layer)) {
    case LayerGroup::kMissing:
      return 1;
    case LayerGroup::kHidden:
      SeekTo(start);
      return 0;
    case LayerGroup::kVisible:
      break;
  }
  return kReadOn;
}

int ReadDXF::PlaceEntity(std::unique_ptr<Shape> shape, std::uint64_t start, std::uint64_t resume,
                         const RealPointType& b, const RealPointType& p, double sx, double sy,
                         double r) {
  bool mirror = ExtrusionMirrors(start);
  SeekTo(resume);
  Place(*shape, b, p, sx, sy, r, mirror);
  if (!shape->IsValid()) return 0;
  return AppendShape(shape.release());
}

void ReadDXF::BeginPolyline(PolylineState& state, std::uint64_t start, const RealPointType& b,
                            const RealPointType& p, double sx, double sy, double r) {
  bool mirror = ExtrusionMirrors(start);
  state.b = b;
  state.p = p;
  state.sx = mirror ? -sx : sx;
  state.sy = sy;
  state.r = r;
  ClearSegments();
}

int ReadDXF::ReadLineEntity(const RealPointType& b, const RealPointType& p, double sx, double sy,
                            double r) {
  std::uint64_t start = Tell();
  std::unique_ptr<Line> shape(new (std::nothrow) Line());
  if (int result = BeginEntity(shape.get(), start); result != kReadOn) return result;
  double v[4];
  static constexpr std::string_view kGroups[4] = {" 10\n", " 20\n", " 11\n", " 21\n"};
  for (int i = 0; i < 4; ++i) {
    if (!SeekValue(kGroups[i])) return 1;
    v[i] = LineReal();
  }
  shape->start.x = v[0];
  shape->start.y = v[1];
  shape->end.x = v[2];
  shape->end.y = v[3];
  return PlaceEntity(std::move(shape), start, start, b, p, sx, sy, r);
}

int ReadDXF::ReadCircleEntity(const RealPointType& b, const RealPointType& p, double sx,
                              double sy, double r) {
  std::uint64_t start = Tell();
  std::unique_ptr<Circle> shape(new (std::nothrow) Circle());
  if (int result = BeginEntity(shape.get(), start); result != kReadOn) return result;
  if (!SeekValue(" 10\n")) return 1;
  shape->centre.x = LineReal();
  if (!SeekValue(" 20\n")) return 1;
  shape->centre.y = LineReal();
  if (!SeekValue(" 40\n")) return 1;
  shape->radius = LineReal();
  return PlaceEntity(std::move(shape), start, start, b, p, sx, sy, r);
}

int ReadDXF::ReadArcEntity(const RealPointType& b, const RealPointType& p, double sx, double sy,
                           double r) {
  std::uint64_t start = Tell();
  std::unique_ptr<RealArcType> shape(new (std::nothrow) RealArcType());
  if (int result = BeginEntity(shape.get(), start); result != kReadOn) return result;
  double v[5];
  static constexpr std::string_view kGroups[5] = {" 10\n", " 20\n", " 40\n", " 50\n", " 51\n"};
  for (int i = 0; i < 5; ++i) {
    if (!SeekValue(kGroups[i])) return 1;
    v[i] = LineReal();
  }
  shape->centre.x = v[0];
  shape->centre.y = v[1];
  shape->radius = v[2];
  shape->startAngle = v[3];
  shape->endAngle = v[4];
  return PlaceEntity(std::move(shape), start, start, b, p, sx, sy, r);
}

void ReadDXF::SnapInsertScales(Insert& insert) {
  double ax = std::fabs(insert.scaleX);
  double ay = std::fabs(insert.scaleY);
  double d = std::fabs(ax - ay);
  if (d > 0 && d <= kInsertScaleSnap) insert.scaleY = insert.scaleY > 0 ? ax : -ax;
}

int ReadDXF::ReadInsertEntity(const RealPointType& b, const RealPointType& p, double sx,
                              double sy, double r, bool explodeInserts, bool keepStartMarkers) {
  std::uint64_t start = Tell();
  std::unique_ptr<Insert> insert(new (std::nothrow) Insert());
  if (int result = BeginEntity(insert.get(), start); result != kReadOn) return result;
  SeekTo(start);
  if (!SeekValue("  2\n")) return 1;
  std::string rawName = LineValue();
  insert->blockName = DxfText::Decode(rawName);
  SeekTo(start);
  if (!SeekValue(" 10\n")) return 1;
  insert->insertionPoint.x = LineReal();
  SeekTo(start);
  if (!SeekValue(" 20\n")) return 1;
  insert->insertionPoint.y = LineReal();
  SeekTo(start);
  if (SeekValue(" 41\n", "  0\n")) insert->scaleX = LineReal();
  SeekTo(start);
  if (SeekValue(" 42\n", "  0\n")) insert->scaleY = LineReal();
  SeekTo(start);
  if (SeekValue(" 50\n", "  0\n")) insert->rotation = LineReal();
  bool mirror = ExtrusionMirrors(start);
  SeekTo(start);
  SnapInsertScales(*insert);

  if (insert->IsStartMarker()) {
    if (!keepStartMarkers) return 0;
    Place(*insert, b, p, sx, sy, r, mirror);
    return AppendShape(insert.release());
  }
  if (std::fabs(insert->scaleX) != std::fabs(insert->scaleY)) {
    if (showMessages)
      ShowMessageBox(LoadMessage(6), MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation);
    return 0;
  }
  Place(*insert, b, p, sx, sy, r, mirror);
  if (!explodeInserts) return AppendShape(insert.release());
  if (IsFiniteShape(*insert)) {
    RealPointType base;
    ReadBlock(rawName, insert->insertionPoint, insert->scaleX, insert->scaleY, insert->rotation,
              base, explodeInserts, keepStartMarkers);
  }
  SeekTo(start);
  return outputLimitHit_ ? 2 : 0;
}

int ReadDXF::ReadTextEntity(const RealPointType& b, const RealPointType& p, double sx, double sy,
                            double r) {
  std::uint64_t start = Tell();
  std::unique_ptr<Text> text(new (std::nothrow) Text());
  if (int result = BeginEntity(text.get(), start); result != kReadOn) return result;
  if (!SeekValue(" 10\n")) return 1;
  text->insertionPoint.x = LineReal();
  if (!SeekValue(" 20\n")) return 1;
  text->insertionPoint.y = LineReal();
  std::uint64_t behindY = Tell();

  text->height = SeekValue(" 40\n", "  0\n") ? LineReal() : 0;
  SeekTo(behindY);
  text->string = SeekValue("  1\n", "  0\n") ? DxfText::Decode(LineValue()) : std::string();
  SeekTo(behindY);
  text->angle = SeekValue(" 50\n", "  0\n") ? LineReal() : 0;
  SeekTo(behindY);
  text->width = SeekValue(" 41\n", "  0\n") ? text->height * LineReal() : text->height;
  SeekTo(behindY);
  text->flags = SeekValue(" 71\n", "  0\n") ? static_cast<std::uint8_t>(LineInteger()) : 0;
  return PlaceEntity(std::move(text), start, behindY, b, p, sx, sy, r);
}

int ReadDXF::ReadPointEntity(const RealPointType& b, const RealPointType& p, double sx,
                             double sy, double r) {
  std::uint64_t start = Tell();
  std::unique_ptr<RealPointType> point(new (std::nothrow) RealPointType());
  if (int result = BeginEntity(point.get(), start); result != kReadOn) return result;
  if (!SeekValue(" 10\n")) return 1;
  point->x = LineReal();
  if (!SeekValue(" 20\n")) return 1;
  point->y = LineReal();
  return PlaceEntity(std::move(point), start, start, b, p, sx, sy, r);
}

bool ReadDXF::BulgeToArc(RealArcType& arc, double bulge, const RealPointType& start,
                         const RealPointType& end) {
  if (bulge == 0 || !Finite(bulge) || !Finite(start) || !Finite(end)) return false;
  double h = DistanceOf(start, end) / 2;
  double radius = (h + h * bulge * bulge) / (2 * std::fabs(bulge));
  if (!(h <= radius)) radius = h;
  MathLib m;
  if (m.CentresThroughPoints(start, end, radius) != 0) return false;
  const bool major = std::fabs(bulge) > 1;
  RealPointType centre = bulge > 0 ? (major ? m.Point2 : m.Point1) : (major ? m.Point1 : m.Point2);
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

int ReadDXF::AddPolylineVertex(PolylineState& state, const Vertex& v) {
  if (state.count > 0) {
    Shape* segment = nullptr;
    const Vertex& prev = state.previous;
    if (prev.bulge == 0) {
      segment = new (std::nothrow) Line(prev.x, prev.y, v.x, v.y);
      if (!segment) {
        ClearSegments();
        return 2;
      }
    } else {
      auto* arc = new (std::nothrow) RealArcType();
      if (!arc || !BulgeToArc(*arc, prev.bulge, RealPointType(prev.x, prev.y),
                              RealPointType(v.x, v.y))) {
        delete arc;
        ClearSegments();
        return 2;
      }
      segment = arc;
    }
    segment->layer = state.layer;
    segment->Transform(state.b, state.p.x, state.p.y, state.sx, state.sy, state.r);
    try {
      segments.Append(segment);
    } catch (const std::bad_alloc&) {
      delete segment;
      ClearSegments();
      return 2;
    }
  } else {
    state.first = v;
  }
  state.previous = v;
  ++state.count;
  return 0;
}

int ReadDXF::ClosePolyline(PolylineState& state) {
  if (state.count < 1) return 0;
  Vertex closing = state.first;
  int count = state.count;
  int result = AddPolylineVertex(state, closing);
  state.count = count;
  return result;
}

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

int ReadDXF::ReadLwPolylineEntity(const RealPointType& b, const RealPointType& p, double sx,
                                  double sy, double r) {
  std::uint64_t start = Tell();
  PolylineState state;
  LayerGroup layer = ReadLayerGroup("  0\n", state.layer);
  if (layer == LayerGroup::kHidden) return 0;
  long flags = 0;
  if (layer == LayerGroup::kVisible) {
    SeekTo(start);
    if (SeekValue(" 70\n", "  0\n")) flags = LineInteger();
  }
  BeginPolyline(state, start, b, p, sx, sy, r);

  std::uint64_t cursor = start;
  for (;;) {
    SeekTo(cursor);
    Vertex v;
    if (!SeekValue(" 10\n", "  0\n")) break;
    v.x = LineReal();
    if (!SeekValue(" 20\n", "  0\n")) break;
    v.y = LineReal();
    cursor = Tell();
    if (SeekLine(" 42\n", {}, "  0\n", " 10\n") == 0 && ReadLine() == 0) v.bulge = LineReal();
    SeekTo(cursor);
    if (AddPolylineVertex(state, v) != 0) return 2;
  }
  if ((flags & 1) && ClosePolyline(state) != 0) return 2;
  SeekTo(start);
  return FinishPolyline(state.layer);
}

namespace {

// Whether a VERTEX with flags vf belongs to the outline of a POLYLINE with flags pf.
bool TakesVertex(long pf, long vf) {
  // Bit 128 only asks for a continuous linetype pattern; it does not change the vertices.
  long shapeFlags = pf & ~128L;
  if ((pf & 4) && ((vf & 8) || vf == 0)) return true;
  if ((pf & 2) && ((vf & 1) || vf == 0)) return true;
  if ((pf & 8) && (vf & 32) && !(vf & 16)) return true;
  if ((shapeFlags == 0 || shapeFlags == 1) && (vf == 0 || (vf & 2))) return true;
  return false;
}

}  // namespace

int ReadDXF::ReadPolylineEntity(const RealPointType& b, const RealPointType& p, double sx,
                                double sy, double r) {
  std::uint64_t start = Tell();
  PolylineState state;
  LayerGroup layer = ReadLayerGroup("  0\n", state.layer);
  if (layer == LayerGroup::kHidden) return 0;
  long pf = 0;
  if (layer == LayerGroup::kVisible) {
    SeekTo(start);
    if (SeekLine(" 70\n", "  70\n", "SEQEND\n", "  0\n") == 0 && ReadLine() == 0)
      pf = LineInteger();
  }
  BeginPolyline(state, start, b, p, sx, sy, r);

  std::uint64_t cursor = start;
  std::uint64_t lastSearchStart = start;
  for (;;) {
    SeekTo(cursor);
    std::uint64_t searchStart = cursor;
    if (SeekLine("VERTEX\n", "SEQEND\n") != 0) break;
    lastSearchStart = searchStart;
    std::uint64_t behindVertex = Tell();
    cursor = behindVertex;
    long vf = 0;
    if (SeekLine(" 70\n", "  70\n", "SEQEND\n", "  0\n") == 0 && ReadLine() == 0)
      vf = LineInteger();
    if (!TakesVertex(pf, vf)) continue;
    Vertex v;
    SeekTo(behindVertex);
    if (!SeekValue(" 10\n", "  0\n")) break;
    v.x = LineReal();
    if (!SeekValue(" 20\n", "  0\n")) break;
    v.y = LineReal();
    SeekTo(behindVertex);
    if (SeekValue(" 42\n", "  0\n")) v.bulge = LineReal();
    if (AddPolylineVertex(state, v) != 0) return 2;
  }
  if ((pf & 1) && ClosePolyline(state) != 0) return 2;
  SeekTo(lastSearchStart);
  return FinishPolyline(state.layer);
}
