#include "common/read_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/test_files.h"
#include "common/test_status.h"

namespace {

class ReadArticleFileTest : public testing::Test {
 protected:
  TempFolder folder_{"read_article_"};
  const std::filesystem::path dir_ = folder_.path();
};

TEST_F(ReadArticleFileTest, ReadsWholeFilesUpToTheLimit) {
  const std::string path = dir_ / "a.html";
  std::string bytes(200000, 'x');
  bytes[199999] = '\0';
  std::ofstream(path, std::ios::binary) << bytes;
  std::string read;
  Status status = ReadArticleFile(path, bytes.size(), &read);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read, bytes);
  // No limit at all: the room for one byte past the limit must not wrap around to none.
  status = ReadArticleFile(path, SIZE_MAX, &read);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read, bytes);

  struct Case {
    std::string path;
    size_t limit;
    StatusKind kind;
    std::string message;
  };
  const Case cases[] = {
      {path, bytes.size() - 1, StatusKind::kTooLarge,
       path + ": larger than the size limit of 199999 bytes"},
      {dir_ / "missing", 10, StatusKind::kNotFound,
       (dir_ / "missing").string() + ": No such file or directory"},
      {dir_, 10, StatusKind::kIsFolder, dir_.string() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    status = ReadArticleFile(c.path, c.limit, &read);
    EXPECT_EQ(status.kind(), c.kind);
    EXPECT_EQ(status.message(), c.message);
  }
}

// A file far larger than memory is refused by its size, without reading it; an endless stream
// once it passes the limit.
TEST_F(ReadArticleFileTest, RefusesTooLargeInputsBeforeReadingThemWhole) {
  const std::string sparse = dir_ / "huge.html";
  ASSERT_EQ(truncate(std::ofstream(sparse).good() ? sparse.c_str() : "", int64_t{1} << 42), 0);
  std::string read;
  EXPECT_EQ(FailureOf(ReadArticleFile(sparse, size_t{1} << 30, &read)),
            sparse + ": larger than the size limit of 1073741824 bytes");
  EXPECT_EQ(FailureOf(ReadArticleFile("/dev/zero", 1 << 20, &read)),
            "/dev/zero: larger than the size limit of 1048576 bytes");
}

}  // namespace
