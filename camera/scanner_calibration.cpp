/*
 * Reads and writes the scanner calibration as a JSON object. ReadScannerCalibrationFile loads a
 * regular file of at most 16 MiB into memory and hands the text to ParseScannerCalibration. The
 * parser requires the format marker, checks each known key through Reader, and keeps unknown keys
 * as compact JSON text. ScannerCalibrationText writes the known fields in a fixed order, then the
 * kept keys. Every failure throws CalibrationFileError through ThrowCalibrationFileError, with the
 * file name and the reason.
 */
#include "camera/scanner_calibration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "common/atomic_save.h"

namespace km {
namespace {

// Written by ScannerCalibrationText and required by the parser.
constexpr int kFormatNumber = 1;
// 16 << 20 = 16,777,216 bytes, the 16 MiB of the size error.
constexpr qint64 kMaxFileBytes = 16 << 20;

// Marked [[noreturn]] so that each "if (bad) Fail(...)" check needs no code after it.
[[noreturn]] void Fail(const std::string& name, const std::string& reason) {
  ThrowCalibrationFileError(name, reason);
}

// Holds only the file name, so each failed check reports the file and the key, e.g. "\"slide\":
// needs an object".
class Reader {
 public:
  explicit Reader(std::string name) : name_(std::move(name)) {}

  [[noreturn]] void Wrong(const char* key, const std::string& what) const {
    Fail(name_, std::string("\"") + key + "\": " + what);
  }

  double Number(const QJsonValue& v, const char* key) const {
    // A missing value is not a double, so an absent entry fails here too.
    if (!v.isDouble() || !std::isfinite(v.toDouble())) Wrong(key, "a value is not a finite number");
    return v.toDouble();
  }

  // An array of exactly n numbers.
  template <size_t N>
  std::array<double, N> Numbers(const QJsonValue& v, const char* key) const {
    // toArray of a non-array gives an empty array; the isArray test then rejects it. The count
    // must match exactly: five numbers for camera_matrix fail.
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != static_cast<qsizetype>(N))
      Wrong(key, "needs an array of " + std::to_string(N) + " numbers");
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = Number(a[static_cast<qsizetype>(i)], key);
    return out;
  }

  Vector3 Direction(const QJsonValue& v, const char* key) const {
    const auto a = Numbers<3>(v, key);
    const Vector3 d{a[0], a[1], a[2]};
    const double length = d.Length();
    // !(>) also rejects a NaN length. The result has unit length.
    if (!(length > 1e-12)) Wrong(key, "a direction of length 0");
    return d * (1 / length);
  }

  QJsonObject Object(const QJsonValue& v, const char* key) const {
    if (!v.isObject()) Wrong(key, "needs an object");
    return v.toObject();
  }

 private:
  std::string name_;
};

// The shortest text that reads back to the same double.
std::string NumberText(double value) {
  // Writes -0 as "0" as well.
  if (value == 0) return "0";  // also -0
  char buffer[32];
  // to_chars with no format gives the shortest round-trip text; 32 bytes hold any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string ArrayText(std::initializer_list<double> values) {
  std::string out = "[";
  for (const double v : values) {
    // Anything past the "[" means a value is already written: {1, 2.5} becomes "[1, 2.5]".
    if (out.size() > 1) out += ", ";
    out += NumberText(v);
  }
  return out + "]";
}

std::string VectorText(const Vector3& v) { return ArrayText({v.x, v.y, v.z}); }

// The keys the parser reads itself; every other key is kept as text. The set is built once on
// first use.
const std::set<QString>& KnownKeys() {
  static const std::set<QString> keys = {"kelmorph_scanner_calibration",
                                         "units",
                                         "image_size",
                                         "camera_matrix",
                                         "distortion",
                                         "laser_planes",
                                         "turntable",
                                         "slide"};
  return keys;
}

}  // namespace

void ThrowCalibrationFileError(const std::string& name, const std::string& reason) {
  // The first "%1" becomes the name, then the first "%2" the reason.
  std::string text = kCalibrationFileReadMessage;
  text.replace(text.find("%1"), 2, name);
  text.replace(text.find("%2"), 2, reason);
  throw CalibrationFileError(text);
}

ScannerCalibration ParseScannerCalibration(const std::string& text, const std::string& name) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  // A null document means the text failed to parse; Qt's error string gives the reason.
  if (document.isNull()) Fail(name, "not JSON (" + error.errorString().toStdString() + ")");
  if (!document.isObject()) Fail(name, "not a JSON object");
  const QJsonObject root = document.object();
  const Reader in(name);
  ScannerCalibration c;

  const QJsonValue format = root.value("kelmorph_scanner_calibration");
  // The marker must be the number 1; a missing marker or a string "1" fails.
  if (!format.isDouble() || format.toDouble() != kFormatNumber)
    Fail(name, "not a scanner calibration of format 1 (\"kelmorph_scanner_calibration\": 1)");
  // units is optional; when present, a non-string gives an empty string and fails too.
  if (root.contains("units") && root.value("units").toString() != "mm") in.Wrong("units", "must be \"mm\"");

  if (root.contains("image_size")) {
    const auto size = in.Numbers<2>(root.value("image_size"), "image_size");
    // Whole numbers from 1 to 1e6: [640.5, 480] or [0, 480] is rejected.
    if (size[0] < 1 || size[1] < 1 || size[0] > 1e6 || size[1] > 1e6 || size[0] != std::floor(size[0]) ||
        size[1] != std::floor(size[1]))
      in.Wrong("image_size", "needs two positive whole numbers");
    c.width = static_cast<int>(size[0]);
    c.height = static_cast<int>(size[1]);
  }
  if (root.contains("camera_matrix")) {
    const auto k = in.Numbers<4>(root.value("camera_matrix"), "camera_matrix");
    if (!(k[0] > 0) || !(k[1] > 0)) in.Wrong("camera_matrix", "focal lengths must be positive");
    CameraModel camera;
    camera.fx = k[0];
    camera.fy = k[1];
    camera.cx = k[2];
    camera.cy = k[3];
    // Without distortion the camera keeps five zero terms.
    if (root.contains("distortion"))
      camera.distortion = in.Numbers<5>(root.value("distortion"), "distortion");
    c.camera = camera;
  } else if (root.contains("distortion")) {
    in.Wrong("distortion", "given without \"camera_matrix\"");
  }
  if (root.contains("laser_planes")) {
    const QJsonValue planes = root.value("laser_planes");
    if (!planes.isArray()) in.Wrong("laser_planes", "needs an array of [nx, ny, nz, d]");
    for (const auto& p : planes.toArray()) {
      const auto v = in.Numbers<4>(p, "laser_planes");
      const Vector3 n{v[0], v[1], v[2]};
      const double length = n.Length();
      if (!(length > 1e-12)) in.Wrong("laser_planes", "a normal of length 0");
      // Dividing both the normal and d by the normal's length keeps the same plane n·p + d = 0:
      // [0, 0, 2, -100] becomes normal (0, 0, 1) with d = -50, the plane z = 50.
      c.laserPlanes.push_back({n * (1 / length), v[3] / length});
    }
  }
  if (root.contains("turntable")) {
    const QJsonObject t = in.Object(root.value("turntable"), "turntable");
    const auto origin = in.Numbers<3>(t.value("origin"), "turntable");
    // Both origin and axis are required, and the axis is stored at unit length; their errors name
    // "turntable".
    c.turntable = Turntable{{origin[0], origin[1], origin[2]}, in.Direction(t.value("axis"), "turntable")};
  }
  if (root.contains("slide")) {
    const QJsonObject s = in.Object(root.value("slide"), "slide");
    c.slide = Slide{in.Direction(s.value("direction"), "slide")};
  }
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (KnownKeys().count(it.key())) continue;
    // Wrapping the value in an array lets QJsonDocument write a scalar too; the brackets are then
    // cut off, so 3 becomes "[3]" and then "3".
    QJsonArray holder{it.value()};  // a value of any kind, as text
    QByteArray json = QJsonDocument(holder).toJson(QJsonDocument::Compact);
    json = json.mid(1, json.size() - 2);
    c.otherKeys.emplace_back(it.key().toStdString(), json.toStdString());
  }
  return c;
}

ScannerCalibration ReadScannerCalibrationFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open before the regular-file check rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(path, std::strerror(errno));
  struct stat info {};
  // fstat runs on the opened descriptor, so the file checked is the file read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail(path, "not a regular file");
  }
  if (info.st_size > kMaxFileBytes) {
    ::close(fd);
    Fail(path, "larger than 16 MiB");
  }
  // Reads exactly the size fstat reported; any bytes added later are ignored.
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // An end of file before that size (the file shrank) is reported as EIO.
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      Fail(path, std::strerror(error));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ParseScannerCalibration(text, path);
}

std::string ScannerCalibrationText(const ScannerCalibration& c) {
  // Pairs of a key and its value, already formatted as JSON, written in this order.
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back("kelmorph_scanner_calibration", std::to_string(kFormatNumber));
  entries.emplace_back("units", "\"mm\"");
  if (c.width > 0 && c.height > 0)
    entries.emplace_back("image_size", ArrayText({double(c.width), double(c.height)}));
  if (c.camera) {
    const CameraModel& k = *c.camera;
    entries.emplace_back("camera_matrix", ArrayText({k.fx, k.fy, k.cx, k.cy}));
    const auto& d = k.distortion;
    // The distortion is always written with the camera, even when all five terms are zero.
    entries.emplace_back("distortion", ArrayText({d[0], d[1], d[2], d[3], d[4]}));
  }
  if (!c.laserPlanes.empty()) {
    std::string planes = "[";
    for (const LaserPlane& p : c.laserPlanes) {
      if (planes.size() > 1) planes += ", ";
      planes += ArrayText({p.normal.x, p.normal.y, p.normal.z, p.d});
    }
    entries.emplace_back("laser_planes", planes + "]");
  }
  if (c.turntable)
    entries.emplace_back("turntable", "{\"origin\": " + VectorText(c.turntable->origin) +
                                          ", \"axis\": " + VectorText(c.turntable->axis) + "}");
  if (c.slide) entries.emplace_back("slide", "{\"direction\": " + VectorText(c.slide->direction) + "}");
  for (const auto& [key, value] : c.otherKeys) {
    const QByteArray keyJson =
        QJsonDocument(QJsonArray{QString::fromStdString(key)}).toJson(QJsonDocument::Compact);
    // The key is quoted through QJsonDocument so that it is escaped. The empty entry key tells the
    // writing loop the text already holds its quoted key.
    entries.emplace_back("", keyJson.mid(1, keyJson.size() - 2).toStdString() + ": " + value);
  }
  std::string out = "{\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, value] = entries[i];
    out += "  ";
    if (!key.empty()) {
      out += '"';
      out += key;
      out += "\": ";
    }
    out += value;
    // Commas between entries only, since JSON allows none after the last.
    out += i + 1 < entries.size() ? ",\n" : "\n";
  }
  return out + "}\n";
}

void WriteScannerCalibrationFile(const ScannerCalibration& calibration, const std::string& path) {
  // The text goes through SaveFileAtomically.
  SaveFileAtomically(path, ScannerCalibrationText(calibration));
}

}  // namespace km
