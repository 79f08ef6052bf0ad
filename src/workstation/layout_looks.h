// The looks in which the layout display list is drawn (normal and locked), the layer and
// cut-in kind colours, and the numbered cut-in labels.
#pragma once

#include <QColor>

#include "geometry/shape.h"
#include "qmxlib/list.h"

class QtView;

// Colour of a layer in the normal or the locked look.
QColor LayerLookColour(int layer, bool locked);
// Colour of a cut-in flag of the given kind (1 forward, 2 reverse, 3 and 4 without leads).
QColor CutinKindColour(int kind);
// Pen style of an entity on a layer (solid, dash-dot or dotted).
std::uint8_t LayerLookPenStyle(int layer);

// Normal look: pen width 1; dotted when selected, else the layer's style; texts yellow, start
// markers their kind's colour, everything else its layer's colour. On paper (print) texts and
// white become black.
void DrawShapesNormal(QtView& view, const List<Shape*>& shapes, bool showGrips, bool print);
// Locked look: no grips, selection ignored, texts (217, 217, 0), the layers' locked colours.
void DrawShapesLocked(QtView& view, const List<Shape*>& shapes);
// Numbers 1, 2, ... beside the start markers of the list, in list order, in yellow.
void DrawCutinLabels(QtView& view, const List<Shape*>& shapes);
