// TFormAutoNestAbout: the About box, opened from the main window's logo.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TFormAutoNestAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAutoNestAbout(QWidget* parent = nullptr);

  QLabel* ImageIcon;
  QLabel* LabelAppName;
  QLabel* LabelSupportedOS;
  QLabel* LabelVersion;
  QLabel* LabelStatus;
  QPushButton* ButtonOk;

  // The version number shown in the box.
  static constexpr const char* kVersion = "6.14";
  // The system this program runs on ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64").
  static QString SystemText();
};

// Creates the About box, fills it and shows it modally; it is freed when closed.
void ShowAbout(QWidget* parent);
