#pragma once
// The 3D window: the model SAVE would write with the current settings,
// shaded, or the raw points of the store coloured by profile. It follows a
// running SCAN profile by profile while it is open; otherwise it rebuilds
// the model when a scan ends, when it is opened after one, and on Refresh.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/context.h"
#include "app/gui/model_view.h"
#include "export/model_mesh.h"
#include "render/software_renderer.h"
#include "render/view_camera.h"
#include "render/view_model.h"

namespace km::gui {

class TView3DForm : public QWidget {
 public:
  explicit TView3DForm(Context& ctx);

  // The main window's "3D" button: shows the window, built from the store.
  void Open();
  // Refresh: rebuilds the model from the store and the current settings.
  // A settings text that SAVE would refuse shows its message in the status
  // line, and the model stays empty.
  void RefreshModel();

  // SCAN's course: BeginScan before the run, ProfileScanned for each
  // profile completed (the platform's notice), EndScan after it, however it
  // ended.
  void BeginScan();
  void ProfileScanned(int profile);
  void EndScan();

  // The named views (keys 1, 2, 3) and Fit.
  void LookFrom(ViewDirection direction);
  void FitView();

  // Controls.
  QPushButton* FitButton;
  QPushButton* RefreshButton;
  QCheckBox* PointsBox;  // raw store points instead of the model
  QLabel* StatusLabel;
  ModelView* View;

  const ViewCamera& Camera() const { return camera_; }
  const ModelMesh& ShownMesh() const { return live_ ? liveModel_.Mesh() : mesh_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  const ModelBounds& ShownBounds() const;
  // Fits the camera to the growing scan when it has outgrown the last fit;
  // whether it did.
  bool FitLive();
  void Render();
  void UpdateStatus();

  Context& ctx_;
  ModelMesh mesh_;
  ModelBounds meshBounds_, storeBounds_;
  int shownFrameCounter_ = -1;  // last store profile the points show
  LiveModel liveModel_;
  bool live_ = false;             // following a running scan
  bool livePointsDrawn_ = false;  // the picture holds the scan's points so far, for this camera
  ModelBounds liveFit_;           // the sphere the running scan's view is fitted to
  int liveColourLast_ = 0;        // the running scan's hues: profiles 0 .. liveColourLast_
  bool stale_ = true;             // the store changed since the model was built
  bool userMoved_ = false;        // the camera was moved by hand since the last fit
  std::string error_;             // why the model could not be built
  ViewCamera camera_;
  RenderFrame frame_{1, 1};
};

}  // namespace km::gui
