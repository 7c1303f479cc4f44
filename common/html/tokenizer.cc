#include "common/html/tokenizer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/ascii.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

// The bytes that end a token in the tokenizer's states, as bits of one table entry per byte.
enum ByteStop : uint8_t {
  kSpaceByte = 1u << 0,          // white space
  kNameStop = 1u << 1,           // ends a tag name: white space, '/', '>'
  kAttributeNameStop = 1u << 2,  // ends an attribute's name: those and '='
  kValueStop = 1u << 3,          // ends an unquoted value: white space, '>'
};

constexpr std::array<uint8_t, 256> kByteStops = [] {
  std::array<uint8_t, 256> stops{};
  for (unsigned char c : {' ', '\t', '\n', '\f', '\r'}) {
    stops[c] = kSpaceByte | kNameStop | kAttributeNameStop | kValueStop;
  }
  stops['/'] = kNameStop | kAttributeNameStop;
  stops['>'] = kNameStop | kAttributeNameStop | kValueStop;
  stops['='] = kAttributeNameStop;
  return stops;
}();

bool Stops(char c, ByteStop stop) {
  return kByteStops[static_cast<unsigned char>(c)] & stop;
}

bool IsSpace(unsigned char c) {
  return kByteStops[c] & kSpaceByte;
}

// The offset of the '<' of the end tag that closes raw text starting at `from`; kNone if none.
size_t RawTextEnd(std::string_view text, size_t from, std::string_view name) {
  while (from < text.size()) {
    const size_t lt = text.find('<', from);
    if (lt == std::string_view::npos) return kNone;
    if (IsEndTagOf(text, lt, name)) return lt;
    from = lt + 1;
  }
  return kNone;
}

// The same for script data: "<!--" enters the escaped state, where "<script" enters the double
// escaped one, "</script" there leaves it, and "-->" leaves both.
size_t ScriptEnd(std::string_view text, size_t from) {
  enum { kData, kEscaped, kDoubleEscaped } state = kData;
  size_t dashes = 0;  // the next "-->" at or after `at`, found once per escape
  for (size_t at = from;;) {
    const size_t lt = text.find('<', at);
    if (state != kData) {
      if (dashes < at) dashes = text.find("-->", at);
      if (dashes != std::string_view::npos && dashes < lt) {
        state = kData;
        at = dashes + 3;
        continue;
      }
    }
    if (lt == std::string_view::npos) return kNone;
    at = lt + 1;
    if (state == kData) {
      if (IsEndTagOf(text, lt, "script")) return lt;
      if (text.compare(lt, 4, "<!--") == 0) {
        state = kEscaped;
        at = lt + 2;  // "<!-->" ends the escape at once: its "-->" starts at the first '-'
        dashes = 0;
      }
    } else if (state == kEscaped) {
      if (IsEndTagOf(text, lt, "script")) return lt;
      if (IsStartTagOf(text, lt, "script")) state = kDoubleEscaped;
    } else if (IsEndTagOf(text, lt, "script")) {
      state = kEscaped;
    }
  }
}

// Just past the comment whose "<!--" is at `at`: "<!-->", "<!--->", then the first "--" (more
// dashes allowed) followed by '>' or "!>".
size_t CommentEnd(std::string_view text, size_t at) {
  size_t i = at + 4;
  if (text.compare(i, 1, ">") == 0) return i + 1;
  if (text.compare(i, 2, "->") == 0) return i + 2;
  for (;;) {
    const size_t dashes = text.find("--", i);
    if (dashes == std::string_view::npos) return text.size();
    size_t k = dashes + 2;
    while (k < text.size() && text[k] == '-') ++k;
    if (k < text.size() && text[k] == '>') return k + 1;
    if (text.compare(k, 2, "!>") == 0) return k + 2;
    i = k;
  }
}

Token Spanning(TokenKind kind, size_t begin, size_t end, size_t content_end) {
  Token token;
  token.kind = kind;
  token.begin = begin;
  token.end = end;
  token.content_end = content_end;
  return token;
}

}  // namespace

size_t NameEnd(std::string_view text, size_t from) {
  while (from < text.size() && !Stops(text[from], kNameStop)) ++from;
  return from;
}

TagAttributes ReadTagAttributes(std::string_view text, size_t at) {
  TagAttributes tag{kNone, false, {}, {}};
  const size_t size = text.size();
  size_t i = at;
  for (;;) {
    while (i < size && IsSpace(text[i])) ++i;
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
    while (i < size && !Stops(text[i], kAttributeNameStop)) ++i;
    const std::string_view name = text.substr(name_begin, i - name_begin);
    while (i < size && IsSpace(text[i])) ++i;
    if (i >= size) return tag;
    if (text[i] != '=') continue;
    ++i;
    while (i < size && IsSpace(text[i])) ++i;
    if (i >= size) return tag;
    std::string_view value;
    if (text[i] == '"' || text[i] == '\'') {
      const size_t close = text.find(text[i], i + 1);
      if (close == std::string_view::npos) return tag;
      value = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    } else {
      const size_t value_begin = i;
      while (i < size && !Stops(text[i], kValueStop)) ++i;
      value = text.substr(value_begin, i - value_begin);
    }
    if (EqualsFoldingAscii(name, "class") && tag.klass.empty()) tag.klass = value;
    if (EqualsFoldingAscii(name, "id") && tag.id.empty()) tag.id = value;
  }
}

// `</name` followed by a space, '/' or '>' at `at`.
bool IsEndTagOf(std::string_view text, size_t at, std::string_view name) {
  if (at + 2 + name.size() >= text.size() || text[at + 1] != '/') return false;
  const char after = text[at + 2 + name.size()];
  return EqualsFoldingAscii(text.substr(at + 2, name.size()), name) &&
         (IsSpace(after) || after == '/' || after == '>');
}

// `<name` followed by a space, '/' or '>' at `at`.
bool IsStartTagOf(std::string_view text, size_t at, std::string_view name) {
  if (at + 1 + name.size() >= text.size()) return false;
  const char after = text[at + 1 + name.size()];
  return EqualsFoldingAscii(text.substr(at + 1, name.size()), name) &&
         (IsSpace(after) || after == '/' || after == '>');
}

void Tokenizer::EnterRawText(std::string_view name, TokenizerState state) {
  raw_name_ = name;
  state_ = state;
}

Token Tokenizer::NextToken() {
  switch (state_) {
    case TokenizerState::kData:
      return DataToken();
    case TokenizerState::kRawText:
    case TokenizerState::kScriptData:
      return RawTextToken();
    case TokenizerState::kPlaintext: {
      state_ = TokenizerState::kDone;
      const Token rest = Spanning(TokenKind::kText, position_, text_.size(), text_.size());
      position_ = text_.size();
      return rest;
    }
    case TokenizerState::kDone:
      break;
  }
  return Spanning(TokenKind::kEnd, text_.size(), text_.size(), text_.size());
}

Token Tokenizer::RawTextToken() {
  const size_t from = position_;
  const size_t close = state_ == TokenizerState::kScriptData ? ScriptEnd(text_, from)
                                                             : RawTextEnd(text_, from, raw_name_);
  state_ = TokenizerState::kData;
  if (close == kNone) {
    state_ = TokenizerState::kDone;
    return Spanning(TokenKind::kIncomplete, from, text_.size(), text_.size());
  }
  const TagAttributes end_tag = ReadTagAttributes(text_, close + 2 + raw_name_.size());
  if (end_tag.end == kNone) {
    state_ = TokenizerState::kDone;
    return Spanning(TokenKind::kIncomplete, from, text_.size(), text_.size());
  }
  position_ = end_tag.end;
  Token token = Spanning(TokenKind::kRawText, from, end_tag.end, close);
  token.name = text_.substr(close + 2, raw_name_.size());
  return token;
}

Token Tokenizer::TagToken(size_t lt, TokenKind kind, size_t name_begin) {
  const size_t name_end = NameEnd(text_, name_begin);
  const TagAttributes attributes = ReadTagAttributes(text_, name_end);
  if (attributes.end == kNone) {
    state_ = TokenizerState::kDone;
    return Spanning(TokenKind::kIncomplete, lt, text_.size(), text_.size());
  }
  position_ = attributes.end;
  Token token = Spanning(kind, lt, attributes.end, attributes.end);
  token.name = text_.substr(name_begin, name_end - name_begin);
  token.klass = attributes.klass;
  token.id = attributes.id;
  token.self_closing = attributes.self_closing;
  return token;
}

Token Tokenizer::DataToken() {
  const size_t size = text_.size();
  const size_t at = position_;
  if (at >= size) {
    state_ = TokenizerState::kDone;
    return Spanning(TokenKind::kEnd, size, size, size);
  }
  const void* found = memchr(text_.data() + at, '<', size - at);
  const size_t lt =
      found ? static_cast<size_t>(static_cast<const char*>(found) - text_.data()) : size;
  if (lt > at) {
    position_ = lt;
    return Spanning(TokenKind::kText, at, lt, lt);
  }
  if (lt + 1 >= size) {  // a '<' that ends the page
    position_ = size;
    return Spanning(TokenKind::kText, lt, size, size);
  }
  const char next = text_[lt + 1];
  if (IsAsciiLetter(next)) return TagToken(lt, TokenKind::kStartTag, lt + 1);
  if (next == '/' && lt + 2 < size && IsAsciiLetter(text_[lt + 2])) {
    return TagToken(lt, TokenKind::kEndTag, lt + 2);
  }
  if (next == '!' && text_.compare(lt + 2, 2, "--") == 0) {
    position_ = CommentEnd(text_, lt);
    return Spanning(TokenKind::kComment, lt, position_, position_);
  }
  if (next == '!' && cdata_allowed_ && text_.compare(lt + 2, 7, "[CDATA[") == 0) {
    const size_t close = text_.find("]]>", lt + 9);
    position_ = close == kNone ? size : close + 3;
    return Spanning(TokenKind::kCData, lt, position_, close == kNone ? size : close);
  }
  if (next == '!' || next == '?' || next == '/') {
    const size_t close = text_.find('>', lt + 2);
    position_ = close == kNone ? size : close + 1;
    constexpr std::string_view kDoctype = "<!doctype";
    const bool doctype =
        next == '!' && EqualsFoldingAscii(text_.substr(lt, kDoctype.size()), kDoctype);
    return Spanning(doctype ? TokenKind::kDoctype : TokenKind::kBogus, lt, position_,
                    close == kNone ? size : close);
  }
  position_ = lt + 1;  // a '<' that starts no tag
  return Spanning(TokenKind::kText, lt, lt + 1, lt + 1);
}
