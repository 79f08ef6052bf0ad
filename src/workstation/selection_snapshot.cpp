// SelectionSnapshot: record and replay of the selection highlight.
#include "workstation/selection_snapshot.h"

#include "nesting/auto_nest_lib.h"

// Records the drawing calls of the selection highlight and plays them back later on another view.
// Take passes this object to the layout's items as if it were a real view; each overridden drawing
// method stores its arguments as a Record, and Replay issues the same calls in the same order.
// Pixel distances are turned into units during recording, so a snapshot fits the scale it was
// taken at and must be taken again after a zoom.
void SelectionSnapshot::Take(AutoNestLib& engine, const View& scaleSource) {
  ops_.clear();
  // Set only for the length of the recording, since the DrawSelection calls below ask for
  // PixelsToUnits and MarkerSize; cleared afterwards so that no pointer to the caller's view is
  // kept.
  scaleSource_ = &scaleSource;
  {
    // The lock covers the whole walk, so the layout is read under a single hold of it.
    QMXCriticalLock::Guard guard(engine.selectionLock);
    for (NestInsertSet* item : engine.layout)
      if (item) item->DrawSelection(*this);
  }
  scaleSource_ = nullptr;
}

// The order of the records matters: what lies between BeginXor and EndXor must be drawn between
// them again.
void SelectionSnapshot::Replay(View& target) const {
  for (const Record& r : ops_) {
    switch (r.op) {
      case Op::Point: target.DrawPoint(r.a); break;
      case Op::Line: target.DrawLine(r.a, r.b); break;
      case Op::Arc: target.DrawArc(r.a, r.v1, r.v2, r.v3); break;
      case Op::Text: target.DrawText(r.a, r.text, r.v1, r.v2, r.v3, r.flags); break;
      case Op::Marker: target.DrawMarker(r.a); break;
      case Op::Grip: target.DrawGrip(r.a, r.v1); break;
      case Op::BeginXor: target.BeginXor(r.rgb); break;
      case Op::EndXor: target.EndXor(); break;
    }
  }
}

namespace {

// v1 to v3 mean something different for each operation: radius and two angles for an arc, height,
// width and angle for a text, half the size for a grip.
template <class R, class O>
R Make(O op, const RealPointType& a = {}, const RealPointType& b = {}, double v1 = 0,
       double v2 = 0, double v3 = 0) {
  R r;
  r.op = op;
  r.a = a;
  r.b = b;
  r.v1 = v1;
  r.v2 = v2;
  r.v3 = v3;
  return r;
}

}  // namespace

void SelectionSnapshot::DrawPoint(const RealPointType& p) { ops_.push_back(Make<Record>(Op::Point, p)); }

void SelectionSnapshot::DrawLine(const RealPointType& p1, const RealPointType& p2) {
  ops_.push_back(Make<Record>(Op::Line, p1, p2));
}

void SelectionSnapshot::DrawArc(const RealPointType& centre, double radius, double startAngle,
                                double endAngle) {
  ops_.push_back(Make<Record>(Op::Arc, centre, RealPointType(), radius, startAngle, endAngle));
}

void SelectionSnapshot::DrawText(const RealPointType& insertion, const std::string& text,
                                 double height, double width, double angle, std::uint8_t flags) {
  Record r = Make<Record>(Op::Text, insertion, RealPointType(), height, width, angle);
  r.flags = flags;
  r.text = text;
  ops_.push_back(std::move(r));
}

void SelectionSnapshot::DrawMarker(const RealPointType& p) { ops_.push_back(Make<Record>(Op::Marker, p)); }

void SelectionSnapshot::DrawGrip(const RealPointType& p, double halfSize) {
  ops_.push_back(Make<Record>(Op::Grip, p, RealPointType(), halfSize));
}

void SelectionSnapshot::BeginXor(std::uint32_t rgb) {
  Record r = Make<Record>(Op::BeginXor);
  r.rgb = rgb;
  ops_.push_back(r);
}

void SelectionSnapshot::EndXor() { ops_.push_back(Make<Record>(Op::EndXor)); }

// Outside Take there is no scale source and pixels pass unchanged, one unit to a pixel.
double SelectionSnapshot::PixelsToUnits(double pixels) const {
  return scaleSource_ ? scaleSource_->PixelsToUnits(pixels) : pixels;
}

double SelectionSnapshot::MarkerSize() const {
  return scaleSource_ ? scaleSource_->MarkerSize() : 2.0;
}
