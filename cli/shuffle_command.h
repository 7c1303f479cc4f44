// tessivane-shuffle: shuffles the paragraphs of HTML articles, one from a file or standard input,
// or many files and folders at once into an output folder.
#pragma once

#include <string>
#include <vector>

#include "cli/article_job.h"
#include "common/status.h"

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput =
    1;  // unreadable, bad encoding, write failure, any article failed
inline constexpr int kExitBadUsage = 2;  // unknown option, bad or missing argument

// The exit status that says what kind of failure `status` is: kExitDone when ok, kExitBadUsage
// for kBadUsage, kExitBadInput for every other kind.
int ExitStatusOf(const Status& status);

// Reads `args` (the command line without the program name) with getopt_long into `options`.
// kBadUsage with a one-line reason when they are not usable: getopt_long's own words for an
// unknown option or a missing argument. --help and --version end the reading.
Status ParseArguments(const std::vector<std::string>& args, ShuffleOptions* options);

// The whole command: help, version and a single result go to `out_fd` (or to -o's file, written
// only once everything else has succeeded); errors, one line each, the batch's progress (when
// `err_fd` is a terminal) and its summary to `err_fd`. Returns the exit status.
int RunShuffleCommand(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd);
