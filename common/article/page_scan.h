// One pass over a page, as an HTML5 parser reads it: the tokenizer's tokens go through a stack of
// open elements that follows the tree-construction rules deciding where an element ends (a <p>
// closed by a block start tag, implied ends of <li>, <dd>, <dt> and cells, end tags ignored when a
// special element stands in the way, foreign content). On the way it gathers what the reader
// needs: every element that scored as a possible body (Candidate), and every complete subtree or
// run of inline content that could move (Piece), with their text measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/article/unit_rules.h"
#include "common/html/open_elements.h"
#include "common/html/tags.h"

inline constexpr size_t kNoOffset = SIZE_MAX;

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
  size_t list = kNoOffset;
  uint32_t cells = 0;          // for a row, its cells
  uint64_t bold = 0;           // of its text, how much is inside <b> or <strong>
  bool after_picture = false;  // nothing but white space between a picture and it
  bool set_aside = false;      // kept only to be explained: it stays wherever it stands
  // Directly inside a quote that moves whole: it mixes inside the quote, as a list's item does.
  bool quoted = false;
  // Why it stays wherever it stands, where its place in the page's structure says so (a table's
  // header row, half of a paragraph cut by a block); kMoves for the rules to decide.
  StayReason structure = StayReason::kMoves;
};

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

struct PageScan {
  std::vector<Piece> pieces;  // in the order their ends were read
  std::vector<Candidate> candidates;
  // Where nothing moves any more (nesting too deep, a raw-text element left open); kNoOffset when
  // the page reads to its end.
  size_t frozen_from = kNoOffset;
  // Where the parser rebuilds what the bytes say, by their first byte.
  std::vector<RebuiltRange> rebuilt;
  // How the list of active formatting elements changes, in text order.
  std::vector<FormattingState> formatting_states;
  std::vector<size_t> fixed_sections;  // table sections ('<') none of whose rows move
  bool quirks = true;                  // no doctype, or an old one: a <table> may sit in a <p>
  // Whether a part flagged by a weak word alone holds most of the page's paragraph text.
  bool weakly_flagged_holds_most = false;
  // Text runs and blocks that stay wherever they stand, when asked for (else left out at once).
  std::vector<Piece> set_aside;
};

// The facts the unit rules weigh, of a piece of `page`.
UnitFacts FactsOf(std::string_view page, const Piece& piece);

// The state of the list of active formatting elements just before byte `at`.
uint64_t FormattingBefore(const PageScan& scan, size_t at);

// Whether moving the piece would change a tree: the parser rebuilds some of its own tree, or the
// formatting list differs at its end from its start. Formatting the parser reopens inside it does
// not count: it reopens the same wherever the piece stands among pieces of the same list state.
bool Rebuilt(const PageScan& scan, const Piece& piece);

// Scans `page` once; `keep_set_aside` keeps the units that stay wherever they stand as well.
PageScan ScanPage(std::string_view page, bool keep_set_aside = false);
