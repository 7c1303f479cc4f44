// Writing files in one step, so that a reader never sees half a file: the bytes go to a temporary
// file ".tessivane-XXXXXX" in the same folder, which is then renamed over the name.
#pragma once

#include <string>
#include <string_view>

#include "common/status.h"

// The start of this program's temporary names; six letters or digits follow it.
inline constexpr std::string_view kTemporaryPrefix = ".tessivane-";

// Replaces the file at `path` with exactly `bytes`. On any failure (an empty path included) the
// system's reason, and the previous file stays whole and no temporary file is left behind. A
// symbolic link at `path` is replaced, not written through. The file gets mode 0666 less the umask.
Status ReplaceFileContents(const std::string& path, std::string_view bytes);

// Writes `bytes` to a file the user named, as `sort -o` does ("-" is not special here: the
// caller writes standard output itself):
// - a regular file is replaced in one step and keeps its permission bits and, where the system
//   permits, its owner and group; a new file gets 0666 less the umask;
// - a symbolic link is followed and its final target replaced, in the target's folder;
// - a character or block device, FIFO or socket (and our own standard output, reached through
//   /dev/stdout) is written to directly.
// On failure the reason in the system's words ("Permission denied"), the status marked
// left_as_it_was() when a file or folder was there and is untouched.
Status WriteUserFile(const std::string& path, std::string_view bytes);

// Writes every byte of `bytes` to `fd`, as far as the writes go; the system's reason when one
// fails (a write that takes nothing counts as a full disk).
Status WriteAll(int fd, std::string_view bytes);

// Removes from `folder` the temporary files of this program (kTemporaryPrefix names, regular
// files owned by this user) last changed at least `min_age_seconds` ago, as a writer that was
// killed leaves them. Touches nothing else; failures are ignored.
void RemoveStaleTemporaries(const std::string& folder, int min_age_seconds);

// The age both programs pass: a temporary this old was left by a writer that was killed; a younger
// one may belong to another copy still writing the same folder (a large article takes a while).
inline constexpr int kStaleTemporarySeconds = 3600;
