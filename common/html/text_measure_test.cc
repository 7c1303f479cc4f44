#include "common/html/text_measure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The count read sixteen bytes at a time holds against one byte at a time: at every length
// around a block's end, and past the 255 blocks a lane can count before it wraps.
TEST(NonSpaceBytes, CountsEveryByteButWhiteSpace) {
  struct Case {
    std::string text;
    uint64_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {" \t\n\r\f", 0},
      {"a b", 2},
      // No-break and ideographic spaces are text here, and so is a vertical tab.
      {"\xC2\xA0&nbsp;\xE3\x80\x80\v", 12},
      {std::string(16, ' ') + "x", 1},
      {std::string(4096 * 2, '\n') + "ab", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NonSpaceBytes(c.text), c.expected) << testing::PrintToString(c.text);
  }
  // Every length up to five blocks, and a text of more than 255 blocks, spaces and text mixed.
  const std::string pattern = "\xD6\xD0 x\t\r\n<p>\f";  // 6 of its 11 bytes are text
  std::string text;
  for (int i = 0; i < 400; ++i) text += pattern;
  for (size_t length = 0; length <= 80; ++length) {
    uint64_t expected = 0;
    for (size_t at = 0; at < length; ++at)
      expected += std::string(" \t\n\r\f").find(text[at]) == std::string::npos;
    EXPECT_EQ(NonSpaceBytes(std::string_view(text).substr(0, length)), expected) << length;
  }
  EXPECT_EQ(NonSpaceBytes(text), 400u * 6);
}

}  // namespace

namespace {

// Every comma mark is counted by the sixteen-byte path, at each place in a block, in UTF-8 and
// GBK; bytes that only look like part of one are not.
TEST(CountText, CountsEachCommaMarkAtEveryPlaceInABlock) {
  struct Case {
    std::string mark;
    uint64_t commas;
  };
  const Case cases[] = {
      {",", 1},
      {"\xEF\xBC\x8C", 1},  // ，
      {"\xEF\xBC\x9B", 1},  // ；
      {"\xEF\xBC\x81", 1},  // ！
      {"\xEF\xBC\x9F", 1},  // ？
      {"\xE3\x80\x81", 1},  // 、
      {"\xE3\x80\x82", 1},  // 。
      {"\xA3\xAC", 1},      // ， in GBK
      {"\xA3\xBB", 1},      // ；
      {"\xA3\xA1", 1},      // ！
      {"\xA3\xBF", 1},      // ？
      {"\xA1\xA2", 1},      // 、
      {"\xA1\xA3", 1},      // 。
      {"\xEF\xBC\x8D", 0},  // －
      {"\xE2\x80\x81", 0},
      {"\xA3\xAD", 0},
      {"\xA1\xA4", 0},
  };
  for (const Case& c : cases) {
    for (size_t place = 0; place < 40; ++place) {
      const std::string text = std::string(place, 'x') + c.mark + std::string(40 - place, 'y');
      EXPECT_EQ(CountText(text).commas, c.commas)
          << testing::PrintToString(c.mark) << " at " << place;
      EXPECT_EQ(CountText(text).bytes, text.size());
    }
  }
}

}  // namespace

namespace {

// The leading white space found sixteen bytes at a time ends where one byte at a time says: the
// first byte of text at every place in and across blocks, whichever byte it is.
TEST(SpaceEnd, EndsAtTheFirstByteThatIsNotWhiteSpace) {
  const std::string spaces = " \t\n\r\f";
  for (const char first : {'x', '\v', '\0', '\xA0', '<'}) {
    for (size_t place = 0; place <= 50; ++place) {
      std::string text;
      for (size_t at = 0; at < place; ++at) text += spaces[at % spaces.size()];
      text += first;
      text += " \t more text after it";
      EXPECT_EQ(SpaceEnd(text), place) << int(first) << " at " << place;
      EXPECT_EQ(SpaceEnd(std::string_view(text).substr(0, place)), place);  // white space only
    }
  }
}

}  // namespace

namespace {

// Years and clock times are told outside tags only, digits standing apart, wherever the bytes
// fall in the sixteen-byte blocks the search reads: each case after every length of GBK text.
TEST(HoldsYearAndClockTime, TellTextOutsideTagsAtEveryPlaceInABlock) {
  struct Case {
    std::string text;
    bool year;
    bool clock;
  };
  const Case cases[] = {
      {"1/7/2008, 6:30 p.m. EST", true, true},
      {"in 1999", true, false},
      {"1999<br>", true, false},
      {"x > 2020 and 9:45", true, true},
      {"1899 or 2100, 12019, 20199, 92019", false, false},
      {"10:3 or 6:305", false, false},
      {"<span title='2019 6:30'>x</span>", false, false},
      {"20<b>19</b> 6:<b>30</b>", false, false},
      {"<p title='1:00'>x</p>99:00", false, true},
      {"<span style='x' never closed 2019 6:30", false, false},
  };
  const std::string filler = "\xD6\xD0\xCE\xC4 ab.";
  for (const Case& c : cases) {
    for (size_t place = 1; place <= 40; ++place) {
      std::string text;
      for (size_t at = 0; at < place; ++at) text += filler[at % filler.size()];
      text += c.text;
      for (const std::string& after : {std::string(), filler + filler + filler}) {
        EXPECT_EQ(HoldsYear(text + after), c.year) << c.text << " at " << place;
        EXPECT_EQ(HoldsClockTime(text + after), c.clock) << c.text << " at " << place;
      }
    }
  }
  // A tag at the very front is read as text by the clock time, as documented.
  EXPECT_TRUE(HoldsClockTime("<p title='6:30'>x</p>"));
  EXPECT_FALSE(HoldsYear("<p title='2019'>x</p>"));
  EXPECT_FALSE(HoldsYear(""));
  EXPECT_FALSE(HoldsClockTime(""));
  EXPECT_TRUE(HoldsClockTime("1:00"));
}

}  // namespace
