// ASCII letters, case and white space in bytes of any ASCII-based encoding, as HTML reads tag
// names, attribute names and labels: only A-Z fold, and every byte of 0x80 and up is left as it is,
// so a GBK or UTF-8 character never matches an ASCII one.
#pragma once

#include <cstddef>
#include <string_view>

inline bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// HTML's white space: tab, line feed, form feed, carriage return and space.
inline bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// `c` in lower case when it is an ASCII capital letter; any other byte as it is.
inline char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are equal when ASCII letter case is ignored.
inline bool EqualsFoldingAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}
