#include "common/article_shuffle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

std::string Shuffle(std::string_view text, ShuffleKind kind, std::optional<uint32_t> seed,
                    const ShuffleProgress& progress, ShuffleStats* stats) {
  if (kind == ShuffleKind::kArticle) {
    return ShuffleArticleBody(text, seed ? *seed : SeedFromSystem(), stats);
  }
  if (kind == ShuffleKind::kKeepLayout) {
    return ShuffleKeepingLayout(text, seed ? *seed : SeedFromSystem(), stats);
  }
  // The classic shuffle cuts out every paragraph it finds; its progress tells how many.
  size_t paragraphs = 0;
  auto counting = [&progress, &paragraphs](size_t done, size_t total) {
    paragraphs = total;
    if (progress) progress(done, total);
  };
  if (seed) {
    PinClock(*seed);
    SetReseedCounter(0);
  }
  std::string shuffled = ShuffleArticle(text, counting);
  if (seed) PinClock(std::nullopt);
  if (stats) *stats = {paragraphs, paragraphs};
  return shuffled;
}

bool SizeError(const std::string& name, size_t max_bytes, std::string* error) {
  *error = name + ": larger than the size limit of " + std::to_string(max_bytes) + " bytes";
  return false;
}

}  // namespace

ArticleCheck CheckArticleBytes(std::string_view article, const Encoding& encoding,
                               ShuffleKind kind) {
  const bool as_bytes = WorkingEncoding(encoding, kind) == encoding;
  const bool strict = kind == ShuffleKind::kClassic || !as_bytes;
  std::optional<EncodingFault> fault =
      FindEncodingFault(article, encoding, kind == ShuffleKind::kClassic);
  ArticleCheck check;
  size_t nul = FindNul(article, encoding);
  if (nul != std::string_view::npos && (!strict || !fault || nul < fault->offset)) {
    check.refusal = "NUL character at byte offset " + std::to_string(nul);
    return check;
  }
  if (!fault) return check;
  std::string reason = fault->what + " at byte offset " + std::to_string(fault->offset);
  if (!strict) {
    check.warning = reason + ", kept as it is";
    return check;
  }
  if (encoding != Encoding::kUtf8 && !FindEncodingFault(article, Encoding::kUtf8, false)) {
    reason += kReadsAsUtf8;
  }
  check.refusal = reason;
  return check;
}

bool ShuffleArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                         std::optional<uint32_t> seed, std::string* result, std::string* error,
                         const ShuffleProgress& progress, ShuffleStats* stats,
                         std::string* warning) {
  ArticleCheck check;
  try {
    check = CheckArticleBytes(article, encoding, kind);
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
  if (check.refusal) {
    *error = *check.refusal;
    return false;
  }
  if (!ShuffleCheckedArticleBytes(article, encoding, kind, seed, result, error, progress, stats)) {
    return false;
  }
  if (warning) *warning = std::move(check.warning);
  return true;
}

bool ShuffleCheckedArticleBytes(std::string_view article, const Encoding& encoding,
                                ShuffleKind kind, std::optional<uint32_t> seed, std::string* result,
                                std::string* error, const ShuffleProgress& progress,
                                ShuffleStats* stats) {
  try {
    // The mark belongs to the file, not to any paragraph, so it is set aside while they move.
    std::string_view mark = ByteOrderMark(article, encoding);
    std::string_view body = article.substr(mark.size());
    Encoding working = WorkingEncoding(encoding, kind);
    std::optional<std::string> back;
    if (working == encoding) {
      back = Shuffle(body, kind, seed, progress, stats);
    } else if (std::optional<std::string> converted = ConvertText(body, encoding, working)) {
      back = ConvertText(Shuffle(*converted, kind, seed, progress, stats), working, encoding);
    }
    if (!back) {
      *error = "the article did not convert through " + std::string(working.name);
      return false;
    }
    back->insert(0, mark);
    *result = std::move(*back);
    return true;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
}

bool ExplainArticleBytes(std::string_view article, const Encoding& encoding,
                         std::optional<uint32_t> seed, std::string* report, std::string* error) {
  try {
    if (std::optional<std::string> refusal =
            CheckArticleBytes(article, encoding, ShuffleKind::kArticle).refusal) {
      *error = *refusal;
      return false;
    }
    const uint32_t drawn = seed ? *seed : static_cast<uint32_t>(SeedFromSystem());
    std::string text(article);
    if (WorkingEncoding(encoding, ShuffleKind::kArticle) != encoding) {
      std::optional<std::string> converted = ConvertText(
          article.substr(ByteOrderMark(article, encoding).size()), encoding, Encoding::kUtf8);
      if (!converted) {
        *error = "the article did not convert through UTF-8";
        return false;
      }
      text = std::move(*converted);
    }
    *report = "seed: " + std::to_string(drawn) + "\n" + ExplainArticle(text, drawn);
    return true;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
    return false;
  }
}

bool ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, std::string* bytes,
                     std::string* error) {
  try {
    std::string article;
    // A regular file is read into room for its size and one byte more, which shows the end;
    // anything else, or a file that grows, gets room by doubling, never past one byte over the
    // limit, which is enough to tell that the input is too large.
    size_t room = size_t{1} << 16;
    const size_t most_room = max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      if (static_cast<uint64_t>(info.st_size) > max_bytes) return SizeError(name, max_bytes, error);
      room = static_cast<size_t>(info.st_size) + 1;
    }
    for (size_t used = 0;;) {
      if (used == article.size()) {
        article.resize(std::min(std::max(used * 2, used + room), most_room));
      }
      ssize_t got = read(fd, article.data() + used, article.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *error = name + ": " + strerror(errno);
        return false;
      }
      used += static_cast<size_t>(got);
      if (used > max_bytes) return SizeError(name, max_bytes, error);
      if (got == 0) {
        article.resize(used);
        break;
      }
    }
    *bytes = std::move(article);
    return true;
  } catch (const std::bad_alloc&) {
    *error = name + ": out of memory";
    return false;
  }
}

bool ReadArticleFile(const std::string& path, size_t max_bytes, std::string* bytes,
                     std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  bool read = ReadArticleFrom(fd, path, max_bytes, bytes, error);
  close(fd);
  return read;
}
