#include "common/article_shuffle.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/layout_shuffle.h"
#include "common/test_arrangement.h"
#include "common/test_files.h"
#include "common/test_status.h"
#include "text/paragraph_shuffler.h"
#include "text/random_source.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Joined(const std::vector<std::string>& units, std::string_view separator) {
  std::string joined;
  for (const std::string& unit : units) {
    joined += (joined.empty() ? "" : std::string(separator)) + unit;
  }
  return joined;
}

// The article shuffled, which must pass the check whole: no byte carried as not valid.
std::string Shuffled(std::string_view article, Encoding encoding, ShuffleKind kind, uint32_t seed) {
  std::string result;
  ArticleCheck check;
  Status status = ShuffleArticleBytes(article, encoding, kind, seed, &result, {}, nullptr, &check);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(check.offset, std::nullopt);
  return result;
}

std::string Utf16(std::string_view utf8, Encoding encoding) {
  return ConvertText(utf8, Encoding::kUtf8, encoding).value();
}

// Each article is its units joined by line breaks; every unit must come back whole and, over a
// run of seeds, each must reach the front, which shows it was cut out and moved.
TEST(ShuffleArticleBytes, ClassicRearrangesWholeUnitsInEveryEncoding) {
  struct Case {
    const char* name;
    Encoding encoding;
    std::vector<std::string> units;
  };
  const Case cases[] = {
      {"GBK", Encoding::kGbk, {"\xB1\xEA\xCC\xE2", "<p>\xD6\xD0</p>", "<DIV>\xCE\xC4 x</DIV>"}},
      // 序 is three bytes in UTF-8; read as double-byte text, the '<' after it would pass for a
      // trail byte and the paragraph behind it could not be cut out.
      {"UTF-8 outside GBK",
       Encoding::kUtf8,
       {"序", "<p>\xF0\xA0\x80\x80 and \xF0\x9F\x90\x89</p>", "<div class=x>龍é€</div>",
        "<P>末\xF0\x9F\x99\x82</P>"}},
      {"GB18030 four-byte characters",
       Encoding::kGb18030,
       {"\x95\x32\x82\x36", "<p>\x81\x30\x81\x30</p>", "<DIV>\xAA\xA1\x84\x31\xA4\x39</DIV>"}},
      // Big5 trail bytes include ASCII letters: 0xA4 0x70 is one character, not a 'p'.
      {"Big5", Encoding::kBig5, {"\xA4\x70\xA4\x40", "<p>\xA4\xA4</p>", "<div>\xA4\xE5</div>"}},
      // A Big5 symbol (A2 44) and HKSCS characters outside plain Big5 (87 40, 88 62 88 64).
      {"Big5-HKSCS",
       Encoding::kBig5,
       {"\xA2\x44", "<p>\x87\x40 x</p>", "<div>\x88\x62\x88\x64\xA2\x44</div>"}},
      // Text not made of pairs goes through gb18030 and back.
      {"windows-1252", Encoding::kWindows1252, {"\x93q\x94", "<p>\xE9</p>", "<div>\x80</div>"}},
      {"Shift_JIS (half-width katakana are single bytes)",
       *EncodingNamed("shift_jis"),
       {"\xB1", "<p>\x93\xFA\xB1</p>", "<div>\x96\x7B</div>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string article = Joined(c.units, "\r\n");
    std::set<std::string> fronts;
    for (uint32_t seed = 0; seed < 40; ++seed) {
      std::string result = Shuffled(article, c.encoding, ShuffleKind::kClassic, seed);
      ASSERT_TRUE(IsArrangementOf(result, c.units)) << "seed " << seed;
      for (const std::string& unit : c.units) {
        if (result.starts_with(unit)) fronts.insert(unit);
      }
    }
    EXPECT_EQ(fronts.size(), c.units.size());
  }
}

// The classic shuffle of double-byte text is the window's shuffle, with the clock pinned to the
// seed and a fresh reseed counter, whatever ran before on this thread.
TEST(ShuffleArticleBytes, ClassicWithSeedIsTheWindowsShuffle) {
  std::string article = "<p>\xD6\xD0</p>\r\n<div>\xCE\xC4</div>\n<p>b</p><div>c</div>tail";
  SetReseedCounter(12345);
  std::string result = Shuffled(article, Encoding::kGbk, ShuffleKind::kClassic, 1000);
  PinClock(1000);
  SetReseedCounter(0);
  EXPECT_EQ(result, ClassicShuffle(article));
  PinClock(std::nullopt);
}

// The layout-keeping shuffle works on GBK, GB18030, Big5 and UTF-8 bytes as they are, and on
// UTF-16 through UTF-8: the result is byte for byte that, converted back, with the mark in front.
TEST(ShuffleArticleBytes, KeepLayoutGivesTheSameBytesInEveryEncoding) {
  const std::string utf8 =
      "<html><body>\n<p>一 one</p>\n<p>二 "
      "\xF0\x9F\x90\x89</p>\n<p>三</p>\n<p>四</p>\n</body></html>\n";
  for (uint32_t seed : {1u, 2u, 77u}) {
    SCOPED_TRACE(seed);
    for (Encoding encoding :
         {Encoding::kUtf8, Encoding::kGb18030, Encoding::kBig5, Encoding::kGbk}) {
      std::string article = encoding == Encoding::kUtf8 || encoding == Encoding::kGb18030
                                ? ConvertText(utf8, Encoding::kUtf8, encoding).value()
                            : encoding == Encoding::kBig5
                                ? "<p>\xA4\x40\xA2\x44</p>\n<p>\xA4\x70\x87\x40</p><p>x</p>"
                                : "<p>\xD6\xD0</p>\n<p>\xCE\xC4</p><p>x</p>";
      EXPECT_EQ(Shuffled(article, encoding, ShuffleKind::kKeepLayout, seed),
                ShuffleKeepingLayout(article, seed))
          << EncodingName(encoding);
    }
    std::string expected_utf8 = ShuffleKeepingLayout(utf8, seed);
    for (Encoding encoding : {Encoding::kUtf16Le, Encoding::kUtf16Be}) {
      std::string mark = encoding == Encoding::kUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
      EXPECT_EQ(Shuffled(mark + Utf16(utf8, encoding), encoding, ShuffleKind::kKeepLayout, seed),
                mark + Utf16(expected_utf8, encoding))
          << EncodingName(encoding);
      EXPECT_EQ(Shuffled(Utf16(utf8, encoding), encoding, ShuffleKind::kKeepLayout, seed),
                Utf16(expected_utf8, encoding))
          << EncodingName(encoding) << " without a mark";
    }
  }
}

// An article checked once shuffles as ShuffleArticleBytes shuffles it, mark and encoding kept; the
// check is all the unchecked entry leaves out.
TEST(ShuffleCheckedArticleBytes, GivesWhatTheCheckedShuffleGives) {
  const std::string utf8 = "<p>一 one</p>\n<p>二</p>\n<div>三</div>\n<div>四</div>\n";
  for (ShuffleKind kind : {ShuffleKind::kKeepLayout, ShuffleKind::kClassic}) {
    for (Encoding encoding : {Encoding::kUtf8, Encoding::kGbk, Encoding::kUtf16Le}) {
      const std::string mark = encoding == Encoding::kUtf16Le ? "\xFF\xFE" : "";
      const std::string article = mark + ConvertText(utf8, Encoding::kUtf8, encoding).value();
      ASSERT_FALSE(CheckArticleBytes(article, encoding, kind).refused);
      std::string checked, unchecked;
      EXPECT_TRUE(ShuffleCheckedArticleBytes(article, encoding, kind, 5, &unchecked).ok());
      EXPECT_TRUE(ShuffleArticleBytes(article, encoding, kind, 5, &checked).ok());
      EXPECT_EQ(unchecked, checked) << EncodingName(encoding);
      EXPECT_NE(unchecked, article) << EncodingName(encoding);
    }
  }
}

// The stats count the paragraphs found and those that now stand elsewhere, in any encoding.
TEST(ShuffleArticleBytes, StatsCountParagraphsFoundAndMoved) {
  const std::string utf8 = "<div><p>一</p><p>二</p><p>三</p><p>四</p></div><div>only</div>";
  const std::vector<std::string> order = {"<p>一</p>", "<p>二</p>", "<p>三</p>", "<p>四</p>"};
  for (uint32_t seed = 0; seed < 20; ++seed) {
    SCOPED_TRACE(seed);
    std::string result;
    ShuffleStats stats;
    ASSERT_TRUE(ShuffleArticleBytes(utf8, Encoding::kUtf8, ShuffleKind::kKeepLayout, seed, &result,
                                    {}, &stats)
                    .ok());
    size_t moved = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      moved += result.find(order[i]) != utf8.find(order[i]);
    }
    EXPECT_EQ(stats.paragraphs_found, 5u);
    EXPECT_EQ(stats.paragraphs_moved, moved);
    ShuffleStats utf16_stats;
    ASSERT_TRUE(ShuffleArticleBytes(Utf16(utf8, Encoding::kUtf16Le), Encoding::kUtf16Le,
                                    ShuffleKind::kKeepLayout, seed, &result, {}, &utf16_stats)
                    .ok());
    EXPECT_EQ(utf16_stats.paragraphs_moved, moved);
  }
  std::string result;
  ShuffleStats stats;
  ASSERT_TRUE(ShuffleArticleBytes("<p>a</p><p>b</p><div>c</div>", Encoding::kUtf8,
                                  ShuffleKind::kClassic, 1000, &result, {}, &stats)
                  .ok());
  EXPECT_EQ(stats.paragraphs_found, 3u);
  ASSERT_TRUE(ShuffleArticleBytes("<table><td>x</td></table>", Encoding::kUtf8,
                                  ShuffleKind::kKeepLayout, 1, &result, {}, &stats)
                  .ok());
  EXPECT_EQ(stats.paragraphs_found, 0u);
  EXPECT_EQ(stats.paragraphs_moved, 0u);
}

TEST(ShuffleArticleBytes, ByteOrderMarkStaysInFront) {
  const std::vector<std::string> units = {"<p>一</p>", "<p>二</p>", "<div>三</div>"};
  std::string article = std::string(kBom) + Joined(units, "\n");
  std::set<std::string> orders;
  for (uint32_t seed = 0; seed < 20; ++seed) {
    std::string result = Shuffled(article, Encoding::kUtf8, ShuffleKind::kClassic, seed);
    ASSERT_TRUE(result.starts_with(kBom)) << "seed " << seed;
    EXPECT_TRUE(IsArrangementOf(std::string_view(result).substr(kBom.size()), units));
    orders.insert(result);
  }
  EXPECT_GT(orders.size(), 1u);

  // UTF-16 through the classic shuffle: the mark in front, the units whole.
  std::string utf16 = "\xFF\xFE" + Utf16(Joined(units, "\n"), Encoding::kUtf16Le);
  std::string result = Shuffled(utf16, Encoding::kUtf16Le, ShuffleKind::kClassic, 5);
  ASSERT_TRUE(result.starts_with("\xFF\xFE"));
  std::optional<std::string> back =
      ConvertText(result.substr(2), Encoding::kUtf16Le, Encoding::kUtf8);
  ASSERT_TRUE(back);
  EXPECT_TRUE(IsArrangementOf(*back, units)) << *back;
}

TEST(ShuffleArticleBytes, RefusesNulAndBadBytesAtTheFirstOffset) {
  struct Case {
    Encoding encoding;
    ShuffleKind kind;
    std::string article;
    std::string error;
  };
  const auto classic = ShuffleKind::kClassic, layout = ShuffleKind::kKeepLayout;
  const Case cases[] = {
      {Encoding::kGbk, classic, std::string("<p>a</p>\0", 9), "NUL character at byte offset 8"},
      {Encoding::kUtf8, layout, std::string("\0\xFF", 2), "NUL character at byte offset 0"},
      {Encoding::kGbk, classic, std::string("a\xFF\0", 3),
       "invalid GBK byte sequence starting with 0xFF at byte offset 1"},
      {Encoding::kGb18030, classic, "<p>\x81</p>",
       "invalid gb18030 byte sequence starting with 0x81 at byte offset 3"},
      {Encoding::kGbk, classic, "<p>\x80</p>",
       "euro byte 0x80, which the classic shuffle cannot carry, at byte offset 3"},
      {Encoding::kUtf8, classic, "<p>\xB0\xA1</p>",
       "invalid UTF-8 byte sequence starting with 0xB0 at byte offset 3"},
      {Encoding::kBig5, classic, "<p>\xA4</p>",
       "invalid Big5 byte sequence starting with 0xA4 at byte offset 3"},
      {Encoding::kBig5, layout, std::string("<p>\xA4</p>\0", 9), "NUL character at byte offset 8"},
      // ISO-2022-JP goes through UTF-8, so it must be valid: 7-bit, escapes known.
      {*EncodingNamed("iso-2022-jp"), layout, "<p>\x80</p>",
       "invalid ISO-2022-JP byte sequence starting with 0x80 at byte offset 3"},
      // A zero byte inside a UTF-16 character is no NUL; a zero code unit is.
      {Encoding::kUtf16Le, layout, std::string("a\0\0\xD8", 4),
       "incomplete UTF-16LE character at byte offset 2"},
      {Encoding::kUtf16Be, layout, std::string("\0a\0\0", 4), "NUL character at byte offset 2"},
      // The classic shuffle goes through GB18030; the layout-keeping one takes any character.
      {Encoding::kUtf8, classic, "<p>\xEE\x9E\x8D</p>",
       "character U+E78D, which has no GB18030 form, at byte offset 3"},
      // 中 in UTF-8 is E4 B8 AD: a GBK pair, then 0xAD before '<'.
      {Encoding::kGbk, classic, "<p>\xE4\xB8\xAD</p>",
       "invalid GBK byte sequence starting with 0xAD at byte offset 5; the article reads as UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.article));
    std::string result = "untouched";
    Status status = ShuffleArticleBytes(c.article, c.encoding, c.kind, 1, &result);
    EXPECT_EQ(status.kind(), StatusKind::kInvalidText);
    EXPECT_EQ(status.message(), c.error);
    EXPECT_EQ(result, "untouched");
    // Bytes already found valid in their encoding are still read for a NUL, and for the
    // classic shuffle's own faults.
    if (c.kind == classic || c.error.starts_with("NUL")) {
      status = ShuffleArticleBytes(c.article, c.encoding, c.kind, 1, &result, {}, nullptr, nullptr,
                                   true);
      EXPECT_EQ(status.message(), c.error);
    }
  }
  std::string result;
  Status status = ShuffleArticleBytes("<p>\xEE\x9E\x8D</p>", Encoding::kUtf8,
                                      ShuffleKind::kKeepLayout, 1, &result);
  EXPECT_TRUE(status.ok()) << status.message();
}

// A byte not valid in its encoding cannot hide a '<' from the layout-keeping shuffle, so it
// shuffles on, the byte kept, and says where it is: the paragraph behind a stray lead byte
// still moves.
TEST(ShuffleArticleBytes, LayoutShuffleCarriesStrayBytesAndSaysWhere) {
  struct Case {
    Encoding encoding;
    std::vector<std::string> units;
    std::string warning;
  };
  const Case cases[] = {
      {Encoding::kBig5,
       {"<p>\xA4</p>", "<p>\xA4\xA4</p>", "<p>c</p>"},
       "invalid Big5 byte sequence starting with 0xA4 at byte offset 3, kept as it is"},
      {Encoding::kGbk,
       {"<p>\xD6\xD0\x81</p>", "<p>b</p>", "<p>c</p>"},
       "invalid GBK byte sequence starting with 0x81 at byte offset 5, kept as it is"},
      {Encoding::kUtf8,
       {"<p>\xE4\xB8</p>", "<p>\xF5</p>", "<p>c</p>"},
       "invalid UTF-8 byte sequence starting with 0xE4 at byte offset 3, kept as it is"},
      {*EncodingNamed("shift_jis"),
       {"<p>\x81</p>", "<p>\x93\xFA</p>", "<p>c</p>"},
       "invalid Shift_JIS byte sequence starting with 0x81 at byte offset 3, kept as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding.name);
    std::string article = Joined(c.units, "");
    std::set<std::string> fronts;
    for (uint32_t seed = 0; seed < 30; ++seed) {
      std::string result;
      ArticleCheck check;
      Status status = ShuffleArticleBytes(article, c.encoding, ShuffleKind::kKeepLayout, seed,
                                          &result, {}, nullptr, &check);
      ASSERT_TRUE(status.ok()) << status.message();
      ASSERT_TRUE(IsArrangementOf(result, c.units));
      EXPECT_FALSE(check.refused);
      EXPECT_EQ(CarriedWarningOf(check), c.warning);
      for (const std::string& unit : c.units) {
        if (result.starts_with(unit)) fronts.insert(unit);
      }
    }
    EXPECT_EQ(fronts.size(), c.units.size());
  }
}

// Pages as they come: the encoding decided for each, and both shuffles keeping its bytes (the
// classic one refuses only GBK's lone euro byte, with its reason).
TEST(ShuffleArticleBytes, RealShapedPagesAreDecidedAndKeepTheirBytes) {
  struct Case {
    const char* name;
    std::string head;
    std::vector<std::string> paragraphs;
    std::string_view encoding;
    bool classic = true;
  };
  const Case cases[] = {
      {"stale gb2312 meta over UTF-8",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
       {"<p>新闻：中文。</p>", "<p>第二段</p>", "<p>三</p>"},
       "UTF-8"},
      {"undeclared Big5",
       "<html><head><title>\xB7\x73\xBB\x44</title></head>",
       {"<p>\xA4\xA4\xB5\xD8\xA5\xC1\xB0\xEA\xAC\x4F\xA4\x40\xAD\xD3\xB0\xEA\xAE\x61\xA1\x43</p>",
        "<p>\xA5\x78\xC6\x57\xB3\xCC\xA4\x6A\xAA\xBA\xAB\xB0\xA5\xAB\xA1\x43</p>",
        "<p>\xA7\xDA\xAD\xCC\xA4\xB5\xA4\xD1\xA5\x68\xBE\xC7\xAE\xD5\xA1\x43</p>"},
       "Big5"},
      {"windows-1252 with curly quotes",
       "<meta charset=iso-8859-1>",
       {"<p>\x93Quoted\x94 caf\xE9</p>", "<p>it\x92s</p>", "<p>na\xEFve</p>"},
       "windows-1252"},
      {"euro byte 0x80 under gbk",
       "<meta charset=gbk>",
       {"<p>\x80 100</p>", "<p>\xD6\xD0\xCE\xC4</p>", "<p>\xC5\xB7\xD4\xAA\x80</p>"},
       "GBK",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = Joined(c.paragraphs, "");
    std::string article = c.head + "<body><div>" + body + "</div>";
    DetectedEncoding detected;
    Status detection = DetectEncoding(article, &detected);
    ASSERT_TRUE(detection.ok()) << detection.message();
    EXPECT_EQ(detected.encoding.name, c.encoding);
    for (ShuffleKind kind : {ShuffleKind::kKeepLayout, ShuffleKind::kClassic}) {
      std::string result;
      ArticleCheck check;
      Status shuffled =
          ShuffleArticleBytes(article, detected.encoding, kind, 3, &result, {}, nullptr, &check);
      if (kind == ShuffleKind::kClassic && !c.classic) {
        EXPECT_FALSE(shuffled.ok());
        EXPECT_EQ(shuffled.message(),
                  "euro byte 0x80, which the classic shuffle cannot carry, at byte offset 32");
        continue;
      }
      ASSERT_TRUE(shuffled.ok()) << shuffled.message();
      EXPECT_EQ(check.offset, std::nullopt);
      if (kind == ShuffleKind::kKeepLayout) {
        ASSERT_TRUE(result.starts_with(c.head + "<body><div>"));
        EXPECT_TRUE(IsArrangementOf(result.substr(c.head.size() + 11, body.size()), c.paragraphs));
      } else {
        for (const std::string& paragraph : c.paragraphs) {
          EXPECT_NE(result.find(paragraph), std::string::npos) << paragraph;
        }
      }
    }
  }
}

}  // namespace
