// The Shape base operations, property names, the entity text form helpers and the
// factory that rebuilds entities from their text form.
#include "geometry/shape.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <new>

#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/pline.h"
#include "geometry/real_arc_type.h"
#include "geometry/real_point_type.h"
#include "geometry/text.h"

// Supplies the behaviour an entity inherits when it does not override a Shape operation, and the
// conversion between entities and comma-separated text. Writing starts with the type, layer and
// selection fields of Shape::ToText, to which a derived class appends its own. Reading goes
// through ShapeFromText, which picks the class from the first field and then lets that object's
// FromText parse the text from its beginning. The TextForm helpers consume fields from the front
// of a string, so readers must take them in the order they were written.
const char* PropertyName(int id) {
  static const char* const names[] = {
      "None",           "Object Name",    "Layer",          "Point X",
      "Point Y",        "Start Point X",  "Start Point Y",  "End Point X",
      "End Point Y",    "Delta X",        "Delta Y",        "Center Point X",
      "Center Point Y", "Radius",         "Text",           "Text Width",
      "Text Height",    "Text Angle",     "Text Display Style", "Start Angle",
      "End Angle",      "Angle",          "Length",         "Area",
      "Points Count",   "Is Closed",      "Insert Point X", "Insert Point Y",
      "Scale X",        "Scale Y",        "Rotate Angle",   "Block Name",
  };
  // Ids start at 1, so id - PropNone is the index: PropLayer, 3, gives names[2], "Layer". The
  // table must follow the order of PropertyId, and this range check must follow its last entry.
  if (id < PropNone || id > PropBlockName) return "";
  return names[id - PropNone];
}

void Shape::Assign(const Shape& src) {
  type = src.type;
  layer = src.layer;
  selected = src.selected;
}

bool Shape::IsSameGeometry(const Shape& other) const { return type == other.type; }
bool Shape::IsValid() const { return true; }
void Shape::DrawOutline(View&) const {}
// SnapNone is 1, not 0, so callers must compare with it rather than test the result for zero.
int Shape::Snap(const RealPointType&, int, double, RealPointType&) const { return SnapNone; }
bool Shape::IsNear(const RealPointType&, double) const { return false; }
bool Shape::NearestPoint(const RealPointType&, RealPointType&, double) const { return false; }
bool Shape::IsInRect(const RealPointType&, const RealPointType&, bool) const { return false; }
bool Shape::IsInCircle(const Circle&) const { return false; }
double Shape::Length() const { return 0.0; }
bool Shape::IsConnectedTo(const Shape&, double) const { return false; }
bool Shape::IsContourPart() const { return false; }
bool Shape::Offset(Shape&, double) const { return false; }
bool Shape::Project(const RealPointType&, RealPointType&, const RealPointType*) const { return false; }
bool Shape::OffsetToward(Shape&, const RealPointType&, double) const { return false; }
bool Shape::Stretch(const RealPointType&, const RealPointType&, const RealPointType&,
                    const RealPointType&) {
  return false;
}

bool Shape::Break(const RealPointType&, const RealPointType&, Shape*& piece1, Shape*& piece2) const {
  // Both outputs are cleared so that a caller never keeps stale pointers after a failure.
  piece1 = nullptr;
  piece2 = nullptr;
  return false;
}

Shape* Shape::Join(const Shape&) const { return nullptr; }

bool Shape::ToText(std::string& out) const {
  // Layer 0 and an unselected state are written as empty fields: a selected point on layer 3 gives
  // "1,3,1", an unselected one on layer 0 gives "1,,".
  out = std::to_string(type);
  out += ',';
  if (layer != 0) out += std::to_string(layer);
  out += ',';
  if (selected) out += '1';
  return true;
}

// The type field is consumed but not applied: the class fixes its own type code.
bool Shape::FromText(const std::string& text, std::string& rest) {
  rest = text;
  TextForm::NextField(rest);
  // An empty field reads as 0, which restores the layer 0 that ToText leaves out.
  layer = TextForm::ToInt(TextForm::NextField(rest));
  selected = TextForm::ToInt(TextForm::NextField(rest)) != 0;
  return true;
}

bool Shape::HasProperty(int id) const { return id == PropObjectName || id == PropLayer; }

bool Shape::SetProperty(int id, const std::string& value) {
  if (id != PropLayer) return false;
  // Text that is not a number sets layer 0 and still reports success.
  layer = TextForm::ToInt(value);
  return true;
}

bool Shape::GetProperty(int id, std::string& value) const {
  // PropObjectName is listed by HasProperty but not answered here; Text, for one, supplies its
  // name in its own GetProperty.
  if (id != PropLayer) return false;
  value = std::to_string(layer);
  return true;
}

namespace {

Shape* NewShape(int code) {
  switch (code) {
    case ShapePoint: return new (std::nothrow) RealPointType;
    case ShapeLine: return new (std::nothrow) Line;
    case ShapeArc: return new (std::nothrow) RealArcType;
    case ShapeCircle: return new (std::nothrow) Circle;
    case ShapeInsert: return new (std::nothrow) Insert;
    case ShapeText: return new (std::nothrow) Text;
    case ShapePLine: return new (std::nothrow) PLine;
    // Code 7 has no class and ends here too. Callers see the same null for an unknown code and for
    // failed allocation.
    default: return nullptr;
  }
}

// Numbers are read and written independently of the process locale (a GUI may switch
// LC_NUMERIC to a locale with a decimal comma).
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

Shape* ShapeFromText(const std::string& text) {
  std::string rest = text;
  // Only the copy in rest loses its type field. FromText below gets the full text because
  // Shape::FromText skips that field itself.
  Shape* shape = NewShape(TextForm::ToInt(TextForm::NextField(rest)));
  if (!shape) return nullptr;
  if (!shape->FromText(text, rest)) {
    delete shape;
    return nullptr;
  }
  return shape;
}

namespace TextForm {

// Fifteen significant digits, trailing zeros dropped; fixed notation from 0.00001 up to
// 15 integer digits, otherwise d.dddE[-]x.
std::string Real(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // This also catches negative zero, which is therefore written without a sign.
  if (v == 0) return "0";
  char buf[64];
  // One digit before the point and 14 after it make fifteen significant digits, so all rounding
  // happens here and the steps below only move the point.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  std::size_t pos = negative ? 1 : 0;
  std::size_t ePos = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < ePos; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exponent = std::atoi(sci.c_str() + ePos + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // 1.5e20 becomes "1.5E20" and 0.000001 becomes "1E-6".
  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent >= 0) {
    // For 1234.5 the digits are "12345" and the exponent is 3, so four digits go before the point.
    // For 1200 the digits are "12" and two zeros are appended.
    std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, intDigits);
      out += '.';
      out.append(digits, intDigits, std::string::npos);
    }
  } else {
    out += "0.";
    // For 0.00012 the exponent is -4, so three zeros precede the digits "12".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string RealOrEmpty(double v) { return v == 0 ? std::string() : Real(v); }

std::string NextField(std::string& text) {
  std::size_t comma = text.find(',');
  // The last field empties text, so further calls return empty fields, and numbers missing at the
  // end of a line read as 0.
  if (comma == std::string::npos) {
    std::string field;
    field.swap(text);
    return field;
  }
  std::string field = text.substr(0, comma);
  text.erase(0, comma + 1);
  return field;
}

// An optional sign and decimal digits, blanks around them allowed; anything else,
// or a value outside the int range, is 0.
int ToInt(const std::string& field) {
  const char* p = field.data();
  const char* e = p + field.size();
  while (p < e && IsBlank(*p)) ++p;
  while (e > p && IsBlank(e[-1])) --e;
  // std::from_chars does not accept a plus sign. It is skipped only before a digit, so "+-5" still
  // reads as 0.
  if (e - p > 1 && *p == '+' && p[1] >= '0' && p[1] <= '9') ++p;
  if (p == e) return 0;
  int value = 0;
  auto res = std::from_chars(p, e, value);
  // The whole field must be used up: "12a" gives 0, not 12.
  if (res.ec != std::errc() || res.ptr != e) return 0;
  return value;
}

double ToReal(const std::string& field) {
  // Unlike ToInt, this keeps a valid leading part, so "2.5a" reads as 2.5. The "INF" and "NAN"
  // that Real writes are accepted as well.
  return strtod_l(field.c_str(), nullptr, CLocale());
}

}  // namespace TextForm
