#pragma once
// The main window's image view (Image1): shows its picture from the
// top-left corner, without centring, at 1:1 or at the zoom chosen (nearest
// pixel), and reports pointer press, move and release in picture pixels
// whatever the zoom.

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "common/raster.h"

namespace km::gui {

class ImageView : public QWidget {
 public:
  explicit ImageView(QWidget* parent);

  // The raster shown; nullptr or an empty raster shows nothing. The raster
  // must outlive the view or be replaced first.
  void SetPicture(const Raster* picture) {
    picture_ = picture;
    update();
  }

  // Zoom: screen pixels per picture pixel (1 = 100 %). The view's size is
  // the picture's (or, without one, its blank size) times the zoom.
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // Sizes the view for a picture of width x height at the current zoom.
  void ResizeForPicture(int width, int height);

  // Pointer callbacks, any button; x, y in picture pixels, negative or
  // beyond the picture while a button is held outside the view.
  std::function<void(int x, int y)> onMouseDown, onMouseMove, onMouseUp;
  // The pointer has left the view.
  std::function<void()> onLeave;

  // Rectangles outlined above the picture (never drawn into it): columns
  // left .. right - 1 and rows top .. bottom - 1, corners in any order.
  struct Outline {
    int x1, y1, x2, y2;
    QColor colour;
  };
  std::function<std::vector<Outline>()> outlines;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int PixelX(const QPointF& position) const;
  int PixelY(const QPointF& position) const;

  const Raster* picture_ = nullptr;
  double zoom_ = 1.0;
};

}  // namespace km::gui
