// DrawLayout: the one drawing path of a layout. The workstation's layout view paints through
// it, and pictures (SvgView) draw the same way, so what the window shows and what a picture
// shows cannot drift apart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "qmxlib/list.h"

class AutoNestLib;
class Shape;
class View;

struct LayoutDrawOptions {
  bool grips = false;        // entities draw their grips (normal look only)
  bool printing = false;     // on white paper: white becomes black, texts black
  bool cutinLabels = false;  // number the cut-in flags in list (cutting) order
  bool selection = false;    // draw the selection highlight of every placed object
  std::string plateCaption;  // drawn below the plate's lower-left corner; nothing when empty
  // Called after the plate and its caption, before the display list (e.g. to mark the flags
  // chosen in the cut-in manager).
  std::function<void(View&)> beforeShapes;
};

// Draws, in this order: the plate edges (grey when the engine's parts are locked, silver
// otherwise), the plate caption in teal, `beforeShapes`, every entity of `displayList` in the
// locked look when the parts are locked and in the normal look otherwise, the cut-in labels,
// and the selection highlights (walking the layout under the engine's selection lock).
// `displayList` is the engine's layout as shapes (AutoNestLib::CollectLayoutShapes); sizes
// given in pixels are converted with View::PixelsToUnits.
void DrawLayout(View& view, AutoNestLib& engine, const List<Shape*>& displayList,
                const LayoutDrawOptions& options);

// Pen colour (0xRRGGBB) and style of one display-list entity in the normal or locked look.
struct LayoutPen {
  std::uint32_t colour = 0;
  int style = 0;
};
LayoutPen LayoutPenOf(const Shape& shape, bool locked, bool printing);

// Colours of the layout drawing.
inline constexpr std::uint32_t kPlateColour = 0xC0C0C0;        // silver
inline constexpr std::uint32_t kLockedPlateColour = 0x808080;  // grey
inline constexpr std::uint32_t kPlateCaptionColour = 0x008080;  // teal
inline constexpr std::uint32_t kTextColour = 0xFFFF00;
inline constexpr std::uint32_t kLockedTextColour = 0xD9D900;
inline constexpr std::uint32_t kCutinLabelColour = 0xFFFF00;
