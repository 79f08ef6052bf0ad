// QMXOpenDialogDXF: the open dialog for DXF drawings, a non-native QFileDialog with a preview
// pane that draws the selected drawing and shows its size, the file's time and its size.
#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QWidget>
#include <cstdint>

#include "dxf/read_dxf.h"
#include "qmxlib/qmx_file_monitor.h"
#include "qmxlib/qt/base_picture.h"

class QFrame;
class QMXOpenDialogDXF;

// The paint box of the preview: draws the dialog's drawing through its view.
class QMXPreviewBox : public QWidget {
  Q_OBJECT

public:
  explicit QMXPreviewBox(QMXOpenDialogDXF& dialog, QWidget* parent = nullptr);
  const QImage& Image() const { return image_; }
  // Draws the preview into the backing image.
  void Render();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QMXOpenDialogDXF& dialog_;
  QImage image_;
};

class QMXOpenDialogDXF : public QFileDialog {
  Q_OBJECT

public:
  // Files larger than this are not read for the preview (the dialog would stall): their
  // labels are shown with an empty picture.
  static constexpr std::int64_t kPreviewSizeLimit = 4 * 1024 * 1024;

  explicit QMXOpenDialogDXF(QWidget* parent = nullptr);
  ~QMXOpenDialogDXF() override;

  QMXFileMonitor monitor;
  ReadDXF reader;
  BasePicture view;
  QFrame* previewPanel = nullptr;
  QLabel* titlePanel = nullptr;
  QMXPreviewBox* previewBox = nullptr;
  QLabel* sizePanel = nullptr;
  QLabel* timePanel = nullptr;
  QLabel* filePanel = nullptr;
  // Number of drawings read for the preview so far.
  int previewReads = 0;

  // Shows the dialog; true when the operator chose a file.
  bool Execute();

  // The file a selection change previews: with several files allowed and quoted names in the
  // file-name field, the first of them (the whole field when that file does not exist);
  // otherwise the field as it stands. Relative names are taken in `folder`.
  static QString PreviewFile(const QString& field, const QString& folder, bool multiple);

public slots:
  // Updates the labels and the picture for a newly selected file.
  void SelectionChanged(const QString& path);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildPanel();
  void ClearPreview();
};
