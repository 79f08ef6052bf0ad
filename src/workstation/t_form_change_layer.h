// TFormChangeLayer: asks for the new layer of a contour picked in the preview, and whether the
// whole contour changes.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

class TFormChangeLayer : public QDialog {
  Q_OBJECT
 public:
  TFormChangeLayer(int layer, QWidget* parent = nullptr);

  QComboBox* ComboBoxLayers;
  QCheckBox* CheckBoxUpdateWholeContour;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;

  // The list entry of a layer (0 for layers not in the list) and the layer of an entry.
  static int EntryOfLayer(int layer);
  static int LayerOfEntry(int entry);

  int Layer() const;
  bool UpdateWholeContour() const;

 protected:
  void done(int result) override;

 private:
  int layer_;
};

// Shows the dialog modally; on OK `layer` and `wholeContour` take the choice and it is true.
// The whole-contour switch is stored in the settings file either way.
bool ExecuteChangeLayer(QWidget* parent, int& layer, bool& wholeContour);
