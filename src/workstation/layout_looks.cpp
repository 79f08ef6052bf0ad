// The normal look of a shape list and the colour tables.
#include "workstation/layout_looks.h"

#include "nesting/layout_drawing.h"
#include "nesting/nest_geometry.h"
#include "qmxlib/qt/qt_view.h"

namespace {

// Converts the layout colour tables to QColor and draws a shape list through a QtView, taking each
// shape's pen from LayoutPenOf.
QColor FromRgb(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

}  // namespace

QColor LayerLookColour(int layer, bool locked) {
  return FromRgb(locked ? LayerColourLight(layer) : LayerColour(layer));
}

QColor CutinKindColour(int kind) { return FromRgb(CutinFlagColour(kind)); }

void DrawShapesNormal(QtView& view, const List<Shape*>& shapes, bool showGrips, bool print) {
  view.penWidth = 1;
  view.backgroundColour = Qt::black;
  const std::uint8_t saved = view.penStyle;
  // One lock around the loop keeps the canvas open instead of reopening it for each operation.
  view.Lock();
  for (const Shape* s : shapes) {
    if (!s) continue;
    const LayoutPen pen = LayoutPenOf(*s, false, print);
    view.SetPen(pen.colour, pen.style);
    s->Draw(view, showGrips);
    // SetPen changed the style; pen width and background stay as set above.
    view.penStyle = saved;
  }
  view.Unlock();
}
