#pragma once
// Saving a file so that a failure never leaves a half-written target.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "common/errors.h"

namespace km {

// Runs write on a stream into a new temporary file in path's folder, then
// renames it over path. When the temporary file cannot be created, a write
// or the rename fails, or write throws, the temporary file is removed and
// an existing file at path stays as it was; the failure is thrown as
// FileError "path: reason" (an exception from write itself passes through
// unchanged). A new file gets the permissions the process's umask allows,
// a replaced file keeps its own.
//
// What already lies at path decides how it is written:
// - a symbolic link is followed (also a dangling one); the file it leads to
//   is saved as above in that file's own folder, and the link stays a link;
// - a regular file without write permission is refused ("read-only file"),
//   also when the process could replace it (root, a writable folder);
// - a character device or a FIFO is written in place, without a temporary
//   file (a FIFO waits for its reader, as any writer would);
// - a directory, a socket or a block device is refused with its path;
// - the name "-" writes to standard output.
void SaveFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write);

// The same for bytes already formatted.
void SaveFileAtomically(const std::string& path, std::string_view bytes);

// Removes the temporary files of the saves in progress. Safe to call from a
// signal handler (it only unlinks names recorded before the writing began).
void RemovePendingTemporaryFiles() noexcept;

// Installs handlers for SIGINT and SIGTERM that remove the temporary files
// of the saves in progress and then end the process by the same signal.
void RemoveTemporaryFilesOnInterrupt();

// The FileError SaveFileAtomically throws, with its parts, so that a caller
// can word the message its own way.
class SaveFileError : public FileError {
 public:
  SaveFileError(std::string path, std::string reason)
      : FileError(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

}  // namespace km
