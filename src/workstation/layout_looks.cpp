// Looks of the layout display list.
#include "workstation/layout_looks.h"

#include <string>

#include "geometry/insert.h"
#include "geometry/text.h"
#include "nesting/nest_geometry.h"
#include "qmxlib/qt/qt_view.h"

namespace {

QColor FromRgb(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

bool IsStartMarker(const Shape& s) {
  return s.type == ShapeInsert && static_cast<const Insert&>(s).IsStartMarker();
}

// Draws one entity with the pen set up for it; the pen style is restored afterwards.
void DrawWithPen(QtView& view, const Shape& s, const QColor& colour, std::uint8_t style,
                 bool showGrips) {
  const std::uint8_t saved = view.penStyle;
  view.penColour = colour;
  view.penStyle = style;
  s.Draw(view, showGrips);
  view.penStyle = saved;
}

}  // namespace

QColor LayerLookColour(int layer, bool locked) {
  return FromRgb(locked ? LayerColourLight(layer) : LayerColour(layer));
}

QColor CutinKindColour(int kind) { return FromRgb(CutinFlagColour(kind)); }

std::uint8_t LayerLookPenStyle(int layer) { return static_cast<std::uint8_t>(LayerPenStyle(layer)); }

void DrawShapesNormal(QtView& view, const List<Shape*>& shapes, bool showGrips, bool print) {
  view.penWidth = 1;
  view.backgroundColour = Qt::black;
  view.Lock();
  for (const Shape* s : shapes) {
    if (!s) continue;
    const std::uint8_t style =
        s->selected ? static_cast<std::uint8_t>(PenDot) : LayerLookPenStyle(s->layer);
    QColor colour;
    if (s->type == ShapeText)
      colour = print ? QColor(Qt::black) : QColor(255, 255, 0);
    else if (IsStartMarker(*s))
      colour = CutinKindColour(s->layer);
    else
      colour = LayerLookColour(s->layer, false);
    if (print && colour == QColor(Qt::white)) colour = Qt::black;
    DrawWithPen(view, *s, colour, style, showGrips);
  }
  view.Unlock();
}

void DrawShapesLocked(QtView& view, const List<Shape*>& shapes) {
  view.penWidth = 1;
  view.backgroundColour = Qt::black;
  view.Lock();
  for (const Shape* s : shapes) {
    if (!s) continue;
    QColor colour;
    if (s->type == ShapeText)
      colour = QColor(217, 217, 0);
    else if (IsStartMarker(*s))
      colour = CutinKindColour(s->layer);
    else
      colour = LayerLookColour(s->layer, true);
    // The locked look never shows a selection, so an entity's own selected flag must not
    // make it draw its selection marks either.
    if (s->selected) {
      Shape* copy = s->Clone();
      if (!copy) continue;
      copy->selected = false;
      DrawWithPen(view, *copy, colour, LayerLookPenStyle(s->layer), false);
      delete copy;
    } else {
      DrawWithPen(view, *s, colour, LayerLookPenStyle(s->layer), false);
    }
  }
  view.Unlock();
}

void DrawCutinLabels(QtView& view, const List<Shape*>& shapes) {
  const double h = view.PixelsToUnits(16), w = view.PixelsToUnits(8);
  const double shift = view.PixelsToUnits(1.5);
  int number = 0;
  view.Lock();
  for (const Shape* s : shapes) {
    if (!s || !IsStartMarker(*s)) continue;
    const auto& marker = static_cast<const Insert&>(*s);
    Text label;
    label.string = std::to_string(++number);
    label.height = h;
    label.width = w;
    label.insertionPoint =
        RealPointType(marker.insertionPoint.x + shift, marker.insertionPoint.y + shift);
    DrawWithPen(view, label, QColor(255, 255, 0), view.penStyle, false);
  }
  view.Unlock();
}
