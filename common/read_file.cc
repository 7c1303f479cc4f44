#include "common/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "common/huge_pages.h"

namespace {

Status SizeError(const std::string& name, size_t max_bytes) {
  return {StatusKind::kTooLarge, name,
          "larger than the size limit of " + std::to_string(max_bytes) + " bytes"};
}

Status ReadAll(int fd, const std::string& name, size_t max_bytes, std::string* bytes) {
  std::string article;
  // A regular file is read into room for its size and one byte more, which shows the end;
  // anything else, or a file that grows, gets room by doubling, never past one byte over the
  // limit, which is enough to tell that the input is too large.
  size_t room = size_t{1} << 16;
  const size_t most_room = max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<uint64_t>(info.st_size) > max_bytes) return SizeError(name, max_bytes);
    room = static_cast<size_t>(info.st_size) + 1;
    article.reserve(room);
    AdviseHugePages(article.data(), room);
  }
  for (size_t used = 0;;) {
    if (used == article.size()) {
      article.resize(std::min(std::max(used * 2, used + room), most_room));
    }
    ssize_t got = read(fd, article.data() + used, article.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::FromErrno(errno, name);
    used += static_cast<size_t>(got);
    if (used > max_bytes) return SizeError(name, max_bytes);
    if (got == 0) {
      article.resize(used);
      break;
    }
  }
  *bytes = std::move(article);
  return Status();
}

}  // namespace

Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, std::string* bytes) {
  try {
    return ReadAll(fd, name, max_bytes, bytes);
  } catch (const std::bad_alloc&) {
    return {StatusKind::kOutOfMemory, name, "out of memory"};
  }
}

Status ReadArticleFile(const std::string& path, size_t max_bytes, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, path);
  Status read = ReadArticleFrom(fd, path, max_bytes, bytes);
  close(fd);
  return read;
}
