#include "render/model_picture.h"

#include <QBuffer>
#include <QByteArray>

#include "common/atomic_save.h"
#include "common/errors.h"
#include "render/software_renderer.h"
#include "render/view_model.h"

namespace km {

ViewCamera PictureCamera(const ModelBounds& bounds, const PictureOptions& options) {
  ViewCamera camera;
  camera.SetDirection(options.direction);
  camera.Fit(bounds, options.width, options.height);
  return camera;
}

QImage RenderModelPicture(const ModelMesh& mesh, const PictureOptions& options) {
  const ModelBounds bounds = MeshBounds(mesh);
  const ViewCamera camera = PictureCamera(bounds, options);
  RenderFrame frame(options.width, options.height);
  if (options.points)
    frame.DrawPoints(mesh.positions, camera, bounds.radius);
  else
    frame.DrawMesh(mesh, camera);
  return frame.Image();
}

void SavePicturePng(const QImage& picture, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) throw FileError(path + ": the picture could not be encoded as PNG");
  SaveFileAtomically(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace km
