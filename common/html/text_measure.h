// Measures of a page's text as the reader weighs it: its length and commas, whether it shows
// only blank space, whether it ends as a sentence, whether it holds a year or a clock time. They
// read raw bytes of UTF-8, GBK, GB18030 or Big5 alike; the one list of blank characters lives here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Bytes (white space inside included, as a reader mode's text length does), and commas, Western
// or Chinese (UTF-8 and GBK forms of ，。、；！？).
struct TextCount {
  uint64_t bytes = 0;
  uint64_t commas = 0;
};
TextCount CountText(std::string_view text);

// The length of the white space that `text` begins with.
size_t SpaceEnd(std::string_view text);

// How many bytes of `text` are not white space.
uint64_t NonSpaceBytes(std::string_view text);

// The length of the blank that `text` begins with: white space (1), a no-break space (&nbsp;,
// &#160;, U+00A0 in UTF-8) or an ideographic space (U+3000 in UTF-8 or GBK); 0 for anything else.
size_t BlankLength(std::string_view text);

// Whether `text` shows only blanks (BlankLength).
bool IsBlankText(std::string_view text);

// Whether the text of bytes [begin, end), tags aside, ends as a sentence does: '.', '!', '?' or a
// closing quote after one, Chinese 。！？ or a closing quote (UTF-8 or GBK), or an ellipsis.
bool EndsLikeSentence(std::string_view text, size_t begin, size_t end);

// The first and the last (up to) 32 visible bytes of [begin, end): tags and blanks skipped at the
// start, tags and white space at the end.
struct VisibleEdges {
  std::string_view head;
  std::string_view tail;
};
VisibleEdges VisibleEdgesOf(std::string_view text, size_t begin, size_t end);

// Whether `haystack` holds `lower` (lower-case ASCII; requires two bytes or more) with its
// letters in either case.
bool ContainsFolded(std::string_view haystack, std::string_view lower);

// Whether the text outside tags holds a year from 1900 to 2099: four digits standing apart from
// other digits.
bool HoldsYear(std::string_view text);

// Whether the text outside tags holds a clock time: a digit, a colon, two digits and no third.
// Reading starts at the second byte, so a tag at the very front is read as text.
bool HoldsClockTime(std::string_view text);
