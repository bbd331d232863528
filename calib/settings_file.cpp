#include "calib/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "calib/calibration_solve.h"
#include "common/atomic_save.h"
#include "common/errors.h"
#include "common/numbers.h"

namespace km {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFilter = "Kel Morph設定ファイル|*.cfg";
constexpr const char* kProposedName = "kelmorph.cfg";
constexpr const char* kHeader = "#KEL MORPH CONFIG FILE Ver. 1.0";
constexpr const char* kLineEnd = " \r\n";
constexpr const char* kSeparator = " , ";

// Edits of the six reference lines: screen X, screen Y, real Y, real Z
// (0: the rotation centre has no real Z; its place is written as 0).
constexpr std::array<std::array<int, 4>, 6> kReferenceEdits = {{
    {5, 6, 17, 18},
    {7, 8, 19, 20},
    {9, 10, 21, 22},
    {11, 12, 23, 24},
    {13, 14, 25, 26},
    {15, 16, 27, 0},
}};

FileDialogRequest SettingsDialogRequest(bool save) {
  FileDialogRequest r;
  r.filter = kFilter;
  r.fileName = kProposedName;
  r.overwritePrompt = save;
  return r;
}

// ---------------------------------------------------------------- saving

// Every stored field, converted as the file holds it.
struct StoredSettings {
  std::array<int32_t, 12> screen{};  // Edit5 .. Edit16
  std::array<float, 11> real{};      // Edit17 .. Edit27
  int mode = 0;
  float degrees = 0, millimetres = 0, minimumDifference = 0;
  int outputMode = 0;
  float errorThreshold = 0;
  int32_t maxPolygonLength = 0;
  int lighting = 0;
  bool filter = false, faceFront = false;
  bool subpixel = false;
  // With Sub-pixel, the five corners' screen X and Y (Edit5 .. Edit14) as
  // the solve reads them, when one of them has a fraction.
  std::optional<std::array<float, 10>> corners;
  int detector = kDetectorStandard;
  int laser = kLaserRed;
  std::string background;
  std::string calibrationFile;  // Geometry: empty for the reference body
};

// A line after the eleventh: a key and the text after "KEY , " up to the
// line's closing " " (a path may hold " , " itself).
struct KeyedLine {
  std::string key;
  std::string rest;
};

// The corners line: each value as the shortest text that reads back as the
// same single precision value, the precision the solve converts the screen
// texts to, so that a reloaded file solves to the same calibration.
constexpr const char* kCornersKey = "corners";

std::string CornersText(const std::array<float, 10>& corners) {
  std::string text;
  for (size_t i = 0; i < corners.size(); ++i) {
    if (i > 0) text += kSeparator;
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), corners[i]);
    text.append(buffer.data(), result.ptr);
  }
  return text;
}

// Whether the screen coordinates may carry fractions: with Sub-pixel, and
// with the laser-line detector, whose columns always are sub-pixel
// estimates.
bool FractionalScreen(const SettingsState& s) {
  return s.CheckBox5 || s.detector.index == kDetectorLaserLine;
}

// Reads the corners line back into Edit5 .. Edit14 when the screen
// coordinates may carry fractions (otherwise the point lines' whole numbers
// stand, and SAVE could not write fractions). A line that does not hold
// exactly ten finite numbers changes nothing.
void ApplyCorners(SettingsState& s, const std::string& rest) {
  if (!FractionalScreen(s)) return;
  std::array<double, 10> values{};
  size_t count = 0;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find(',', at);
    if (end == std::string::npos) end = rest.size();
    std::string_view field(rest.data() + at, end - at);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    double value = 0;
    const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (count == values.size() || field.empty() || ec != std::errc() || ptr != field.data() + field.size() ||
        !std::isfinite(value))
      return;
    values[count++] = value;
    at = end + 1;
  }
  if (count != values.size()) return;
  for (size_t i = 0; i < values.size(); ++i)
    s.Edit(5 + static_cast<int>(i)).text = GeneralNumberText(values[i]);
}

// The names of the Detector and Laser items in the file.
constexpr std::array<std::string_view, 2> kDetectorNames = {"standard", "laser"};
constexpr std::array<std::string_view, 4> kLaserNames = {"red", "green", "blue", "white"};

// The keyed lines a file gets for these settings, in their written order;
// none for settings that only the ten lines and the Sub-pixel line hold.

std::vector<KeyedLine> KeyedLinesOf(const StoredSettings& v) {
  std::vector<KeyedLine> lines;
  if (v.corners) lines.push_back({kCornersKey, CornersText(*v.corners)});
  if (v.detector > 0 && v.detector < static_cast<int>(kDetectorNames.size()))
    lines.push_back({"detector", std::string(kDetectorNames[static_cast<size_t>(v.detector)])});
  if (v.laser > 0 && v.laser < static_cast<int>(kLaserNames.size()))
    lines.push_back({"laser", std::string(kLaserNames[static_cast<size_t>(v.laser)])});
  // A path is the rest of its line: one with a line break could not be read
  // back, so the file is not written.
  for (const std::string* path : {&v.background, &v.calibrationFile})
    if (path->find_first_of("\r\n") != std::string::npos)
      throw FileError("改行を含むファイル名は設定ファイルに保存できません: '" + *path + "'");
  if (!v.background.empty()) lines.push_back({"background", v.background});
  if (!v.calibrationFile.empty()) lines.push_back({"geometry", "calibration , " + v.calibrationFile});
  return lines;
}

// The index of name in names; -1 for none.
template <size_t N>
int IndexOfName(const std::array<std::string_view, N>& names, const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Applies one keyed line read back from a file. Keys this version does not
// know are skipped, so a file written by a newer version still loads. The
// corners line waits in pendingCorners until the detector line, which comes
// after it, has been read.
void ApplyKeyedLine(SettingsState& s, const KeyedLine& line, std::optional<std::string>& pendingCorners) {
  static constexpr std::string_view kCalibrationGeometry = "calibration , ";
  if (line.key == kCornersKey) {
    pendingCorners = line.rest;
  } else if (line.key == "detector") {
    if (const int i = IndexOfName(kDetectorNames, line.rest); i >= 0) s.detector.index = i;
  } else if (line.key == "laser") {
    if (const int i = IndexOfName(kLaserNames, line.rest); i >= 0) s.laser.index = i;
  } else if (line.key == "background") {
    s.background = line.rest;
  } else if (line.key == "geometry" && line.rest.starts_with(kCalibrationGeometry) &&
             line.rest.size() > kCalibrationGeometry.size()) {
    s.calibrationFile = line.rest.substr(kCalibrationGeometry.size());
  }
}

// A screen coordinate as the file holds it: a whole number. With Sub-pixel
// the screen X texts carry the fraction Ref_read found; they are rounded to
// the nearest whole number (half away from zero) instead of refused.
int32_t StoredScreenCoordinate(const std::string& text, bool subpixel) {
  if (!subpixel) return ParseWhole(text);
  const Ext value = ParseDecimal(text);
  const Ext rounded = std::round(value);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return ParseWhole(text);  // raises the integer error
  return static_cast<int32_t>(rounded);
}

// Converts in the order the window's fields are listed, so the first field
// that is not a number is the one reported.
StoredSettings ConvertSettings(const SettingsState& s) {
  StoredSettings v;
  // The laser-line detector's Ref_read writes fractional screen X as
  // Sub-pixel does: rounded as with Sub-pixel.
  const bool fractional = FractionalScreen(s);
  for (int i = 0; i < 12; ++i) v.screen[i] = StoredScreenCoordinate(s.Edit(5 + i).text, fractional);
  for (int i = 0; i < 11; ++i) v.real[i] = ToSingle(ParseDecimal(s.Edit(17 + i).text));
  v.mode = s.RadioGroup2.index;
  v.degrees = ToSingle(ParseDecimal(s.Edit(1).text));
  v.millimetres = ToSingle(ParseDecimal(s.Edit(2).text));
  v.minimumDifference = ToSingle(ParseDecimal(s.Edit(33).text));
  v.outputMode = s.RadioGroup1.index;
  v.errorThreshold = ToSingle(ParseDecimal(s.Edit(3).text));
  v.maxPolygonLength = ParseWhole(s.Edit(4).text);
  v.calibrationFile = s.calibrationFile;
  v.lighting = s.RadioGroup3.index;
  v.filter = s.CheckBox3;
  v.faceFront = s.CheckBox4;
  v.subpixel = s.CheckBox5;
  if (fractional) {
    std::array<float, 10> corners{};
    bool fraction = false;
    for (size_t i = 0; i < corners.size(); ++i) {
      corners[i] = ToSingle(ParseDecimal(s.Edit(5 + static_cast<int>(i)).text));
      fraction = fraction || corners[i] != std::round(corners[i]);
    }
    if (fraction) v.corners = corners;
  }
  v.detector = s.detector.index;
  v.laser = s.laser.index;
  v.background = s.background;
  return v;
}

std::string Six(float value) { return FixedText(value, 6); }
std::string Whole(int64_t value) { return WholeNumberText(value); }

// One line: a space, the values joined by " , ", a space, CR LF.
template <typename... Texts>
void AppendLine(std::string& out, const std::string& first, const Texts&... rest) {
  out += ' ';
  out += first;
  ((out += kSeparator, out += rest), ...);
  out += kLineEnd;
}

std::string FormatSettingsFile(const StoredSettings& v) {
  std::string out = kHeader;
  out += "\r\n";
  for (size_t row = 0; row < 6; ++row) {
    const float realZ = row < 5 ? v.real[2 * row + 1] : 0.0f;
    AppendLine(out, Whole(v.screen[2 * row]), Whole(v.screen[2 * row + 1]), Six(v.real[2 * row]), Six(realZ));
  }
  AppendLine(out, Whole(v.mode), Six(v.degrees), Six(v.millimetres), Six(v.minimumDifference));
  AppendLine(out, Whole(v.outputMode), Six(v.errorThreshold), Whole(v.maxPolygonLength));
  AppendLine(out, Whole(v.lighting), Whole(v.filter ? 1 : 0), Whole(v.faceFront ? 1 : 0));
  // Sub-pixel: an eleventh line when ticked, or when keyed lines follow
  // it, so that a file saved with neither is the ten-line file every
  // reader knows.
  const std::vector<KeyedLine> keyed = KeyedLinesOf(v);
  if (!v.subpixel && keyed.empty()) return out;
  AppendLine(out, Whole(v.subpixel ? 1 : 0));
  for (const KeyedLine& line : keyed) AppendLine(out, line.key, line.rest);
  return out;
}

// Saves through the atomic saver: a failed save (no permission, disk full)
// leaves the previous file whole; the message names the settings file.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  try {
    SaveFileAtomically(path, bytes);
  } catch (const SaveFileError& e) {
    throw FileError("設定ファイル '" + path + "' を保存できません: " + e.reason());
  }
}

// ---------------------------------------------------------------- loading

// Reads the file as the scanf family does with the patterns " %s", " %d",
// " %lf" and " , ", byte by byte and independent of the locale. Once a
// token does not match, every later read fails too and the file is read no
// further.
class ScanReader {
 public:
  explicit ScanReader(std::FILE* file) : file_(file) { next_ = std::getc(file_); }

  // " %s": a run of non-blank bytes of any length, discarded.
  void SkipWord() {
    if (!SkipBlanks()) return;
    while (next_ != EOF && !IsBlank(next_)) Advance();
  }

  // " %d": an optional sign and decimal digits that fit 32 bits.
  std::optional<int32_t> Int() {
    if (!SkipBlanks()) return std::nullopt;
    bool negative = false;
    if (next_ == '+' || next_ == '-') negative = Advance() == '-';
    if (!IsDigit(next_)) return Fail<int32_t>();
    int64_t value = 0;
    while (IsDigit(next_)) {
      value = value * 10 + (Advance() - '0');
      if (value > int64_t{INT32_MAX} + 1) return Fail<int32_t>();
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return Fail<int32_t>();
    return static_cast<int32_t>(value);
  }

  // " %lf": sign, digits with an optional point, an optional exponent. A
  // number beyond the double range does not match.
  std::optional<double> Real() {
    if (!SkipBlanks()) return std::nullopt;
    std::string token;
    if (next_ == '+' || next_ == '-') token += static_cast<char>(Advance());
    size_t digits = AppendDigits(token);
    if (next_ == '.') {
      token += static_cast<char>(Advance());
      digits += AppendDigits(token);
    }
    if (digits == 0) return Fail<double>();
    if (next_ == 'e' || next_ == 'E') {
      token += static_cast<char>(Advance());
      if (next_ == '+' || next_ == '-') token += static_cast<char>(Advance());
      if (AppendDigits(token) == 0) return Fail<double>();
    }
    errno = 0;
    const double value = StrtodClassic(token.c_str());
    if (errno == ERANGE && (value == HUGE_VAL || value == -HUGE_VAL)) return Fail<double>();
    return value;
  }

  // " , %d" and " , %lf".
  std::optional<int32_t> CommaInt() { return Comma() ? Int() : std::nullopt; }
  std::optional<double> CommaReal() { return Comma() ? Real() : std::nullopt; }

  // Whether only blanks are left: an optional last value that is absent
  // is no stop.
  bool AtEnd() {
    if (!ok_) return false;
    while (IsBlank(next_)) Advance();
    return next_ == EOF;
  }

  // The next line that holds more than blanks, without its leading blanks
  // and its trailing blanks and line end; nothing at the end of the file
  // or once reading has stopped.
  std::optional<std::string> NextLine() {
    if (!ok_) return std::nullopt;
    while (IsBlank(next_)) Advance();
    if (next_ == EOF) return std::nullopt;
    std::string line;
    while (next_ != EOF && next_ != '\n') line += static_cast<char>(Advance());
    while (!line.empty() && IsBlank(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
  }

  // Where reading stopped, if it did.
  const SettingsReadStop& Stop() const { return stop_; }

 private:
  static bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

  int Advance() {
    const int c = next_;
    if (c == '\n') {
      ++line_;
      token_.clear();
    } else if (token_.size() < kStopTextLimit) {
      token_ += static_cast<char>(c);
    }
    next_ = std::getc(file_);
    return c;
  }

  template <typename T>
  std::optional<T> Fail() {
    if (ok_) Stopped();
    ok_ = false;
    return std::nullopt;
  }

  // Notes where reading stopped: the rest of the line from the start of
  // the token that did not match (nothing at the end of the file).
  void Stopped() {
    stop_.complete = false;
    stop_.line = line_;
    stop_.text = token_;
    for (int c = next_; c != EOF && c != '\n' && c != '\r' && stop_.text.size() < kStopTextLimit;
         c = std::getc(file_))
      stop_.text += static_cast<char>(c);
    next_ = EOF;
  }

  // Skips blanks and line ends; false once reading has stopped or at the end.
  bool SkipBlanks() {
    if (!ok_) return false;
    while (IsBlank(next_)) Advance();
    token_.clear();
    if (next_ == EOF) {
      Stopped();
      ok_ = false;
    }
    return ok_;
  }

  size_t AppendDigits(std::string& token) {
    size_t n = 0;
    for (; IsDigit(next_); ++n) token += static_cast<char>(Advance());
    return n;
  }

  bool Comma() {
    if (!SkipBlanks()) return false;
    if (next_ != ',') return Fail<bool>().has_value();
    Advance();
    return true;
  }

  std::FILE* file_;
  int next_;
  bool ok_ = true;
  static constexpr size_t kStopTextLimit = 80;
  int line_ = 1;
  std::string token_;  // the bytes of the current token read so far
  SettingsReadStop stop_;
};

void SetWhole(SettingsState& s, int edit, std::optional<int32_t> value) {
  if (value) s.Edit(edit).text = WholeNumberText(*value);
}

void SetGeneral(SettingsState& s, int edit, std::optional<double> value) {
  if (value) s.Edit(edit).text = GeneralNumberText(*value);
}

// Reads the file's values into the settings. A value the file does not
// supply leaves its control as it was. The solve that a change of mode runs
// may raise; the caller ends the load there.
void ReadValues(SettingsState& s, CalibrationBlock& calib, Platform& platform, ScanReader& in) {
  for (int i = 0; i < 5; ++i) in.SkipWord();
  in.Real();  // the version number, not checked

  for (const auto& edits : kReferenceEdits) {
    SetWhole(s, edits[0], in.Int());
    SetWhole(s, edits[1], in.CommaInt());
    SetGeneral(s, edits[2], in.CommaReal());
    const auto realZ = in.CommaReal();
    if (edits[3] != 0) SetGeneral(s, edits[3], realZ);
  }

  const auto mode = in.Int();
  const auto degrees = in.CommaReal();
  const auto millimetres = in.CommaReal();
  const auto minimumDifference = in.CommaReal();
  // A different mode runs the Mode group's click handler, and so the solve,
  // with the reference rows just read and the step fields not yet read.
  if (mode) SetModeIndex(s, calib, platform, *mode);
  SetGeneral(s, 1, degrees);
  SetGeneral(s, 2, millimetres);
  SetGeneral(s, 33, minimumDifference);

  if (const auto outputMode = in.Int()) SetRadioIndex(s.RadioGroup1, *outputMode);
  SetGeneral(s, 3, in.CommaReal());
  SetWhole(s, 4, in.CommaInt());

  if (const auto lighting = in.Int()) SetRadioIndex(s.RadioGroup3, *lighting);
  if (const auto filter = in.CommaInt()) s.CheckBox3 = *filter != 0;
  if (const auto faceFront = in.CommaInt()) s.CheckBox4 = *faceFront != 0;
  // Sub-pixel: absent in a ten-line file, which leaves the box as it is.
  if (in.AtEnd()) return;
  const auto subpixel = in.Int();
  if (!subpixel) return;
  s.CheckBox5 = *subpixel != 0;

  // Keyed lines: " KEY , REST ". A line of another shape ends the reading.
  std::optional<std::string> corners;
  while (const auto line = in.NextLine()) {
    static constexpr std::string_view kKeySeparator = " , ";
    const size_t comma = line->find(kKeySeparator);
    if (comma == std::string::npos || comma == 0) break;
    ApplyKeyedLine(s, KeyedLine{line->substr(0, comma), line->substr(comma + kKeySeparator.size())}, corners);
  }
  if (corners) ApplyCorners(s, *corners);
}

// Mode colouring after a load; with no Mode selected the rotation-centre
// fields are greyed and the step fields keep their colours.
void ColourAfterLoad(SettingsState& s) {
  if (s.RadioGroup2.index >= 0) {
    ApplyModeColours(s);
    return;
  }
  for (int edit : {15, 16, 27}) s.Edit(edit).colour = EditColour::Border;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Loads the file at path; false (and nothing changed) when it cannot be
// opened. An error of the mode-change solve ends the load silently: what was
// read before stays, the final colouring is skipped.
bool LoadFromPath(SettingsState& settings, CalibrationBlock& calib, Platform& platform,
                  const std::string& path, std::string* openError, SettingsReadStop* stop = nullptr) {
  // Opened without waiting, so that a FIFO with no writer cannot block the
  // open; only a regular file is read: a folder reads as nothing, a device
  // such as /dev/zero would never end and a FIFO may never end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (openError) *openError = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (openError) *openError = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
  if (!file) {
    if (openError) *openError = std::strerror(errno);
    ::close(fd);
    return false;
  }
  ScanReader in(file.get());
  try {
    ReadValues(settings, calib, platform, in);
  } catch (const KelError&) {
    if (stop) *stop = in.Stop();
    platform.SettingsChanged();
    return true;
  }
  if (stop) *stop = in.Stop();
  file.reset();
  ColourAfterLoad(settings);
  platform.SettingsChanged();
  return true;
}

}  // namespace

void SaveSettingsFile(const SettingsState& settings, Platform& platform) {
  const std::string bytes = FormatSettingsFile(ConvertSettings(settings));
  const auto path = platform.SaveFileDialog(SettingsDialogRequest(true));
  if (!path) return;
  ReplaceFile(*path, bytes);
}

void LoadSettingsFile(SettingsState& settings, CalibrationBlock& calib, Platform& platform) {
  const auto path = platform.OpenFileDialog(SettingsDialogRequest(false));
  if (!path) return;
  LoadFromPath(settings, calib, platform, *path, nullptr);
}

void WriteSettingsFile(const SettingsState& settings, const std::string& path) {
  ReplaceFile(path, FormatSettingsFile(ConvertSettings(settings)));
}

void ReadSettingsFile(SettingsState& settings, CalibrationBlock& calib, Platform& platform,
                      const std::string& path) {
  std::string reason;
  if (!LoadFromPath(settings, calib, platform, path, &reason))
    throw FileError("設定ファイル '" + path + "' を開けません: " + reason);
}

void ReadSettingsFile(SettingsState& settings, CalibrationBlock& calib, Platform& platform,
                      const std::string& path, SettingsReadStop& stop) {
  std::string reason;
  stop = SettingsReadStop{};
  if (!LoadFromPath(settings, calib, platform, path, &reason, &stop))
    throw FileError("設定ファイル '" + path + "' を開けません: " + reason);
}

}  // namespace km
