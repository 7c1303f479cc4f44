/*
 * Tests the encoding layer against tables of cases and against exhaustive sweeps. The tables cover
 * label lookup, the HTML prescan, detection and fault reporting. The sweeps go over every two-byte
 * sequence with a high lead and over every Unicode scalar value. Where one answer can be checked
 * against another, the tests do so: iconv_open must accept each encoding's iconv name,
 * FindEncodingFault must agree with Gb18030ToUtf8 on GBK, and ConvertText must keep low ASCII
 * bytes as themselves. Utf8 and IsTrail are local helpers that build test text and describe the
 * pair shape the classic shuffle relies on.
 */
#include "common/encoding.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Sentinel offset meaning the case expects no fault; a real fault offset is always less than the
// text's size, so it can never equal npos.
constexpr size_t kValid = std::string::npos;

// Encodes one code point as UTF-8 in one to four bytes, chosen by its range. For example, U+4E2D
// gives 0xE0|0x4=0xE4, then 0x80|((0x4E2D>>6)&0x3F)=0xB8, then 0x80|(0x4E2D&0x3F)=0xAD. The caller
// must skip the surrogates itself.
std::string Utf8(uint32_t code) {
  std::string s;
  if (code < 0x80) {
    s += static_cast<char>(code);
  } else if (code < 0x800) {
    s += static_cast<char>(0xC0 | code >> 6);
    s += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    s += static_cast<char>(0xE0 | code >> 12);
    s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | code >> 18);
    s += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
  }
  return s;
}

// The second byte of a two-byte pair: 0x40 to 0x7E or 0x80 to 0xFE. Nothing below 0x40 can be a
// trail byte, so the bytes the layout shuffle acts on are never swallowed by a pair.
bool IsTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

TEST(EncodingNamed, ReadsTheEncodingStandardsLabels) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"gbk", "GBK"},
      {" GB2312\n", "GBK"},
      {"x-gbk", "GBK"},
      {"GB18030", "gb18030"},
      {"big5-hkscs", "Big5"},
      {"unicode11utf8", "UTF-8"},
      {"unicode20utf8", "UTF-8"},
      {"x-unicode20utf8", "UTF-8"},
      {"csunicode", "UTF-16LE"},
      {"iso-10646-ucs-2", "UTF-16LE"},
      {"unicodefeff", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"latin1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"x-user-defined", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"sjis", "Shift_JIS"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"koi8-ru", "KOI8-U"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"csiso2022jp", "ISO-2022-JP"},
      {"logical", "ISO-8859-8-I"},
  };
  // Each label maps to its encoding's name, including labels with surrounding whitespace or
  // upper-case letters.
  for (auto [label, name] : cases) {
    std::optional<Encoding> encoding = EncodingNamed(label);
    ASSERT_NE(encoding, std::nullopt) << label;
    EXPECT_EQ(encoding->name, name) << label;
  }
  // Names other programs accept that the standard lacks, and the replacement encoding's labels.
  for (const char* label : {"", "gb", "utf16", "utf-32", "cp936", "windows-936", "big5x",
                            "iso-2022-kr", "hz-gb-2312", "replacement"}) {
    // Unknown labels, the empty label and the replacement labels all give nullopt.
    EXPECT_EQ(EncodingNamed(label), std::nullopt) << label;
  }
  // The replacement check reads labels in any letter case, as EncodingNamed does.
  EXPECT_TRUE(IsReplacementLabel("ISO-2022-CN"));
  EXPECT_FALSE(IsReplacementLabel("gbk"));
}

// Every label of the table stands for an encoding this program reads through an iconv
// conversion glibc has, and each encoding's name is one of its own labels.
TEST(EncodingNamed, EveryLabelReadsThroughIconv) {
  // Distinct encoding names seen, counted at the end against the standard's list.
  std::set<std::string_view> names;
  for (const EncodingLabel& entry : EncodingLabels()) {
    // Replacement labels are skipped because EncodingNamed gives nullopt for them by design.
    if (entry.name == "replacement") continue;
    std::optional<Encoding> encoding = EncodingNamed(entry.label);
    ASSERT_NE(encoding, std::nullopt) << entry.label;
    names.insert(encoding->name);
    // iconv_open returns (iconv_t)-1 when glibc has no conversion from this iconv name to UTF-8.
    iconv_t cd = iconv_open("UTF-8", encoding->iconv_name);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding->iconv_name;
    // The descriptor is closed only when it was opened, so a failed open leaks nothing and closes
    // nothing.
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    // An encoding's own name must look up the same encoding. Equality compares only the names.
    EXPECT_EQ(EncodingNamed(encoding->name), encoding) << encoding->name;
  }
  EXPECT_EQ(names.size(), 38u);  // the standard's 40, less replacement and x-user-defined
}

// 中文 in each encoding.
const std::string kGbkText = "\xD6\xD0\xCE\xC4";
const std::string kBig5Text = "\xA4\xA4\xA4\xE5";
const std::string kUtf8Text = "\xE4\xB8\xAD\xE6\x96\x87";

// The prescan's steps, each shown by a page whose answer depends on it.
TEST(PrescanForCharset, FollowsTheHtmlStandardsSteps) {
  struct Case {
    const char* step;
    std::string bytes;
    std::string label;  // empty: no result
    std::string how = "<meta charset>";
  };
  // The padding places a declaration at the edge of the prescan's 1024 bytes. "<meta
  // charset=big5>" is 19 bytes, so with 1005 spaces its '>' is byte 1023 and the tag is read. With
  // 1006 spaces the '>' falls at byte 1024, outside the window.
  const std::string pad(1100, ' ');
  // In the later cut-off cases, 1010 spaces plus the 18-byte gbk tag reaches byte 1028. Likewise
  // 1014 spaces plus the 15-byte div tag reaches byte 1029. Each tag is therefore cut off, and the
  // scan ends before reading the big5 declaration that follows.
  const Case cases[] = {
      {"meta charset, quoted", "<head><meta charset=\"big5\">", "big5"},
      {"upper case, unquoted, slash before the attribute", "<META/CHARSET=Big5>", "big5"},
      {"value ends at a space", "<meta charset=big5 x>", "big5"},
      {"spaces round '=', trimmed label", "<meta charset = ' gbk '>", "gbk"},
      {"http-equiv then content",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=gb2312\">",
       "gb2312", "<meta http-equiv>"},
      {"content then http-equiv",
       "<meta content='text/html;charset=big5' "
       "http-equiv='content-type'/>",
       "big5", "<meta http-equiv>"},
      {"content without http-equiv", "<meta content=\"text/html; charset=big5\">", ""},
      {"http-equiv of another kind", "<meta http-equiv=refresh content='charset=big5'>", ""},
      {"content charset quoted", "<meta http-equiv=content-type content='charset=\"gbk\"'>", "gbk",
       "<meta http-equiv>"},
      {"content charset without '=' is passed by",
       "<meta http-equiv=content-type content='charset; charset=big5'>", "big5",
       "<meta http-equiv>"},
      {"content charset with an unclosed quote",
       "<meta http-equiv=content-type "
       "content='charset=\"gbk'>",
       ""},
      {"charset wins over a later content",
       "<meta charset=big5 http-equiv=content-type content='charset=gbk'>", "big5"},
      {"an earlier content is replaced by charset",
       "<meta http-equiv=content-type content='charset=gbk' charset=big5>", "big5"},
      {"first of a repeated attribute counts", "<meta charset=big5 charset=gbk>", "big5"},
      {"unknown charset skipped, scan goes on", "<meta charset=no-such><meta charset=big5>",
       "big5"},
      {"unknown charset attribute blocks content",
       "<meta charset=no-such http-equiv=content-type content='charset=gbk'><p>", ""},
      {"unknown content charset skipped",
       "<meta http-equiv=content-type content='charset=x' "
       "charset=big5>",
       "big5"},
      {"utf-16 means UTF-8", "<meta charset=utf-16be>", "utf-16be"},
      {"comment skipped", "<!-- <meta charset=big5> --><meta charset=gbk>", "gbk"},
      {"'<!-->' is a whole comment", "<!--><meta charset=gbk>", "gbk"},
      {"unclosed comment", "<!-- <meta charset=big5>", ""},
      {"other tag's attribute value skipped", "<div title='<meta charset=big5>'>", ""},
      {"closing tag's attribute skipped", "</div title='<meta charset=big5>'>", ""},
      {"'>' inside an attribute value", "<a b='>' c='<meta charset=big5>'>", ""},
      {"doctype and processing instruction",
       "<!DOCTYPE html><?x <meta charset=big5?>"
       "<meta charset=gbk>",
       "gbk"},
      {"meta needs a space or slash", "<metacharset=big5><meta-x charset=big5>", ""},
      {"'<' then a non-letter is text", "< meta charset=big5>", ""},
      {"declaration ending at byte 1024", pad.substr(0, 1024 - 19) + "<meta charset=big5>", "big5"},
      {"declaration cut off by byte 1024", pad.substr(0, 1024 - 18) + "<meta charset=big5>", ""},
      {"cut off, a later one is not read",
       pad.substr(0, 1010) + "<meta charset=gbk><meta charset=big5>", ""},
      {"declaration starting at byte 1024", std::string(1024, ' ') + "<meta charset=big5>", ""},
      {"another tag cut off", pad.substr(0, 1014) + "<div title='x'><meta charset=big5>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    std::optional<PrescanResult> found = PrescanForCharset(c.bytes);
    if (c.label.empty()) {
      // gtest evaluates the streamed message only when the expectation fails, and then found holds
      // a value, so reading its label is sound.
      EXPECT_EQ(found, std::nullopt) << found->label;
    } else {
      ASSERT_NE(found, std::nullopt);
      EXPECT_EQ(found->label, c.label);
      // The default of `how` is "<meta charset>", so only the http-equiv cases spell their source
      // out.
      EXPECT_EQ(EncodingSourceWords(found->source), c.how);
    }
  }
}

TEST(DetectEncoding, DecidesAsBrowsersDoAndSetsStaleDeclarationsAside) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view encoding;
    std::string how;
    std::string note = "";
  };
  // These 1100 spaces push the declaration past the prescan window, so the page counts as
  // undeclared.
  const std::string padding(1100, ' ');
  // A declaration is set aside only when the bytes do not fit it and are valid UTF-8. Big5 text
  // with a stray 0xFF is not UTF-8 either, so Big5 stays. GBK over the bytes of U+4E2D is valid
  // UTF-8, so UTF-8 wins. Latin1 reads any bytes, so it is never stale.
  const Case cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF<meta charset=gbk>" + kUtf8Text, "UTF-8", "byte-order mark"},
      {"UTF-16LE mark", std::string("\xFF\xFE<\0p\0", 6), "UTF-16LE", "byte-order mark"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0<\0p", 6), "UTF-16BE", "byte-order mark"},
      {"meta charset", "<head><meta charset=\"big5\">" + kBig5Text, "Big5", "<meta charset>"},
      {"meta http-equiv",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + kGbkText, "GBK",
       "<meta http-equiv>"},
      {"declared UTF-16 means UTF-8", "<meta charset=utf-16>" + kUtf8Text, "UTF-8",
       "<meta charset>"},
      {"x-user-defined means windows-1252", "<meta charset=x-user-defined>\x93x\x94",
       "windows-1252", "<meta charset>"},
      {"latin1 is windows-1252 even over UTF-8 bytes", "<meta charset=latin1>" + kUtf8Text,
       "windows-1252", "<meta charset>"},
      {"declared Shift_JIS", "<meta charset=shift_jis>\x93\xFA\x96\x7B", "Shift_JIS",
       "<meta charset>"},
      {"declared GBK over UTF-8 bytes is stale", "<meta charset=gbk><p>\xE4\xB8\xAD</p>", "UTF-8",
       "valid UTF-8 under a stale <meta charset>",
       "the page declares charset 'gbk' (<meta charset>) but its bytes are UTF-8: read as "
       "UTF-8"},
      {"declared GBK, plain ASCII", "<meta charset=gbk><p>x</p>", "GBK", "<meta charset>"},
      {"declared Big5 with a stray byte, not UTF-8", "<meta charset=big5>" + kBig5Text + "\xFF",
       "Big5", "<meta charset>"},
      {"declaration past 1024 bytes", padding + "<meta charset=big5>" + kUtf8Text, "UTF-8",
       "valid UTF-8"},
      {"plain ASCII", "<p>hello</p>", "UTF-8", "valid UTF-8"},
      // A single-byte encoding reads anything; Chinese prose with one stray pair is Chinese.
      {"undeclared GBK prose with a stray byte",
       "<p>\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xB2\xE2"
       "\xCA\xD4\xA1\xA3</p>\n<p>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xB6\xCE\xC2\xE4\xA3\xAC\xC8\xAB"
       "\xB2\xBF\xCA\xC7\xBA\xBA\xD7\xD6\xA1\xA3\xFF\xFE</p>\n<p>\xB6\xCE\xC2\xE4\xC8\xFD\xA3\xAC"
       "\xCE\xD2\xC3\xC7\xD4\xDA\xD5\xE2\xC0\xEF\xA1\xA3</p>\n",
       "gb18030", "a statistical guess"},
      // 日本 in ISO-2022-JP: F|K\ between the escapes, so a '<' could be half a kanji.
      {"undeclared ISO-2022-JP", "<p>\x1B$BF|K\\\x1B(B</p>", "ISO-2022-JP", "ISO-2022-JP escapes"},
      {"an escape that is not ISO-2022-JP", "<p>\x1B$B\x1B(B\x1B$Bx</p>", "UTF-8", "valid UTF-8"},
  };
  // The pages whose bytes deciding reads in the encoding it gives, so that the check before the
  // shuffle need not read them again.
  const std::set<std::string_view> found_valid = {"declared GBK over UTF-8 bytes is stale",
                                                  "declared GBK, plain ASCII",
                                                  "latin1 is windows-1252 even over UTF-8 bytes",
                                                  "declaration past 1024 bytes",
                                                  "plain ASCII",
                                                  "undeclared ISO-2022-JP",
                                                  "an escape that is not ISO-2022-JP"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectedEncoding detected;
    Status status = DetectEncoding(c.bytes, &detected);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(detected.encoding.name, c.encoding);
    EXPECT_EQ(EncodingSourceWords(detected.source), c.how);
    EXPECT_EQ(detected.note, c.note);
    // The valid flag must match the named set exactly: it is set in those cases and cleared in
    // every other one.
    EXPECT_EQ(detected.valid, found_valid.contains(c.name));
    if (detected.valid) {
      // When deciding reports the bytes valid, a check without the gb18030 form must find no
      // fault. This is what lets a later check skip reading them again.
      EXPECT_FALSE(FindEncodingFault(c.bytes, detected.encoding, false));
    }
  }
  // Lead bytes F5 to F7 begin no UTF-8 character, so text holding them is something else.
  for (const char* bytes :
       {"<p>\xF5\x80\x80\x80</p>", "<p>\xF6\x80\x80\x80</p>", "<p>\xF7\xBF\xBF\xBF</p>"}) {
    // Each of these has the four-byte shape, but its lead F5 to F7 would encode values past
    // U+10FFFF. Detection must therefore choose something other than UTF-8.
    DetectedEncoding detected;
    ASSERT_TRUE(DetectEncoding(bytes, &detected).ok());
    // PrintToString shows the bytes escaped, so the failing input is readable in the message.
    EXPECT_NE(detected.encoding, Encoding::kUtf8) << testing::PrintToString(bytes);
  }
}

TEST(DetectEncoding, RefusesAPageThatDeclaresTheReplacementEncoding) {
  DetectedEncoding detected;
  Status status = DetectEncoding(
      "<meta http-equiv=content-type content=\"text/html; charset=ISO-2022-KR\"><p>x</p>",
      &detected);
  // Only a replacement declaration makes detection fail, and it fails with this kind.
  EXPECT_EQ(status.kind(), StatusKind::kUnsupportedEncoding);
  // The message quotes the label in lower case, although the page wrote it in upper case, together
  // with the form of the declaration.
  EXPECT_EQ(status.message(),
            "the page declares charset 'iso-2022-kr' (<meta http-equiv>), which browsers do not "
            "show either");
}

TEST(FindEncodingFault, NamesTheFirstBadCharacterAndItsOffset) {
  struct Case {
    Encoding encoding;
    std::string bytes;
    size_t offset;  // kValid when the text is valid
    std::string what;
  };
  // Offsets point at the first byte of the offending character. For 40 'a's, then the valid pair
  // B0 A1 at 40–41, then C4 FF, the fault is at 42. "\x81\x3C" faults at 0 because 0x3C, below
  // 0x40, cannot end a pair. When two faults occur, whichever comes first wins, whether it is an
  // invalid byte or a character with no gb18030 form.
  const Case cases[] = {
      {Encoding::kGbk, "<p>\xB0\xA1</p>", kValid, ""},
      {Encoding::kGbk, std::string("a\0b", 3), kValid, ""},
      {Encoding::kGbk, "\x81\x80\xB0\xA1", kValid, ""},          // 0x80 as a trail byte
      {Encoding::kGbk, "\xAA\xA1\x95\x32\x82\x36", kValid, ""},  // read by gb18030's decoder
      {Encoding::kGbk, "ab\x80<p>", 2, "euro byte 0x80, which the classic shuffle cannot carry,"},
      {Encoding::kGbk, "\xB0\xA1\xFF", 2, "invalid GBK byte sequence starting with 0xFF"},
      {Encoding::kGbk, "\x81\x20", 0, "invalid GBK byte sequence starting with 0x81"},
      {Encoding::kGbk, "\x81\x7F", 0, "invalid GBK byte sequence starting with 0x81"},
      {Encoding::kGbk, "\x81\x3C", 0, "invalid GBK byte sequence starting with 0x81"},
      {Encoding::kGbk, "x\xB0", 1, "incomplete GBK character"},
      {Encoding::kGbk, std::string(40, 'a') + "\xB0\xA1\xC4\xFF", 42,
       "invalid GBK byte sequence starting with 0xC4"},
      {Encoding::kGb18030, "\xAA\xA1\x95\x32\x82\x36", kValid, ""},
      {Encoding::kGb18030, "\xFF", 0, "invalid gb18030 byte sequence starting with 0xFF"},
      {Encoding::kGb18030, "a\x95\x32\x82", 1, "incomplete gb18030 character"},
      {Encoding::kGb18030, "\x81\x30\x20\x30", 0,
       "invalid gb18030 byte sequence starting with 0x81"},
      {Encoding::kUtf8, "<p>\xF0\xA0\x80\x80\xF0\x9F\x90\x89</p>", kValid, ""},
      {Encoding::kUtf8, "a\xC0\xAF", 1, "invalid UTF-8 byte sequence starting with 0xC0"},
      {Encoding::kUtf8, "\xE0\x80\xAF", 0, "invalid UTF-8 byte sequence starting with 0xE0"},
      {Encoding::kUtf8, "\xED\xA0\x80", 0, "invalid UTF-8 byte sequence starting with 0xED"},
      {Encoding::kUtf8, "\xF4\x90\x80\x80", 0, "invalid UTF-8 byte sequence starting with 0xF4"},
      {Encoding::kUtf8, "ab\x80", 2, "invalid UTF-8 byte sequence starting with 0x80"},
      {Encoding::kUtf8, "a\xF5\x80\x80\x80", 1, "invalid UTF-8 byte sequence starting with 0xF5"},
      {Encoding::kUtf8, "\xF6\x80\x80\x80", 0, "invalid UTF-8 byte sequence starting with 0xF6"},
      {Encoding::kUtf8, "\xF7\xBF\xBF\xBF", 0, "invalid UTF-8 byte sequence starting with 0xF7"},
      {Encoding::kUtf8, "\xB0\xA1", 0, "invalid UTF-8 byte sequence starting with 0xB0"},
      {Encoding::kUtf8, "\xE4\xB8\xAD\xE4\xB8", 3, "incomplete UTF-8 character"},
      {Encoding::kUtf8, "x\xEE\x9E\x8D", 1, "character U+E78D, which has no GB18030 form,"},
      {Encoding::kUtf8, "\xEE\x9E\x8D\xC0", 0, "character U+E78D, which has no GB18030 form,"},
      {Encoding::kUtf8, "\xC0\xEE\x9E\x8D", 0, "invalid UTF-8 byte sequence starting with 0xC0"},
      {Encoding::kBig5, "<p>\xA4\xA4\xA4\xE5\x87\x40</p>", kValid, ""},
      {Encoding::kBig5, "<p>\xA4\x3C/p>", 3, "invalid Big5 byte sequence starting with 0xA4"},
      {Encoding::kBig5, "a\x80", 1, "invalid Big5 byte sequence starting with 0x80"},
      {Encoding::kBig5, "\xA2\x44\x87\x40\x88\x62\x88\x64", kValid, ""},  // symbols, HKSCS
      {Encoding::kBig5, "ab\xA4", 2, "incomplete Big5 character"},
      {Encoding::kUtf16Le, std::string("<\0\x2D\x4E", 4), kValid, ""},
      {Encoding::kUtf16Le,
       std::string("a\0\x00\xD8"
                   "b\0",
                   6),
       2, "invalid UTF-16LE code unit at an unpaired surrogate"},
      {Encoding::kUtf16Be, std::string("\0a\0", 3), 2, "incomplete UTF-16BE character"},
      {Encoding::kUtf16Be, std::string("\0a\xE7\x8D", 4), 2,
       "character U+E78D, which has no GB18030 form,"},
  };
  // The default need_gb18030_form is true here. That is why the lone 0x80 and the private-use
  // U+E78D count as faults in this table.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " as " + std::string(EncodingName(c.encoding)));
    std::optional<EncodingFault> fault = FindEncodingFault(c.bytes, c.encoding);
    if (c.offset == kValid) {
      // The streamed text is evaluated only on failure, when the fault exists.
      EXPECT_EQ(fault, std::nullopt) << fault->what;
    } else {
      ASSERT_NE(fault, std::nullopt);
      EXPECT_EQ(fault->offset, c.offset);
      EXPECT_EQ(fault->what, c.what);
    }
  }
}

// ASCII runs are passed over sixty-four and sixteen bytes at a time: the first fault after a run
// of any length, at every place in and across those blocks, is still the one found, and a valid
// character after such a run does not hide a fault further on.
TEST(FindEncodingFault, Utf8FaultsAfterAsciiRunsOfEveryLength) {
  // Lengths 0 to 200 put the fault at every position within, and just past, several 64-byte and
  // 16-byte blocks.
  for (size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    const std::string ascii(length, 'a');
    EXPECT_EQ(FindEncodingFault(ascii, Encoding::kUtf8, false), std::nullopt);
    // The stray continuation byte sits exactly at offset `length`. The 70 bytes after it give a
    // full 64-byte block that a scan could wrongly skip.
    const std::string stray = ascii + "\x80" + std::string(70, 'b');
    std::optional<EncodingFault> fault = FindEncodingFault(stray, Encoding::kUtf8, false);
    ASSERT_NE(fault, std::nullopt);
    EXPECT_EQ(fault->offset, length);
    EXPECT_EQ(fault->what, "invalid UTF-8 byte sequence starting with 0x80");
    // A valid two-byte é, a varying run of 'c', then a three-byte lead missing its last byte. For
    // length 40, 40 % 37 = 3, so the fault is at 40 + 2 + 3 = 45.
    const std::string cut = ascii + "\xC3\xA9" + std::string(length % 37, 'c') + "\xE4\xB8";
    fault = FindEncodingFault(cut, Encoding::kUtf8, false);
    ASSERT_NE(fault, std::nullopt);
    EXPECT_EQ(fault->offset, length + 2 + length % 37);
    EXPECT_EQ(fault->what, "incomplete UTF-8 character");
  }
}

// GBK pages of ASCII and two-byte characters are checked without iconv, sixteen bytes at a time;
// every lead and second byte after a run of ASCII or of pairs, at the end of such a block or
// across it, must still be judged as glibc's gb18030 decoder judges them.
TEST(FindEncodingFault, GbkPairsAreJudgedAsIconvJudgesThem) {
  const std::string ascii(19, 'a'), pairs = "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1";
  // Each context puts the tested lead at a different block position. With 15 'a's the lead ends
  // the first 16-byte block and its second byte starts the next. With 16 the lead starts a block.
  // "a" plus 14 bytes of pairs puts it at offset 15 after pairs. With 31 'a's it ends the second
  // block.
  const std::pair<std::string, std::string> contexts[] = {
      {ascii, "b"},
      {ascii + pairs + pairs, pairs},
      {std::string(15, 'a'), pairs + pairs},
      {std::string(16, 'a'), "b"},
      {"a" + pairs + "\xB0\xA1\xB0\xA1\xB0\xA1", "b"},  // the pair at the end of a block
      {std::string(31, 'a'), pairs},                    // the lead ends a block of ASCII
  };
  for (const auto& [before, after] : contexts) {
    // The sweep covers every lead from 0x80 and every second byte, in each context: 128 × 256
    // texts apiece.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int second = 0; second <= 0xFF; ++second) {
        const std::string text =
            before + static_cast<char>(lead) + static_cast<char>(second) + after;
        SCOPED_TRACE(testing::PrintToString(text));
        std::optional<EncodingFault> fault = FindEncodingFault(text, Encoding::kGbk, true);
        // Gb18030ToUtf8 serves as the oracle: FindEncodingFault must report a fault exactly when
        // that conversion refuses the text.
        EXPECT_EQ(fault.has_value(), !Gb18030ToUtf8(text).has_value());
        if (fault) {
          // The surrounding text is valid, so any fault must be reported at the lead byte itself.
          EXPECT_EQ(fault->offset, before.size());
        }
      }
    }
  }
}

// Without the classic shuffle's needs, well-formed UTF-8 and UTF-16 are valid whatever they hold.
TEST(FindEncodingFault, LayoutShuffleNeedsOnlyWhatBrowsersRead) {
  // Without the gb18030 requirement, private-use U+E78D is valid in UTF-8 and in UTF-16BE alike.
  EXPECT_EQ(FindEncodingFault("x\xEE\x9E\x8D", Encoding::kUtf8, false), std::nullopt);
  EXPECT_EQ(FindEncodingFault(std::string("\0a\xE7\x8D", 4), Encoding::kUtf16Be, false),
            std::nullopt);
  // Browsers take gb18030's lone 0x80 for the euro sign, and every byte in windows-1252.
  EXPECT_EQ(FindEncodingFault("a\x80<p>", Encoding::kGbk, false), std::nullopt);
  EXPECT_EQ(FindEncodingFault("\x81\x8D\x8F\x90\x9D", Encoding::kWindows1252, false), std::nullopt);
  // A UTF-8-encoded surrogate is still refused, at its lead byte, offset 2.
  std::optional<EncodingFault> fault = FindEncodingFault("ok\xED\xA0\x80", Encoding::kUtf8, false);
  ASSERT_NE(fault, std::nullopt);
  EXPECT_EQ(fault->offset, 2u);
}

// The layout-keeping shuffle acts on bytes below 0x40 other than digits, trusting each to be that
// ASCII character in every ASCII-compatible encoding: after any byte from 0x80 up, such a byte is
// either refused or read as itself. The classic shuffle also steps over a byte from 0x80 up and
// the byte after it as one character, so in the encodings made of pairs, iconv must take no
// other shape.
TEST(FindEncodingFault, EveryEncodingHasTheShapeTheShufflesTrust) {
  // Many labels name the same encoding, so each encoding is tested once, the first time one of its
  // labels appears.
  std::set<std::string_view> seen;
  for (const EncodingLabel& entry : EncodingLabels()) {
    std::optional<Encoding> encoding = EncodingNamed(entry.label);
    // Replacement labels give nullopt. UTF-16 and ISO-2022-JP are carried through UTF-8, so their
    // raw bytes are not checked for shape here.
    if (!encoding || !seen.insert(encoding->name).second || IsUtf16(*encoding) ||
        encoding->kind == EncodingKind::kStateful) {
      continue;
    }
    SCOPED_TRACE(encoding->name);
    // Counts the two-byte sequences that FindEncodingFault accepts, in the encodings made of
    // pairs.
    int pairs = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
      for (int next = 0; next <= 0xFF; ++next) {
        std::string bytes{static_cast<char>(lead), static_cast<char>(next)};
        std::optional<std::string> utf8 = ConvertText(bytes, *encoding, Encoding::kUtf8);
        // Digits are left out because the layout shuffle does not act on them. Every other byte
        // below 0x40 must survive as itself.
        const bool acted_on = next < 0x40 && !(next >= '0' && next <= '9');
        if (utf8 && acted_on) {
          // When the pair converts, its UTF-8 must end with the low byte unchanged, whether the
          // high byte was refused separately or read alone.
          EXPECT_TRUE(utf8->ends_with(static_cast<char>(next))) << std::hex << lead << " " << next;
        }
        if (encoding->kind == EncodingKind::kPairs && !FindEncodingFault(bytes, *encoding)) {
          ++pairs;
          // Every accepted pair must have a lead from 0x81 to 0xFE and a trail of IsTrail's shape.
          // The classic shuffle steps over two bytes on exactly that assumption.
          EXPECT_TRUE(lead >= 0x81 && lead <= 0xFE && IsTrail(next))
              << std::hex << lead << " " << next;
        }
      }
    }
    if (encoding->kind == EncodingKind::kPairs) {
      // More than 8000 accepted pairs shows that iconv really loaded a multibyte table and did not
      // refuse everything.
      EXPECT_GT(pairs, 8000);  // the table is really there
    }
  }
  EXPECT_EQ(seen.size(), 38u);
}

// Every Unicode character goes into GB18030 as one, two or four bytes in pairs of the shape
// above, and comes back unchanged; the few that cannot are found by FindEncodingFault.
TEST(Utf8ToGb18030, CarriesEveryCharacterThereAndBack) {
  std::string all;
  // Builds every scalar value from U+0001 to U+10FFFF in order, skipping the 0x800 surrogates,
  // which UTF-8 cannot hold.
  for (uint32_t code = 1; code <= 0x10FFFF; ++code) {
    if (code < 0xD800 || code > 0xDFFF) all += Utf8(code);
  }
  std::string carried;
  std::vector<uint32_t> refused;
  std::string_view rest = all;
  // Each fault must be a character with no gb18030 form. Its code point is parsed from the hex
  // after the 12-character "character U+" prefix; stoul stops at the comma. The text before it is
  // kept, and the character's bytes are skipped.
  while (std::optional<EncodingFault> fault = FindEncodingFault(rest, Encoding::kUtf8)) {
    ASSERT_EQ(fault->what.rfind("character U+", 0), 0u) << fault->what;
    refused.push_back(std::stoul(fault->what.substr(12), nullptr, 16));
    carried += rest.substr(0, fault->offset);
    rest.remove_prefix(fault->offset + Utf8(refused.back()).size());
  }
  carried += rest;
  // Every refused character must lie in the private-use range E000 to F8FF.
  for (uint32_t code : refused) EXPECT_TRUE(code >= 0xE000 && code <= 0xF8FF) << std::hex << code;
  EXPECT_LE(refused.size(), 32u);

  std::optional<std::string> gb = Utf8ToGb18030(carried);
  ASSERT_NE(gb, std::nullopt);
  size_t characters = 0, single_bytes = 0;
  // The loop walks the gb18030 output one character at a time: a byte below 0x80, then a pair of
  // the shape checked above, then the four-byte form with digits 0x30 to 0x39 in its second and
  // fourth bytes.
  for (size_t i = 0; i < gb->size(); ++characters) {
    auto at = [&](size_t k) { return static_cast<unsigned char>((*gb)[i + k]); };
    if (at(0) < 0x80) {
      ++single_bytes;
      i += 1;
    } else if (i + 1 < gb->size() && at(0) != 0x80 && at(0) != 0xFF && IsTrail(at(1))) {
      i += 2;
    } else {
      ASSERT_LE(i + 4, gb->size());
      ASSERT_TRUE(at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 && at(1) <= 0x39 &&
                  at(2) >= 0x81 && at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39)
          << "bad shape at " << i;
      i += 4;
    }
  }
  // 0x10FFFF values from U+0001, less the 0x800 surrogates and the refused ones, must each come
  // out as exactly one character.
  EXPECT_EQ(characters, 0x10FFFF - 0x800 - refused.size());
  // U+0001 to U+007F are the only single bytes: 0x7F of them.
  EXPECT_EQ(single_bytes, 0x7Fu);
  // Converting back must give the input unchanged, character for character.
  EXPECT_EQ(Gb18030ToUtf8(*gb), carried);
}

TEST(Gb18030ToUtf8, RefusesBytesThatAreNotGb18030) {
  // 0xFF never leads a gb18030 character, so the conversion fails as a whole and gives nullopt
  // rather than a partial result.
  EXPECT_EQ(Gb18030ToUtf8("ok\xFF"), std::nullopt);
  // The overlong C0 AF is refused on the way in as well.
  EXPECT_EQ(Utf8ToGb18030("ok\xC0\xAF"), std::nullopt);
  // Empty input converts to an empty string, not to nullopt.
  EXPECT_EQ(Gb18030ToUtf8(""), "");
}

}  // namespace
