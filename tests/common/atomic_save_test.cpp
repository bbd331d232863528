// Saving over what already lies at the target: links, devices, FIFOs,
// folders, sockets, read-only files; threads saving at once; a signal in
// the middle of a save.

#include "common/atomic_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace km {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; on a FIFO this blocks until the writer closes its end.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own folder, named by process id and test name, so runs and tests do not
// share files.
class AtomicSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("km_atomic_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name by an earlier run before the test starts.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Restores the owner's rights on the folder before removing it, so remove_all can delete its
    // entries even if a test took those rights away.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // Every name in the folder, so that a left-over temporary file shows.
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(AtomicSaveTest, SymbolicLinkIsFollowedAndStaysALink) {
  // The link in one folder, its target in another: the temporary file must
  // be made beside the target, or the rename would cross folders.
  fs::create_directories(dir_ / "real");
  fs::create_directories(dir_ / "links");
  std::ofstream(dir_ / "real" / "model.wrl") << "old";
  // A relative link target resolves from the link's own folder, so the real file lies in a
  // different folder from the link.
  fs::create_symlink("../real/model.wrl", dir_ / "links" / "model.wrl");
  // This link points at a file that does not exist yet; the save must create the target through
  // the link and leave the link in place.
  fs::create_symlink("../real/new.wrl", dir_ / "links" / "dangling.wrl");

  SaveFileAtomically((dir_ / "links" / "model.wrl").string(), std::string_view("new"));
  SaveFileAtomically((dir_ / "links" / "dangling.wrl").string(), std::string_view("made"));

  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "model.wrl"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "dangling.wrl"));
  EXPECT_EQ(ReadAll(dir_ / "real" / "model.wrl"), "new");
  EXPECT_EQ(ReadAll(dir_ / "real" / "new.wrl"), "made");
  // Only the two targets are in the target folder, so no temporary file was left beside them.
  EXPECT_EQ(Names(dir_ / "real"), (std::vector<std::string>{"model.wrl", "new.wrl"}));
}

TEST_F(AtomicSaveTest, CharacterDeviceAndFifoAreWrittenInPlace) {
  // /dev/null stays the device node and takes the bytes.
  SaveFileAtomically("/dev/null", std::string_view("model"));
  struct stat info;
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  // /dev/full: the write's failure is the save's failure, nothing renamed.
  try {
    // 1 << 17 is 131072 bytes, enough that the buffered write surely reaches /dev/full, which
    // fails every write for lack of space.
    SaveFileAtomically("/dev/full", std::string(1 << 17, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const SaveFileError& e) {
    EXPECT_EQ(e.path(), "/dev/full");
  }
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  const fs::path fifo = dir_ / "pipe.wrl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader runs on its own
  // thread before the save.
  std::thread reader([&] { received = ReadAll(fifo); });
  SaveFileAtomically(fifo.string(), std::string_view("through the pipe"));
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A FIFO is written in place, so no temporary file may appear beside it.
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"pipe.wrl"});
}

TEST_F(AtomicSaveTest, FolderSocketAndReadOnlyFileAreRefusedWithTheirPath) {
  fs::create_directories(dir_ / "folder.wrl");
  const fs::path socketPath = dir_ / "socket.wrl";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::ofstream(dir_ / "locked.wrl") << "keep";
  // Owner and group get read only, with no write bit for anyone.
  fs::permissions(dir_ / "locked.wrl", fs::perms::owner_read | fs::perms::group_read);

  // Each case pairs a path with text its error message must contain; "Is a directory" is the
  // system's own text for writing to a folder.
  const struct {
    fs::path path;
    std::string reason;
  } cases[] = {
      {dir_ / "folder.wrl", "Is a directory"},
      {socketPath, "socket"},
      {dir_ / "locked.wrl", "read-only"},
  };
  for (const auto& c : cases) {
    try {
      SaveFileAtomically(c.path.string(), std::string_view("new"));
      ADD_FAILURE() << c.path << ": no error";
    } catch (const SaveFileError& e) {
      EXPECT_EQ(e.path(), c.path.string());
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  ::close(sock);
  // Nothing replaced, no temporary file left (this also holds for root,
  // who could rename over the read-only file).
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.wrl"));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_EQ(ReadAll(dir_ / "locked.wrl"), "keep");
  // The refused saves leave every original in place and no temporary file.
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"folder.wrl", "locked.wrl", "socket.wrl"}));
}

TEST_F(AtomicSaveTest, DashWritesToStandardOutput) {
  ::testing::internal::CaptureStdout();
  // The path "-" means standard output, so no file of that name may be made in the working folder.
  SaveFileAtomically("-", std::string_view("to the terminal\n"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to the terminal\n");
  EXPECT_FALSE(fs::exists("-"));
}

TEST_F(AtomicSaveTest, ThreadsSavingTheSameFileAtOnceDoNotCollide) {
  const std::string target = (dir_ / "shared.wrl").string();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Eight threads each save 40 times, each thread with 1000 bytes of its own letter.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        try {
          SaveFileAtomically(target, std::string(1000, static_cast<char>('a' + t)));
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string last = ReadAll(target);
  ASSERT_EQ(last.size(), 1000u);
  // All 1000 bytes being one letter shows the last rename replaced the file whole, never a mix of
  // two writers.
  EXPECT_EQ(last, std::string(1000, last[0]));  // one save whole, not a mix
  // Each concurrent save needs its own temporary name; a clash would show as failures or as a file
  // left behind.
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"shared.wrl"});
}

TEST_F(AtomicSaveTest, TerminationDuringASaveRemovesTheTemporaryFile) {
  std::ofstream(dir_ / "model.wrl") << "old";
  for (int signal : {SIGINT, SIGTERM}) {
    // Each signal runs in a forked child, so the signal kills the child and not the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Installs the cleanup on interrupt; it must run before the save so the temporary file is
      // known when the signal comes.
      RemoveTemporaryFilesOnInterrupt();
      // The writer flushes half its output so the temporary file has contents on disk, then raises
      // the signal in the middle of the save.
      SaveFileAtomically((dir_ / "model.wrl").string(), [signal](std::ostream& out) {
        out << "half";
        out.flush();
        ::raise(signal);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // After cleanup the child must still die by the same signal, not exit normally.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"model.wrl"});
    // The interrupted save leaves the old file untouched and removes its temporary file.
    EXPECT_EQ(ReadAll(dir_ / "model.wrl"), "old");
  }
}

}  // namespace
}  // namespace km
