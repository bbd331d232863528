/*
 * Shows the last picture handed in over the background colour and turns pointer input into camera
 * changes. Each change is sent through onCameraMove as a function to apply to the camera, not as a
 * new camera. A drag belongs to the button that began it, and each move sends only the offset
 * since the previous event.
 */
#include "app/gui/model_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "render/software_renderer.h"

namespace km::gui {

ModelView::ModelView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(64, 64);
}

void ModelView::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void ModelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(kViewBackground));
  painter.drawImage(0, 0, picture_);
}

void ModelView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize();
}

void ModelView::mousePressEvent(QMouseEvent* event) {
  // A second button pressed during a drag is ignored, so the drag keeps its kind until its own
  // button is released.
  if (dragButton_ != Qt::NoButton) return;
  dragButton_ = event->button();
  last_ = event->position().toPoint();
}

void ModelView::mouseMoveEvent(QMouseEvent* event) {
  if (dragButton_ == Qt::NoButton || !onCameraMove) return;
  const QPoint at = event->position().toPoint();
  const QPoint delta = at - last_;
  last_ = at;
  if (dragButton_ == Qt::LeftButton)
    onCameraMove([delta](ViewCamera& camera) { camera.Orbit(delta.x(), delta.y()); });
  else if (dragButton_ == Qt::RightButton || dragButton_ == Qt::MiddleButton)
    onCameraMove([delta](ViewCamera& camera) { camera.Pan(delta.x(), delta.y()); });
}

void ModelView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == dragButton_) dragButton_ = Qt::NoButton;
}

void ModelView::wheelEvent(QWheelEvent* event) {
  if (!onCameraMove) return;
  // One notch (120) zooms by a fifth.
  const double factor = std::pow(1.2, event->angleDelta().y() / 120.0);
  const QPointF at = event->position();
  const int w = width(), h = height();
  // Two notches up (240) give 1.2^2 = 1.44; a notch down gives 1/1.2. The size is passed so Zoom
  // can place the pointer within the widget.
  onCameraMove([=](ViewCamera& camera) { camera.Zoom(factor, at.x(), at.y(), w, h); });
  event->accept();
}

}  // namespace km::gui
