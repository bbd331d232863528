/*
 * Checks a --settings file before handing it to ReadSettingsFile, and warns when that read stops
 * early. ReadHead and IsText inspect only the first 4096 bytes of a regular file. A path that
 * cannot be opened or is not a regular file skips these checks and is left for the reader to
 * report.
 */
#include "tools/batch/settings_arg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "common/errors.h"

namespace km::batch {
namespace {

constexpr std::string_view kHeader = "#KEL MORPH CONFIG FILE";

// The first bytes of a regular file at path; false for anything else (the
// load itself then says why it cannot open it).
bool ReadHead(const std::string& path, std::string& head, off_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular) {
    size = info.st_size;
    head.resize(4096);
    const ssize_t n = ::read(fd, head.data(), head.size());
    // A failed read (n of -1) leaves head empty, which passes IsText and then fails the header
    // check.
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(fd);
  return regular;
}

bool IsText(std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Only control bytes other than whitespace count as binary. Bytes from 0x80 up pass, so
    // multibyte UTF-8 text is accepted.
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\v' && b != '\f') return false;
  }
  return true;
}

}  // namespace

void LoadSettingsArg(Context& ctx, const std::string& path) {
  std::string head;
  off_t size = 0;
  if (ReadHead(path, head, size)) {
    const std::string name = "kelmorph-batch: settings file '" + path + "' ";
    if (size == 0) throw FileError(name + "is empty");
    if (!IsText(head)) throw FileError(name + "is not a text file");
    std::string_view first = head;
    // A leading three-byte prefix of exactly these bytes is skipped before the header is compared.
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
    if (first.substr(0, kHeader.size()) != kHeader)
      throw FileError(name + "has no settings header (" + std::string(kHeader) + ")");
  }
  SettingsReadStop stop;
  ReadSettingsFile(ctx.settings, ctx.calib, ctx.platform, path, stop);
  if (stop.complete) return;
  // An empty stop text means the reader ran out of lines.
  const std::string where = stop.text.empty() ? "the file ends there" : "at '" + stop.text + "'";
  std::fprintf(
      stderr,
      "kelmorph-batch: warning: settings file '%s': reading stopped at line %d, %s; the values after it "
      "were not read\n",
      path.c_str(), stop.line, where.c_str());
}

}  // namespace km::batch
