#include "common/read_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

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
  ArticleBytes read;
  Status status = ReadArticleFile(path, bytes.size(), &read);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read.view(), bytes);
  // No limit at all: the room for one byte past the limit must not wrap around to none.
  status = ReadArticleFile(path, SIZE_MAX, &read);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(read.view(), bytes);
  // An empty file is read as no bytes.
  std::ofstream(dir_ / "empty.html").close();
  ASSERT_TRUE(ReadArticleFile(dir_ / "empty.html", 10, &read).ok());
  EXPECT_EQ(read.view(), "");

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
  ArticleBytes read;
  EXPECT_EQ(FailureOf(ReadArticleFile(sparse, size_t{1} << 30, &read)),
            sparse + ": larger than the size limit of 1073741824 bytes");
  EXPECT_EQ(FailureOf(ReadArticleFile("/dev/zero", 1 << 20, &read)),
            "/dev/zero: larger than the size limit of 1048576 bytes");
}

// A pipe gives no size: its bytes come into room that grows as they do, and each byte read
// before the room grew must still be there after.
TEST_F(ReadArticleFileTest, ReadsAPipeWholeWhateverItsLength) {
  for (size_t length : {size_t{0}, size_t{65536}, size_t{300001}}) {
    SCOPED_TRACE(length);
    std::string sent(length, '\0');
    for (size_t i = 0; i < length; ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      for (size_t done = 0; done < sent.size();) {
        ssize_t wrote =
            write(ends[1], sent.data() + done, std::min<size_t>(sent.size() - done, 5000));
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
      }
      close(ends[1]);
    });
    ArticleBytes read;
    Status status = ReadArticleFrom(ends[0], "pipe", length, &read);
    writer.join();
    close(ends[0]);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(read.view() == sent);
  }
}

}  // namespace
