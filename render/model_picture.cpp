/*
 * Turns a mesh into a picture: a camera turned to the chosen direction and fitted to the mesh's
 * bounds, one RenderFrame drawing faces or vertices, then PNG bytes encoded in memory and saved
 * atomically. Memory is checked before drawing against an estimate of 32 bytes per pixel, and any
 * bad_alloc while drawing becomes the same KelError.
 */
#include "render/model_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <new>

#include "common/atomic_save.h"
#include "common/errors.h"
#include "common/memory_left.h"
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
  // The picture, the depth and the colour buffers of the drawing threads,
  // and the PNG it becomes.
  const auto need = static_cast<uint64_t>(std::max(options.width, 1)) *
                    static_cast<uint64_t>(std::max(options.height, 1)) * 32;
  const uint64_t left = MemoryLeftBytes();
  // A free amount of 0 marks a failure during drawing, where no figure is known, so the "are free"
  // part is left out.
  const auto tooLarge = [&](uint64_t free) {
    return KelError("not enough memory for a " + std::to_string(options.width) + "x" +
                    std::to_string(options.height) + " picture: it takes about " + MebibyteText(need) +
                    (free > 0 ? ", " + MebibyteText(free) + " are free" : std::string()));
  };
  // An 800x600 picture needs 800 * 600 * 32 = 15,360,000 bytes.
  if (need > left) throw tooLarge(left);
  try {
    const ModelBounds bounds = MeshBounds(mesh);
    const ViewCamera camera = PictureCamera(bounds, options);
    RenderFrame frame(options.width, options.height);
    if (options.points)
      frame.DrawPoints(mesh.positions, camera, bounds.radius);
    else
      frame.DrawMesh(mesh, camera);
    QImage picture = frame.Image();
    // A null image means its memory could not be had; as bad_alloc it reaches the same message.
    if (picture.isNull()) throw std::bad_alloc();
    return picture;
  } catch (const std::bad_alloc&) {
    throw tooLarge(0);
  }
}

void SavePicturePng(const QImage& picture, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  try {
    if (!picture.save(&buffer, "PNG")) throw FileError(path + ": the picture could not be encoded as PNG");
  } catch (const std::bad_alloc&) {
    throw FileError(path + ": not enough memory to encode the picture as PNG");
  }
  // Encoding finishes before anything is written, so a failed encode leaves the existing file
  // untouched.
  SaveFileAtomically(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace km
