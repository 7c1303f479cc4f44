/*
 * Checks the built-in sample article's bytes. It covers the size and CR LF layout, conversion from
 * GBK with iconv, the fixed shape of each block's opening, ending and inline markup, and the case
 * and quoting of its tags. It also checks how the shuffler collects and orders the blocks with the
 * clock pinned. Blocks come from SampleBlocks, which splits at CR LF, and small local helpers
 * measure spans between markers.
 */
#include "text/sample_article.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/paragraph_shuffler.h"
#include "text/random_source.h"
#include "text/test_sample.h"

namespace {

constexpr std::string_view kFullStop = "\xA1\xA3";  // 。 in GBK

// True when `text` is nothing but two-byte GBK characters.
bool AllDoubleByte(std::string_view text) {
  // Only bytes at even offsets are checked as lead bytes (≥ 0x81); trail bytes are not, and empty
  // text counts as all double-byte.
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (static_cast<unsigned char>(text[i]) < 0x81) return false;
  }
  return true;
}

// The characters between `open` and the next `close` after it; empty when `open` is absent.
std::string_view Between(std::string_view text, std::string_view open, std::string_view close) {
  size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  start += open.size();
  // When `close` is missing, find returns npos and substr clamps the length, so everything after
  // `open` comes back.
  return text.substr(start, text.find(close, start) - start);
}

size_t Occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  // Stepping by one from each hit counts overlapping occurrences too.
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(SampleArticle, IsFourBlocksJoinedByThreeCrLf) {
  const std::string_view article = SampleArticle();
  // 102 + 617 + 563 + 721 = 2003 block bytes plus three 2-byte separators gives 2009.
  EXPECT_EQ(article.size(), 2009u);
  EXPECT_EQ(Occurrences(article, "\r\n"), 3u);
  // Three CR and three LF alongside three CR LF pairs means no lone line break exists.
  EXPECT_EQ(std::count(article.begin(), article.end(), '\r'), 3);
  EXPECT_EQ(std::count(article.begin(), article.end(), '\n'), 3);
  EXPECT_EQ(article.find('\0'), std::string_view::npos);

  std::vector<size_t> lengths;
  for (const std::string& block : SampleBlocks()) lengths.push_back(block.size());
  EXPECT_EQ(lengths, (std::vector<size_t>{102, 617, 563, 721}));
}

TEST(SampleArticle, IsValidGbk) {
  std::string in(SampleArticle());
  iconv_t converter = iconv_open("UTF-8", "GBK");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  // Each GBK byte becomes at most 1.5 UTF-8 bytes, so twice the input never runs out of room and
  // any stop means a bad sequence.
  std::string out(in.size() * 2, '\0');
  char* in_next = in.data();
  size_t in_left = in.size();
  char* out_next = out.data();
  size_t out_left = out.size();
  const size_t converted = iconv(converter, &in_next, &in_left, &out_next, &out_left);
  iconv_close(converter);
  // On failure iconv returns -1 and leaves in_next at the offending byte, which the message
  // reports.
  EXPECT_NE(converted, static_cast<size_t>(-1)) << "stopped at byte " << in_next - in.data();
  EXPECT_EQ(in_left, 0u);
}

// Endings hold the full stop (\xA1\xA3) that closes each block's prose.
TEST(SampleArticle, BlocksOpenAndEndAsTheShufflerExpects) {
  struct Shape {
    std::string_view opening;
    std::string_view ending;
  } shapes[] = {
      {"<P><FONT size=2>&nbsp;&nbsp;&nbsp; &nbsp;", "\xA1\xA3</FONT></P>"},
      {"<DIV><FONT size=2>&nbsp;&nbsp;&nbsp;&nbsp; ", "\xA1\xA3</FONT></DIV>"},
      {"<P><FONT size=2>&nbsp;&nbsp;&nbsp;&nbsp; ", "\xA1\xA3</FONT></P>"},
      {"<DIV><FONT size=2>&nbsp;&nbsp;&nbsp;&nbsp;", "\xA1\xA3 </FONT></FONT></DIV>"},
  };
  const std::vector<std::string> blocks = SampleBlocks();
  ASSERT_EQ(blocks.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("block " + std::to_string(i + 1));
    std::string_view block = blocks[i];
    // ASSERT rather than EXPECT, because the indexing below reads just past the opening.
    ASSERT_TRUE(block.starts_with(shapes[i].opening));
    EXPECT_TRUE(block.ends_with(shapes[i].ending));
    // The indent is exactly the run above: prose or the next tag follows, not more spacing.
    const char after_indent = block[shapes[i].opening.size()];
    // After the indent comes either a tag or a lead byte of a two-byte character.
    EXPECT_TRUE(after_indent == '<' || static_cast<unsigned char>(after_indent) >= 0x81);
  }
}

TEST(SampleArticle, BlocksCarryTheirInlineMarkup) {
  const std::vector<std::string> blocks = SampleBlocks();
  ASSERT_EQ(blocks.size(), 4u);

  std::string_view sentence = Between(blocks[0], "&nbsp; &nbsp;", "</FONT></P>");
  // 50 bytes of two-byte characters is 25 characters, with exactly one full stop among them.
  EXPECT_EQ(sentence.size(), 50u);
  EXPECT_TRUE(AllDoubleByte(sentence));
  EXPECT_EQ(Occurrences(sentence, kFullStop), 1u);

  std::string_view red = Between(blocks[1], "<FONT color=#ff0000>", "</FONT>");
  EXPECT_EQ(red.size(), 12u);
  EXPECT_TRUE(AllDoubleByte(red));
  const size_t red_at = blocks[1].find("<FONT color=#ff0000>");
  // The red span must begin within the middle half of block 2.
  EXPECT_GT(red_at, blocks[1].size() / 4);
  EXPECT_LT(red_at, blocks[1].size() * 3 / 4);

  std::string_view strong = Between(blocks[2], "<STRONG>", "</STRONG>");
  EXPECT_EQ(strong.size(), 30u);
  EXPECT_TRUE(AllDoubleByte(strong));
  EXPECT_LT(blocks[2].find("<STRONG>"), 60u);

  std::string_view block4 = blocks[3];
  EXPECT_EQ(Occurrences(block4, "<FONT size=2>"), 4u);
  EXPECT_EQ(Occurrences(block4, "<A href=\"https://"), 1u);
  std::string_view anchor = Between(block4, "\">", "</A>");
  EXPECT_TRUE(anchor.starts_with("<FONT size=2>"));
  EXPECT_TRUE(anchor.ends_with("</FONT>"));
  // The anchor's visible text is exactly two two-byte characters wrapped in its own FONT tag.
  EXPECT_TRUE(AllDoubleByte(Between(anchor, "<FONT size=2>", "</FONT>")));
  EXPECT_EQ(Between(anchor, "<FONT size=2>", "</FONT>").size(), 4u);
  EXPECT_NE(block4.find("</FONT><A href="), std::string_view::npos);
  EXPECT_NE(block4.find("</A><FONT size=2>"), std::string_view::npos);
}

// Tag names are upper case, and no attribute value other than the anchor's is quoted.
TEST(SampleArticle, TagNamesAreUpperCaseAndOnlyTheAnchorQuotes) {
  std::string_view article = SampleArticle();
  size_t tags = 0;
  for (size_t open = article.find('<'); open != std::string_view::npos;
       open = article.find('<', open + 1)) {
    // Every "<" is taken as a tag start. A missing ">" would make the substr below meaningless,
    // hence the ASSERT.
    const size_t close = article.find('>', open);
    ASSERT_NE(close, std::string_view::npos);
    std::string_view tag = article.substr(open + 1, close - open - 1);
    if (tag.starts_with('/')) tag.remove_prefix(1);
    // The name runs to the first space, or to the end of a tag without attributes.
    const std::string_view name = tag.substr(0, tag.find(' '));
    ++tags;
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        << name;
    if (name != "A") {
      EXPECT_EQ(tag.find('"'), std::string_view::npos) << tag;
    }
  }
  // 28 counts opening and closing tags alike.
  EXPECT_EQ(tags, 28u);
}

TEST(SampleArticle, ShufflerFindsBothParagraphsThenBothDivisions) {
  const std::vector<std::string> blocks = SampleBlocks();
  ASSERT_EQ(blocks.size(), 4u);
  const TextList paragraphs = CollectParagraphs(StripLineBreaks(SampleArticle()));
  ASSERT_EQ(paragraphs.Count(), 4u);
  // The P blocks (1 and 3) come first because the P pattern is searched before the DIV pattern.
  EXPECT_EQ(paragraphs.At(1), blocks[0]);
  EXPECT_EQ(paragraphs.At(2), blocks[2]);
  EXPECT_EQ(paragraphs.At(3), blocks[1]);
  EXPECT_EQ(paragraphs.At(4), blocks[3]);
}

// With the clock reading 1000 at every reseed and the counter at 0, the draws put the blocks in the
// order 3 1 2 4; every press of the button joins the four blocks with nothing between them.
TEST(SampleArticle, ShuffledWithClockAt1000GivesBlocksThreeOneTwoFour) {
  const std::vector<std::string> blocks = SampleBlocks();
  ASSERT_EQ(blocks.size(), 4u);
  PinClock(1000);
  SetReseedCounter(0);
  const Text result = ClassicShuffle(SampleArticle());
  PinClock(std::nullopt);
  EXPECT_EQ(result, Concat({blocks[2], blocks[0], blocks[1], blocks[3]}));
  // 2009 bytes minus the six line-break bytes; the blocks are joined with nothing between them.
  EXPECT_EQ(result.size(), 2003u);
  // Four blocks means four reseeds, the same 332, 484, 788, 1140 sequence as the short worked
  // example, since the seeds depend only on the clock and counter.
  EXPECT_EQ(ReseedCounter(), 1140u);
}

}  // namespace
