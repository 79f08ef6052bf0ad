// An open or closed chain of straight segments through a list of vertices (type code 8).
#pragma once

#include <cstdint>

#include "geometry/real_point_type.h"

class PLine : public Shape {
public:
  PLine() { type = ShapePLine; }
  PLine(const PLine& other);
  PLine& operator=(const PLine& other);
  ~PLine() override;

  bool closed = false;

  // Appends a copy of p; the array grows to count + 1 while count <= 9, else to
  // trunc(count * 1.1 + 5). False when memory runs out.
  bool AddVertex(const RealPointType& p);
  void ClearVertices();
  // Vertex i, or null unless 0 <= i < count.
  RealPointType* Vertex(int i);
  const RealPointType* Vertex(int i) const;
  int Count() const { return count; }
  int Capacity() const { return capacity; }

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
  bool Offset(Shape& out, double distance) const override;
  bool Project(const RealPointType& p, RealPointType& out,
               const RealPointType* reference) const override;
  bool OffsetToward(Shape& out, const RealPointType& side, double distance) const override;
  bool Stretch(const RealPointType& corner1, const RealPointType& corner2,
               const RealPointType& from, const RealPointType& to) override;
  bool ToText(std::string& out) const override;
  bool FromText(const std::string& text, std::string& rest) override;
  bool HasProperty(int id) const override;
  bool SetProperty(int id, const std::string& value) override;
  bool GetProperty(int id, std::string& value) const override;

  double DistanceAlong(const RealPointType& p, double tolerance) const;
  bool StartPoint(RealPointType& out) const;
  // The first vertex when closed, else the last.
  bool EndPoint(RealPointType& out) const;

private:
  // Replaces the vertices by an exact-size copy of other's; false when memory runs out.
  bool CopyVerticesFrom(const PLine& other);

  RealPointType* vertices = nullptr;
  std::int32_t capacity = 0;
  std::int32_t count = 0;
};
