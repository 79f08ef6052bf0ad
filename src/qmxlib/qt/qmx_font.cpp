// QMXFont: text of a given pixel height and character width written at an angle.
#include "qmxlib/qt/qmx_font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

void QMXFont::TakeFrom(const QFont& font) {
  faceName = font.family();
  // A font sized in points reports a pixel size of -1; the current height is then kept.
  if (font.pixelSize() > 0) height = font.pixelSize();
  weight = font.weight() >= QFont::Bold ? 700 : 400;
  italic = font.italic();
  underline = font.underline();
  strikeOut = font.strikeOut();
}

void QMXFont::SetEscapement(double angle) {
  // Rounds to tenths and drops full turns: 370 degrees become 3700 and then 100. NaN and infinity
  // give 0, because casting them to int is undefined.
  const double tenths = std::round(angle * 10.0);
  escapement = std::isfinite(tenths) ? static_cast<int>(std::fmod(tenths, 3600.0)) : 0;
}

QFont QMXFont::MakeFont() const {
  QFont font(faceName);
  font.setPixelSize(height > 0 ? height : 1);
  font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

double QMXFont::StretchFactor(const QFont& font) const {
  const double natural = QFontMetricsF(font).averageCharWidth();
  // With a width of 10 and a natural average of 5 the text is stretched by 2.
  return natural > 0 ? width / natural : 1.0;
}

void QMXFont::Measure(const QString& text, double& w, double& h) const {
  const QFont font = MakeFont();
  const QFontMetricsF fm(font);
  w = fm.horizontalAdvance(text) * StretchFactor(font);
  h = fm.height();
}

void QMXFont::FitInto(const QString& text, double boxWidth, double boxHeight) {
  double w = 0, h = 0;
  Measure(text, w, h);
  // Text 200 pixels wide in a box of 100 halves a width of 10 to 5. The cast rounds down, so a
  // tiny box can give 0, and WriteText then draws nothing.
  if (boxWidth > 0 && w > boxWidth) width = static_cast<int>(width / (w / boxWidth));
  if (boxHeight > 0 && h > boxHeight) height = static_cast<int>(height / (h / boxHeight));
}

void QMXFont::WriteText(double x, double y, const QString& text, const QColor& colour) const {
  if (!painter_ || height < 1 || width < 1 || text.isEmpty()) return;
  const QFont font = MakeFont();
  const QFontMetricsF fm(font);
  painter_->save();
  painter_->setFont(font);
  painter_->setPen(colour);
  painter_->setBackgroundMode(Qt::TransparentMode);
  painter_->translate(x, y);
  // Qt turns clockwise for positive angles, hence the minus sign. Scaling after the rotation
  // stretches along the text's own direction.
  painter_->rotate(-escapement / 10.0);
  painter_->scale(StretchFactor(font), 1.0);
  // drawText expects the baseline, so the ascent moves the text's top edge to the origin.
  painter_->drawText(QPointF(0, fm.ascent()), text);
  painter_->restore();
}
