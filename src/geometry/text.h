// A single line of text anchored at the lower-left corner of its box (type code 6).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "geometry/real_point_type.h"

class Text : public Shape {
public:
  // Flag bits: the text runs backwards / is upside down.
  static constexpr std::uint8_t Backwards = 2;
  static constexpr std::uint8_t UpsideDown = 4;

  std::uint8_t flags = 0;
  RealPointType insertionPoint;
  double height = 0;
  double angle = 0;
  double width = 0;  // width of one character; negative when mirrored by a transform
  std::optional<std::string> string;  // null when unset

  Text() { type = ShapeText; }

  // Corners A (insertion), B (along the baseline), C, D of the text box.
  void TextFrame(RealPointType& a, RealPointType& b, RealPointType& c, RealPointType& d) const;

  void Assign(const Shape& src) override;
  bool IsSameGeometry(const Shape& other) const override;
  void Draw(View& view, bool showGrips) const override;
  // The four sides of the text box.
  void DrawOutline(View& view) const override;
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
  bool Stretch(const RealPointType& corner1, const RealPointType& corner2,
               const RealPointType& from, const RealPointType& to) override;
  bool ToText(std::string& out) const override;
  bool FromText(const std::string& text, std::string& rest) override;
  bool HasProperty(int id) const override;
  bool SetProperty(int id, const std::string& value) override;
  bool GetProperty(int id, std::string& value) const override;
};
