#include "common/article/page_scan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/article/body_score.h"
#include "common/article/hints.h"
#include "common/article/rules.h"
#include "common/html/open_elements.h"
#include "common/html/text_measure.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

namespace {

constexpr size_t kNone = kNoOffset;

struct Run {
  size_t begin = kNone;
  size_t end = 0;
  uint64_t text = 0;
  uint64_t link = 0;
  uint64_t commas = 0;
  uint64_t bold = 0;
  // A paragraph whose edge and an inline element's edge differ: it runs across the element's edge,
  // or its <br><br> separator lies inside an element it holds. It scores, but never moves.
  bool joined = false;
};

// What the reader gathers of an open element, beside the tree builder's record of it.
struct ElementFacts {
  bool unlikely = false;   // inside a part that is never the article
  bool flagged = false;    // its own class or id speaks against it
  bool weakly = false;     // ...by a weak word alone
  uint32_t cells = 0;      // for a row, its cells; for a cell, whether it is a <td>
  bool data_cell = false;  // for a row, whether one of its cells is a <td>
  bool has_block = false;
  bool has_fixed = false;
  size_t table_begin = kNone;  // for a <p>, the first <table> in it (quirks mode)
  size_t table_end = kNone;
  size_t first_run_end = kNone;  // where its first run of text ends
  size_t last_run_begin = 0;     // where its last run of text begins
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
  uint64_t bold = 0;    // text inside <b> or <strong>
  size_t units = 0;     // outermost unit candidates inside
  int brs = 0;          // <br> seen since the run's last node
  int leading_brs = 0;  // <br> seen before its first node
  size_t runs = 0;
  // Its inline content is parted into runs, by its own <br><br> or by an inline element's inside.
  bool split = false;
  size_t head = kNone;  // where its first run begins
  // Where the last run of an inline element inside it begins, while it is not known whether a
  // separator follows (then it is a paragraph) or more text (then the paragraph runs on).
  size_t tail = kNone;
  size_t tail_first_piece = 0;  // the pieces and set-aside ones of that element from here on
  size_t tail_first_set_aside = 0;
  Run run;
  Run pending;  // the first run, a unit only once a second run or a block shows up
  // Pieces and candidates gathered before it opened: those after lie inside it.
  size_t first_piece = 0;
  size_t first_set_aside = 0;
  size_t first_candidate = 0;
};

// An inline element parted into runs: where its first and last runs begin, and its pieces and
// set-aside ones, from these on.
struct SplitRuns {
  size_t head;
  size_t tail;
  size_t first_piece;
  size_t first_set_aside;
};

// A <p> whose end a block start tag implied: a "</p>" alone after the block shows that the block
// cut it in two.
struct CutParagraph {
  size_t begin = kNone;  // the <p>'s '<'; kNone when there is none
  size_t parent_begin = 0;
  size_t parent_index = 0;
  size_t first_piece = 0;  // pieces from here on lie in the <p>, the block or after them
  size_t first_set_aside = 0;
  size_t block = kNone;      // the '<' of the block that ended it
  size_t block_end = kNone;  // where that block ended; kNone while it is open
};

uint32_t FormattingMark(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
  return hash | 1;
}

// Listens to the open elements: gathers each element's text measures and scores, and the pieces
// that could move.
class PageScanner {
 public:
  PageScanner(std::string_view text, bool keep_set_aside)
      : text_(text), keep_set_aside_(keep_set_aside), tree_(text, *this) {
    facts_.reserve(64);
    // Pages hold a unit candidate every few hundred bytes: growing to that many would copy them.
    pieces_.reserve(text.size() / 256);
    facts_.emplace_back();
  }

  void Scan() {
    // Elements still open at the end close there; none of them is a unit.
    tree_.Build();
    ElementFacts& root = facts_[0];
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
    scan.weakly_flagged_holds_most = weakly_flagged_prose_ * 2 > facts_[0].prose_all;
    scan.pieces = std::move(pieces_);
    scan.candidates = std::move(candidates_);
    scan.frozen_from = tree_.frozen_from();
    scan.rebuilt = std::move(tree_.rebuilt());
    std::sort(scan.rebuilt.begin(), scan.rebuilt.end(),
              [](const RebuiltRange& a, const RebuiltRange& b) { return a.begin < b.begin; });
    scan.formatting_states = std::move(tree_.formatting_states());
    scan.fixed_sections = std::move(fixed_sections_);
    scan.quirks = tree_.quirks();
    scan.set_aside = std::move(set_aside_);
    return scan;
  }

  // What the open elements tell.

  void Text(size_t begin, size_t end) {
    size_t last = end;
    while (IsAsciiSpace(text_[last - 1])) --last;
    const std::string_view text = text_.substr(begin, last - begin);
    if (IsBlankText(text)) return;
    const TextCount count = CountText(text);
    ElementFacts& top = facts_.back();
    top.text += count.bytes;
    top.commas += count.commas;
    Extend(facts_.size() - 1, begin, last, count.bytes, 0, count.commas, 0);
  }

  void InlineVoid(size_t begin, size_t end) { Extend(facts_.size() - 1, begin, end, 0, 0, 0, 0); }

  void VoidBlock() {
    BlockStarts();
    facts_.back().has_fixed = true;
  }

  // A block element starts in the current element: its run ends.
  void BlockStarts() {
    const size_t index = facts_.size() - 1;
    facts_[index].has_block = true;
    facts_[index].tail = kNone;
    FlushRuns(index);
  }

  void Br() {
    ElementFacts& top = facts_.back();
    if (top.run.begin != kNone || top.tail != kNone) {
      ++top.brs;
    } else if (top.head == kNone && top.runs == 0) {
      ++top.leading_brs;
    }
  }

  void Picture(size_t tag_end) { picture_end_ = SpaceEndAt(tag_end); }

  void Pushed(size_t index) {
    const OpenElement& node = tree_[index];
    // The new facts are written in place: a copy of ones built aside costs more than the rest.
    if (facts_.size() == facts_.capacity()) facts_.reserve(facts_.size() * 2);
    const ElementFacts& parent = facts_.back();
    static const ElementFacts kFresh;
    ElementFacts& element = facts_.emplace_back(kFresh);
    // Class and id speak for the blocks that make a page's parts; inline elements' are styling.
    const Hints hints =
        (node.props & (kBlock | kFixed)) ? ReadHints(node.klass, node.ident) : Hints{};
    element.weight = hints.weight;
    element.unlikely = parent.unlikely || hints.unlikely || (node.props & kUnlikely);
    element.flagged = hints.unlikely;
    element.weakly = hints.weakly;
    // Parts whose class or id speaks against them stay, as fixed elements do.
    const bool fixed = (node.props & kFixed) || hints.unlikely;
    element.fixed_depth = parent.fixed_depth + (fixed ? 1 : 0);
    element.formatting =
        parent.formatting + ((node.props & kFormatting) ? FormattingMark(node.name) : 0);
    element.first_piece = pieces_.size();
    element.first_set_aside = set_aside_.size();
    element.first_candidate = candidates_.size();
  }

  // A "</p>" with no <p> open: where a block cut the last <p> in two, its halves and the block
  // between them stay (moved apart, "获得了5" and "00万元" would trade places).
  void LoneParagraphEnd() {
    const size_t top = facts_.size() - 1;
    // The second half: a run right after the block, in the <p>'s parent.
    const Run& run = facts_[top].run;
    if (cut_.begin != kNone && top == cut_.parent_index && tree_[top].begin == cut_.parent_begin &&
        cut_.block_end != kNone && run.begin != kNone && SpaceEndAt(cut_.block_end) == run.begin) {
      FlushRuns(top);
      for (size_t k = cut_.first_piece; k < pieces_.size(); ++k) {
        if (pieces_[k].begin >= cut_.begin) pieces_[k].structure = StayReason::kCutParagraph;
      }
      for (size_t k = cut_.first_set_aside; k < set_aside_.size(); ++k) {
        if (set_aside_[k].begin >= cut_.begin) set_aside_[k].structure = StayReason::kCutParagraph;
      }
    }
    cut_.begin = kNone;
  }

  // The top element (`index`) ends: by its own tag (ending at `end`), implied by the token at
  // `closer`, or by the end of the page.
  void Popping(size_t index, size_t end, size_t closer, Ending ending) {
    // Whether its text ends with a separator of its own, and where its last run begins.
    const bool trailing_break = facts_[index].brs >= 2;
    const size_t last_run =
        facts_[index].run.begin != kNone ? facts_[index].run.begin : facts_[index].tail;
    FlushRuns(index);
    const OpenElement& node = tree_[index];
    const OpenElement& parent_node = tree_[index - 1];
    ElementFacts& element = facts_[index];
    ElementFacts& parent = facts_[index - 1];
    const size_t stop = ending == Ending::kOwnTag ? end : closer;
    const size_t pieces_before = pieces_.size();
    const size_t set_aside_before = set_aside_.size();
    // A drawing or formula closed by its own tag, with nothing that stays inside, is part of the
    // text around it (an icon, an inline formula): the paragraph holding it moves with it.
    const bool inline_drawing = (node.props & kForeign) && ending == Ending::kOwnTag &&
                                !element.has_block && !element.has_fixed;
    // An inline element holding something that stays (a frame, a drawing left open) ends a run.
    const bool block =
        !inline_drawing &&
        ((node.props & (kBlock | kFixed)) || element.has_block || element.has_fixed);
    const bool unit = AddTextUnit(index, stop, ending);
    if (node.id == kTable && parent_node.id == kP && parent.table_begin == kNone) {
      parent.table_begin = node.begin;
      parent.table_end = stop;
    }
    if (cut_.begin != kNone && node.begin == cut_.block) cut_.block_end = stop;
    if (node.id == kP) NoteParagraphEnd(index, ending, closer, pieces_before, set_aside_before);
    if (node.id == kBlockquote && ending != Ending::kOwnTag) UnclosedQuote(index);
    if (node.id == kLi) ListItem(index, stop, ending, closer);
    AddWholeBlock(index, stop, ending);
    if (node.id == kTr && index >= 2) TableRow(index, stop, ending, closer);
    if (node.id == kTd || node.id == kTh) {
      ++parent.cells;
      parent.data_cell |= node.id == kTd;
    }
    if ((node.id == kTbody || node.id == kTable) && node.frozen) {
      fixed_sections_.push_back(node.begin);
    }
    if (element.scored) {
      const int weight = element.weight + TagWeight(node.id, node.name);
      candidates_.push_back({node.begin, node.content, ending == Ending::kOwnTag ? closer : stop,
                             stop, node.name, node.klass, node.ident, element.score,
                             element.score_all, weight, element.prose, element.text, element.link,
                             element.fixed_depth, parent_node.content});
    }
    if (element.text == 0 && picture_end_ != kNone && picture_end_ > node.begin) {
      picture_end_ = SpaceEndAt(stop);  // a wrapper of a picture alone stands for it
    }
    const uint64_t link = node.id == kA ? element.text : element.link;
    const uint64_t bold = (node.props & kBold) ? element.text : element.bold;
    parent.text += element.text;
    parent.bold += bold;
    parent.commas += element.commas;
    parent.prose += element.prose;
    parent.prose_all += element.prose_all;
    if (element.weakly) weakly_flagged_prose_ = std::max(weakly_flagged_prose_, element.prose_all);
    parent.link += link;
    parent.has_fixed |= !inline_drawing && ((node.props & kFixed) || element.has_fixed);
    parent.units += unit ? 1 : element.units;
    const size_t begin = node.begin;
    const uint64_t text = element.text;
    const uint64_t commas = element.commas;
    const size_t runs = element.runs;
    const bool split = element.split;
    const size_t head = element.head;
    const bool leading_break = element.leading_brs >= 2;
    const size_t first_piece = element.first_piece;
    const size_t first_set_aside = element.first_set_aside;
    facts_.pop_back();
    if (block) {
      parent.has_block = true;
      FlushRuns(index - 1);
    } else if (ending != Ending::kAtEnd && split) {
      InlineSplit(index - 1, {head, last_run, first_piece, first_set_aside}, leading_break,
                  trailing_break);
    } else if (inline_drawing) {
      // It joins the run around it as a picture does; its own text (labels) makes no paragraph.
      Extend(index - 1, begin, stop, 0, 0, 0, 0);
    } else if (ending != Ending::kAtEnd && (text > 0 || runs > 0)) {
      // An inline element that shows nothing (an empty <span>, one of &nbsp;) is blank as white
      // space is: <br><span>&nbsp;</span><br> still parts two runs. One that opens or closes with
      // <br><br> parts its text from the runs beside it.
      if (leading_break) parent.brs = std::max(parent.brs, 2);
      Extend(index - 1, begin, stop, text, link, commas, bold);
      if (leading_break || trailing_break) parent.run.joined = true;
      if (trailing_break) parent.brs = 2;
    }
  }

 private:
  // The first byte at or after `at` that is not white space.
  size_t SpaceEndAt(size_t at) const {
    return at >= text_.size() ? text_.size() : at + SpaceEnd(text_.substr(at));
  }

  // A <p> holding a table (quirks mode) with text of its own on both sides of it is cut by it:
  // what it holds stays. One ended by a block start tag may be cut in two by it
  // (LoneParagraphEnd); one ended by its own tag shows that no "</p>" after it is its own.
  void NoteParagraphEnd(size_t index, Ending ending, size_t closer, size_t pieces_before,
                        size_t set_aside_before) {
    const ElementFacts& element = facts_[index];
    if (element.table_begin != kNone && element.first_run_end <= element.table_begin &&
        element.last_run_begin >= element.table_end) {
      for (size_t k = facts_[index].first_piece; k < pieces_.size(); ++k) {
        pieces_[k].structure = StayReason::kCutParagraph;
      }
      for (size_t k = facts_[index].first_set_aside; k < set_aside_.size(); ++k) {
        set_aside_[k].structure = StayReason::kCutParagraph;
      }
    }
    // A <p> inside the block that ended the last one leaves that one's cut open.
    if (cut_.begin != kNone && index > cut_.parent_index + 1) return;
    cut_.begin = kNone;
    // Ended by a block other than the next paragraph.
    if (ending != Ending::kImplied || closer + 1 >= text_.size() ||
        !IsAsciiLetter(text_[closer + 1]) || IsStartTagOf(text_, closer, "p")) {
      return;
    }
    cut_ = {tree_[index].begin,
            tree_[index - 1].begin,
            index - 1,
            pieces_before,
            set_aside_before,
            closer,
            kNone};
  }

  // A <blockquote> left open (an editor's quote around a poem, the rest of the article inside
  // it): what it holds still moves, among the quote's own units alone, as if it were not there.
  void UnclosedQuote(size_t index) {
    const OpenElement& node = tree_[index];
    ElementFacts& element = facts_[index];
    if (node.frozen || element.flagged) return;
    // The quote itself too: chosen as the body, it holds its units at its own depth.
    --element.fixed_depth;
    const uint32_t mark = FormattingMark(node.name);
    auto lift = [&](std::vector<Piece>& pieces, size_t first) {
      for (size_t k = first; k < pieces.size(); ++k) {
        if (pieces[k].begin <= node.begin || pieces[k].fixed_depth == 0) continue;
        --pieces[k].fixed_depth;
        pieces[k].formatting += mark;
      }
    };
    lift(pieces_, element.first_piece);
    lift(set_aside_, element.first_set_aside);
    for (size_t k = element.first_candidate; k < candidates_.size(); ++k) {
      if (candidates_[k].begin > node.begin && candidates_[k].fixed_depth > 0) {
        --candidates_[k].fixed_depth;
      }
    }
  }

  // Adds an inline node to the run of element `index`; <br><br> before it starts a new run.
  void Extend(size_t index, size_t begin, size_t end, uint64_t text, uint64_t link, uint64_t commas,
              uint64_t bold) {
    ElementFacts& element = facts_[index];
    const bool parted = element.brs >= 2;
    if (parted) EndRun(index);
    if (element.tail != kNone) {
      // What follows an inline element's last run without a separator is the same paragraph.
      if (!parted) {
        MarkAcrossEdge(element.tail, element.tail_first_piece, element.tail_first_set_aside);
        element.run.joined = true;
      }
      element.tail = kNone;
    }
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
    ElementFacts& element = facts_[index];
    element.brs = 0;
    if (element.run.begin == kNone) {
      element.run = {};
      return;
    }
    if (element.pending.begin == kNone && !element.has_block && element.runs == 0) {
      element.pending = element.run;
    } else {
      if (element.pending.begin != kNone) EmitRun(index, element.pending);
      element.pending = {};
      EmitRun(index, element.run);
    }
    ++element.runs;
    element.split |= element.runs >= 2;
    element.run = {};
  }

  // Ends the current run; the first one becomes a unit once it is not the element's only content.
  void FlushRuns(size_t index) {
    EndRun(index);
    ElementFacts& element = facts_[index];
    if (element.pending.begin != kNone && element.has_block) {
      EmitRun(index, element.pending);
      element.pending = {};
    }
  }

  void EmitRun(size_t index, const Run& run) {
    ElementFacts& element = facts_[index];
    if (element.head == kNone) element.head = run.begin;
    if (run.text == 0) return;
    element.first_run_end = std::min(element.first_run_end, run.end);
    element.last_run_begin = std::max(element.last_run_begin, run.begin);
    Score(BlockHolder(index), run.text, run.commas);
    const OpenElement& node = tree_[index];
    if (node.frozen) return;
    ++element.units;
    Piece piece{run.begin,
                run.end,
                run.text,
                run.link,
                run.commas,
                element.formatting,
                element.fixed_depth,
                UnitKind::kTextRun,
                false,
                node.id,
                node.name,
                node.begin};
    if (run.joined) piece.structure = StayReason::kRunAcrossEdge;
    AddTextPiece(piece, run.bold);
  }

  // An inline element parted into runs ends inside open element `index`: its runs stay units of
  // their own, not one run of the element. Its first run (from `head`) is a paragraph only when a
  // separator or nothing stands before it (`leading_break`: it opens with one), its last (from
  // `tail`) only when one follows (`trailing_break`: it closes with one); else each runs on across
  // the element's edge and stays, with the text beyond the edge.
  void InlineSplit(size_t index, const SplitRuns& inner, bool leading_break, bool trailing_break) {
    ElementFacts& element = facts_[index];
    const bool parted = element.brs >= 2 || leading_break;
    if (element.tail != kNone) {
      if (!parted) {
        MarkAcrossEdge(element.tail, element.tail_first_piece, element.tail_first_set_aside);
        MarkAcrossEdge(inner.head, inner.first_piece, inner.first_set_aside);
      }
      element.tail = kNone;
    } else if (element.run.begin != kNone) {
      if (!parted) {
        MarkAcrossEdge(inner.head, inner.first_piece, inner.first_set_aside);
        element.run.joined = true;
      }
      EndRun(index);
    } else if (element.head == kNone && element.runs == 0 && !element.has_block &&
               !(tree_[index].props & (kBlock | kFixed))) {
      element.head = inner.head;  // an inline element's first run: what stands before it decides
    }
    if (element.pending.begin != kNone) {
      EmitRun(index, element.pending);
      element.pending = {};
    }
    ++element.runs;
    element.split = true;
    element.brs = 0;
    element.tail = trailing_break ? kNone : inner.tail;
    element.tail_first_piece = inner.first_piece;
    element.tail_first_set_aside = inner.first_set_aside;
  }

  // The text run that begins at `begin` runs across an inline element's edge: it stays. It lies
  // in the element whose pieces (and set-aside ones) start at `first_piece` (`first_set_aside`).
  void MarkAcrossEdge(size_t begin, size_t first_piece, size_t first_set_aside) {
    if (begin == kNone) return;
    auto mark = [begin](std::vector<Piece>& pieces, size_t first) {
      for (size_t k = first; k < pieces.size(); ++k) {
        if (pieces[k].kind == UnitKind::kTextRun && pieces[k].begin == begin) {
          pieces[k].structure = StayReason::kRunAcrossEdge;
        }
      }
    };
    mark(pieces_, first_piece);
    mark(set_aside_, first_set_aside);
  }

  // The nearest block at or above open element `index`: a run inside <font> or <span> is a
  // paragraph of the block holding them (a <td> of <br>-parted text in one <font>).
  size_t BlockHolder(size_t index) const {
    while (index > 0 && !(tree_[index].props & (kBlock | kFixed))) --index;
    return index;
  }

  // Adds a unit of text, with how much of it is bold and whether a picture is right before it; a
  // run or block that stays wherever it stands is set aside at once (or left out).
  void AddTextPiece(Piece piece, uint64_t bold) {
    piece.bold = bold;
    piece.after_picture = picture_end_ == piece.begin;
    if (piece.kind != UnitKind::kParagraph && piece.kind != UnitKind::kWrapper &&
        StaysAnywhere(FactsOf(text_, piece))) {
      if (keep_set_aside_) {
        piece.set_aside = true;
        set_aside_.push_back(piece);
      }
      return;
    }
    pieces_.push_back(piece);
  }

  // A paragraph of enough text scores for its holder (open element `index`) and a few above.
  void Score(size_t index, uint64_t text, uint64_t commas) {
    if (text < kParagraphText || tree_[index].frozen) return;
    const double score = ParagraphScore(text, commas);
    ElementFacts& holder = facts_[index];
    const bool unlikely = holder.unlikely;
    if (!unlikely) holder.prose += text;
    holder.prose_all += text;
    for (size_t level = 0; level < kScoreLevels && level <= index; ++level) {
      ElementFacts& ancestor = facts_[index - level];
      const double divider = ScoreDivider(level);
      if (!unlikely) ancestor.score += score / divider;
      ancestor.score_all += score / divider;
      ancestor.scored = true;
    }
  }

  // A text holder's paragraph scores; the element itself may be a unit of text (a <p>, a block
  // of text, a wrapper of one unit). Returns whether it is a unit.
  bool AddTextUnit(size_t index, size_t stop, Ending ending) {
    const OpenElement& node = tree_[index];
    const OpenElement& parent_node = tree_[index - 1];
    const ElementFacts& element = facts_[index];
    const ElementFacts& parent = facts_[index - 1];
    if ((node.props & kTextHolder) && element.units == 0 && !element.has_block) {
      Score(index - 1, element.text, element.commas);
    } else if ((node.id == kTd || node.id == kPre) && !element.has_block && element.units == 0) {
      // A cell of text is one paragraph; one of <br>-parted runs scored run by run.
      Score(index - 1, element.text, element.commas);
    }
    bool unit = false;
    // An implied end is safe to move only for a <p>, which any block start tag ends alike.
    if ((node.props & kTextHolder) && (ending == Ending::kOwnTag || node.id == kP) &&
        !node.frozen && element.fixed_depth == parent.fixed_depth && !element.has_fixed &&
        element.text > 0 && element.units <= 1 && (element.units == 1 || !element.has_block)) {
      unit = true;
      const UnitKind kind = element.units == 1 ? UnitKind::kWrapper
                            : node.id == kP    ? UnitKind::kParagraph
                                               : UnitKind::kTextBlock;
      AddTextPiece({node.begin, stop, element.text, element.link, element.commas, parent.formatting,
                    parent.fixed_depth, kind, ending == Ending::kImplied, parent_node.id,
                    parent_node.name, parent_node.begin},
                   element.bold);
    }
    return unit;
  }

  // A quote, <pre>, list or table moves whole; so does a wrapper holding one and nothing else.
  void AddWholeBlock(size_t index, size_t stop, Ending ending) {
    const OpenElement& node = tree_[index];
    const OpenElement& parent_node = tree_[index - 1];
    const ElementFacts& element = facts_[index];
    const ElementFacts& parent = facts_[index - 1];
    if (node.id == kBlockquote && ending == Ending::kOwnTag && !node.frozen && !element.flagged &&
        !element.has_fixed && element.units > 0 && !HalfLinks(element.text, element.link)) {
      // A quote of text moves whole among the body's paragraphs; the units directly inside it
      // mix there, as a list's items do (a post quoting a news story at length).
      auto mark_quoted = [&](std::vector<Piece>& pieces, size_t first) {
        for (size_t k = first; k < pieces.size(); ++k)
          pieces[k].quoted |= pieces[k].list == node.begin;
      };
      mark_quoted(pieces_, element.first_piece);
      mark_quoted(set_aside_, element.first_set_aside);
      pieces_.push_back({node.begin, stop, element.text, element.link, element.commas,
                         parent.formatting, parent.fixed_depth, UnitKind::kQuote, false,
                         parent_node.id, parent_node.name, parent_node.begin});
    }
    if (node.id == kPre && ending == Ending::kOwnTag && !node.frozen && !element.flagged &&
        !element.has_fixed && !element.has_block && element.text > 0) {
      // Preformatted text moves whole among the body's other <pre> blocks.
      pieces_.push_back({node.begin, stop, element.text, element.link, element.commas,
                         parent.formatting, parent.fixed_depth, UnitKind::kPreformatted, false,
                         parent_node.id, parent_node.name, parent_node.begin});
    }
    if ((node.id == kUl || node.id == kOl || node.id == kTable) && ending == Ending::kOwnTag &&
        parent_node.id != kP && !node.frozen && !element.flagged && element.text > 0 &&
        !HalfLinks(element.text, element.link)) {
      // A list or table of text moves whole among the paragraphs beside it; its items and rows
      // mix inside it. (A table a quirks-mode <p> holds stays: moved, it would end the <p>.)
      pieces_.push_back({node.begin, stop, element.text, element.link, element.commas,
                         parent.formatting, parent.fixed_depth,
                         node.id == kTable ? UnitKind::kTable : UnitKind::kList, false,
                         parent_node.id, parent_node.name, parent_node.begin});
    }
    if ((node.props & kTextHolder) && node.id != kP && ending == Ending::kOwnTag && !node.frozen &&
        element.fixed_depth == parent.fixed_depth && !pieces_.empty()) {
      // A wrapper holding a list, table, quote or code block and nothing else moves whole in
      // its place, among the paragraphs beside the wrapper.
      Piece& last = pieces_.back();
      if (HoldsOthers(last.kind) && last.list == node.begin && last.text == element.text &&
          last.link == element.link) {
        last.begin = node.begin;
        last.end = stop;
        last.formatting = parent.formatting;
        last.parent = parent_node.id;
        last.parent_name = parent_node.name;
        last.list = parent_node.begin;
      }
    }
  }

  // A list item moves among the items of its own list: one of a <ul> that holds inline text
  // alone and not mostly links, ended by its own tag or by the next item's or the list's tag (so
  // that any item's place ends any item alike). It counts as standing where its list stands. The
  // items of an <ol> keep their order: their numbers are read and cited (steps, references).
  void ListItem(size_t index, size_t stop, Ending ending, size_t closer) {
    const OpenElement& item_node = tree_[index];
    const OpenElement& list_node = tree_[index - 1];
    const ElementFacts& item = facts_[index];
    const ElementFacts& list = facts_[index - 1];
    if (list_node.id != kUl) return;
    if (item_node.frozen || list.flagged || item.has_block || item.has_fixed || item.text == 0 ||
        HalfLinks(item.text, item.link)) {
      return;  // a card of blocks, a picture or a link is no item of prose
    }
    if (ending == Ending::kAtEnd) return;
    if (ending == Ending::kImplied && !IsStartTagOf(text_, closer, "li") &&
        !IsEndTagOf(text_, closer, list_node.name)) {
      return;
    }
    pieces_.push_back({item_node.begin, stop, item.text, item.link, item.commas, list.formatting,
                       list.fixed_depth - 1, UnitKind::kListItem, ending == Ending::kImplied,
                       list_node.id, list_node.name, list_node.begin});
  }

  // A table row moves among the rows of its own section (<tbody>, or the <table> when the body is
  // implied) that have as many cells: one with a data cell, text and not mostly links, no cell
  // spanning columns, ended by its own tag or by the next row's or the section's tag. A cell
  // spanning rows leaves its whole section in place.
  void TableRow(size_t index, size_t stop, Ending ending, size_t closer) {
    const OpenElement& row_node = tree_[index];
    const OpenElement& section_node = tree_[index - 1];
    const size_t table_index = section_node.id == kTable ? index - 1 : index - 2;
    const OpenElement& table_node = tree_[table_index];
    const ElementFacts& row = facts_[index];
    const ElementFacts& section = facts_[index - 1];
    const ElementFacts& table = facts_[table_index];
    if (section_node.id == kThead || !row.data_cell || (row.text > 0 && row.bold >= row.text)) {
      HeaderRow(index, stop, ending);
      return;
    }
    if ((section_node.id != kTbody && section_node.id != kTable) || table_node.id != kTable) return;
    if (ending == Ending::kAtEnd || row_node.frozen || section.flagged || table.flagged) return;
    if (!row.data_cell || row.text == 0 || HalfLinks(row.text, row.link)) return;
    const std::string_view bytes = text_.substr(row_node.begin, stop - row_node.begin);
    if (ContainsFolded(bytes, "rowspan")) {
      fixed_sections_.push_back(section_node.begin);
      return;
    }
    if (ContainsFolded(bytes, "colspan")) return;
    if (ending == Ending::kImplied && !IsStartTagOf(text_, closer, "tr") &&
        !IsEndTagOf(text_, closer, section_node.name)) {
      return;
    }
    pieces_.push_back({row_node.begin, stop, row.text, row.link, row.commas, table.formatting,
                       table.fixed_depth - 1, UnitKind::kTableRow, ending == Ending::kImplied,
                       section_node.id, section_node.name, section_node.begin, row.cells});
  }

  // A table's header row (in a <thead>, of <th> cells alone, or wholly bold) stays: its place
  // among the rows is its meaning. It is kept to be explained.
  void HeaderRow(size_t index, size_t stop, Ending ending) {
    const OpenElement& row_node = tree_[index];
    const OpenElement& section_node = tree_[index - 1];
    const size_t table_index = section_node.id == kTable ? index - 1 : index - 2;
    const ElementFacts& row = facts_[index];
    const ElementFacts& table = facts_[table_index];
    if (tree_[table_index].id != kTable || ending == Ending::kAtEnd || row_node.frozen ||
        row.text == 0 || table.fixed_depth == 0) {
      return;
    }
    Piece piece{row_node.begin,
                stop,
                row.text,
                row.link,
                row.commas,
                table.formatting,
                table.fixed_depth - 1,
                UnitKind::kTableRow,
                ending == Ending::kImplied,
                section_node.id,
                section_node.name,
                section_node.begin,
                row.cells};
    piece.structure = StayReason::kHeaderRow;
    pieces_.push_back(piece);
  }

  std::string_view text_;
  bool keep_set_aside_;
  CutParagraph cut_;
  OpenElements<PageScanner> tree_;
  std::vector<ElementFacts> facts_;  // one for each open element, the page's root first
  std::vector<Piece> set_aside_;
  std::vector<Piece> pieces_;
  std::vector<Candidate> candidates_;
  std::vector<size_t> fixed_sections_;  // table sections none of whose rows move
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

uint64_t FormattingBefore(const PageScan& scan, size_t at) {
  const std::vector<FormattingState>& states = scan.formatting_states;
  const auto after = std::lower_bound(
      states.begin(), states.end(), at,
      [](const FormattingState& state, size_t offset) { return state.at < offset; });
  return after == states.begin() ? 0 : (after - 1)->signature;
}

bool Rebuilt(const PageScan& scan, const Piece& piece) {
  if (FormattingBefore(scan, piece.begin) != FormattingBefore(scan, piece.end)) return true;
  const std::vector<RebuiltRange>& rebuilt = scan.rebuilt;
  const auto range =
      std::lower_bound(rebuilt.begin(), rebuilt.end(), piece.begin,
                       [](const RebuiltRange& range, size_t begin) { return range.begin < begin; });
  return range != rebuilt.end() && range->begin < piece.end;
}

PageScan ScanPage(std::string_view page, bool keep_set_aside) {
  PageScanner scanner(page, keep_set_aside);
  scanner.Scan();
  return scanner.Take();
}
