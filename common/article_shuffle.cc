#include "common/article_shuffle.h"

#include <new>

#include "common/layout_shuffle.h"
#include "text/paragraph_shuffler.h"
#include "text/random_source.h"

namespace {

// The offset of the first NUL character: a zero byte, or a zero code unit in UTF-16.
size_t FindNul(std::string_view article, const Encoding& encoding) {
  if (!IsUtf16(encoding)) return article.find('\0');
  for (size_t at = article.find('\0'); at != std::string_view::npos;
       at = article.find('\0', at + 1)) {
    if (at % 2 == 0 && at + 1 < article.size() && article[at + 1] == '\0') return at;
    if (at % 2 == 0) at += 1;
  }
  return std::string_view::npos;
}

// The encoding each shuffle works in: the article-aware and layout-keeping ones read
// ASCII-compatible text as its bytes, and carry UTF-16 and ISO-2022-JP through UTF-8; the classic
// one reads only text made of pairs as its bytes and carries the rest through gb18030.
Encoding WorkingEncoding(const Encoding& encoding, ShuffleKind kind) {
  if (kind == ShuffleKind::kClassic) {
    return encoding.kind == EncodingKind::kPairs ? encoding : Encoding::kGb18030;
  }
  return IsUtf16(encoding) || encoding.kind == EncodingKind::kStateful ? Encoding::kUtf8 : encoding;
}

// The classic shuffle of `text`, reading `seed` as the clock when given; `stats` hears its
// paragraph count as both found and moved, since it cuts out every paragraph it finds.
std::string ClassicShuffleAt(std::string_view text, std::optional<uint32_t> seed,
                             const ShuffleProgress& progress, ShuffleStats* stats) {
  size_t paragraphs = 0;
  auto counting = [&progress, &paragraphs](size_t done, size_t total) {
    paragraphs = total;
    if (progress) progress(done, total);
  };
  if (seed) {
    PinClock(*seed);
    SetReseedCounter(0);
  }
  std::string shuffled = ClassicShuffle(text, counting);
  if (seed) PinClock(std::nullopt);
  if (stats) *stats = {paragraphs, paragraphs};
  return shuffled;
}

// `text` shuffled by `kind`: the article-aware and layout-keeping shuffles draw from `seed` (the
// system's randomness without one); the classic one reads it as its clock.
std::string ShuffleOfKind(std::string_view text, ShuffleKind kind, std::optional<uint32_t> seed,
                          const ShuffleProgress& progress, ShuffleStats* stats) {
  switch (kind) {
    case ShuffleKind::kArticle:
      return ShuffleArticleBody(text, seed ? *seed : SeedFromSystem(), stats);
    case ShuffleKind::kKeepLayout:
      return ShuffleKeepingLayout(text, seed ? *seed : SeedFromSystem(), stats);
    case ShuffleKind::kClassic:
      break;
  }
  return ClassicShuffleAt(text, seed, progress, stats);
}

// What `work` returns, or kOutOfMemory when it runs out: the one place common/ turns a failed
// allocation into a status, so that neither program aborts on a large article.
template <typename Work>
Status OutOfMemoryAsStatus(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return {StatusKind::kOutOfMemory, "out of memory"};
  }
}

}  // namespace

ArticleCheck CheckArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                               bool known_valid) {
  const bool as_bytes = WorkingEncoding(encoding, kind) == encoding;
  const bool classic = kind == ShuffleKind::kClassic;
  const bool strict = classic || !as_bytes;
  std::optional<EncodingFault> fault =
      known_valid && !classic ? std::nullopt : FindEncodingFault(article, encoding, classic);
  ArticleCheck check;
  size_t nul = FindNul(article, encoding);
  if (nul != std::string_view::npos && (!strict || !fault || nul < fault->offset)) {
    check.offset = nul;
    check.nul = true;
    check.refused = true;
    return check;
  }
  if (!fault) return check;
  check.offset = fault->offset;
  check.invalid = std::move(fault->what);
  check.refused = strict;
  check.reads_as_utf8 =
      strict && encoding != Encoding::kUtf8 && !FindEncodingFault(article, Encoding::kUtf8, false);
  return check;
}

std::string FaultWords(const ArticleCheck& check) {
  return (check.nul ? std::string("NUL character") : check.invalid) + " at byte offset " +
         std::to_string(*check.offset);
}

Status RefusalOf(const ArticleCheck& check) {
  if (!check.refused) return Status();
  return {StatusKind::kInvalidText,
          FaultWords(check) + (check.reads_as_utf8 ? "; the article reads as UTF-8" : "")};
}

std::string CarriedWarningOf(const ArticleCheck& check) {
  if (check.refused || !check.offset) return "";
  return FaultWords(check) + ", kept as it is";
}

Status ShuffleArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                           std::optional<uint32_t> seed, std::string* result,
                           const ShuffleProgress& progress, ShuffleStats* stats,
                           ArticleCheck* check, bool known_valid) {
  ArticleCheck found;
  Status checked = OutOfMemoryAsStatus([&] {
    found = CheckArticleBytes(article, encoding, kind, known_valid);
    return RefusalOf(found);
  });
  if (check) *check = found;
  if (!checked.ok()) return checked;
  return ShuffleCheckedArticleBytes(article, encoding, kind, seed, result, progress, stats);
}

Status ShuffleCheckedArticleBytes(std::string_view article, const Encoding& encoding,
                                  ShuffleKind kind, std::optional<uint32_t> seed,
                                  std::string* result, const ShuffleProgress& progress,
                                  ShuffleStats* stats) {
  return OutOfMemoryAsStatus([&] {
    // The mark belongs to the file, not to any paragraph, so it is set aside while they move.
    std::string_view mark = ByteOrderMark(article, encoding);
    std::string_view body = article.substr(mark.size());
    Encoding working = WorkingEncoding(encoding, kind);
    std::optional<std::string> back;
    if (working == encoding) {
      back = ShuffleOfKind(body, kind, seed, progress, stats);
    } else if (std::optional<std::string> converted = ConvertText(body, encoding, working)) {
      back = ConvertText(ShuffleOfKind(*converted, kind, seed, progress, stats), working, encoding);
    }
    if (!back) {
      return Status(StatusKind::kInvalidText,
                    "the article did not convert through " + std::string(working.name));
    }
    back->insert(0, mark);
    *result = std::move(*back);
    return Status();
  });
}

Status ExplainArticleBytes(std::string_view article, const Encoding& encoding,
                           std::optional<uint32_t> seed, std::string* report) {
  return OutOfMemoryAsStatus([&] {
    Status refusal = RefusalOf(CheckArticleBytes(article, encoding, ShuffleKind::kArticle));
    if (!refusal.ok()) return refusal;
    const uint32_t drawn = seed ? *seed : static_cast<uint32_t>(SeedFromSystem());
    std::string text(article);
    if (WorkingEncoding(encoding, ShuffleKind::kArticle) != encoding) {
      std::optional<std::string> converted = ConvertText(
          article.substr(ByteOrderMark(article, encoding).size()), encoding, Encoding::kUtf8);
      if (!converted) {
        return Status(StatusKind::kInvalidText, "the article did not convert through UTF-8");
      }
      text = std::move(*converted);
    }
    *report = "seed: " + std::to_string(drawn) + "\n" + ExplainArticle(text, drawn);
    return Status();
  });
}
