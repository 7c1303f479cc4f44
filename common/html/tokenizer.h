// An HTML5 tokenizer over raw bytes: the states that decide where tags, comments and text begin
// and end (quoted attributes, comments ended by "-->" or "--!>", raw text and RCDATA elements,
// script data with its escaped and double escaped states, <plaintext>, CDATA in foreign content).
// It reads only bytes below 0x40 and ASCII letters after them, never a trail byte of GBK, GB18030,
// Big5 or UTF-8, so a token never splits a character. Character references are not decoded.
#pragma once

#include <cstddef>
#include <string_view>

enum class TokenKind {
  kText,        // bytes [begin, end) between tags; a '<' that starts no tag is a text of its own
  kStartTag,    // name, class, id and the self-closing flag read
  kEndTag,      // name read
  kComment,     // "<!--" through its end, or to the end of the page
  kDoctype,     // "<!doctype ...>"; content_end is its '>' (or the page's end)
  kBogus,       // "<!...>", "<?...>", "</ ...>": read as a comment
  kCData,       // "<![CDATA[ ... ]]>", in foreign content only
  kRawText,     // after EnterRawText: the content [begin, content_end) and its end tag through end
  kIncomplete,  // the page ends inside the token that starts at begin: nothing more follows
  kEnd,         // the page is read
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0;  // the token's first byte ('<' for a tag)
  size_t end = 0;    // just past its last byte
  size_t content_end = 0;
  std::string_view name;   // a tag's name as written
  std::string_view klass;  // a start tag's first class and id attributes, as written
  std::string_view id;
  bool self_closing = false;
};

// The tokenizer's states between tokens.
enum class TokenizerState {
  kData,        // text and tags
  kRawText,     // RAWTEXT and RCDATA: text up to the element's own end tag
  kScriptData,  // the same for <script>, with its escaped states
  kPlaintext,   // the rest of the page is text
  kDone,
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  Token NextToken();

  // Called right after the start tag of a raw-text element (or <script>, or <plaintext>), as the
  // tree builder switches the tokenizer's state: the next token is its content and end tag.
  void EnterRawText(std::string_view name, TokenizerState state);

  // Whether "<![CDATA[" starts a CDATA section (the current node is foreign) or a bogus comment.
  void set_cdata_allowed(bool allowed) { cdata_allowed_ = allowed; }

  size_t position() const { return position_; }

 private:
  Token DataToken();
  Token RawTextToken();
  Token TagToken(size_t lt, TokenKind kind, size_t name_begin);

  std::string_view text_;
  size_t position_ = 0;
  TokenizerState state_ = TokenizerState::kData;
  std::string_view raw_name_;
  bool cdata_allowed_ = false;
};

// A tag's name, from `from` up to white space, '/' or '>'.
size_t NameEnd(std::string_view text, size_t from);

// The attributes of the tag whose name ends at `name_end`, as the attribute states read them:
// `end` just past its '>' (npos when the page ends first), the first class and id, the flag.
struct TagAttributes {
  size_t end;
  bool self_closing;
  std::string_view klass;
  std::string_view id;
};
TagAttributes ReadTagAttributes(std::string_view text, size_t name_end);

// `<name` or `</name` at `at`, followed by white space, '/' or '>' (letters in any case).
bool IsStartTagOf(std::string_view text, size_t at, std::string_view name);
bool IsEndTagOf(std::string_view text, size_t at, std::string_view name);
