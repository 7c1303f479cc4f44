// One article's work, the same in a single run and in a batch: the options that shape it, the
// encoding decided, the shuffle drawn until it differs, and the one decision on a result that
// gives the article back. Knows nothing of where articles come from or where results go.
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

// What a shuffle of one article found: its encoding, how that was decided, and the paragraphs.
struct ArticleFacts {
  Encoding encoding = Encoding::kUtf8;
  EncodingSource source = EncodingSource::kValidUtf8;
  ShuffleStats stats;
  std::vector<std::string> notes;  // one line each, for the user to hear
};

enum class ArticleStatus { kShuffled, kUnchanged, kSkipped, kFailed };

// What became of one article (or one variant of it): a line of the report.
struct ArticleRecord {
  std::string input;
  std::string output;  // empty when nothing was to be written
  int variant = 0;     // 1 to N with --variants, else 0
  ArticleStatus status = ArticleStatus::kFailed;
  std::string encoding;  // empty when the article was not read
  EncodingSource encoding_source = EncodingSource::kValidUtf8;
  ShuffleStats stats;
  std::string message;  // why it failed, was skipped or is unchanged; empty when shuffled
};

// Draws made at most for one result that must differ from the article (and, for --variants,
// from the variants before it).
inline constexpr int kDrawAttempts = 32;

// The seed of try `attempt` at variant `variant` (0 when there are no variants) from `seed`.
uint32_t DerivedSeed(uint32_t seed, int variant, int attempt);

// The article's encoding: the one options.encoding names (kNamed), else the one DetectEncoding
// decides (the window decides by the same call). On failure the reason, and the way out.
Status DecideEncoding(std::string_view article, const ShuffleOptions& options,
                      DetectedEncoding* detected);

// One article shuffled as `options` say, in the encoding DecideEncoding gives. A result equal to
// the article, when two or more paragraphs were found, is drawn again, up to kDrawAttempts draws
// (with a seed, the later draws take DerivedSeed(seed, 0, try)); the classic shuffle draws once.
// On failure a one-line reason (saying how the encoding was decided). `facts`, when given, hears
// what the last draw found, and the notes for the user: a stale declaration set aside, bytes not
// valid in the encoding kept as they are.
Status ShuffleWithOptions(std::string_view article, const ShuffleOptions& options,
                          std::string* result, const ShuffleProgress& progress = {},
                          ArticleFacts* facts = nullptr);

// Why a result with the same bytes as its article is unchanged, from what the shuffle found:
// fewer than two paragraphs, none moved, or moved ones that read alike.
std::string UnchangedReason(const ShuffleStats& stats);

// Tells `record` what a shuffle of `article` into `result` found (`facts`), and decides the
// result: kShuffled, or kUnchanged with UnchangedReason when it has the article's bytes. Returns
// ok when the result is to be written; kUnchanged (record failed, its message the reason) when
// options.fail_unchanged refuses it.
Status JudgeResult(std::string_view article, std::string_view result, const ArticleFacts& facts,
                   const ShuffleOptions& options, ArticleRecord* record);
