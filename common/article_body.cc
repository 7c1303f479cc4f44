#include "common/article_body.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

#include "common/html/tags.h"
#include "common/html/text_measure.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

namespace {

constexpr size_t kNone = SIZE_MAX;
constexpr size_t kMaxDepth = 1024;
// Searches down the stack of open elements stop after this many; one that would go further
// (hostile or broken nesting) ends moving there instead, so each tag costs constant time.
constexpr size_t kReach = 64;
// A paragraph scores from this many bytes of text; a unit this short, or mostly links, before the
// first or after the last real paragraph stays.
constexpr uint64_t kParagraphText = 25;
constexpr uint64_t kStrongUnitText = 200;
constexpr uint64_t kLabelText = 60;
constexpr uint64_t kCaptionText = 60;  // a picture's caption is shorter
// A body holding less text than this is sought again, counting unlikely parts.
constexpr uint64_t kLeastBodyText = 500;

// Scope bounds beyond kScope, for FindInScope.
enum ScopeBound : uint32_t {
  kButtonScope = 1u << 31,  // also bounded by <button>
  kListScope = 1u << 30,    // also bounded by <ul>, <ol>
  kTableScope = 1u << 29,   // bounded by <table> alone
};

// A class/id's weight as reader modes give it, and whether it marks a part that is never the
// article (navigation, comments, sharing...).
struct Hints {
  int weight = 0;
  bool unlikely = false;
  bool weakly = false;  // unlikely by a weak word alone ("share" inside a longer name)
};

// The class/id words reader modes weigh, by what they say of a part.
enum HintWords : uint8_t {
  kNegativeWords = 1u << 0,      // weighs against it
  kPositiveWords = 1u << 1,      // weighs for it
  kUnlikelyWords = 1u << 2,      // never the article...
  kMaybeArticleWords = 1u << 3,  // ...unless the class or id also says this
  kWeakUnlikelyWords = 1u << 4,  // never the article, unless it holds most of the page's prose
  kSharedWords = 1u << 5,        // "shared": an adjective, not a sharing part
};

constexpr std::string_view kNegativeHints[] = {
    "-ad-",  "hidden",   "banner",     "combx",      "comment",  "com-",     "contact", "foot",
    "gdpr",  "masthead", "media",      "meta",       "outbrain", "promo",    "related", "scroll",
    "share", "shoutbox", "sidebar",    "skyscraper", "sponsor",  "shopping", "tags",    "widget",
    "nav",   "menu",     "breadcrumb", "copyright",  "author"};
constexpr std::string_view kBodyTextInChinese = "\xE6\xAD\xA3\xE6\x96\x87";  // 正文
constexpr std::string_view kContentInChinese = "\xE5\x86\x85\xE5\xAE\xB9";   // 内容
constexpr std::string_view kPositiveHints[] = {
    "article", "body",  "content",          "entry",          "main", "page", "post", "text",
    "blog",    "story", kBodyTextInChinese, kContentInChinese};
constexpr std::string_view kUnlikelyHints[] = {
    "-ad-",       "banner", "breadcrumb", "combx",        "comment",    "community",
    "disqus",     "extra",  "footer",     "gdpr",         "header",     "menu",
    "related",    "remark", "replies",    "rss",          "shoutbox",   "sidebar",
    "skyscraper", "social", "sponsor",    "supplemental", "pagination", "pager",
    "popup",      "navbar", "navigation", "newsletter",   "signup"};
// Sharing parts: a share bar, but also "js_img_share_area" around a whole article, where the name
// says that its pictures can be shared.
constexpr std::string_view kWeakUnlikelyHints[] = {"share-", "-share", "share_", "_share"};
constexpr std::string_view kSharedHints[] = {"shared"};
constexpr std::string_view kMaybeArticleHints[] = {"and",     "article", "body",  "column",
                                                   "content", "main",    "shadow"};

struct HintWordList {
  HintWords kind;
  std::span<const std::string_view> words;
};
constexpr HintWordList kHintWords[] = {
    {kNegativeWords, kNegativeHints},         {kPositiveWords, kPositiveHints},
    {kUnlikelyWords, kUnlikelyHints},         {kMaybeArticleWords, kMaybeArticleHints},
    {kWeakUnlikelyWords, kWeakUnlikelyHints}, {kSharedWords, kSharedHints}};

// An Aho-Corasick automaton over the hint words, ASCII letters folded: one pass over a class or
// id tells which kinds of word it holds, however many words there are.
class HintMatcher {
 public:
  HintMatcher() {
    for (const auto& [kind, words] : kHintWords) {
      for (std::string_view word : words) {
        for (char c : word) {
          uint8_t& klass = byte_class_[static_cast<unsigned char>(c)];
          if (klass == 0) klass = ++classes_;
        }
      }
    }
    for (char c = 'a'; c <= 'z'; ++c) {
      byte_class_[static_cast<unsigned char>(c - 'a' + 'A')] =
          byte_class_[static_cast<unsigned char>(c)];
    }
    ++classes_;  // class 0: a byte in no word
    AddState();
    for (const auto& [kind, words] : kHintWords) {
      for (std::string_view word : words) {
        size_t state = 0;
        for (char c : word) {
          const size_t klass = byte_class_[static_cast<unsigned char>(c)];
          if (next_[state * classes_ + klass] == 0) {
            const uint16_t added = AddState();
            next_[state * classes_ + klass] = added;
          }
          state = next_[state * classes_ + klass];
        }
        found_[state] |= kind;
      }
    }
    // Breadth first, each state takes the words of its longest proper suffix that is a state,
    // and its missing moves from there.
    std::vector<uint16_t> fallback(found_.size(), 0);
    std::vector<uint16_t> queue;
    for (size_t klass = 0; klass < classes_; ++klass) {
      if (next_[klass] != 0) queue.push_back(next_[klass]);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint16_t state = queue[head];
      found_[state] |= found_[fallback[state]];
      for (size_t klass = 0; klass < classes_; ++klass) {
        uint16_t& move = next_[state * classes_ + klass];
        const uint16_t fallback_move = next_[fallback[state] * classes_ + klass];
        if (move == 0) {
          move = fallback_move;
        } else {
          fallback[move] = fallback_move;
          queue.push_back(move);
        }
      }
    }
  }

  // The kinds of hint word that `value` holds, as a set of HintWords.
  uint8_t Find(std::string_view value) const {
    uint8_t kinds = 0;
    size_t state = 0;
    for (char c : value) {
      state = next_[state * classes_ + byte_class_[static_cast<unsigned char>(c)]];
      kinds |= found_[state];
    }
    return kinds;
  }

 private:
  uint16_t AddState() {
    next_.resize(next_.size() + classes_, 0);
    found_.push_back(0);
    return static_cast<uint16_t>(found_.size() - 1);
  }

  uint8_t byte_class_[256] = {};
  size_t classes_ = 0;
  std::vector<uint16_t> next_;  // state * classes_ + class: the next state
  std::vector<uint8_t> found_;  // per state: the kinds of word ending there
};

Hints ReadHints(std::string_view klass, std::string_view id) {
  static const HintMatcher matcher;
  const uint8_t klass_words = matcher.Find(klass);
  const uint8_t id_words = matcher.Find(id);
  Hints hints;
  for (const uint8_t words : {klass_words, id_words}) {
    if (words & kNegativeWords) hints.weight -= 25;
    if (words & kPositiveWords) hints.weight += 25;
  }
  const uint8_t words = klass_words | id_words;
  const bool maybe_article = words & kMaybeArticleWords;
  hints.weakly =
      (words & kWeakUnlikelyWords) && !(words & (kUnlikelyWords | kSharedWords)) && !maybe_article;
  hints.unlikely = ((words & kUnlikelyWords) && !maybe_article) || hints.weakly;
  return hints;
}

int TagWeight(TagId id, std::string_view name) {
  switch (id) {
    case kDiv:
      return 5;
    case kPre:
    case kTd:
    case kBlockquote:
      return 3;
    case kUl:
    case kOl:
    case kLi:
    case kDd:
    case kDt:
      return -3;
    case kHeading:
    case kTh:
      return -5;
    default:
      return EqualsFoldingAscii(name, "form") || EqualsFoldingAscii(name, "address") ? -3 : 0;
  }
}

// Whether a unit's text does not read as prose (a comma, or much text, and few links): such a
// unit stays unless it is a <p> between prose paragraphs.
bool IsWeak(uint64_t text, uint64_t link, uint64_t commas) {
  return (commas == 0 && text < kStrongUnitText) || link * 3 > text;
}

// A line too short to be a sentence, or mostly links: "Advertisement", "Related", "Share".
bool IsLabel(uint64_t text, uint64_t link, uint64_t commas) {
  return (commas == 0 && text < kLabelText) || link * 3 > text;
}

// A short line all in bold is a subheading, or a question set apart, as editors write them
// (<p><strong>一、背景</strong></p>, <p><b>记者：为什么？</b></p>, a bold line between <br><br>):
// it stays, as headings do, whatever mark ends it.
bool IsBoldHeading(uint64_t text, uint64_t bold) {
  return text > 0 && bold >= text && text < kStrongUnitText;
}

// A unit candidate: a complete subtree or run of inline nodes, in bytes [begin, end).
struct Piece {
  size_t begin;
  size_t end;
  uint64_t text;
  uint64_t link;
  uint64_t commas;
  uint32_t formatting;  // the formatting elements around it
  uint32_t fixed_depth;
  UnitKind kind;
  bool implied_end;  // ended by the next tag, not its own
  TagId parent;
  std::string_view parent_name;
  // For a list item or a row, its list's or table section's '<'; for any other piece, the '<' of
  // the element it sits in.
  size_t list = kNone;
  uint32_t cells = 0;          // for a row, its cells
  uint64_t bold = 0;           // of its text, how much is inside <b> or <strong>
  bool after_picture = false;  // nothing but white space between a picture and it
};

// A list, table, quote or code block: a unit that holds others and is no label wherever it stands.
bool HoldsOthers(UnitKind kind) {
  return kind == UnitKind::kList || kind == UnitKind::kTable || kind == UnitKind::kQuote ||
         kind == UnitKind::kPreformatted;
}

// An element that gathered score: a possible article body.
struct Candidate {
  size_t begin;
  size_t content_begin;
  size_t content_end;
  size_t end;
  std::string_view name;
  std::string_view klass;
  std::string_view id;
  double score;      // from paragraphs, those in unlikely parts left out
  double score_all;  // from every paragraph
  int weight;        // from its class, id and tag
  uint64_t prose;    // text of the paragraphs that scored, unlikely parts left out
  uint64_t text;
  uint64_t link;
  uint32_t fixed_depth;  // fixed or unlikely elements at and above it
  size_t parent;         // its parent's content_begin; SIZE_MAX for the page itself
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

// Whether a unit reads as a note about the article rather than a part of it: its class or id
// speaks against it (copyright, author, meta...), its text is wholly in brackets, it opens with
// a Chinese news page's byline words (original title, editor, source, author), or it is a news
// agency's credit line ("Reporting by", "... contributed to this report.").
bool IsNote(std::string_view text, size_t begin, size_t end) {
  if (text[begin] == '<') {
    const TagAttributes tag = ReadTagAttributes(text, NameEnd(text, begin + 1));
    if (tag.end != kNone && ReadHints(tag.klass, tag.id).weight < 0) return true;
  }
  const auto [head, tail] = VisibleEdgesOf(text, begin, end);
  auto any_prefix = [](std::string_view edge, std::initializer_list<std::string_view> marks) {
    return std::any_of(marks.begin(), marks.end(),
                       [edge](std::string_view mark) { return edge.starts_with(mark); });
  };
  auto any_suffix = [](std::string_view edge, std::initializer_list<std::string_view> marks) {
    return std::any_of(marks.begin(), marks.end(),
                       [edge](std::string_view mark) { return edge.ends_with(mark); });
  };
  const bool bracketed = (any_prefix(head, {"(", "\xEF\xBC\x88" /* （ */, "\xE3\x80\x90" /* 【 */,
                                            "[", "\xA3\xA8" /* （ GBK */}) &&
                          any_suffix(tail, {")", "\xEF\xBC\x89" /* ） */, "\xE3\x80\x91" /* 】 */,
                                            "]", "\xA3\xA9" /* ） GBK */}));
  std::string_view words = head;
  for (std::string_view open : {"(", "\xEF\xBC\x88", "\xE3\x80\x90", "["}) {
    if (words.starts_with(open)) words.remove_prefix(open.size());
  }
  return bracketed ||
         any_prefix(words, {"\xE5\x8E\x9F\xE6\xA0\x87\xE9\xA2\x98" /* 原标题 */,
                            "\xE8\xB4\xA3\xE4\xBB\xBB\xE7\xBC\x96\xE8\xBE\x91" /* 责任编辑 */,
                            "\xE8\xB4\xA3\xE7\xBC\x96" /* 责编 */,
                            "\xE7\xBC\x96\xE8\xBE\x91\xEF\xBC\x9A" /* 编辑： */,
                            "\xE6\x9D\xA5\xE6\xBA\x90\xEF\xBC\x9A" /* 来源： */,
                            "\xE4\xBD\x9C\xE8\x80\x85\xEF\xBC\x9A" /* 作者： */,
                            "\xE6\x9C\xAC\xE6\x96\x87" /* 本文 */,
                            "\xD4\xAD\xB1\xEA\xCC\xE2" /* 原标题 GBK */,
                            "\xD4\xF0\xC8\xCE\xB1\xE0\xBC\xAD" /* 责任编辑 GBK */, "Reporting by",
                            "Additional reporting by", "Editing by"}) ||
         any_suffix(tail, {"contributed to this report.", "contributed to this story.",
                           "contributed reporting."});
}

uint32_t FormattingMark(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
  return hash | 1;
}

class PageScanner {
 public:
  explicit PageScanner(std::string_view text) : text_(text) {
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

  std::vector<Piece>& pieces() { return pieces_; }
  const std::vector<Candidate>& candidates() const { return candidates_; }
  size_t frozen_from() const { return frozen_from_; }
  const std::vector<size_t>& fixed_sections() const { return fixed_sections_; }
  bool quirks() const { return quirks_; }
  // Whether a part flagged by a weak word alone holds most of the page's paragraph text.
  bool weakly_flagged_holds_most() const { return weakly_flagged_prose_ * 2 > open_[0].prose_all; }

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
    if (IsWeak(run.text, run.link, run.commas) &&
        (run.text < kParagraphText || !EndsLikeSentence(text_, run.begin, run.end))) {
      return;  // it would stay: no need to keep it
    }
    pieces_.push_back({run.begin, run.end, run.text, run.link, run.commas, element.formatting,
                       element.fixed_depth, UnitKind::kTextRun, false, element.id, element.name,
                       element.begin});
    MarkTextPiece(run.bold);
  }

  // Gives the piece just added, a unit of text, how much of it is bold and whether a picture is
  // right before it.
  void MarkTextPiece(uint64_t bold) {
    Piece& piece = pieces_.back();
    piece.bold = bold;
    piece.after_picture = picture_end_ == piece.begin;
  }

  // A paragraph of enough text scores for its holder (open element `index`) and a few above.
  void Score(size_t index, uint64_t text, uint64_t commas) {
    if (text < kParagraphText || open_[index].frozen) return;
    const double score =
        1.0 + static_cast<double>(commas) + std::min(3.0, static_cast<double>(text) / 100.0);
    const bool unlikely = open_[index].unlikely;
    if (!unlikely) open_[index].prose += text;
    open_[index].prose_all += text;
    for (size_t level = 0; level < 5 && level <= index; ++level) {
      Open& ancestor = open_[index - level];
      const double divider = level == 0 ? 1.0 : level == 1 ? 2.0 : static_cast<double>(level) * 3;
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
      if (seen >= 16) {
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
      if (kind != UnitKind::kTextBlock || !IsWeak(element.text, element.link, element.commas) ||
          (element.text >= kParagraphText && EndsLikeSentence(text_, element.begin, stop))) {
        pieces_.push_back({element.begin, stop, element.text, element.link, element.commas,
                           parent.formatting, parent.fixed_depth, kind, ending == kImplied,
                           parent.id, parent.name, parent.begin});
        MarkTextPiece(element.bold);
      }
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

double FinalScore(const Candidate& candidate, bool all) {
  const double density =
      candidate.text == 0 ? 0 : static_cast<double>(candidate.link) / candidate.text;
  const double score = all ? candidate.score_all : candidate.score;
  if (score <= 0) return -1e300;  // no paragraph of its own counts
  return (score + candidate.weight) * (1 - density);
}

// The top candidate, moved up to an ancestor that scores higher while scores on the way stay
// above a third of it, as Readability does. `all` counts paragraphs in unlikely parts too.
const Candidate* ChooseBody(const std::vector<Candidate>& candidates, bool all) {
  auto FinalScore = [all](const Candidate& candidate) { return ::FinalScore(candidate, all); };
  const Candidate* top = nullptr;
  for (const Candidate& candidate : candidates) {
    if (!top || FinalScore(candidate) > FinalScore(*top)) top = &candidate;
  }
  if (!top) return nullptr;
  double last = FinalScore(*top);
  const double threshold = last / 3;
  const Candidate* at = top;
  for (;;) {
    // The nearest scored ancestor: the smallest candidate holding this one.
    const Candidate* parent = nullptr;
    for (const Candidate& candidate : candidates) {
      if (&candidate == at || candidate.begin > at->begin || candidate.end < at->end) continue;
      if (candidate.begin == at->begin && candidate.end == at->end) continue;
      if (!parent || candidate.end - candidate.begin < parent->end - parent->begin) {
        parent = &candidate;
      }
    }
    if (!parent) break;
    const double score = FinalScore(*parent);
    if (score < threshold) break;
    if (score > last) {
      top = parent;
      break;
    }
    last = score;
    at = parent;
  }
  return top;
}

// Whether the bytes after a unit end an implied paragraph placed there: a block start tag, or
// the end tag of its parent.
bool EndedAfter(std::string_view text, const Piece& piece) {
  size_t at = piece.end;
  while (at < text.size() && IsAsciiSpace(text[at])) ++at;
  if (at + 1 >= text.size() || text[at] != '<') return false;
  if (IsAsciiLetter(text[at + 1])) {
    const TagInfo info = LookupTag(text.substr(at + 1, NameEnd(text, at + 1) - at - 1));
    return (info.props & kClosesP) && info.id != kTable;
  }
  if (text[at + 1] != '/' || piece.parent == kOther || piece.parent_name == "body") return false;
  const std::string_view name = text.substr(at + 2, NameEnd(text, at + 2) - at - 2);
  return EqualsFoldingAscii(name, piece.parent_name) && !(LookupTag(name).props & kFormatting);
}

// Whether the bytes after a list item end an item whose end is implied: the next item's start
// tag or the list's end tag.
bool ItemEndedAfter(std::string_view text, const Piece& piece) {
  size_t at = piece.end;
  while (at < text.size() && IsAsciiSpace(text[at])) ++at;
  if (at >= text.size() || text[at] != '<') return false;
  return IsStartTagOf(text, at, piece.kind == UnitKind::kTableRow ? "tr" : "li") ||
         IsEndTagOf(text, at, piece.parent_name);
}

}  // namespace

const char* UnitKindName(UnitKind kind) {
  switch (kind) {
    case UnitKind::kParagraph:
      return "paragraph";
    case UnitKind::kTextBlock:
      return "text block";
    case UnitKind::kWrapper:
      return "wrapper";
    case UnitKind::kTextRun:
      return "text run";
    case UnitKind::kListItem:
      return "list item";
    case UnitKind::kTableRow:
      return "table row";
    case UnitKind::kQuote:
      return "quote";
    case UnitKind::kPreformatted:
      return "preformatted";
    case UnitKind::kList:
      return "list";
    case UnitKind::kTable:
      return "table";
  }
  return "";
}

ArticlePlan PlanArticle(std::string_view article) {
  ArticlePlan plan;
  PageScanner scanner(article);
  scanner.Scan();
  // As Readability does, a body of little text is sought again with unlikely parts counted.
  bool all = false;
  const Candidate* body = ChooseBody(scanner.candidates(), all);
  if (!body) return plan;
  // So is a page whose prose lies mostly inside a part flagged by a weak word alone: that part
  // is the article's frame, not a share bar.
  if (body->prose < kLeastBodyText || scanner.weakly_flagged_holds_most()) {
    all = true;
    body = ChooseBody(scanner.candidates(), all);
  }
  plan.body = {true,
               body->begin,
               body->end,
               std::string(body->name),
               std::string(body->klass.empty() && body->id.empty()
                               ? ""
                               : std::string(body->klass) + (body->id.empty() ? "" : "#") +
                                     std::string(body->id)),
               FinalScore(*body, all)};
  // Readability's sibling rule: parts beside the body that score a fifth as well (more when they
  // share its class) belong to the article too, as when it is cut into sections.
  size_t range_begin = body->content_begin;
  size_t range_end = body->content_end;
  const double top = FinalScore(*body, all);
  const double threshold = std::max(10.0, top * 0.2);
  for (const Candidate& sibling : scanner.candidates()) {
    if (&sibling == body || sibling.parent != body->parent || body->parent == SIZE_MAX) continue;
    const double bonus = !sibling.klass.empty() && sibling.klass == body->klass ? top * 0.2 : 0;
    if (FinalScore(sibling, all) + bonus < threshold) continue;
    range_begin = std::min(range_begin, sibling.begin);
    range_end = std::max(range_end, sibling.end);
    ++plan.body.siblings;
  }
  // An article cut into same-shaped wrappers (<section><div><div>, one part in each): where the
  // body's parent or an ancestor a little further up has siblings of its own tag and class, the
  // element inside each that is shaped like the body (the same tags and classes on the way down)
  // holds more of the article and joins it, when its own paragraphs scored.
  std::vector<std::pair<size_t, size_t>> ranges = {{range_begin, range_end}};
  {
    const std::vector<Candidate>& candidates = scanner.candidates();
    std::unordered_map<size_t, const Candidate*> by_content;
    std::unordered_map<size_t, std::vector<const Candidate*>> children;
    for (const Candidate& candidate : candidates) {
      by_content.emplace(candidate.content_begin, &candidate);
      if (candidate.parent != SIZE_MAX) children[candidate.parent].push_back(&candidate);
    }
    // The same tag and the same first class (a second class often numbers the version or part).
    auto first_class = [](std::string_view klass) {
      const size_t begin = std::min(klass.find_first_not_of(" \t\n\f\r"), klass.size());
      const size_t end = std::min(klass.find_first_of(" \t\n\f\r", begin), klass.size());
      return klass.substr(begin, end - begin);
    };
    auto same_shape = [&first_class](const Candidate& a, const Candidate& b) {
      return EqualsFoldingAscii(a.name, b.name) && first_class(a.klass) == first_class(b.klass);
    };
    std::vector<const Candidate*> path = {body};
    for (size_t level = 0; level < 3; ++level) {
      const auto parent = by_content.find(path.back()->parent);
      if (path.back()->parent == SIZE_MAX || parent == by_content.end()) break;
      path.push_back(parent->second);
    }
    bool shaped = !body->klass.empty();
    for (size_t level = 1; level < path.size(); ++level) {
      const Candidate& ancestor = *path[level];
      shaped |= !ancestor.klass.empty();
      if (!shaped || ancestor.parent == SIZE_MAX) continue;
      for (const Candidate* cousin : children[ancestor.parent]) {
        if (cousin == &ancestor || !same_shape(*cousin, ancestor)) continue;
        // Down the same way the body lies under its ancestor.
        const Candidate* at = cousin;
        for (size_t down = level; at && down-- > 0;) {
          const Candidate* next = nullptr;
          for (const Candidate* child : children[at->content_begin]) {
            if (same_shape(*child, *path[down])) next = child;
          }
          at = next;
        }
        if (!at || at->fixed_depth != body->fixed_depth || at->prose < kParagraphText ||
            FinalScore(*at, all) <= 0) {
          continue;
        }
        const bool overlaps = std::any_of(ranges.begin(), ranges.end(), [at](const auto& range) {
          return at->begin < range.second && range.first < at->end;
        });
        if (overlaps) continue;
        ranges.emplace_back(at->content_begin, at->content_end);
        range_begin = std::min(range_begin, at->begin);
        range_end = std::max(range_end, at->end);
        ++plan.body.siblings;
      }
    }
  }
  if (plan.body.siblings > 0) {
    plan.body.begin = std::min(plan.body.begin, range_begin);
    plan.body.end = std::max(plan.body.end, range_end);
  }
  std::vector<Piece>& pieces = scanner.pieces();
  const size_t frozen_from = scanner.frozen_from();
  plan.frozen_from = frozen_from;
  // Filtered where they lie: a copy of every candidate is fresh memory the size of them all.
  std::vector<Piece> inside = std::move(pieces);
  std::erase_if(inside, [&](const Piece& piece) {
    const bool in_range = std::any_of(ranges.begin(), ranges.end(), [&piece](const auto& range) {
      return piece.begin >= range.first && piece.end <= range.second;
    });
    return !(in_range && piece.fixed_depth == body->fixed_depth && piece.end <= frozen_from);
  });
  std::sort(inside.begin(), inside.end(), [](const Piece& a, const Piece& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  std::vector<Piece> outer;
  std::vector<Piece> items;  // list items and rows: they move within their list or section alone
  outer.reserve(inside.size());
  size_t covered = 0;
  bool covered_by_list = false;
  for (const Piece& piece : inside) {
    const bool item = piece.kind == UnitKind::kListItem || piece.kind == UnitKind::kTableRow;
    // An item inside its list's or table's unit still mixes there; anything else inside a unit
    // stays.
    if (piece.begin < covered && !(item && covered_by_list)) continue;
    if (item) {
      items.push_back(piece);
      continue;
    }
    covered = piece.end;
    covered_by_list = piece.kind == UnitKind::kList || piece.kind == UnitKind::kTable;
    outer.push_back(piece);
  }
  // A block that holds others (a list, a table, a quote, code) is no label wherever it stands.
  auto holder = [](const Piece& piece) { return HoldsOthers(piece.kind); };
  // Units at either end that do not read as prose (a comma, or much text, and few links) are
  // date lines, bylines, notes and link lists: they stay.
  auto weak = [](const Piece& piece) { return IsWeak(piece.text, piece.link, piece.commas); };
  auto bold_heading = [&](const Piece& piece) { return IsBoldHeading(piece.text, piece.bold); };
  // A short line right after a picture is its caption ("搜救现场。"): it stays by it.
  auto caption = [](const Piece& piece) {
    return piece.after_picture && piece.text < kCaptionText;
  };
  // So are notes there (an original title, an editor's or a copyright line), bold subheadings
  // and captions.
  auto stays_at_end = [&](const Piece& piece) {
    return weak(piece) || IsNote(article, piece.begin, piece.end) || bold_heading(piece) ||
           caption(piece);
  };
  size_t first = 0;
  size_t last = outer.size();
  while (first < last && stays_at_end(outer[first])) ++first;
  while (last > first && stays_at_end(outer[last - 1])) --last;
  // Between them too, a weak unit that is not a <p> (a label, a caption, an ad's line) stays,
  // unless it reads as a sentence (a line of dialogue): moved to an end, it would read as part of
  // the page around the article.
  const auto kept_end = std::remove_if(
      outer.begin() + static_cast<std::ptrdiff_t>(first),
      outer.begin() + static_cast<std::ptrdiff_t>(last), [&](const Piece& piece) {
        if (holder(piece)) return piece.link * 3 > piece.text;
        if (bold_heading(piece) || caption(piece)) return true;
        const bool stays = piece.kind == UnitKind::kParagraph
                               ? IsLabel(piece.text, piece.link, piece.commas)
                               : weak(piece);
        return stays && (piece.text < kParagraphText || piece.link * 3 > piece.text ||
                         !EndsLikeSentence(article, piece.begin, piece.end));
      });
  last = static_cast<size_t>(kept_end - outer.begin());
  // A list, table, quote or code block moves among paragraphs only when one of them shares its
  // parent. Beside none, a list or table stays (a column of story cards, a page's link lists), and
  // a quote or code block trades places only with the body's other quotes or code blocks.
  std::vector<size_t> prose_parents;
  for (size_t k = first; k < last; ++k) {
    if (!holder(outer[k]) && !weak(outer[k])) prose_parents.push_back(outer[k].list);
  }
  std::sort(prose_parents.begin(), prose_parents.end());
  auto apart = [&](const Piece& piece) {
    return holder(piece) &&
           !std::binary_search(prose_parents.begin(), prose_parents.end(), piece.list);
  };
  const auto holders_end = std::remove_if(
      outer.begin() + static_cast<std::ptrdiff_t>(first),
      outer.begin() + static_cast<std::ptrdiff_t>(last), [&](const Piece& piece) {
        return apart(piece) && (piece.kind == UnitKind::kList || piece.kind == UnitKind::kTable);
      });
  last = static_cast<size_t>(holders_end - outer.begin());
  // Where most of the units left share one shape (kind and tag), elements of another shape at
  // either end (not a list, table, quote or code) are a lead, a summary box, a date line or a
  // closing line set apart from the text: they stay.
  auto shape_of = [&](const Piece& piece) {
    std::string shape(1, static_cast<char>('0' + static_cast<int>(piece.kind)));
    if (article[piece.begin] == '<') {
      // Tag names in any case: <P> and <p> are one shape.
      for (char c :
           article.substr(piece.begin + 1, NameEnd(article, piece.begin + 1) - piece.begin - 1)) {
        shape += FoldAscii(c);
      }
    }
    return shape;
  };
  if (last - first >= 4) {
    std::unordered_map<std::string, size_t> shapes;
    for (size_t k = first; k < last; ++k) ++shapes[shape_of(outer[k])];
    const auto common =
        std::max_element(shapes.begin(), shapes.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (common->second * 2 > last - first) {
      const std::string body_shape = common->first;
      auto set_apart = [&](const Piece& piece) {
        return !holder(piece) && piece.kind != UnitKind::kTextRun && shape_of(piece) != body_shape;
      };
      while (first < last && set_apart(outer[first])) ++first;
      while (last > first && set_apart(outer[last - 1])) --last;
    }
  }
  // Groups: runs with runs, blocks (lists, tables, quotes and code among them) with blocks, under
  // the same formatting elements; a block whose end is implied only where the next tag ends it
  // alike. Where no block of a kind has an implied end, every place suits every block.
  std::unordered_map<uint64_t, bool> implied;
  auto kind_key = [](const Piece& piece) {
    return uint64_t{piece.formatting} << 2 | (piece.kind == UnitKind::kTextRun ? 2u : 0u);
  };
  for (size_t k = first; k < last; ++k) implied[kind_key(outer[k])] |= outer[k].implied_end;
  // In quirks mode a <table> does not end a <p>: a table trades places with paragraphs only where
  // no paragraph of theirs ends implied, and otherwise only with the other tables.
  const bool quirks = scanner.quirks();
  auto table_apart = [&](const Piece& piece) {
    return quirks && piece.kind == UnitKind::kTable && implied[kind_key(piece)];
  };
  // List items and rows by list or table section and (for rows) cell count: those whose place the
  // next tag ends apart when one of them has an implied end. Their keys sit above every kind key.
  auto shape_key = [](const Piece& piece) {
    return uint64_t{1} << 63 | uint64_t{piece.list} << 18 |
           uint64_t{std::min<uint32_t>(piece.cells, 0xFFFF)} << 1;
  };
  // A list item that is a note (an original title, an editor's line) keeps its place.
  std::erase_if(items, [&](const Piece& piece) {
    return piece.kind == UnitKind::kListItem && IsNote(article, piece.begin, piece.end);
  });
  std::unordered_map<uint64_t, bool> shape_implied;
  std::unordered_map<uint64_t, size_t> shape_items;
  for (const Piece& piece : items) {
    shape_implied[shape_key(piece)] |= piece.implied_end;
    ++shape_items[shape_key(piece)];
  }
  // An item or row with nothing of its shape to trade with stays.
  const std::vector<size_t>& fixed_sections = scanner.fixed_sections();
  std::erase_if(items, [&](const Piece& piece) {
    return shape_items[shape_key(piece)] < 2 ||
           std::find(fixed_sections.begin(), fixed_sections.end(), piece.list) !=
               fixed_sections.end();
  });
  std::vector<std::pair<Piece, uint64_t>> keyed;
  keyed.reserve(last - first + items.size());
  for (size_t k = first; k < last; ++k) {
    const Piece& piece = outer[k];
    if (table_apart(piece) || apart(piece)) {
      // Keys of their own, above every kind key and below every item's.
      const uint64_t kind = piece.kind == UnitKind::kTable   ? 0
                            : piece.kind == UnitKind::kQuote ? 1
                                                             : 2;
      keyed.emplace_back(piece, uint64_t{1} << 62 | kind << 60 | uint64_t{piece.formatting} << 1);
      continue;
    }
    const bool ended =
        implied[kind_key(piece)] && (piece.implied_end || EndedAfter(article, piece));
    keyed.emplace_back(piece, kind_key(piece) | (ended ? 1u : 0u));
  }
  for (const Piece& piece : items) {
    const bool ended =
        shape_implied[shape_key(piece)] && (piece.implied_end || ItemEndedAfter(article, piece));
    keyed.emplace_back(piece, shape_key(piece) | (ended ? 1u : 0u));
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
  std::unordered_map<uint64_t, size_t> groups;
  for (const auto& [piece, key] : keyed) {
    auto [slot, added] = groups.try_emplace(key, groups.size());
    plan.units.push_back({piece.begin, piece.end, piece.kind, slot->second});
  }
  return plan;
}

std::vector<size_t> DrawPlaces(const ArticlePlan& plan, uint64_t seed) {
  const size_t count = plan.units.size();
  std::vector<size_t> places(count);
  size_t groups = 0;
  for (const ArticleUnit& unit : plan.units) groups = std::max(groups, unit.group + 1);
  std::vector<std::vector<size_t>> members(groups);
  for (size_t k = 0; k < count; ++k) members[plan.units[k].group].push_back(k);
  Pcg32 generator = SeedPcg32(seed, kLayoutShuffleStream);
  for (const std::vector<size_t>& slots : members) {
    std::vector<size_t> order = slots;
    for (size_t i = order.size(); i > 1; --i) {
      std::swap(order[i - 1], order[DrawBelow(generator, i)]);
    }
    for (size_t i = 0; i < slots.size(); ++i) places[slots[i]] = order[i];
  }
  return places;
}

namespace {

// Appends bytes [begin, end) of the article with every unit from `next` on that lies inside them
// replaced by the unit drawn for its place, itself so filled; returns the first unit past them.
size_t AppendFilled(std::string_view article, const ArticlePlan& plan,
                    const std::vector<size_t>& places, size_t begin, size_t end, size_t next,
                    std::string& result) {
  size_t copied = begin;
  while (next < plan.units.size() && plan.units[next].begin < end) {
    const ArticleUnit& slot = plan.units[next];
    const ArticleUnit& unit = plan.units[places[next]];
    result.append(article.substr(copied, slot.begin - copied));
    // The units inside the one placed here follow it in text order.
    const size_t inner = places[next] + 1;
    AppendFilled(article, plan, places, unit.begin, unit.end, inner, result);
    copied = slot.end;
    ++next;
    while (next < plan.units.size() && plan.units[next].begin < slot.end) ++next;
  }
  result.append(article.substr(copied, end - copied));
  return next;
}

}  // namespace

std::string ShuffleArticleBody(std::string_view article, uint64_t seed, ShuffleStats* stats) {
  const ArticlePlan plan = PlanArticle(article);
  const std::vector<size_t> places = DrawPlaces(plan, seed);
  std::string result;
  result.reserve(article.size());
  AdviseHugePages(result.data(), article.size());
  AppendFilled(article, plan, places, 0, article.size(), 0, result);
  size_t moved = 0;
  for (size_t k = 0; k < plan.units.size(); ++k) moved += places[k] != k;
  if (stats) *stats = {plan.units.size(), moved};
  return result;
}

std::string ExplainArticle(std::string_view article, uint64_t seed) {
  const ArticlePlan plan = PlanArticle(article);
  std::string report;
  if (!plan.body.found) return "body: none found; nothing moves\n";
  report += "body: <" + plan.body.tag + ">";
  if (!plan.body.hints.empty()) report += " " + plan.body.hints;
  report += " bytes " + std::to_string(plan.body.begin) + "-" + std::to_string(plan.body.end) +
            (plan.body.score < 0 ? ", no paragraph scored"
                                 : ", score " + std::to_string(std::lround(plan.body.score))) +
            (plan.body.siblings ? ", with " + std::to_string(plan.body.siblings) + " sibling parts"
                                : "") +
            "\n";
  if (plan.frozen_from != SIZE_MAX) {
    report += "nothing moves past byte " + std::to_string(plan.frozen_from) +
              ": from there the parser rebuilds what the bytes say\n";
  }
  report += "units: " + std::to_string(plan.units.size()) + "\n";
  const std::vector<size_t> places = DrawPlaces(plan, seed);
  std::vector<size_t> place_of(places.size());
  for (size_t k = 0; k < places.size(); ++k) place_of[places[k]] = k;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    const ArticleUnit& unit = plan.units[k];
    std::string preview;
    for (size_t i = unit.begin; i < unit.end && preview.size() < 40; ++i) {
      const char c = article[i];
      preview += IsAsciiSpace(c) ? ' ' : c;
    }
    while (!preview.empty() && static_cast<unsigned char>(preview.back()) >= 0x80 &&
           static_cast<unsigned char>(preview.back()) < 0xC0) {
      preview.pop_back();  // never end the preview inside a UTF-8 character
    }
    if (!preview.empty() && static_cast<unsigned char>(preview.back()) >= 0xC0) preview.pop_back();
    report += std::to_string(k + 1) + ": bytes " + std::to_string(unit.begin) + "-" +
              std::to_string(unit.end) + ", " + UnitKindName(unit.kind) + ", group " +
              std::to_string(unit.group + 1) + ", goes to place " +
              std::to_string(place_of[k] + 1) + ": " + preview + "\n";
  }
  return report;
}
