// TFormChangeLayer: the new layer of a contour.
#include "workstation/t_form_change_layer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/qmx_ini_file.h"
#include "qmxlib/settings_keys.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Layer of each list entry; the entries show messages 40060 to 40067.
constexpr int kEntryLayers[8] = {0, 3, 1, 2, 6, 5, 4, 8};
constexpr int kFirstLayerMessage = 40060;

}  // namespace

// Searches the table backwards from layer to entry: layer 5 gives entry 5, layer 4 gives entry 6.
// A layer missing from the table, such as 7, selects the first entry.
int TFormChangeLayer::EntryOfLayer(int layer) {
  for (int i = 0; i < 8; ++i)
    if (kEntryLayers[i] == layer) return i;
  return 0;
}

int TFormChangeLayer::LayerOfEntry(int entry) {
  // The combo box reports -1 when nothing is selected; that and other values outside 0 to 7 give
  // layer 0.
  return entry >= 0 && entry < 8 ? kEntryLayers[entry] : 0;
}

TFormChangeLayer::TFormChangeLayer(int layer, QWidget* parent) : QDialog(parent), layer_(layer) {
  setObjectName("TFormChangeLayer");
  setWindowTitle(U("修改轮廓图层"));
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  ComboBoxLayers = new QComboBox(this);
  ComboBoxLayers->setObjectName("ComboBoxLayers");
  ComboBoxLayers->setMaxVisibleItems(20);
  for (int i = 0; i < 8; ++i)
    ComboBoxLayers->addItem(QString::fromStdString(LoadMessage(kFirstLayerMessage + i)));
  // Set after the entries are added, since an empty combo box has no entry to select.
  ComboBoxLayers->setCurrentIndex(EntryOfLayer(layer));
  CheckBoxUpdateWholeContour = new QCheckBox(U("修改整个轮廓的图层"), this);
  CheckBoxUpdateWholeContour->setObjectName("CheckBoxUpdateWholeContour");
  QMXIniFile ini;
  ini.Open(SettingsKeys::OwnSettingsPath());
  // The box starts with the choice stored by done when the dialog was last closed.
  CheckBoxUpdateWholeContour->setChecked(SettingsKeys::ReadUpdateWholeContour(ini));
  ButtonOK = new QPushButton(U("确定"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(U("取消(&C)"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  auto* row = new QHBoxLayout;
  row->addWidget(ComboBoxLayers, 1);
  row->addWidget(ButtonOK);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(CheckBoxUpdateWholeContour, 1);
  row2->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(U("请选择修改后的图层："), this));
  layout->addLayout(row);
  layout->addLayout(row2);
  setMinimumSize(377, 98);
  ComboBoxLayers->setFocus();
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TFormChangeLayer::Layer() const { return LayerOfEntry(ComboBoxLayers->currentIndex()); }

bool TFormChangeLayer::UpdateWholeContour() const {
  return CheckBoxUpdateWholeContour->isChecked();
}

// Qt calls this for both accept and reject, so the check box state is remembered even after
// Cancel. The base call must remain, as it hides the dialog and ends exec.
void TFormChangeLayer::done(int result) {
  QMXIniFile ini;
  if (ini.Open(SettingsKeys::OwnSettingsPath()) == 1)
    SettingsKeys::WriteUpdateWholeContour(ini, UpdateWholeContour());
  QDialog::done(result);
}

bool ExecuteChangeLayer(QWidget* parent, int& layer, bool& wholeContour) {
  TFormChangeLayer dialog(layer, parent);
  // On Cancel neither reference is written, so the caller keeps its former values. On OK both are
  // set from the dialog, which is still alive here.
  if (dialog.exec() != QDialog::Accepted) return false;
  layer = dialog.Layer();
  wholeContour = dialog.UpdateWholeContour();
  return true;
}
