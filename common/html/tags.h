// The element names an HTML5 parser treats apart, with what it does with each: void, special,
// formatting, raw text, scope bounds, and what the reader makes of them. Names are looked up with
// ASCII letters folded, as tag names are read.
#pragma once

#include <cstdint>
#include <string_view>

// What the parser does with an element of a name.
enum TagProperty : uint32_t {
  kVoid = 1u << 0,        // no content, no end tag
  kSpecial = 1u << 1,     // stops an unmatched end tag's search
  kFormatting = 1u << 2,  // rebuilt by the parser when left open
  kClosesP = 1u << 3,     // its start tag closes an open <p>
  kRawText = 1u << 4,     // holds text up to its own end tag
  kScript = 1u << 5,      // script data, with its escaped states
  kPlaintext = 1u << 6,   // holds the rest of the page
  kScope = 1u << 7,       // bounds the search for an element "in scope"
  kFixed = 1u << 8,       // stays in place with all it holds
  kTextHolder = 1u << 9,  // may be a unit
  kTableContext = 1u << 10,
  kTablePart = 1u << 11,  // handled by the table rules
  kBlock = 1u << 12,      // ends a run of inline content
  kForeign = 1u << 13,    // <svg>, <math>
  kUnlikely = 1u << 15,   // never the article, whatever its class
  kIgnored = 1u << 16,    // <html>, <head>, <body>: the page's root stands for them
  kBold = 1u << 17,       // <b>, <strong>
  kPicture = 1u << 18,    // <img>
};

// The names the tree rules tell apart one by one; kNamed for any other known name.
enum TagId : uint8_t {
  kOther,
  kP,
  kLi,
  kDd,
  kDt,
  kTd,
  kTh,
  kTr,
  kTable,
  kTbody,
  kThead,
  kTfoot,
  kCaption,
  kColgroup,
  kA,
  kBr,
  kButton,
  kHeading,
  kUl,
  kOl,
  kDiv,
  kPre,
  kBlockquote,
  kTextarea,
  kForeignObject,
  kNamed,
  kTagIdCount
};

struct TagInfo {
  TagId id;
  uint32_t props;  // TagProperty bits
};

// The id and properties of the element named `name` (any ASCII letter case); {kOther, 0} for a
// name the parser treats as any other.
TagInfo LookupTag(std::string_view name);

// Whether a start tag of this name ends foreign (SVG, MathML) content, as the HTML5 parser lists
// them (<font> only with color, face or size, which is not told apart here: it stays foreign).
bool IsBreakout(std::string_view name);
