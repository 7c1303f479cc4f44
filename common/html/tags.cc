#include "common/html/tags.h"

#include <unordered_map>

#include "text/ascii.h"

namespace {

constexpr uint32_t kBlockFixed = kSpecial | kClosesP | kBlock | kFixed;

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
    if (name.empty() || name.size() > kLongest || !IsAsciiLetter(name[0])) return {kOther, 0};
    const Key key = Pack(name);
    for (size_t slot = Slot(key);; slot = (slot + 1) % kSlots) {
      const Entry& entry = slots_[slot];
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
    TagInfo info{kOther, 0};
  };

  // requires: name.size() <= kLongest
  static Key Pack(std::string_view name) {
    // Shifted into registers: bytes stored one by one and read back as a word would stall.
    Key key;
    for (size_t i = 0; i < name.size(); ++i) {
      const uint64_t byte = static_cast<unsigned char>(FoldAscii(name[i]));
      (i < 8 ? key.low : key.high) |= byte << (8 * (i % 8));
    }
    return key;
  }

  static size_t Slot(const Key& key) {
    return static_cast<size_t>(
        ((key.low ^ (key.high * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu) >> 55);
  }

  Entry slots_[kSlots];
};

}  // namespace

TagInfo LookupTag(std::string_view name) {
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
  for (std::string_view known : kNames) {
    if (EqualsFoldingAscii(name, known)) return true;
  }
  return false;
}
