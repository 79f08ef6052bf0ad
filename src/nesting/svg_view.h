// SvgView: a View that writes an SVG picture of a world rectangle on a white page (y up in the
// world, down in the picture). Colours meant for a black screen that would vanish on white are
// darkened.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "geometry/view.h"

class SvgView : public View {
 public:
  // The picture shows (minX, minY)-(maxX, maxY) at `pixelWidth` pixels across; one pixel is the
  // unit of pen widths, markers and PixelsToUnits.
  SvgView(double minX, double minY, double maxX, double maxY, double pixelWidth = 1600);

  // A filled rectangle with an outline `strokePixels` wide (0: none).
  void FillRect(double x1, double y1, double x2, double y2, std::uint32_t fill,
                std::uint32_t stroke, double strokePixels);
  // The finished document.
  std::string Finish();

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
  void SetPen(std::uint32_t rgb, int style) override;
  double PixelsToUnits(double pixels) const override { return pixels * unitsPerPixel_; }
  double MarkerSize() const override { return 3; }

  // The colour a screen colour gets on the white page.
  static std::uint32_t PaperColour(std::uint32_t rgb);

 private:
  double X(double x) const { return x - minX_; }
  double Y(double y) const { return maxY_ - y; }
  std::string Stroke() const;

  std::ostringstream out_;
  double minX_, maxY_;
  double unitsPerPixel_;
  std::uint32_t colour_ = 0x000000;
  int style_ = 0;
  std::uint32_t savedColour_ = 0;
  int savedStyle_ = 0;
};

class AutoNestLib;

// A picture of the engine's layout: the plate (filled) and every placed part with its margin
// around them, drawn through DrawLayout with the cut-in flags numbered in cutting order.
std::string LayoutSvg(AutoNestLib& engine);
