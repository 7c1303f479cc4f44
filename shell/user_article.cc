// Reading the user's article: the checks in the order the user is told of them, then the texts.
#include "shell/user_article.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "common/article_shuffle.h"
#include "common/read_file.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;

// Every failure the user may be told of, in Chinese: a system failure by its errno (`error`),
// any other by its kind (`error` 0). `words` says the system's reason where strerror would;
// `opening` ends the headline "无法打开“NAME”：" when the failure kept the file from opening
// (null: the system's words say it).
struct ChineseReason {
  StatusKind kind;
  int error;
  const char* words;
  const char* opening;
};
constexpr ChineseReason kChineseReasons[] = {
    {StatusKind::kNotFound, ENOENT, "没有那个文件或目录", "文件不存在。"},
    {StatusKind::kPermission, EACCES, "权限不够", "没有读取它的权限。"},
    {StatusKind::kPermission, EPERM, "不允许的操作", "没有读取它的权限。"},
    {StatusKind::kIsFolder, EISDIR, "这是一个文件夹", "这是一个文件夹，不是文件。"},
    {StatusKind::kSystem, ENOTDIR, "路径中的某一段不是文件夹", nullptr},
    {StatusKind::kNoSpace, ENOSPC, "磁盘已满", nullptr},
    {StatusKind::kNoSpace, EDQUOT, "超出磁盘配额", nullptr},
    {StatusKind::kSystem, EROFS, "文件系统是只读的", nullptr},
    {StatusKind::kSystem, EIO, "读写设备时出错", nullptr},
    {StatusKind::kSystem, ELOOP, "符号链接的层数过多", nullptr},
    {StatusKind::kSystem, ENAMETOOLONG, "文件名过长", nullptr},
    {StatusKind::kSystem, EMFILE, "打开的文件过多", nullptr},
    {StatusKind::kSystem, ENFILE, "打开的文件过多", nullptr},
    {StatusKind::kOutOfMemory, ENOMEM, "内存不足", nullptr},
    {StatusKind::kSystem, EFBIG, "文件过大", nullptr},
    {StatusKind::kSystem, EBUSY, "文件正被占用", nullptr},
    {StatusKind::kSystem, ETXTBSY, "文件正被占用", nullptr},
    {StatusKind::kSystem, EAGAIN, "资源暂时不可用", nullptr},
    {StatusKind::kSystem, EINVAL, "无效的参数", nullptr},
    {StatusKind::kSystem, ENXIO, "没有那个设备或地址", nullptr},
    {StatusKind::kTooLarge, 0, nullptr, "文件太大。"},
    {StatusKind::kNotText, 0, nullptr, "这不是网页文件。"},
    {StatusKind::kUnsupportedEncoding, 0, nullptr, "它的编码不受支持。"},
    {StatusKind::kOutOfMemory, 0, "内存不足", "内存不足。"},
};

// The table's row for `status`: by its errno when it has one, else by its kind; null for none.
const ChineseReason* ChineseReasonOf(const Status& status) {
  for (const ChineseReason& reason : kChineseReasons) {
    if (status.error_number() != 0 ? reason.error == status.error_number()
                                   : reason.error == 0 && reason.kind == status.kind()) {
      return &reason;
    }
  }
  return nullptr;
}

Status TooLarge(uint64_t bytes) {
  return {StatusKind::kTooLarge,
          "它有 " + std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB，本工具最多打开 " +
              std::to_string(kLargestArticleBytes / kMegabyte) + " MB 的文章。"};
}

// What a file that is not text looks like from its first bytes ("PNG 图片"); nullopt when it may
// be text. Zero bytes are a binary file's mark, except in UTF-16, whose characters hold them.
std::optional<std::string> NonTextKind(std::string_view bytes) {
  static constexpr struct {
    size_t at;
    std::string_view magic;
    const char* kind;
  } kMagic[] = {
      {0, "\x89PNG\r\n\x1A\n", "PNG 图片"},
      {0, "\xFF\xD8\xFF", "JPEG 图片"},
      {0, "GIF8", "GIF 图片"},
      {8, "WEBP", "WebP 图片"},
      {0, "%PDF-", "PDF 文档"},
      {0, "PK\x03\x04", "ZIP 压缩包或 Office 文档"},
      {0, "\x1F\x8B", "gzip 压缩文件"},
      {0, "7z\xBC\xAF\x27\x1C", "7z 压缩包"},
      {0, "Rar!\x1A\x07", "RAR 压缩包"},
      {0,
       "\x7F"
       "ELF",
       "程序文件"},
      {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "旧版 Office 文档"},
      {0, "ID3", "MP3 音频"},
      {0, "OggS", "Ogg 音频或视频"},
      {4, "ftyp", "MP4 视频或音频"},
  };
  for (const auto& m : kMagic) {
    if (bytes.size() >= m.at + m.magic.size() && bytes.substr(m.at, m.magic.size()) == m.magic) {
      return m.kind;
    }
  }
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (!utf16 && bytes.substr(0, 1024).find('\0') != std::string_view::npos) return "二进制文件";
  return std::nullopt;
}

// How the encoding was decided, in Chinese.
std::string DecidedBy(EncodingSource source) {
  const char* chinese = "";
  switch (source) {
    case EncodingSource::kNamed:
      return "";
    case EncodingSource::kByteOrderMark:
      chinese = "文件开头的字节顺序标记";
      break;
    case EncodingSource::kMetaCharset:
      chinese = "网页里的 <meta charset> 声明";
      break;
    case EncodingSource::kMetaHttpEquiv:
      chinese = "网页里的 <meta http-equiv> 声明";
      break;
    case EncodingSource::kValidUtf8:
      chinese = "内容是有效的 UTF-8";
      break;
    case EncodingSource::kValidUtf8UnderStaleMetaCharset:
      chinese = "网页的 <meta charset> 声明与内容不符，内容是有效的 UTF-8";
      break;
    case EncodingSource::kValidUtf8UnderStaleMetaHttpEquiv:
      chinese = "网页的 <meta http-equiv> 声明与内容不符，内容是有效的 UTF-8";
      break;
    case EncodingSource::kIso2022JpEscapes:
      chinese = "内容里有 ISO-2022-JP 的转义序列";
      break;
    case EncodingSource::kStatisticalGuess:
      chinese = "网页没有声明编码，内容也不是有效的 UTF-8，按统计推测";
      break;
    case EncodingSource::kBrowsersDefault:
      chinese = "网页没有声明编码，也无法推测，按浏览器默认的 windows-1252 读取";
      break;
  }
  return std::string("（编码的依据：") + chinese + "）";
}

// What the check found in text in `encoding`, in Chinese: the NUL character, or the first byte
// that is not valid there. Requires: check.offset.
std::string TextFault(const ArticleCheck& check, const Encoding& encoding) {
  const std::string offset = std::to_string(*check.offset);
  if (check.nul) return "第 " + offset + " 个字节处是空字符（NUL），文本里不应有它。";
  std::string text = "从第 " + offset + " 个字节起的内容不是有效的 " +
                     std::string(EncodingName(encoding)) + " 字符。";
  if (check.reads_as_utf8) text += "按 UTF-8 读它则是有效的。";
  return text;
}

// `article` with the encoding its bytes are in; fails when they are not text in an encoding the
// shuffle handles.
Status CheckArticle(UserArticle* article) {
  if (std::optional<std::string> kind = NonTextKind(article->bytes)) {
    return {StatusKind::kNotText,
            "它看起来是" + *kind + "，不是文本。本工具只能打开 HTML 网页或纯文本的文章。"};
  }
  DetectedEncoding detected;
  if (Status status = DetectEncoding(article->bytes, &detected); !status.ok()) {
    // The one refusal: a page that declares the "replacement" encoding.
    const std::optional<PrescanResult> declared = PrescanForCharset(article->bytes);
    const std::string label = declared ? "“" + declared->label + "”" : "";
    return status.Reworded("网页声明的字符集" + label + "是浏览器也不显示其内容的编码。");
  }
  article->encoding = detected.encoding;
  // The same check the shuffle makes, so that whatever opens also shuffles.
  const ArticleCheck check =
      CheckArticleBytes(article->bytes, article->encoding, ShuffleKind::kArticle, detected.valid);
  if (check.refused) {
    return RefusalOf(check).Reworded(TextFault(check, article->encoding) +
                                     DecidedBy(detected.source));
  }
  const std::string encoding_name(EncodingName(article->encoding));
  if (detected.source == EncodingSource::kValidUtf8UnderStaleMetaCharset ||
      detected.source == EncodingSource::kValidUtf8UnderStaleMetaHttpEquiv) {
    article->notice = "网页声明的字符集与内容不符，而内容是有效的 UTF-8，已按 UTF-8 读取。";
  }
  if (check.offset) {
    article->notice += std::string(article->notice.empty() ? "" : "\n") + "从第 " +
                       std::to_string(*check.offset) + " 个字节起有不是有效 " + encoding_name +
                       " 字符的内容，已原样保留。" + DecidedBy(detected.source);
  }
  return Status();
}

}  // namespace

Status LoadArticle(const std::string& path, UserArticle* article) {
  // Looked at first, to tell the user in their language what kind of trouble it is.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = fd < 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : errno;
    if (fd >= 0) close(fd);
    return Status::FromErrno(error, path);
  }
  if (S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) > kLargestArticleBytes) {
    close(fd);
    return TooLarge(info.st_size);
  }
  // The file looked at is the file read: the same descriptor, now blocking for the read.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  UserArticle opened;
  // Absolute, as the views' addresses and its folder are made from it.
  g_autofree char* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  opened.path = absolute;
  ArticleBytes bytes;
  const Status read = ReadArticleFrom(fd, path, kLargestArticleBytes, &bytes);
  close(fd);
  // A file that grows past the limit while it is read is as large as one that was.
  if (read.kind() == StatusKind::kTooLarge) return TooLarge(kLargestArticleBytes + 1);
  if (!read.ok()) return read;
  opened.bytes = bytes.view();  // the window keeps its article as a string
  bytes = ArticleBytes();
  const Status checked = CheckArticle(&opened);
  article->encoding = opened.encoding;
  if (checked.ok()) *article = std::move(opened);
  return checked;
}

Status PastedHtmlArticle(std::string bytes, UserArticle* article) {
  UserArticle pasted;
  pasted.bytes = std::move(bytes);
  if (pasted.bytes.size() > kLargestArticleBytes) return TooLarge(pasted.bytes.size());
  const Status checked = CheckArticle(&pasted);
  article->encoding = pasted.encoding;
  if (checked.ok()) *article = std::move(pasted);
  return checked;
}

Status PastedTextArticle(std::string_view text, UserArticle* article) {
  std::string html = ParagraphsOf(text);
  if (html.empty()) return {StatusKind::kEmpty, ""};
  return PastedHtmlArticle(std::move(html), article);
}

Problem OpeningProblem(const Status& status, const std::string& name, const Encoding& encoding) {
  const std::string cannot_open = "无法打开“" + name + "”：";
  const ChineseReason* reason = ChineseReasonOf(status);
  std::string headline;
  if (status.kind() == StatusKind::kInvalidText) {
    headline = cannot_open + "它不是有效的 " + std::string(EncodingName(encoding)) + " 文本。";
  } else if (status.kind() == StatusKind::kEmpty) {
    headline = "剪贴板里没有可以打乱的文字。";
  } else if (reason && reason->opening) {
    headline = cannot_open + reason->opening;
  } else {
    headline = cannot_open + "系统报告：" + ReasonInChinese(status) + "。";
  }
  return {headline, DetailInChinese(status)};
}

std::string ParagraphsOf(std::string_view text) {
  std::string html;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    g_autofree char* escaped = g_markup_escape_text(line.data(), line.size());
    html += "<p>" + std::string(escaped) + "</p>\n";
  }
  return html;
}

std::string SystemReason(int error) {
  for (const ChineseReason& reason : kChineseReasons) {
    if (reason.error == error && error != 0) return reason.words;
  }
  return "系统错误代码 " + std::to_string(error);
}

std::string ReasonInChinese(const Status& status) {
  if (status.error_number() != 0) return SystemReason(status.error_number());
  const ChineseReason* reason = ChineseReasonOf(status);
  return reason && reason->words ? reason->words : status.reason();
}

std::string DetailInChinese(const Status& status) {
  std::string detail = status.subject().empty() ? "" : status.subject() + ": ";
  detail += ReasonInChinese(status);
  if (status.left_as_it_was()) detail += "；原来的文件保持不变";
  return detail;
}

std::string DisplayName(const std::string& path) {
  g_autofree char* name = g_filename_display_basename(path.c_str());
  return name;
}
