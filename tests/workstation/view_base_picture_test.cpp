// BasePicture without a widget: zoom steps and limits, window and fit, history ring, controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>

#include "qmxlib/qt/base_picture.h"

namespace {

// The layout view's settings in the window.
void SetUpPicture(BasePicture& p, double width = 400, double height = 300) {
  p.minScale = 0.01;
  p.maxScale = 65535.0;
  p.gridSpacing = 10.0;
  p.gridDensity = 10.0;
  p.SetSize(width, height);
}

TEST(ViewBasePicture, ZoomStepsFollowTheTrackBar) {
  struct Case {
    int track;
    bool zoomIn;
    double start, expected;
  } cases[] = {
      {0, true, 1.0, 1.11},    // step 0.01 at the track bar's minimum
      {0, false, 1.0, 0.89},
      {50, true, 1.0, 1.2},    // step 0.1 at its maximum
      {25, true, 2.0, 2.25},   // step 0.05
      {1, true, 1.0, 1.11},    // 0.002 is raised to 0.01
      {0, false, 0.011, 0.01}, // stops at the lower limit
      {50, true, 65000, 65535},
  };
  for (const Case& c : cases) {
    BasePicture p;
  SetUpPicture(p);
    p.SetScale(c.start);
    p.ApplyControls(false, c.track, 0, 50);
    p.changed = 0;
    if (c.zoomIn)
      p.ZoomIn();
    else
      p.ZoomOut();
    EXPECT_NEAR(p.Scale(), c.expected, 1e-12) << "track " << c.track << " from " << c.start;
    EXPECT_EQ(p.changed, 1);
  }
}

TEST(ViewBasePicture, ScaleLimitsAndUnmovedZoomLeavesChangedClear) {
  BasePicture p;
  SetUpPicture(p);
  struct Case {
    double in, expected;
  } cases[] = {{-5, 0.01}, {0, 0.01}, {1e9, 65535}, {std::numeric_limits<double>::infinity(), 65535},
               {3.5, 3.5}};
  for (const Case& c : cases) {
    p.SetScale(c.in);
    EXPECT_EQ(p.Scale(), c.expected) << c.in;
  }
  p.SetScale(2.0);
  p.SetScale(std::nan(""));
  EXPECT_EQ(p.Scale(), 2.0);

  p.SetScale(0.01);
  p.changed = 0;
  p.ZoomOut();
  EXPECT_EQ(p.Scale(), 0.01);
  EXPECT_EQ(p.changed, 0);
}

TEST(ViewBasePicture, ZoomAtKeepsTheWorldPointUnderThePixel) {
  BasePicture p;
  SetUpPicture(p);
  p.SetScale(0.7);
  p.SetOffsetX(13);
  p.SetOffsetY(-40);
  for (int i = 0; i < 6; ++i) {
    const double px = 37 + 50 * i, py = 280 - 45 * i;
    const RealPointType before = p.view.ToWorld(px, py);
    if (i % 2)
      p.ZoomOutAt(px, py);
    else
      p.ZoomInAt(px, py);
    const RealPointType after = p.view.ToWorld(px, py);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
  }
}

TEST(ViewBasePicture, ZoomWindow) {
  struct Case {
    const char* name;
    double ax, ay, bx, by;
    double scale;  // expected
  } cases[] = {
      {"box 200 x 100 fits by height", 100, 100, 300, 200, 2.0},   // fx 2, fy 3
      {"corners in either order", 300, 200, 100, 100, 2.0},
      {"one pixel row fits by the width", 100, 50, 300, 50, 2.0},
      {"one pixel column fits by the height", 120, 0, 120, 150, 2.0},
      {"same pixel keeps the scale", 120, 80, 120, 80, 1.0},
      {"a pixel-wide box is held at the upper limit", 10, 10, 10.000001, 10.000001, 65535},
  };
  for (const Case& c : cases) {
    BasePicture p;
  SetUpPicture(p);
    p.SetScale(1.0);
    p.SetOffsetX(10);
    p.SetOffsetY(20);
    const RealPointType lowerLeft =
        p.view.ToWorld(std::min(c.ax, c.bx), std::max(c.ay, c.by));
    p.changed = 0;
    p.ZoomWindow(c.ax, c.ay, c.bx, c.by);
    EXPECT_NEAR(p.Scale(), c.scale, 1e-9) << c.name;
    EXPECT_EQ(p.changed, 1) << c.name;
    // The window's lower-left corner lands on the area's lower-left corner.
    const QPointF corner = p.view.ToPixel(lowerLeft);
    EXPECT_NEAR(corner.x(), 0, 1e-6) << c.name;
    EXPECT_NEAR(corner.y(), p.view.height, 1e-6) << c.name;
  }
}

TEST(ViewBasePicture, FitKeepsAFiniteScaleOnDegenerateAreasAndBoxes) {
  struct Case {
    const char* name;
    double w, h;
    double x1, y1, x2, y2;
    double scale;
  } cases[] = {
      {"normal", 201, 101, 10, 20, 110, 120, 1.0},             // min(200/100, 100/100)
      {"reversed corners", 201, 101, 110, 120, 10, 20, 1.0},
      {"zero-size area keeps the scale", 0, 0, 0, 0, 100, 50, 3.0},
      {"one-pixel area keeps the scale", 1, 1, 0, 0, 100, 50, 3.0},
      {"flat box fits by its width", 201, 101, 0, 5, 100, 5, 2.0},
      {"point box keeps the scale", 201, 101, 5, 5, 5, 5, 3.0},
      {"huge area on a tiny box is held at the limit", 100001, 100001, 0, 0, 1e-6, 1e-6, 65535},
  };
  for (const Case& c : cases) {
    BasePicture p;
  SetUpPicture(p, c.w, c.h);
    p.SetScale(3.0);
    p.Fit(c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(p.Scale(), c.scale, 1e-9) << c.name;
    EXPECT_TRUE(std::isfinite(p.OffsetX()) && std::isfinite(p.OffsetY())) << c.name;
    EXPECT_EQ(p.OffsetX(), -c.x1 * p.Scale()) << c.name;
  }
}

TEST(ViewBasePicture, FitWithMarginLeavesFivePixels) {
  BasePicture p;
  SetUpPicture(p, 610, 410);
  p.FitWithMargin(RealPointType(0, 0), RealPointType(3000, 1500), 5);
  EXPECT_DOUBLE_EQ(p.Scale(), 0.2);  // min(600 / 3000, 400 / 1500)
  EXPECT_DOUBLE_EQ(p.OffsetX(), 5);
  EXPECT_DOUBLE_EQ(p.OffsetY(), 5);
  const QPointF far = p.view.ToPixel(3000, 1500);
  EXPECT_DOUBLE_EQ(far.x(), 605);
  // Flat extents count as scale 1 on their axis.
  p.FitWithMargin(RealPointType(0, 7), RealPointType(0, 7), 5);
  EXPECT_DOUBLE_EQ(p.Scale(), 1.0);
  EXPECT_DOUBLE_EQ(p.OffsetY(), -7 + 5);
}

TEST(ViewBasePicture, HistoryRing) {
  BasePicture p;
  SetUpPicture(p);
  p.ApplyControls(false, 0, 0, 50);  // first view stored
  for (int i = 0; i < 3; ++i) {
    p.ZoomIn();
    p.ApplyControls(false, 0, 0, 50);
  }
  const double third = p.Scale();
  p.HistoryBack();
  BasePicture q;
  SetUpPicture(q);
  q.SetScale(1.0);
  q.step = 0.01;
  q.ZoomIn();
  q.ZoomIn();
  EXPECT_NEAR(p.Scale(), q.Scale(), 1e-12);  // the second zoomed view
  const int index = p.historyIndex;
  p.PushHistory();  // already stored: nothing changes
  EXPECT_EQ(p.historyIndex, index);
  p.HistoryForward();
  EXPECT_EQ(p.Scale(), third);

  // Twenty-five different views: the ring keeps the last twenty and wraps its index.
  BasePicture r;
  SetUpPicture(r);
  for (int i = 0; i < 25; ++i) {
    r.SetOffsetX(i);
    r.PushHistory();
  }
  EXPECT_EQ(r.historyIndex, 4);
  EXPECT_EQ(r.history[4].offsetX, 24);
  EXPECT_EQ(r.history[5].offsetX, 5);
  r.HistoryForward();  // after slot 4 comes the oldest kept view
  EXPECT_EQ(r.OffsetX(), 5);
  for (int i = 0; i < 20; ++i) r.HistoryBack();
  EXPECT_EQ(r.OffsetX(), 5);  // twenty steps go round once
}

TEST(ViewBasePicture, HistoryWithoutStoredViewsStaysPut) {
  BasePicture p;
  SetUpPicture(p);
  p.SetScale(4);
  p.HistoryBack();
  EXPECT_EQ(p.Scale(), 4);
  EXPECT_EQ(p.changed, 1);
}

TEST(ViewBasePicture, ControlsAndGrid) {
  BasePicture p;
  SetUpPicture(p);
  p.changed = 0;
  EXPECT_TRUE(p.ApplyControls(true, 0, 0, 50));
  EXPECT_TRUE(p.GridOn());
  p.changed = 0;
  EXPECT_FALSE(p.ApplyControls(true, 10, 0, 50));
  EXPECT_DOUBLE_EQ(p.step, 0.02);
  struct Case {
    double scale;
    bool visible, crosses;
  } cases[] = {{0.39, false, false}, {0.4, true, false}, {3.99, true, false}, {4, true, true}};
  for (const Case& c : cases) {
    p.SetScale(c.scale);
    EXPECT_EQ(p.GridVisible(), c.visible) << c.scale;
    EXPECT_EQ(p.GridVisible() && p.GridCrosses(), c.crosses) << c.scale;
  }
}

TEST(ViewBasePicture, ResetAndPans) {
  BasePicture p;
  SetUpPicture(p);
  p.SetScale(7);
  p.SetOffsetX(3);
  p.Reset();
  EXPECT_EQ(p.Scale(), 1.0);
  EXPECT_EQ(p.OffsetX(), 0);
  EXPECT_EQ(p.step, 0.1);
  p.PanRight();
  p.PanUp();
  EXPECT_DOUBLE_EQ(p.OffsetX(), 10);
  EXPECT_DOUBLE_EQ(p.OffsetY(), 10);
  p.PanLeft();
  p.PanDown();
  EXPECT_DOUBLE_EQ(p.OffsetX(), 0);
  p.changed = 0;
  p.PanBy(50, 50, 50, 50);
  EXPECT_EQ(p.changed, 0);  // a drag of no pixels changes nothing
  p.PanBy(50, 50, 80, 40);
  EXPECT_DOUBLE_EQ(p.OffsetX(), 30);
  EXPECT_DOUBLE_EQ(p.OffsetY(), 10);
}

TEST(ViewQtView, MappingRangeAndChords) {
  QtView v;
  v.width = 200;
  v.height = 100;
  v.state.scale = 2;
  v.state.offsetX = 10;
  v.state.offsetY = 20;
  const QPointF px = v.ToPixel(5, 5);
  EXPECT_DOUBLE_EQ(px.x(), 20);
  EXPECT_DOUBLE_EQ(px.y(), 70);
  const RealPointType back = v.ToWorld(px.x(), px.y());
  EXPECT_DOUBLE_EQ(back.x, 5);
  EXPECT_DOUBLE_EQ(back.y, 5);
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(QtView::OutOfRange(QPointF(nan, 0)));
  EXPECT_TRUE(QtView::OutOfRange(QPointF(0, inf)));
  EXPECT_TRUE(QtView::OutOfRange(QPointF(65536, 0)));
  EXPECT_FALSE(QtView::OutOfRange(QPointF(-65535, 65535)));
  struct Case {
    double radius, sweep;
    int chords;
  } cases[] = {{1, 360, 3}, {1.5, 360, 8}, {10, 360, 13}, {10, 90, 8}, {1000, 360, 256}};
  for (const Case& c : cases) EXPECT_EQ(v.ArcChords(c.radius, c.sweep), c.chords) << c.radius;
  v.state.scale = 0;
  EXPECT_EQ(v.PixelsToUnits(8), 8);
}

// On an area higher than wide the grid rows reach the top edge; the columns stop at the right.
TEST(ViewBasePicture, GridReachesTheTopOfATallArea) {
  QImage image(50, 300, QImage::Format_RGB32);
  image.fill(Qt::black);
  BasePicture p;
  SetUpPicture(p, 50, 300);
  p.view.canvas = &image;
  p.SetScale(1.0);  // points: 10 px apart
  p.gridSwitch = 1;
  p.DrawGrid(Qt::white, Qt::gray);
  int top = 0, all = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 50; ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
        ++all;
        if (y == 0) ++top;
      }
  EXPECT_EQ(top, 5);   // x = 0, 10, 20, 30, 40 on the top row (y = 300 mm)
  EXPECT_EQ(all, 5 * 30);  // rows y = 10 ... 300 mm; y = 0 lies on the edge below the canvas
}

// Drawing with coordinates that map beyond the pixel range (NaN and infinities included)
// leaves the canvas as it was; finite lines crossing the area are clipped to it.
TEST(ViewQtView, NonFiniteAndHugeCoordinatesDrawNothing) {
  QImage image(100, 80, QImage::Format_RGB32);
  image.fill(Qt::black);
  QtView v;
  v.canvas = &image;
  v.width = 100;
  v.height = 80;
  v.state.scale = 1;
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const QImage blank = image.copy();
  v.DrawLine(nan, 10, 50, 10);
  v.DrawLine(10, 10, inf, 10);
  v.DrawPoint(nan, nan);
  v.DrawPoint(1e300, 5);
  v.DrawMarker(RealPointType(nan, 5));
  v.DrawMarker(RealPointType(-inf, 5));
  v.DrawText("A", 0, 0, 5, 10, nan, 20);
  v.DrawText("A", 0, 0, 5, 10, 20, inf);
  v.DrawArc(RealPointType(50, 40), nan, 0, 360);
  v.DrawArc(RealPointType(nan, 40), 10, 0, 360);
  v.DrawGrip(false, 2, nan, 3);
  EXPECT_EQ(image, blank);
  // A line far outside on both ends but crossing the area is clipped, not dropped; each
  // operation outside a lock opens the canvas anew with the view's pen.
  for (int i = 0; i < 2; ++i) {
    v.DrawLine(-1e6, 40 + i, 1e6, 40 + i);
    for (int x = 1; x < 99; ++x) EXPECT_EQ(image.pixel(x, 40 - i) & 0xFFFFFF, 0xFFFFFFu) << x;
  }
  // Drawing twice in inverting mode restores every pixel.
  const QImage before = image.copy();
  v.penStyle = PenDot;
  for (int i = 0; i < 2; ++i) {
    v.SetInverting(true);
    v.DrawRect(10, 10, 70, 60);
    v.DrawCircle(RealPointType(50, 40), 20);
    v.SetInverting(false);
    if (i == 0) {
      EXPECT_NE(image, before);
    }
  }
  EXPECT_EQ(image, before);
}

}  // namespace
