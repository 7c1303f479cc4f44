// The article pipeline both programs share: reading an article's bytes, and shuffling them in
// their own encoding with either shuffle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/article_body.h"
#include "common/encoding.h"
#include "common/layout_shuffle.h"
#include "common/status.h"

enum class ShuffleKind {
  kArticle,     // the article body's paragraphs trade places; the page around it stays
  kKeepLayout,  // every sibling <p>/<div> group trades places; every other byte stays where it is
  kClassic,     // the window's shuffle: line breaks removed, pieces scattered by the LCG
};

// The end of an encoding fault's message when the article would pass as UTF-8.
inline constexpr std::string_view kReadsAsUtf8 = "; the article reads as UTF-8";

// Reports progress of a long shuffle: work done of the total, in the shuffle's own units.
using ShuffleProgress = std::function<void(size_t done, size_t total)>;

// What the check before a shuffle finds in `article` as text in `encoding`, for `kind`. A refusal,
// in one line naming the first offending byte offset: a NUL character (in UTF-16 a zero code
// unit, not a zero byte), or, for the classic shuffle and for text carried through another
// encoding (UTF-16, ISO-2022-JP), text not valid in the encoding. Otherwise, in ASCII-compatible
// text, bytes not valid in the encoding are no reason to refuse the layout-keeping shuffle: it acts
// only on bytes below 0x40, which every such encoding (and every browser's decoder, even after an
// invalid byte) reads as ASCII, so it carries them as they are, and `warning` says where the first
// one is.
struct ArticleCheck {
  Status refusal;  // ok when the article may be shuffled; else kInvalidText
  std::string warning;
};
ArticleCheck CheckArticleBytes(std::string_view article, const Encoding& encoding,
                               ShuffleKind kind);

// `article` (bytes in `encoding`) checked by CheckArticleBytes and shuffled, returned in `result`
// in the same encoding, a byte-order mark kept at the front (for the classic shuffle, text not made
// of pairs must also convert to gb18030, as it works through gb18030); the check's warning goes
// to `warning` when given. kArticle and kKeepLayout draw from `seed`, or from the system's
// randomness without one; kClassic reads `seed` as the clock at every reseed, from a reseed
// counter of 0, as a fresh process does (this thread's random source; the real clock is read
// again afterwards), and without a seed reads the clock as the window does. `progress`, for the
// classic shuffle, hears of each paragraph done; `stats`, when given, hears how many paragraphs
// were found and moved (for the classic shuffle, found and moved are both its paragraph count).
// On failure a one-line reason (out of memory included), and `result` is untouched.
Status ShuffleArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                           std::optional<uint32_t> seed, std::string* result,
                           const ShuffleProgress& progress = {}, ShuffleStats* stats = nullptr,
                           std::string* warning = nullptr);

// ShuffleArticleBytes without its check, for an article checked once and shuffled many times (the
// window's, at every press). Requires: CheckArticleBytes(article, encoding, kind) found no
// refusal.
Status ShuffleCheckedArticleBytes(std::string_view article, const Encoding& encoding,
                                  ShuffleKind kind, std::optional<uint32_t> seed,
                                  std::string* result, const ShuffleProgress& progress = {},
                                  ShuffleStats* stats = nullptr);

// For a person: the body the article-aware shuffle finds in `article` (bytes in `encoding`) and
// each paragraph's byte range, kind and new place under `seed` (one drawn and named without it).
// Offsets count from the start of the article, or of its UTF-8 form when it is UTF-16 or
// ISO-2022-JP. A one-line reason when the article cannot be shuffled.
Status ExplainArticleBytes(std::string_view article, const Encoding& encoding,
                           std::optional<uint32_t> seed, std::string* report);

// Reads the whole file at `path`, refusing one larger than `max_bytes` before reading it whole
// (a regular file by its size, anything else once that much has come: kTooLarge). On failure a
// one-line reason "path: reason", running out of memory included.
Status ReadArticleFile(const std::string& path, size_t max_bytes, std::string* bytes);

// The same from an open descriptor (standard input, say), named `name` in the reason.
Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, std::string* bytes);
