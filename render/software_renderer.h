#pragma once
// A small software rasteriser for the 3D view and the batch tool's pictures:
// z-buffered triangles with Gouraud shading from the vertex normals, and
// points as small depth-tested squares. It needs no display and no graphics
// context, so the window and kelmorph-batch draw the same pixels.
//
// Nothing here copies the model or the store: a frame reads the geometry in
// place and keeps only its own picture, depth buffer and per-vertex scratch.

#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

#include "export/model_mesh.h"
#include "render/view_camera.h"
#include "scan/point_cloud_store.h"

namespace km {

// Colours of a picture.
inline constexpr QRgb kViewBackground = 0xff282c34;

// The picture being drawn and its depth buffer. Reused from frame to frame:
// resizing is the only allocation.
class RenderFrame {
 public:
  RenderFrame(int width, int height) { Resize(width, height); }

  // Sizes below 1 pixel become 1.
  void Resize(int width, int height);
  // Background colour, depth at infinity.
  void Clear();

  int Width() const { return width_; }
  int Height() const { return height_; }
  const QImage& Image() const { return image_; }

  // Draws the mesh's triangles, both sides: the side its normals point to in
  // a warm grey, the other side in blue-grey, lit from the viewer's upper left.
  void DrawMesh(const ModelMesh& mesh, const ViewCamera& camera);

  // Draws profiles 0 .. frameCounter of the store as 2-pixel squares in the
  // model files' axes (X, Y, -Z), each profile in its own hue (red for the
  // first, through yellow, green and blue, to magenta for the last), nearer
  // points brighter. depthRadius: how far from the camera's centre the
  // model reaches (the depth cue's range).
  void DrawStorePoints(const PointCloudStore& store, int frameCounter, const ViewCamera& camera,
                       double depthRadius);

  // Draws vertices as points of one colour, nearer ones brighter.
  void DrawPoints(const std::vector<std::array<float, 3>>& positions, const ViewCamera& camera,
                  double depthRadius);

 private:
  struct ScreenVertex {
    float x, y, depth, light;
  };
  void Project(const ModelMesh& mesh, const ViewCamera& camera);
  void FillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, QRgb colour);
  inline void Plot(float x, float y, float depth, QRgb colour);

  int width_ = 0, height_ = 0;
  QImage image_;
  std::vector<float> depth_;
  std::vector<ScreenVertex> screen_;
};

// Hue of profile p of profiles 0 .. last, as DrawStorePoints colours it.
QRgb ProfileColour(int p, int last);

}  // namespace km
