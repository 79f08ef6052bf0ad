// Base class of every drawing entity, with the entity text form and the property ids.
#pragma once

#include <cstdint>
#include <string>

class View;
class RealPointType;
class Circle;

enum ShapeType : std::int32_t {
  ShapeNone = 0,
  ShapePoint = 1,
  ShapeLine = 2,
  ShapeArc = 3,
  ShapeCircle = 4,
  ShapeInsert = 5,
  ShapeText = 6,
  ShapePLine = 8,
};

// Snap mode bits; Snap returns the bit that produced the point, or SnapNone.
enum SnapMode : int {
  SnapNone = 1,
  SnapNearest = 2,
  SnapEnd = 4,
  SnapMid = 16,
  SnapCentre = 64,
  SnapQuadrant = 256,
};

enum PropertyId : int {
  PropNone = 1,
  PropObjectName = 2,
  PropLayer = 3,
  PropPointX = 4,
  PropPointY = 5,
  PropStartX = 6,
  PropStartY = 7,
  PropEndX = 8,
  PropEndY = 9,
  PropDeltaX = 10,
  PropDeltaY = 11,
  PropCentreX = 12,
  PropCentreY = 13,
  PropRadius = 14,
  PropText = 15,
  PropTextWidth = 16,
  PropTextHeight = 17,
  PropTextAngle = 18,
  PropTextStyle = 19,
  PropStartAngle = 20,
  PropEndAngle = 21,
  PropAngle = 22,
  PropLength = 23,
  PropArea = 24,
  PropPointsCount = 25,
  PropIsClosed = 26,
  PropInsertX = 27,
  PropInsertY = 28,
  PropScaleX = 29,
  PropScaleY = 30,
  PropRotateAngle = 31,
  PropBlockName = 32,
};

// Display name of a property id ("Start Point X", ...); empty for unknown ids.
const char* PropertyName(int id);

// Compact record of one element, coordinates and radii in hundredths of a unit.
struct ElementRecord {
  std::int32_t type = 0;  // 0: nothing written
  double c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0;
  std::int32_t layer = 0;
};

class Shape {
public:
  std::int32_t type = ShapeNone;
  std::int32_t layer = 0;
  bool selected = false;

  Shape() = default;
  Shape(const Shape&) = default;
  Shape& operator=(const Shape&) = default;

  // Copies the base fields; the geometry only when src has this class's type code.
  virtual void Assign(const Shape& src);
  virtual bool IsSameGeometry(const Shape& other) const;
  bool IsSame(const Shape& other) const { return layer == other.layer && IsSameGeometry(other); }
  virtual bool IsValid() const;
  virtual ~Shape() = default;
  virtual void Draw(View& view, bool showGrips) const = 0;
  virtual void DrawOutline(View& view) const;
  // 0 written, 1 degenerate or unsupported.
  virtual int ToElementRecord(ElementRecord& out, double tolerance) const = 0;
  // About the origin.
  virtual void Scale(double factor) = 0;
  virtual void Move(double dx, double dy) = 0;
  // Shift by -base, scale per axis, place at the new base, rotate about it by angle.
  virtual int Transform(const RealPointType& base, double newX, double newY, double scaleX,
                        double scaleY, double angle) = 0;
  virtual int Snap(const RealPointType& pick, int modes, double tolerance,
                   RealPointType& out) const;
  virtual bool IsNear(const RealPointType& p, double tolerance) const;
  virtual bool NearestPoint(const RealPointType& p, RealPointType& out, double tolerance) const;
  virtual bool IsInRect(const RealPointType& corner1, const RealPointType& corner2,
                        bool crossing) const;
  virtual bool IsInCircle(const Circle& c) const;
  virtual Shape* Clone() const = 0;
  virtual double Length() const;
  virtual bool IsConnectedTo(const Shape& other, double tolerance) const;
  virtual bool IsContourPart() const;
  virtual bool Offset(Shape& out, double distance) const;
  virtual bool Project(const RealPointType& p, RealPointType& out,
                       const RealPointType* reference) const;
  virtual bool OffsetToward(Shape& out, const RealPointType& side, double distance) const;
  virtual bool Stretch(const RealPointType& corner1, const RealPointType& corner2,
                       const RealPointType& from, const RealPointType& to);
  // piece1 keeps the start, piece2 the end; both null on failure. Pieces are new objects.
  virtual bool Break(const RealPointType& a, const RealPointType& b, Shape*& piece1,
                     Shape*& piece2) const;
  // A new entity joining this and other, or null.
  virtual Shape* Join(const Shape& other) const;
  // Appends nothing: out becomes this entity's one-line text form.
  virtual bool ToText(std::string& out) const;
  // Reads this entity's fields from the front of text; rest gets the unread remainder.
  virtual bool FromText(const std::string& text, std::string& rest);
  bool FromWholeText(const std::string& text) {
    std::string rest;
    return FromText(text, rest);
  }
  virtual bool HasProperty(int id) const;
  virtual bool SetProperty(int id, const std::string& value);
  virtual bool GetProperty(int id, std::string& value) const;
};

// A new default entity of the text's type code (1..6, 8) that has read the whole text;
// null for any other code, or when the entity refuses the text. The caller owns the result.
Shape* ShapeFromText(const std::string& text);

// Helpers of the text form shared by the entity classes.
namespace TextForm {
// General floating-point form: shortest with at most 15 significant digits, "E" only
// below 1e-5 or above 15 integer digits.
std::string Real(double v);
// As Real, but an empty field when v is exactly 0.
std::string RealOrEmpty(double v);
// Splits the next field off `text` (at the first ","), leaving the remainder in text.
std::string NextField(std::string& text);
// Integer field: 0 for empty or non-numeric text.
int ToInt(const std::string& field);
// Real field: standard C conversion, 0 for empty text.
double ToReal(const std::string& field);
}  // namespace TextForm
