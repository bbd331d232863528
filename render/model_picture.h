#pragma once
// Pictures of a model as kelmorph-batch writes them: the camera of the 3D
// view turned to a named direction and fitted to the model, one frame drawn.

#include <QImage>
#include <string>

#include "export/model_mesh.h"
#include "render/view_camera.h"

namespace km {

struct PictureOptions {
  int width = 800;
  int height = 600;
  ViewDirection direction = ViewDirection::Iso;
  bool points = false;  // the vertices as points instead of the shaded faces
};

// The camera a picture of these bounds uses: the direction, fitted.
ViewCamera PictureCamera(const ModelBounds& bounds, const PictureOptions& options);

// Draws the mesh (or its vertices) as the 3D view draws it.
QImage RenderModelPicture(const ModelMesh& mesh, const PictureOptions& options);

// Writes the picture as PNG, atomically: a failure throws FileError
// "path: reason" and leaves an existing file as it was.
void SavePicturePng(const QImage& picture, const std::string& path);

}  // namespace km
