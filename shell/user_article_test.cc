// The user's article read with no window: the problem each file that cannot open gets, the bytes
// and encoding of those that open, and pasted HTML and text.
#include "shell/user_article.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/test_files.h"
#include "common/test_status.h"

namespace fs = std::filesystem;

namespace {

// A page of exactly `size` bytes: a paragraph padded with 'a's.
std::string PageOfSize(size_t size) {
  std::string page = "<p>x</p>";
  page.resize(size, 'a');
  return page;
}

TEST(LoadArticle, EachFileThatCannotOpenGetsItsReasonNamingIt) {
  TempFolder folder("user_article_test_");
  struct Case {
    std::string name;      // the file's name, under the test's folder
    std::string bytes;     // written to the file when not empty
    const char* headline;  // a phrase the headline must hold
    const char* detail;    // a phrase the details must hold
  } cases[] = {
      {"missing.html", "", "：文件不存在。", "missing.html"},
      {"a-folder", "", "：这是一个文件夹，不是文件。", "a-folder"},
      {"not-a-folder.html/inside.html", "", "：系统报告：", "inside.html"},
      {"too-large.html", "", "：文件太大。", "它有 17 MB，本工具最多打开 16 MB 的文章。"},
      {"invalid-utf16.html", std::string("\xFF\xFE<\0\x00\xD8p\0", 8),
       "：它不是有效的 UTF-16LE 文本。",
       "从第 4 个字节起的内容不是有效的 UTF-16LE 字符。（编码的依据：文件开头的字节顺序标记）"},
      {"iso-2022-kr.html", "<meta charset=\"iso-2022-kr\"><p>x</p>", "：它的编码不受支持。",
       "网页声明的字符集“iso-2022-kr”是浏览器也不显示其内容的编码。"},
      // A NUL past the first kilobyte is a fault of the text; nearer the start, a binary file's
      // mark.
      {"nul.html", "<p>" + std::string(1100, 'a') + std::string("\0b</p>", 5),
       "：它不是有效的 UTF-8 文本。", "第 1103 个字节处是空字符（NUL），文本里不应有它。"},
      // In UTF-16 a NUL is a zero code unit, not any zero byte.
      {"nul-utf16.html", std::string("\xFF\xFE<\0p\0>\0\0\0", 10), "：它不是有效的 UTF-16LE 文本。",
       "第 8 个字节处是空字符（NUL），文本里不应有它。（编码的依据：文件开头的字节顺序标记）"},
      // Files that are not text are told as such, by their first bytes.
      {"picture.html", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "：这不是网页文件。",
       "它看起来是PNG 图片，不是文本。"},
      {"paper.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "：这不是网页文件。", "PDF 文档"},
      {"archive.html", std::string("PK\x03\x04\x14\0\0\0", 8), "：这不是网页文件。", "ZIP"},
      {"binary.dat", std::string("<p>a\0b</p>", 10), "：这不是网页文件。", "二进制文件"},
      // A read that fails after the open keeps the system's reason: /proc/self/mem reads EIO.
      {"mem.html", "", "：系统报告：读写设备时出错。", "mem.html: 读写设备时出错"},
      // A name that is not UTF-8 is shown readably, its stray byte replaced.
      {std::string(1, '\xFF') + "name.html", "", "无法打开“\xEF\xBF\xBDname.html”：文件不存在。",
       ""},
  };
  WriteFile(folder / "not-a-folder.html", "<p>x</p>");
  fs::create_directory(folder / "a-folder");
  WriteFile(folder / "too-large.html", "<p>x</p>");
  fs::resize_file(folder / "too-large.html", kLargestArticleBytes + 1);
  fs::create_symlink("/proc/self/mem", folder / "mem.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) WriteFile(folder / c.name, c.bytes);
    UserArticle article;
    const Status status = LoadArticle(folder / c.name, &article);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(article.bytes.empty());  // untouched
    const Problem problem = OpeningProblem(status, DisplayName(folder / c.name), article.encoding);
    EXPECT_NE(problem.summary.find(c.headline), std::string::npos) << problem.summary;
    const std::string shown_name = DisplayName(folder / c.name);
    EXPECT_TRUE(problem.summary.starts_with("无法打开“" + shown_name + "”")) << problem.summary;
    EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
  }
}

TEST(LoadArticle, GivesTheBytesAsTheyAreInTheirEncoding) {
  TempFolder folder("user_article_test_");
  const struct {
    const char* name;
    std::string bytes;
    std::string_view encoding;
    std::string notice = "";
  } cases[] = {
      {"utf8.html", "<p>一</p>\n<p>二</p>\n", "UTF-8"},
      {"gbk-declared.html", "<meta charset=gbk><p>\xD2\xBB</p>", "GBK"},
      {"gbk-undeclared.html", "<p>\xD2\xBB\xB8\xF6\xD6\xD0\xB9\xFA</p><p>\xB6\xFE</p>", "gb18030"},
      {"big5.html", "<meta charset=big5><p>\xA4\x40</p>", "Big5"},
      {"shift-jis.html", "<meta charset=\"shift_jis\"><p>\x93\xFA\x96\x7B</p>", "Shift_JIS"},
      {"largest.html", PageOfSize(kLargestArticleBytes), "UTF-8"},
      // UTF-16 holds zero bytes in nearly every character; they are not NULs.
      {"utf16le.html", std::string("\xFF\xFE<\0p\0>\0\0N<\0/\0p\0>\0", 18), "UTF-16LE"},
      {"utf16be.html", std::string("\xFE\xFF\0<\0p\0>N\0\0<\0/\0p\0>", 18), "UTF-16BE"},
      {"stray-utf8.html", "<meta charset=\"utf-8\"><p>\xC3\x28</p>", "UTF-8",
       "从第 25 个字节起有不是有效 UTF-8 字符的内容，已原样保留。（编码的依据：网页里的 <meta "
       "charset> 声明）"},
      {"stale.html", "<meta charset=gb2312><p>\xE4\xB8\xAD</p>", "UTF-8",
       "网页声明的字符集与内容不符，而内容是有效的 UTF-8，已按 UTF-8 读取。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder / c.name, c.bytes);
    UserArticle article;
    const Status status = LoadArticle(folder / c.name, &article);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(article.path, folder / c.name);
    EXPECT_TRUE(article.bytes == c.bytes);
    EXPECT_EQ(article.encoding.name, c.encoding);
    EXPECT_EQ(article.notice, c.notice);
  }
}

TEST(LoadArticle, NamesAFileGivenFromTheWorkingFolderByItsAbsolutePath) {
  TempFolder folder("user_article_test_");
  WriteFile(folder / "here.html", "<p>x</p>");
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  UserArticle article;
  const Status status = LoadArticle("./here.html", &article);
  fs::current_path(before);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(article.path, (fs::canonical(folder.path()) / "here.html").string());
}

// The details come from the status's parts: its subject, its errno or kind in Chinese, and
// whether the file was left as it was; never from its English words.
TEST(DetailInChinese, SaysTheSubjectAndTheReasonInChinese) {
  const std::pair<Status, std::string> cases[] = {
      {Status::FromErrno(ENOENT), "没有那个文件或目录"},
      {Status::FromErrno(EACCES, "/a/b.html"), "/a/b.html: 权限不够"},
      {Status::FromErrno(ENOSPC).LeftAsItWas(), "磁盘已满；原来的文件保持不变"},
      {Status::FromErrno(EROFS, "x").LeftAsItWas(), "x: 文件系统是只读的；原来的文件保持不变"},
      // Reworded English keeps the errno, and the errno decides.
      {Status::FromErrno(EIO).Reworded("no system words here"), "读写设备时出错"},
      {Status(StatusKind::kOutOfMemory, "big.html", "out of memory"), "big.html: 内存不足"},
      {Status(StatusKind::kNotText, "它看起来是PNG 图片"), "它看起来是PNG 图片"},
  };
  for (const auto& [status, chinese] : cases) EXPECT_EQ(DetailInChinese(status), chinese);
  EXPECT_EQ(SystemReason(9999), "系统错误代码 9999");
}

TEST(ParagraphsOf, MakesEachLineWithTextAParagraph) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\n \n\t\n\r\n", ""},
      {"one", "<p>one</p>\n"},
      {"第一行\r\n\n  第二行 <b>&\n", "<p>第一行</p>\n<p>  第二行 &lt;b&gt;&amp;</p>\n"},
      {"a\n\nb\r\nc", "<p>a</p>\n<p>b</p>\n<p>c</p>\n"},
      {"'quoted' \"too\"", "<p>&apos;quoted&apos; &quot;too&quot;</p>\n"},
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(ParagraphsOf(text), html) << text;
}

TEST(PastedArticle, IsCheckedAsAFileIsAndNamedTheClipboard) {
  UserArticle article;
  Status status = PastedHtmlArticle("<p>甲</p><p>乙</p>", &article);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(article.bytes, "<p>甲</p><p>乙</p>");
  EXPECT_EQ(article.encoding, Encoding::kUtf8);
  EXPECT_TRUE(article.path.empty());

  status = PastedTextArticle("甲\n\n乙 & 丙\n", &article);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(article.bytes, "<p>甲</p>\n<p>乙 &amp; 丙</p>\n");

  EXPECT_EQ(FailureOf(PastedHtmlArticle(PageOfSize(kLargestArticleBytes), &article)), std::nullopt);

  const std::string large = PageOfSize(kLargestArticleBytes + 1);
  const struct {
    const char* what;
    std::string pasted;
    bool as_html;
    const char* summary;
  } refused[] = {
      {"too large", large, true, "无法打开“剪贴板”：文件太大。"},
      {"text too large", large, false, "无法打开“剪贴板”：文件太大。"},
      {"not valid in its encoding", std::string("\xFE\xFF\xD8\x00\x00p", 6), true,
       "无法打开“剪贴板”：它不是有效的 UTF-16BE 文本。"},
      {"blank text", " \n\t\n", false, "剪贴板里没有可以打乱的文字。"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    UserArticle refused_article;
    status = c.as_html ? PastedHtmlArticle(c.pasted, &refused_article)
                       : PastedTextArticle(c.pasted, &refused_article);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(refused_article.bytes.empty());
    EXPECT_EQ(OpeningProblem(status, kClipboardName, refused_article.encoding).summary, c.summary);
  }
}

}  // namespace
