// The one result type of both programs: a kind and a message, as LevelDB's Status. Every layer
// returns it; only the edges translate it: the command line into its one line and exit status
// (cli/shuffle_command.h, ExitStatusOf), the window into its Chinese headline and detail
// (shell/user_article.h, OpeningProblem). A value that a call may fail to make goes to an
// out-parameter, set only when the status is ok unless the call's contract says otherwise.
#pragma once

#include <string>
#include <string_view>
#include <utility>

enum class StatusKind {
  kOk,
  kNotFound,             // the system's ENOENT: the file or folder is not there
  kPermission,           // EACCES or EPERM
  kIsFolder,             // EISDIR: a folder where a file was wanted
  kNoSpace,              // ENOSPC or EDQUOT
  kSystem,               // any other failure the system reports; its errno is kept
  kIoError,              // a read or write that broke off part way
  kTooLarge,             // larger than a size limit
  kNotText,              // a picture, archive or other binary file
  kUnsupportedEncoding,  // a page that declares the "replacement" encoding
  kInvalidText,          // a NUL character, or bytes not valid in the encoding
  kUnchanged,            // a result with the same bytes as its article, where that is refused
  kEmpty,                // nothing to shuffle: no text at all
  kOutOfMemory,
  kBadUsage,  // a command line that cannot be used
};

class Status {
 public:
  // Ok, with no message.
  Status() = default;
  // A failure of `kind` (not kOk), said by `message` in one line.
  Status(StatusKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  // A failure the system reported with `error_number` (an errno value): its kind follows the
  // number, and the message is the system's words for it (strerror), after "`subject`: " when
  // `subject` is not empty.
  static Status FromErrno(int error_number, std::string_view subject = {});

  bool ok() const { return kind_ == StatusKind::kOk; }
  StatusKind kind() const { return kind_; }
  // The errno of a failure made by FromErrno; 0 otherwise.
  int error_number() const { return error_number_; }
  const std::string& message() const { return message_; }
  // The same failure (kind and errno) said by `message`; an ok status stays ok.
  Status Reworded(std::string message) const;

 private:
  StatusKind kind_ = StatusKind::kOk;
  int error_number_ = 0;
  std::string message_;
};
