#include "app/gui/image_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace km::gui {

namespace {
// Positions are whole pixels; floor keeps -0.5 (left of the view) negative.
int PixelOf(qreal coordinate) { return static_cast<int>(std::floor(coordinate)); }
}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  // Moves without a button held also update the pointer read-out.
  setMouseTracking(true);
}

void ImageView::paintEvent(QPaintEvent* event) {
  if (picture_ == nullptr || picture_->Empty()) return;
  // Wraps the raster's bytes without copying: BGR, no row padding.
  const QImage image(picture_->pixels.data(), picture_->width, picture_->height,
                     static_cast<qsizetype>(picture_->width) * 3, QImage::Format_BGR888);
  QPainter painter(this);
  const QRect area = event->rect() & image.rect();
  painter.drawImage(area.topLeft(), image, area);
  if (!outlines) return;
  for (const Outline& o : outlines()) {
    const int left = std::min(o.x1, o.x2), right = std::max(o.x1, o.x2);
    const int top = std::min(o.y1, o.y2), bottom = std::max(o.y1, o.y2);
    if (right - left < 1 || bottom - top < 1) continue;
    painter.setPen(QPen(o.colour, 0));  // one screen pixel wide
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left - 1, bottom - top - 1);
  }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (onMouseDown) onMouseDown(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseUp) onMouseUp(PixelOf(event->position().x()), PixelOf(event->position().y()));
}

}  // namespace km::gui

namespace km::gui {

void ImageView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (onLeave) onLeave();
}

}  // namespace km::gui
