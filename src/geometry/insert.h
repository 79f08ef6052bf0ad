// A reference to a named block (type code 5). An empty name or "START" makes it a start
// marker, which marks a point of a part's drawing and is drawn and picked on its own.
#pragma once

#include <optional>
#include <string>

#include "geometry/real_point_type.h"

class Insert : public Shape {
public:
  RealPointType insertionPoint;
  double scaleX = 1.0;
  double scaleY = 1.0;
  double rotation = 0;
  std::optional<std::string> blockName;  // null when unset

  Insert() { type = ShapeInsert; }

  bool IsStartMarker() const;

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
};
