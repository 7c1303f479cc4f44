// The encodings an article may come in: named by the Encoding Standard's labels, detected as
// browsers detect them (and, where browsers would show mojibake, a little further), checked and
// converted with glibc's iconv.
//
// Every encoding read is ASCII-compatible or UTF-16. In all the ASCII-compatible ones but
// ISO-2022-JP, a byte below 0x40 is always that ASCII character, never part of another, so the
// layout-keeping shuffle works on their bytes as they are. The classic shuffle needs more: every
// byte from 0x80 up must lead a two-byte pair, as in GBK, gb18030, Big5 and EUC-KR; other text
// is carried through gb18030 for it. UTF-16 and ISO-2022-JP are carried through UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/status.h"

// How an encoding's bytes are laid out, which decides how the shuffles carry them.
enum class EncodingKind {
  kUtf8,
  kPairs,       // every byte from 0x81 up leads a pair: GBK, gb18030, Big5, EUC-KR
  kAsciiBased,  // bytes below 0x40 are ASCII: single-byte encodings, EUC-JP, Shift_JIS
  kStateful,    // ISO-2022-JP: escape sequences switch ASCII bytes into halves of characters
  kUtf16,
};

// One encoding of the Encoding Standard: its name there (which WebKit also accepts), the name
// glibc's iconv knows it by, and its kind. Equal when the names are.
struct Encoding {
  std::string_view name;
  const char* iconv_name;
  EncodingKind kind;

  static const Encoding kUtf8, kGbk, kGb18030, kBig5, kUtf16Le, kUtf16Be, kWindows1252;
  bool operator==(const Encoding& other) const { return name == other.name; }
};

inline constexpr Encoding Encoding::kUtf8{"UTF-8", "UTF-8", EncodingKind::kUtf8};
// GBK is read with the gb18030 decoder, as browsers read it.
inline constexpr Encoding Encoding::kGbk{"GBK", "GB18030", EncodingKind::kPairs};
inline constexpr Encoding Encoding::kGb18030{"gb18030", "GB18030", EncodingKind::kPairs};
// Big5 is read as Big5-HKSCS, the superset browsers' Big5 decoder follows.
inline constexpr Encoding Encoding::kBig5{"Big5", "BIG5-HKSCS", EncodingKind::kPairs};
inline constexpr Encoding Encoding::kUtf16Le{"UTF-16LE", "UTF-16LE", EncodingKind::kUtf16};
inline constexpr Encoding Encoding::kUtf16Be{"UTF-16BE", "UTF-16BE", EncodingKind::kUtf16};
inline constexpr Encoding Encoding::kWindows1252{"windows-1252", "CP1252",
                                                 EncodingKind::kAsciiBased};

// The encoding's name, as WebKit's default-charset and the user's messages take it.
inline std::string_view EncodingName(const Encoding& encoding) {
  return encoding.name;
}

// True for UTF-16 in either byte order, whose characters are made of two-byte code units.
inline bool IsUtf16(const Encoding& encoding) {
  return encoding.kind == EncodingKind::kUtf16;
}

// The Encoding Standard's "get an encoding": the encoding a label stands for, the label
// stripped of ASCII whitespace and read in any letter case ("latin1" and "iso-8859-1" are
// windows-1252, "gb2312" is GBK, "utf-16" is UTF-16LE). nullopt for an unknown label and for
// the labels of "replacement" (iso-2022-kr, hz-gb-2312, ...), which no page can be read in;
// "x-user-defined" reads as windows-1252, as the prescan reads it.
std::optional<Encoding> EncodingNamed(std::string_view label);

// True when `label` is one of "replacement"'s labels.
bool IsReplacementLabel(std::string_view label);

// Every label of the Encoding Standard, sorted, with the name of the encoding it stands for.
struct EncodingLabel {
  std::string_view label;
  std::string_view name;
};
std::span<const EncodingLabel> EncodingLabels();

// How an encoding was decided.
enum class EncodingSource {
  kNamed,  // named by the user (the command line's --encoding)
  kByteOrderMark,
  kMetaCharset,                       // the page's <meta charset>
  kMetaHttpEquiv,                     // the page's <meta http-equiv=content-type>
  kValidUtf8,                         // undeclared, and valid UTF-8
  kValidUtf8UnderStaleMetaCharset,    // a <meta charset> its bytes do not fit, valid UTF-8
  kValidUtf8UnderStaleMetaHttpEquiv,  // the same under a <meta http-equiv>
  kIso2022JpEscapes,  // undeclared, 7-bit, with ISO-2022-JP's escapes into JIS X 0208
  kStatisticalGuess,  // undeclared and not UTF-8: GuessEncoding's answer
  kBrowsersDefault,   // no guess either: windows-1252, as browsers read it
};

// The source in a few English words, as the command line's messages and report say it:
// "--encoding", "byte-order mark", "<meta charset>", "<meta http-equiv>", "valid UTF-8",
// "valid UTF-8 under a stale <meta charset>" (or http-equiv), "ISO-2022-JP escapes",
// "a statistical guess", "no guess, the browsers' default".
std::string_view EncodingSourceWords(EncodingSource source);

// The HTML standard's prescan of the first 1024 bytes of `bytes`, step for step: the label that
// the first usable <meta charset> or <meta http-equiv=content-type content="...charset=...">
// declares, as written (DetectEncoding reads a UTF-16 one as UTF-8, and EncodingNamed reads
// x-user-defined as windows-1252). Comments, other tags and their attribute values are stepped
// over; a label that names no encoding is passed by and the scan goes on; a tag cut off by the
// end of the 1024 bytes ends the scan with no result. `source` says which form declared it
// (kMetaCharset or kMetaHttpEquiv). (The standard's later steps for XML declarations are not
// taken.)
struct PrescanResult {
  std::string label;
  EncodingSource source = EncodingSource::kMetaCharset;
};
std::optional<PrescanResult> PrescanForCharset(std::string_view bytes);

// The encoding decided, how, and for a declaration set aside as stale a one-line note that the
// user should see (empty otherwise). `valid` says that deciding found the bytes valid in
// `encoding` (FindEncodingFault without the gb18030 form found none), so that a check need not
// read them again.
struct DetectedEncoding {
  Encoding encoding = Encoding::kUtf8;
  EncodingSource source = EncodingSource::kValidUtf8;
  std::string note;
  bool valid = false;
};

// Decides the encoding of `bytes`: a byte-order mark (UTF-8, UTF-16LE or BE); else the prescan's
// charset, unless the bytes do not fit it but are valid UTF-8, which then wins (a stale
// declaration, with a note); else UTF-8 when the bytes are valid UTF-8 (ISO-2022-JP when they
// hold its escapes into JIS X 0208 and fit it); else the statistical
// detector's guess among the ASCII-compatible encodings (windows-1252, browsers' default, when it
// has none). Fails, kUnsupportedEncoding with a one-line reason, only for a page that declares
// "replacement" (PrescanForCharset names the label).
Status DetectEncoding(std::string_view bytes, DetectedEncoding* detected);

// The statistical detector alone (ICU's): its guess for undeclared, non-UTF-8 `bytes`, or nullopt
// when it has none that this program reads. Of ICU's candidates, in its order, the first that
// reads the whole text wins, unless it is a single-byte encoding (which reads anything) and a
// Chinese one (GBK, gb18030, Big5) ranked above it reads the text with no more than kStrayFaults
// faults; failing both, that Chinese one, else the one with the fewest faults.
inline constexpr int kStrayFaults = 2;
std::optional<Encoding> GuessEncoding(std::string_view bytes);

// The byte-order mark `bytes` start with in `encoding`, or empty.
std::string_view ByteOrderMark(std::string_view bytes, const Encoding& encoding);

// Where text stops being valid: the offset of the first byte of the offending character, and a
// phrase naming it that reads on with " at byte offset N" ("invalid Big5 byte sequence starting
// with 0x80").
struct EncodingFault {
  size_t offset = 0;
  std::string what;
};

// The first fault of `bytes` as text in `encoding`; nullopt when there is none. iconv's tables
// decide, except that GBK and gb18030 take a lone 0x80 for the euro sign and windows-1252 takes
// every byte, as browsers do. UTF-8
// must be well formed (no overlong forms, surrogates, values past U+10FFFF, lead bytes F5 and
// up), UTF-16 must pair its surrogates and have an even length. With `need_gb18030_form`, as the
// classic shuffle needs, text not made of pairs must also convert to gb18030 whole, and the lone
// 0x80 is a fault, as it would break the pairs. A NUL byte is valid text here.
std::optional<EncodingFault> FindEncodingFault(std::string_view bytes, const Encoding& encoding,
                                               bool need_gb18030_form = true);

// `bytes` converted from one encoding to the other; nullopt when some character does not
// convert. Text that FindEncodingFault passes with `need_gb18030_form` converts to gb18030 in
// full, and back to the same bytes (ISO-2022-JP: to the same characters).
std::optional<std::string> ConvertText(std::string_view bytes, const Encoding& from,
                                       const Encoding& to);
std::optional<std::string> Utf8ToGb18030(std::string_view utf8);
std::optional<std::string> Gb18030ToUtf8(std::string_view gb18030);
