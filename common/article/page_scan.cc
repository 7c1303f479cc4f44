#include "common/article/page_scan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/article/body_score.h"
#include "common/article/hints.h"
#include "common/article/rules.h"
#include "common/html/text_measure.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

namespace {

constexpr size_t kNone = kNoOffset;

// Scope bounds beyond kScope, for FindInScope.
enum ScopeBound : uint32_t {
  kButtonScope = 1u << 31,  // also bounded by <button>
  kListScope = 1u << 30,    // also bounded by <ul>, <ol>
  kTableScope = 1u << 29,   // bounded by <table> alone
};

struct Run {
  size_t begin = kNone;
  size_t end = 0;
  uint64_t text = 0;
  uint64_t link = 0;
  uint64_t commas = 0;
  uint64_t bold = 0;
};

struct Open {
  size_t begin = 0;    // its '<'
  size_t content = 0;  // just past its start tag
  std::string_view name;
  TagId id = kOther;
  uint32_t props = 0;
  std::string_view klass;
  std::string_view ident;
  bool frozen = false;     // fostered, foreign or inside such: nothing in it moves
  bool foreign = false;    // tokens inside follow the foreign content rules
  bool unlikely = false;   // inside a part that is never the article
  bool flagged = false;    // its own class or id speaks against it
  bool weakly = false;     // ...by a weak word alone
  uint32_t cells = 0;      // for a row, its cells; for a cell, whether it is a <td>
  bool data_cell = false;  // for a row, whether one of its cells is a <td>
  bool has_block = false;
  bool has_fixed = false;
  bool scored = false;
  uint32_t fixed_depth = 0;
  uint32_t formatting = 0;
  int weight = 0;
  double score = 0;
  double score_all = 0;
  uint64_t prose = 0;
  uint64_t prose_all = 0;  // text of every paragraph that scored, unlikely parts too
  uint64_t text = 0;
  uint64_t commas = 0;
  uint64_t link = 0;
  uint64_t bold = 0;  // text inside <b> or <strong>
  size_t units = 0;   // outermost unit candidates inside
  int brs = 0;        // <br> seen since the run's last node
  size_t runs = 0;
  Run run;
  Run pending;  // the first run, a unit only once a second run or a block shows up
};

uint32_t FormattingMark(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
  return hash | 1;
}

class PageScanner {
 public:
  PageScanner(std::string_view text, bool keep_set_aside)
      : text_(text), keep_set_aside_(keep_set_aside) {
    open_.reserve(64);
    // Pages hold a unit candidate every few hundred bytes: growing to that many would copy them.
    pieces_.reserve(text.size() / 256);
    Open root;
    root.name = "body";
    open_.push_back(root);
  }

  void Scan() {
    ScanTokens();
    // Elements still open at the end close there; none of them is a unit.
    while (open_.size() > 1) Pop(text_.size(), text_.size(), kAtEnd);
    Open& root = open_[0];
    FlushRuns(0);
    candidates_.push_back({0,
                           0,
                           text_.size(),
                           text_.size(),
                           "body",
                           {},
                           {},
                           root.score,
                           root.score_all,
                           0,
                           root.prose,
                           root.text,
                           root.link,
                           0,
                           SIZE_MAX});
  }

  PageScan Take() {
    PageScan scan;
    scan.weakly_flagged_holds_most = weakly_flagged_prose_ * 2 > open_[0].prose_all;
    scan.pieces = std::move(pieces_);
    scan.candidates = std::move(candidates_);
    scan.frozen_from = frozen_from_;
    scan.fixed_sections = std::move(fixed_sections_);
    scan.quirks = quirks_;
    scan.set_aside = std::move(set_aside_);
    return scan;
  }

 private:
  enum Ending { kOwnTag, kImplied, kAtEnd };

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
          Pop(token.end, token.content_end, kOwnTag);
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

  Open& Top() { return open_.back(); }

  // The first byte at or after `at` that is not white space.
  size_t SpaceEndAt(size_t at) const {
    return at >= text_.size() ? text_.size() : at + SpaceEnd(text_.substr(at));
  }

  void Text(size_t begin, size_t end) {
    const std::string_view text = text_.substr(begin, end - begin);
    const size_t first = SpaceEnd(text);
    if (first == text.size()) return;
    size_t last = text.size();
    while (IsAsciiSpace(text[last - 1])) --last;
    Open& top = Top();
    if (top.props & kTableContext) {
      top.frozen = true;  // text fostered out of the table
      return;
    }
    if (IsBlankText(text.substr(first, last - first))) return;
    const TextCount count = CountText(text.substr(first, last - first));
    top.text += count.bytes;
    top.commas += count.commas;
    Extend(open_.size() - 1, begin + first, begin + last, count.bytes, 0, count.commas, 0);
  }

  // Adds an inline node to the run of element `index`; <br><br> before it starts a new run.
  void Extend(size_t index, size_t begin, size_t end, uint64_t text, uint64_t link, uint64_t commas,
              uint64_t bold) {
    Open& element = open_[index];
    if (element.brs >= 2) EndRun(index);
    element.brs = 0;
    Run& run = element.run;
    if (run.begin == kNone) run.begin = begin;
    run.end = end;
    run.text += text;
    run.link += link;
    run.commas += commas;
    run.bold += bold;
  }

  void EndRun(size_t index) {
    Open& element = open_[index];
    element.brs = 0;
    if (element.run.begin == kNone) return;
    if (element.pending.begin == kNone && !element.has_block && element.runs == 0) {
      element.pending = element.run;
    } else {
      if (element.pending.begin != kNone) EmitRun(index, element.pending);
      element.pending = {};
      EmitRun(index, element.run);
    }
    ++element.runs;
    element.run = {};
  }

  // Ends the current run; the first one becomes a unit once it is not the element's only content.
  void FlushRuns(size_t index) {
    EndRun(index);
    Open& element = open_[index];
    if (element.pending.begin != kNone && element.has_block) {
      EmitRun(index, element.pending);
      element.pending = {};
    }
  }

  void EmitRun(size_t index, const Run& run) {
    Open& element = open_[index];
    if (run.text == 0) return;
    Score(index, run.text, run.commas);
    if (element.frozen) return;
    ++element.units;
    AddTextPiece(
        {run.begin, run.end, run.text, run.link, run.commas, element.formatting,
         element.fixed_depth, UnitKind::kTextRun, false, element.id, element.name, element.begin},
        run.bold);
  }

  // Adds a unit of text, with how much of it is bold and whether a picture is right before it; a
  // run or block that stays wherever it stands is set aside at once (or left out).
  void AddTextPiece(Piece piece, uint64_t bold) {
    piece.bold = bold;
    piece.after_picture = picture_end_ == piece.begin;
    if (piece.kind != UnitKind::kParagraph && piece.kind != UnitKind::kWrapper &&
        StaysAnywhere(FactsOf(text_, piece))) {
      if (keep_set_aside_) set_aside_.push_back(piece);
      return;
    }
    pieces_.push_back(piece);
  }

  // A paragraph of enough text scores for its holder (open element `index`) and a few above.
  void Score(size_t index, uint64_t text, uint64_t commas) {
    if (text < kParagraphText || open_[index].frozen) return;
    const double score = ParagraphScore(text, commas);
    const bool unlikely = open_[index].unlikely;
    if (!unlikely) open_[index].prose += text;
    open_[index].prose_all += text;
    for (size_t level = 0; level < kScoreLevels && level <= index; ++level) {
      Open& ancestor = open_[index - level];
      const double divider = ScoreDivider(level);
      if (!unlikely) ancestor.score += score / divider;
      ancestor.score_all += score / divider;
      ancestor.scored = true;
    }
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
      const Open& element = open_[i];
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

  void Freeze(size_t from) { frozen_from_ = std::min(frozen_from_, from); }

  // Pops every element above index `keep`, each ended at `end` (its own tag ends there, for the
  // last, when `own` says so; otherwise the next token at `closer` ends it).
  void PopTo(size_t index, size_t closer, size_t end, bool own) {
    while (open_.size() - 1 > index) Pop(closer, closer, kImplied);
    Pop(own ? end : closer, closer, own ? kOwnTag : kImplied);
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
        while (open_.size() > 1 && Top().foreign) Pop(tag, tag, kImplied);
      } else {
        if (!token.self_closing) Push(tag, token, name, {kOther, 0}, true);
        return true;
      }
    }
    const uint32_t props = info.props;
    if (props & kIgnored) return true;
    if (props & kTablePart) return TableStart(tag, token, name, info);
    if (info.id == kBr) {
      Br();
      return true;
    }
    if (info.id == kTable && quirks_) {
      // A table inside a <p> in quirks mode: the <p> stays open around it.
    } else if (props & kClosesP) {
      ClosePIfOpen(tag);
    }
    if (info.id == kLi || info.id == kDd || info.id == kDt) ImpliedListEnd(tag, info.id);
    if (info.id == kHeading && Top().id == kHeading) Pop(tag, tag, kImplied);
    if (info.id == kA && open_count_[kA] > 0) {
      // A second <a> inside an open one: the parser closes and rebuilds the first.
      for (size_t i = open_.size() - 1; i >= 1; --i) {
        if (open_[i].id == kA) {
          Freeze(open_[i].begin);
          break;
        }
      }
    }
    if (props & kPicture) picture_end_ = SpaceEndAt(token.end);
    if (props & kVoid) {
      if (props & kBlock) {
        BlockStarts();
        open_.back().has_fixed = true;
      } else {
        Extend(open_.size() - 1, tag, token.end, 0, 0, 0, 0);
      }
      return true;
    }
    if (props & kBlock) BlockStarts();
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

  // A block element starts in the current element: its run ends.
  void BlockStarts() {
    const size_t index = open_.size() - 1;
    open_[index].has_block = true;
    FlushRuns(index);
  }

  void Br() {
    Open& top = Top();
    if (top.run.begin != kNone) ++top.brs;
  }

  void ImpliedListEnd(size_t tag, TagId id) {
    for (size_t i = open_.size() - 1, seen = 0; i >= 1 && seen < kReach; --i, ++seen) {
      const Open& element = open_[i];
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
    auto context = [&](const Open& element) {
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
      Pop(tag, tag, kImplied);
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

  void Push(size_t tag, const Token& token, std::string_view name, TagInfo info, bool foreign) {
    // The new element is written in place: a copy of one built aside costs more than the rest.
    if (open_.size() == open_.capacity()) open_.reserve(open_.size() * 2);
    const Open& parent = Top();
    static const Open kFresh;
    Open& element = open_.emplace_back(kFresh);
    element.begin = tag;
    element.content = token.end;
    element.name = name;
    element.id = info.id;
    element.props = info.props;
    element.klass = token.klass;
    element.ident = token.id;
    // Class and id speak for the blocks that make a page's parts; inline elements' are styling.
    const Hints hints =
        (info.props & (kBlock | kFixed)) ? ReadHints(token.klass, token.id) : Hints{};
    element.weight = hints.weight;
    element.unlikely = parent.unlikely || hints.unlikely || (info.props & kUnlikely);
    element.flagged = hints.unlikely;
    element.weakly = hints.weakly;
    element.foreign = foreign || (parent.foreign && parent.id != kForeignObject);
    // Content the parser moves out of a table, and anything foreign, stays where it is.
    element.frozen = parent.frozen || element.foreign ||
                     ((parent.props & kTableContext) && !(info.props & kTablePart));
    // Parts whose class or id speaks against them stay, as fixed elements do.
    const bool fixed = (info.props & kFixed) || hints.unlikely;
    element.fixed_depth = parent.fixed_depth + (fixed ? 1 : 0);
    element.formatting =
        parent.formatting + ((info.props & kFormatting) ? FormattingMark(name) : 0);
    ++open_count_[info.id];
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
      Br();
      return;
    }
    if (info.id == kP) {
      const size_t p = FindInScope(kP, name, kButtonScope);
      if (p == kNone) {
        BlockStarts();  // "</p>" alone makes an empty paragraph
      } else {
        PopTo(p, tag, end, true);
      }
      return;
    }
    if (info.props & kFormatting) {
      if (Top().id == info.id && EqualsFoldingAscii(Top().name, name)) {
        Pop(end, tag, kOwnTag);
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

  // Pops the top element: ended by its own tag (ending at `end`), implied by the token at
  // `closer`, or by the end of the page.
  void Pop(size_t end, size_t closer, Ending ending) {
    const size_t index = open_.size() - 1;
    FlushRuns(index);
    Open& element = open_[index];
    Open& parent = open_[index - 1];
    const size_t stop = ending == kOwnTag ? end : closer;
    if (ending == kImplied && (element.props & kFormatting) && !element.foreign) {
      // Left open across a boundary, the parser rebuilds it further on.
      Freeze(element.begin);
    }
    // An inline element holding something that stays (a drawing, a frame) ends a run too.
    const bool block =
        (element.props & (kBlock | kFixed)) || element.has_block || element.has_fixed;
    if ((element.props & kTextHolder) && element.units == 0 && !element.has_block) {
      Score(index - 1, element.text, element.commas);
    } else if ((element.id == kTd || element.id == kPre) && !element.has_block) {
      Score(index - 1, element.text, element.commas);
    }
    bool unit = false;
    // An implied end is safe to move only for a <p>, which any block start tag ends alike.
    if ((element.props & kTextHolder) && (ending == kOwnTag || element.id == kP) &&
        !element.frozen && element.fixed_depth == parent.fixed_depth && !element.has_fixed &&
        element.text > 0 && element.units <= 1 && (element.units == 1 || !element.has_block)) {
      unit = true;
      const UnitKind kind = element.units == 1 ? UnitKind::kWrapper
                            : element.id == kP ? UnitKind::kParagraph
                                               : UnitKind::kTextBlock;
      AddTextPiece(
          {element.begin, stop, element.text, element.link, element.commas, parent.formatting,
           parent.fixed_depth, kind, ending == kImplied, parent.id, parent.name, parent.begin},
          element.bold);
    }
    if (element.id == kLi) ListItem(element, parent, stop, ending, closer);
    if (element.id == kBlockquote && ending == kOwnTag && !element.frozen && !element.flagged &&
        !element.has_fixed && element.units > 0 && element.link * 2 <= element.text) {
      // A quote of text alone moves whole among the body's other quotes.
      pieces_.push_back({element.begin, stop, element.text, element.link, element.commas,
                         parent.formatting, parent.fixed_depth, UnitKind::kQuote, false, parent.id,
                         parent.name, parent.begin});
    }
    if (element.id == kPre && ending == kOwnTag && !element.frozen && !element.flagged &&
        !element.has_fixed && !element.has_block && element.text > 0) {
      // Preformatted text moves whole among the body's other <pre> blocks.
      pieces_.push_back({element.begin, stop, element.text, element.link, element.commas,
                         parent.formatting, parent.fixed_depth, UnitKind::kPreformatted, false,
                         parent.id, parent.name, parent.begin});
    }
    if ((element.id == kUl || element.id == kOl || element.id == kTable) && ending == kOwnTag &&
        parent.id != kP && !element.frozen && !element.flagged && element.text > 0 &&
        element.link * 2 <= element.text) {
      // A list or table of text moves whole among the paragraphs beside it; its items and rows
      // mix inside it. (A table a quirks-mode <p> holds stays: moved, it would end the <p>.)
      pieces_.push_back({element.begin, stop, element.text, element.link, element.commas,
                         parent.formatting, parent.fixed_depth,
                         element.id == kTable ? UnitKind::kTable : UnitKind::kList, false,
                         parent.id, parent.name, parent.begin});
    }
    if ((element.props & kTextHolder) && element.id != kP && ending == kOwnTag && !element.frozen &&
        element.fixed_depth == parent.fixed_depth && !pieces_.empty()) {
      // A wrapper holding a list, table, quote or code block and nothing else moves whole in
      // its place, among the paragraphs beside the wrapper.
      Piece& last = pieces_.back();
      if (HoldsOthers(last.kind) && last.list == element.begin && last.text == element.text &&
          last.link == element.link) {
        last.begin = element.begin;
        last.end = stop;
        last.formatting = parent.formatting;
        last.parent = parent.id;
        last.parent_name = parent.name;
        last.list = parent.begin;
      }
    }
    if (element.id == kTr && index >= 2) TableRow(element, index, stop, ending, closer);
    if (element.id == kTd || element.id == kTh) {
      ++parent.cells;
      parent.data_cell |= element.id == kTd;
    }
    if ((element.id == kTbody || element.id == kTable) && element.frozen) {
      fixed_sections_.push_back(element.begin);
    }
    if (element.scored) {
      const int weight = element.weight + TagWeight(element.id, element.name);
      candidates_.push_back({element.begin, element.content, ending == kOwnTag ? closer : stop,
                             stop, element.name, element.klass, element.ident, element.score,
                             element.score_all, weight, element.prose, element.text, element.link,
                             element.fixed_depth, parent.content});
    }
    if (element.text == 0 && picture_end_ != kNone && picture_end_ > element.begin) {
      picture_end_ = SpaceEndAt(stop);  // a wrapper of a picture alone stands for it
    }
    const uint64_t link = element.id == kA ? element.text : element.link;
    const uint64_t bold = (element.props & kBold) ? element.text : element.bold;
    parent.text += element.text;
    parent.bold += bold;
    parent.commas += element.commas;
    parent.prose += element.prose;
    parent.prose_all += element.prose_all;
    if (element.weakly) weakly_flagged_prose_ = std::max(weakly_flagged_prose_, element.prose_all);
    parent.link += link;
    parent.has_fixed |= (element.props & kFixed) || element.has_fixed;
    parent.units += unit ? 1 : element.units;
    --open_count_[element.id];
    const size_t begin = element.begin;
    const uint64_t text = element.text;
    const uint64_t commas = element.commas;
    const size_t runs = element.runs;
    open_.pop_back();
    if (block) {
      parent.has_block = true;
      FlushRuns(index - 1);
    } else if (ending != kAtEnd && (text > 0 || runs > 0)) {
      // An inline element that shows nothing (an empty <span>, one of &nbsp;) is blank as white
      // space is: <br><span>&nbsp;</span><br> still parts two runs.
      Extend(index - 1, begin, stop, text, link, commas, bold);
    }
  }

  // A list item moves among the items of its own list: one of a <ul> that holds inline text
  // alone and not mostly links, ended by its own tag or by the next item's or the list's tag (so
  // that any item's place ends any item alike). It counts as standing where its list stands. The
  // items of an <ol> keep their order: their numbers are read and cited (steps, references).
  void ListItem(const Open& item, const Open& list, size_t stop, Ending ending, size_t closer) {
    if (list.id != kUl) return;
    if (item.frozen || list.flagged || item.has_block || item.has_fixed || item.text == 0 ||
        item.link * 2 > item.text) {
      return;  // a card of blocks, a picture or a link is no item of prose
    }
    if (ending == kAtEnd) return;
    if (ending == kImplied && !IsStartTagOf(text_, closer, "li") &&
        !IsEndTagOf(text_, closer, list.name)) {
      return;
    }
    pieces_.push_back({item.begin, stop, item.text, item.link, item.commas, list.formatting,
                       list.fixed_depth - 1, UnitKind::kListItem, ending == kImplied, list.id,
                       list.name, list.begin});
  }

  // A table row moves among the rows of its own section (<tbody>, or the <table> when the body is
  // implied) that have as many cells: one with a data cell, text and not mostly links, no cell
  // spanning columns, ended by its own tag or by the next row's or the section's tag. A cell
  // spanning rows leaves its whole section in place.
  void TableRow(const Open& row, size_t index, size_t stop, Ending ending, size_t closer) {
    const Open& section = open_[index - 1];
    const Open& table = section.id == kTable ? section : open_[index - 2];
    if ((section.id != kTbody && section.id != kTable) || table.id != kTable) return;
    if (ending == kAtEnd || row.frozen || section.flagged || table.flagged) return;
    if (!row.data_cell || row.text == 0 || row.link * 2 > row.text) return;
    const std::string_view bytes = text_.substr(row.begin, stop - row.begin);
    if (ContainsFolded(bytes, "rowspan")) {
      fixed_sections_.push_back(section.begin);
      return;
    }
    if (ContainsFolded(bytes, "colspan")) return;
    if (ending == kImplied && !IsStartTagOf(text_, closer, "tr") &&
        !IsEndTagOf(text_, closer, section.name)) {
      return;
    }
    pieces_.push_back({row.begin, stop, row.text, row.link, row.commas, table.formatting,
                       table.fixed_depth - 1, UnitKind::kTableRow, ending == kImplied, section.id,
                       section.name, section.begin, row.cells});
  }

  std::string_view text_;
  bool keep_set_aside_;
  std::vector<Piece> set_aside_;
  std::vector<Open> open_;
  std::vector<Piece> pieces_;
  std::vector<Candidate> candidates_;
  size_t open_count_[kTagIdCount] = {};
  size_t frozen_from_ = SIZE_MAX;
  std::vector<size_t> fixed_sections_;  // table sections none of whose rows move
  bool seen_tag_ = false;
  size_t raw_text_start_ = kNone;          // the '<' of the last raw-text element's start tag
  size_t raw_text_begin_content_ = kNone;  // ...and just past it
  bool quirks_ = true;
  uint64_t weakly_flagged_prose_ = 0;
  // The first byte past white space after the last picture, or the last element holding one
  // and no text.
  size_t picture_end_ = kNone;
};

}  // namespace

UnitFacts FactsOf(std::string_view page, const Piece& piece) {
  return {piece.kind,         page.substr(piece.begin, piece.end - piece.begin),
          piece.text,         piece.link,
          piece.commas,       piece.bold,
          piece.after_picture};
}

PageScan ScanPage(std::string_view page, bool keep_set_aside) {
  PageScanner scanner(page, keep_set_aside);
  scanner.Scan();
  return scanner.Take();
}
