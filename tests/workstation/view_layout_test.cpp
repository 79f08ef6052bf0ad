// The layout view widget on a fixture layout: plate and layer colours in both looks, the
// selected part, the grid, rubber bands leaving no residue, wheel zoom, origin and whole
// layout, drawing while a worker runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "dxf/read_dxf.h"
#include "nesting/auto_nest_lib.h"
#include "workstation/layout_view.h"

namespace {


// A part read from one of the sample drawings; null when it cannot be read.
NestPart* ReadSamplePart(const std::string& file) {
  ReadDXF reader;
  reader.showMessages = false;
  if (reader.ReadDrawingNormalised(std::string(TARVIN_SOURCE_DIR) + "/samples/" + file, true) != 0)
    return nullptr;
  auto* part = new NestPart;
  part->CopyShapesFrom(*reader.output);
  part->name = file;
  return part;
}

// An engine on a 1000 x 600 plate with L brackets (200 x 120, outer contour on layer 1, drawn
// dotted; the second place gets a copy moved to layer 0, drawn solid) at the given places,
// shown in a 600 x 400 layout view fitted to the whole layout.
struct LayoutFixture {
  List<NestPart*> parts;
  AutoNestLib engine;
  std::unique_ptr<LayoutView> view;
  NestPart* bracket = nullptr;
  NestPart* bracket0 = nullptr;

  explicit LayoutFixture(std::initializer_list<RealPointType> places = {{100, 100}, {500, 300}}) {
    engine.settings.Long = 1000;
    engine.settings.Width = 600;
    bracket = ReadSamplePart("l_bracket.dxf");
    bracket0 = ReadSamplePart("l_bracket.dxf");
    if (bracket) parts.Append(bracket);
    if (bracket0) {
      parts.Append(bracket0);
      for (Shape* s : bracket0->shapes.shapes) s->layer = 0;
    }
    int n = 0;
    for (const RealPointType& p : places) Place(n++ == 1 ? bracket0 : bracket, p);
    view = std::make_unique<LayoutView>();
    view->SetEngine(&engine);
    view->ApplyWindowSettings();
    view->resize(600, 400);
    view->RebuildLayoutShapes();
    view->ZoomAll();
  }
  NestInsertSet* Place(NestPart* part, const RealPointType& at) {
    if (!part) return nullptr;
    NestInsertSet* item = engine.AddPartInstance(part, false, 1, 1);
    item->SetBasePoint(at);
    item->UpdateOutline(false, false);
    return item;
  }
  NestInsertSet* Item(int index) {
    int i = 0;
    for (NestInsertSet* item : engine.layout)
      if (i++ == index) return item;
    return nullptr;
  }
  QImage Grab() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  void Redraw() {
    view->RebuildLayoutShapes();
    view->RepaintLayout();
  }
  QPoint Pixel(double x, double y) const {
    const QPointF p = view->picture.view.ToPixel(x, y);
    return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
  }
};

int CountColour(const QImage& image, QRgb colour, QRect area = QRect()) {
  if (area.isNull()) area = image.rect();
  area = area.intersected(image.rect());
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

void SendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, mods);
  QApplication::sendEvent(&w, &e);
}

// The bottom edge of a bracket, a straight line, as a pixel row (ends left out).
QRect BottomRow(LayoutFixture& f, NestInsertSet* item) {
  const QPoint a = f.Pixel(item->boundsMin.x + 10, item->boundsMin.y);
  const QPoint b = f.Pixel(item->boundsMax.x - 10, item->boundsMin.y);
  return QRect(a, QPoint(b.x(), a.y()));
}

TEST(ViewLayout, PlateEdgeAndLayerColoursInBothLooks) {
  LayoutFixture f;
  ASSERT_NE(f.bracket, nullptr);
  struct Case {
    bool locked;
    QRgb plate, outer, forbidden, layer0;
  } cases[] = {
      {false, Rgb(192, 192, 192), Rgb(255, 0, 0), Rgb(255, 128, 128), Rgb(255, 255, 255)},
      {true, Rgb(128, 128, 128), Rgb(255, 128, 128), Rgb(255, 0, 0), Rgb(192, 192, 192)}};
  for (const Case& c : cases) {
    f.engine.SetPartsLocked(c.locked);
    f.view->RepaintLayout();
    const QImage img = f.Grab();
    const QPoint left = f.Pixel(0, 300);
    EXPECT_EQ(img.pixel(left) & 0xFFFFFF, c.plate & 0xFFFFFF) << "locked " << c.locked;
    // Layer 1 runs dotted (one pixel in three) in its colour; layer 0 solid.
    const QRect dotted = BottomRow(f, f.Item(0)), solid = BottomRow(f, f.Item(1));
    const int outer = CountColour(img, c.outer, dotted);
    EXPECT_GE(outer, dotted.width() / 4) << "locked " << c.locked;
    EXPECT_LE(outer, dotted.width() / 2) << "locked " << c.locked;
    EXPECT_EQ(CountColour(img, c.forbidden), 0) << "locked " << c.locked;
    EXPECT_EQ(CountColour(img, c.layer0, solid), solid.width()) << "locked " << c.locked;
  }
}

TEST(ViewLayout, SelectedPartIsDottedAndHighlighted) {
  LayoutFixture f;
  ASSERT_NE(f.bracket, nullptr);
  const QRect row = BottomRow(f, f.Item(1));
  EXPECT_EQ(CountColour(f.Grab(), Rgb(255, 255, 255), row), row.width());
  f.Item(1)->Select();
  f.Redraw();
  const QImage img = f.Grab();
  // Dotted, then inverted by the highlight: two pixels in three stay white.
  const int white = CountColour(img, Rgb(255, 255, 255), row);
  EXPECT_GT(white, row.width() / 2);
  EXPECT_LT(white, row.width() * 4 / 5);
  EXPECT_EQ(white + CountColour(img, Rgb(0, 0, 0), row), row.width());
  // The other part keeps its look.
  const QRect other = BottomRow(f, f.Item(0));
  EXPECT_GE(CountColour(img, Rgb(255, 0, 0), other), other.width() / 4);
}

TEST(ViewLayout, GridDensityRule) {
  LayoutFixture f({});
  f.view->SetGridPressed(true);
  struct Case {
    double scale;
    bool nodes, dots;
  } cases[] = {{0.39, false, false}, {0.4, true, false}, {4.0, true, true}};
  for (const Case& c : cases) {
    f.view->picture.SetScale(c.scale);
    f.view->picture.SetOffsetX(-20 * c.scale);  // plate edges off the area
    f.view->picture.SetOffsetY(-20 * c.scale);
    f.view->ApplyViewChanges();
    f.view->RepaintLayout();
    const QImage img = f.Grab();
    EXPECT_EQ(CountColour(img, Rgb(255, 255, 255)) > 0, c.nodes) << c.scale;
    EXPECT_EQ(CountColour(img, Rgb(128, 128, 128)) > 0, c.dots) << c.scale;
    if (c.nodes) {
      // A node sits on every 10 mm.
      EXPECT_EQ(img.pixel(f.Pixel(100, 100)) & 0xFFFFFF, 0xFFFFFFu) << c.scale;
    }
  }
  // The grid button off hides it.
  f.view->ClickGrid();
  EXPECT_EQ(CountColour(f.Grab(), Rgb(255, 255, 255)), 0);
}

TEST(ViewLayout, RubberBandsLeaveNoResidue) {
  LayoutFixture f;
  ASSERT_NE(f.bracket, nullptr);
  LayoutView& v = *f.view;
  auto fresh = [&]() {
    v.RepaintLayout();
    return v.Image().copy();
  };
  const QImage before = fresh();

  // Pan drag that returns to its start: bands drawn, nothing panned.
  SendMouse(v, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseMove, QPoint(160, 140), Qt::NoButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseMove, QPoint(220, 90), Qt::NoButton, Qt::LeftButton);
  EXPECT_NE(v.Image(), before);  // the band is there during the drag
  SendMouse(v, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(v.Image(), before);

  // Pan drag released elsewhere: the view moved by the drag vector, no band left.
  const double offsetX = v.picture.OffsetX(), offsetY = v.picture.OffsetY();
  SendMouse(v, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseMove, QPoint(130, 120), Qt::NoButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseMove, QPoint(150, 130), Qt::NoButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseButtonRelease, QPoint(150, 130), Qt::LeftButton, Qt::NoButton);
  EXPECT_DOUBLE_EQ(v.picture.OffsetX(), offsetX + 50);
  EXPECT_DOUBLE_EQ(v.picture.OffsetY(), offsetY - 30);
  QImage after = v.Image().copy();
  EXPECT_EQ(after, fresh());

  // Zoom window: two clicks with band moves between; then Esc in the middle of another.
  v.SetZoomWindowMode();
  EXPECT_EQ(v.MouseMode(), ModeZoomWindow);
  const double scale = v.picture.Scale();
  SendMouse(v, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseButtonRelease, QPoint(50, 50), Qt::LeftButton, Qt::NoButton);
  SendMouse(v, QEvent::MouseMove, QPoint(120, 110), Qt::NoButton, Qt::NoButton);
  SendMouse(v, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::NoButton);
  SendMouse(v, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseButtonRelease, QPoint(200, 150), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(v.MouseMode(), ModePanPick);
  EXPECT_NEAR(v.picture.Scale(), scale * 4, 1e-9);  // 600 / 150 wide, 400 / 100 high
  after = v.Image().copy();
  EXPECT_EQ(after, fresh());

  v.SetZoomWindowMode();
  const QImage start = v.Image().copy();
  SendMouse(v, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
  SendMouse(v, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::NoButton);
  EXPECT_NE(v.Image(), start);
  EXPECT_TRUE(v.HandleViewKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(v.MouseMode(), ModePanPick);
  EXPECT_EQ(v.Image(), start);
}

TEST(ViewLayout, WheelZoomKeepsTheWorldPointUnderTheMouse) {
  LayoutFixture f;
  LayoutView& v = *f.view;
  const QPoint at(371, 123);
  for (int delta : {120, 120, -120, 120}) {
    const RealPointType before = v.picture.view.ToWorld(at.x(), at.y());
    const double scale = v.picture.Scale();
    QWheelEvent e(QPointF(at), v.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &e);
    const RealPointType after = v.picture.view.ToWorld(at.x(), at.y());
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_EQ(v.picture.Scale() > scale, delta > 0);
  }
}

TEST(ViewLayout, OriginAndWholeLayout) {
  LayoutFixture empty({});
  LayoutView& v = *empty.view;
  // Whole layout of an empty layout: the plate with five pixels around it.
  const QPointF lowerLeft = v.picture.view.ToPixel(0, 0);
  EXPECT_DOUBLE_EQ(lowerLeft.x(), 5);
  EXPECT_DOUBLE_EQ(lowerLeft.y(), 400 - 5);
  EXPECT_DOUBLE_EQ(v.picture.Scale(), std::min(590.0 / 1000, 390.0 / 600));
  int reset = -1;
  QObject::connect(&v, &LayoutView::trackBarReset, [&](int p) { reset = p; });
  v.SetTrackBar(30);
  EXPECT_TRUE(v.HandleViewKey(Qt::Key_Home, Qt::NoModifier));
  EXPECT_DOUBLE_EQ(v.picture.Scale(), 0.1);
  EXPECT_EQ(v.picture.view.ToPixel(0, 0), QPointF(0, 400));
  EXPECT_EQ(reset, 0);
  EXPECT_DOUBLE_EQ(v.picture.step, 0.01);
  // Keys: PageUp zooms in by the step, F5 goes back to the previous view.
  EXPECT_TRUE(v.HandleViewKey(Qt::Key_PageUp, Qt::NoModifier));
  EXPECT_NEAR(v.picture.Scale(), 0.1 + 0.01 + 0.01, 1e-12);
  EXPECT_TRUE(v.HandleViewKey(Qt::Key_F5, Qt::NoModifier));
  EXPECT_DOUBLE_EQ(v.picture.Scale(), 0.1);
  EXPECT_FALSE(v.HandleViewKey(Qt::Key_Left, Qt::ShiftModifier));  // a selection move
  EXPECT_TRUE(v.HandleViewKey(Qt::Key_F2, Qt::ControlModifier));
  EXPECT_EQ(v.MouseMode(), ModeZoomWindow);
  EXPECT_EQ(v.cursor().shape(), Qt::CrossCursor);
  EXPECT_TRUE(v.HandleViewKey(Qt::Key_F1, Qt::ControlModifier));
  EXPECT_EQ(v.MouseMode(), ModePanPick);

  // Whole layout with parts beyond the plate takes them in.
  LayoutFixture wide({{900, 100}});
  const RealPointType far = wide.view->picture.view.ToWorld(600 - 5, 5);
  EXPECT_GE(far.x, 1099);
}

TEST(ViewLayout, WhileAWorkerRunsTheEngineIsNotRead) {
  LayoutFixture f;
  ASSERT_NE(f.bracket, nullptr);
  f.Item(1)->Select();
  f.Redraw();
  const QImage idle = f.Grab();
  bool running = true;
  f.view->SetIdleTest([&] { return !running; });
  // The worker empties the layout; the display list still holds its own shapes and the
  // highlight is not drawn from the deleted items.
  f.engine.RemoveAllItems();
  f.view->RepaintLayout();
  const QImage busy = f.Grab();
  EXPECT_GT(CountColour(busy, Rgb(255, 0, 0)), 0);
  EXPECT_NE(busy, idle);
}

TEST(ViewLayout, CutinMarkersLabelsAndManagerMarks) {
  LayoutFixture f({});
  NestPart* start = MakeStartPart();
  f.parts.Append(start);
  NestInsertSet* flag = f.Place(start, {300, 300});
  flag->layer = 3;
  flag->UpdateOutline(false, false);
  f.view->picture.SetScale(2);
  f.view->picture.SetOffsetX(-300 * 2 + 300);
  f.view->picture.SetOffsetY(-300 * 2 + 200);
  f.view->SetShowCutinLabels(true);
  f.Redraw();
  const QImage img = f.Grab();
  const QPoint at = f.Pixel(300, 300);
  EXPECT_GT(CountColour(img, Rgb(0, 255, 0), QRect(at - QPoint(6, 6), QSize(13, 13))), 0);
  // The label "1" sits up and to the right of the marker.
  EXPECT_GT(CountColour(img, Rgb(255, 255, 0), QRect(at + QPoint(1, -20), QSize(12, 20))), 0);
  EXPECT_EQ(CountColour(img, Rgb(0, 255, 255)), 0);
  f.view->SetCutinMarks({RealPointType(300, 300)}, true);
  f.view->RepaintLayout();
  EXPECT_GT(CountColour(f.Grab(), Rgb(0, 255, 255)), 0);
}

}  // namespace

namespace {

// The default picking: a click on a part selects it and the mode follows; Shift toggles; a
// window drawn left to right selects what lies wholly inside; nothing is picked while busy.
TEST(ViewLayout, DefaultPickingFollowsTheSelection) {
  LayoutFixture f;
  ASSERT_NE(f.bracket, nullptr);
  LayoutView& v = *f.view;
  int changes = 0;
  QObject::connect(&v, &LayoutView::selectionChanged, [&] { ++changes; });
  NestInsertSet* item = f.Item(0);
  // A point on the bottom edge of the first bracket.
  const QPoint onEdge = f.Pixel(item->boundsMin.x + 50, item->boundsMin.y);
  auto click = [&](QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendMouse(v, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    SendMouse(v, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
  };
  click(onEdge);
  EXPECT_TRUE(item->IsSelected());
  EXPECT_EQ(v.MouseMode(), ModeMoveSelection);
  EXPECT_EQ(v.cursor().shape(), Qt::SizeAllCursor);
  click(onEdge, Qt::ShiftModifier);
  EXPECT_FALSE(item->IsSelected());
  EXPECT_EQ(v.MouseMode(), ModePanPick);
  EXPECT_EQ(changes, 2);

  bool busy = true;
  v.SetIdleTest([&] { return !busy; });
  click(onEdge);
  EXPECT_FALSE(item->IsSelected());
  busy = false;

  // Window selection around the second bracket only.
  NestInsertSet* second = f.Item(1);
  v.SetWindowSelectionMode();
  click(f.Pixel(second->boundsMin.x - 5, second->boundsMax.y + 5));
  click(f.Pixel(second->boundsMax.x + 5, second->boundsMin.y - 5));
  EXPECT_TRUE(second->IsSelected());
  EXPECT_FALSE(item->IsSelected());
  EXPECT_EQ(v.MouseMode(), ModeMoveSelection);
}

}  // namespace
