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

Status::Status(StatusKind kind, std::string subject, std::string reason)
    : kind_(kind), subject_(std::move(subject)), reason_(std::move(reason)) {
  Compose();
}

Status Status::FromErrno(int error_number, std::string_view subject) {
  Status status(KindOfErrno(error_number), std::string(subject), strerror(error_number));
  status.error_number_ = error_number;
  return status;
}

Status Status::WithReason(std::string reason) const {
  Status status = *this;
  if (ok()) return status;
  status.reason_ = std::move(reason);
  status.Compose();
  return status;
}

Status Status::WithSubject(std::string subject) const {
  Status status = *this;
  if (ok()) return status;
  status.subject_ = std::move(subject);
  status.Compose();
  return status;
}

Status Status::LeftAsItWas() const {
  Status status = *this;
  if (ok()) return status;
  status.left_as_it_was_ = true;
  status.Compose();
  return status;
}

Status Status::Reworded(std::string message) const {
  Status status = *this;
  if (ok()) return status;
  status.subject_.clear();
  status.left_as_it_was_ = false;
  status.reason_ = std::move(message);
  status.Compose();
  return status;
}

void Status::Compose() {
  message_ = subject_.empty() ? reason_ : subject_ + ": " + reason_;
  if (left_as_it_was_) message_ += "; it is left as it was";
}
