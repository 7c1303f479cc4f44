/*
 * Maps HTML element names to a TagInfo (a TagId and TagProperty bits), with ASCII letters folded.
 * TagTable holds the names and their info. On the first LookupTag call, TagNames copies every
 * entry into a 512-slot open-addressed array. Each slot's key is the name's case-folded bytes
 * packed into two 64-bit words, so a lookup packs and folds the query once, then probes by
 * comparing integers. IsBreakout is separate: it scans its own fixed list in order.
 */
#include "common/html/tags.h"

#include <bit>
#include <cstring>
#include <unordered_map>

#include "text/ascii.h"

namespace {

// Shorthand for the flags most block elements share, which keeps the table rows short.
constexpr uint32_t kBlockFixed = kSpecial | kClosesP | kBlock | kFixed;

// Built once on the first call. Its keys view string literals, so they stay valid for the
// program's life. TagNames reads it only while it is being built.
const std::unordered_map<std::string_view, TagInfo>& TagTable() {
  static const std::unordered_map<std::string_view, TagInfo> table = {
      {"p", {kP, kSpecial | kClosesP | kBlock | kTextHolder}},
      {"div", {kDiv, kSpecial | kClosesP | kBlock | kTextHolder}},
      {"section", {kNamed, kSpecial | kClosesP | kBlock | kTextHolder}},
      {"center", {kNamed, kSpecial | kClosesP | kBlock | kTextHolder}},
      {"article", {kNamed, kSpecial | kClosesP | kBlock}},
      {"main", {kNamed, kSpecial | kClosesP | kBlock}},
      {"address", {kNamed, kBlockFixed}},
      {"aside", {kNamed, kBlockFixed | kUnlikely}},
      {"nav", {kNamed, kBlockFixed | kUnlikely}},
      {"footer", {kNamed, kBlockFixed | kUnlikely}},
      {"header", {kNamed, kBlockFixed}},
      {"hgroup", {kNamed, kBlockFixed}},
      {"blockquote", {kBlockquote, kBlockFixed}},
      {"details", {kNamed, kBlockFixed}},
      {"dialog", {kNamed, kBlockFixed}},
      {"dir", {kNamed, kBlockFixed}},
      {"dl", {kNamed, kBlockFixed}},
      {"fieldset", {kNamed, kBlockFixed}},
      {"figcaption", {kNamed, kBlockFixed}},
      {"figure", {kNamed, kBlockFixed}},
      {"form", {kNamed, kBlockFixed}},
      {"menu", {kNamed, kBlockFixed}},
      {"search", {kNamed, kBlockFixed}},
      {"summary", {kNamed, kBlockFixed}},
      {"ul", {kUl, kBlockFixed}},
      {"ol", {kOl, kBlockFixed}},
      {"pre", {kPre, kBlockFixed}},
      {"listing", {kNamed, kBlockFixed}},
      {"li", {kLi, kBlockFixed}},
      {"dd", {kDd, kBlockFixed}},
      {"dt", {kDt, kBlockFixed}},
      {"h1", {kHeading, kBlockFixed}},
      {"h2", {kHeading, kBlockFixed}},
      {"h3", {kHeading, kBlockFixed}},
      {"h4", {kHeading, kBlockFixed}},
      {"h5", {kHeading, kBlockFixed}},
      {"h6", {kHeading, kBlockFixed}},
      {"hr", {kNamed, kBlockFixed | kVoid}},
      {"table", {kTable, kSpecial | kClosesP | kBlock | kFixed | kScope | kTableContext}},
      {"tbody", {kTbody, kSpecial | kBlock | kFixed | kTableContext | kTablePart}},
      {"thead", {kThead, kSpecial | kBlock | kFixed | kTableContext | kTablePart}},
      {"tfoot", {kTfoot, kSpecial | kBlock | kFixed | kTableContext | kTablePart}},
      {"tr", {kTr, kSpecial | kBlock | kFixed | kTableContext | kTablePart}},
      {"td", {kTd, kSpecial | kBlock | kFixed | kScope | kTablePart}},
      {"th", {kTh, kSpecial | kBlock | kFixed | kScope | kTablePart}},
      {"caption", {kCaption, kSpecial | kBlock | kFixed | kScope | kTablePart}},
      {"colgroup", {kColgroup, kSpecial | kBlock | kFixed | kTablePart}},
      {"col", {kNamed, kSpecial | kVoid | kTablePart}},
      {"a", {kA, kFormatting}},
      {"b", {kNamed, kFormatting | kBold}},
      {"big", {kNamed, kFormatting}},
      {"code", {kNamed, kFormatting}},
      {"em", {kNamed, kFormatting}},
      {"font", {kNamed, kFormatting}},
      {"i", {kNamed, kFormatting}},
      {"nobr", {kNamed, kFormatting}},
      {"s", {kNamed, kFormatting}},
      {"small", {kNamed, kFormatting}},
      {"strike", {kNamed, kFormatting}},
      {"strong", {kNamed, kFormatting | kBold}},
      {"tt", {kNamed, kFormatting}},
      {"u", {kNamed, kFormatting}},
      {"br", {kBr, kSpecial | kVoid}},
      {"area", {kNamed, kSpecial | kVoid}},
      {"base", {kNamed, kSpecial | kVoid}},
      {"basefont", {kNamed, kSpecial | kVoid}},
      {"bgsound", {kNamed, kSpecial | kVoid}},
      {"embed", {kNamed, kSpecial | kVoid}},
      {"img", {kNamed, kSpecial | kVoid | kPicture}},
      {"image", {kNamed, kSpecial | kVoid}},
      {"input", {kNamed, kSpecial | kVoid}},
      {"keygen", {kNamed, kSpecial | kVoid}},
      {"link", {kNamed, kSpecial | kVoid}},
      {"meta", {kNamed, kSpecial | kVoid}},
      {"param", {kNamed, kSpecial | kVoid}},
      {"source", {kNamed, kSpecial | kVoid}},
      {"track", {kNamed, kSpecial | kVoid}},
      {"wbr", {kNamed, kSpecial | kVoid}},
      {"frame", {kNamed, kSpecial | kVoid}},
      {"script", {kNamed, kSpecial | kRawText | kScript}},
      {"style", {kNamed, kSpecial | kRawText}},
      {"xmp", {kNamed, kSpecial | kRawText | kClosesP | kBlock | kFixed}},
      {"iframe", {kNamed, kSpecial | kRawText | kFixed}},
      {"noembed", {kNamed, kSpecial | kRawText}},
      {"noframes", {kNamed, kSpecial | kRawText}},
      {"noscript", {kNamed, kSpecial | kRawText}},
      {"textarea", {kTextarea, kSpecial | kRawText | kFixed}},
      {"title", {kNamed, kSpecial | kRawText}},
      {"plaintext", {kNamed, kSpecial | kPlaintext | kClosesP | kBlock | kFixed}},
      {"button", {kButton, kSpecial | kFixed}},
      {"select", {kNamed, kSpecial | kFixed}},
      {"object", {kNamed, kSpecial | kScope | kFixed}},
      {"applet", {kNamed, kSpecial | kScope | kFixed}},
      {"marquee", {kNamed, kSpecial | kScope | kFixed}},
      {"template", {kNamed, kSpecial | kScope | kFixed}},
      {"video", {kNamed, kFixed}},
      {"audio", {kNamed, kFixed}},
      {"canvas", {kNamed, kFixed}},
      {"svg", {kNamed, kForeign | kFixed}},
      {"math", {kNamed, kForeign | kFixed}},
      {"foreignobject", {kForeignObject, 0}},
      {"html", {kNamed, kIgnored}},
      {"head", {kNamed, kIgnored}},
      {"body", {kNamed, kIgnored}},
      {"frameset", {kNamed, kIgnored}},
  };
  return table;
}

// The known names in an open-addressed table, each keyed by its folded bytes packed into two
// words (zero-padded: no name holds a zero byte), so that a lookup compares integers.
class TagNames {
 public:
  // Caps names at two packed words with at least one byte to spare. The longest name in the table,
  // "foreignobject", has 13 bytes.
  static constexpr size_t kLongest = 15;

  TagNames() {
    for (const auto& [known, info] : TagTable()) {
      const Key key = Pack(known);
      size_t slot = Slot(key);
      while (slots_[slot].info.id != kOther) slot = (slot + 1) % kSlots;
      slots_[slot] = {key, info};
    }
  }

  TagInfo Find(std::string_view name) const {
    // A name too long or not starting with a letter cannot be in the table, so it is rejected
    // without packing. Names like "1p" and "" end here.
    if (name.empty() || name.size() > kLongest || !IsAsciiLetter(name[0])) return {kOther, 0};
    const Key key = Pack(name);
    for (size_t slot = Slot(key);; slot = (slot + 1) % kSlots) {
      const Entry& entry = slots_[slot];
      // Reaching a free slot proves the name is absent, because an insert would have taken the
      // first free slot on this probe path.
      if (entry.info.id == kOther) return {kOther, 0};
      if (entry.key.low == key.low && entry.key.high == key.high) return entry.info;
    }
  }

 private:
  static constexpr size_t kSlots = 512;  // a quarter full: most lookups read one slot
  struct Key {
    uint64_t low = 0;
    uint64_t high = 0;
  };
  struct Entry {
    Key key;
    // An id of kOther is what marks a slot as empty.
    TagInfo info{kOther, 0};
  };

  // requires: 1 <= name.size() <= kLongest
  static Key Pack(std::string_view name) {
    // Read as a few whole words, overlapping where the name is shorter (the bytes read twice are
    // the same), then shifted into place: a byte at a time cost a third of the lookup.
    const char* bytes = name.data();
    const size_t size = name.size();
    Key key;
    if (size >= 8) {
      key.low = Load<uint64_t>(bytes);
      // The last eight bytes are loaded, then shifted right past those already in `low`. For
      // "blockquote" (size 10), bytes 2..9 are loaded and shifted right by 48 bits, leaving "te"
      // in the two lowest bytes.
      if (size > 8) key.high = Load<uint64_t>(bytes + size - 8) >> (8 * (16 - size));
    } else if (size >= 4) {
      // For "strong" (size 6), "stro" fills bytes 0..3 and "rong" is shifted left 16 bits into
      // bytes 2..5. The two overlapping bytes are equal, so the OR is exact.
      key.low =
          Load<uint32_t>(bytes) | (uint64_t{Load<uint32_t>(bytes + size - 4)} << (8 * (size - 4)));
    } else {
      // The three indices are 0, size/2 and size-1. For size 1 they are all 0, for size 2 they are
      // 0, 1, 1, and for size 3 they are 0, 1, 2. Each byte lands at its own position.
      key.low = uint64_t{static_cast<unsigned char>(bytes[0])} |
                uint64_t{static_cast<unsigned char>(bytes[size / 2])} << (8 * (size / 2)) |
                uint64_t{static_cast<unsigned char>(bytes[size - 1])} << (8 * (size - 1));
    }
    // Folding is done after packing, so every key in the table and every query is compared in
    // lower case. Zero padding bytes are left unchanged by the fold.
    return {FoldWord(key.low), FoldWord(key.high)};
  }

  // Little-endian, as the words are packed: the first byte lowest.
  template <typename Word>
  static uint64_t Load(const char* at) {
    Word word;
    // memcpy reads a word from any alignment without breaking aliasing rules.
    memcpy(&word, at, sizeof word);
    // On big-endian hosts the bytes are swapped so the name's first byte still ends up in the
    // lowest bits, matching the shifts in Pack.
    if constexpr (std::endian::native == std::endian::big) word = ByteSwapped(word);
    return word;
  }

  template <typename Word>
  static Word ByteSwapped(Word word) {
    if constexpr (sizeof word == 8) return __builtin_bswap64(word);
    return __builtin_bswap32(word);
  }

  // Each byte 'A' to 'Z' of `word` folded to lower case, every other byte as it is.
  static uint64_t FoldWord(uint64_t word) {
    constexpr uint64_t kHigh = 0x8080808080808080u;
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t low7 = word & ~kHigh;
    // Adding 0x3F to each byte of at most 0x7F never carries into the next byte. The byte's top
    // bit is then set exactly when it is at least 'A' (0x41).
    const uint64_t from_a = low7 + kOnes * (0x80 - 'A');      // high bit: at least 'A'
    const uint64_t past_z = low7 + kOnes * (0x80 - 'Z' - 1);  // high bit: past 'Z'
    // The check against `~word` keeps bytes 0x80 and above from folding. Without it, 0xC4 would
    // pass because its low seven bits are 'D'.
    const uint64_t upper = from_a & ~past_z & ~word & kHigh;
    // Moves each 0x80 flag down to 0x20, the lower-case bit. For 'D' (0x44): 0x44+0x3F = 0x83 sets
    // the flag, and 0x44+0x25 = 0x69 does not, so the result is 0x64, 'd'.
    return word | (upper >> 2);
  }

  static size_t Slot(const Key& key) {
    // Mixes `high` into `low` before a multiplicative hash. Shifting right by 55 keeps the top 9
    // bits, giving a slot from 0 to 511, which matches kSlots.
    return static_cast<size_t>(
        ((key.low ^ (key.high * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu) >> 55);
  }

  // Every slot starts empty, with id kOther.
  Entry slots_[kSlots];
};

}  // namespace

TagInfo LookupTag(std::string_view name) {
  // Built on the first call; later calls only probe.
  static const TagNames names;
  return names.Find(name);
}

bool IsBreakout(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
      "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
      "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
      "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
      "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
  // A linear scan over 44 short names that returns at the first match. It does not use the hashed
  // table.
  for (std::string_view known : kNames) {
    if (EqualsFoldingAscii(name, known)) return true;
  }
  return false;
}
