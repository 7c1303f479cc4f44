#include "common/html/tokenizer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "text/ascii.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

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

}  // namespace

// `</name` followed by a space, '/' or '>' at `at`.
bool IsEndTagOf(std::string_view text, size_t at, std::string_view name) {
  if (at + 2 + name.size() >= text.size() || text[at + 1] != '/') return false;
  const char after = text[at + 2 + name.size()];
  return EqualsFoldingAscii(text.substr(at + 2, name.size()), name) &&
         (tokenizer_detail::IsSpace(after) || after == '/' || after == '>');
}

// `<name` followed by a space, '/' or '>' at `at`.
bool IsStartTagOf(std::string_view text, size_t at, std::string_view name) {
  if (at + 1 + name.size() >= text.size()) return false;
  const char after = text[at + 1 + name.size()];
  return EqualsFoldingAscii(text.substr(at + 1, name.size()), name) &&
         (tokenizer_detail::IsSpace(after) || after == '/' || after == '>');
}

void Tokenizer::EnterRawText(std::string_view name, TokenizerState state) {
  raw_name_ = name;
  state_ = state;
}

Token Tokenizer::RawTextToken() {
  const size_t from = position_;
  const size_t close = state_ == TokenizerState::kScriptData ? ScriptEnd(text_, from)
                                                             : RawTextEnd(text_, from, raw_name_);
  state_ = TokenizerState::kData;
  if (close == kNone) {
    state_ = TokenizerState::kDone;
    return tokenizer_detail::Spanning(TokenKind::kIncomplete, from, text_.size(), text_.size());
  }
  const TagAttributes end_tag = ReadTagAttributes(text_, close + 2 + raw_name_.size());
  if (end_tag.end == kNone) {
    state_ = TokenizerState::kDone;
    return tokenizer_detail::Spanning(TokenKind::kIncomplete, from, text_.size(), text_.size());
  }
  position_ = end_tag.end;
  Token token = tokenizer_detail::Spanning(TokenKind::kRawText, from, end_tag.end, close);
  token.name = text_.substr(close + 2, raw_name_.size());
  return token;
}

// Just past the comment whose "<!--" is at `at`: "<!-->", "<!--->", then the first "--" (more
// dashes allowed) followed by '>' or "!>".
size_t tokenizer_detail::CommentEnd(std::string_view text, size_t at) {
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
