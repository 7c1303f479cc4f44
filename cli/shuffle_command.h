// tessivane-shuffle: shuffles the paragraphs of HTML articles, one from a file or standard input,
// or many files and folders at once into an output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/article_shuffle.h"
#include "common/encoding.h"
#include "common/status.h"

inline constexpr int kExitDone = 0;
inline constexpr int kExitBadInput =
    1;  // unreadable, bad encoding, write failure, any article failed
inline constexpr int kExitBadUsage = 2;  // unknown option, bad or missing argument

// The exit status that says what kind of failure `status` is: kExitDone when ok, kExitBadUsage
// for kBadUsage, kExitBadInput for every other kind.
int ExitStatusOf(const Status& status);

inline constexpr size_t kDefaultMaxBytes = size_t{1} << 30;

struct ShuffleOptions {
  std::vector<std::string> inputs;        // FILEs and FOLDERs; none, or "-", reads standard input
  std::optional<std::string> output;      // -o: absent or "-" writes standard output
  std::optional<std::string> output_dir;  // -d: the batch's output folder
  std::optional<uint32_t> seed;
  std::optional<Encoding> encoding;  // absent: detected from each article
  ShuffleKind kind = ShuffleKind::kArticle;
  int jobs = 0;  // 0: one per processor
  size_t max_bytes = kDefaultMaxBytes;
  std::vector<std::string> include;   // globs a file's base name must match one of, in folders
  std::vector<std::string> exclude;   // globs it must match none of
  int variants = 1;                   // versions written of each article
  bool fail_unchanged = false;        // an unchanged article fails instead of being written
  std::optional<std::string> report;  // the JSON lines report's file; "-" for standard output
  bool explain = false;               // --explain: report the body and paragraphs instead
  bool help = false;
  bool version = false;
};

// Reads `args` (the command line without the program name) with getopt_long into `options`.
// kBadUsage with a one-line reason when they are not usable: getopt_long's own words for an
// unknown option or a missing argument. --help and --version end the reading.
Status ParseArguments(const std::vector<std::string>& args, ShuffleOptions* options);

// What a shuffle of one article found: its encoding, how that was decided, and the paragraphs.
struct ArticleFacts {
  Encoding encoding = Encoding::kUtf8;
  std::string how;
  ShuffleStats stats;
  std::vector<std::string> notes;  // one line each, for the user to hear
};

// Draws made at most for one result that must differ from the article (and, for --variants,
// from the variants before it).
inline constexpr int kDrawAttempts = 32;

// The seed of try `attempt` at variant `variant` (0 when there are no variants) from `seed`.
uint32_t DerivedSeed(uint32_t seed, int variant, int attempt);

// One article shuffled as `options` say: in the encoding they name, or else the one
// DetectEncoding finds (the window decides by the same call). A result equal to the article,
// when two or more paragraphs were found,
// is drawn again, up to kDrawAttempts draws (with a seed, the later draws take DerivedSeed(seed, 0,
// try)); the classic shuffle draws once. On failure a one-line reason (saying how the encoding
// was decided). `facts`, when given, hears what the last draw found, and the notes for the user:
// a stale declaration set aside, bytes not valid in the encoding kept as they are.
Status ShuffleWithOptions(std::string_view article, const ShuffleOptions& options,
                          std::string* result, const ShuffleProgress& progress = {},
                          ArticleFacts* facts = nullptr);

// The whole command: help, version and a single result go to `out_fd` (or to -o's file, written
// only once everything else has succeeded); errors, one line each, the batch's progress (when
// `err_fd` is a terminal) and its summary to `err_fd`. Returns the exit status.
int RunShuffleCommand(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd);
