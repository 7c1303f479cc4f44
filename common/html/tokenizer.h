// An HTML5 tokenizer over raw bytes: the states that decide where tags, comments and text begin
// and end (quoted attributes, comments ended by "-->" or "--!>", raw text and RCDATA elements,
// script data with its escaped and double escaped states, <plaintext>, CDATA in foreign content).
// It reads only bytes below 0x40 and ASCII letters after them, never a trail byte of GBK, GB18030,
// Big5 or UTF-8, so a token never splits a character. Character references are not decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/html/bytes16.h"
#include "text/ascii.h"

enum class TokenKind {
  kText,        // bytes [begin, end) between tags; a '<' that starts no tag is a text of its own
  kStartTag,    // name, class, id and the self-closing flag read
  kEndTag,      // name read
  kComment,     // "<!--" through its end, or to the end of the page
  kDoctype,     // "<!doctype ...>"; content_end is its '>' (or the page's end)
  kBogus,       // "<!...>", "<?...>", "</ ...>": read as a comment
  kCData,       // "<![CDATA[ ... ]]>", in foreign content only
  kRawText,     // after EnterRawText: the content [begin, content_end) and its end tag through end
  kIncomplete,  // the page ends inside the token that starts at begin: nothing more follows
  kEnd,         // the page is read
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0;  // the token's first byte ('<' for a tag)
  size_t end = 0;    // just past its last byte
  size_t content_end = 0;
  std::string_view name;   // a tag's name as written
  std::string_view klass;  // a start tag's first class and id attributes, as written
  std::string_view id;
  bool self_closing = false;
};

// The tokenizer's states between tokens.
enum class TokenizerState {
  kData,        // text and tags
  kRawText,     // RAWTEXT and RCDATA: text up to the element's own end tag
  kScriptData,  // the same for <script>, with its escaped states
  kPlaintext,   // the rest of the page is text
  kDone,
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  Token NextToken();

  // Called right after the start tag of a raw-text element (or <script>, or <plaintext>), as the
  // tree builder switches the tokenizer's state: the next token is its content and end tag.
  void EnterRawText(std::string_view name, TokenizerState state);

  // Whether "<![CDATA[" starts a CDATA section (the current node is foreign) or a bogus comment.
  void set_cdata_allowed(bool allowed) { cdata_allowed_ = allowed; }

  size_t position() const { return position_; }

 private:
  Token DataToken();
  Token RawTextToken();
  Token TagToken(size_t lt, TokenKind kind, size_t name_begin);

  std::string_view text_;
  size_t position_ = 0;
  TokenizerState state_ = TokenizerState::kData;
  std::string_view raw_name_;
  bool cdata_allowed_ = false;
};

// A tag's name, from `from` up to white space, '/' or '>'.
size_t NameEnd(std::string_view text, size_t from);

// The attributes of the tag whose name ends at `name_end`, as the attribute states read them:
// `end` just past its '>' (npos when the page ends first), the first class and id, the flag.
struct TagAttributes {
  size_t end;
  bool self_closing;
  std::string_view klass;
  std::string_view id;
};
TagAttributes ReadTagAttributes(std::string_view text, size_t name_end);

// `<name` or `</name` at `at`, followed by white space, '/' or '>' (letters in any case).
bool IsStartTagOf(std::string_view text, size_t at, std::string_view name);
bool IsEndTagOf(std::string_view text, size_t at, std::string_view name);

// Defined here, inline, so that a scan's loop takes in the tokenizer's work: a call for every
// token and tag would cost the scan more than a tenth of its time.
namespace tokenizer_detail {

// Just past the comment whose "<!--" is at `at` (the page's end when it is left open).
size_t CommentEnd(std::string_view text, size_t at);

// The bytes that end a token in the tokenizer's states, as bits of one table entry per byte.
enum ByteStop : uint8_t {
  kSpaceByte = 1u << 0,          // white space
  kNameStop = 1u << 1,           // ends a tag name: white space, '/', '>'
  kAttributeNameStop = 1u << 2,  // ends an attribute's name: those and '='
  kValueStop = 1u << 3,          // ends an unquoted value: white space, '>'
};

inline constexpr std::array<uint8_t, 256> kByteStops = [] {
  std::array<uint8_t, 256> stops{};
  for (unsigned char c : {' ', '\t', '\n', '\f', '\r'}) {
    stops[c] = kSpaceByte | kNameStop | kAttributeNameStop | kValueStop;
  }
  stops['/'] = kNameStop | kAttributeNameStop;
  stops['>'] = kNameStop | kAttributeNameStop | kValueStop;
  stops['='] = kAttributeNameStop;
  return stops;
}();

inline bool Stops(char c, ByteStop stop) {
  return kByteStops[static_cast<unsigned char>(c)] & stop;
}

inline bool IsSpace(unsigned char c) {
  return kByteStops[c] & kSpaceByte;
}

// The first `byte` at or after `from`, or npos. Most runs it ends (a quoted value, white space
// between tags) are short: their first sixteen bytes are compared in place, and only a longer
// run costs a call to memchr.
inline size_t FindByte(std::string_view text, size_t from, char byte) {
  if (from + 16 <= text.size()) {
    const Bytes16 block = Load16(reinterpret_cast<const unsigned char*>(text.data()) + from);
    const size_t lane = FirstLane(Equal(block, static_cast<unsigned char>(byte)));
    if (lane < 16) return from + lane;
    from += 16;
  }
  return text.find(byte, from);
}

// Each field written once: a token zeroed first and filled after costs a block fill per token.
inline Token Spanning(TokenKind kind, size_t begin, size_t end, size_t content_end) {
  return Token{kind, begin, end, content_end, {}, {}, {}, false};
}

}  // namespace tokenizer_detail

inline size_t NameEnd(std::string_view text, size_t from) {
  while (from < text.size() && !tokenizer_detail::Stops(text[from], tokenizer_detail::kNameStop))
    ++from;
  return from;
}

inline TagAttributes ReadTagAttributes(std::string_view text, size_t at) {
  TagAttributes tag{std::string_view::npos, false, {}, {}};
  const size_t size = text.size();
  size_t i = at;
  for (;;) {
    while (i < size && tokenizer_detail::IsSpace(text[i])) ++i;
    if (i >= size) return tag;
    if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    if (text[i] == '/') {
      ++i;
      if (i < size && text[i] == '>') {
        tag.self_closing = true;
        tag.end = i + 1;
        return tag;
      }
      continue;
    }
    const size_t name_begin = i++;
    while (i < size && !tokenizer_detail::Stops(text[i], tokenizer_detail::kAttributeNameStop)) ++i;
    const std::string_view name = text.substr(name_begin, i - name_begin);
    while (i < size && tokenizer_detail::IsSpace(text[i])) ++i;
    if (i >= size) return tag;
    if (text[i] != '=') continue;
    ++i;
    while (i < size && tokenizer_detail::IsSpace(text[i])) ++i;
    if (i >= size) return tag;
    std::string_view value;
    if (text[i] == '"' || text[i] == '\'') {
      const size_t close = tokenizer_detail::FindByte(text, i + 1, text[i]);
      if (close == std::string_view::npos) return tag;
      value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    } else {
      const size_t value_begin = i;
      while (i < size && !tokenizer_detail::Stops(text[i], tokenizer_detail::kValueStop)) ++i;
      value = text.substr(value_begin, i - value_begin);
    }
    if (EqualsFoldingAscii(name, "class") && tag.klass.empty()) tag.klass = value;
    if (EqualsFoldingAscii(name, "id") && tag.id.empty()) tag.id = value;
  }
}

inline Token Tokenizer::NextToken() {
  switch (state_) {
    case TokenizerState::kData:
      return DataToken();
    case TokenizerState::kRawText:
    case TokenizerState::kScriptData:
      return RawTextToken();
    case TokenizerState::kPlaintext: {
      state_ = TokenizerState::kDone;
      const Token rest =
          tokenizer_detail::Spanning(TokenKind::kText, position_, text_.size(), text_.size());
      position_ = text_.size();
      return rest;
    }
    case TokenizerState::kDone:
      break;
  }
  return tokenizer_detail::Spanning(TokenKind::kEnd, text_.size(), text_.size(), text_.size());
}

inline Token Tokenizer::TagToken(size_t lt, TokenKind kind, size_t name_begin) {
  const size_t name_end = NameEnd(text_, name_begin);
  const TagAttributes attributes = ReadTagAttributes(text_, name_end);
  if (attributes.end == std::string_view::npos) {
    state_ = TokenizerState::kDone;
    return tokenizer_detail::Spanning(TokenKind::kIncomplete, lt, text_.size(), text_.size());
  }
  position_ = attributes.end;
  return Token{kind,
               lt,
               attributes.end,
               attributes.end,
               text_.substr(name_begin, name_end - name_begin),
               attributes.klass,
               attributes.id,
               attributes.self_closing};
}

inline Token Tokenizer::DataToken() {
  const size_t size = text_.size();
  const size_t at = position_;
  if (at >= size) {
    state_ = TokenizerState::kDone;
    return tokenizer_detail::Spanning(TokenKind::kEnd, size, size, size);
  }
  // After a text token the next byte is its '<': no search for it.
  const size_t found = text_[at] == '<' ? at : tokenizer_detail::FindByte(text_, at, '<');
  const size_t lt = found == std::string_view::npos ? size : found;
  if (lt > at) {
    position_ = lt;
    return tokenizer_detail::Spanning(TokenKind::kText, at, lt, lt);
  }
  if (lt + 1 >= size) {  // a '<' that ends the page
    position_ = size;
    return tokenizer_detail::Spanning(TokenKind::kText, lt, size, size);
  }
  const char next = text_[lt + 1];
  if (IsAsciiLetter(next)) return TagToken(lt, TokenKind::kStartTag, lt + 1);
  if (next == '/' && lt + 2 < size && IsAsciiLetter(text_[lt + 2])) {
    return TagToken(lt, TokenKind::kEndTag, lt + 2);
  }
  if (next == '!' && text_.compare(lt + 2, 2, "--") == 0) {
    position_ = tokenizer_detail::CommentEnd(text_, lt);
    return tokenizer_detail::Spanning(TokenKind::kComment, lt, position_, position_);
  }
  if (next == '!' && cdata_allowed_ && text_.compare(lt + 2, 7, "[CDATA[") == 0) {
    const size_t close = text_.find("]]>", lt + 9);
    position_ = close == std::string_view::npos ? size : close + 3;
    return tokenizer_detail::Spanning(TokenKind::kCData, lt, position_,
                                      close == std::string_view::npos ? size : close);
  }
  if (next == '!' || next == '?' || next == '/') {
    const size_t close = text_.find('>', lt + 2);
    position_ = close == std::string_view::npos ? size : close + 1;
    constexpr std::string_view kDoctype = "<!doctype";
    const bool doctype =
        next == '!' && EqualsFoldingAscii(text_.substr(lt, kDoctype.size()), kDoctype);
    return tokenizer_detail::Spanning(doctype ? TokenKind::kDoctype : TokenKind::kBogus, lt,
                                      position_, close == std::string_view::npos ? size : close);
  }
  position_ = lt + 1;  // a '<' that starts no tag
  return tokenizer_detail::Spanning(TokenKind::kText, lt, lt + 1, lt + 1);
}
