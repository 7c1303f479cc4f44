// Which of the body's units move and why the others stay. A unit's facts (its kind, bytes and
// text measures) and where it stands (at either end of the body's prose, or between) give either
// "moves" or the reason it stays; the plan (common/article/plan.h) applies the rules that look at
// the units around one (shape, company of prose, items of a list).
#pragma once

#include <cstdint>
#include <string_view>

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

const char* UnitKindName(UnitKind kind);

// A list, table, quote or code block: a unit that holds others and is no label wherever it stands.
bool HoldsOthers(UnitKind kind);

enum class StayReason {
  kMoves,
  kHeading,          // a short line wholly in bold: a subheading
  kCaption,          // a short line right after a picture
  kNote,             // a note about the article (byline, source, credit, bracketed aside)
  kWeakAtEnd,        // before the first or after the last prose: no comma and short, or links
  kLabel,            // a <p> too short to be a sentence, or mostly links
  kWeakLine,         // a line (not a <p>) too short to be a sentence, or mostly links
  kLinkHeavy,        // a list, table, quote or code block mostly of links
  kNoProseBeside,    // a list or table that shares its parent with no paragraph
  kOtherShapeAtEnd,  // at an end, of another kind or tag than most units
  kAloneInList,      // an item or row with nothing of its shape to trade places with
  kFixedSection,     // a row of a table section with a cell spanning rows, or misnested
  kMisnested,        // past the point where the parser rebuilds what the bytes say
  kHeaderRow,        // a table's header row: in a <thead>, of <th> cells, or wholly bold
  kOutlineHeading,  // a short line opening with an outline number ("一、", "（二）", "3.", "IV.")
  kCutParagraph,   // half of a <p> that a block cuts in two, or the block between
  kFramePiece,     // a caption, credit, author box, prompt, tag line or embedded post
  kRunAcrossEdge,  // a paragraph of <br>-parted text that runs across an inline element's edge
  kReply,          // a reply after the article: from the first of its posts' date lines on
};

// A few words for a person: "heading", "note at an end", ...
const char* StayReasonName(StayReason reason);

// What the scan measured of a unit.
struct UnitFacts {
  UnitKind kind;
  std::string_view bytes;  // the unit as written, from its first byte to its last
  uint64_t text = 0;       // bytes of text, tags left out
  uint64_t link = 0;       // ...of them inside links
  uint64_t commas = 0;     // Western or Chinese commas and stops
  uint64_t bold = 0;       // ...of them inside <b> or <strong>
  bool after_picture = false;
  // Inside an element of the body whose class or id names a frame piece (an author box).
  bool in_frame_part = false;
};

// Whether the text does not read as prose: no comma and short, or mostly links.
bool IsWeak(uint64_t text, uint64_t link, uint64_t commas);
// A line too short to be a sentence, or mostly links: "Advertisement", "Related", "Share".
bool IsLabel(uint64_t text, uint64_t link, uint64_t commas);
// A short line all in bold: a subheading, or a question set apart.
bool IsBoldHeading(uint64_t text, uint64_t bold);
// A unit that reads as a note about the article: its class or id speaks against it, its text is
// wholly in brackets, or it opens or ends with a note's words.
bool IsNote(std::string_view unit_bytes);

// Whether the start tag at the front of `element` has a class or id naming a frame piece: a
// caption, credit, byline, author box, prompt or embedded post ("wp-caption-text", "author-bio").
bool NamesFramePiece(std::string_view element);

// A piece of the page's frame that may stand anywhere in the body: it or the element it sits in
// is named so, or it is a short line that opens with or holds such a piece's words ("Photo: …",
// "About the author", "分享到", "This work is licensed under").
bool IsFramePiece(const UnitFacts& unit);

// The rule for a unit before the first or after the last unit that moves: kMoves when it reads as
// prose, else the reason it stays there.
// The outermost unit must hold a comma (a trailer or prompt reads as a sentence too); the ones
// within may read as sentences instead.
StayReason StaysAtEnd(const UnitFacts& unit, bool outermost);

// Whether the first unit of the body reads as its opening paragraph: a long sentence, with or
// without a comma.
bool OpensAsProse(const UnitFacts& unit);

// The rule for a unit between prose: a label, a caption or a weak line stays, unless it reads as
// a sentence (a line of dialogue).
StayReason StaysBetween(const UnitFacts& unit);

// A short line opening with an outline number: "一、背景", "（一）主要做法", "第二章 …", "1. …",
// "IV. …". The section it heads keeps it.
bool IsOutlineHeading(const UnitFacts& unit);

// A post's header line in a thread of replies: short, no sentence, a date and a clock time in it
// ("发布时间 2005/05/17 22:11:42 by 眉间尺", "Posted 2019-03-01 09:15 by jane").
bool IsPostHeader(const UnitFacts& unit);

// Whether the scan may set a text run or text block aside at once: it stays wherever it stands.
bool StaysAnywhere(const UnitFacts& unit);
