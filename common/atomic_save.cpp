#include "common/atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <streambuf>
#include <string_view>
#include <utility>

#include "common/errors.h"

namespace km {
namespace {

// Stream buffer over a file descriptor that remembers the first failed
// write's errno, so that the error can name its reason.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n >= static_cast<std::streamsize>(sizeof buffer_)) {
      if (!Drain() || !WriteAll(s, static_cast<size_t>(n))) return 0;
      return n;
    }
    return std::streambuf::xsputn(s, n);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    return WriteAll(buffer_, n);
  }
  bool WriteAll(const char* data, size_t n) {
    if (error_ != 0) return false;
    while (n > 0) {
      const ssize_t w = ::write(fd_, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }

  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

[[noreturn]] void Fail(const std::string& path, int error) {
  throw SaveFileError(path, std::strerror(error != 0 ? error : EIO));
}

// Random letters for a temporary file's name: unique among threads and
// processes saving at the same time, with no shared counter.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string suffix(12, 'a');
  for (char& c : suffix) c = kLetters[generator() % (sizeof kLetters - 1)];
  return suffix;
}

// Names of the temporary files being written, for a signal handler to
// remove. A slot is claimed, filled, then published; the handler reads only
// published slots. A save that finds no free slot simply goes unrecorded.
struct PendingSlot {
  std::atomic<bool> claimed{false};
  std::atomic<bool> published{false};
  char path[PATH_MAX];
};
PendingSlot g_pending[64];

PendingSlot* RecordPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return nullptr;
  for (PendingSlot& slot : g_pending) {
    bool expected = false;
    if (!slot.claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.published.store(true);
    return &slot;
  }
  return nullptr;
}

void ForgetPending(PendingSlot* slot) {
  if (!slot) return;
  slot->published.store(false);
  slot->claimed.store(false);
}

// Removes the temporary file unless the save got as far as the rename.
struct TempFile {
  std::string path;
  int fd = -1;
  bool renamed = false;
  PendingSlot* slot = nullptr;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!renamed && !path.empty()) ::unlink(path.c_str());
    // After the rename the recorded name no longer exists, so a signal in
    // between removes nothing.
    ForgetPending(slot);
  }
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path a save to path ends up writing: path itself, or the file its
// chain of symbolic links leads to (which need not exist yet).
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) Fail(path, errno);
    target.resize(static_cast<size_t>(n));
    if (target.empty() || target[0] != '/') target.insert(0, FolderOf(current));
    current = std::move(target);
  }
  Fail(path, ELOOP);
}

void WriteToStream(const std::string& path, int fd, const std::function<void(std::ostream&)>& write) {
  FdStreamBuf buffer(fd);
  std::ostream out(&buffer);
  write(out);
  out.flush();
  if (!out || buffer.error() != 0) Fail(path, buffer.error());
}

// A device or FIFO: written where it is, as a copy to it would be.
void WriteInPlace(const std::string& path, const std::string& target,
                  const std::function<void(std::ostream&)>& write) {
  int fd;
  do {
    fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  WriteToStream(path, fd, write);
}

// True when an existing regular file may not be written: no write
// permission for this process, or no write bit at all (which root could
// otherwise ignore).
bool IsReadOnly(const std::string& target, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return true;
  return ::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

// Creates a new file named prefix + random letters and records it for the
// interrupt handler. SIGINT and SIGTERM wait while the file is made and
// recorded, so that their handler never misses a temporary file that exists.
void CreateTemporaryFile(const std::string& path, const std::string& prefix, TempFile& temp) {
  sigset_t interrupts, previous;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  struct Unblock {
    const sigset_t* mask;
    ~Unblock() { ::pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } unblock{&previous};
  for (int attempt = 0; temp.fd < 0; ++attempt) {
    std::string candidate = prefix + RandomSuffix();
    // 0666: the umask decides, as for any new file.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp.fd = fd;
      temp.path = std::move(candidate);
    } else if (errno != EEXIST || attempt >= 100) {
      Fail(path, errno);
    }
  }
  temp.slot = RecordPending(temp.path);
}

void SaveThroughTemporaryFile(const std::string& path, const std::string& target, const struct stat* existing,
                              const std::function<void(std::ostream&)>& write) {
  // The temporary file lies next to the file it replaces, so the rename
  // stays on one file system; its name starts with that file's own name.
  const std::string folder = FolderOf(target);
  // A shortened name keeps the temporary name within the file name limit.
  const std::string name = target.substr(folder.size()).substr(0, 160);

  TempFile temp;
  CreateTemporaryFile(path, folder + "." + name + ".tmp", temp);

  if (existing) ::fchmod(temp.fd, existing->st_mode & 07777);

  WriteToStream(path, temp.fd, write);
  if (::fsync(temp.fd) != 0) Fail(path, errno);
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) Fail(path, errno);
  if (::rename(temp.path.c_str(), target.c_str()) != 0) Fail(path, errno);
  temp.renamed = true;
}

void RemoveAndReraise(int signal) {
  RemovePendingTemporaryFiles();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void RemovePendingTemporaryFiles() noexcept {
  for (PendingSlot& slot : g_pending) {
    if (slot.published.load()) ::unlink(slot.path);
  }
}

void RemoveTemporaryFilesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void SaveFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write) {
  if (path == "-") {
    WriteToStream(path, STDOUT_FILENO, write);
    return;
  }
  const std::string target = FollowLinks(path);
  struct stat info;
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) Fail(path, errno);
    SaveThroughTemporaryFile(path, target, nullptr, write);
    return;
  }
  if (S_ISREG(info.st_mode)) {
    if (IsReadOnly(target, info)) throw SaveFileError(path, "read-only file");
    SaveThroughTemporaryFile(path, target, &info, write);
  } else if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    WriteInPlace(path, target, write);
  } else if (S_ISDIR(info.st_mode)) {
    throw SaveFileError(path, std::strerror(EISDIR));
  } else if (S_ISSOCK(info.st_mode)) {
    throw SaveFileError(path, "is a socket");
  } else {
    throw SaveFileError(path, "not a regular file");
  }
}

void SaveFileAtomically(const std::string& path, std::string_view bytes) {
  SaveFileAtomically(path, [bytes](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

}  // namespace km
