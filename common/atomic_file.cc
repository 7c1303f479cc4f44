#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;

std::string TemporaryName(const fs::path& folder) {
  unsigned char random[kSuffixLength];
  if (getrandom(random, sizeof random, 0) != sizeof random) {
    // Without the kernel's randomness the clock still tells concurrent writers apart well
    // enough, and O_EXCL settles any clash.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    for (size_t i = 0; i < kSuffixLength; ++i)
      random[i] = static_cast<unsigned char>(now.tv_nsec >> (i * 5));
  }
  std::string name(kTemporaryPrefix);
  for (unsigned char byte : random) name += kAlphabet[byte % kAlphabet.size()];
  return folder / name;
}

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. With `keep`, the
// new file takes its mode and, when permitted, its owner and group; without, 0666 less the
// umask. With `sync`, the bytes reach the disk before the rename, so that a crash cannot leave
// an empty file where a whole one was. On failure the status holds the errno of the step that
// failed, and the temporary file is removed.
Status ReplaceInOneStep(const std::string& path, std::string_view bytes, const struct stat* keep,
                        bool sync) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // In the folder that holds `path`: "./" before a bare name.
    temporary = TemporaryName(fs::path(".") / fs::path(path).remove_filename());
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return Status::FromErrno(errno);
  }
  if (fd < 0) return Status::FromErrno(EEXIST);
  int error = 0;
  if (keep) {
    // Owner first: a change of owner clears the set-user-ID bits that fchmod then restores.
    if (fchown(fd, keep->st_uid, keep->st_gid) != 0) {
      [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), keep->st_gid);
    }
    if (fchmod(fd, keep->st_mode & 07777) != 0) error = errno;
  }
  if (!error) error = WriteAll(fd, bytes).error_number();
  if (!error && sync && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (!error) return Status();
  unlink(temporary.c_str());
  return Status::FromErrno(error);
}

// Writes a new file at `path`, where there was none, in one step: the bytes go to an unnamed
// file in the folder, which is then linked in under the name, so that no temporary name is ever
// seen or left behind. Where the file system has no unnamed files, or a file appeared at the name
// meanwhile, ReplaceInOneStep does it. On failure the status holds the errno of the step that
// failed.
Status CreateInOneStep(const std::string& path, std::string_view bytes) {
  const fs::path folder = fs::path(".") / fs::path(path).remove_filename();
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return ReplaceInOneStep(path, bytes, nullptr, false);
    }
    return Status::FromErrno(errno);
  }
  Status written = WriteAll(fd, bytes);
  bool taken = false;  // the name taken meanwhile, or no /proc
  if (written.ok()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      taken = errno == EEXIST || errno == ENOENT;
      written = Status::FromErrno(errno);
    }
  }
  close(fd);
  return taken ? ReplaceInOneStep(path, bytes, nullptr, false) : written;
}

// Opens the object at `path` for writing as it is, without creating or truncating anything; a
// socket is connected to.
int OpenDirectly(const std::string& path, const struct stat& info) {
  if (!S_ISSOCK(info.st_mode)) return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

Status WriteDirectly(const std::string& path, const struct stat& info, std::string_view bytes) {
  struct stat out_info {};
  bool is_standard_output = fstat(STDOUT_FILENO, &out_info) == 0 &&
                            out_info.st_dev == info.st_dev && out_info.st_ino == info.st_ino;
  int fd = is_standard_output ? dup(STDOUT_FILENO) : OpenDirectly(path, info);
  if (fd < 0) return Status::FromErrno(errno);
  Status written = WriteAll(fd, bytes);
  if (close(fd) != 0 && written.ok()) return Status::FromErrno(errno);
  return written;
}

// The path a chain of symbolic links at `path` ends at (which may not exist), into `final`; each
// relative target is read from its link's folder. Fails on a loop or an unreadable link.
Status FinalTarget(std::string path, std::string* final) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *final = path;
      return Status();
    }
    std::string target(PATH_MAX, '\0');
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return Status::FromErrno(errno);
    target.resize(static_cast<size_t>(length));
    // A relative target is read from the link's folder; an absolute one replaces the path.
    path = fs::path(path).remove_filename() / target;
  }
  return Status::FromErrno(ELOOP);
}

// The failure `error` (an errno value), and that the file or folder there is untouched.
Status LeftAsItWas(int error) {
  return Status::FromErrno(error).LeftAsItWas();
}

}  // namespace

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Status::FromErrno(errno);
    if (written == 0) return Status::FromErrno(ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return Status();
}

Status ReplaceFileContents(const std::string& path, std::string_view bytes) {
  if (path.empty()) return Status::FromErrno(ENOENT);
  // The page is the program's own: it takes the umask's mode, and a link is replaced. Its bytes
  // reach the disk before the rename when there was a page to lose.
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return CreateInOneStep(path, bytes);
  return ReplaceInOneStep(path, bytes, nullptr, true);
}

Status WriteUserFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return Status::FromErrno(ENOENT);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Status::FromErrno(errno);
    return CreateInOneStep(path, bytes);
  }
  std::string target = path;
  if (S_ISLNK(info.st_mode)) {
    struct stat followed {};
    struct stat out_info {};
    bool followed_exists = stat(path.c_str(), &followed) == 0;
    bool is_standard_output = followed_exists && fstat(STDOUT_FILENO, &out_info) == 0 &&
                              out_info.st_dev == followed.st_dev &&
                              out_info.st_ino == followed.st_ino;
    if (followed_exists &&
        (is_standard_output || (!S_ISREG(followed.st_mode) && !S_ISDIR(followed.st_mode)))) {
      // A device or pipe behind a link, or /dev/stdout whatever it is: the kernel follows the
      // link best, and standard output is written where it stands.
      return WriteDirectly(path, followed, bytes);
    }
    if (Status followed = FinalTarget(path, &target); !followed.ok()) {
      return LeftAsItWas(followed.error_number());
    }
    if (lstat(target.c_str(), &info) != 0) {
      // A dangling link: its target is created, as writing through the link would.
      if (errno != ENOENT) return LeftAsItWas(errno);
      return CreateInOneStep(target, bytes);
    }
  }
  if (S_ISDIR(info.st_mode)) return LeftAsItWas(EISDIR);
  if (!S_ISREG(info.st_mode)) return WriteDirectly(target, info, bytes);
  Status replaced = ReplaceInOneStep(target, bytes, &info, true);
  return replaced.ok() ? replaced : LeftAsItWas(replaced.error_number());
}

void RemoveStaleTemporaries(const std::string& folder, int min_age_seconds) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  time_t now = time(nullptr);
  uid_t me = geteuid();
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(kTemporaryPrefix) ||
        name.size() != kTemporaryPrefix.size() + kSuffixLength ||
        name.find_first_not_of(kAlphabet, kTemporaryPrefix.size()) != std::string_view::npos) {
      continue;
    }
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == me && now - info.st_mtime >= min_age_seconds) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}
