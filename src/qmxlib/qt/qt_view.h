// QtView: the drawing context entities draw through, on a QImage canvas. World millimetres
// (y up) map to pixels (y down); lines are clipped to the area, arcs become chords, and the
// inverting mode draws with RasterOp_SourceXorDestination so that drawing twice erases.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

#include "geometry/real_point_type.h"
#include "geometry/view.h"
#include "qmxlib/qt/view_state.h"

// Pen styles of the view.
enum ViewPenStyle : std::uint8_t {
  PenSolid = 0,
  PenDash = 1,
  PenDot = 2,
  PenDashDot = 3,
};

class QtView : public View {
public:
  // Mapped coordinates beyond this magnitude are not drawn.
  static constexpr double kMaxPixel = 65535.0;
  static constexpr int kMaxArcChords = 256;

  QtView() = default;
  ~QtView() override;
  QtView(const QtView&) = delete;
  QtView& operator=(const QtView&) = delete;

  QImage* canvas = nullptr;  // not owned
  double width = 0;
  double height = 0;
  ViewState state;
  QColor penColour = Qt::white;
  QColor backgroundColour = Qt::black;
  std::uint8_t penStyle = PenSolid;
  std::int32_t penWidth = 0;

  // Mapping.
  QPointF ToPixel(double x, double y) const;
  QPointF ToPixel(const RealPointType& p) const { return ToPixel(p.x, p.y); }
  RealPointType ToWorld(double px, double py) const;
  double PixelsToUnits(double pixels) const override;
  // True when a mapped coordinate is not finite or beyond kMaxPixel in magnitude.
  static bool OutOfRange(const QPointF& p);

  // The canvas stays open for drawing between Lock and Unlock (nested calls count); drawing
  // outside a lock opens the canvas for each operation.
  void Lock();
  void Unlock();
  bool IsLocked() const { return lockCount_ > 0; }

  void Clear();
  void FillRect(double x1, double y1, double x2, double y2);
  void DrawPoint(double x, double y);
  void DrawPoint(const RealPointType& p) override { DrawPoint(p.x, p.y); }
  void DrawLine(double x1, double y1, double x2, double y2);
  void DrawLine(const RealPointType& p1, const RealPointType& p2) override {
    DrawLine(p1.x, p1.y, p2.x, p2.y);
  }
  void DrawArc(const RealPointType& centre, double radius, double startAngle,
               double endAngle) override;
  void DrawCircle(const RealPointType& centre, double radius) {
    DrawArc(centre, radius, 0.0, 360.0);
  }
  void DrawRect(double x1, double y1, double x2, double y2);
  double MarkerSize() const override;
  void DrawMarker(const RealPointType& p) override;
  void DrawGrip(bool active, double halfSize, double x, double y);
  void DrawGrip(const RealPointType& p, double halfSize) override {
    DrawGrip(false, halfSize, p.x, p.y);
  }
  // angle in degrees; width is that of one character. Flag 4 puts the text's top-left corner
  // on the point, otherwise its lower edge lies on it.
  void DrawText(const std::string& text, std::uint8_t flags, double angle, double width,
                double height, double x, double y);
  void DrawText(const RealPointType& insertion, const std::string& text, double height,
                double width, double angle, std::uint8_t flags) override {
    DrawText(text, flags, angle, width, height, insertion.x, insertion.y);
  }
  // Inverting mode: every pixel drawn takes the exclusive-or of the pen colour and its own
  // colour (white inverts it).
  void SetInverting(bool on);
  bool IsInverting() const { return inverting_; }
  void BeginXor(std::uint32_t rgb) override;
  void EndXor() override;
  // Pen colour (0xRRGGBB) and style (ViewPenStyle) of what is drawn next.
  void SetPen(std::uint32_t rgb, int style) override;

  // Number of chords DrawArc uses for an arc of the given radius and sweep.
  int ArcChords(double radius, double sweep) const;

private:
  // The painter to draw with (opened for this operation when the canvas is not locked);
  // null without a canvas.
  QPainter* Begin();
  void End();
  void ApplyPen(QPainter& painter);
  bool InArea(const QPointF& p) const;
  // Clips the pixel segment to the area; false when nothing of it is left.
  bool ClipToArea(QPointF& a, QPointF& b) const;
  void DrawPixelLine(QPainter& painter, QPointF a, QPointF b);

  struct PenKey {
    QRgb rgba = 0;
    std::int32_t width = -1;
    std::uint8_t style = 0;
    bool inverting = false;
    const QPainter* painter = nullptr;
    bool operator==(const PenKey&) const = default;
  };

  std::unique_ptr<QPainter> painter_;
  PenKey appliedPen_;
  int lockCount_ = 0;
  bool inverting_ = false;
  QColor xorSavedColour_;
  int xorDepth_ = 0;
};
