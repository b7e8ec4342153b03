// Snapshots: a PNG reaches its path whole or not at all, and a snapshot of ZELVO_SNAPSHOT
// that cannot be written ends the run with status 1.
#include <Application.h>
#include <Window.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "skips.h"
#include "standin_test.h"

namespace {

const std::string kOld = "an older picture";

std::set<std::string> files_in(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

void remove_folder(const std::string& folder) {
  for (const std::string& name : files_in(folder)) {
    if (unlink((folder + "/" + name).c_str()) != 0)
      rmdir((folder + "/" + name).c_str());
  }
  rmdir(folder.c_str());
}

std::string fresh_folder(const std::string& name) {
  const std::string folder =
      ::testing::TempDir() + "zelvo-" + name + "-" + std::to_string(getpid());
  remove_folder(folder);
  mkdir(folder.c_str(), 0755);
  return folder;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Snapshot, ReplacesTheFileWholeAndLeavesNothingBeside) {
  SKIP_WITHOUT_PNG();
  use_screen();
  const std::string folder = fresh_folder("snapshot");
  const std::string path = folder + "/shot.png";
  put(path, kOld);
  std::string error;
  ASSERT_TRUE(standin::write_snapshot(path, error)) << error;
  EXPECT_EQ(files_in(folder), std::set<std::string>{"shot.png"});
  EXPECT_EQ(contents(path).substr(0, 8), "\x89PNG\r\n\x1a\n");

  EXPECT_FALSE(standin::write_snapshot(folder + "/missing/shot.png", error));
  EXPECT_NE(error.find(folder + "/missing/shot.png"), std::string::npos) << error;
  EXPECT_EQ(files_in(folder), std::set<std::string>{"shot.png"});
  remove_folder(folder);
}

// The child: a screen whose PNG is larger than the room left at `path`, a window, and the
// quit after three retraces, which takes the snapshot.
[[noreturn]] void quit_with_snapshot(const std::string& path) {
  setenv("ZELVO_QUIT_AFTER", "3", 1);
  setenv("ZELVO_SNAPSHOT", path.c_str(), 1);
  standin::ScreenSettings s;
  s.width = 8192;  // even one colour needs well over 16 KiB as a PNG
  s.height = 1024;
  s.format = B_RGB16;
  s.rate_hz = 1000;
  use_screen(s);
  (new BWindow(BRect(0, 0, 99, 99), "shot", B_TITLED_WINDOW, 0))->Show();
  standin::wait_retraces(2000);
  std::exit(6);
}

[[noreturn]] void quit_under_file_size_limit(const std::string& path) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  const rlimit limit = {8192, 8192};
  setrlimit(RLIMIT_FSIZE, &limit);
  quit_with_snapshot(path);
}

// A full disk and a file size limit: one line, status 1, and the older picture untouched
// with nothing beside it.
class SnapshotDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override {
    if (mounted_)
      umount(folder_.c_str());
    remove_folder(folder_);
    unsetenv(kFolderVariable);
  }

  // The folder of the run, holding an older picture, made once by the parent. The child
  // (this test run again in a new process) finds it through the environment.
  bool prepare(const char* name, bool full_disk) {
    if (const char* folder = std::getenv(kFolderVariable)) {
      folder_ = folder;
      return true;
    }
    folder_ = fresh_folder(name);
    if (full_disk) {
      if (mount("zelvo-test", folder_.c_str(), "tmpfs", 0, "size=16k") != 0)
        return false;
      mounted_ = true;
    }
    put(folder_ + "/shot.png", kOld);
    setenv(kFolderVariable, folder_.c_str(), 1);
    return true;
  }

  void expect_failed_run(void (*child)(const std::string&), const char* reason) {
    const std::string path = folder_ + "/shot.png";
    EXPECT_EXIT(child(path), ::testing::ExitedWithCode(1),
                "^zelvo: ZELVO_SNAPSHOT: cannot write '" + path + "': " + reason + "\n$");
    EXPECT_EQ(files_in(folder_), std::set<std::string>{"shot.png"});
    EXPECT_EQ(contents(path), kOld);
  }

  static constexpr const char* kFolderVariable = "ZELVO_TEST_SNAPSHOT_FOLDER";
  std::string folder_;
  bool mounted_ = false;
};

TEST_F(SnapshotDeathTest, FileSizeLimitEndsTheRunWithStatusOne) {
  SKIP_WITHOUT_PNG();
  ASSERT_TRUE(prepare("fsize", false));
  expect_failed_run(quit_under_file_size_limit, "File too large");
}

TEST_F(SnapshotDeathTest, FullDiskEndsTheRunWithStatusOne) {
  SKIP_WITHOUT_PNG();
  if (!prepare("full", true))
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  expect_failed_run(quit_with_snapshot, "No space left on device");
}

// The application's constructor reads the settings; the child ends with 3 when it refused.
[[noreturn]] void open_with_snapshot(const std::string& path) {
  setenv("ZELVO_SNAPSHOT", path.c_str(), 1);
  status_t error = B_OK;
  BApplication app("application/x-vnd.test", &error);
  std::exit(error != B_OK ? 3 : 0);
}

// Only a regular file or a new name is written: anything else at the path is refused at
// the start with one line, and later left as it was. Names up to the file system's limit
// of 255 bytes are written.
TEST(SnapshotPathDeathTest, OnlyARegularFileOrANewNameIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Made by the parent; a child (this test run again) finds it through the environment and
  // runs up to its own case, making nothing new and opening no display before its own.
  const char* given = std::getenv("ZELVO_TEST_SNAPSHOT_KINDS");
  const std::string folder = given ? given : fresh_folder("kinds");
  setenv("ZELVO_TEST_SNAPSHOT_KINDS", folder.c_str(), 1);
  if (!given)
    put(folder + "/target", kOld);
  const struct {
    const char* name;
    const char* kind;
    void (*make)(const std::string& path, const std::string& folder);
  } refused[] = {
      {"fifo", "a named pipe",
       [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0644); }},
      {"link", "a symbolic link",
       [](const std::string& p, const std::string& f) {
         symlink((f + "/target").c_str(), p.c_str());
       }},
      {"dangling", "a symbolic link",
       [](const std::string& p, const std::string& f) {
         symlink((f + "/nothing").c_str(), p.c_str());
       }},
      {"folder", "a folder",
       [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0755); }},
  };
  std::vector<struct stat> before;
  for (const auto& c : refused) {
    const std::string path = folder + "/" + c.name;
    if (!given)
      c.make(path, folder);
    before.emplace_back();
    ASSERT_EQ(lstat(path.c_str(), &before.back()), 0) << c.name;
    EXPECT_EXIT(open_with_snapshot(path), ::testing::ExitedWithCode(3),
                "^zelvo: ZELVO_SNAPSHOT: '" + path + "' is " + c.kind +
                    ", not a regular file; expected [^\n]*\n$");
  }
  std::vector<std::string> long_names;
  for (const size_t length : {size_t{250}, size_t{255}}) {
    long_names.push_back(folder + "/" + std::string(length - 4, 'n') + ".png");
    EXPECT_EXIT(open_with_snapshot(long_names.back()), ::testing::ExitedWithCode(0), "") << length;
  }

  // A snapshot taken later refuses them too.
  use_screen();
  for (size_t i = 0; i < std::size(refused); ++i) {
    const std::string path = folder + "/" + refused[i].name;
    std::string error;
    EXPECT_FALSE(standin::write_snapshot(path, error)) << path;
    EXPECT_NE(error.find(refused[i].kind), std::string::npos) << error;
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << path;
    EXPECT_EQ(after.st_ino, before[i].st_ino) << path;
    EXPECT_EQ(after.st_mode, before[i].st_mode) << path;
  }
  EXPECT_EQ(contents(folder + "/target"), kOld);
  for (const std::string& path : long_names) {
    std::string error;
    EXPECT_TRUE(standin::write_snapshot(path, error)) << error;  // new
    EXPECT_TRUE(standin::write_snapshot(path, error)) << error;  // replacing the file
    EXPECT_EQ(contents(path).substr(0, 4), "\x89PNG") << path.size();
  }
  remove_folder(folder);
  unsetenv("ZELVO_TEST_SNAPSHOT_KINDS");
}

// A folder that cannot take the picture is named with its real fault: missing, not a folder,
// or on a file system that makes no new files, which fails as "no such file" would.
TEST(SnapshotPathDeathTest, FolderFaultsNameTheirCause) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/proc/version", "the folder '/proc' takes no new files: its file system refuses them"},
      {"/nonexistent-zelvo/shot.png", "the folder '/nonexistent-zelvo' does not exist"},
      {"/proc/version/shot.png", "'/proc/version' is not a folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(open_with_snapshot(c.path), ::testing::ExitedWithCode(3),
                std::string("^zelvo: ZELVO_SNAPSHOT: ") + c.line + "; expected [^\n]*\n$")
        << c.path;
  }
}

}  // namespace
