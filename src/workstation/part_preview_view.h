// PartPreviewView: the preview paint box of the selected part, drawn in the layout's normal
// look through its own view, fitted with a 5-pixel margin, zoomed by the wheel.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "geometry/real_point_type.h"
#include "geometry/shape.h"
#include "qmxlib/list.h"
#include "qmxlib/qt/base_picture.h"

class PartPreviewView : public QWidget {
  Q_OBJECT

public:
  static constexpr double kFitMargin = 5.0;

  explicit PartPreviewView(QWidget* parent = nullptr);
  ~PartPreviewView() override;

  BasePicture previewView;
  List<Shape*> previewShapes;  // a copy of the shown part's shapes, owned
  // False until a drawing is opened or parts are added; nothing is drawn while false.
  bool previewReady = false;
  // World point of the last mouse press.
  RealPointType previewPressPoint;

  // Copies the shapes to show (clears them when `shapes` is null); false when out of memory.
  bool SetShapes(const List<Shape*>* shapes);
  bool HasShapes() const { return hasShapes_; }
  // Reset, step 0.01, scale 0.1.
  void ResetView();
  // The whole-layout fit on the preview: the shapes' box with a 5-pixel margin.
  void FitToShapes();
  // "%.2lf * %.2lf (mm)" of the shapes' box; empty without shapes.
  QString SizeText() const;
  // Draws the preview into the backing image and repaints.
  void DrawPreview();
  const QImage& Image() const { return image_; }

signals:
  void activated();
  void doubleClicked(const RealPointType& point);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  void SyncSize();
  void Render();

  QImage image_;
  bool hasShapes_ = false;
};
