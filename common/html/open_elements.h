// The stack of open elements of an HTML5 tree builder, over the tokenizer's tokens: it follows
// the tree-construction rules that decide where an element ends (self-closing flags ignored on
// non-void elements, a <p> closed by a following block start tag or by its parent's end, "</p>"
// without an open <p>, implied ends of <li>, <dd>, <dt> and table cells, end tags ignored when a
// special element stands in the way, foreign content, quirks mode) and switches the tokenizer
// into raw text. It builds no tree: it tells a listener what happens, in text order. Where the
// parser would rebuild what the bytes say (a formatting element left open across a boundary,
// content fostered out of a table, nesting too deep) it marks the page frozen from there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/html/tags.h"
#include "common/html/text_measure.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

// Elements open at once; deeper nesting is hostile or broken, and the scan ends there.
inline constexpr size_t kMaxDepth = 1024;
// Searches down the open elements stop after this many; one that would go further ends moving
// there instead, so each tag costs constant time under deep nesting.
inline constexpr size_t kReach = 64;
// An end tag of an unknown name looks this far down for its element (stray closing tags).
inline constexpr size_t kEndTagReach = 16;

struct OpenElement {
  size_t begin = 0;    // its '<'
  size_t content = 0;  // just past its start tag
  std::string_view name;
  TagId id = kOther;
  uint32_t props = 0;  // TagProperty bits
  std::string_view klass;
  std::string_view ident;
  bool frozen = false;   // fostered, foreign or inside such: the parser rebuilds it
  bool foreign = false;  // tokens inside follow the foreign content rules
};

// How an element ended: by its own end tag, implied by the next token, or by the page's end.
enum class Ending { kOwnTag, kImplied, kAtEnd };

// Listener needs, called in text order:
//   Pushed(index)              element `index` was pushed on top of its parent (index - 1)
//   Popping(index, end, closer, ending)
//                              the top element is about to be popped; it ends at `end` (its own
//                              tag) or at the token at `closer`
//   Text(begin, end)           text that shows something, from its first byte that is not white
//                              space, in the top element (text fostered out of a table excepted)
//   InlineVoid(begin, end)     a void element that is no block (<img>, <input>...)
//   VoidBlock()                a void block (<hr>) in the top element
//   BlockStarts()              a block starts in the top element (or "</p>" alone)
//   Br()                       a <br>
//   Picture(tag_end)           an <img> whose start tag ends at `tag_end`
template <typename Listener>
class OpenElements {
 public:
  OpenElements(std::string_view text, Listener& listener) : text_(text), listener_(listener) {
    open_.reserve(64);
    OpenElement root;
    root.name = "body";
    open_.push_back(root);
  }

  // Reads the page; the elements still open at its end close there.
  void Build() {
    ScanTokens();
    while (open_.size() > 1) Pop(text_.size(), text_.size(), Ending::kAtEnd);
  }

  const OpenElement& operator[](size_t index) const { return open_[index]; }
  size_t size() const { return open_.size(); }
  // Where the parser starts rebuilding what the bytes say; SIZE_MAX when it never does.
  size_t frozen_from() const { return frozen_from_; }
  // No doctype, or an old one: a <table> may sit inside a <p>.
  bool quirks() const { return quirks_; }

 private:
  // Scope bounds beyond kScope, for FindInScope.
  enum ScopeBound : uint32_t {
    kButtonScope = 1u << 31,  // also bounded by <button>
    kListScope = 1u << 30,    // also bounded by <ul>, <ol>
    kTableScope = 1u << 29,   // bounded by <table> alone
  };
  static constexpr size_t kNone = SIZE_MAX;

  void ScanTokens() {
    Tokenizer tokenizer(text_);
    for (;;) {
      tokenizer.set_cdata_allowed(Top().foreign);
      const Token token = tokenizer.NextToken();
      bool go_on = true;
      switch (token.kind) {
        case TokenKind::kText:
          Text(token.begin, token.end);
          break;
        case TokenKind::kStartTag:
          go_on = StartTag(token, tokenizer);
          break;
        case TokenKind::kEndTag:
          EndTag(token);
          break;
        case TokenKind::kRawText:
          Pop(token.end, token.content_end, Ending::kOwnTag);
          break;
        case TokenKind::kDoctype:
          if (!seen_tag_) Doctype(text_.substr(token.begin, token.content_end - token.begin));
          break;
        case TokenKind::kComment:
        case TokenKind::kBogus:
        case TokenKind::kCData:
          break;
        case TokenKind::kIncomplete:
          // A raw-text element left open: from its start tag on, nothing moves.
          Freeze(token.begin == raw_text_begin_content_ ? raw_text_start_ : token.begin);
          return;
        case TokenKind::kEnd:
          return;
      }
      if (!go_on) return;
    }
  }

  // Quirks mode (no doctype, or an old HTML one) lets a <table> sit inside a <p>.
  void Doctype(std::string_view doctype) {
    const bool system_id = std::count(doctype.begin(), doctype.end(), '"') >= 4 ||
                           std::count(doctype.begin(), doctype.end(), '\'') >= 4;
    quirks_ = !ContainsFolded(doctype, "html") || ContainsFolded(doctype, "html 4.0 ") ||
              ContainsFolded(doctype, "html 3") || ContainsFolded(doctype, "html 2") ||
              (!system_id && (ContainsFolded(doctype, "html 4.01 transitional") ||
                              ContainsFolded(doctype, "html 4.01 frameset")));
  }

  // How many elements from the top down to the innermost one named like `name` (or with `id`),
  // stopping at a scope bound; kNone when there is none within reach.
  size_t FindInScope(TagId id, std::string_view name, uint32_t bounds) {
    if (id != kNamed && id != kOther && open_count_[id] == 0) return kNone;
    for (size_t i = open_.size() - 1, seen = 0; i >= 1; --i, ++seen) {
      if (seen >= kReach) {
        Freeze(open_.back().begin);
        return kNone;
      }
      const OpenElement& element = open_[i];
      if (element.id == id &&
          (id != kNamed && id != kOther ? true : EqualsFoldingAscii(element.name, name))) {
        return i;
      }
      const bool bound =
          (bounds & kTableScope)
              ? element.id == kTable
              : (element.props & kScope) || ((bounds & kButtonScope) && element.id == kButton) ||
                    ((bounds & kListScope) && (element.id == kUl || element.id == kOl));
      if (bound) return kNone;
    }
    return kNone;
  }

  size_t FindHeadingInScope() {
    if (open_count_[kHeading] == 0) return kNone;
    for (size_t i = open_.size() - 1, seen = 0; i >= 1 && seen < kReach; --i, ++seen) {
      if (open_[i].id == kHeading) return i;
      if (open_[i].props & kScope) return kNone;
    }
    return kNone;
  }

  // Pops every element above index `keep`, each ended at `end` (its own tag ends there, for the
  // last, when `own` says so; otherwise the next token at `closer` ends it).
  void PopTo(size_t index, size_t closer, size_t end, bool own) {
    while (open_.size() - 1 > index) Pop(closer, closer, Ending::kImplied);
    Pop(own ? end : closer, closer, own ? Ending::kOwnTag : Ending::kImplied);
  }

  void ClosePIfOpen(size_t at) {
    const size_t p = FindInScope(kP, "p", kButtonScope);
    if (p != kNone) PopTo(p, at, at, false);
  }

  // Returns false where the scan ends (frozen from there).
  bool StartTag(const Token& token, Tokenizer& tokenizer) {
    seen_tag_ = true;
    const size_t tag = token.begin;
    const std::string_view name = token.name;
    TagInfo info = LookupTag(name);
    if (Top().foreign) {
      const bool breakout = IsBreakout(name);
      if (breakout) {
        while (open_.size() > 1 && Top().foreign) Pop(tag, tag, Ending::kImplied);
      } else {
        if (!token.self_closing) Push(tag, token, name, {kOther, 0}, true);
        return true;
      }
    }
    const uint32_t props = info.props;
    if (props & kIgnored) return true;
    if (props & kTablePart) return TableStart(tag, token, name, info);
    if (info.id == kBr) {
      listener_.Br();
      return true;
    }
    if (info.id == kTable && quirks_) {
      // A table inside a <p> in quirks mode: the <p> stays open around it.
    } else if (props & kClosesP) {
      ClosePIfOpen(tag);
    }
    if (info.id == kLi || info.id == kDd || info.id == kDt) ImpliedListEnd(tag, info.id);
    if (info.id == kHeading && Top().id == kHeading) Pop(tag, tag, Ending::kImplied);
    if (info.id == kA && open_count_[kA] > 0) {
      // A second <a> inside an open one: the parser closes and rebuilds the first.
      for (size_t i = open_.size() - 1; i >= 1; --i) {
        if (open_[i].id == kA) {
          Freeze(open_[i].begin);
          break;
        }
      }
    }
    if (props & kPicture) listener_.Picture(token.end);
    if (props & kVoid) {
      if (props & kBlock) {
        listener_.VoidBlock();
      } else {
        listener_.InlineVoid(tag, token.end);
      }
      return true;
    }
    if (props & kBlock) listener_.BlockStarts();
    if (open_.size() > kMaxDepth) {
      Freeze(tag);
      return false;
    }
    if (props & kPlaintext) {
      Push(tag, token, name, info, false);
      Freeze(tag);
      return false;
    }
    Push(tag, token, name, info, info.props & kForeign);
    if (props & kRawText) {
      raw_text_start_ = tag;
      raw_text_begin_content_ = token.end;
      tokenizer.EnterRawText(
          name, (props & kScript) ? TokenizerState::kScriptData : TokenizerState::kRawText);
    }
    return true;
  }

  void ImpliedListEnd(size_t tag, TagId id) {
    for (size_t i = open_.size() - 1, seen = 0; i >= 1 && seen < kReach; --i, ++seen) {
      const OpenElement& element = open_[i];
      const bool match = id == kLi ? element.id == kLi : element.id == kDd || element.id == kDt;
      if (match) {
        PopTo(i, tag, tag, false);
        return;
      }
      if ((element.props & kSpecial) && element.id != kDiv && element.id != kP &&
          !EqualsFoldingAscii(element.name, "address")) {
        return;
      }
    }
  }

  bool TableStart(size_t tag, const Token& token, std::string_view name, TagInfo info) {
    if (open_count_[kTable] == 0) return true;  // outside a table the parser ignores it
    // Clear back to the context the part belongs in, as the table insertion modes do.
    auto context = [&](const OpenElement& element) {
      if (element.id == kTable) return true;
      if (info.id == kTd || info.id == kTh) return (element.props & kTableContext) != 0;
      if (info.id == kTr) return element.id != kTr && (element.props & kTableContext) != 0;
      return false;
    };
    for (size_t seen = 0; open_.size() > 1 && !context(Top()); ++seen) {
      if (seen >= kReach) {
        Freeze(tag);
        return false;
      }
      Pop(tag, tag, Ending::kImplied);
    }
    if (open_.size() == 1) return true;
    if (info.props & kVoid) return true;
    if (open_.size() > kMaxDepth) {
      Freeze(tag);
      return false;
    }
    Push(tag, token, name, info, false);
    return true;
  }

  void EndTag(const Token& token) {
    seen_tag_ = true;
    const size_t tag = token.begin;
    const std::string_view name = token.name;
    const TagInfo info = LookupTag(name);
    const size_t end = token.end;
    if (Top().foreign) {
      for (size_t i = open_.size() - 1; i >= 1 && open_[i].foreign; --i) {
        if (EqualsFoldingAscii(open_[i].name, name)) {
          PopTo(i, tag, end, true);
          return;
        }
      }
    }
    if (info.props & kIgnored) return;
    if (info.id == kBr) {
      listener_.Br();
      return;
    }
    if (info.id == kP) {
      const size_t p = FindInScope(kP, name, kButtonScope);
      if (p == kNone) {
        listener_.BlockStarts();  // "</p>" alone makes an empty paragraph
      } else {
        PopTo(p, tag, end, true);
      }
      return;
    }
    if (info.props & kFormatting) {
      if (Top().id == info.id && EqualsFoldingAscii(Top().name, name)) {
        Pop(end, tag, Ending::kOwnTag);
        return;
      }
      const size_t match = FindInScope(info.id, name, 0);
      if (match != kNone) {
        // The adoption agency rebuilds what the bytes say here.
        Freeze(open_[match].begin);
        PopTo(match, tag, end, true);
      }
      return;
    }
    if (info.props & kSpecial) {
      uint32_t bounds = 0;
      if ((info.props & kTablePart) || info.id == kTable) bounds = kTableScope;
      if (info.id == kLi) bounds = kListScope;
      const size_t match =
          info.id == kHeading ? FindHeadingInScope() : FindInScope(info.id, name, bounds);
      if (match != kNone) PopTo(match, tag, end, true);
      return;
    }
    // Any other end tag: the innermost element of that name, unless a special element comes
    // first.
    for (size_t i = open_.size() - 1, seen = 0; i >= 1; --i, ++seen) {
      if (seen >= kEndTagReach) {
        Freeze(tag);
        return;
      }
      if (EqualsFoldingAscii(open_[i].name, name)) {
        PopTo(i, tag, end, true);
        return;
      }
      if (open_[i].props & kSpecial) return;
    }
    return;
  }

  OpenElement& Top() { return open_.back(); }

  void Freeze(size_t from) { frozen_from_ = std::min(frozen_from_, from); }

  void Text(size_t begin, size_t end) {
    const size_t first = SpaceEnd(text_.substr(begin, end - begin));
    if (begin + first == end) return;
    if (Top().props & kTableContext) {
      Top().frozen = true;  // text fostered out of the table
      return;
    }
    listener_.Text(begin + first, end);
  }

  void Push(size_t tag, const Token& token, std::string_view name, TagInfo info, bool foreign) {
    const OpenElement& parent = Top();
    OpenElement element;
    element.begin = tag;
    element.content = token.end;
    element.name = name;
    element.id = info.id;
    element.props = info.props;
    element.klass = token.klass;
    element.ident = token.id;
    element.foreign = foreign || (parent.foreign && parent.id != kForeignObject);
    // Content the parser moves out of a table, and anything foreign, it rebuilds.
    element.frozen = parent.frozen || element.foreign ||
                     ((parent.props & kTableContext) && !(info.props & kTablePart));
    open_.push_back(element);
    ++open_count_[info.id];
    listener_.Pushed(open_.size() - 1);
  }

  // Pops the top element: ended by its own tag (ending at `end`), implied by the token at
  // `closer`, or by the end of the page.
  void Pop(size_t end, size_t closer, Ending ending) {
    const OpenElement& element = Top();
    if (ending == Ending::kImplied && (element.props & kFormatting) && !element.foreign) {
      // Left open across a boundary, the parser rebuilds it further on.
      Freeze(element.begin);
    }
    listener_.Popping(open_.size() - 1, end, closer, ending);
    --open_count_[Top().id];
    open_.pop_back();
  }

  std::string_view text_;
  Listener& listener_;
  std::vector<OpenElement> open_;
  size_t open_count_[kTagIdCount] = {};
  size_t frozen_from_ = SIZE_MAX;
  bool seen_tag_ = false;
  bool quirks_ = true;
  size_t raw_text_start_ = kNone;          // the '<' of the last raw-text element's start tag
  size_t raw_text_begin_content_ = kNone;  // ...and just past it
};
