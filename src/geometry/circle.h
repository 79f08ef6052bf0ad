// A full circle (type code 4).
#pragma once

#include "geometry/real_point_type.h"

// Holds a circle as a centre point and a radius and plugs it into the Shape interface, so that
// callers can edit, test, draw and store it without knowing the concrete type. Both constructors
// set the type tag inherited from Shape. The contour chain code also builds short-lived circles
// from its compact records just to call IsInRect on them, so the three-number constructor takes
// its values in record order: centre x, centre y, radius.
class Circle : public Shape {
public:
  RealPointType centre;
  double radius = 0;

  // The tag is a member of the base class, so it has to be assigned in the body and cannot stand
  // in the initialiser list.
  Circle() { type = ShapeCircle; }
  // The radius is stored as given, with no check for zero or negative values.
  Circle(double cx, double cy, double r) : centre(cx, cy), radius(r) { type = ShapeCircle; }

  void Assign(const Shape& src) override;
  bool IsSameGeometry(const Shape& other) const override;
  bool IsValid() const override;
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
  double Length() const override;
  bool IsContourPart() const override;
  bool Offset(Shape& out, double distance) const override;
  bool Project(const RealPointType& p, RealPointType& out,
               const RealPointType* reference) const override;
  bool OffsetToward(Shape& out, const RealPointType& side, double distance) const override;
  bool Stretch(const RealPointType& corner1, const RealPointType& corner2,
               const RealPointType& from, const RealPointType& to) override;
  bool Break(const RealPointType& a, const RealPointType& b, Shape*& piece1,
             Shape*& piece2) const override;
  bool ToText(std::string& out) const override;
  bool FromText(const std::string& text, std::string& rest) override;
  bool HasProperty(int id) const override;
  bool SetProperty(int id, const std::string& value) override;
  bool GetProperty(int id, std::string& value) const override;
};
