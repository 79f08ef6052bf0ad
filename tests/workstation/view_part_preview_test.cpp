// The part preview: size label, fit with its margin, origin reset, drawing only when ready.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "geometry/line.h"
#include "workstation/part_preview_view.h"

namespace {


// The list receives a pointer to a line made with new, on the layer a Line starts with; the check
// for white pixels below counts on that being layer 0.
void AddLine(List<Shape*>& list, double x1, double y1, double x2, double y2) {
  auto* l = new Line;
  l->start = RealPointType(x1, y1);
  l->end = RealPointType(x2, y2);
  list.Append(l);
}

TEST(ViewPartPreview, SizeFitOriginAndReadiness) {
  // Four lines close a 100 x 50 rectangle with its lower left corner at (10, 10). Being off the
  // origin, it shows that size and fit come from the bounds: 110 - 10 = 100, 60 - 10 = 50.
  List<Shape*> part;
  AddLine(part, 10, 10, 110, 10);
  AddLine(part, 110, 10, 110, 60);
  AddLine(part, 110, 60, 10, 60);
  AddLine(part, 10, 60, 10, 10);
  PartPreviewView preview;
  preview.resize(210, 160);
  EXPECT_EQ(preview.SizeText(), "");
  ASSERT_TRUE(preview.SetShapes(&part));
  EXPECT_EQ(preview.SizeText(), "100.00 * 50.00 (mm)");
  preview.FitToShapes();
  EXPECT_DOUBLE_EQ(preview.previewView.Scale(), 2.0);  // min(200 / 100, 150 / 50)
  EXPECT_EQ(preview.previewView.view.ToPixel(10, 10), QPointF(5, 160 - 5));

  // Nothing is drawn until the preview is ready.
  preview.DrawPreview();
  EXPECT_EQ(preview.Image().pixel(5, 155) & 0xFFFFFF, 0u);
  preview.previewReady = true;
  preview.DrawPreview();
  // Row 155 carries the bottom edge after the fit. Column 50 is world x 10 + (50 - 5) / 2 = 32.5,
  // well between the ends at 10 and 110.
  EXPECT_EQ(preview.Image().pixel(50, 155) & 0xFFFFFF, 0xFFFFFFu);  // layer 0 white

  const RealPointType before = preview.previewView.view.ToWorld(60, 70);
  QWheelEvent e(QPointF(60, 70), QPointF(60, 70), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&preview, &e);
  const RealPointType after = preview.previewView.view.ToWorld(60, 70);
  // The world point under the mouse stays put while the scale grows.
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_GT(preview.previewView.Scale(), 2.0);

  preview.ResetView();
  EXPECT_DOUBLE_EQ(preview.previewView.Scale(), 0.1);
  EXPECT_DOUBLE_EQ(preview.previewView.step, 0.01);
  preview.SetShapes(nullptr);
  EXPECT_EQ(preview.SizeText(), "");
}

}  // namespace
