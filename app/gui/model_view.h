#pragma once
// The 3D window's drawing area: shows the picture the software renderer
// drew and turns the pointer into camera moves (left drag orbits, right or
// middle drag pans, the wheel zooms about the pointer).

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "render/view_camera.h"

namespace km::gui {

class ModelView : public QWidget {
 public:
  explicit ModelView(QWidget* parent);

  // The picture shown, drawn at 1:1 from the top-left corner.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

  // Called with each camera move the pointer makes (the camera to change)
  // and after the widget was resized.
  std::function<void(const std::function<void(ViewCamera&)>& move)> onCameraMove;
  std::function<void()> onResize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QImage picture_;
  QPoint last_;
  Qt::MouseButton dragButton_ = Qt::NoButton;
};

}  // namespace km::gui
