#pragma once
// The synthetic scanner of the chessboard tests: a 1280 by 960 camera with a
// strong barrel distortion, a 9 by 6 board of 20 mm squares.

#include <QTemporaryDir>
#include <string>

#include "image_io/frame_decoders.h"
#include "image_io/image_writers.h"
#include "synth/chessboard_photos.h"

namespace km::test {

inline synth::PhotoCamera TestCamera() {
  synth::PhotoCamera camera;
  camera.model.fx = 1105.0;
  camera.model.fy = 1098.5;
  camera.model.cx = 646.3;
  camera.model.cy = 471.8;
  camera.model.distortion = {-0.2, 0.08, 0.0007, -0.0005, 0};
  camera.width = 1280;
  camera.height = 960;
  return camera;
}

inline ChessboardSpec TestBoard() { return {9, 6, 20.0}; }

// The photo as a camera stores it: JPEG at quality 90, read back.
inline Raster ThroughJpeg(const Raster& photo, const QTemporaryDir& dir, const std::string& name) {
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  WriteJpegFile(path, photo, 90);
  Raster decoded;
  if (!DecodeJpegFile(path, decoded)) return {};
  return decoded;
}

}  // namespace km::test
