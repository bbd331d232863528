#pragma once
// A small software rasteriser for the 3D view and the batch tool's pictures:
// z-buffered triangles with Gouraud shading from the vertex normals, and
// points as small depth-tested squares. It needs no display and no graphics
// context, so the window and kelmorph-batch draw the same pixels.
//
// Nothing here copies the model or the store: a frame reads the geometry in
// place and keeps only its own picture, depth buffer and per-vertex scratch.

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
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
  RenderFrame(int width, int height);

  // Sizes below 1 pixel become 1.
  void Resize(int width, int height);
  // Background colour, depth at infinity.
  void Clear();

  // How many threads draw (default: two where the machine has them). The
  // geometry is split into that many consecutive parts, each drawn into a
  // buffer of its own; the merge keeps the nearest fragment and, at equal
  // depth, the earlier part's, so the picture is the same for any number.
  void SetThreads(int threads) { threads_ = std::max(1, threads); }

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

  // Draws only profiles firstProfile .. lastProfile, hued as profiles of
  // 0 .. colourLast (at least lastProfile): a running scan's new profile
  // added to the picture of the ones before it.
  void DrawStorePoints(const PointCloudStore& store, int firstProfile, int lastProfile, int colourLast,
                       const ViewCamera& camera, double depthRadius);

  // Draws vertices as points of one colour, nearer ones brighter.
  void DrawPoints(const std::vector<std::array<float, 3>>& positions, const ViewCamera& camera,
                  double depthRadius);

 private:
  struct ScreenVertex {
    float x, y, depth, light;
    std::array<float, 3> normal;  // unit vertex normal, or zero
  };
  // Colour and depth of the picture's pixels, row by row.
  struct Target {
    QRgb* colour;
    float* depth;
    int width, height;
  };
  void Project(const ModelMesh& mesh, const ViewCamera& camera);
  // Gives the corners of triangle t that have no normal, or one across a
  // hard edge from the face, the light of the face's own plane.
  void LightCorners(const ModelMesh& mesh, const std::array<uint32_t, 3>& t,
                    std::array<ScreenVertex*, 3> corners) const;
  static void FillTriangle(const Target& target, const ScreenVertex& a, const ScreenVertex& b,
                           const ScreenVertex& c, QRgb colour);
  static inline void Plot(const Target& target, float x, float y, float depth, QRgb colour);
  // Splits 0 .. count - 1 into consecutive parts and runs draw(begin, end,
  // target) for each, the first into the picture, the others into buffers
  // of their own, then merges them.
  // work: how much there is to draw, to decide whether threads pay.
  void DrawInParts(int count, long long work,
                   const std::function<void(int begin, int end, const Target& target)>& draw);

  int width_ = 0, height_ = 0;
  int threads_;
  QImage image_;
  std::vector<float> depth_;
  std::vector<ScreenVertex> screen_;  // light < 0: the vertex has no normal
  std::array<double, 3> light_{};     // towards the light, in model axes
  // The buffers of parts 1, 2, ...
  std::vector<std::vector<QRgb>> partColours_;
  std::vector<std::vector<float>> partDepths_;
};

// Hue of profile p of profiles 0 .. last, as DrawStorePoints colours it.
QRgb ProfileColour(int p, int last);

}  // namespace km
