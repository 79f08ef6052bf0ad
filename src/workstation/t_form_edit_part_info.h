// TFormEditPartInfo: asks for a part's name and amount when a part drawing is added.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class UpDown;

class TFormEditPartInfo : public QDialog {
  Q_OBJECT
 public:
  TFormEditPartInfo(const std::string& name, int amount, QWidget* parent = nullptr);

  QLineEdit* EditPartName;
  QLineEdit* EditAmount;
  UpDown* UpDownAmount;
  QPushButton* ButtonOk;
  QPushButton* ButtonCancel;

  // The trimmed name and the trimmed amount read as a whole number (1 when it is none).
  std::string PartName() const;
  int Amount() const;
  static int ReadAmount(const QString& text);

 public slots:
  void ButtonOkClick();
};

// Shows the dialog modally; on OK `name` and `amount` take the entered values and it is true.
bool ExecuteEditPartInfo(QWidget* parent, std::string& name, int& amount);
