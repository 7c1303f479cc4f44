#include "common/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/huge_pages.h"

namespace {

Status SizeError(const std::string& name, size_t max_bytes) {
  return {StatusKind::kTooLarge, name,
          "larger than the size limit of " + std::to_string(max_bytes) + " bytes"};
}

Status OutOfMemory(const std::string& name) {
  return {StatusKind::kOutOfMemory, name, "out of memory"};
}

}  // namespace

Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, ArticleBytes* bytes) {
  ArticleBytes article;
  size_t capacity = 0;
  // Gives the buffer room for `wanted` bytes, keeping those read; false when memory runs out.
  auto grow = [&](size_t wanted) {
    char* grown = static_cast<char*>(std::realloc(article.data_.get(), wanted));
    if (grown == nullptr) return false;
    article.data_.release();
    article.data_.reset(grown);
    capacity = wanted;
    return true;
  };
  // A regular file is read into room for its size and one byte more, which shows the end;
  // anything else, or a file that grows, gets room by doubling, never past one byte over the
  // limit, which is enough to tell that the input is too large.
  size_t room = size_t{1} << 16;
  const size_t most_room = max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > max_bytes) return SizeError(name, max_bytes);
    room = static_cast<size_t>(info.st_size) + 1;
    if (!grow(room)) return OutOfMemory(name);
    AdviseHugePages(article.data_.get(), room);
  }
  size_t& used = article.size_;
  for (;;) {
    if (used == capacity && !grow(std::min(std::max(used * 2, used + room), most_room))) {
      return OutOfMemory(name);
    }
    ssize_t got = read(fd, article.data_.get() + used, capacity - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::FromErrno(errno, name);
    used += static_cast<size_t>(got);
    if (used > max_bytes) return SizeError(name, max_bytes);
    if (got == 0) break;
  }
  *bytes = std::move(article);
  return Status();
}

Status ReadArticleFile(const std::string& path, size_t max_bytes, ArticleBytes* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, path);
  Status read = ReadArticleFrom(fd, path, max_bytes, bytes);
  close(fd);
  return read;
}
