// TFormNestParameters: plate size, margin, spacing, the three speed options and the optimising
// time budget, asked before automatic nesting (start mode) or on request.
#pragma once

#include <QDialog>

#include "nesting/plate_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class UpDown;

class TFormNestParameters : public QDialog {
  Q_OBJECT
 public:
  TFormNestParameters(PlateSettings& settings, bool startMode, QWidget* parent = nullptr);

  QLineEdit* EditSteelLong;
  QLineEdit* EditSteelWidth;
  QLineEdit* EditSteelSpace;
  QLineEdit* EditPartSpace;
  QLineEdit* EditOptimiseSeconds;  // time budget of the optimising command, s
  UpDown* UpDownLong;
  UpDown* UpDownWidth;
  UpDown* UpDownSteelSpace;
  UpDown* UpDownPartSpace;
  QCheckBox* CheckBoxIgnoreInnerContour;
  QCheckBox* CheckBoxIgnoreMarkContour;
  QCheckBox* CheckBoxQuickNest;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;

  // An edit's text as a real number: the trimmed text in the C locale, 0 when it is no number.
  static double ReadNumber(const QString& text);
  // The shortest decimal text that reads back as `value`.
  static QString NumberText(double value);

 public slots:
  // The OK button: checks the values in order; the first failure shows its message,
  // focuses its edit and keeps the dialog open; otherwise stores them and accepts.
  void ButtonOkClick();

 private:
  PlateSettings& settings_;
};

// Shows the dialog modally for `settings`; true (and the settings changed) when closed with OK.
bool ExecuteNestParameters(QWidget* parent, PlateSettings& settings, bool startMode);
