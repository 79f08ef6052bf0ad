// Feeds arbitrary bytes to the entity text reader; whatever it reads must write a text
// that reads back as the same entity.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/real_point_type.h"
#include "geometry/text.h"

namespace {

// Numbers whose fifteen-digit text form is exact to within the identity tolerance.
bool Plain(double v) { return std::isfinite(v) && std::fabs(v) <= 1000.0; }

bool Plain(const RealPointType& p) { return Plain(p.x) && Plain(p.y); }

bool AllPlain(const Shape& s) {
  if (const auto* p = dynamic_cast<const RealPointType*>(&s)) return Plain(*p);
  if (const auto* l = dynamic_cast<const Line*>(&s)) return Plain(l->start) && Plain(l->end);
  if (const auto* c = dynamic_cast<const Circle*>(&s)) return Plain(c->centre) && Plain(c->radius);
  if (const auto* a = dynamic_cast<const RealArcType*>(&s))
    return Plain(a->centre) && Plain(a->radius) && Plain(a->startAngle) && Plain(a->endAngle);
  if (const auto* t = dynamic_cast<const Text*>(&s))
    return Plain(t->insertionPoint) && Plain(t->height) && Plain(t->angle) && Plain(t->width);
  if (const auto* i = dynamic_cast<const Insert*>(&s))
    return Plain(i->insertionPoint) && Plain(i->scaleX) && Plain(i->scaleY) && Plain(i->rotation);
  if (const auto* pl = dynamic_cast<const PLine*>(&s)) {
    for (int k = 0; k < pl->Count(); ++k)
      if (!Plain(*pl->Vertex(k))) return false;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Shape> first(ShapeFromText(input));
  if (!first) return 0;
  std::string text;
  if (!first->ToText(text)) std::abort();
  std::unique_ptr<Shape> second(ShapeFromText(text));
  if (!second) std::abort();  // what an entity writes it must read
  if (second->type != first->type || second->selected != first->selected) std::abort();
  if (AllPlain(*first) && !second->IsSame(*first)) std::abort();
  return 0;
}
