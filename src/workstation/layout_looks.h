// The normal look of shapes outside the layout (the part preview) and the colour tables as Qt
// colours; the layout itself is drawn by DrawLayout with the same pen rule.
#pragma once

#include <QColor>
#include <cstdint>

#include "geometry/shape.h"
#include "qmxlib/list.h"

class QtView;

// Colour of a layer in the normal or the locked look.
QColor LayerLookColour(int layer, bool locked);
// Colour of a cut-in flag of the given kind (1 forward, 2 reverse, 3 and 4 without leads).
QColor CutinKindColour(int kind);

// Normal look: pen width 1; each entity with its pen (LayoutPenOf), the pen style restored
// after each. On paper (print) texts and white become black.
void DrawShapesNormal(QtView& view, const List<Shape*>& shapes, bool showGrips, bool print);
