/*
 * Paints a borrowed BGR raster from the top-left corner, either at 1:1 or scaled by zoom_. Only
 * the picture pixels in the exposed area are painted. Outlines returned by the outlines callback
 * are drawn on top. Pointer positions are divided by the zoom and floored into picture pixels
 * before they reach the callbacks, so callers never see screen coordinates.
 */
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

// Without a picture, the base size is the view's current size divided by the old zoom. A blank
// view 4096 wide at zoom 2 gives 2048, and a new zoom of 0.5 then makes it 1024.
void ImageView::SetZoom(double zoom) {
  const QSize base = picture_ != nullptr && !picture_->Empty()
                         ? QSize(picture_->width, picture_->height)
                         : QSize(qRound(width() / zoom_), qRound(height() / zoom_));
  zoom_ = zoom;
  ResizeForPicture(base.width(), base.height());
  update();
}

void ImageView::ResizeForPicture(int width, int height) {
  resize(qRound(width * zoom_), qRound(height * zoom_));
}

// At zoom 2, x = 5.9 gives 2.95 and then pixel 2.
int ImageView::PixelX(const QPointF& position) const { return PixelOf(position.x() / zoom_); }
int ImageView::PixelY(const QPointF& position) const { return PixelOf(position.y() / zoom_); }

void ImageView::paintEvent(QPaintEvent* event) {
  if (picture_ == nullptr || picture_->Empty()) return;
  // Wraps the raster's bytes without copying: BGR, no row padding.
  const QImage image(picture_->pixels.data(), picture_->width, picture_->height,
                     static_cast<qsizetype>(picture_->width) * 3, QImage::Format_BGR888);
  QPainter painter(this);
  const bool oneToOne = zoom_ == 1.0;
  if (oneToOne) {
    const QRect area = event->rect() & image.rect();
    painter.drawImage(area.topLeft(), image, area);
  } else {
    // The picture pixels the exposed area touches, each a zoom-sized block.
    const QRectF exposed(event->rect().x() / zoom_, event->rect().y() / zoom_, event->rect().width() / zoom_,
                         event->rect().height() / zoom_);
    // toAlignedRect rounds outward, so a picture pixel that is only partly exposed is still
    // repainted in full.
    const QRect area = exposed.toAlignedRect() & image.rect();
    painter.scale(zoom_, zoom_);
    painter.drawImage(area.topLeft(), image, area);
  }
  if (!outlines) return;
  painter.setBrush(Qt::NoBrush);
  for (const Outline& o : outlines()) {
    const int left = std::min(o.x1, o.x2), right = std::max(o.x1, o.x2);
    const int top = std::min(o.y1, o.y2), bottom = std::max(o.y1, o.y2);
    // Rectangles less than one pixel wide or high are skipped.
    if (right - left < 1 || bottom - top < 1) continue;
    painter.setPen(QPen(o.colour, 0));  // one screen pixel wide at any zoom
    // At 1:1 with a zero-width pen, drawRect covers one extra pixel, so left 10 and right 20 give
    // a width of 9 and outline columns 10 to 19. When scaled, the float rectangle borders the
    // blocks of those same pixels.
    if (oneToOne)
      painter.drawRect(left, top, right - left - 1, bottom - top - 1);
    else
      painter.drawRect(QRectF(left, top, right - left, bottom - top));
  }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  if (onMouseDown) onMouseDown(PixelX(event->position()), PixelY(event->position()));
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(PixelX(event->position()), PixelY(event->position()));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseUp) onMouseUp(PixelX(event->position()), PixelY(event->position()));
}

}  // namespace km::gui

namespace km::gui {

void ImageView::leaveEvent(QEvent* event) {
  // The base class handles the event first; onLeave runs only if set.
  QWidget::leaveEvent(event);
  if (onLeave) onLeave();
}

}  // namespace km::gui
