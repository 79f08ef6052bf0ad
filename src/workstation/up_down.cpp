// UpDown: arrow buttons that step an edit's number.
#include "workstation/up_down.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Puts two auto-repeating arrow buttons beside a line edit and rewrites the edit's number on each
// click. The edit's text is the real state; position_ is only the fallback when that text is no
// number. The edit is not owned and must outlive the clicks.
UpDown::UpDown(const char* name, QLineEdit* edit, int minimum, int maximum, int increment,
               int position, QWidget* parent)
    : QWidget(parent), edit_(edit), minimum_(minimum), maximum_(maximum),
      increment_(increment), position_(position) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* up = new QToolButton(this);
  up->setObjectName(QString(name) + "Up");
  up->setArrowType(Qt::UpArrow);
  up->setAutoRepeat(true);
  auto* down = new QToolButton(this);
  down->setObjectName(QString(name) + "Down");
  down->setArrowType(Qt::DownArrow);
  down->setAutoRepeat(true);
  for (QToolButton* b : {up, down}) b->setFixedSize(16, 11);
  layout->addWidget(up);
  layout->addWidget(down);
  connect(up, &QToolButton::clicked, this, &UpDown::stepUp);
  connect(down, &QToolButton::clicked, this, &UpDown::stepDown);
}

void UpDown::step(int delta) {
  bool ok = false;
  const double shown = edit_->text().trimmed().toDouble(&ok);
  // "inf" and "nan" can parse as doubles, and converting a NaN to int is undefined, hence the
  // finite test.
  if (ok && std::isfinite(shown))
    position_ = static_cast<int>(std::clamp(std::round(shown), double(minimum_), double(maximum_)));
  // With a maximum of 20000 and a step of 1000, 19500 goes to 20000, not 20500.
  position_ = std::clamp(position_ + delta, minimum_, maximum_);
  edit_->setText(QString::number(position_));
}
