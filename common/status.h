// The one result type of both programs: a kind, the subject it is about (a path, say) and the
// reason, as LevelDB's Status(code, msg, msg2). Every layer returns it; only the edges translate
// it: the command line into its one line and exit status (cli/shuffle_command.h, ExitStatusOf),
// the window into its Chinese headline and detail (shell/user_article.h, OpeningProblem). Callers
// read the parts, never the words: the message is for people. A value that a call may fail to
// make goes to an out-parameter, set only when the status is ok unless the call's contract says
// otherwise.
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
  // A failure of `kind` (not kOk), said by `reason` in one line, about no subject in particular.
  Status(StatusKind kind, std::string reason) : Status(kind, {}, std::move(reason)) {}
  // A failure of `kind` (not kOk) about `subject` (a path, or a name such as "standard input";
  // may be empty), for `reason`.
  Status(StatusKind kind, std::string subject, std::string reason);
  // A failure the system reported with `error_number` (an errno value): its kind follows the
  // number, and the reason is the system's words for it (strerror).
  static Status FromErrno(int error_number, std::string_view subject = {});

  bool ok() const { return kind_ == StatusKind::kOk; }
  StatusKind kind() const { return kind_; }
  // The errno of a failure made by FromErrno; 0 otherwise.
  int error_number() const { return error_number_; }
  // What the failure is about; empty when it is about nothing named.
  const std::string& subject() const { return subject_; }
  // Why it failed, without the subject.
  const std::string& reason() const { return reason_; }
  // True when the failure left the file or folder it was about as it was (a write refused
  // before anything was replaced).
  bool left_as_it_was() const { return left_as_it_was_; }
  // The whole line for people: "subject: reason", or the reason alone; "; it is left as it was"
  // after it when left_as_it_was().
  const std::string& message() const { return message_; }

  // The same failure (kind, errno, subject) for another reason; an ok status stays ok.
  Status WithReason(std::string reason) const;
  // The same failure about another subject; an ok status stays ok.
  Status WithSubject(std::string subject) const;
  // The same failure, saying that what it was about is untouched.
  Status LeftAsItWas() const;
  // The same failure (kind and errno) said whole by `message`, with no subject; an ok status
  // stays ok.
  Status Reworded(std::string message) const;

 private:
  void Compose();

  StatusKind kind_ = StatusKind::kOk;
  int error_number_ = 0;
  bool left_as_it_was_ = false;
  std::string subject_;
  std::string reason_;
  std::string message_;
};
