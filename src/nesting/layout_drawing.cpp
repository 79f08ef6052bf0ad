// DrawLayout: the one drawing path of a layout.
#include "nesting/layout_drawing.h"

#include <string>

#include "geometry/insert.h"
#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "geometry/view.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/nest_geometry.h"

namespace {

// Paints a layout in layers, so what is drawn later lies over what came before: plate, shapes,
// numbers, selection highlights. The pen is state kept on the view, which is why each group of
// draw calls sets it first. LayoutPenOf picks the pen for one shape from its type, layer and
// selection together with the locked and printing flags.
constexpr int kPenSolid = 0;
constexpr int kPenDotted = 2;
// Caption and labels: character box and offsets in pixels.
constexpr double kCaptionDropPixels = 18;
constexpr double kCharWidthPixels = 8;
constexpr double kCharHeightPixels = 16;
constexpr double kLabelOffsetPixels = 1.5;

bool IsStartMarker(const Shape& shape) {
  // The type test must come first, since the cast to Insert is valid only for a shape of that
  // type.
  return shape.type == ShapeInsert && static_cast<const Insert&>(shape).IsStartMarker();
}

void DrawPlate(View& view, const AutoNestLib& engine, const LayoutDrawOptions& options) {
  const double l = engine.settings.Long;
  const double w = engine.settings.Width;
  view.SetPen(engine.PartsLocked() ? kLockedPlateColour : kPlateColour, kPenSolid);
  view.DrawLine(RealPointType(0, 0), RealPointType(l, 0));
  view.DrawLine(RealPointType(l, 0), RealPointType(l, w));
  view.DrawLine(RealPointType(l, w), RealPointType(0, w));
  view.DrawLine(RealPointType(0, w), RealPointType(0, 0));
  if (options.plateCaption.empty()) return;
  view.SetPen(kPlateCaptionColour, kPenSolid);
  view.DrawText(RealPointType(0, -view.PixelsToUnits(kCaptionDropPixels)), options.plateCaption,
                view.PixelsToUnits(kCharHeightPixels), view.PixelsToUnits(kCharWidthPixels), 0, 0);
}

void DrawCutinLabels(View& view, const List<Shape*>& displayList) {
  const double offset = view.PixelsToUnits(kLabelOffsetPixels);
  const double height = view.PixelsToUnits(kCharHeightPixels);
  const double width = view.PixelsToUnits(kCharWidthPixels);
  view.SetPen(kCutinLabelColour, kPenSolid);
  int number = 0;
  for (const Shape* shape : displayList) {
    // Skipped entries do not use up a number: a contour, a flag, a null and another flag give
    // labels 1 and 2.
    if (shape == nullptr || !IsStartMarker(*shape)) continue;
    const RealPointType& p = static_cast<const Insert*>(shape)->insertionPoint;
    view.DrawText(RealPointType(p.x + offset, p.y + offset), std::to_string(++number), height,
                  width, 0, 0);
  }
}

}  // namespace

LayoutPen LayoutPenOf(const Shape& shape, bool locked, bool printing) {
  LayoutPen pen;
  // A selected shape is dotted only while the parts are unlocked; locked, it keeps its layer's
  // style.
  pen.style = !locked && shape.selected ? kPenDotted : LayerPenStyle(shape.layer);
  if (shape.type == ShapeText) {
    // Locked wins over printing, so locked text keeps its colour on paper too.
    pen.colour = locked ? kLockedTextColour : printing ? 0x000000 : kTextColour;
  } else if (IsStartMarker(shape)) {
    pen.colour = CutinFlagColour(shape.layer);
  } else {
    pen.colour = locked ? LayerColourLight(shape.layer) : LayerColour(shape.layer);
    // Only pure white is swapped, in the locked look as well; other pale colours print as they
    // are.
    if (printing && pen.colour == 0xFFFFFF) pen.colour = 0x000000;
  }
  return pen;
}

void DrawLayout(View& view, AutoNestLib& engine, const List<Shape*>& displayList,
                const LayoutDrawOptions& options) {
  DrawPlate(view, engine, options);
  if (options.beforeShapes) options.beforeShapes(view);
  const bool locked = engine.PartsLocked();
  for (const Shape* shape : displayList) {
    if (shape == nullptr) continue;
    const LayoutPen pen = LayoutPenOf(*shape, locked, options.printing);
    view.SetPen(pen.colour, pen.style);
    shape->Draw(view, options.grips && !locked);
  }
  if (options.cutinLabels) DrawCutinLabels(view, displayList);
  if (options.selection) {
    // Held for the whole walk, because flag generation appends to the layout under this same lock.
    QMXCriticalLock::Guard guard(engine.selectionLock);
    for (NestInsertSet* item : engine.layout)
      if (item != nullptr) item->DrawSelection(view);
  }
}
