// SvgView: a View that writes an SVG picture.
#include "nesting/svg_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/geo_math.h"
#include "geometry/real_point_type.h"
#include "nesting/auto_nest_lib.h"
#include "nesting/layout_drawing.h"
#include "nesting/text_output.h"

namespace {

// Turns drawing calls in world units into SVG elements appended to one stream, which Finish closes
// and returns. Positions are shifted by minX_ and flipped against maxY_, while lengths keep their
// world size because the viewBox uses world units too. Sizes meant in pixels are multiplied by
// unitsPerPixel_. SetPen leaves a colour and dash style that later elements pick up, so it has to
// come before them. LayoutSvg sizes the picture around plate and parts, paints the page and the
// plate, then lets DrawLayout draw on top.
constexpr double kPi = static_cast<double>(geo::Pi);

// The mask limits the number to six digits, so '#', the digits and the closing null fit the eight
// bytes exactly: 0x8B8B gives "#008b8b".
std::string Hex(std::uint32_t colour) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", colour & 0xFFFFFF);
  return buf;
}

std::string N(double v) { return ShortNumber(v); }

}  // namespace

SvgView::SvgView(double minX, double minY, double maxX, double maxY, double pixelWidth)
    : minX_(minX), maxY_(maxY) {
  // A width of zero would divide by zero in the height below and make unitsPerPixel_ zero, hence
  // the tiny floor. A 200 by 100 world at 1600 pixels gives 0.125 units per pixel and a height of
  // 800.
  const double w = std::max(1e-9, maxX - minX);
  const double h = std::max(0.0, maxY - minY);
  unitsPerPixel_ = w / std::max(1.0, pixelWidth);
  out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << N(w) << " " << N(h)
       << "\" width=\"" << N(pixelWidth) << "\" height=\""
       << N(std::max(1.0, pixelWidth * h / w)) << "\">\n";
}

// Matches exact colours after dropping the bits above the low 24; a colour not listed, such as
// 0xFF0000, passes through unchanged.
std::uint32_t SvgView::PaperColour(std::uint32_t rgb) {
  switch (rgb & 0xFFFFFF) {
    case 0xFFFFFF: return 0x202020;
    case 0xC0C0C0: return 0x404040;
    case 0xFFFF00: return 0xB8A000;
    case 0xFFFF5B: return 0xB8A000;
    case 0xD9D900: return 0x8A8A00;
    case 0x00FFFF: return 0x008B8B;
    case 0x00FF00: return 0x00A000;
    default: return rgb & 0xFFFFFF;
  }
}

void SvgView::SetPen(std::uint32_t rgb, int style) {
  colour_ = PaperColour(rgb);
  style_ = style;
}

// The result starts with a blank so that it can follow an element's last attribute directly.
// Without fill="none" SVG would fill the area of an arc with black.
std::string SvgView::Stroke() const {
  std::string s = " fill=\"none\" stroke=\"" + Hex(colour_) + "\" stroke-width=\"" +
                  N(unitsPerPixel_) + "\"";
  const double u = unitsPerPixel_;
  // Dash lengths are multiples of the pen width: at 0.125 units per pixel style 1 gives "0.75
  // 0.375". Styles without a case stay solid.
  switch (style_) {
    case 1: s += " stroke-dasharray=\"" + N(6 * u) + " " + N(3 * u) + "\""; break;
    case 2: s += " stroke-dasharray=\"" + N(1 * u) + " " + N(2 * u) + "\""; break;
    case 3:
      s += " stroke-dasharray=\"" + N(6 * u) + " " + N(2 * u) + " " + N(1 * u) + " " + N(2 * u) + "\"";
      break;
    default: break;
  }
  return s;
}

// Opposite corners may come in either order: the smaller x and the larger y make the top left
// corner of the picture. Colours are written as given, without PaperColour.
void SvgView::FillRect(double x1, double y1, double x2, double y2, std::uint32_t fill,
                       std::uint32_t stroke, double strokePixels) {
  out_ << "<rect x=\"" << N(X(std::min(x1, x2))) << "\" y=\"" << N(Y(std::max(y1, y2)))
       << "\" width=\"" << N(std::fabs(x2 - x1)) << "\" height=\"" << N(std::fabs(y2 - y1))
       << "\" fill=\"" << Hex(fill) << "\"";
  if (strokePixels > 0)
    out_ << " stroke=\"" << Hex(stroke) << "\" stroke-width=\"" << N(strokePixels * unitsPerPixel_)
         << "\"";
  out_ << "/>\n";
}

void SvgView::DrawPoint(const RealPointType& p) {
  out_ << "<circle cx=\"" << N(X(p.x)) << "\" cy=\"" << N(Y(p.y)) << "\" r=\""
       << N(unitsPerPixel_) << "\" fill=\"" << Hex(colour_) << "\"/>\n";
}

void SvgView::DrawLine(const RealPointType& a, const RealPointType& b) {
  out_ << "<line x1=\"" << N(X(a.x)) << "\" y1=\"" << N(Y(a.y)) << "\" x2=\"" << N(X(b.x))
       << "\" y2=\"" << N(Y(b.y)) << "\"" << Stroke() << "/>\n";
}

void SvgView::DrawArc(const RealPointType& c, double r, double startAngle, double endAngle) {
  // fmod keeps the sign of the difference, so one addition brings the sweep into the range above 0
  // up to 360. From 350 to 10 gives -340, then 20; equal angles give a full circle.
  double sweep = std::fmod(endAngle - startAngle, 360.0);
  if (sweep <= 0) sweep += 360.0;
  // An SVG path arc whose ends coincide draws nothing, so a full turn needs a circle element.
  if (sweep >= 360.0) {
    out_ << "<circle cx=\"" << N(X(c.x)) << "\" cy=\"" << N(Y(c.y)) << "\" r=\"" << N(r) << "\""
         << Stroke() << "/>\n";
    return;
  }
  const double a0 = startAngle * kPi / 180.0;
  const double a1 = (startAngle + sweep) * kPi / 180.0;
  // Counter-clockwise with y up is counter-clockwise on the page too: sweep flag 0.
  out_ << "<path d=\"M " << N(X(c.x + r * std::cos(a0))) << " " << N(Y(c.y + r * std::sin(a0)))
       << " A " << N(r) << " " << N(r) << " 0 " << (sweep > 180 ? 1 : 0) << " 0 "
       << N(X(c.x + r * std::cos(a1))) << " " << N(Y(c.y + r * std::sin(a1))) << "\"" << Stroke()
       << "/>\n";
}

void SvgView::DrawText(const RealPointType& p, const std::string& text, double height, double,
                       double angle, std::uint8_t flags) {
  // The negated comparison also turns away a NaN height.
  if (text.empty() || !(height > 0)) return;
  out_ << "<text x=\"" << N(X(p.x)) << "\" y=\"" << N(Y(p.y)) << "\" font-size=\"" << N(height)
       << "\" fill=\"" << Hex(colour_) << "\"";
  if (flags & 4) out_ << " dominant-baseline=\"hanging\"";
  // SVG angles turn clockwise on the page, hence the minus; rotating about the insertion point
  // keeps that point in place.
  if (angle != 0)
    out_ << " transform=\"rotate(" << N(-angle) << " " << N(X(p.x)) << " " << N(Y(p.y)) << ")\"";
  out_ << ">" << XmlText(text) << "</text>\n";
}

void SvgView::DrawMarker(const RealPointType& p) {
  out_ << "<circle cx=\"" << N(X(p.x)) << "\" cy=\"" << N(Y(p.y)) << "\" r=\""
       << N(PixelsToUnits(MarkerSize())) << "\" fill=\"" << Hex(colour_) << "\"/>\n";
}

// halfSize is in world units, unlike the pixel size in DrawMarker. The top edge lies at y plus
// halfSize because y points up in the world.
void SvgView::DrawGrip(const RealPointType& p, double halfSize) {
  out_ << "<rect x=\"" << N(X(p.x - halfSize)) << "\" y=\"" << N(Y(p.y + halfSize))
       << "\" width=\"" << N(2 * halfSize) << "\" height=\"" << N(2 * halfSize)
       << "\" fill=\"#0000ff\" stroke=\"#808080\" stroke-width=\"" << N(unitsPerPixel_)
       << "\"/>\n";
}

// A picture has no exclusive-or pen: the highlight is drawn in its colour.
void SvgView::BeginXor(std::uint32_t rgb) {
  // There is one slot for the saved pen, so a second BeginXor before EndXor would lose the first
  // one. Saving must precede SetPen.
  savedColour_ = colour_;
  savedStyle_ = style_;
  SetPen(rgb, 0);
}

void SvgView::EndXor() {
  colour_ = savedColour_;
  style_ = savedStyle_;
}

// Call it once, after the last drawing call: each call appends another closing tag.
std::string SvgView::Finish() {
  out_ << "</svg>\n";
  return out_.str();
}

std::string LayoutSvg(AutoNestLib& engine) {
  const PlateSettings& plate = engine.settings;
  List<Shape*> shapes;
  engine.CollectLayoutShapes(shapes, FilterAll, false, false, false, false);
  // The box starts as the plate with its corner at the origin, so the plate stays in view even
  // when the layout is empty; parts that overhang only widen it.
  double minX = 0, minY = 0, maxX = plate.Long, maxY = plate.Width;
  for (const NestInsertSet* item : engine.layout) {
    if (item->part == nullptr || item->IsCutinFlag()) continue;
    minX = std::min(minX, item->boundsMin.x);
    minY = std::min(minY, item->boundsMin.y);
    maxX = std::max(maxX, item->boundsMax.x);
    maxY = std::max(maxY, item->boundsMax.y);
  }
  // A box of 3000 by 1500 gets a border of 60 on each side.
  const double pad = 0.02 * std::max(maxX - minX, maxY - minY);
  SvgView svg(minX - pad, minY - pad, maxX + pad, maxY + pad);
  // Later SVG elements cover earlier ones, so the page comes first, then the plate, then the
  // layout.
  svg.FillRect(minX - pad, minY - pad, maxX + pad, maxY + pad, 0xFFFFFF, 0, 0);
  svg.FillRect(0, 0, plate.Long, plate.Width, 0xE8EEF4, 0x404040, 2);
  LayoutDrawOptions options;
  options.cutinLabels = true;
  DrawLayout(svg, engine, shapes, options);
  return svg.Finish();
}
