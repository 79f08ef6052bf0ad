// Builders for the automatic nesting tests: assorted parts, a layout filler, and an oracle
// that checks a finished layout pair by pair (overlaps and the spacing) and against the plate
// (the margin).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/dwgdata.h"
#include "geometry/pline.h"
#include "nesting/auto_nest_lib.h"
#include "test_parts.h"

namespace auto_nest_parts {

using test_parts::NewArc;
using test_parts::NewCircle;
using test_parts::NewLine;

inline std::unique_ptr<NestPart> NamedPart(const std::string& name) {
  auto part = std::make_unique<NestPart>();
  part->name = name;
  return part;
}

// An L: a w x h box without its upper-right quarter, as one closed polyline.
inline std::unique_ptr<NestPart> MakeLPart(double w, double h, const std::string& name = "L") {
  auto part = NamedPart(name);
  auto* pl = new PLine;
  pl->layer = 1;
  for (auto [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h / 2}, {w / 2, h / 2}, {w / 2, h}, {0.0, h}})
    pl->AddVertex(RealPointType(x, y));
  pl->closed = true;
  part->AddShape(pl);
  return part;
}

// A slot: two half circles joined by straight sides, long side along Y.
inline std::unique_ptr<NestPart> MakeSlotPart(double len, double r, const std::string& name = "SLOT") {
  auto part = NamedPart(name);
  part->AddShape(NewLine(-r, 0, -r, len, 1));
  part->AddShape(NewArc(0, len, r, 0, 180, 1));
  part->AddShape(NewLine(r, len, r, 0, 1));
  part->AddShape(NewArc(0, 0, r, 180, 360, 1));
  return part;
}

// A triangle.
inline std::unique_ptr<NestPart> MakeTrianglePart(double w, double h, const std::string& name = "TRI") {
  auto part = NamedPart(name);
  part->AddShape(NewLine(0, 0, w, 0, 1));
  part->AddShape(NewLine(w, 0, w * 0.3, h, 1));
  part->AddShape(NewLine(w * 0.3, h, 0, 0, 1));
  return part;
}

// A frame: a square with a large square hole on layer 2.
inline std::unique_ptr<NestPart> MakeFramePart(double outer, double wall, const std::string& name = "FRAME") {
  auto part = NamedPart(name);
  test_parts::AddRect(*part, 0, 0, outer, outer, 1);
  test_parts::AddRect(*part, wall, wall, outer - 2 * wall, outer - 2 * wall, 2);
  return part;
}

// A dozen assorted parts (sizes in mm).
inline std::vector<std::unique_ptr<NestPart>> SampleParts() {
  std::vector<std::unique_ptr<NestPart>> parts;
  parts.push_back(test_parts::MakeRectPart(400, 150, 1, "R400"));
  parts.push_back(test_parts::MakeRectPart(120, 80, 1, "R120"));
  parts.push_back(test_parts::MakeRingPart(90, 60, "RING90"));
  parts.push_back(test_parts::MakeRingPart(30, 12, "RING30"));
  parts.push_back(MakeLPart(300, 200, "L300"));
  parts.push_back(MakeLPart(90, 140, "L90"));
  parts.push_back(MakeSlotPart(160, 25, "SLOT"));
  parts.push_back(MakeTrianglePart(250, 120, "TRI"));
  parts.push_back(MakeFramePart(220, 30, "FRAME"));
  parts.push_back(test_parts::MakePlateWithHoles("PLATE"));
  parts.push_back(test_parts::MakeRectPart(8, 6, 1, "TINY"));
  parts.push_back(test_parts::MakeRingPart(7, 3, "WASHER"));
  return parts;
}

// Appends `copies` fresh items of every part, interleaved.
inline void FillLayout(AutoNestLib& lib, const std::vector<std::unique_ptr<NestPart>>& parts,
                       int copies) {
  for (int c = 0; c < copies; ++c)
    for (const auto& p : parts) lib.layout.Append(new NestInsertSet(p.get()));
}

// ---- overlap oracle --------------------------------------------------------------------

struct Outline {
  std::vector<DWGDATA> elements;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline Outline OutlineOf(NestInsertSet* item, bool ignoreInner) {
  Outline o;
  item->UpdateOutline(ignoreInner, true);
  ElementChain chain;
  ShapesToElements(item->outline.shapes, chain, ignoreInner, true);
  RealPointType mn, mx;
  ChainExtents(&chain.head, mn, mx);
  o.x0 = mn.x;
  o.y0 = mn.y;
  o.x1 = mx.x;
  o.y1 = mx.y;
  for (const DwgNode* n = chain.head.next; n; n = n->next)
    if (n->data.kind >= DwgSegment && n->data.kind <= DwgCircle) o.elements.push_back(n->data);
  return o;
}

// The elements as short segments: arcs and circles flattened into chords that stay within
// kChord of the true curve.
constexpr double kChord = 0.002;
using Segment = std::array<double, 4>;

inline std::vector<Segment> Flatten(const Outline& o) {
  std::vector<Segment> segs;
  for (const DWGDATA& d : o.elements) {
    if (d.kind == DwgSegment) {
      segs.push_back({d.c1, d.c2, d.c3, d.c4});
      continue;
    }
    double a0 = d.kind == DwgCircle ? 0 : d.c4, a1 = d.kind == DwgCircle ? 360 : d.c5;
    while (a1 <= a0) a1 += 360;
    const double r = std::max(d.c3, 1e-9);
    const double step = 2 * std::acos(std::max(-1.0, 1 - kChord / r));  // radians per chord
    const int n = std::max(8, static_cast<int>(std::ceil((a1 - a0) * M_PI / 180 / step)));
    for (int i = 0; i < n; ++i) {
      double t0 = (a0 + (a1 - a0) * i / n) * M_PI / 180, t1 = (a0 + (a1 - a0) * (i + 1) / n) * M_PI / 180;
      segs.push_back({d.c1 + d.c3 * std::cos(t0), d.c2 + d.c3 * std::sin(t0),
                      d.c1 + d.c3 * std::cos(t1), d.c2 + d.c3 * std::sin(t1)});
    }
  }
  return segs;
}

// Even-odd test against the flattened outline.
inline bool Inside(double px, double py, const std::vector<Segment>& segs) {
  bool in = false;
  for (const auto& s : segs) {
    if ((s[1] > py) == (s[3] > py)) continue;
    double x = s[0] + (py - s[1]) * (s[2] - s[0]) / (s[3] - s[1]);
    if (x > px) in = !in;
  }
  return in;
}

inline double PointSegmentDistance(double px, double py, const Segment& s) {
  const double vx = s[2] - s[0], vy = s[3] - s[1], len2 = vx * vx + vy * vy;
  double t = len2 > 0 ? ((px - s[0]) * vx + (py - s[1]) * vy) / len2 : 0;
  t = std::min(1.0, std::max(0.0, t));
  return std::hypot(px - s[0] - t * vx, py - s[1] - t * vy);
}

// Plain distance of two segments: 0 when they cross, else the nearest end point.
inline double SegmentDistance(const Segment& a, const Segment& b) {
  auto side = [](const Segment& s, double x, double y) {
    return (s[2] - s[0]) * (y - s[1]) - (s[3] - s[1]) * (x - s[0]);
  };
  const double d1 = side(a, b[0], b[1]), d2 = side(a, b[2], b[3]);
  const double d3 = side(b, a[0], a[1]), d4 = side(b, a[2], a[3]);
  if (((d1 < 0) != (d2 < 0)) && ((d3 < 0) != (d4 < 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0)
    return 0;
  return std::min({PointSegmentDistance(b[0], b[1], a), PointSegmentDistance(b[2], b[3], a),
                   PointSegmentDistance(a[0], a[1], b), PointSegmentDistance(a[2], a[3], b)});
}

// The smallest distance between two flattened outlines, looking only at segments whose boxes
// come within `reach` of each other (reach or more when none does).
inline double OutlineDistance(const std::vector<Segment>& a, const std::vector<Segment>& b,
                              double reach) {
  double best = reach;
  for (const Segment& p : a) {
    const double px0 = std::min(p[0], p[2]) - reach, px1 = std::max(p[0], p[2]) + reach;
    const double py0 = std::min(p[1], p[3]) - reach, py1 = std::max(p[1], p[3]) + reach;
    for (const Segment& q : b) {
      if (std::max(q[0], q[2]) < px0 || std::min(q[0], q[2]) > px1 ||
          std::max(q[1], q[3]) < py0 || std::min(q[1], q[3]) > py1)
        continue;
      best = std::min(best, SegmentDistance(p, q));
    }
  }
  return best;
}

// A point on the first element, a little way along it.
inline void SamplePoint(const DWGDATA& d, double& x, double& y) {
  if (d.kind == DwgSegment) {
    x = d.c1 + 0.37 * (d.c3 - d.c1);
    y = d.c2 + 0.37 * (d.c4 - d.c2);
  } else {
    double a0 = d.kind == DwgCircle ? 0 : d.c4, a1 = d.kind == DwgCircle ? 360 : d.c5;
    while (a1 <= a0) a1 += 360;
    double t = (a0 + 0.37 * (a1 - a0)) * M_PI / 180;
    x = d.c1 + d.c3 * std::cos(t);
    y = d.c2 + d.c3 * std::sin(t);
  }
}

// Describes the first fault found between two parts of the layout, or returns an empty text:
// outlines closer than the spacing of the settings (less the chord tolerance on both sides),
// touching or crossing, or one lying inside the other's material. Independent of the engine's
// collision tests: plain segment distances on finely flattened outlines.
inline std::string FindOverlap(AutoNestLib& lib, bool ignoreInner) {
  const double spacing = std::max(lib.settings.PartToPartSpace, 0.5);
  const double allowed = spacing - 2 * kChord - 1e-6;
  std::vector<NestInsertSet*> items;
  std::vector<Outline> outlines;
  std::vector<std::vector<Segment>> flat;
  for (NestInsertSet* it : lib.layout) {
    items.push_back(it);
    outlines.push_back(OutlineOf(it, ignoreInner));
    flat.push_back(Flatten(outlines.back()));
  }
  for (size_t i = 0; i < outlines.size(); ++i)
    for (size_t j = i + 1; j < outlines.size(); ++j) {
      const Outline& a = outlines[i];
      const Outline& b = outlines[j];
      if (a.elements.empty() || b.elements.empty()) continue;
      if (a.x1 + spacing < b.x0 || b.x1 + spacing < a.x0 || a.y1 + spacing < b.y0 ||
          b.y1 + spacing < a.y0)
        continue;
      std::string what = items[i]->part->name + "#" + std::to_string(i) + " and " +
                         items[j]->part->name + "#" + std::to_string(j);
      const double gap = OutlineDistance(flat[i], flat[j], spacing);
      if (gap < allowed) return what + " are " + std::to_string(gap) + " apart";
      double x, y;
      SamplePoint(a.elements.front(), x, y);
      if (Inside(x, y, flat[j])) return what + ": first inside second";
      SamplePoint(b.elements.front(), x, y);
      if (Inside(x, y, flat[i])) return what + ": second inside first";
    }
  return {};
}

// Describes the first item on the plate that comes closer than the margin to an edge of the
// plate (an item either lies on the plate or wholly right of it), or returns an empty text.
inline std::string FindEdgeCrossing(AutoNestLib& lib) {
  const double m = std::max(lib.settings.PartToPlateSpace, 0.0);
  for (NestInsertSet* it : lib.layout) {
    it->UpdateOutline(lib.settings.IgnoreInnerContour, lib.settings.IgnoreMarkContour);
    if (it->boundsMin.x >= lib.settings.Long) continue;
    const double slack = 1e-6;  // rounding noise
    if (it->boundsMin.x < m - slack || it->boundsMin.y < m - slack ||
        it->boundsMax.x > lib.settings.Long - m + slack ||
        it->boundsMax.y > lib.settings.Width - m + slack)
      return it->part->name + " at (" + std::to_string(it->boundsMin.x) + ", " +
             std::to_string(it->boundsMin.y) + ")-(" + std::to_string(it->boundsMax.x) + ", " +
             std::to_string(it->boundsMax.y) + ")";
  }
  return {};
}

}  // namespace auto_nest_parts
