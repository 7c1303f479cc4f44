#include "common/article/plan.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/article/rules.h"
#include "common/html/tags.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

namespace {

// Which units trade places: those with equal keys.
struct GroupKey {
  enum class Family : uint8_t {
    kBlocks,       // paragraphs, blocks, wrappers, and lists, tables, quotes and code among them
    kRuns,         // runs of inline content
    kApartTables,  // tables that keep to the tables' places (quirks mode)
    kApartQuotes,  // quotes with no paragraph beside them
    kApartCode,    // <pre> blocks with no paragraph beside them
    kItems,        // list items or table rows of one list or section
  };
  Family family = Family::kBlocks;
  uint32_t formatting = 0;  // the formatting elements around it
  // The list of active formatting elements where it starts: the parser reopens the same in units
  // of one state alone.
  uint64_t formatting_list = 0;
  size_t list = kNoOffset;  // items: their list or table section
  uint32_t cells = 0;       // rows: how many cells
  // Where units of its family end implied: whether the next tag ends it the same way.
  bool ended_alike = false;

  bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
  size_t operator()(const GroupKey& key) const {
    size_t hash = std::hash<uint64_t>()(
        (uint64_t{key.formatting} << 8 | static_cast<uint64_t>(key.family) << 1 | key.ended_alike) ^
        key.formatting_list);
    return hash ^ (std::hash<size_t>()(key.list) * 31 + key.cells);
  }
};

template <typename Value>
using ByGroupKey = std::unordered_map<GroupKey, Value, GroupKeyHash>;

GroupKey FamilyKey(const PageScan& scan, const Piece& piece) {
  GroupKey key;
  key.formatting_list = FormattingBefore(scan, piece.begin);
  key.family =
      piece.kind == UnitKind::kTextRun ? GroupKey::Family::kRuns : GroupKey::Family::kBlocks;
  key.formatting = piece.formatting;
  return key;
}

GroupKey ItemKey(const PageScan& scan, const Piece& piece) {
  GroupKey key;
  key.formatting_list = FormattingBefore(scan, piece.begin);
  key.family = GroupKey::Family::kItems;
  key.list = piece.list;
  key.cells = std::min<uint32_t>(piece.cells, 0xFFFF);
  return key;
}

GroupKey ApartKey(const Piece& piece) {
  GroupKey key;
  key.family = piece.kind == UnitKind::kTable   ? GroupKey::Family::kApartTables
               : piece.kind == UnitKind::kQuote ? GroupKey::Family::kApartQuotes
                                                : GroupKey::Family::kApartCode;
  key.formatting = piece.formatting;
  return key;
}

// Whether the bytes after a unit end an implied paragraph placed there: a block start tag, or
// the end tag of its parent.
bool EndedAfter(std::string_view text, const Piece& piece) {
  size_t at = piece.end;
  while (at < text.size() && IsAsciiSpace(text[at])) ++at;
  if (at + 1 >= text.size() || text[at] != '<') return false;
  if (IsAsciiLetter(text[at + 1])) {
    const TagInfo info = LookupTag(text.substr(at + 1, NameEnd(text, at + 1) - at - 1));
    return (info.props & kClosesP) && info.id != kTable;
  }
  if (text[at + 1] != '/' || piece.parent == kOther || piece.parent_name == "body") return false;
  const std::string_view name = text.substr(at + 2, NameEnd(text, at + 2) - at - 2);
  return EqualsFoldingAscii(name, piece.parent_name) && !(LookupTag(name).props & kFormatting);
}

// Whether the bytes after a list item end an item whose end is implied: the next item's start
// tag or the list's end tag.
bool ItemEndedAfter(std::string_view text, const Piece& piece) {
  size_t at = piece.end;
  while (at < text.size() && IsAsciiSpace(text[at])) ++at;
  if (at >= text.size() || text[at] != '<') return false;
  return IsStartTagOf(text, at, piece.kind == UnitKind::kTableRow ? "tr" : "li") ||
         IsEndTagOf(text, at, piece.parent_name);
}

// A unit's shape: its kind and its tag name, letters in any case (<P> and <p> are one shape).
struct Shape {
  UnitKind kind;
  std::string_view tag;  // as written; empty for a run

  bool operator==(const Shape& other) const {
    return kind == other.kind && EqualsFoldingAscii(tag, other.tag);
  }
};

Shape ShapeOf(std::string_view article, const Piece& piece) {
  if (article[piece.begin] != '<') return {piece.kind, {}};
  const size_t name_end = NameEnd(article, piece.begin + 1);
  return {piece.kind, article.substr(piece.begin + 1, name_end - piece.begin - 1)};
}

// The shape more than half of `units` share, if one does. Units are of a few kinds and tags, so
// the shapes seen are few.
std::optional<Shape> MajorityShape(std::string_view article, std::span<const Piece> units) {
  std::vector<std::pair<Shape, size_t>> shapes;
  for (const Piece& piece : units) {
    const Shape shape = ShapeOf(article, piece);
    auto seen = std::find_if(shapes.begin(), shapes.end(),
                             [&shape](const auto& counted) { return counted.first == shape; });
    if (seen == shapes.end()) {
      shapes.emplace_back(shape, 1);
    } else {
      ++seen->second;
    }
  }
  for (const auto& [shape, count] : shapes) {
    if (count * 2 > units.size()) return shape;
  }
  return std::nullopt;
}

// Whether the element a block sits in lies inside the body (it is not the body or a part that
// joined it) and is named as a frame piece: a paragraph of an author box or a caption.
bool InFramePart(std::string_view article, const Piece& piece,
                 const std::vector<std::pair<size_t, size_t>>& ranges) {
  if (piece.list == kNoOffset || piece.kind == UnitKind::kListItem ||
      piece.kind == UnitKind::kTableRow) {
    return false;
  }
  const bool inside = std::any_of(ranges.begin(), ranges.end(), [&piece](const auto& range) {
    return piece.list >= range.first && piece.list < range.second;
  });
  return inside && NamesFramePiece(article.substr(piece.list));
}

// Whether two pieces sit in the same element and open with the same tag and class: paragraphs of
// one article, written alike.
bool WrittenAlike(std::string_view article, const Piece& a, const Piece& b) {
  if (a.list != b.list || a.kind != b.kind || !(ShapeOf(article, a) == ShapeOf(article, b))) {
    return false;
  }
  if (article[a.begin] != '<') return true;
  auto klass = [article](const Piece& piece) {
    return ReadTagAttributes(article, NameEnd(article, piece.begin + 1)).klass;
  };
  return klass(a) == klass(b);
}

}  // namespace

PlannedUnits PlanUnits(std::string_view article, PageScan& scan, const BodyChoice& choice,
                       bool explain) {
  PlannedUnits planned;
  auto stays = [&](const Piece& piece, StayReason reason) {
    if (explain) planned.stayed.push_back({piece.begin, piece.end, piece.kind, reason});
  };
  const Candidate* body = choice.body;
  const std::vector<std::pair<size_t, size_t>>& ranges = choice.ranges;
  const size_t frozen_from = scan.frozen_from;
  // Filtered where they lie: a copy of every candidate is fresh memory the size of them all.
  std::vector<Piece> inside = std::move(scan.pieces);
  if (explain) inside.insert(inside.end(), scan.set_aside.begin(), scan.set_aside.end());
  std::vector<Piece> misnested;
  std::erase_if(inside, [&](const Piece& piece) {
    const bool in_range = std::any_of(ranges.begin(), ranges.end(), [&piece](const auto& range) {
      return piece.begin >= range.first && piece.end <= range.second;
    });
    // A quote's units lie a level deeper than the quote (unless the quote is the body).
    const bool depth_kept = piece.fixed_depth == body->fixed_depth ||
                            (piece.quoted && piece.fixed_depth == body->fixed_depth + 1);
    if (!in_range || !depth_kept) return true;
    const bool rebuilt = piece.end > frozen_from || Rebuilt(scan, piece);
    if (rebuilt && explain) misnested.push_back(piece);
    if (rebuilt) return true;
    // Header rows and cut paragraphs stay wherever they stand.
    if (piece.structure == StayReason::kMoves) return false;
    stays(piece, piece.structure);
    return true;
  });
  std::sort(inside.begin(), inside.end(), [](const Piece& a, const Piece& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  std::vector<Piece> outer;
  std::vector<Piece> items;  // list items and rows: they move within their list or section alone
  // Kept only to be explained: they take no part in choosing the units, so that explaining never
  // changes them, and are told after.
  std::vector<Piece> set_aside;
  outer.reserve(inside.size());
  size_t covered = 0;
  bool covered_by_list = false;
  for (const Piece& piece : inside) {
    // A unit directly inside a quote (not the body itself) mixes there, as a list's item does,
    // whether the quote moves or not.
    const bool quoted_item = piece.quoted && piece.fixed_depth != body->fixed_depth;
    if (piece.set_aside) {
      set_aside.push_back(piece);
      continue;
    }
    const bool item =
        piece.kind == UnitKind::kListItem || piece.kind == UnitKind::kTableRow || quoted_item;
    // An item inside its list's, table's or quote's unit still mixes there; anything else inside
    // a unit moves with it.
    if (piece.begin < covered && !(item && covered_by_list)) continue;
    if (item) {
      items.push_back(piece);
      continue;
    }
    covered = piece.end;
    covered_by_list = piece.kind == UnitKind::kList || piece.kind == UnitKind::kTable ||
                      piece.kind == UnitKind::kQuote;
    outer.push_back(piece);
  }
  const size_t outer_units = outer.size();
  std::sort(misnested.begin(), misnested.end(), [](const Piece& a, const Piece& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  size_t misnested_covered = 0;
  for (const Piece& piece : misnested) {
    if (piece.begin < misnested_covered) continue;
    misnested_covered = piece.end;
    stays(piece, StayReason::kMisnested);
  }

  // An element that holds most of the body's units is the article's own box whatever its name
  // ("CopyrightRichText"): only a smaller part is named a frame piece by its class or id.
  std::unordered_map<size_t, size_t> units_in;
  for (const Piece& piece : outer) ++units_in[piece.list];
  auto facts = [&](const Piece& piece) {
    UnitFacts unit = FactsOf(article, piece);
    const auto count = units_in.find(piece.list);
    const bool holds_most = count != units_in.end() && count->second * 2 > outer.size();
    unit.in_frame_part = !holds_most && InFramePart(article, piece, ranges);
    return unit;
  };
  // At either end of the body, units that do not read as prose stay: date lines, bylines, notes,
  // link lists, subheadings, captions. A list or table among them keeps its items in place too (a
  // "more stories" list), unless nothing else moves: then its items are the article.
  size_t first = 0;
  size_t last = outer.size();
  struct EndHolder {
    size_t begin, end;  // its bytes: `outer` is rearranged below
    StayReason reason;
  };
  std::vector<EndHolder> end_holders;
  auto stays_at_end = [&](const Piece& piece, StayReason reason) {
    stays(piece, reason);
    if (piece.kind == UnitKind::kList || piece.kind == UnitKind::kTable) {
      end_holders.push_back({piece.begin, piece.end, reason});
    }
  };
  // The outermost unit reads as prose without a comma only beside prose written alike: the
  // article's closing sentence, not a trailer or a prompt set apart from it.
  auto beside_alike_prose = [&](size_t k, size_t inward) {
    return inward < outer.size() && outer[k].link == 0 &&
           WrittenAlike(article, outer[k], outer[inward]) &&
           StaysAtEnd(facts(outer[inward]), false) == StayReason::kMoves;
  };
  for (; first < last; ++first) {
    const UnitFacts unit = facts(outer[first]);
    const bool outermost = first == 0 && !OpensAsProse(unit) && !beside_alike_prose(0, 1);
    const StayReason reason = StaysAtEnd(unit, outermost);
    if (reason == StayReason::kMoves) break;
    stays_at_end(outer[first], reason);
  }
  for (; last > first; --last) {
    const bool outermost =
        last == outer.size() && !(last >= 2 && beside_alike_prose(last - 1, last - 2));
    const StayReason reason = StaysAtEnd(facts(outer[last - 1]), outermost);
    if (reason == StayReason::kMoves) break;
    stays_at_end(outer[last - 1], reason);
  }
  if (first == last) end_holders.clear();
  // A thread of replies after the article: from the first post's header line on, all stays.
  size_t first_header = last;
  size_t headers = 0;
  for (size_t k = first; k < last; ++k) {
    if (!IsPostHeader(facts(outer[k]))) continue;
    if (headers++ == 0) first_header = k;
  }
  if (headers >= kReplyHeaders && first_header - first >= kUnitsBeforeReplies) {
    for (size_t k = first_header; k < last; ++k) stays(outer[k], StayReason::kReply);
    last = first_header;
  }
  // Between them, labels, captions and weak lines stay, unless they read as sentences.
  const auto kept_end =
      std::remove_if(outer.begin() + static_cast<std::ptrdiff_t>(first),
                     outer.begin() + static_cast<std::ptrdiff_t>(last), [&](const Piece& piece) {
                       const StayReason reason = StaysBetween(facts(piece));
                       if (reason == StayReason::kMoves) return false;
                       stays(piece, reason);
                       return true;
                     });
  last = static_cast<size_t>(kept_end - outer.begin());
  // A list, table, quote or code block moves among paragraphs only when one of them shares its
  // parent. Beside none, a list or table stays (a column of story cards, a page's link lists), and
  // a quote or code block trades places only with the body's other quotes or code blocks.
  std::vector<size_t> prose_parents;
  for (size_t k = first; k < last; ++k) {
    const Piece& piece = outer[k];
    if (!HoldsOthers(piece.kind) && !IsWeak(piece.text, piece.link, piece.commas)) {
      prose_parents.push_back(piece.list);
    }
  }
  std::sort(prose_parents.begin(), prose_parents.end());
  auto apart = [&](const Piece& piece) {
    return HoldsOthers(piece.kind) &&
           !std::binary_search(prose_parents.begin(), prose_parents.end(), piece.list);
  };
  const auto holders_end = std::remove_if(
      outer.begin() + static_cast<std::ptrdiff_t>(first),
      outer.begin() + static_cast<std::ptrdiff_t>(last), [&](const Piece& piece) {
        if (!apart(piece) || (piece.kind != UnitKind::kList && piece.kind != UnitKind::kTable)) {
          return false;
        }
        stays(piece, StayReason::kNoProseBeside);
        return true;
      });
  last = static_cast<size_t>(holders_end - outer.begin());
  // Where most of the units left share one shape, elements of another shape at either end (not a
  // list, table, quote or code) are a lead, a summary box or a closing line: they stay.
  if (last - first >= kShapeRuleUnits) {
    const std::optional<Shape> body_shape =
        MajorityShape(article, std::span<const Piece>(outer.data() + first, last - first));
    if (body_shape) {
      auto set_apart = [&](const Piece& piece) {
        return !HoldsOthers(piece.kind) && piece.kind != UnitKind::kTextRun &&
               !(ShapeOf(article, piece) == *body_shape);
      };
      for (; first < last && set_apart(outer[first]); ++first) {
        stays(outer[first], StayReason::kOtherShapeAtEnd);
      }
      for (; last > first && set_apart(outer[last - 1]); --last) {
        stays(outer[last - 1], StayReason::kOtherShapeAtEnd);
      }
    }
  }
  // Groups: runs with runs, blocks (lists, tables, quotes and code among them) with blocks, under
  // the same formatting elements; a block whose end is implied only where the next tag ends it
  // alike. Where no block of a kind has an implied end, every place suits every block.
  ByGroupKey<bool> implied;
  for (size_t k = first; k < last; ++k) implied[FamilyKey(scan, outer[k])] |= outer[k].implied_end;
  // In quirks mode a <table> does not end a <p>: a table trades places with paragraphs only where
  // no paragraph of theirs ends implied, and otherwise only with the other tables.
  auto table_apart = [&](const Piece& piece) {
    return scan.quirks && piece.kind == UnitKind::kTable && implied[FamilyKey(scan, piece)];
  };
  // A quote's units mix inside it only where they outnumber the body's units: the quote is the
  // article (a post quoting a story at length, a page indented whole in a quote). A quote among
  // the article's own paragraphs moves whole.
  std::unordered_map<size_t, size_t> quote_units;
  for (const Piece& piece : items) {
    if (piece.quoted) ++quote_units[piece.list];
  }
  std::erase_if(items, [&](const Piece& piece) {
    return piece.quoted && quote_units.at(piece.list) < outer_units;
  });
  // In a quote, as in the body: what does not read as prose stays at its ends (a source line, a
  // lead-in), and labels, captions and weak lines between.
  std::unordered_map<size_t, std::vector<size_t>> quoted_items;  // by quote, in text order
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k].quoted) quoted_items[items[k].list].push_back(k);
  }
  std::vector<StayReason> item_reasons(items.size(), StayReason::kMoves);
  for (const auto& [quote, members] : quoted_items) {
    size_t front = 0;
    size_t back = members.size();
    for (; front < back; ++front) {
      item_reasons[members[front]] = StaysAtEnd(facts(items[members[front]]), false);
      if (item_reasons[members[front]] == StayReason::kMoves) break;
    }
    for (; back > front + 1; --back) {
      item_reasons[members[back - 1]] = StaysAtEnd(facts(items[members[back - 1]]), false);
      if (item_reasons[members[back - 1]] == StayReason::kMoves) break;
    }
    for (size_t k = front + 1; k + 1 < back; ++k) {
      item_reasons[members[k]] = StaysBetween(facts(items[members[k]]));
    }
  }
  // A list item that is a note (an original title, an editor's line) keeps its place.
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k].kind == UnitKind::kListItem && IsNote(facts(items[k]).bytes)) {
      item_reasons[k] = StayReason::kNote;
    }
  }
  size_t kept_items = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (item_reasons[k] != StayReason::kMoves) {
      stays(items[k], item_reasons[k]);
    } else {
      items[kept_items++] = items[k];
    }
  }
  items.resize(kept_items);
  // List items and rows by list or table section and (for rows) cell count: those whose place the
  // next tag ends apart when one of them has an implied end.
  ByGroupKey<bool> items_implied;
  ByGroupKey<size_t> items_of_shape;
  for (const Piece& piece : items) {
    items_implied[ItemKey(scan, piece)] |= piece.implied_end;
    ++items_of_shape[ItemKey(scan, piece)];
  }
  std::erase_if(items, [&](const Piece& piece) {
    for (const EndHolder& holder : end_holders) {
      if (piece.begin >= holder.begin && piece.end <= holder.end) {
        stays(piece, holder.reason);
        return true;
      }
    }
    return false;
  });
  // An item or row with nothing of its shape to trade with stays, as do the rows of a section
  // with a cell spanning rows.
  const std::vector<size_t>& fixed_sections = scan.fixed_sections;
  std::erase_if(items, [&](const Piece& piece) {
    if (items_of_shape[ItemKey(scan, piece)] < 2) {
      stays(piece, StayReason::kAloneInList);
      return true;
    }
    if (std::find(fixed_sections.begin(), fixed_sections.end(), piece.list) !=
        fixed_sections.end()) {
      stays(piece, StayReason::kFixedSection);
      return true;
    }
    return false;
  });
  // Both lists are in text order: merged, the units are too.
  std::vector<std::pair<const Piece*, GroupKey>> blocks;
  blocks.reserve(last - first);
  for (size_t k = first; k < last; ++k) {
    const Piece& piece = outer[k];
    if (table_apart(piece) || apart(piece)) {
      blocks.emplace_back(&piece, ApartKey(piece));
      continue;
    }
    GroupKey key = FamilyKey(scan, piece);
    key.ended_alike = implied[key] && (piece.implied_end || EndedAfter(article, piece));
    blocks.emplace_back(&piece, key);
  }
  std::vector<std::pair<const Piece*, GroupKey>> item_keys;
  item_keys.reserve(items.size());
  for (const Piece& piece : items) {
    GroupKey key = ItemKey(scan, piece);
    // A quote's paragraph ends implied where a block or the quote's end tag follows.
    const bool ended = piece.quoted ? EndedAfter(article, piece) : ItemEndedAfter(article, piece);
    key.ended_alike = items_implied[key] && (piece.implied_end || ended);
    item_keys.emplace_back(&piece, key);
  }
  std::vector<std::pair<const Piece*, GroupKey>> keyed(blocks.size() + item_keys.size());
  std::merge(blocks.begin(), blocks.end(), item_keys.begin(), item_keys.end(), keyed.begin(),
             [](const auto& a, const auto& b) { return a.first->begin < b.first->begin; });
  ByGroupKey<size_t> groups;
  for (const auto& [piece, key] : keyed) {
    auto [slot, added] = groups.try_emplace(key, groups.size());
    planned.units.push_back({piece->begin, piece->end, piece->kind, slot->second});
  }
  // A set-aside piece reads as no sentence wherever it stands; at an end it may say more.
  for (const Piece& piece : set_aside) {
    const bool at_end = planned.units.empty() || piece.end <= planned.units.front().begin ||
                        piece.begin >= planned.units.back().end;
    StayReason reason = at_end ? StaysAtEnd(facts(piece), false) : StayReason::kMoves;
    if (reason == StayReason::kMoves) reason = StaysBetween(facts(piece));
    stays(piece, reason == StayReason::kMoves ? StayReason::kWeakLine : reason);
  }
  std::stable_sort(planned.stayed.begin(), planned.stayed.end(),
                   [](const StayedUnit& a, const StayedUnit& b) { return a.begin < b.begin; });
  return planned;
}
