#pragma once
// Zoom of the main window's image view: Ctrl + wheel, the keys + and −
// (one step in or out), 0 (fit the frame into the view) and 1 (100 %). The
// picture pixel at the view's centre stays at the centre.

namespace km::gui {

class TMainForm;

// The zoom steps, smallest first; 1 is among them.
inline constexpr double kZoomSteps[] = {0.125, 0.25, 1.0 / 3, 0.5, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8};

// The next step above (in) or below (out) zoom, or zoom itself at the end.
double NextZoom(double zoom, bool in);

// Sets the view's zoom and keeps what the view shows and the stored view
// size in picture pixels.
void SetViewZoom(TMainForm& form, double zoom);
// The zoom that shows the whole picture in the scroll box (1 without one).
double FitZoom(const TMainForm& form);

// Installs the keys and the wheel on the main window.
void AddViewZoom(TMainForm& form);

}  // namespace km::gui
