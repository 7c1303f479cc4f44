// What a write does when the bytes cannot be made durable. This test program defines fsync
// itself, so the calls atomic_file.cc makes land here: when armed, it fails with EIO (as a disk
// error reported at sync time does) and counts the calls; otherwise it forwards to the C library.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/test_files.h"
#include "common/test_status.h"

namespace {

bool fail_fsync = false;
int fsync_calls = 0;

}  // namespace

extern "C" int fsync(int fd) {
  ++fsync_calls;
  if (fail_fsync) {
    errno = EIO;
    return -1;
  }
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FailedSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(folder_ / "page.html", "old page");
    fsync_calls = 0;
    fail_fsync = true;
  }
  void TearDown() override { fail_fsync = false; }

  TempFolder folder_{"atomic_file_fsync_test_"};
};

// A replaced page is synced before the rename; a sync that fails leaves the old page whole.
TEST_F(FailedSyncTest, PageKeepsItsOldBytes) {
  EXPECT_FALSE(ReplaceFileContents(folder_ / "page.html", "new page").ok());
  EXPECT_GE(fsync_calls, 1);
  EXPECT_EQ(ReadFile(folder_ / "page.html"), "old page");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"page.html"});
}

// The user's file stays as it was, and the message says why in the system's words.
TEST_F(FailedSyncTest, UserFileKeepsItsOldBytesAndSaysWhy) {
  EXPECT_EQ(FailureOf(WriteUserFile(folder_ / "page.html", "new page")),
            "Input/output error; it is left as it was");
  EXPECT_GE(fsync_calls, 1);
  EXPECT_EQ(ReadFile(folder_ / "page.html"), "old page");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"page.html"});
}

// The same writes with a working disk: the failures above come from the sync alone.
TEST_F(FailedSyncTest, WorkingSyncReplacesBoth) {
  fail_fsync = false;
  EXPECT_TRUE(ReplaceFileContents(folder_ / "page.html", "new page").ok());
  EXPECT_EQ(FailureOf(WriteUserFile(folder_ / "page.html", "newer page")), std::nullopt);
  EXPECT_EQ(fsync_calls, 2);
  EXPECT_EQ(ReadFile(folder_ / "page.html"), "newer page");
}

}  // namespace
