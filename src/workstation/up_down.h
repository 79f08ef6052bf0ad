// UpDown: the pair of arrow buttons beside an edit that steps the edit's number between a
// minimum and a maximum (no wrapping, no thousands separator).
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
  Q_OBJECT
 public:
  UpDown(const char* name, QLineEdit* edit, int minimum, int maximum, int increment,
         int position, QWidget* parent);

  int position() const { return position_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  // Steps from the edit's current number (clamped) by +/- increment and shows the result.
  void stepUp() { step(increment_); }
  void stepDown() { step(-increment_); }

 private:
  void step(int delta);

  QLineEdit* edit_;
  int minimum_, maximum_, increment_, position_;
};
