#include "common/article_shuffle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

Status SizeError(const std::string& name, size_t max_bytes) {
  return {StatusKind::kTooLarge,
          name + ": larger than the size limit of " + std::to_string(max_bytes) + " bytes"};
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

ArticleCheck CheckArticleBytes(std::string_view article, const Encoding& encoding,
                               ShuffleKind kind) {
  const bool as_bytes = WorkingEncoding(encoding, kind) == encoding;
  const bool strict = kind == ShuffleKind::kClassic || !as_bytes;
  std::optional<EncodingFault> fault =
      FindEncodingFault(article, encoding, kind == ShuffleKind::kClassic);
  ArticleCheck check;
  size_t nul = FindNul(article, encoding);
  if (nul != std::string_view::npos && (!strict || !fault || nul < fault->offset)) {
    check.refusal = {StatusKind::kInvalidText,
                     "NUL character at byte offset " + std::to_string(nul)};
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
  check.refusal = {StatusKind::kInvalidText, reason};
  return check;
}

Status ShuffleArticleBytes(std::string_view article, const Encoding& encoding, ShuffleKind kind,
                           std::optional<uint32_t> seed, std::string* result,
                           const ShuffleProgress& progress, ShuffleStats* stats,
                           std::string* warning) {
  ArticleCheck check;
  Status checked = OutOfMemoryAsStatus([&] {
    check = CheckArticleBytes(article, encoding, kind);
    return check.refusal;
  });
  if (!checked.ok()) return checked;
  Status shuffled =
      ShuffleCheckedArticleBytes(article, encoding, kind, seed, result, progress, stats);
  if (shuffled.ok() && warning) *warning = std::move(check.warning);
  return shuffled;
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
      back = Shuffle(body, kind, seed, progress, stats);
    } else if (std::optional<std::string> converted = ConvertText(body, encoding, working)) {
      back = ConvertText(Shuffle(*converted, kind, seed, progress, stats), working, encoding);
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
    Status refusal = CheckArticleBytes(article, encoding, ShuffleKind::kArticle).refusal;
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

Status ReadArticleFrom(int fd, const std::string& name, size_t max_bytes, std::string* bytes) {
  Status status = OutOfMemoryAsStatus([&] {
    std::string article;
    // A regular file is read into room for its size and one byte more, which shows the end;
    // anything else, or a file that grows, gets room by doubling, never past one byte over the
    // limit, which is enough to tell that the input is too large.
    size_t room = size_t{1} << 16;
    const size_t most_room = max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      if (static_cast<uint64_t>(info.st_size) > max_bytes) return SizeError(name, max_bytes);
      room = static_cast<size_t>(info.st_size) + 1;
    }
    for (size_t used = 0;;) {
      if (used == article.size()) {
        article.resize(std::min(std::max(used * 2, used + room), most_room));
      }
      ssize_t got = read(fd, article.data() + used, article.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Status::FromErrno(errno, name);
      used += static_cast<size_t>(got);
      if (used > max_bytes) return SizeError(name, max_bytes);
      if (got == 0) {
        article.resize(used);
        break;
      }
    }
    *bytes = std::move(article);
    return Status();
  });
  if (status.kind() == StatusKind::kOutOfMemory && status.error_number() == 0) {
    return status.Reworded(name + ": " + status.message());
  }
  return status;
}

Status ReadArticleFile(const std::string& path, size_t max_bytes, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, path);
  Status read = ReadArticleFrom(fd, path, max_bytes, bytes);
  close(fd);
  return read;
}
