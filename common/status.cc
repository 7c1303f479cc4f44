#include "common/status.h"

#include <cerrno>
#include <cstring>

namespace {

StatusKind KindOfErrno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return StatusKind::kNotFound;
    case EACCES:
    case EPERM:
      return StatusKind::kPermission;
    case EISDIR:
      return StatusKind::kIsFolder;
    case ENOSPC:
    case EDQUOT:
      return StatusKind::kNoSpace;
    case ENOMEM:
      return StatusKind::kOutOfMemory;
    default:
      return StatusKind::kSystem;
  }
}

}  // namespace

Status Status::FromErrno(int error_number, std::string_view subject) {
  std::string message = subject.empty() ? "" : std::string(subject) + ": ";
  Status status(KindOfErrno(error_number), message + strerror(error_number));
  status.error_number_ = error_number;
  return status;
}

Status Status::Reworded(std::string message) const {
  Status status = *this;
  if (!ok()) status.message_ = std::move(message);
  return status;
}
