/*
 * Checks three parts of the camera code. First, CameraModel's PixelRay and Project must invert
 * each other across the picture. Second, the scanner calibration JSON must survive parse and
 * write, with planes and axes made unit length, unknown keys kept, and bad files refused with a
 * prefixed message naming the file and the reason. Third, the light-plane geometry helpers must
 * build the turntable frame, turn points back and intersect rays with a plane.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "camera/camera_model.h"
#include "camera/light_plane_geometry.h"
#include "camera/scanner_calibration.h"

namespace km {
namespace {

// Undistort inverts the lens model over the whole picture, for barrel and
// pincushion lenses with tangential terms.
TEST(CameraModel, UndistortInvertsProjection) {
  // Three lens sets: barrel with tangential terms, pincushion with a third radial term, and all
  // zero, where PixelRay and Project have no distortion to undo.
  for (const auto& distortion : {std::array<double, 5>{-0.2, 0.08, 0.0007, -0.0005, 0},
                                 std::array<double, 5>{0.113, -0.194, -0.0011, -0.0022, -0.035},
                                 std::array<double, 5>{}}) {
    CameraModel camera;
    camera.fx = 1105;
    camera.fy = 1098.5;
    camera.cx = 646.3;
    camera.cy = 471.8;
    camera.distortion = distortion;
    // A 9 by 9 grid (0 to 1280 in steps of 160, 0 to 960 in steps of 120) reaches the picture's
    // corners, where distortion is strongest and the inversion hardest.
    for (double column = 0; column <= 1280; column += 160)
      for (double row = 0; row <= 960; row += 120) {
        const auto ray = camera.PixelRay(column, row);
        ASSERT_TRUE(ray) << column << ", " << row;
        // Any point along the ray must project to the pixel it came from, so scaling it by 300
        // keeps the pixel; the 1e-7 px tolerance demands a tight inversion even at the corners.
        const ImagePoint back = camera.Project(*ray * 300.0);
        EXPECT_NEAR(back.x, column, 1e-7);
        EXPECT_NEAR(back.y, row, 1e-7);
      }
  }
}

// The file's exact keys and numbers survive a round trip; keys of other
// programs are kept; a calibration step's keys replace only their own.
TEST(ScannerCalibrationFile, RoundTripKeepsOtherKeys) {
  // The plane [0, 0, 2, -400] and the axis [0, -2, 0] are not unit length, and "operator" is a key
  // the parser does not know, holding a nested object.
  const std::string text =
      "{\"kelmorph_scanner_calibration\": 1, \"units\": \"mm\", \"image_size\": [640, 480],"
      " \"camera_matrix\": [620.268, 618.613, 322.946, 239.421],"
      " \"distortion\": [0.113699, -0.193716, -0.001114, -0.00216, -0.035194],"
      " \"laser_planes\": [[0, 0, 2, -400], [0.6, 0, -0.8, 100.5]],"
      " \"turntable\": {\"origin\": [1, 2, 3], \"axis\": [0, -2, 0]},"
      " \"operator\": {\"name\": \"Ana\", \"runs\": [1, 2]}}";
  const ScannerCalibration c = ParseScannerCalibration(text, "in.json");
  EXPECT_EQ(c.width, 640);
  ASSERT_TRUE(c.camera);
  EXPECT_EQ(c.camera->fx, 620.268);
  EXPECT_EQ(c.camera->distortion[4], -0.035194);
  ASSERT_EQ(c.laserPlanes.size(), 2u);
  EXPECT_EQ(c.laserPlanes[0].normal.z, 1);  // made unit, d with it
  // d is divided by the same length as the normal: -400 / 2 gives -200.
  EXPECT_EQ(c.laserPlanes[0].d, -200);
  ASSERT_TRUE(c.turntable);
  // The axis is made unit too: -2 / 2 gives -1.
  EXPECT_EQ(c.turntable->axis.y, -1);
  // No "slide" key in the text leaves the optional empty.
  EXPECT_FALSE(c.slide);

  const std::string written = ScannerCalibrationText(c);
  // Known keys come out in a fixed order, with numbers as they were read (0.00216 stays short),
  // and the unknown key is written back last in compact form.
  EXPECT_EQ(written,
            "{\n"
            "  \"kelmorph_scanner_calibration\": 1,\n"
            "  \"units\": \"mm\",\n"
            "  \"image_size\": [640, 480],\n"
            "  \"camera_matrix\": [620.268, 618.613, 322.946, 239.421],\n"
            "  \"distortion\": [0.113699, -0.193716, -0.001114, -0.00216, -0.035194],\n"
            "  \"laser_planes\": [[0, 0, 1, -200], [0.6, 0, -0.8, 100.5]],\n"
            "  \"turntable\": {\"origin\": [1, 2, 3], \"axis\": [0, -1, 0]},\n"
            "  \"operator\": {\"name\":\"Ana\",\"runs\":[1,2]}\n"
            "}\n");
  // Parsing the written text and writing it again must give the same text, so a second save
  // changes nothing.
  const ScannerCalibration again = ParseScannerCalibration(written, "out.json");
  EXPECT_EQ(ScannerCalibrationText(again), written);

  // Files: written atomically, read back.
  QTemporaryDir dir;
  const std::string path = dir.filePath("scanner.json").toStdString();
  WriteScannerCalibrationFile(again, path);
  EXPECT_EQ(ScannerCalibrationText(ReadScannerCalibrationFile(path)), written);
  // A folder and a missing file both throw CalibrationFileError rather than giving an empty
  // calibration.
  EXPECT_THROW(ReadScannerCalibrationFile(dir.path().toStdString()), CalibrationFileError) << "a folder";
  EXPECT_THROW(ReadScannerCalibrationFile(dir.filePath("none.json").toStdString()), CalibrationFileError);
}

TEST(ScannerCalibrationFile, RefusesWhatIsNotACalibration) {
  const std::string head = "{\"kelmorph_scanner_calibration\": 1, ";
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"not json", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {"{\"units\": \"mm\"}", "format 1"},
      {"{\"kelmorph_scanner_calibration\": 2}", "format 1"},
      {head + "\"units\": \"inch\"}", "\"units\""},
      {head + "\"camera_matrix\": [1, 2, 3]}", "\"camera_matrix\": needs an array of 4"},
      {head + "\"camera_matrix\": [0, 1, 3, 4]}", "focal lengths"},
      {head + "\"camera_matrix\": [1, 1, \"3\", 4]}", "not a finite number"},
      {head + "\"distortion\": [0, 0, 0, 0, 0]}", "without \"camera_matrix\""},
      {head + "\"laser_planes\": [[0, 0, 0, 5]]}", "length 0"},
      {head + "\"laser_planes\": [0, 0, 1, 5]}", "\"laser_planes\""},
      {head + "\"turntable\": {\"origin\": [0, 0, 0]}}", "\"turntable\""},
      {head + "\"image_size\": [640.5, 480]}", "whole numbers"},
  };
  for (const auto& c : cases) {
    try {
      ParseScannerCalibration(c.text, "bad.json");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const CalibrationFileError& e) {
      const std::string what = e.what();
      // rfind with position 0 only matches at the start, so every message must begin with the
      // fixed prefix holding the file name given to the parser.
      EXPECT_EQ(what.rfind("校正ファイル 'bad.json' を読めません: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
}

// The turntable's frame: origin on the axis, +Y up the axis, +Z toward the
// camera, right-handed; a point turned by the platform turns back.
TEST(LightPlaneGeometry, TurntableFrameAndTurnBack) {
  const Turntable table{{10, 50, 400}, Vector3{0, -1, -0.2}.Normalized()};
  const RigidMotion to = CameraToTurntable(table);
  const Vector3 origin = to.Apply(table.origin);
  // CameraToTurntable puts the table's origin at the frame's origin.
  EXPECT_NEAR(origin.Length(), 0, 1e-12);
  const Vector3 camera = to.Apply({0, 0, 0});
  // The camera centre lands at x = 0 and on the +Z side, so it lies in the frame's Y-Z plane.
  EXPECT_NEAR(camera.x, 0, 1e-9);
  EXPECT_GT(camera.z, 0);
  const Vector3 up = to.rotation * table.axis;
  // The table's axis maps to +Y.
  EXPECT_NEAR(up.y, 1, 1e-12);
  const Matrix3& r = to.rotation;
  // The rows' triple product is the determinant; +1 means a rotation, not a reflection.
  EXPECT_NEAR(r.Row(0).Cross(r.Row(1)).Dot(r.Row(2)), 1, 1e-12);

  // Counter-clockwise seen from above (from +Y): +Z turns toward +X.
  const Vector3 p{0, 5, 10};
  const Vector3 turned = AxisAngleRotation({0, 1, 0}, M_PI / 2) * p;
  // Turning (0, 5, 10) by 90 degrees about +Y sends its z of 10 to x = 10, with y unchanged.
  EXPECT_NEAR(turned.x, 10, 1e-12);
  const Vector3 back = TurnBack(turned, M_PI / 2);
  EXPECT_NEAR((back - p).Length(), 0, 1e-12);

  // Rays meet the plane in front of the camera only.
  const LaserPlane plane{{0, 0, 1}, -300};
  // The plane is z = 300, so the ray (0.1, 0.2, 1) reaches it at scale 300, giving (30, 60, 300).
  const auto hit = IntersectRayPlane({0.1, 0.2, 1}, plane);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->z, 300, 1e-12);
  // A ray pointing away would meet the plane only at scale -300, behind the camera, so no hit.
  EXPECT_FALSE(IntersectRayPlane({0, 0, -1}, plane));
  // A ray parallel to the plane never meets it.
  EXPECT_FALSE(IntersectRayPlane({1, 0, 0}, plane));
}

}  // namespace
}  // namespace km
