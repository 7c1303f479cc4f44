// The stack of open elements of an HTML5 tree builder, over the tokenizer's tokens: it follows
// the tree-construction rules that decide where an element ends (self-closing flags ignored on
// non-void elements, a <p> closed by a following block start tag or by its parent's end, "</p>"
// without an open <p>, implied ends of <li>, <dd>, <dt> and table cells, end tags ignored when a
// special element stands in the way, foreign content, quirks mode) and switches the tokenizer
// into raw text. It builds no tree: it tells a listener what happens, in text order. It keeps the
// list of active formatting elements (markers at cells, Noah's Ark limit of 3, the adoption
// agency's common cases) and records how that list changes along the page, which the parser
// reopens around later text, and where it rebuilds what the bytes say: an element whose content
// the adoption agency moves, an element that leaves a formatting element open behind it, an end
// tag that stops a reopening. Content fostered out of a table and foreign content are marked
// frozen element by element; nesting too deep or a raw-text element left open freezes the page
// from there.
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
// Entries of one name and attributes the list of active formatting elements keeps after its last
// marker (Noah's Ark): a fourth drops the earliest.
inline constexpr size_t kNoahsArk = 3;
// The adoption agency's outer rounds for one end tag: past this many special elements open inside
// the formatting element, the page is frozen from there.
inline constexpr size_t kAdoptionRounds = 8;

struct OpenElement {
  size_t begin = 0;    // its '<'
  size_t content = 0;  // just past its start tag
  std::string_view name;
  TagId id = kOther;
  uint32_t props = 0;  // TagProperty bits
  std::string_view klass;
  std::string_view ident;
  bool frozen = false;       // fostered, foreign or inside such: the parser rebuilds it
  bool foreign = false;      // tokens inside follow the foreign content rules
  bool rebuilt = false;      // its own tree differs from its bytes, or it leaves a formatting
                             // element open behind it
  bool detached = false;     // the adoption agency took it off the parser's stack; end tags miss it
  bool leaves_open = false;  // a formatting element inside it ended without its end tag
};

// A byte range of the page whose tree the parser rebuilds: a unit that holds its first byte stays.
// (Formatting elements the parser reopens around text are no such range: they are reopened the
// same wherever a unit stands among units of the same formatting list.)
struct RebuiltRange {
  size_t begin;
  size_t end;
};

// From byte `at` on, the formatting elements listed (names and attributes, after the last marker)
// hash to `signature`.
struct FormattingState {
  size_t at;
  uint64_t signature;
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
//   LoneParagraphEnd()         a "</p>" with no <p> open, just before its BlockStarts()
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
    token_begin_ = text_.size();
    while (open_.size() > 1) Pop(text_.size(), text_.size(), Ending::kAtEnd);
    NoteFormattingState();
  }

  const OpenElement& operator[](size_t index) const { return open_[index]; }
  size_t size() const { return open_.size(); }
  // Where nothing moves any more (nesting too deep, a raw-text element left open); SIZE_MAX when
  // the page reads to its end.
  size_t frozen_from() const { return frozen_from_; }
  // Where the parser rebuilds what the bytes say, in no particular order.
  std::vector<RebuiltRange>& rebuilt() { return rebuilt_; }
  // How the list of formatting elements changes, in text order.
  std::vector<FormattingState>& formatting_states() { return states_; }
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

  struct FormattingEntry {
    size_t begin;  // the element's '<'; kNone for a marker
    std::string_view name;
    std::string_view attributes;  // the start tag past its name, as written
    bool on_stack;                // still open; else the parser reopens a copy of it
    uint64_t hash = 0;  // of its name and attributes, letters folded (odd); 0 until needed
  };

  void ScanTokens() {
    Tokenizer tokenizer(text_);
    for (;;) {
      tokenizer.set_cdata_allowed(Top().foreign);
      const Token token = tokenizer.NextToken();
      token_begin_ = token.begin;
      formatting_tag_ = false;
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
      // Formatting tags change the list inside units; the state counts at the other tags.
      const bool tag = token.kind == TokenKind::kStartTag || token.kind == TokenKind::kEndTag;
      if (tag && !formatting_tag_) NoteFormattingState();
      if (!go_on) return;
    }
  }

  // Records the list's state, from the first tag that changed it on, when it differs from the last
  // one recorded.
  void NoteFormattingState() {
    if (!formatting_changed_) return;
    formatting_changed_ = false;
    const size_t at = change_at_;
    // From each entry's hash, taken the first time it is needed: an <a> with a long address
    // changes the list twice, and rereading every entry's bytes at each change cost 3% of a real
    // page's scan.
    uint64_t signature = 0;
    for (size_t i = MarkerEnd(); i < formatting_.size(); ++i) {
      FormattingEntry& entry = formatting_[i];
      if (entry.hash == 0) entry.hash = HashBytes(HashBytes(0, entry.name), entry.attributes) | 1;
      signature = (signature + entry.hash) * 0x9E3779B97F4A7C15u;
      signature ^= signature >> 29;
    }
    const uint64_t last = states_.empty() ? 0 : states_.back().signature;
    if (signature != last) states_.push_back({at, signature});
  }

  // FNV-1a over `bytes`, ASCII letters folded, from `hash`.
  static uint64_t HashBytes(uint64_t hash, std::string_view bytes) {
    hash ^= 14695981039346656037ull;
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(FoldAscii(c));
      hash *= 1099511628211ull;
    }
    return hash;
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
      if (element.id == id && !element.detached &&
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
    formatting_tag_ = (info.props & kFormatting) != 0;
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
    if (info.id == kA) CloseOpenLink(tag);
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
    if ((props & kForeign) && token.self_closing) {
      // <svg/> and <math/> end where they start; other HTML elements ignore the slash.
      Pop(token.end, token.end, Ending::kOwnTag);
      return true;
    }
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
    formatting_tag_ = (info.props & kFormatting) != 0;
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
        listener_.LoneParagraphEnd();
        listener_.BlockStarts();  // "</p>" alone makes an empty paragraph
      } else {
        PopTo(p, tag, end, true);
      }
      return;
    }
    if (info.props & kFormatting) {
      if (!Adopt(name, tag, end)) AnyOtherEndTag(name, tag, end);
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
    AnyOtherEndTag(name, tag, end);
  }

  // The innermost element of that name, unless a special element comes first.
  void AnyOtherEndTag(std::string_view name, size_t tag, size_t end) {
    for (size_t i = open_.size() - 1, seen = 0; i >= 1; --i, ++seen) {
      if (seen >= kEndTagReach) {
        Freeze(tag);
        return;
      }
      if (!open_[i].detached && EqualsFoldingAscii(open_[i].name, name)) {
        PopTo(i, tag, end, true);
        return;
      }
      if (open_[i].props & kSpecial) return;
    }
  }

  // The list of active formatting elements.

  // The last entry after the last marker named `name`; kNone when there is none.
  size_t FindEntry(std::string_view name) const {
    for (size_t i = formatting_.size(); i > MarkerEnd(); --i) {
      if (EqualsFoldingAscii(formatting_[i - 1].name, name)) return i - 1;
    }
    return kNone;
  }

  // The entry of the open element that starts at `begin`; kNone when it has none.
  size_t EntryOf(size_t begin) const {
    for (size_t i = formatting_.size(); i > MarkerEnd(); --i) {
      if (formatting_[i - 1].begin == begin) return i - 1;
    }
    return kNone;
  }

  // Index just past the last marker.
  size_t MarkerEnd() const { return markers_.empty() ? 0 : markers_.back() + 1; }

  // A new formatting element joins the list; a fourth entry of the same name and attributes
  // after the last marker drops the earliest (Noah's Ark).
  void AddEntry(const OpenElement& element, std::string_view attributes, size_t tag) {
    if (formatting_.size() - MarkerEnd() >= kReach) {
      Freeze(tag);
      return;
    }
    size_t same = 0;
    size_t earliest = kNone;
    for (size_t i = formatting_.size(); i > MarkerEnd(); --i) {
      const FormattingEntry& entry = formatting_[i - 1];
      if (EqualsFoldingAscii(entry.name, element.name) && entry.attributes == attributes) {
        ++same;
        earliest = i - 1;
      }
    }
    if (same >= kNoahsArk) EraseEntry(earliest);
    PushEntry({element.begin, element.name, attributes, true});
  }

  void FormattingChanged() {
    if (!formatting_changed_) change_at_ = token_begin_;
    formatting_changed_ = true;
  }

  void PushEntry(const FormattingEntry& entry) {
    formatting_.push_back(entry);
    FormattingChanged();
  }

  void EraseEntry(size_t index) {
    formatting_.erase(formatting_.begin() + index);
    FormattingChanged();
  }

  // Cells, captions and objects end what formatting was open inside them.
  void ClearToMarker() {
    if (markers_.empty()) return;
    formatting_.resize(markers_.back());
    FormattingChanged();
    markers_.pop_back();
  }

  // An <a> start tag while an <a> is still listed: the parser ends the earlier one first.
  void CloseOpenLink(size_t tag) {
    const size_t entry = FindEntry("a");
    if (entry == kNone) return;
    const size_t begin = formatting_[entry].begin;
    Adopt("a", tag, tag);
    const size_t left = EntryOf(begin);
    if (left != kNone) EraseEntry(left);
    for (size_t i = open_.size() - 1, seen = 0; i >= 1 && seen < kReach; --i, ++seen) {
      if (open_[i].begin == begin && !open_[i].detached) {
        // Taken out of the stack from under other elements.
        open_[i].detached = true;
        open_[i].rebuilt = true;
        rebuilt_.push_back({tag, tag + 1});
        break;
      }
    }
  }

  // The adoption agency for the end tag of formatting element `name` at [tag, end). Returns false
  // when no entry of that name is listed (the end tag is then read as any other).
  bool Adopt(std::string_view name, size_t tag, size_t end) {
    if (EqualsFoldingAscii(Top().name, name) && !Top().detached && EntryOf(Top().begin) == kNone) {
      Pop(end, tag, Ending::kOwnTag);
      return true;
    }
    const size_t entry = FindEntry(name);
    if (entry == kNone) return false;
    if (!formatting_[entry].on_stack) {
      // Ended earlier without its end tag: the parser drops the entry, and may end a copy here.
      EraseEntry(entry);
      rebuilt_.push_back({tag, end});
      return true;
    }
    size_t index = kNone;
    for (size_t i = open_.size() - 1, seen = 0; i >= 1; --i, ++seen) {
      if (seen >= kReach) {
        Freeze(tag);
        return true;
      }
      if (open_[i].begin == formatting_[entry].begin && !open_[i].detached) {
        index = i;
        break;
      }
      if (open_[i].props & kScope) return true;  // not in scope: the end tag is ignored
    }
    if (index == kNone) return true;
    size_t furthest = kNone;
    for (size_t i = index + 1; i < open_.size(); ++i) {
      if (open_[i].props & kSpecial) {
        furthest = i;
        break;
      }
    }
    if (furthest == kNone) {
      // Nothing special inside: the elements above it end here, as the bytes say.
      EraseEntry(entry);
      PopTo(index, tag, end, true);
      return true;
    }
    // The furthest block and what is open inside it move out of the formatting element, which
    // is copied into each special element open there in turn, the last copy ending here with
    // what is open above it: all of them are rebuilt. The formatting element leaves the stack,
    // and so do the other elements between it and the furthest block but formatting ones.
    size_t last_special = furthest;
    size_t specials = 0;
    for (size_t i = furthest; i < open_.size(); ++i) {
      if (open_[i].props & kSpecial) {
        last_special = i;
        ++specials;
      }
    }
    if (specials > kAdoptionRounds) {
      Freeze(tag);
      return true;
    }
    rebuilt_.push_back({tag, end});
    for (size_t i = index; i < open_.size(); ++i) open_[i].rebuilt = true;
    for (size_t i = index; i < furthest; ++i) {
      if (i == index || EntryOf(open_[i].begin) == kNone) open_[i].detached = true;
    }
    EraseEntry(entry);
    while (open_.size() - 1 > last_special) Pop(tag, tag, Ending::kImplied);
    return true;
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
    if (!element.foreign) {
      if (info.props & kFormatting) {
        const size_t after_name = static_cast<size_t>(name.data() - text_.data()) + name.size();
        AddEntry(element, text_.substr(after_name, token.end - after_name), tag);
      } else if (IsMarker(element)) {
        markers_.push_back(formatting_.size());
        PushEntry({kNone, {}, {}, false});
      }
    }
    listener_.Pushed(open_.size() - 1);
  }

  static bool IsMarker(const OpenElement& element) {
    return (element.props & kScope) && element.id != kTable && !element.foreign;
  }

  // Pops the top element: ended by its own tag (ending at `end`), implied by the token at
  // `closer`, or by the end of the page.
  void Pop(size_t end, size_t closer, Ending ending) {
    OpenElement& element = Top();
    OpenElement& parent = open_[open_.size() - 2];
    if ((element.props & kFormatting) && !element.foreign && !element.detached) {
      const size_t entry = EntryOf(element.begin);
      if (entry != kNone) {
        if (ending == Ending::kImplied) {
          // Left open across a boundary: the parser reopens it around what comes next.
          formatting_[entry].on_stack = false;
          parent.leaves_open = true;
        } else {
          EraseEntry(entry);
        }
      }
    }
    if (IsMarker(element)) {
      ClearToMarker();
    } else if (element.leaves_open && ending != Ending::kAtEnd) {
      element.rebuilt = true;
      parent.leaves_open = true;
    }
    if (element.rebuilt) {
      rebuilt_.push_back({element.begin, ending == Ending::kOwnTag ? end : closer});
    }
    listener_.Popping(open_.size() - 1, end, closer, ending);
    --open_count_[Top().id];
    open_.pop_back();
  }

  std::string_view text_;
  Listener& listener_;
  std::vector<OpenElement> open_;
  std::vector<FormattingEntry> formatting_;  // the list of active formatting elements
  std::vector<size_t> markers_;              // where its markers stand
  std::vector<RebuiltRange> rebuilt_;
  std::vector<FormattingState> states_;
  bool formatting_changed_ = false;
  size_t change_at_ = 0;         // the first tag that changed the list since its state was recorded
  size_t token_begin_ = 0;       // the token being read
  bool formatting_tag_ = false;  // ...is a formatting element's tag
  size_t open_count_[kTagIdCount] = {};
  size_t frozen_from_ = SIZE_MAX;
  bool seen_tag_ = false;
  bool quirks_ = true;
  size_t raw_text_start_ = kNone;          // the '<' of the last raw-text element's start tag
  size_t raw_text_begin_content_ = kNone;  // ...and just past it
};
