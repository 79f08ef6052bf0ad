// TransformedView: drawing through a rigid motion.
#include "geometry/transformed_view.h"

#include <cmath>
#include <numbers>

#include "geometry/geo_math.h"

// Moves points by a turn and a shift, and passes drawing calls on to another view with their
// positions moved. Shift, Turn and TurnBetween build a motion from the zero defaults, so a plain
// shift has no turn and a plain turn has no shift. Apply moves a single point and works out the
// sine and cosine on each call. TransformedView works them out once, and its Map uses the same
// formula for each point it forwards.
RigidMotion RigidMotion::Shift(double dx, double dy) {
  RigidMotion m;
  m.dx = dx;
  m.dy = dy;
  return m;
}

RigidMotion RigidMotion::Turn(const RealPointType& centre, double degrees) {
  RigidMotion m;
  m.centre = centre;
  m.degrees = degrees;
  return m;
}

RigidMotion RigidMotion::TurnBetween(const RealPointType& centre, const RealPointType& from,
                                     const RealPointType& to) {
  // Wraps the difference once: directions of 350 and 10 degrees give -340, which becomes 20.
  double degrees = AngleOf(centre, to) - AngleOf(centre, from);
  if (degrees > 180) degrees -= 360;
  if (degrees <= -180) degrees += 360;
  return Turn(centre, degrees);
}

RealPointType RigidMotion::Apply(const RealPointType& p) const {
  // Without a turn the centre drops out, which avoids rounding from subtracting it and adding it
  // back.
  if (degrees == 0) return RealPointType(p.x + dx, p.y + dy);
  const double r = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  const double x = p.x - centre.x, y = p.y - centre.y;
  return RealPointType(centre.x + x * c - y * s + dx, centre.y + x * s + y * c + dy);
}

TransformedView::TransformedView(View& target, const RigidMotion& motion)
    : target_(target), motion_(motion) {
  const double r = motion.degrees * std::numbers::pi / 180.0;
  cos_ = std::cos(r);
  sin_ = std::sin(r);
}

RealPointType TransformedView::Map(const RealPointType& p) const {
  const double x = p.x - motion_.centre.x, y = p.y - motion_.centre.y;
  return RealPointType(motion_.centre.x + x * cos_ - y * sin_ + motion_.dx,
                       motion_.centre.y + x * sin_ + y * cos_ + motion_.dy);
}

void TransformedView::DrawPoint(const RealPointType& p) { target_.DrawPoint(Map(p)); }

void TransformedView::DrawLine(const RealPointType& p1, const RealPointType& p2) {
  target_.DrawLine(Map(p1), Map(p2));
}

void TransformedView::DrawArc(const RealPointType& centre, double radius, double startAngle,
                              double endAngle) {
  // Both angles grow by the same amount, so the sweep is kept. They are not reduced: 350 turned by
  // 20 is passed on as 370.
  target_.DrawArc(Map(centre), radius, startAngle + motion_.degrees,
                  endAngle + motion_.degrees);
}

void TransformedView::DrawText(const RealPointType& insertion, const std::string& text,
                               double height, double width, double angle, std::uint8_t flags) {
  target_.DrawText(Map(insertion), text, height, width, angle + motion_.degrees, flags);
}

void TransformedView::DrawMarker(const RealPointType& p) { target_.DrawMarker(Map(p)); }

void TransformedView::DrawGrip(const RealPointType& p, double halfSize) {
  target_.DrawGrip(Map(p), halfSize);
}
