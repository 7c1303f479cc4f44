#include "common/status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The kind of a system failure follows its errno, which is kept; the message is strerror's,
// after the subject when there is one.
TEST(Status, FromErrnoSortsTheSystemsFailuresIntoKinds) {
  struct Case {
    int error_number;
    StatusKind kind;
    const char* message;
  };
  const Case cases[] = {
      {ENOENT, StatusKind::kNotFound, "a.html: No such file or directory"},
      {EACCES, StatusKind::kPermission, "a.html: Permission denied"},
      {EPERM, StatusKind::kPermission, "a.html: Operation not permitted"},
      {EISDIR, StatusKind::kIsFolder, "a.html: Is a directory"},
      {ENOSPC, StatusKind::kNoSpace, "a.html: No space left on device"},
      {EDQUOT, StatusKind::kNoSpace, "a.html: Disk quota exceeded"},
      {ENOMEM, StatusKind::kOutOfMemory, "a.html: Cannot allocate memory"},
      {EIO, StatusKind::kSystem, "a.html: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Status status = Status::FromErrno(c.error_number, "a.html");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), c.kind);
    EXPECT_EQ(status.error_number(), c.error_number);
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(status.subject(), "a.html");
    EXPECT_EQ(status.reason(), std::string(c.message).substr(8));
  }
  EXPECT_EQ(Status::FromErrno(ENOENT).message(), "No such file or directory");
}

// Rewording keeps what the failure was; an ok status has nothing to reword.
TEST(Status, RewordedKeepsKindAndErrnoAndLeavesOkAlone) {
  const Status reworded = Status::FromErrno(EROFS).Reworded("out.html: read-only");
  EXPECT_EQ(reworded.kind(), StatusKind::kSystem);
  EXPECT_EQ(reworded.error_number(), EROFS);
  EXPECT_EQ(reworded.message(), "out.html: read-only");

  const Status ok = Status().Reworded("never said");
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(Status(StatusKind::kTooLarge, "big").error_number(), 0);
}

// A caller changes one part and keeps the others: the message is made from the parts, so no
// caller has to cut a name or a phrase back out of it.
TEST(Status, PartsChangeOneAtATime) {
  const Status read = Status::FromErrno(EACCES, "in.html");
  const Status unnamed = read.WithSubject({});
  EXPECT_EQ(unnamed.message(), "Permission denied");
  EXPECT_EQ(unnamed.error_number(), EACCES);
  const Status explained = read.WithReason(read.reason() + "; try another");
  EXPECT_EQ(explained.message(), "in.html: Permission denied; try another");
  EXPECT_EQ(explained.kind(), StatusKind::kPermission);

  const Status left = Status::FromErrno(ENOSPC).LeftAsItWas();
  EXPECT_TRUE(left.left_as_it_was());
  EXPECT_EQ(left.message(), "No space left on device; it is left as it was");
  EXPECT_EQ(left.reason(), "No space left on device");
  EXPECT_FALSE(read.left_as_it_was());

  const Status two_parts(StatusKind::kTooLarge, "big.html", "larger than the size limit");
  EXPECT_EQ(two_parts.message(), "big.html: larger than the size limit");
  EXPECT_EQ(two_parts.subject(), "big.html");
  EXPECT_TRUE(Status().WithSubject("x").WithReason("y").LeftAsItWas().ok());
  EXPECT_EQ(Status().WithSubject("x").message(), "");
}

}  // namespace
