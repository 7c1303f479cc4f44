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

namespace {

constexpr size_t kMegabyte = 1 << 20;

// Why a file cannot be opened for reading, in Chinese: after "无法打开“NAME”：".
std::string UnreadableReason(int error) {
  switch (error) {
    case ENOENT:
      return "文件不存在。";
    case EACCES:
    case EPERM:
      return "没有读取它的权限。";
    case EISDIR:
      return "这是一个文件夹，不是文件。";
    default:
      return "系统报告：" + SystemReason(error) + "。";
  }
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

// How the encoding was decided, in Chinese, keyed by DetectEncoding's own words for it.
std::string DecidedBy(const std::string& how) {
  static constexpr std::pair<std::string_view, const char*> kHow[] = {
      {"byte-order mark", "文件开头的字节顺序标记"},
      {"<meta charset>", "网页里的 <meta charset> 声明"},
      {"<meta http-equiv>", "网页里的 <meta http-equiv> 声明"},
      {"valid UTF-8", "内容是有效的 UTF-8"},
      {"valid UTF-8 under a stale <meta charset>",
       "网页的 <meta charset> 声明与内容不符，内容是有效的 UTF-8"},
      {"valid UTF-8 under a stale <meta http-equiv>",
       "网页的 <meta http-equiv> 声明与内容不符，内容是有效的 UTF-8"},
      {"ISO-2022-JP escapes", "内容里有 ISO-2022-JP 的转义序列"},
      {"a statistical guess", "网页没有声明编码，内容也不是有效的 UTF-8，按统计推测"},
      {"no guess, the browsers' default",
       "网页没有声明编码，也无法推测，按浏览器默认的 windows-1252 读取"},
  };
  for (const auto& [words, chinese] : kHow) {
    if (how == words) return std::string("（编码的依据：") + chinese + "）";
  }
  return "";
}

// Where `bytes` stop being text in `encoding`, in Chinese: the first NUL character (a zero code
// unit in UTF-16) or the first byte that is not valid there, whichever comes first.
std::string TextFault(std::string_view bytes, Encoding encoding) {
  size_t nul = std::string_view::npos;
  if (IsUtf16(encoding)) {
    for (size_t i = 0; i + 1 < bytes.size() && nul == std::string_view::npos; i += 2) {
      if (bytes[i] == 0 && bytes[i + 1] == 0) nul = i;
    }
  } else {
    nul = bytes.find('\0');
  }
  const std::optional<EncodingFault> fault = FindEncodingFault(bytes, encoding, false);
  const std::string name(EncodingName(encoding));
  if (nul != std::string_view::npos && (!fault || nul < fault->offset)) {
    return "第 " + std::to_string(nul) + " 个字节处是空字符（NUL），文本里不应有它。";
  }
  if (!fault) return "内容不是有效的 " + name + " 文本。";
  std::string text =
      "从第 " + std::to_string(fault->offset) + " 个字节起的内容不是有效的 " + name + " 字符。";
  if (encoding != Encoding::kUtf8 && !FindEncodingFault(bytes, Encoding::kUtf8, false)) {
    text += "按 UTF-8 读它则是有效的。";
  }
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
    // The one refusal: a page that declares the "replacement" encoding, named in quotes.
    const std::string& error = status.message();
    const size_t open = error.find('\'');
    const size_t close = open == std::string::npos ? open : error.find('\'', open + 1);
    const std::string label =
        close == std::string::npos ? "" : "“" + error.substr(open + 1, close - open - 1) + "”";
    return status.Reworded("网页声明的字符集" + label + "是浏览器也不显示其内容的编码。");
  }
  article->encoding = detected.encoding;
  // The same check the shuffle makes, so that whatever opens also shuffles.
  const ArticleCheck check =
      CheckArticleBytes(article->bytes, article->encoding, ShuffleKind::kArticle);
  if (!check.refusal.ok()) {
    return check.refusal.Reworded(TextFault(article->bytes, article->encoding) +
                                  DecidedBy(detected.how));
  }
  const std::string encoding_name(EncodingName(article->encoding));
  if (!detected.note.empty()) {
    article->notice = "网页声明的字符集与内容不符，而内容是有效的 UTF-8，已按 UTF-8 读取。";
  }
  if (!check.warning.empty()) {
    const size_t offset = FindEncodingFault(article->bytes, article->encoding, false)->offset;
    article->notice += std::string(article->notice.empty() ? "" : "\n") + "从第 " +
                       std::to_string(offset) + " 个字节起有不是有效 " + encoding_name +
                       " 字符的内容，已原样保留。" + DecidedBy(detected.how);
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
    return Status::FromErrno(error).Reworded(path);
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
  const Status read = ReadArticleFrom(fd, path, kLargestArticleBytes, &opened.bytes);
  close(fd);
  if (!read.ok()) return {StatusKind::kIoError, SystemWordsInChinese(read.message())};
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
  std::string headline;
  // The system's failures come from opening the file; its errno says why.
  if (status.error_number() != 0) {
    return {cannot_open + UnreadableReason(status.error_number()), status.message()};
  }
  switch (status.kind()) {
    case StatusKind::kOk:
      break;
    case StatusKind::kTooLarge:
      headline = cannot_open + "文件太大。";
      break;
    case StatusKind::kNotText:
      headline = cannot_open + "这不是网页文件。";
      break;
    case StatusKind::kUnsupportedEncoding:
      headline = cannot_open + "它的编码不受支持。";
      break;
    case StatusKind::kInvalidText:
      headline = cannot_open + "它不是有效的 " + std::string(EncodingName(encoding)) + " 文本。";
      break;
    case StatusKind::kEmpty:
      headline = "剪贴板里没有可以打乱的文字。";
      break;
    default:  // the read broke off
      headline = "无法读取“" + name + "”。";
      break;
  }
  return {headline, status.message()};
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
  switch (error) {
    case ENOENT:
      return "没有那个文件或目录";
    case EACCES:
      return "权限不够";
    case EPERM:
      return "不允许的操作";
    case EISDIR:
      return "这是一个文件夹";
    case ENOTDIR:
      return "路径中的某一段不是文件夹";
    case ENOSPC:
      return "磁盘已满";
    case EDQUOT:
      return "超出磁盘配额";
    case EROFS:
      return "文件系统是只读的";
    case EIO:
      return "读写设备时出错";
    case ELOOP:
      return "符号链接的层数过多";
    case ENAMETOOLONG:
      return "文件名过长";
    case EMFILE:
    case ENFILE:
      return "打开的文件过多";
    case ENOMEM:
      return "内存不足";
    case EFBIG:
      return "文件过大";
    case EBUSY:
    case ETXTBSY:
      return "文件正被占用";
    case EAGAIN:
      return "资源暂时不可用";
    case EINVAL:
      return "无效的参数";
    case ENXIO:
      return "没有那个设备或地址";
    default:
      return "系统错误代码 " + std::to_string(error);
  }
}

std::string SystemWordsInChinese(std::string_view words) {
  std::string chinese(words);
  for (int error = 1; error < 134; ++error) {
    const std::string_view system = g_strerror(error);
    const size_t at = chinese.find(system);
    if (at != std::string::npos) {
      chinese.replace(at, system.size(), SystemReason(error));
      break;
    }
  }
  constexpr std::string_view kLeftAsItWas = "; it is left as it was";
  if (const size_t at = chinese.find(kLeftAsItWas); at != std::string::npos) {
    chinese.replace(at, kLeftAsItWas.size(), "；原来的文件保持不变");
  }
  return chinese;
}

std::string DisplayName(const std::string& path) {
  g_autofree char* name = g_filename_display_basename(path.c_str());
  return name;
}
