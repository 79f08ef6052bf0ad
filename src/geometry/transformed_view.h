// TransformedView: a View that hands everything drawn through it to another view after a
// rigid motion (a turn about a centre, then a shift). Draws a moving picture, such as the
// ghost of a dragged selection, without moving the objects that draw it.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/real_point_type.h"
#include "geometry/view.h"

// Turn by `degrees` (counter-clockwise) about `centre`, then shift by (dx, dy).
struct RigidMotion {
  double dx = 0;
  double dy = 0;
  double degrees = 0;
  RealPointType centre;

  static RigidMotion Shift(double dx, double dy);
  static RigidMotion Turn(const RealPointType& centre, double degrees);
  // The turn about `centre` that carries the direction towards `from` into the direction
  // towards `to`, as the shorter way round: an angle in (-180, 180].
  static RigidMotion TurnBetween(const RealPointType& centre, const RealPointType& from,
                                 const RealPointType& to);
  bool IsIdentity() const { return dx == 0 && dy == 0 && degrees == 0; }
  RealPointType Apply(const RealPointType& p) const;
};

class TransformedView : public View {
public:
  TransformedView(View& target, const RigidMotion& motion);

  void DrawPoint(const RealPointType& p) override;
  void DrawLine(const RealPointType& p1, const RealPointType& p2) override;
  // Arcs keep their radius; their angles turn with the motion.
  void DrawArc(const RealPointType& centre, double radius, double startAngle,
               double endAngle) override;
  void DrawText(const RealPointType& insertion, const std::string& text, double height,
                double width, double angle, std::uint8_t flags) override;
  void DrawMarker(const RealPointType& p) override;
  void DrawGrip(const RealPointType& p, double halfSize) override;
  void BeginXor(std::uint32_t rgb) override { target_.BeginXor(rgb); }
  void EndXor() override { target_.EndXor(); }
  void SetPen(std::uint32_t rgb, int style) override { target_.SetPen(rgb, style); }
  double PixelsToUnits(double pixels) const override { return target_.PixelsToUnits(pixels); }
  double MarkerSize() const override { return target_.MarkerSize(); }

private:
  RealPointType Map(const RealPointType& p) const;

  View& target_;
  RigidMotion motion_;
  double cos_ = 1;  // of the turn, computed once
  double sin_ = 0;
};
