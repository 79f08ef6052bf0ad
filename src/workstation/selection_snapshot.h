// SelectionSnapshot: the selection highlight of the layout recorded on the main thread while
// no worker runs, so that it can be drawn later without reading the engine's placed parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/view.h"

class AutoNestLib;

class SelectionSnapshot : public View {
public:
  // Records DrawSelection of every placed part of the engine under its lock; distances in
  // pixels are converted with `scaleSource` as it stands now. Call only while idle.
  void Take(AutoNestLib& engine, const View& scaleSource);
  void Clear() { ops_.clear(); }
  bool IsEmpty() const { return ops_.empty(); }
  // Draws what was recorded.
  void Replay(View& target) const;

  // Recording side of View.
  void DrawPoint(const RealPointType& p) override;
  void DrawLine(const RealPointType& p1, const RealPointType& p2) override;
  void DrawArc(const RealPointType& centre, double radius, double startAngle,
               double endAngle) override;
  void DrawText(const RealPointType& insertion, const std::string& text, double height,
                double width, double angle, std::uint8_t flags) override;
  void DrawMarker(const RealPointType& p) override;
  void DrawGrip(const RealPointType& p, double halfSize) override;
  void BeginXor(std::uint32_t rgb) override;
  void EndXor() override;
  double PixelsToUnits(double pixels) const override;
  double MarkerSize() const override;

private:
  enum class Op : std::uint8_t { Point, Line, Arc, Text, Marker, Grip, BeginXor, EndXor };
  struct Record {
    Op op;
    RealPointType a, b;
    double v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    std::uint32_t rgb = 0;
    std::uint8_t flags = 0;
    std::string text;
  };
  std::vector<Record> ops_;
  const View* scaleSource_ = nullptr;
};
