/*
 * Checks QuoteName and JsonString against tables of inputs and the exact strings expected, with a
 * SCOPED_TRACE per case so a failure names its input.
 */
#include "cli/output.h"

#include <gtest/gtest.h>

namespace {

// Each name is checked twice: by default it is always quoted, while with `always` false only names
// of shell-safe bytes or valid UTF-8 stay bare, so only the first two cases differ between
// columns.
TEST(QuoteName, QuotesAsCoreutilsDoes) {
  struct Case {
    std::string name;
    std::string always;   // in a sentence
    std::string leading;  // at the start of a message
  };
  // "it's" alone goes in double quotes; "it's $5" holds a $, so it falls back to single quotes
  // with '\''.
  const Case cases[] = {
      {"a.html", "'a.html'", "a.html"},
      {"dir/中文.html", "'dir/中文.html'", "dir/中文.html"},
      {"a b", "'a b'", "'a b'"},
      {"it's", "\"it's\"", "\"it's\""},
      {"it's $5", "'it'\\''s $5'", "'it'\\''s $5'"},
      {"it's\n", "'it'\\''s'$'\\n'", "'it'\\''s'$'\\n'"},
      {"new\nline", "'new'$'\\n''line'", "'new'$'\\n''line'"},
      {"\n", "''$'\\n'", "''$'\\n'"},
      {"tab\t", "'tab'$'\\t'", "'tab'$'\\t'"},
      {"bad\xFF.html", "'bad'$'\\377''.html'", "'bad'$'\\377''.html'"},
      {"esc\x1B[31m", "'esc'$'\\033''[31m'", "'esc'$'\\033''[31m'"},
      {"", "''", "''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteName(c.name), c.always);
    EXPECT_EQ(QuoteName(c.name, false), c.leading);
  }
}

TEST(JsonString, EscapesAndKeepsEveryByte) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"new\nline\x01", "\"new\\u000aline\\u0001\""},
      {"中文", "\"中文\""},
      {"bad\xFF", "\"bad\\udcff\""},
      {"\xE4\xB8", "\"\\udce4\\udcb8\""},             // a character cut short
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate is no character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.bytes), c.json);
  }
}

}  // namespace
