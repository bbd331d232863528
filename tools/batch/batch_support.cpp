/*
 * Helpers for the batch tool's command line: parse the rectangle, size and format arguments,
 * report usage errors (exit code 1) and failures (exit code 2), print calibration residuals and
 * fit warnings, and pick the save format. ArgumentText and PathArg are a pair: the first turns raw
 * argument bytes into a QString, keeping each byte that is not valid UTF-8 as a lone surrogate,
 * and the second turns such a QString back into the same bytes, so a path that is not UTF-8 still
 * reaches the file system unchanged.
 */
#include "tools/batch/batch_support.h"

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/ui_language.h"
#include "calib/calibration_residuals.h"
#include "calib/calibration_solve.h"
#include "common/errors.h"
#include "export/save_command.h"

namespace km::batch {

// Takes four comma-separated integers in order x1,y1,x2,y2, with spaces around each allowed; their
// order and range are not checked.
std::optional<PixelRect> ParseRectArg(const QString& text) {
  const QStringList parts = text.split(',');
  if (parts.size() != 4) return std::nullopt;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return PixelRect{v[0], v[1], v[2], v[3]};
}

// Accepts "WxH" with an upper- or lower-case x, e.g. "640X480" gives (640, 480); a zero or
// negative side is rejected.
std::optional<std::pair<int, int>> ParseSizeArg(const QString& text) {
  const QStringList parts = text.toLower().split('x');
  if (parts.size() != 2) return std::nullopt;
  bool okW = false, okH = false;
  const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
  if (!okW || !okH || w <= 0 || h <= 0) return std::nullopt;
  return std::make_pair(w, h);
}

int UsageError(const QString& usage, const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "kelmorph-batch: %s\n", message.c_str());
  std::fputs(usage.toLocal8Bit().constData(), stderr);
  return 1;
}

std::string BatchMessage(const std::string& text) { return TranslateMessage(text).toStdString(); }

// The message goes into the headless record and also to stderr, translated, so a batch run shows
// what the interactive program would.
void BatchPlatform::ShowMessage(const std::string& text) {
  HeadlessPlatform::ShowMessage(text);  // recorded, not echoed
  std::cerr << BatchMessage(text) << std::endl;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", BatchMessage(message).c_str());
  return 2;
}

void PrintResiduals(const CalibrationBlock& calib) {
  if (!calib.residualsPx) return;
  for (size_t i = 0; i < calib.residualsPx->size(); ++i)
    std::printf("residual %zu: %s\n", i + 1, ResidualText((*calib.residualsPx)[i]).c_str());
}

void WarnOfFitProblem(const CalibrationBlock& calib) {
  const std::string problem = CalibrationFitProblem(calib);
  if (!problem.empty()) std::fprintf(stderr, "kelmorph-batch: warning: %s\n", BatchMessage(problem).c_str());
}

namespace {

// Length of the well-formed UTF-8 sequence at s (1 to 4), or 0.
size_t Utf8SequenceLength(const unsigned char* s, size_t available) {
  const unsigned char b = s[0];
  size_t n;
  uint32_t min;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0)
    n = 2, min = 0x80;
  else if ((b & 0xF0) == 0xE0)
    n = 3, min = 0x800;
  else if ((b & 0xF8) == 0xF0)
    n = 4, min = 0x10000;
  else
    return 0;
  if (n > available) return 0;
  // 0x7F >> n keeps the lead byte's payload bits: 5 bits for n = 2, 4 bits for n = 3 and 3 bits
  // for n = 4.
  uint32_t cp = b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

QString ArgumentText(const char* arg) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(arg);
  const size_t size = std::strlen(arg);
  QString text;
  size_t i = 0;
  while (i < size) {
    size_t run = 0;
    while (i + run < size) {
      const size_t n = Utf8SequenceLength(bytes + i + run, size - i - run);
      if (n == 0) break;
      run += n;
    }
    text += QString::fromUtf8(arg + i, static_cast<qsizetype>(run));
    i += run;
    // Only bytes of 0x80 or more can be invalid, so each lands in U+DC80..U+DCFF; for example 0xFF
    // becomes U+DCFF.
    if (i < size) text += QChar(static_cast<char16_t>(0xDC00 + bytes[i++]));
  }
  return text;
}

std::string PathArg(const QString& arg) {
  std::string bytes;
  const qsizetype n = arg.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t unit = arg[i].unicode();
    const bool lone =
        QChar::isLowSurrogate(unit) && (i == 0 || !QChar::isHighSurrogate(arg[i - 1].unicode()));
    // Only an unpaired low surrogate in the escape range is undone, so a real surrogate pair stays
    // ordinary text.
    if (lone && unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes += static_cast<char>(unit - 0xDC00);
      continue;
    }
    // A run of ordinary text up to the next escaped byte.
    qsizetype end = i + 1;
    while (end < n) {
      const char16_t u = arg[end].unicode();
      if (QChar::isLowSurrogate(u) && !QChar::isHighSurrogate(arg[end - 1].unicode()) && u >= 0xDC80 &&
          u <= 0xDCFF)
        break;
      ++end;
    }
    bytes += arg.mid(i, end - i).toStdString();
    // The loop's ++i then resumes at end, the escaped byte.
    i = end - 1;
  }
  return bytes;
}

std::optional<ModelFormat> ParseFormatArg(const QString& name) {
  const ModelFormatEntry* entry = FindFormatByName(name.toLower().toStdString());
  if (!entry) return std::nullopt;
  return entry->format;
}

ModelFormat ChooseSaveFormat(SettingsState& settings, SequenceName& name, std::optional<ModelFormat> format,
                             const std::optional<std::string>& output) {
  // The explicit format sets the output mode first so that later lookups see it. Without a format,
  // the output path's extension decides, then the mode's own format; if neither gives one, it
  // throws.
  if (format && FormatEntry(*format).outputMode >= 0)
    settings.RadioGroup1.index = FormatEntry(*format).outputMode;
  const int outputMode = settings.RadioGroup1.index;
  if (!format && output) format = FormatForPath(*output, outputMode);
  if (!format) format = FormatOfOutputMode(outputMode);
  if (!format) throw KelError(kNoOutputModeMessage);
  name.extension = FormatEntry(*format).extension;
  return *format;
}

}  // namespace km::batch
