// The user's own article, read and checked before the window takes it: from a file at a path, or
// from what was pasted (HTML as it is, plain text made into paragraphs). The result is either the
// article's bytes with the encoding they are in, or a status whose message is the details in
// Chinese; OpeningProblem turns it into what the user is shown. Knows nothing of the window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/encoding.h"
#include "common/status.h"

// The largest article opened, from a file or pasted.
inline constexpr size_t kLargestArticleBytes = 16 << 20;

// An opened article: its bytes as they came, their encoding, its file's absolute path (empty when
// pasted), and what the user should hear of how it was read (a stale declaration set aside, a
// statistical guess, bytes not valid in the encoding kept as they are), a line each; empty when
// nothing. Its bytes passed CheckArticleBytes for ShuffleKind::kArticle when it was opened.
struct UserArticle {
  std::string path;
  std::string bytes;
  Encoding encoding = Encoding::kUtf8;
  std::string notice;
};

// What pasted articles are called in messages.
inline constexpr char kClipboardName[] = "剪贴板";

// Why something the user asked for did not happen: a headline and the details beneath it.
struct Problem {
  std::string summary;
  std::string detail;
};

// The article at `path`, read and checked into `article`. Fails when it cannot be opened: kinds of
// the system's failures to open or read it (its errno kept, `path` the subject), kTooLarge past
// kLargestArticleBytes, kOutOfMemory, kNotText, kUnsupportedEncoding or kInvalidText;
// `article->encoding` then holds the encoding decided, when one was.
Status LoadArticle(const std::string& path, UserArticle* article);

// Pasted HTML as the article, checked as a file's bytes are.
Status PastedHtmlArticle(std::string bytes, UserArticle* article);

// Pasted plain text as the article, made into paragraphs by ParagraphsOf; kEmpty when no line
// holds more than spaces.
Status PastedTextArticle(std::string_view text, UserArticle* article);

// What the user is shown when the article called `name` could not be opened: the headline that
// the status's errno or kind gives (naming `encoding`, the one decided, for kInvalidText), and
// DetailInChinese beneath. The one place where a kind becomes a headline.
Problem OpeningProblem(const Status& status, const std::string& name, const Encoding& encoding);

// Plain text as HTML: each line that holds more than spaces and tabs becomes a <p> of its own,
// markup escaped, a trailing CR dropped; empty when no line does.
std::string ParagraphsOf(std::string_view text);

// What the system's `error` (an errno value) means, in Chinese, without a final full stop.
std::string SystemReason(int error);

// Why `status` failed, in Chinese, without a final full stop: SystemReason of its errno, else
// the words its kind has in the window's one table of reasons, else its own reason (which the
// window's own statuses give in Chinese).
std::string ReasonInChinese(const Status& status);

// The details of a failure for the user: "subject: " (when it has one), ReasonInChinese, and
// "；原来的文件保持不变" when the failure left the file as it was.
std::string DetailInChinese(const Status& status);

// The file's name as a person reads it, whatever bytes it is made of.
std::string DisplayName(const std::string& path);
