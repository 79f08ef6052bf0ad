// The drawing context entities draw through. The workstation implements it with Qt;
// tests implement it with a recorder.
#pragma once

#include <cstdint>
#include <string>

class RealPointType;

class View {
public:
  virtual ~View() = default;
  virtual void DrawPoint(const RealPointType& p) = 0;
  virtual void DrawLine(const RealPointType& p1, const RealPointType& p2) = 0;
  // Circular arc, ccw from start to end in degrees; the view breaks it into chords.
  virtual void DrawArc(const RealPointType& centre, double radius, double startAngle,
                       double endAngle) = 0;
  virtual void DrawText(const RealPointType& insertion, const std::string& text, double height,
                        double width, double angle, std::uint8_t flags) = 0;
  // The block-reference marker symbol (a small circle with a cross).
  virtual void DrawMarker(const RealPointType& p) = 0;
  // A grip: a small square of the given half-size in drawing units.
  virtual void DrawGrip(const RealPointType& p, double halfSize) = 0;
  // Exclusive-or pen of the given colour (0xRRGGBB) until EndXor.
  virtual void BeginXor(std::uint32_t rgb) = 0;
  virtual void EndXor() = 0;
  // Colour (0xRRGGBB) and style of what is drawn next: 0 solid, 1 dashed, 2 dotted, 3 dash-dot.
  // Views that draw in one colour keep the default, which ignores it.
  virtual void SetPen(std::uint32_t /*rgb*/, int /*style*/) {}
  virtual double PixelsToUnits(double pixels) const = 0;
  // Size of the marker symbol in pixels.
  virtual double MarkerSize() const = 0;
};

inline constexpr std::uint32_t kXorWhite = 0xFFFFFF;
inline constexpr std::uint32_t kXorYellow = 0xFFFF00;
// Grips have a half-size of this many pixels.
inline constexpr double kGripPixels = 5.0;
