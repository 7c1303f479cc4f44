#include "common/encoding.h"

#include <iconv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/html/bytes16.h"
#include "text/ascii.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

// How far iconv got: the converted bytes, and where and why it stopped (offset kNone when the
// whole input converted).
struct IconvRun {
  std::string out;
  size_t stop = kNone;
  int error = 0;
  bool unsupported = false;  // iconv has no such conversion
};

IconvRun RunIconv(std::string_view in, const char* from, const char* to) {
  IconvRun run;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    run.stop = 0;
    run.unsupported = true;
    return run;
  }
  char* in_next = const_cast<char*>(in.data());
  size_t in_left = in.size();
  run.out.resize(in.size() * 2 + 16);
  size_t used = 0;
  bool flushing = false;  // the input is done; one more call ends any shift state
  for (;;) {
    char* out_next = run.out.data() + used;
    size_t out_left = run.out.size() - used;
    size_t result = flushing ? iconv(cd, nullptr, nullptr, &out_next, &out_left)
                             : iconv(cd, &in_next, &in_left, &out_next, &out_left);
    int error = errno;
    used = out_next - run.out.data();
    if (result == static_cast<size_t>(-1) && error == E2BIG) {
      run.out.resize(run.out.size() * 2);
    } else if (result == static_cast<size_t>(-1)) {
      run.stop = in_next - in.data();
      run.error = error;
      break;
    } else if (!flushing) {
      flushing = true;
    } else {
      break;
    }
  }
  run.out.resize(used);
  iconv_close(cd);
  return run;
}

std::string Hex(unsigned char byte) {
  char buffer[8];
  snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// The length of the well-formed UTF-8 character at the start of `bytes` (Unicode's table of
// well-formed byte sequences); 0 when it is malformed, and -1 when it is cut short by the end.
int Utf8CharacterLength(std::string_view bytes) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) >= bytes.size()) return -1;
    unsigned char byte = at(i);
    if (i == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF) return 0;
  }
  return length;
}

// 0xFF in the lanes holding a byte of 0x80 and up.
Bytes16 NonAsciiLanes(Bytes16 bytes) {
  return reinterpret_cast<Bytes16>(bytes > (Bytes16{} + 0x7F));
}

// The first byte at or after `at` that is not ASCII, or `size`: sixty-four bytes at a time (or'd
// together, a byte of 0x80 and up shows), then the first such lane of a sixteen-byte block.
size_t AsciiRunEnd(const unsigned char* data, size_t size, size_t at) {
  for (; at + 64 <= size; at += 64) {
    const Bytes16 any = Load16(data + at) | Load16(data + at + 16) | Load16(data + at + 32) |
                        Load16(data + at + 48);
    if (FirstLane(NonAsciiLanes(any)) < 16) break;
  }
  for (; at + 16 <= size; at += 16) {
    const size_t lane = FirstLane(NonAsciiLanes(Load16(data + at)));
    if (lane < 16) return at + lane;
  }
  while (at < size && data[at] < 0x80) ++at;
  return at;
}

std::optional<EncodingFault> FindMalformedUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  for (size_t i = 0; i < size;) {
    unsigned char lead = data[i];
    if (lead < 0x80) {
      i = AsciiRunEnd(data, size, i + 1);
      continue;
    }
    // Three-byte characters whose second byte has no narrower range, all of CJK among them,
    // are checked in line.
    auto simple_three_bytes = [&](size_t at) {
      unsigned char first = data[at];
      return ((first >= 0xE1 && first <= 0xEC) || first == 0xEE || first == 0xEF) &&
             (data[at + 1] & 0xC0) == 0x80 && (data[at + 2] & 0xC0) == 0x80;
    };
    if (i + 2 < size && simple_three_bytes(i)) {
      for (i += 3; i + 2 < size && simple_three_bytes(i);) i += 3;
      continue;
    }
    int length = Utf8CharacterLength(bytes.substr(i));
    if (length < 0) return EncodingFault{i, "incomplete UTF-8 character"};
    if (length == 0) {
      return EncodingFault{i, "invalid UTF-8 byte sequence starting with " + Hex(lead)};
    }
    i += static_cast<size_t>(length);
  }
  return std::nullopt;
}

// The encodings of the Encoding Standard this program reads, by name, with glibc's names for
// them. ISO-8859-8-I is ISO-8859-8 read in logical order, the same bytes; Shift_JIS and EUC-KR
// are browsers' Windows-31J and code page 949 (UHC).
constexpr Encoding kEncodings[] = {
    Encoding::kUtf8,
    Encoding::kGbk,
    Encoding::kGb18030,
    Encoding::kBig5,
    Encoding::kUtf16Le,
    Encoding::kUtf16Be,
    Encoding::kWindows1252,
    {"IBM866", "IBM866", EncodingKind::kAsciiBased},
    {"ISO-8859-2", "ISO-8859-2", EncodingKind::kAsciiBased},
    {"ISO-8859-3", "ISO-8859-3", EncodingKind::kAsciiBased},
    {"ISO-8859-4", "ISO-8859-4", EncodingKind::kAsciiBased},
    {"ISO-8859-5", "ISO-8859-5", EncodingKind::kAsciiBased},
    {"ISO-8859-6", "ISO-8859-6", EncodingKind::kAsciiBased},
    {"ISO-8859-7", "ISO-8859-7", EncodingKind::kAsciiBased},
    {"ISO-8859-8", "ISO-8859-8", EncodingKind::kAsciiBased},
    {"ISO-8859-8-I", "ISO-8859-8", EncodingKind::kAsciiBased},
    {"ISO-8859-10", "ISO-8859-10", EncodingKind::kAsciiBased},
    {"ISO-8859-13", "ISO-8859-13", EncodingKind::kAsciiBased},
    {"ISO-8859-14", "ISO-8859-14", EncodingKind::kAsciiBased},
    {"ISO-8859-15", "ISO-8859-15", EncodingKind::kAsciiBased},
    {"ISO-8859-16", "ISO-8859-16", EncodingKind::kAsciiBased},
    {"KOI8-R", "KOI8-R", EncodingKind::kAsciiBased},
    {"KOI8-U", "KOI8-U", EncodingKind::kAsciiBased},
    {"macintosh", "MACINTOSH", EncodingKind::kAsciiBased},
    {"windows-874", "CP874", EncodingKind::kAsciiBased},
    {"windows-1250", "CP1250", EncodingKind::kAsciiBased},
    {"windows-1251", "CP1251", EncodingKind::kAsciiBased},
    {"windows-1253", "CP1253", EncodingKind::kAsciiBased},
    {"windows-1254", "CP1254", EncodingKind::kAsciiBased},
    {"windows-1255", "CP1255", EncodingKind::kAsciiBased},
    {"windows-1256", "CP1256", EncodingKind::kAsciiBased},
    {"windows-1257", "CP1257", EncodingKind::kAsciiBased},
    {"windows-1258", "CP1258", EncodingKind::kAsciiBased},
    {"x-mac-cyrillic", "MAC-CYRILLIC", EncodingKind::kAsciiBased},
    {"EUC-JP", "EUC-JP", EncodingKind::kAsciiBased},
    {"Shift_JIS", "WINDOWS-31J", EncodingKind::kAsciiBased},
    {"EUC-KR", "CP949", EncodingKind::kPairs},
    {"ISO-2022-JP", "ISO-2022-JP", EncodingKind::kStateful},
};

constexpr EncodingLabel kLabels[] = {
#include "common/encoding_labels.inc"
};

std::string AsciiLowered(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = FoldAscii(c);
  return lower;
}

std::string_view TrimAsciiSpace(std::string_view s) {
  while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The name the label stands for in the Encoding Standard's table; empty for an unknown label.
std::string_view NameOfLabel(std::string_view label) {
  std::string key = AsciiLowered(TrimAsciiSpace(label));
  const auto* end = std::end(kLabels);
  const auto* found = std::lower_bound(
      std::begin(kLabels), end, key,
      [](const EncodingLabel& entry, const std::string& wanted) { return entry.label < wanted; });
  return found != end && found->label == key ? found->name : std::string_view();
}

std::optional<Encoding> EncodingOfName(std::string_view name) {
  if (name == "x-user-defined") name = "windows-1252";
  for (const Encoding& encoding : kEncodings) {
    if (encoding.name == name) return encoding;
  }
  return std::nullopt;
}

// The HTML standard's prescan, over the first 1024 bytes. Running out of bytes anywhere ends the
// scan with no result, which the members report by setting `ran_out_`.
class MetaPrescan {
 public:
  explicit MetaPrescan(std::string_view bytes) : text_(bytes.substr(0, 1024)) {}

  std::optional<PrescanResult> Find() {
    for (; pos_ < text_.size() && !ran_out_; ++pos_) {
      if (Ahead("<!--")) {
        // To the '>' of the first "-->", whose dashes may be those of "<!--" itself.
        size_t close = text_.find("-->", pos_ + 2);
        if (close == kNone) return std::nullopt;
        pos_ = close + 2;
      } else if (AheadIgnoringCase("<meta") && pos_ + 5 < text_.size() &&
                 (IsAsciiSpace(text_[pos_ + 5]) || text_[pos_ + 5] == '/')) {
        pos_ += 5;
        std::optional<PrescanResult> found = ReadMeta();
        if (ran_out_) return std::nullopt;
        if (found) return found;
      } else if (Ahead("<") &&
                 (IsLetterAt(pos_ + 1) || (ByteAt(pos_ + 1) == '/' && IsLetterAt(pos_ + 2)))) {
        while (pos_ < text_.size() && !IsAsciiSpace(text_[pos_]) && text_[pos_] != '>') ++pos_;
        if (pos_ >= text_.size()) return std::nullopt;
        std::string name, value;
        while (GetAttribute(&name, &value)) {
        }
      } else if (Ahead("<!") || Ahead("</") || Ahead("<?")) {
        size_t close = text_.find('>', pos_ + 2);
        if (close == kNone) return std::nullopt;
        pos_ = close;
      }
    }
    return std::nullopt;
  }

 private:
  // The byte at `at`, or 0 past the end (0 matches none of the bytes the scan looks for).
  char ByteAt(size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
  bool IsLetterAt(size_t at) const {
    char c = static_cast<char>(ByteAt(at) | 0x20);
    return c >= 'a' && c <= 'z';
  }
  bool Ahead(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  bool AheadIgnoringCase(std::string_view s) const {
    return AsciiLowered(text_.substr(pos_, s.size())) == s;
  }
  // The byte at the position; past the end the scan has run out.
  std::optional<char> Current() {
    if (pos_ < text_.size()) return text_[pos_];
    ran_out_ = true;
    return std::nullopt;
  }

  // "Get an attribute": false when there is none (the position at '>') or the bytes ran out.
  bool GetAttribute(std::string* name, std::string* value) {
    name->clear();
    value->clear();
    std::optional<char> c;
    while ((c = Current()) && (IsAsciiSpace(*c) || *c == '/')) ++pos_;
    if (!c || *c == '>') return false;
    // The name, up to '=', a space, '/' or '>'; a leading '=' belongs to it.
    for (;; ++pos_) {
      if (!(c = Current())) return false;
      if (*c == '=' && !name->empty()) break;
      if (IsAsciiSpace(*c)) {
        while ((c = Current()) && IsAsciiSpace(*c)) ++pos_;
        if (!c) return false;
        if (*c != '=') return true;
        break;
      }
      if (*c == '/' || *c == '>') return true;
      *name += FoldAscii(*c);
    }
    ++pos_;  // past '='
    while ((c = Current()) && IsAsciiSpace(*c)) ++pos_;
    if (!c) return false;
    if (*c == '"' || *c == '\'') {
      const char quote = *c;
      for (++pos_; (c = Current()); ++pos_) {
        if (*c == quote) {
          ++pos_;
          return true;
        }
        *value += FoldAscii(*c);
      }
      return false;
    }
    if (*c == '>') return true;
    for (; (c = Current()); ++pos_) {
      if (IsAsciiSpace(*c) || *c == '>') return true;
      *value += FoldAscii(*c);
    }
    return false;
  }

  // "Extracting a character encoding from a meta element": the label in a content attribute
  // such as "text/html; charset=gbk", when there is one.
  static std::optional<std::string> CharsetInContent(std::string_view content) {
    for (size_t at = content.find("charset"); at != kNone; at = content.find("charset", at)) {
      size_t i = at + 7;
      while (i < content.size() && IsAsciiSpace(content[i])) ++i;
      if (i >= content.size() || content[i] != '=') {
        at = i;
        continue;
      }
      ++i;
      while (i < content.size() && IsAsciiSpace(content[i])) ++i;
      if (i >= content.size()) return std::nullopt;
      if (content[i] == '"' || content[i] == '\'') {
        size_t close = content.find(content[i], i + 1);
        if (close == kNone) return std::nullopt;
        return std::string(content.substr(i + 1, close - i - 1));
      }
      size_t end = i;
      while (end < content.size() && !IsAsciiSpace(content[end]) && content[end] != ';') ++end;
      return std::string(content.substr(i, end - i));
    }
    return std::nullopt;
  }

  // The attributes of one <meta>: the label it declares, as written, when it declares one that
  // names an encoding; nullopt otherwise.
  std::optional<PrescanResult> ReadMeta() {
    bool got_pragma = false;
    std::optional<bool> need_pragma;
    std::optional<std::string> charset;  // the label; set, it may still name no encoding
    std::string seen = " ", name, value;
    while (GetAttribute(&name, &value)) {
      if (seen.find(" " + name + " ") != kNone) continue;
      seen += name + " ";
      if (name == "http-equiv") {
        got_pragma = got_pragma || value == "content-type";
      } else if (name == "content") {
        std::optional<std::string> label = CharsetInContent(value);
        if (label && !NameOfLabel(*label).empty() && !charset) {
          charset = *label;
          need_pragma = true;
        }
      } else if (name == "charset") {
        charset = value;
        need_pragma = false;
      }
    }
    if (ran_out_ || !need_pragma || (*need_pragma && !got_pragma)) return std::nullopt;
    if (NameOfLabel(*charset).empty()) return std::nullopt;
    return PrescanResult{std::string(TrimAsciiSpace(*charset)), *need_pragma
                                                                    ? EncodingSource::kMetaHttpEquiv
                                                                    : EncodingSource::kMetaCharset};
  }

  std::string_view text_;
  size_t pos_ = 0;
  bool ran_out_ = false;
};

// The fault iconv stopped at, put in words.
EncodingFault DescribeStop(std::string_view bytes, const Encoding& encoding, const IconvRun& run) {
  std::string name(encoding.name);
  if (run.unsupported || (run.error != EILSEQ && run.error != EINVAL)) {
    return {run.stop, name + " text this system's iconv cannot read"};
  }
  if (run.error == EINVAL) return {run.stop, "incomplete " + name + " character"};
  auto lead = static_cast<unsigned char>(bytes[run.stop]);
  if (encoding == Encoding::kUtf8) {
    // The caller has ruled out malformed UTF-8 here: the character only lacks a GB18030 form.
    IconvRun alone = RunIconv(bytes.substr(run.stop, 4), "UTF-8", "UTF-32BE");
    if (alone.out.size() >= 4) {
      uint32_t code = 0;
      for (int i = 0; i < 4; ++i) code = code << 8 | static_cast<unsigned char>(alone.out[i]);
      char buffer[48];
      snprintf(buffer, sizeof buffer, "character U+%04X, which has no GB18030 form,", code);
      return {run.stop, buffer};
    }
  }
  if (IsUtf16(encoding)) {
    return {run.stop, "invalid " + name + " code unit at an unpaired surrogate"};
  }
  return {run.stop, "invalid " + name + " byte sequence starting with " + Hex(lead)};
}

// The first fault of UTF-16 text: iconv finds unpaired surrogates and an odd length; the GB18030
// check runs on its UTF-8 form, and the UTF-8 offset is counted back in UTF-16 bytes.
std::optional<EncodingFault> FindUtf16Fault(std::string_view bytes, const Encoding& encoding,
                                            bool need_gb18030_form) {
  IconvRun run = RunIconv(bytes, encoding.iconv_name, "UTF-8");
  if (run.stop != kNone) return DescribeStop(bytes, encoding, run);
  if (!need_gb18030_form) return std::nullopt;
  std::optional<EncodingFault> fault = FindEncodingFault(run.out, Encoding::kUtf8, true);
  if (!fault) return std::nullopt;
  std::optional<std::string> before =
      ConvertText(std::string_view(run.out).substr(0, fault->offset), Encoding::kUtf8, encoding);
  fault->offset = before ? before->size() : 0;
  return fault;
}

// The first fault of text in GBK or gb18030, whose decoder takes a lone 0x80 for the euro sign;
// glibc's GB18030 does not, so iconv starts again past each one.
// True when `bytes` hold nothing but ASCII and gb18030's two-byte characters (a lead from 0x81 to
// 0xFE, a trail from 0x40 to 0xFE but 0x7F), all of which glibc's decoder reads: such text, most
// GBK pages, is found valid without converting it. Anything else is left to iconv.
bool IsAsciiAndGbPairs(std::string_view bytes) {
  // The first lane of `lanes` (0xFF or 0 each) that is 0, from the lowest address; 16 for none.
  auto first_clear = [](auto lanes) -> size_t {
    uint64_t halves[2];
    memcpy(halves, &lanes, sizeof halves);
    if (~halves[0]) return static_cast<size_t>(std::countr_zero(~halves[0])) / 8;
    if (~halves[1]) return 8 + static_cast<size_t>(std::countr_zero(~halves[1])) / 8;
    return 16;
  };
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  for (size_t i = 0; i < size;) {
    if (data[i] < 0x80) {
      // A run of ASCII, sixteen bytes at a time.
      for (size_t run = 16; run == 16 && i + 16 <= size; i += run) {
        run = first_clear(Load16(data + i) < 0x80);
      }
      while (i < size && data[i] < 0x80) ++i;
      continue;
    }
    // A run of bytes from 0x81 to 0xFE, sixteen at a time (none 0x80, none 0xFF): read from its
    // start, it is pairs, and when its length is odd its last lead takes the ASCII byte after it
    // as its trail.
    const size_t start = i;
    for (size_t run = 16; run == 16 && i + 16 <= size; i += run) {
      run = first_clear(Load16(data + i) - 0x81 < 0x7E);
    }
    while (i < size && data[i] >= 0x81 && data[i] <= 0xFE) ++i;
    if ((i - start) % 2 == 1) {
      if (i == size || data[i] < 0x40 || data[i] >= 0x7F) return false;
      ++i;
    } else if (i < size && data[i] >= 0x80) {
      return false;
    }
  }
  return true;
}

std::optional<EncodingFault> FindGbFault(std::string_view bytes, const Encoding& encoding,
                                         bool lone_euro_is_fault) {
  if (IsAsciiAndGbPairs(bytes)) return std::nullopt;
  for (size_t from = 0;;) {
    IconvRun run = RunIconv(bytes.substr(from), "GB18030", "UTF-8");
    if (run.stop == kNone) return std::nullopt;
    run.stop += from;
    if (static_cast<unsigned char>(bytes[run.stop]) != 0x80) {
      return DescribeStop(bytes, encoding, run);
    }
    if (lone_euro_is_fault) {
      return EncodingFault{run.stop, "euro byte 0x80, which the classic shuffle cannot carry,"};
    }
    from = run.stop + 1;
  }
}

// ICU's detector reads only the first 8000 bytes it is given, which on a web page are mostly
// markup and script. It is given instead the runs of text that hold bytes from 0x80 up, split at
// the ASCII bytes no character of an ASCII-compatible encoding contains (below 0x30, and
// ':' to '?'), a space between runs, up to `most` bytes.
constexpr size_t kGuessSampleBytes = 8000;

std::string TextRunsOf(std::string_view bytes, size_t most) {
  auto splits = [](unsigned char c) { return c < 0x30 || (c >= 0x3A && c <= 0x3F); };
  std::string sample;
  for (size_t i = 0; i < bytes.size() && sample.size() < most;) {
    size_t end = i;
    bool high = false;
    while (end < bytes.size() && !splits(static_cast<unsigned char>(bytes[end]))) {
      high = high || static_cast<unsigned char>(bytes[end]) >= 0x80;
      ++end;
    }
    if (high && sample.size() + (end - i) < most) {
      sample.append(bytes.substr(i, end - i));
      sample += ' ';
    }
    i = end + 1;
  }
  return sample;
}

// True for the encodings that give every byte a character of its own: any bytes read in them.
bool IsSingleByte(const Encoding& encoding) {
  return encoding.kind == EncodingKind::kAsciiBased && encoding.name != "Shift_JIS" &&
         encoding.name != "EUC-JP";
}

bool IsChinese(const Encoding& encoding) {
  return encoding == Encoding::kGbk || encoding == Encoding::kGb18030 ||
         encoding == Encoding::kBig5;
}

// The faults of `bytes` as text in `encoding`, counted up to `most`: each fault found, the search
// goes on past its first byte.
int CountFaults(std::string_view bytes, const Encoding& encoding, int most) {
  int faults = 0;
  for (size_t from = 0; faults < most;) {
    std::optional<EncodingFault> fault = FindEncodingFault(bytes.substr(from), encoding, false);
    if (!fault) break;
    ++faults;
    from += fault->offset + 1;
  }
  return faults;
}

}  // namespace

std::optional<Encoding> EncodingNamed(std::string_view label) {
  return EncodingOfName(NameOfLabel(label));
}

bool IsReplacementLabel(std::string_view label) {
  return NameOfLabel(label) == "replacement";
}

std::span<const EncodingLabel> EncodingLabels() {
  return kLabels;
}

std::optional<PrescanResult> PrescanForCharset(std::string_view bytes) {
  return MetaPrescan(bytes).Find();
}

std::string_view ByteOrderMark(std::string_view bytes, const Encoding& encoding) {
  std::string_view mark = encoding == Encoding::kUtf8      ? "\xEF\xBB\xBF"
                          : encoding == Encoding::kUtf16Le ? "\xFF\xFE"
                          : encoding == Encoding::kUtf16Be ? "\xFE\xFF"
                                                           : "";
  return !mark.empty() && bytes.starts_with(mark) ? mark : "";
}

std::string_view EncodingSourceWords(EncodingSource source) {
  switch (source) {
    case EncodingSource::kNamed:
      return "--encoding";
    case EncodingSource::kByteOrderMark:
      return "byte-order mark";
    case EncodingSource::kMetaCharset:
      return "<meta charset>";
    case EncodingSource::kMetaHttpEquiv:
      return "<meta http-equiv>";
    case EncodingSource::kValidUtf8:
      return "valid UTF-8";
    case EncodingSource::kValidUtf8UnderStaleMetaCharset:
      return "valid UTF-8 under a stale <meta charset>";
    case EncodingSource::kValidUtf8UnderStaleMetaHttpEquiv:
      return "valid UTF-8 under a stale <meta http-equiv>";
    case EncodingSource::kIso2022JpEscapes:
      return "ISO-2022-JP escapes";
    case EncodingSource::kStatisticalGuess:
      return "a statistical guess";
    case EncodingSource::kBrowsersDefault:
      break;
  }
  return "no guess, the browsers' default";
}

std::optional<Encoding> GuessEncoding(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* detector = ucsdet_open(&status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string sample = TextRunsOf(bytes, kGuessSampleBytes);
  ucsdet_setText(detector, sample.data(), static_cast<int32_t>(sample.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
  // ICU's candidates that this program reads, in its order: the first that reads the whole text
  // wins, unless a Chinese one ranked above it reads it with no more than stray faults and it is
  // a single-byte encoding, which reads any bytes at all (Chinese prose with a stray byte reads as
  // Chinese with one fault, and as Cyrillic with none). Failing both, the fewest faults.
  std::optional<Encoding> chinese, fewest;
  int fewest_faults = kStrayFaults + 2;
  for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
    const char* name = ucsdet_getName(matches[i], &status);
    std::optional<Encoding> named = U_SUCCESS(status) ? EncodingNamed(name) : std::nullopt;
    // UTF-8 and UTF-16 the caller has ruled out.
    if (!named || *named == Encoding::kUtf8 || IsUtf16(*named)) continue;
    const int faults = CountFaults(bytes, *named, kStrayFaults + 1);
    if (faults == 0) {
      ucsdet_close(detector);
      return chinese && IsSingleByte(*named) ? chinese : named;
    }
    if (!chinese && IsChinese(*named) && faults <= kStrayFaults) chinese = named;
    if (faults < fewest_faults) {
      fewest = named;
      fewest_faults = faults;
    }
  }
  ucsdet_close(detector);
  return chinese ? chinese : fewest;
}

Status DetectEncoding(std::string_view bytes, DetectedEncoding* detected) {
  for (const Encoding& marked : {Encoding::kUtf8, Encoding::kUtf16Le, Encoding::kUtf16Be}) {
    if (!ByteOrderMark(bytes, marked).empty()) {
      *detected = {marked, EncodingSource::kByteOrderMark, ""};
      return Status();
    }
  }
  // A pass over the whole text, taken only where the answer matters.
  auto valid_utf8 = [bytes] { return !FindMalformedUtf8(bytes); };
  if (std::optional<PrescanResult> meta = PrescanForCharset(bytes)) {
    const std::string form(EncodingSourceWords(meta->source));
    if (IsReplacementLabel(meta->label)) {
      return {StatusKind::kUnsupportedEncoding, "the page declares charset '" + meta->label +
                                                    "' (" + form +
                                                    "), which browsers do not show either"};
    }
    Encoding declared = *EncodingNamed(meta->label);
    if (IsUtf16(declared)) declared = Encoding::kUtf8;
    // Bytes that are valid UTF-8 under another declaration are read in the declared encoding
    // too: where they do not fit it, the declaration is stale.
    const bool utf8_valid = declared != Encoding::kUtf8 && valid_utf8();
    const bool declared_valid = utf8_valid && !FindEncodingFault(bytes, declared, false);
    if (utf8_valid && !declared_valid) {
      *detected = {Encoding::kUtf8,
                   meta->source == EncodingSource::kMetaHttpEquiv
                       ? EncodingSource::kValidUtf8UnderStaleMetaHttpEquiv
                       : EncodingSource::kValidUtf8UnderStaleMetaCharset,
                   "the page declares charset '" + meta->label + "' (" + form +
                       ") but its bytes are UTF-8: read as UTF-8",
                   true};
      return Status();
    }
    *detected = {declared, meta->source, "", declared_valid};
    return Status();
  }
  if (valid_utf8()) {
    // ISO-2022-JP is 7-bit, so it passes as UTF-8; its escapes into JIS X 0208 tell it apart,
    // as browsers' detectors tell it, and must, since its kanji hold '<' and '>' bytes.
    const Encoding iso_2022_jp = *EncodingNamed("iso-2022-jp");
    if ((bytes.find("\x1B$B") != kNone || bytes.find("\x1B$@") != kNone) &&
        !FindEncodingFault(bytes, iso_2022_jp, false)) {
      *detected = {iso_2022_jp, EncodingSource::kIso2022JpEscapes, "", true};
      return Status();
    }
    *detected = {Encoding::kUtf8, EncodingSource::kValidUtf8, "", true};
    return Status();
  }
  std::optional<Encoding> guess = GuessEncoding(bytes);
  *detected = {guess.value_or(Encoding::kWindows1252),
               guess ? EncodingSource::kStatisticalGuess : EncodingSource::kBrowsersDefault, ""};
  return Status();
}

std::optional<EncodingFault> FindEncodingFault(std::string_view bytes, const Encoding& encoding,
                                               bool need_gb18030_form) {
  if (IsUtf16(encoding)) return FindUtf16Fault(bytes, encoding, need_gb18030_form);
  if (encoding == Encoding::kUtf8 && !need_gb18030_form) return FindMalformedUtf8(bytes);
  // Browsers' windows-1252 reads every byte (glibc's leaves five unassigned).
  if (encoding == Encoding::kWindows1252 && !need_gb18030_form) return std::nullopt;
  if (std::string_view(encoding.iconv_name) == "GB18030") {
    return FindGbFault(bytes, encoding, need_gb18030_form);
  }
  // The classic shuffle carries text that is not made of pairs through gb18030, so it must
  // convert there whole; otherwise it only has to be valid.
  const bool through_gb18030 = need_gb18030_form && encoding.kind != EncodingKind::kPairs;
  IconvRun run = RunIconv(bytes, encoding.iconv_name, through_gb18030 ? "GB18030" : "UTF-8");
  if (encoding == Encoding::kBig5) {
    // glibc's Big5-HKSCS takes a lone 0x80 for U+0080, where browsers' Big5 refuses it.
    size_t end = run.stop == kNone ? bytes.size() : run.stop;
    for (size_t i = 0; i < end;) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x80) return EncodingFault{i, "invalid Big5 byte sequence starting with 0x80"};
      i += byte > 0x80 ? 2 : 1;
    }
  }
  if (run.stop == kNone) return std::nullopt;
  if (encoding == Encoding::kUtf8) {
    // iconv stops at the first character without a GB18030 form; a malformed one before it
    // comes first.
    std::optional<EncodingFault> malformed = FindMalformedUtf8(bytes.substr(0, run.stop + 4));
    if (malformed && malformed->offset <= run.stop) return malformed;
  }
  return DescribeStop(bytes, encoding, run);
}

std::optional<std::string> ConvertText(std::string_view bytes, const Encoding& from,
                                       const Encoding& to) {
  if (from == to) return std::string(bytes);
  IconvRun run = RunIconv(bytes, from.iconv_name, to.iconv_name);
  if (run.stop != kNone) return std::nullopt;
  return std::move(run.out);
}

std::optional<std::string> Utf8ToGb18030(std::string_view utf8) {
  return ConvertText(utf8, Encoding::kUtf8, Encoding::kGb18030);
}

std::optional<std::string> Gb18030ToUtf8(std::string_view gb18030) {
  return ConvertText(gb18030, Encoding::kGb18030, Encoding::kUtf8);
}
