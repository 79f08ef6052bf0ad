// Builders of small test parts and a recording view for the nesting tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/circle.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/text.h"
#include "geometry/view.h"
#include "nesting/collision_index.h"
#include "nesting/nest_insert_set.h"
#include "nesting/nest_part.h"
#include "../geometry/recording_view.h"

namespace test_parts {

inline Line* NewLine(double x1, double y1, double x2, double y2, int layer) {
  auto* l = new Line(x1, y1, x2, y2);
  l->layer = layer;
  return l;
}

inline Circle* NewCircle(double cx, double cy, double r, int layer) {
  auto* c = new Circle(cx, cy, r);
  c->layer = layer;
  return c;
}

inline RealArcType* NewArc(double cx, double cy, double r, double a0, double a1, int layer) {
  auto* a = new RealArcType(cx, cy, r, a0, a1);
  a->layer = layer;
  return a;
}

// The arc from p to q, ccw, bulging away from (cx, cy): its centre lies on the chord's
// perpendicular on the side of (cx, cy), at a radius of 1.5 half-chords.
inline RealArcType* NewArcOverChord(const RealPointType& p, const RealPointType& q, double cx,
                                    double cy, int layer) {
  const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
  const double half = std::hypot(q.x - p.x, q.y - p.y) / 2;
  const double ux = mx - cx, uy = my - cy, ul = std::hypot(ux, uy);
  const double rad = 1.5 * half, back = std::sqrt(rad * rad - half * half);
  const double ox = mx - back * ux / ul, oy = my - back * uy / ul;
  return NewArc(ox, oy, rad, std::atan2(p.y - oy, p.x - ox) * 180 / M_PI,
                std::atan2(q.y - oy, q.x - ox) * 180 / M_PI, layer);
}

inline Text* NewText(double x, double y, const std::string& s, double height, int layer) {
  auto* t = new Text;
  t->insertionPoint = RealPointType(x, y);
  t->height = height;
  t->width = height;
  t->string = s;
  t->layer = layer;
  return t;
}

// The four sides of the rectangle (x, y)-(x + w, y + h), counter-clockwise from (x, y).
inline void AddRect(NestPart& part, double x, double y, double w, double h, int layer) {
  part.AddShape(NewLine(x, y, x + w, y, layer));
  part.AddShape(NewLine(x + w, y, x + w, y + h, layer));
  part.AddShape(NewLine(x + w, y + h, x, y + h, layer));
  part.AddShape(NewLine(x, y + h, x, y, layer));
}

// A w x h rectangle with its lower-left corner at the origin.
inline std::unique_ptr<NestPart> MakeRectPart(double w, double h, int layer = 1,
                                              const std::string& name = "RECT") {
  auto part = std::make_unique<NestPart>();
  part->name = name;
  AddRect(*part, 0, 0, w, h, layer);
  return part;
}

// A washer: outer circle on layer 1, hole circle on layer 2, both about (0, 0).
inline std::unique_ptr<NestPart> MakeRingPart(double outerRadius, double innerRadius,
                                              const std::string& name = "RING") {
  auto part = std::make_unique<NestPart>();
  part->name = name;
  part->AddShape(NewCircle(0, 0, outerRadius, 1));
  part->AddShape(NewCircle(0, 0, innerRadius, 2));
  return part;
}

// A 200 x 100 plate on layer 1 with two 20 x 20 square holes on layer 2, the left one at
// x = 30, the right one at x = 150.
inline std::unique_ptr<NestPart> MakePlateWithHoles(const std::string& name = "PLATE") {
  auto part = std::make_unique<NestPart>();
  part->name = name;
  AddRect(*part, 150, 40, 20, 20, 2);
  AddRect(*part, 0, 0, 200, 100, 1);
  AddRect(*part, 30, 40, 20, 20, 2);
  return part;
}

// The distance from (x, y) to the nearest element of a collision shape.
inline double DistanceToShape(const collision::ItemShape& shape, double x, double y) {
  DWGDATA point{DwgSegment, x, y, x, y, 0, 0};
  double best = INFINITY;
  for (const collision::IndexedElement& e : shape.elems)
    best = std::min(best, collision::ElementDistance(point, e.rec));
  return best;
}

// The elements of a collision shape whose boxes overlap q: found through its hierarchy (sorted),
// and by a walk over every element.
inline std::vector<int> NearByHierarchy(const collision::ItemShape& shape, const collision::Box& q) {
  std::vector<int> found;
  shape.ForEachNear(q, [&](int i) {
    found.push_back(i);
    return false;
  });
  std::sort(found.begin(), found.end());
  return found;
}
inline std::vector<int> NearByWalk(const collision::ItemShape& shape, const collision::Box& q) {
  std::vector<int> all;
  for (std::size_t i = 0; i < shape.elems.size(); ++i)
    if (shape.elems[i].box.Overlaps(q)) all.push_back(static_cast<int>(i));
  return all;
}

}  // namespace test_parts
