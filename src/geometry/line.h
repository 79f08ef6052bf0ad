// A straight segment between two end points (type code 2).
#pragma once

#include "geometry/real_point_type.h"

// Holds a segment as two ordered end points and overrides the Shape operations on them. The order
// is a direction: it decides the sign of an offset, the angle and the deltas, though
// IsSameGeometry ignores it. Constructors accept coincident ends, which IsValid reports
// afterwards.
class Line : public Shape {
public:
  // Public and unchecked, so code that writes the ends directly can make the line zero-length.
  RealPointType start;
  RealPointType end;

  Line() { type = ShapeLine; }
  // Takes just the coordinates of the points. The type code must be set in every constructor, or
  // the casts in the other operations would reject the object.
  Line(const RealPointType& p1, const RealPointType& p2) : start(p1.x, p1.y), end(p2.x, p2.y) {
    type = ShapeLine;
  }
  Line(double x1, double y1, double x2, double y2) : start(x1, y1), end(x2, y2) { type = ShapeLine; }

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
  // Tests end points against those of a line or arc, not contact along the length.
  bool IsConnectedTo(const Shape& other, double tolerance) const override;
  bool IsContourPart() const override;
  bool Offset(Shape& out, double distance) const override;
  bool Project(const RealPointType& p, RealPointType& out,
               const RealPointType* reference) const override;
  bool OffsetToward(Shape& out, const RealPointType& side, double distance) const override;
  bool Stretch(const RealPointType& corner1, const RealPointType& corner2,
               const RealPointType& from, const RealPointType& to) override;
  // The pieces are allocated with new and belong to the caller; both are null on failure.
  bool Break(const RealPointType& a, const RealPointType& b, Shape*& piece1,
             Shape*& piece2) const override;
  // Returns a new line owned by the caller, or null when the two cannot be joined.
  Shape* Join(const Shape& other) const override;
  bool ToText(std::string& out) const override;
  bool FromText(const std::string& text, std::string& rest) override;
  bool HasProperty(int id) const override;
  bool SetProperty(int id, const std::string& value) override;
  bool GetProperty(int id, std::string& value) const override;

  // Project, then the foot must lie on the segment (within 0.01).
  bool ProjectOnSegment(const RealPointType& p, RealPointType& out,
                        const RealPointType* reference) const;
};
