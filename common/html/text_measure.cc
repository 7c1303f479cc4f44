#include "common/html/text_measure.h"

#include <algorithm>

#include "common/html/bytes16.h"
#include "text/ascii.h"

namespace {

// 0xFF in the lanes whose byte (`at`, between `before` and `next`) tells a comma mark: ','
// itself; 0xBC after 0xEF and 0x80 after 0xE3, before one of the marks' last bytes (UTF-8);
// 0xA3 or 0xA1 before one of the GBK marks' second bytes. No two marks are told at one byte, so
// a count of such bytes counts the marks.
Bytes16 CommasAt(Bytes16 before, Bytes16 at, Bytes16 next) {
  const Bytes16 utf8_fullwidth =
      Equal(before, 0xEF) & Equal(at, 0xBC) &
      (Equal(next, 0x8C) | Equal(next, 0x9B) | Equal(next, 0x81) | Equal(next, 0x9F));
  const Bytes16 utf8_ideographic =
      Equal(before, 0xE3) & Equal(at, 0x80) & (Equal(next, 0x81) | Equal(next, 0x82));
  const Bytes16 gbk_fullwidth = Equal(at, 0xA3) & (Equal(next, 0xAC) | Equal(next, 0xBB) |
                                                   Equal(next, 0xA1) | Equal(next, 0xBF));
  const Bytes16 gbk_ideographic = Equal(at, 0xA1) & (Equal(next, 0xA2) | Equal(next, 0xA3));
  return Equal(at, ',') | utf8_fullwidth | utf8_ideographic | gbk_fullwidth | gbk_ideographic;
}

// CommasAt for the (up to) sixteen bytes of `text` from `at`. Where a load would reach outside
// the text, the bytes are copied between zeros first: a zero tells no mark.
Bytes16 CommasInBlock(const unsigned char* text, size_t size, size_t at) {
  if (at >= 1 && at + 17 <= size) {
    return CommasAt(Load16(text + at - 1), Load16(text + at), Load16(text + at + 1));
  }
  const size_t count = std::min<size_t>(16, size - at);
  unsigned char padded[18] = {};
  padded[0] = at >= 1 ? text[at - 1] : 0;
  memcpy(padded + 1, text + at, count);
  padded[count + 1] = at + count < size ? text[at + count] : 0;
  return CommasAt(Load16(padded), Load16(padded + 1), Load16(padded + 2));
}

// CommasAt for one byte: a text of a few bytes is cheaper read so than copied into a block.
bool IsCommaAt(unsigned char before, unsigned char at, unsigned char next) {
  switch (at) {
    case ',':
      return true;
    case 0xBC:
      return before == 0xEF && (next == 0x8C || next == 0x9B || next == 0x81 || next == 0x9F);
    case 0x80:
      return before == 0xE3 && (next == 0x81 || next == 0x82);
    case 0xA3:
      return next == 0xAC || next == 0xBB || next == 0xA1 || next == 0xBF;
    case 0xA1:
      return next == 0xA2 || next == 0xA3;
    default:
      return false;
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// 0xFF in the lanes holding a digit.
Bytes16 DigitLanes(Bytes16 bytes) {
  return reinterpret_cast<Bytes16>(bytes - (Bytes16{} + '0') < (Bytes16{} + 10));
}

// The first place from `at` whose byte `wanted` takes, sixteen bytes at a time (`wanted_lanes`)
// while a block remains; the text's size when there is none.
template <typename LanesTest, typename ByteTest>
size_t FirstWanted(std::string_view text, size_t at, LanesTest wanted_lanes, ByteTest wanted) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (; at + 16 <= text.size(); at += 16) {
    const size_t lane = FirstLane(wanted_lanes(Load16(bytes + at)));
    if (lane < 16) return at + lane;
  }
  while (at < text.size() && !wanted(text[at])) ++at;
  return at;
}

}  // namespace

TextCount CountText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  uint64_t commas = 0;
  if (size < 4) {
    for (size_t at = 0; at < size; ++at) {
      commas += IsCommaAt(at > 0 ? bytes[at - 1] : 0, bytes[at], at + 1 < size ? bytes[at + 1] : 0);
    }
    return {size, commas};
  }
  for (size_t at = 0; at < size;) {
    // A lane gains at most one a block, so it holds 255 blocks' counts.
    Bytes16 lanes{};
    for (size_t block = 0; block < 255 && at < size; ++block, at += 16) {
      lanes -= CommasInBlock(bytes, size, at);
    }
    for (int lane = 0; lane < 16; ++lane) commas += lanes[lane];
  }
  return {size, commas};
}

size_t SpaceEnd(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0;
  for (; at + 16 <= text.size(); at += 16) {
    const Bytes16 block = Load16(bytes + at);
    const Bytes16 space = Equal(block, ' ') | Equal(block, '\n') | Equal(block, '\t') |
                          Equal(block, '\r') | Equal(block, '\f');
    const size_t lane = FirstLane(~space);  // the block's first byte that is not white space
    if (lane < 16) return at + lane;
  }
  while (at < text.size() && IsAsciiSpace(text[at])) ++at;
  return at;
}

uint64_t NonSpaceBytes(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  uint64_t spaces = 0;
  size_t at = 0;
  while (at + 16 <= size) {
    // A lane gains at most one a block, so it holds 255 blocks' counts.
    Bytes16 lanes{};
    for (size_t block = 0; block < 255 && at + 16 <= size; ++block, at += 16) {
      const Bytes16 b = Load16(bytes + at);
      lanes -= Equal(b, ' ') | Equal(b, '\n') | Equal(b, '\t') | Equal(b, '\r') | Equal(b, '\f');
    }
    for (int lane = 0; lane < 16; ++lane) spaces += lanes[lane];
  }
  for (; at < size; ++at) spaces += IsAsciiSpace(text[at]) ? 1 : 0;
  return size - spaces;
}

size_t BlankLength(std::string_view text) {
  if (text.empty()) return 0;
  // Told apart by the first byte: every text is asked, most of it prose.
  switch (static_cast<unsigned char>(text[0])) {
    case ' ':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
      return 1;
    case '&':
      return text.starts_with("&nbsp;") || text.starts_with("&#160;") ? 6 : 0;
    case 0xC2:  // U+00A0 in UTF-8
      return text.starts_with("\xC2\xA0") ? 2 : 0;
    case 0xA1:  // U+3000 in GBK
      return text.starts_with("\xA1\xA1") ? 2 : 0;
    case 0xE3:  // U+3000 in UTF-8
      return text.starts_with("\xE3\x80\x80") ? 3 : 0;
    default:
      return 0;
  }
}

bool IsBlankText(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t blank = BlankLength(text.substr(at));
    if (blank == 0) return false;
    at += blank;
  }
  return true;
}

bool EndsLikeSentence(std::string_view text, size_t begin, size_t end) {
  while (end > begin) {
    const char c = text[end - 1];
    if (IsAsciiSpace(c)) {
      --end;
    } else if (c == '>') {
      const size_t lt = text.rfind('<', end - 1);
      if (lt == std::string_view::npos || lt < begin) return false;
      end = lt;
    } else {
      break;
    }
  }
  if (end == begin) return false;
  const std::string_view tail = text.substr(begin, end - begin);
  const char last = tail.back();
  if (last == '.' || last == '!' || last == '?' || last == '"' || last == '\'') return true;
  for (std::string_view mark :
       {"\xE2\x80\x9D" /* ” */, "\xE2\x80\x99" /* ’ */, "\xE2\x80\xA6" /* … */,
        "\xE3\x80\x82" /* 。 */, "\xEF\xBC\x81" /* ！ */, "\xEF\xBC\x9F" /* ？ */,
        "\xE3\x80\x8D" /* 」 */, "\xA1\xA3" /* 。 GBK */, "\xA3\xA1" /* ！ GBK */,
        "\xA3\xBF" /* ？ GBK */, "\xA1\xB1" /* ” GBK */}) {
    if (tail.ends_with(mark)) return true;
  }
  return false;
}

VisibleEdges VisibleEdgesOf(std::string_view text, size_t begin, size_t end) {
  while (begin < end) {
    if (text[begin] == '<') {
      const size_t gt = text.find('>', begin);
      if (gt == std::string_view::npos || gt >= end) break;
      begin = gt + 1;
    } else if (const size_t blank = BlankLength(text.substr(begin))) {
      begin += blank;
    } else {
      break;
    }
  }
  while (end > begin) {
    if (text[end - 1] == '>') {
      const size_t lt = text.rfind('<', end - 1);
      if (lt == std::string_view::npos || lt < begin) break;
      end = lt;
    } else if (IsAsciiSpace(text[end - 1])) {
      --end;
    } else {
      break;
    }
  }
  const std::string_view visible = text.substr(begin, end - begin);
  return {visible.substr(0, std::min<size_t>(visible.size(), 32)),
          visible.substr(visible.size() - std::min<size_t>(visible.size(), 32))};
}

bool ContainsFolded(std::string_view haystack, std::string_view lower) {
  if (lower.size() > haystack.size()) return false;
  const size_t places = haystack.size() - lower.size() + 1;
  auto at = [&](size_t place) {
    size_t k = 0;
    while (k < lower.size() && FoldAscii(haystack[place + k]) == lower[k]) ++k;
    return k == lower.size();
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(haystack.data());
  // With the case bit set, a letter reads as its lower case: such a byte may start `lower`.
  const Bytes16 case_bit = Bytes16{} + 0x20;
  const unsigned char first = static_cast<unsigned char>(lower[0]) | 0x20;
  const unsigned char second = static_cast<unsigned char>(lower[1]) | 0x20;
  size_t place = 0;
  for (; place + 17 <= haystack.size() && place + 16 <= places; place += 16) {
    const Bytes16 starts = Equal(Load16(bytes + place) | case_bit, first) &
                           Equal(Load16(bytes + place + 1) | case_bit, second);
    uint64_t halves[2];
    memcpy(halves, &starts, sizeof halves);
    if ((halves[0] | halves[1]) == 0) continue;
    for (size_t lane = 0; lane < 16; ++lane) {
      if (starts[lane] && at(place + lane)) return true;
    }
  }
  for (; place < places; ++place) {
    if (at(place)) return true;
  }
  return false;
}

bool HoldsYear(std::string_view text) {
  size_t at = 0;
  while (true) {
    at = FirstWanted(
        text, at, [](Bytes16 bytes) { return DigitLanes(bytes) | Equal(bytes, '<'); },
        [](char c) { return IsDigit(c) || c == '<'; });
    if (at == text.size()) return false;
    if (text[at] == '<') {
      const size_t tag_end = text.find('>', at + 1);
      if (tag_end == std::string_view::npos) return false;
      at = tag_end + 1;
      continue;
    }
    const size_t run = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    const std::string_view century = text.substr(run, 2);
    if (at - run == 4 && (century == "19" || century == "20")) return true;
  }
}

bool HoldsClockTime(std::string_view text) {
  size_t at = 1;
  while (true) {
    at = FirstWanted(
        text, at, [](Bytes16 bytes) { return Equal(bytes, ':') | Equal(bytes, '<'); },
        [](char c) { return c == ':' || c == '<'; });
    if (at + 2 >= text.size()) return false;
    if (text[at] == '<') {
      const size_t tag_end = text.find('>', at + 1);
      if (tag_end == std::string_view::npos) return false;
      at = tag_end + 1;
      continue;
    }
    if (IsDigit(text[at - 1]) && IsDigit(text[at + 1]) && IsDigit(text[at + 2]) &&
        (at + 3 == text.size() || !IsDigit(text[at + 3]))) {
      return true;
    }
    ++at;
  }
}
