// The 2-D point: a value used everywhere and also the point entity (type code 1).
#pragma once

#include "geometry/shape.h"

// Stores a coordinate pair that other entities embed as a plain value and that can also stand in a
// drawing as an entity with its own layer and selection flag. The value operations compute
// distances, directions and midpoints, while the overrides answer the Shape interface. Both
// constructors stamp the type code, because base operations such as Shape::IsSameGeometry and the
// text form go by that field rather than by the class.
class RealPointType : public Shape {
public:
  double x = 0;
  double y = 0;

  RealPointType() { type = ShapePoint; }
  RealPointType(double px, double py) : x(px), y(py) { type = ShapePoint; }
  // A plain copy or = also carries the base fields type, layer and selected. Code that must keep
  // the target's layer and selection while changing its position uses shape_helpers::SetXY
  // instead, which copies just x and y.
  RealPointType(const RealPointType&) = default;
  RealPointType& operator=(const RealPointType&) = default;

  // Value operations.
  double DistanceTo(const RealPointType& p) const;
  // Direction of the vector p -> this.
  double AngleFrom(const RealPointType& p) const;
  // Unlike MidpointWith, which returns a new point, this changes the point it is called on.
  void SetPolar(const RealPointType& centre, double r, double angle);
  RealPointType MidpointWith(const RealPointType& p) const;
  // |dx| < 1e-11 and |dy| < 1e-11.
  bool SameAs(const RealPointType& p) const;

  void Assign(const Shape& src) override;
  bool IsSameGeometry(const Shape& other) const override;
  void Draw(View& view, bool showGrips) const override;
  int ToElementRecord(ElementRecord& out, double tolerance) const override;
  void Scale(double factor) override;
  void Move(double dx, double dy) override;
  int Transform(const RealPointType& base, double newX, double newY, double scaleX,
                double scaleY, double angle) override;
  int Snap(const RealPointType& pick, int modes, double tolerance,
           RealPointType& out) const override;
  bool IsNear(const RealPointType& p, double tolerance) const override;
  bool NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const override;
  bool IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                bool crossing) const override;
  bool IsInCircle(const Circle& c) const override;
  Shape* Clone() const override;
  bool Project(const RealPointType& p, RealPointType& out,
               const RealPointType* reference) const override;
  bool Stretch(const RealPointType& corner1, const RealPointType& corner2,
               const RealPointType& from, const RealPointType& to) override;
  bool ToText(std::string& out) const override;
  bool FromText(const std::string& text, std::string& rest) override;
  bool HasProperty(int id) const override;
  bool SetProperty(int id, const std::string& value) override;
  bool GetProperty(int id, std::string& value) const override;

  // x and y separated by "," (each empty when zero).
  void CoordsToText(std::string& out) const;
  // Reads two comma-separated fields; returns the rest.
  std::string CoordsFromText(const std::string& text);
};
