#include "cli/article_job.h"

namespace {

// One draw of ShuffleWithOptions, in the encoding decided: the article's bytes shuffled, the
// stats and a warning for bytes kept that are not valid in the encoding.
Status ShuffleOnce(std::string_view article, const ShuffleOptions& options,
                   const DetectedEncoding& detected, std::string* result,
                   const ShuffleProgress& progress, ArticleFacts* facts) {
  ArticleCheck check;
  Status status = ShuffleArticleBytes(article, detected.encoding, options.kind, options.seed,
                                      result, progress, &facts->stats, &check, detected.valid);
  const std::string read_as =
      " (read as " + std::string(detected.encoding.name) +
      (options.encoding ? "" : ": " + std::string(EncodingSourceWords(detected.source))) + ")";
  if (status.ok()) {
    facts->notes.clear();
    if (!detected.note.empty()) facts->notes.push_back(detected.note);
    if (check.offset) facts->notes.push_back(CarriedWarningOf(check) + read_as);
    return status;
  }
  if (!check.refused) {
    return status.WithReason(status.reason() + (options.encoding ? "" : read_as));
  }
  return status.WithReason(
      FaultWords(check) + (options.encoding ? "" : read_as) +
      (check.reads_as_utf8 ? "; the article reads as UTF-8: try --encoding utf-8" : ""));
}

}  // namespace

uint32_t DerivedSeed(uint32_t seed, int variant, int attempt) {
  // SplitMix64's finaliser over the seed, the variant and the try: well-mixed seeds, one each.
  uint64_t z = (uint64_t{seed} << 32) + static_cast<uint64_t>(variant) * 1009 +
               static_cast<uint64_t>(attempt) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

Status DecideEncoding(std::string_view article, const ShuffleOptions& options,
                      DetectedEncoding* detected) {
  if (options.encoding) {
    *detected = {*options.encoding, EncodingSource::kNamed, ""};
    return Status();
  }
  Status status = DetectEncoding(article, detected);
  return status.WithReason(status.reason() + "; if it is wrong, name the encoding with --encoding");
}

Status ShuffleWithOptions(std::string_view article, const ShuffleOptions& options,
                          std::string* result, const ShuffleProgress& progress,
                          ArticleFacts* facts) {
  ArticleFacts local;
  if (!facts) facts = &local;
  DetectedEncoding detected;
  if (Status status = DecideEncoding(article, options, &detected); !status.ok()) return status;
  facts->encoding = detected.encoding;
  facts->source = detected.source;
  if (Status status = ShuffleOnce(article, options, detected, result, progress, facts);
      !status.ok()) {
    return status;
  }
  // A draw that gives the article back, when there were paragraphs to move, is drawn again.
  // If every draw gives it back, the draw that moved most tells why: paragraphs that read alike.
  ShuffleOptions again = options;
  ShuffleStats most_moved = facts->stats;
  for (int attempt = 1; attempt < kDrawAttempts && options.kind != ShuffleKind::kClassic &&
                        facts->stats.paragraphs_found >= 2 && *result == article;
       ++attempt) {
    if (options.seed) again.seed = DerivedSeed(*options.seed, 0, attempt);
    if (Status status = ShuffleOnce(article, again, detected, result, progress, facts);
        !status.ok()) {
      return status;
    }
    if (facts->stats.paragraphs_moved > most_moved.paragraphs_moved) most_moved = facts->stats;
  }
  if (*result == article) facts->stats = most_moved;
  return Status();
}

std::string UnchangedReason(const ShuffleStats& stats) {
  if (stats.paragraphs_found < 2) {
    return "unchanged: fewer than two paragraphs to move (" +
           std::to_string(stats.paragraphs_found) + " found)";
  }
  if (stats.paragraphs_moved == 0) {
    return "unchanged: its " + std::to_string(stats.paragraphs_found) +
           " paragraphs kept their places";
  }
  return "unchanged: its " + std::to_string(stats.paragraphs_found) +
         " paragraphs read alike wherever they go";
}

Status JudgeResult(std::string_view article, std::string_view result, const ArticleFacts& facts,
                   const ShuffleOptions& options, ArticleRecord* record) {
  record->encoding = EncodingName(facts.encoding);
  record->encoding_source = facts.source;
  record->stats = facts.stats;
  record->status = ArticleStatus::kShuffled;
  if (result != article) return Status();
  record->status = ArticleStatus::kUnchanged;
  record->message = UnchangedReason(facts.stats);
  if (!options.fail_unchanged) return Status();
  record->status = ArticleStatus::kFailed;
  return {StatusKind::kUnchanged, record->message};
}
