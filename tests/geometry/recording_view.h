// A View that records every drawing call as one line of text, for tests of Draw.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "geometry/real_point_type.h"
#include "geometry/view.h"

class RecordingView : public View {
public:
  // The same calls with their values, for tests that look at numbers (colours are 0xRRGGBB).
  struct Record {
    std::string what;
    std::vector<double> values;
  };
  std::vector<std::string> calls;
  std::vector<Record> records;
  double unitsPerPixel = 0.1;
  double markerPixels = 4;

  void DrawPoint(const RealPointType& p) override { Add("point", {p.x, p.y}); }
  void DrawLine(const RealPointType& a, const RealPointType& b) override {
    Add("line", {a.x, a.y, b.x, b.y});
  }
  void DrawArc(const RealPointType& c, double r, double s, double e) override {
    Add("arc", {c.x, c.y, r, s, e});
  }
  void DrawText(const RealPointType& p, const std::string& text, double h, double w, double a,
                std::uint8_t flags) override {
    Add("text " + text, {p.x, p.y, h, w, a, double(flags)});
    records.back().what = "text";
  }
  void DrawMarker(const RealPointType& p) override { Add("marker", {p.x, p.y}); }
  void DrawGrip(const RealPointType& p, double half) override { Add("grip", {p.x, p.y, half}); }
  void BeginXor(std::uint32_t rgb) override { Add("xor", {double(rgb)}); }
  void EndXor() override {
    calls.push_back("endxor");
    records.push_back({"endxor", {}});
  }
  void SetPen(std::uint32_t rgb, int style) override { Add("pen", {double(rgb), double(style)}); }
  double PixelsToUnits(double pixels) const override { return pixels * unitsPerPixel; }
  double MarkerSize() const override { return markerPixels; }

  // Number of recorded calls whose text begins with `what`.
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls)
      if (c.rfind(what, 0) == 0) ++n;
    return n;
  }

private:
  void Add(const std::string& what, std::initializer_list<double> values) {
    records.push_back({what, values});
    std::string s = what;
    char buf[64];
    for (double v : values) {
      std::snprintf(buf, sizeof buf, " %g", v);
      s += buf;
    }
    calls.push_back(s);
  }
};
