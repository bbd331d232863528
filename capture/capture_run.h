#pragma once
// The capture run: drives the scanner board and a frame source together,
// step by step round the turntable, writes each step's frame, its
// background frame and its angle, and hands the frame to the live scan.
//
// One step: the laser off, the frames the camera had buffered dropped, the
// background frame taken; the laser on (again: the firmware switches it off
// by itself after a while), the buffered frames dropped, the frame taken;
// both saved whole (Obj%04d.jpg, Off%04d.jpg) and the platform's angle
// appended to angles.txt; then the turntable moves by the step.

#include <functional>
#include <string>

#include "app/context.h"
#include "common/errors.h"
#include "devices/frame_source.h"
#include "devices/scanner_board.h"

namespace km::capture {

class CaptureError : public KelError {
 public:
  using KelError::KelError;
};

struct CaptureOptions {
  std::string directory;
  int frames = 0;            // 0: a full turn at the step
  double stepDegrees = 1.8;  // the platform's turn from one frame to the next
  int settle = 2;            // frames dropped after each switch or move
  bool force = false;        // replace a sequence already in the folder
  // Which way the board's positive moves turn the platform, seen from above.
  bool clockwise = false;
  int laser = 1;
  int jpegQuality = 95;
};

// The frames of a run: options.frames, or as many steps as make a full turn.
int CaptureFrameCount(const CaptureOptions& options);

// The run's files in its folder.
std::string CaptureFramePath(const std::string& directory, int k);     // Obj0001.jpg for k = 0
std::string BackgroundFramePath(const std::string& directory, int k);  // Off0001.jpg for k = 0
std::string AnglesPath(const std::string& directory);                  // angles.txt
// The angles file's text for the angles in degrees, one per line.
std::string AnglesText(const std::vector<double>& angles);

class CaptureRun {
 public:
  CaptureRun(devices::FrameSource& source, devices::ScannerBoard& board, CaptureOptions options);

  // Creates the folder. A sequence already in it (a numbered frame, a
  // background frame or angles.txt) is a CaptureError naming it, unless
  // options.force, which removes those files first.
  void PrepareFolder();

  // Takes step k (0, 1, ... in order) and saves its files; frame receives
  // the frame as its saved file decodes, so that the live scan sees what a
  // later scan of the folder reads. False, doing nothing, once every frame
  // has been taken.
  bool TakeStep(int k, Raster& frame);

  int FrameCount() const { return frames_; }
  // The platform's angle of every frame the run takes, as angles.txt holds
  // it (three decimals) and a later scan with --angles reads it back.
  std::vector<double> PlannedAngles() const;
  int StepsDone() const { return static_cast<int>(angles_.size()); }
  const CaptureOptions& Options() const { return options_; }
  devices::ScannerBoard& Board() { return board_; }

 private:
  // The next frame after the settle; forSaving: only its file is wanted.
  void Take(devices::SourceFrame& frame, bool forSaving);

  devices::FrameSource& source_;
  devices::ScannerBoard& board_;
  CaptureOptions options_;
  int frames_;
  std::vector<double> angles_;
};

// The capture and the live scan as one run: step 0 is taken and its file
// LOADed as the first frame; beforeScan (Ref_read, the rectangles) runs then,
// and false from it ends the run; then SCAN goes on with each further step
// as its next frame, so the model grows as the turntable turns. The scan
// reads what a later scan of the folder would be given: with the laser-line
// detector the run's own laser-off frames (Off0001.jpg, ...; the settings'
// Background is set back afterwards), and the run's platform angles as the
// frames' angles (used with a calibration file in Rotation mode). Whatever
// way the run ends (done, Cancel through the platform, a fault), the lasers
// and then the motor are switched off; a fault passes on after that, with
// every frame taken so far whole on disk.
bool CaptureAndScan(Context& ctx, CaptureRun& run, const std::function<bool()>& beforeScan);

inline constexpr const char* kSequenceExistsMessage = "%1 は既にあります";
inline constexpr const char* kSourceEndedMessage = "%1 からこれ以上フレームを取得できません";

}  // namespace km::capture
