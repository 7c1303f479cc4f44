// The article pipeline both programs share: checking an article's bytes and shuffling them in
// their own encoding with any of the shuffles (common/read_file.h reads them).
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

// Reports progress of a long shuffle: work done of the total, in the shuffle's own units.
using ShuffleProgress = std::function<void(size_t done, size_t total)>;

// What the check before a shuffle finds in `article` as text in `encoding`, for `kind`: the first
// offending byte, a NUL character (in UTF-16 a zero code unit, not a zero byte) or bytes not valid
// in the encoding. The shuffle refuses a NUL, and, for the classic shuffle and for text carried
// through another encoding (UTF-16, ISO-2022-JP), text not valid in the encoding. Otherwise, in
// ASCII-compatible text, bytes not valid in the encoding are no reason to refuse the
// layout-keeping shuffle: it acts only on bytes below 0x40, which every such encoding (and every
// browser's decoder, even after an invalid byte) reads as ASCII, so it carries them as they are.
struct ArticleCheck {
  std::optional<size_t> offset;  // the first offending byte; none when the text is clean
  bool nul = false;              // it is a NUL character; else bytes not valid in the encoding
  std::string invalid;           // those bytes named ("invalid GBK byte sequence starting with
                                 // 0xAD"); empty for a NUL
  bool refused = false;          // the shuffle refuses the article; else it carries the bytes
  bool reads_as_utf8 = false;    // refused for bytes that would all be valid as UTF-8
};
// `known_valid`: deciding the encoding found the bytes valid in it (DetectedEncoding::valid), so
// they are not read again for that, except for the classic shuffle, which needs more of them.
ArticleCheck CheckArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                               bool known_valid = false);

// The offence found, in words: "NUL character at byte offset N", or the invalid bytes named "at
// byte offset N". Requires: check.offset.
std::string FaultWords(const ArticleCheck& check);

// The check's refusal as a status: kInvalidText, FaultWords with "; the article reads as UTF-8"
// when it does; ok when the check refused nothing.
Status RefusalOf(const ArticleCheck& check);

// For bytes carried as they are: FaultWords then ", kept as it is"; empty when there are none.
std::string CarriedWarningOf(const ArticleCheck& check);

// `article` (bytes in `encoding`) checked by CheckArticleBytes and shuffled, returned in `result`
// in the same encoding, a byte-order mark kept at the front (for the classic shuffle, text not made
// of pairs must also convert to gb18030, as it works through gb18030); `check`, when given,
// hears what the check found, refused or not. kArticle and kKeepLayout draw from `seed`, or from
// the system's randomness without one; kClassic reads `seed` as the clock at every reseed, from a
// reseed counter of 0, as a fresh process does (this thread's random source; the real clock is read
// again afterwards), and without a seed reads the clock as the window does. `progress`, for the
// classic shuffle, hears of each paragraph done; `stats`, when given, hears how many paragraphs
// were found and moved (for the classic shuffle, found and moved are both its paragraph count).
// `known_valid` is CheckArticleBytes's. On failure a one-line reason (out of memory included),
// and `result` is untouched.
Status ShuffleArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                           std::optional<uint32_t> seed, std::string* result,
                           const ShuffleProgress& progress = {}, ShuffleStats* stats = nullptr,
                           ArticleCheck* check = nullptr, bool known_valid = false);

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
