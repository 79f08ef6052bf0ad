// QMXFont: a font description in device pixels (height, character width, escapement) that
// measures and writes one line of text on a painter.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;

class QMXFont {
public:
  explicit QMXFont(QPainter* painter = nullptr) : painter_(painter) {}

  // Font description; heights and widths in pixels, escapement in tenths of a degree.
  int height = 10;
  int width = 10;  // average character width
  int escapement = 0;
  int orientation = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = 255;
  int outPrecision = 0;
  int clipPrecision = 0;
  int quality = 0;
  QString faceName = QStringLiteral("Arial");

  void SetPainter(QPainter* painter) { painter_ = painter; }
  // Takes face, height, weight and style of a Qt font.
  void TakeFrom(const QFont& font);
  void SetHeight(int pixels) { height = pixels; }
  void SetWidth(int pixels) { width = pixels; }
  // angle in degrees, counter-clockwise; stored rounded in tenths.
  void SetEscapement(double angle);
  // Width and height of the text as it would be written now, in pixels.
  void Measure(const QString& text, double& w, double& h) const;
  // Shrinks the character width (height) by the factor by which the text is wider (higher)
  // than the rectangle; a rectangle of no size leaves the font alone.
  void FitInto(const QString& text, double boxWidth, double boxHeight);
  // Writes the text with its top-left corner at (x, y), turned by the escapement, on a
  // transparent background in the given colour. Nothing without a painter or with a height
  // or width below one pixel.
  void WriteText(double x, double y, const QString& text, const QColor& colour) const;

private:
  QFont MakeFont() const;
  // Horizontal stretch that gives the font its character width.
  double StretchFactor(const QFont& font) const;

  QPainter* painter_ = nullptr;
};
