/*
 * Zooms the main form's image. A single filter, installed on the form, the scroll box, its
 * viewport and the image, turns key presses and Ctrl+wheel on the viewport into a target zoom.
 * SetViewZoom applies that zoom while keeping the picture point at the viewport's centre in place.
 * NextZoom walks kZoomSteps, and FitZoom computes the ratio that fits the whole picture.
 */
#include "app/gui/view_zoom.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "app/gui/main_form.h"

namespace km::gui {

namespace {

// Keys on the main window, the wheel on the scroll box's viewport.
class ZoomFilter : public QObject {
 public:
  explicit ZoomFilter(TMainForm& form) : QObject(&form), form_(form) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A ShortcutOverride is claimed first, so no shortcut takes the key. The KeyPress that follows
    // then does the zoom.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Keys with Ctrl, Alt or Meta are left to shortcuts. Shift is not checked, so a + typed with
      // Shift still zooms.
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
      double zoom = 0;
      switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
          zoom = NextZoom(form_.Image1->Zoom(), true);
          break;
        case Qt::Key_Minus:
          zoom = NextZoom(form_.Image1->Zoom(), false);
          break;
        case Qt::Key_0:
          zoom = FitZoom(form_);
          break;
        case Qt::Key_1:
          zoom = 1;
          break;
        default:
          return false;
      }
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // the key is ours, not a shortcut's
        return true;
      }
      SetViewZoom(form_, zoom);
      return true;
    }
    if (event->type() == QEvent::Wheel && watched == form_.ScrollBox1->viewport()) {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // A wheel turn without Ctrl, or a purely horizontal one, scrolls as usual.
      if (!(wheel->modifiers() & Qt::ControlModifier) || wheel->angleDelta().y() == 0) return false;
      SetViewZoom(form_, NextZoom(form_.Image1->Zoom(), wheel->angleDelta().y() > 0));
      return true;
    }
    return false;
  }

 private:
  TMainForm& form_;
};

}  // namespace

double NextZoom(double zoom, bool in) {
  // Zooms within 1e-9 of a step count as that step. For example, a computed 0.3333333334 zooms in
  // to 0.5, not to 1/3.
  constexpr double kSlack = 1e-9;
  if (in) {
    for (double step : kZoomSteps)
      if (step > zoom + kSlack) return step;
  } else {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
      if (*it < zoom - kSlack) return *it;
  }
  // At either end the zoom comes back unchanged, and SetViewZoom then does nothing because it is
  // equal.
  return zoom;
}

double FitZoom(const TMainForm& form) {
  // Dividing the image widget's size by its zoom gives the picture's size in pixels.
  const QSize picture(qRound(form.Image1->width() / form.Image1->Zoom()),
                      qRound(form.Image1->height() / form.Image1->Zoom()));
  const QSize room = form.ScrollBox1->viewport()->size();
  if (picture.isEmpty() || room.isEmpty()) return 1;
  // The viewport without scroll bars, once the picture fits.
  const int frame = form.ScrollBox1->frameWidth() * 2;
  const QSize whole = form.ScrollBox1->size() - QSize(frame, frame);
  // Example: an 800×600 picture in a 400×400 box gives min(0.5, 0.667) = 0.5.
  return std::min(static_cast<double>(whole.width()) / picture.width(),
                  static_cast<double>(whole.height()) / picture.height());
}

void SetViewZoom(TMainForm& form, double zoom) {
  const double old = form.Image1->Zoom();
  if (zoom <= 0 || zoom == old) return;
  QScrollBar* h = form.ScrollBox1->horizontalScrollBar();
  QScrollBar* v = form.ScrollBox1->verticalScrollBar();
  const QSize room = form.ScrollBox1->viewport()->size();
  // The picture point at the viewport's centre, before and after.
  const double cx = (h->value() + room.width() / 2.0) / old;
  const double cy = (v->value() + room.height() / 2.0) / old;
  form.Image1->SetZoom(zoom);
  form.FormResize();
  // The bars are set only after the new zoom and FormResize, because a QScrollBar clamps each
  // value to its current range.
  h->setValue(qRound(cx * zoom - room.width() / 2.0));
  v->setValue(qRound(cy * zoom - room.height() / 2.0));
}

void AddViewZoom(TMainForm& form) {
  // The filter is owned by the form. It watches four objects because the keys arrive at whichever
  // one has focus.
  auto* filter = new ZoomFilter(form);
  form.installEventFilter(filter);
  form.ScrollBox1->installEventFilter(filter);
  form.ScrollBox1->viewport()->installEventFilter(filter);
  form.Image1->installEventFilter(filter);
}

}  // namespace km::gui
