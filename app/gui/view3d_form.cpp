/*
 * Drives the 3D window in two modes. Outside a scan, RefreshModel builds the mesh from the store
 * and settings, and a hidden window defers that work to its next showEvent through stale_. Between
 * BeginScan and EndScan, each ProfileScanned notice grows the live model and the point bounds by
 * one profile. ShownBounds and ShownMesh choose between the live data and the rebuilt data by
 * live_. Render draws either the store points or the mesh into frame_ and passes its image to
 * View. The camera is refitted after every change until the user moves it by hand, and FitView or
 * a named view resumes the fitting.
 */
#include "app/gui/view3d_form.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/gui/window_font.h"
#include "common/errors.h"
#include "common/numbers.h"

namespace km::gui {
namespace {
// The first hue scale of a scan that is not a turn (profiles 0 .. 63).
constexpr int kFirstColourScale = 63;
// This is the highest profile index. It is a double so it can bound std::clamp, and the int casts
// below use it as the cap on the hue scale.
constexpr double kLastProfile = PointCloudStore::MaxProfiles - 1;
// While a scan runs, the view is fitted to a sphere this much larger than
// the profiles so far, and fitted again only when they outgrow it, so that
// the picture does not jump with every frame.
constexpr double kLiveHeadroom = 1.25;
}  // namespace

TView3DForm::TView3DForm(Context& ctx) : ctx_(ctx) {
  setObjectName("View3DForm");
  setWindowTitle("3D");
  setFont(WindowFont());
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);

  FitButton = new QPushButton("Fit", this);
  FitButton->setObjectName("FitButton");
  RefreshButton = new QPushButton("Refresh", this);
  RefreshButton->setObjectName("RefreshButton");
  PointsBox = new QCheckBox("Points", this);
  PointsBox->setObjectName("PointsBox");
  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName("StatusLabel");
  View = new ModelView(this);
  View->setObjectName("View");
  for (QWidget* control : {static_cast<QWidget*>(FitButton), static_cast<QWidget*>(RefreshButton),
                           static_cast<QWidget*>(PointsBox)})
    control->setFocusPolicy(Qt::NoFocus);  // the digits go to the view

  auto* bar = new QHBoxLayout;
  bar->addWidget(FitButton);
  bar->addWidget(RefreshButton);
  bar->addWidget(PointsBox);
  bar->addStretch(1);
  bar->addWidget(StatusLabel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(bar);
  layout->addWidget(View, 1);

  camera_.SetDirection(ViewDirection::Iso);
  connect(FitButton, &QPushButton::clicked, this, [this] { FitView(); });
  connect(RefreshButton, &QPushButton::clicked, this, [this] { RefreshModel(); });
  // Switching between points and mesh changes which bounds are shown, so the camera is refitted
  // unless the user has placed it.
  connect(PointsBox, &QCheckBox::toggled, this, [this] {
    if (!userMoved_) camera_.Fit(ShownBounds(), View->width(), View->height());
    Render();
  });
  // The view passes each mouse move in as a function that changes the camera. After that, toggles
  // and resizes stop refitting until FitView.
  View->onCameraMove = [this](const std::function<void(ViewCamera&)>& move) {
    move(camera_);
    userMoved_ = true;
    Render();
  };
  View->onResize = [this] {
    if (!userMoved_) camera_.Fit(ShownBounds(), View->width(), View->height());
    Render();
  };
  resize(640, 520);
}

// Points use storeBounds_. The mesh uses the live model's bounds while following a scan, and the
// last rebuild's bounds otherwise.
const ModelBounds& TView3DForm::ShownBounds() const {
  if (PointsBox->isChecked()) return storeBounds_;
  return live_ ? liveModel_.Bounds() : meshBounds_;
}

void TView3DForm::Render() {
  frame_.Resize(View->width(), View->height());
  frame_.Clear();
  // During a scan, the hues span profiles 0 .. liveColourLast_ and the radius comes from the
  // fitted sphere, so both stay fixed as profiles arrive. Otherwise, the hues span exactly the
  // profiles shown.
  if (PointsBox->isChecked())
    frame_.DrawStorePoints(*ctx_.store, 0, shownFrameCounter_, live_ ? liveColourLast_ : shownFrameCounter_,
                           camera_, live_ ? liveFit_.radius : storeBounds_.radius);
  else
    frame_.DrawMesh(ShownMesh(), camera_);
  View->SetPicture(frame_.Image());
  UpdateStatus();
}

void TView3DForm::UpdateStatus() {
  QString text;
  // A build error takes the place of the count. The scanning note is still added.
  if (!error_.empty()) {
    text = QString::fromStdString(error_);
  } else if (PointsBox->isChecked()) {
    text = QString("%1 points").arg(StoredPointCount(*ctx_.store, shownFrameCounter_));
  } else {
    const ModelMesh& mesh = ShownMesh();
    text = QString("%1 triangles").arg(mesh.triangles.size());
    if (mesh.closed) text += ", closed solid";
  }
  if (live_) text += " (scanning)";
  StatusLabel->setText(text);
}

void TView3DForm::Open() {
  show();
  raise();
  activateWindow();
  View->setFocus();
}

void TView3DForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // This rebuilds only if a scan ran since the last build. A window that was hidden during
  // BeginScan or EndScan catches up here.
  if (stale_) RefreshModel();
}

void TView3DForm::RefreshModel() {
  error_.clear();
  try {
    mesh_ = BuildViewMesh(ctx_.settings, *ctx_.store, ctx_.workspace.frameCounter);
  } catch (const KelError& e) {
    mesh_ = ModelMesh{};
    error_ = e.what();
  }
  meshBounds_ = MeshBounds(mesh_);
  // After a rebuild, the points show profiles 0 up to the workspace's frame counter.
  shownFrameCounter_ = ctx_.workspace.frameCounter;
  storeBounds_ = StoreBounds(*ctx_.store, shownFrameCounter_);
  stale_ = false;
  if (!userMoved_) camera_.Fit(ShownBounds(), View->width(), View->height());
  Render();
}

void TView3DForm::BeginScan() {
  live_ = false;
  stale_ = true;
  // A hidden window does not follow the scan. live_ stays false, so ProfileScanned ignores every
  // notice, and stale_ makes the next show rebuild.
  if (!isVisible()) return;
  error_.clear();
  liveModel_ = LiveModel();
  try {
    liveModel_.Reset(ParseWhole(ctx_.settings.Edit(4).text),
                     ToSingle(ParseDecimal(ctx_.settings.Edit(3).text)),
                     ctx_.settings.RadioGroup2.index == kModeRotation);
  } catch (const KelError& e) {
    error_ = e.what();  // the points still follow the scan
  }
  // The hues spread over a full turn where the step angle tells one, else
  // over 64 profiles, doubling as the scan goes on.
  liveColourLast_ = kFirstColourScale;
  if (ctx_.settings.RadioGroup2.index == kModeRotation) {
    try {
      // Example: a step of 5 gives round(72) − 1 = 71, capped at kLastProfile. A step of 400 gives
      // round(0.9) − 1 = 0, which is raised to 1. A zero step or a parse error keeps 63.
      const double step = std::fabs(static_cast<double>(ParseDecimal(ctx_.settings.Edit(1).text)));
      if (step > 0)
        liveColourLast_ = static_cast<int>(std::clamp(std::round(360 / step) - 1, 1.0, kLastProfile));
    } catch (const KelError&) {
    }
  }
  live_ = true;
  livePointsDrawn_ = false;
  // An empty fit makes the first profile fit the camera. shownFrameCounter_ −1 shows no points
  // yet.
  liveFit_ = ModelBounds{};
  storeBounds_ = ModelBounds{};
  shownFrameCounter_ = -1;
  userMoved_ = false;
  Render();
}

bool TView3DForm::FitLive() {
  const ModelBounds& bounds = ShownBounds();
  if (bounds.empty) return false;
  double offset = 0;
  for (int i = 0; i < 3; ++i)
    offset += (bounds.centre[i] - liveFit_.centre[i]) * (bounds.centre[i] - liveFit_.centre[i]);
  if (!liveFit_.empty && std::sqrt(offset) + bounds.radius <= liveFit_.radius) return false;
  liveFit_ = bounds;
  liveFit_.radius *= kLiveHeadroom;
  camera_.Fit(liveFit_, View->width(), View->height());
  return true;
}

void TView3DForm::ProfileScanned(int profile) {
  if (!live_ || profile < 0 || profile >= PointCloudStore::MaxProfiles) return;
  // Once the live model has failed, no more profiles are fed to it, so the first error stays
  // shown.
  if (error_.empty()) {
    try {
      liveModel_.AddProfile(*ctx_.store, profile);
    } catch (const KelError& e) {
      error_ = e.what();
    }
  }
  const PointCloudStore& store = *ctx_.store;
  // The profile's point count is capped at MaxPoints, and the loop includes the last index.
  const int points = std::min<int>(store.lastIndex[profile], PointCloudStore::MaxPoints - 1);
  for (int k = 0; k <= points; ++k)
    storeBounds_.Add(store.X(k, profile), store.Y(k, profile), -store.Z(k, profile));
  storeBounds_.Finish();
  shownFrameCounter_ = profile;
  const bool refitted = !userMoved_ && FitLive();
  bool recoloured = false;
  // The hue scale doubles until it covers the profile. Example: profile 64 with scale 63 gives
  // 127. Every doubling recolours earlier points, so the picture must be redrawn in full.
  while (profile > liveColourLast_ && liveColourLast_ < kLastProfile) {
    liveColourLast_ = std::min(2 * liveColourLast_ + 1, static_cast<int>(kLastProfile));
    recoloured = true;
  }
  // Adding only the new profile onto the picture is valid only if the earlier points were drawn
  // with this same camera and hue scale.
  if (PointsBox->isChecked() && livePointsDrawn_ && !refitted && !recoloured) {
    // The profiles before stay as they are drawn: only the new one is added.
    frame_.DrawStorePoints(store, profile, profile, liveColourLast_, camera_, liveFit_.radius);
    View->SetPicture(frame_.Image());
    UpdateStatus();
  } else {
    Render();
    // This records whether the picture now holds every profile's points, which is what the
    // incremental path above relies on.
    livePointsDrawn_ = PointsBox->isChecked();
  }
  // The scan holds the event loop: paint now, as the main window does.
  View->repaint();
  StatusLabel->repaint();
}

void TView3DForm::EndScan() {
  live_ = false;
  stale_ = true;
  // If the window is hidden, stale_ leaves the rebuild to the next showEvent.
  if (isVisible()) RefreshModel();
}

void TView3DForm::LookFrom(ViewDirection direction) {
  camera_.SetDirection(direction);
  FitView();
}

void TView3DForm::FitView() {
  camera_.Fit(ShownBounds(), View->width(), View->height());
  // Fitting hands the camera back to automatic refits.
  userMoved_ = false;
  Render();
}

void TView3DForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_1:
      LookFrom(ViewDirection::Front);
      return;
    case Qt::Key_2:
      LookFrom(ViewDirection::Side);
      return;
    case Qt::Key_3:
      LookFrom(ViewDirection::Top);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace km::gui
