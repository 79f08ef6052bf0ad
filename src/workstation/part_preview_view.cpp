// PartPreviewView: preview of the selected part.
#include "workstation/part_preview_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include "nesting/nest_geometry.h"
#include "qmxlib/locale_lib_util.h"
#include "workstation/layout_looks.h"

// Shows one part's shapes through a zoomable view of its own. SetShapes takes a copy of the
// shapes, ResetView and FitToShapes set the scale, and DrawPreview renders into a backing image
// and asks for a repaint. Painting renders again and then copies the image over the whole widget,
// which is what the opaque paint attribute requires. Methods that convert pixels or fit the view
// call SyncSize first, since the view works from its stored size.
PartPreviewView::PartPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PartPreviewView"));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  previewView.minScale = 0.01;
  previewView.maxScale = 65535.0;
  previewView.gridSpacing = 10.0;
  previewView.gridDensity = 10.0;
  previewView.view.backgroundColour = Qt::black;
  previewView.view.penColour = Qt::white;
}

// The members go in reverse order, so image_ dies before previewView; dropping the canvas pointer
// keeps the view from holding a dead image while it is destroyed.
PartPreviewView::~PartPreviewView() { previewView.view.canvas = nullptr; }

bool PartPreviewView::SetShapes(const List<Shape*>* shapes) {
  hasShapes_ = shapes != nullptr;
  if (!shapes) {
    previewShapes.Clear();
    return true;
  }
  return CopyShapes(*shapes, previewShapes, false, false, false);
}

void PartPreviewView::SyncSize() { previewView.SetSize(width(), height()); }

void PartPreviewView::ResetView() {
  previewView.Reset();
  previewView.step = 0.01;
  previewView.SetScale(0.1);
}

void PartPreviewView::FitToShapes() {
  SyncSize();
  RealPointType min, max;
  ShapeListBounds(previewShapes, min, max, true);
  previewView.FitWithMargin(min, max, kFitMargin);
}

QString PartPreviewView::SizeText() const {
  if (!hasShapes_) return QString();
  RealPointType min, max;
  ShapeListBounds(previewShapes, min, max, true);
  return QString::fromStdString(
      FormatPattern("%.2lf * %.2lf (mm)", {max.x - min.x, max.y - min.y}));
}

void PartPreviewView::Render() {
  SyncSize();
  // A widget of zero width or height still gets a 1 by 1 image, because a QImage without pixels is
  // null and cannot be painted on.
  const QSize s = size().expandedTo(QSize(1, 1));
  if (image_.size() != s) image_ = QImage(s, QImage::Format_RGB32);
  QtView& v = previewView.view;
  v.canvas = &image_;
  v.Lock();
  v.backgroundColour = Qt::black;
  v.Clear();
  if (previewReady && hasShapes_) DrawShapesNormal(v, previewShapes, false, false);
  v.Unlock();
  previewView.changed = 0;
}

void PartPreviewView::DrawPreview() {
  Render();
  update();
}

void PartPreviewView::paintEvent(QPaintEvent*) {
  Render();
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

void PartPreviewView::resizeEvent(QResizeEvent* event) {
  SyncSize();
  QWidget::resizeEvent(event);
}

void PartPreviewView::mousePressEvent(QMouseEvent* event) {
  SyncSize();
  const QPointF pos = event->position();
  previewPressPoint = previewView.view.ToWorld(pos.x(), pos.y());
  emit activated();
}

void PartPreviewView::mouseMoveEvent(QMouseEvent*) { emit activated(); }

void PartPreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
  SyncSize();
  const QPointF pos = event->position();
  previewPressPoint = previewView.view.ToWorld(pos.x(), pos.y());
  emit doubleClicked(previewPressPoint);
}

void PartPreviewView::wheelEvent(QWheelEvent* event) {
  SyncSize();
  const QPointF pos = event->position();
  // A delta of zero, as a purely horizontal wheel movement gives, changes no scale but still
  // redraws and activates the pane.
  if (event->angleDelta().y() > 0)
    previewView.ZoomInAt(pos.x(), pos.y());
  else if (event->angleDelta().y() < 0)
    previewView.ZoomOutAt(pos.x(), pos.y());
  DrawPreview();
  emit activated();
  event->accept();
}
