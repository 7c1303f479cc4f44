// The article-aware shuffle: finds a page's article body as reader modes do, and moves only the
// paragraphs inside it; every other byte stays where it is.
//
// The page is read as an HTML5 parser reads it, in one pass over the raw bytes: a tokenizer that
// follows the states that decide where tags begin and end (quoted attributes, comments with
// "<!-->" and "--!>", raw text and RCDATA elements, script data with its escaped and double
// escaped states, <plaintext>), and a stack of open elements that follows the tree-construction
// rules deciding where an element ends: self-closing flags ignored on non-void elements, a <p>
// closed by a following block start tag or by its parent's end, "</p>" without an open <p>,
// implied ends of <li>, <dd>, <dt> and table cells, end tags ignored when a special element stands
// in the way, foreign (SVG, MathML) content. Where the parser would rebuild what the bytes say
// (formatting elements left open across a boundary, content fostered out of a table, nesting past
// the depth limit) nothing moves from there on.
//
// The body is the element whose paragraphs score highest: each paragraph of 25 or more
// characters scores 1, one per comma (Western or Chinese), and one per 100 bytes of text up to 3,
// given to its parent, half to its grandparent and less further up; an element's own score adds
// its class/id hints and its tag, and is scaled down by the share of its text inside links.
// Paragraphs inside elements whose class or id says navigation, comments, sharing and the like
// score nothing (unless the body so found holds little prose, or a part flagged only by "share"
// inside a longer name holds most of the page's paragraph text). The top scorer gives way to an
// ancestor that scores higher, and its siblings that score a fifth as well join it; so do the
// parts of an article cut into same-shaped wrappers: where an ancestor up to three levels above
// the body has siblings of its tag and first class, the element in each shaped like the body on
// the way down, when its paragraphs scored.
//
// A unit (what moves) is, inside the body and outside headings, figures and forms: a <p>, a
// <div>/<section>/<center> holding only text, a wrapper of those holding exactly one such unit and
// nothing else (moved whole), a run of inline content separated from the next by <br><br> (or two
// <br> around a line that shows nothing) or by a block, or a list, table, block quote or <pre> of
// text (not mostly links) moved whole. Units trade places with the units of their group: block
// units (lists, tables, quotes and code among them) with block units, runs with runs, under the
// same formatting elements; a unit whose end the parser implies moves only to places where the next
// tag ends it the same way, and in quirks mode, where a <table> does not end a <p>, a table then
// keeps to the tables' places. Units that do not read as prose (no comma and short, or link-heavy)
// stay before the first and after the last real paragraph (date lines, editor's notes), and labels
// ("Advertisement") and short lines that do not end as sentences stay anywhere. Where most units
// share one kind and tag, an element of another shape at either end (a lead or summary box, a
// print line; not a list, table, quote or code) stays. A list, table,
// quote or code block moves among paragraphs only where one of them shares its parent (with the
// wrapper around it that holds nothing else); beside none, a list or table stays and a quote or
// <pre> trades places only with the body's other quotes or <pre> blocks.
//
// Inside a list, an <li> trades places only with the items of the same list, when it holds inline
// text alone (no block, no picture) and not mostly links; an item whose end the parser implies
// moves only to places the next tag ends alike. A <tr> trades places likewise with the rows of its
// own <tbody> that have as many cells, when it has a data cell, text, not mostly links and no cell
// spanning columns; no row of a section with a cell spanning rows moves. Items and rows are units
// nested in their list's or table's unit when it has one, and move with it. A list or section
// with one such member leaves it in place.
//
// The scan acts only on bytes below 0x40 and ASCII letters after them, never a trail byte of
// GBK, GB18030, Big5 or UTF-8, so a unit never splits a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/layout_shuffle.h"

enum class UnitKind {
  kParagraph,     // a <p>
  kTextBlock,     // a <div>, <section> or <center> holding text and no block
  kWrapper,       // an element around exactly one unit and nothing else
  kTextRun,       // inline content between <br><br> separators or blocks
  kListItem,      // an <li>, moved only among the items of its own list
  kTableRow,      // a <tr>, moved only among the rows of its own table section
  kQuote,         // a <blockquote> of text, moved whole among the body's blocks
  kPreformatted,  // a <pre>, moved whole among the body's blocks
  kList,          // a <ul> or <ol> of text, moved whole among the body's blocks
  kTable,         // a <table> of text, moved whole among the body's blocks
};

// The article body found: bytes [begin, end) of the element, its tag and class/id as written.
struct ArticleBody {
  bool found = false;
  size_t begin = 0;
  size_t end = 0;
  std::string tag;
  std::string hints;
  double score = 0;
  size_t siblings = 0;  // parts beside it taken in as well; [begin, end) then spans them all
};

struct ArticleUnit {
  size_t begin;
  size_t end;
  UnitKind kind;
  size_t group;  // units trade places only within one group; numbered 0, 1, ... in text order
};

struct ArticlePlan {
  ArticleBody body;
  // Where the parser starts rebuilding what the bytes say (a formatting element left open, say):
  // no unit reaches past it. SIZE_MAX when it never does.
  size_t frozen_from = SIZE_MAX;
  // In text order (by begin); two units lie apart or one wholly inside the other (an item inside
  // its list), and the units of a group lie directly inside the same unit, or inside none.
  std::vector<ArticleUnit> units;
};

// The body of `article` and the units inside it. One pass, linear in the article; nesting
// deeper than 1024 elements ends the scan (later bytes stay in place).
ArticlePlan PlanArticle(std::string_view article);

// For each unit of `plan`, the unit whose bytes take its place: a uniform permutation within
// each group (Fisher-Yates on PCG32 seeded with (seed, kLayoutShuffleStream)).
std::vector<size_t> DrawPlaces(const ArticlePlan& plan, uint64_t seed);

// The article with the body's units permuted as DrawPlaces says, a unit inside another carried
// along and placed within it; every other byte in place.
// `stats`, when given, hears how many units were found and how many stand in another's place.
std::string ShuffleArticleBody(std::string_view article, uint64_t seed,
                               ShuffleStats* stats = nullptr);

// A report for a person: the body found and every unit's bytes, kind and new place, as lines.
std::string ExplainArticle(std::string_view article, uint64_t seed);

const char* UnitKindName(UnitKind kind);
