// Prints the tokens of the page in FILE, one a line, with the state switches a tree builder makes
// after raw-text start tags: what tokenizer_check.py compares with html5lib's tokenizer.
// Usage: html_tokens FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/html/tags.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

namespace {

// Folds each ASCII letter with FoldAscii, so names the page cases differently, such as "DIV" and
// "div", print the same.
std::string Lower(std::string_view name) {
  std::string lower;
  for (char c : name) lower += FoldAscii(c);
  return lower;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: html_tokens FILE\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  // The page must outlive the tokenizer, since every token's offsets index into it.
  const std::string page = bytes.str();
  Tokenizer tokenizer(page);
  std::string text;
  // Text tokens accumulate and print as one line just before the next other token; each newline
  // prints as "\n" so that line stays whole.
  auto flush_text = [&text] {
    if (text.empty()) return;
    std::cout << "text ";
    for (char c : text) std::cout << (c == '\n' ? std::string("\\n") : std::string(1, c));
    std::cout << "\n";
    text.clear();
  };
  for (;;) {
    const Token token = tokenizer.NextToken();
    switch (token.kind) {
      case TokenKind::kText:
        text += page.substr(token.begin, token.end - token.begin);
        continue;
      case TokenKind::kRawText:
        // A raw-text token carries its content up to content_end, then its closing tag: it prints
        // as text followed by an end line.
        text += page.substr(token.begin, token.content_end - token.begin);
        flush_text();
        std::cout << "end " << Lower(token.name) << "\n";
        continue;
      case TokenKind::kStartTag: {
        flush_text();
        std::cout << "start " << Lower(token.name) << " class=" << token.klass
                  << " id=" << token.id << (token.self_closing ? " /" : "") << "\n";
        // The tokenizer does not know which start tags begin raw text, so this switches it, as a
        // tree builder would; plaintext never ends.
        const TagInfo info = LookupTag(token.name);
        if (info.props & kPlaintext) {
          tokenizer.EnterRawText(token.name, TokenizerState::kPlaintext);
        } else if (info.props & kRawText) {
          tokenizer.EnterRawText(token.name, (info.props & kScript) ? TokenizerState::kScriptData
                                                                    : TokenizerState::kRawText);
        }
        continue;
      }
      case TokenKind::kEndTag:
        flush_text();
        std::cout << "end " << Lower(token.name) << "\n";
        continue;
      // Comments, bogus comments and CDATA print alike.
      case TokenKind::kComment:
      case TokenKind::kBogus:
      case TokenKind::kCData:
        flush_text();
        std::cout << "comment\n";
        continue;
      case TokenKind::kDoctype:
        flush_text();
        std::cout << "doctype\n";
        continue;
      case TokenKind::kIncomplete:
      // This break leaves only the switch; the one after it ends the loop.
      case TokenKind::kEnd:
        break;
    }
    break;
  }
  // Text still pending when the page ends prints here.
  flush_text();
  return 0;
}
