/*
 * Decides whether each unit of an article body (a paragraph, text run, list item, row, list,
 * table, quote or code block) moves or stays, and gives the reason it stays. StaysAtEnd judges
 * units before the first or after the last prose, StaysBetween judges units between prose, and
 * StaysAnywhere lets the scan set a run or block aside early. Each of these runs its tests in a
 * fixed order, and the first test that matches gives the reason. The tests compare a unit's
 * measured text, link, comma and bold counts with length thresholds, and match the visible head
 * and tail of its bytes against word tables. Frame-piece words are found in one pass through a
 * WordsByStart index that is built on first use.
 */
#include "common/article/unit_rules.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "common/article/hints.h"
#include "common/article/rules.h"
#include "common/html/tags.h"
#include "common/html/text_measure.h"
#include "common/html/tokenizer.h"
#include "text/ascii.h"

namespace {

bool AnyPrefix(std::string_view edge, std::span<const std::string_view> marks) {
  return std::any_of(marks.begin(), marks.end(),
                     [edge](std::string_view mark) { return edge.starts_with(mark); });
}

bool AnySuffix(std::string_view edge, std::span<const std::string_view> marks) {
  return std::any_of(marks.begin(), marks.end(),
                     [edge](std::string_view mark) { return edge.ends_with(mark); });
}

// Its commas but enumeration commas.
uint64_t ProseCommas(const UnitFacts& unit) {
  // With no commas there is nothing to discount, so the byte scan is skipped.
  if (unit.commas == 0) return 0;
  uint64_t listing = 0;
  for (std::string_view mark : kEnumerationCommas) {
    // Each mark is counted without overlap, because the search resumes just past the previous
    // match.
    for (size_t at = unit.bytes.find(mark); at != std::string_view::npos;
         at = unit.bytes.find(mark, at + mark.size())) {
      ++listing;
    }
  }
  // The count is capped at the comma count so the unsigned subtraction cannot wrap: with 2 commas
  // and 3 enumeration marks, the result is 0.
  return unit.commas - std::min(listing, unit.commas);
}

// Long enough and ending as a sentence does, with or without a comma.
bool ReadsAsSentence(const UnitFacts& unit) {
  return unit.text >= kSentenceText && !MostlyLinks(unit.text, unit.link) &&
         EndsLikeSentence(unit.bytes, 0, unit.bytes.size());
}

// Removes one of `marks` from the front of `text`; whether one was there.
bool StripPrefix(std::string_view& text, std::span<const std::string_view> marks) {
  // Marks are tried in table order and the first match wins, so a longer mark listed after a
  // shorter one it starts with is never taken.
  for (std::string_view mark : marks) {
    if (text.starts_with(mark)) {
      text.remove_prefix(mark.size());
      return true;
    }
  }
  return false;
}

// Removes an outline number from the front of `text`: Chinese numerals, ASCII digits or Roman
// numerals; whether one was there.
bool StripOutlineNumber(std::string_view& text) {
  bool chinese = false;
  while (StripPrefix(text, kOutlineNumerals)) chinese = true;
  if (chinese) return true;
  // find_first_not_of returns npos when every byte matches, and min turns that into the full
  // length.
  const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  const size_t roman = std::min(text.find_first_not_of(kRomanDigits), text.size());
  // The longer run is taken: for "IV. ", roman is 2 and digits is 0, so two bytes go.
  const size_t number = std::max(digits, roman);
  // Runs of five or more bytes are refused, so "12345. " is not taken as an outline number.
  if (number == 0 || number > 4) return false;
  text.remove_prefix(number);
  return true;
}

// A long sentence whose sources are linked: a news paragraph, a wiki's, not a link list.
bool IsLinkedSentence(const UnitFacts& unit) {
  // Both the whole text and the text outside links must be long, so a long unit that is mostly
  // links fails.
  return unit.text >= kLinkedSentenceText && unit.text - unit.link >= kSentenceText &&
         EndsLikeSentence(unit.bytes, 0, unit.bytes.size());
}

bool IsCaption(const UnitFacts& unit) {
  return unit.after_picture && unit.text < kCaptionText;
}

}  // namespace

// A value outside the enumerators gives the empty string, as in StayReasonName.
const char* UnitKindName(UnitKind kind) {
  switch (kind) {
    case UnitKind::kParagraph:
      return "paragraph";
    case UnitKind::kTextBlock:
      return "text block";
    case UnitKind::kWrapper:
      return "wrapper";
    case UnitKind::kTextRun:
      return "text run";
    case UnitKind::kListItem:
      return "list item";
    case UnitKind::kTableRow:
      return "table row";
    case UnitKind::kQuote:
      return "quote";
    case UnitKind::kPreformatted:
      return "preformatted";
    case UnitKind::kList:
      return "list";
    case UnitKind::kTable:
      return "table";
  }
  return "";
}

const char* StayReasonName(StayReason reason) {
  switch (reason) {
    case StayReason::kMoves:
      return "moves";
    case StayReason::kHeading:
      return "heading";
    case StayReason::kCaption:
      return "caption";
    case StayReason::kNote:
      return "note";
    case StayReason::kWeakAtEnd:
      return "not prose at an end";
    case StayReason::kLabel:
      return "label";
    case StayReason::kWeakLine:
      return "short line";
    case StayReason::kLinkHeavy:
      return "mostly links";
    case StayReason::kNoProseBeside:
      return "no paragraph beside it";
    case StayReason::kOtherShapeAtEnd:
      return "other shape at an end";
    case StayReason::kAloneInList:
      return "nothing of its shape to trade with";
    case StayReason::kFixedSection:
      return "its table section stays";
    case StayReason::kMisnested:
      return "misnested";
    case StayReason::kReply:
      return "reply";
    case StayReason::kHeaderRow:
      return "header row";
    case StayReason::kOutlineHeading:
      return "outline heading";
    case StayReason::kCutParagraph:
      return "paragraph cut by a block";
    case StayReason::kFramePiece:
      return "caption, credit or prompt";
    case StayReason::kRunAcrossEdge:
      return "paragraph across an inline element's edge";
  }
  return "";
}

bool HoldsOthers(UnitKind kind) {
  return kind == UnitKind::kList || kind == UnitKind::kTable || kind == UnitKind::kQuote ||
         kind == UnitKind::kPreformatted;
}

bool IsWeak(uint64_t text, uint64_t link, uint64_t commas) {
  // Text that is mostly links is weak even when it has commas; commas only spare text that is
  // short.
  return (commas == 0 && text < kWeakUnitText) || MostlyLinks(text, link);
}

bool IsLabel(uint64_t text, uint64_t link, uint64_t commas) {
  return (commas == 0 && text < kLabelText) || MostlyLinks(text, link);
}

bool IsBoldHeading(uint64_t text, uint64_t bold) {
  // The text > 0 test keeps an empty unit from passing, since its bold count of 0 would equal its
  // text.
  return text > 0 && bold >= text && text < kBoldHeadingText;
}

bool IsNote(std::string_view unit_bytes) {
  if (unit_bytes.empty()) return false;
  if (unit_bytes[0] == '<') {
    // The name is read from byte 1, past '<'. An unterminated tag (end is npos) skips the hint
    // test, and the unit is judged by its text alone.
    const TagAttributes tag = ReadTagAttributes(unit_bytes, NameEnd(unit_bytes, 1));
    if (tag.end != std::string_view::npos && ReadHints(tag.klass, tag.id).weight < 0) return true;
  }
  const auto [head, tail] = VisibleEdgesOf(unit_bytes, 0, unit_bytes.size());
  // Brackets count only when the head opens with one and the tail closes with one.
  const bool bracketed = AnyPrefix(head, kNoteOpenBrackets) && AnySuffix(tail, kNoteCloseBrackets);
  std::string_view words = head;
  // Each word bracket is removed at most once, in table order, before the note openings are tried.
  // The tail is checked for note endings as it stands.
  for (std::string_view open : kNoteWordBrackets) {
    if (words.starts_with(open)) words.remove_prefix(open.size());
  }
  return bracketed || AnyPrefix(words, kNoteOpenings) || AnySuffix(tail, kNoteEndings);
}

// A list of lower-case words of two bytes or more by the byte that opens each, ASCII letters
// folded, and the pairs of bytes that open them: in Chinese text many bytes open a word, few
// pairs do.
struct WordsByStart {
  // Each word must have at least two bytes, since word[1] is read; IsFramePiece asserts this for
  // its table. Words are filed under their first byte unfolded, so they must already be
  // lower-case.
  explicit WordsByStart(std::span<const std::string_view> words) {
    for (std::string_view word : words) {
      opening[static_cast<unsigned char>(word[0])].push_back(word);
      const size_t pair = PairOf(word[0], word[1]);
      opening_pairs[pair / 64] |= uint64_t{1} << (pair % 64);
    }
  }
  // The two folded bytes form a 16-bit index: 'a','b' gives 0x6162 = 24930, which is bit 34 of
  // opening_pairs[389].
  static size_t PairOf(char first, char second) {
    return size_t{static_cast<unsigned char>(FoldAscii(first))} << 8 |
           static_cast<unsigned char>(FoldAscii(second));
  }
  bool OpensPair(char first, char second) const {
    const size_t pair = PairOf(first, second);
    return (opening_pairs[pair / 64] >> (pair % 64)) & 1;
  }
  std::array<std::vector<std::string_view>, 256> opening;
  // One bit for each of the 65536 byte pairs, set when some word opens with that pair.
  std::array<uint64_t, 65536 / 64> opening_pairs{};
};

// Whether `bytes` holds one of the words, in one pass (a unit is read once, not once per word);
// with `text_only`, what stands inside tags is passed over (a Word page's style attributes).
bool HoldsAnyFolded(std::string_view bytes, const WordsByStart& words, bool text_only) {
  // Stopping one byte short keeps bytes[at + 1] in range. A word opening on the last byte could
  // not fit anyway.
  for (size_t at = 0; at + 1 < bytes.size(); ++at) {
    if (text_only && bytes[at] == '<') {
      const size_t gt = bytes.find('>', at);
      // A '<' with no closing '>' ends the search with no match, because the rest is inside a tag.
      if (gt == std::string_view::npos) return false;
      // Setting at to the '>' lets the loop's increment resume just after it.
      at = gt;
      continue;
    }
    // The pair bitset rejects most positions before any word list is walked.
    if (!words.OpensPair(bytes[at], bytes[at + 1])) continue;
    const auto start = static_cast<unsigned char>(FoldAscii(bytes[at]));
    for (std::string_view word : words.opening[start]) {
      // The length check comes first so substr never reads past the end of bytes.
      if (bytes.size() - at >= word.size() &&
          EqualsFoldingAscii(bytes.substr(at, word.size()), word)) {
        return true;
      }
    }
  }
  return false;
}

bool NamesFramePiece(std::string_view element) {
  if (element.empty() || element[0] != '<') return false;
  const size_t name_end = NameEnd(element, 1);
  // A picture that opens a run names itself, not the run ("embeddedVideoThumbnail").
  if (LookupTag(element.substr(1, name_end - 1)).props & kVoid) return false;
  const TagAttributes tag = ReadTagAttributes(element, name_end);
  return tag.end != std::string_view::npos && ReadHints(tag.klass, tag.id).frame_piece;
}

bool IsFramePiece(const UnitFacts& unit) {
  const std::string_view unit_bytes = unit.bytes;
  // Being named a frame piece, or sitting inside one, counts at any length. Only the word tests
  // below are limited by size.
  if (unit.in_frame_part || NamesFramePiece(unit_bytes)) return true;
  if (unit.text >= kFramePieceText) return false;
  const std::string_view head = VisibleEdgesOf(unit_bytes, 0, unit_bytes.size()).head;
  auto opens_with = [head](std::string_view opening) {
    return head.size() >= opening.size() &&
           EqualsFoldingAscii(head.substr(0, opening.size()), opening);
  };
  if (std::any_of(std::begin(kFramePieceOpenings), std::end(kFramePieceOpenings), opens_with)) {
    return true;
  }
  // The about opening counts only with a colon somewhere in the head.
  if (opens_with(kAboutOpening) && head.find(':') != std::string_view::npos) return true;
  static_assert(std::ranges::all_of(kFramePieceWords, [](auto word) { return word.size() >= 2; }));
  // Function-local static: the index is built once, on the first call.
  static const WordsByStart words(kFramePieceWords);
  return HoldsAnyFolded(unit_bytes, words, true);
}

bool IsPostHeader(const UnitFacts& unit) {
  // All four must hold: short, not ending as a sentence, and holding both a year and a clock time.
  return unit.text < kPostHeaderText && !EndsLikeSentence(unit.bytes, 0, unit.bytes.size()) &&
         HoldsYear(unit.bytes) && HoldsClockTime(unit.bytes);
}

// A copyright or licence trailer, a credit, a byline or a date line.
bool IsFrameLine(const UnitFacts& unit) {
  const bool sentence = EndsLikeSentence(unit.bytes, 0, unit.bytes.size());
  // Short text holding any note word is a frame line even if it ends as a sentence. The byline and
  // date tests below also need it not to.
  if (unit.text < kNoteLineText &&
      std::any_of(std::begin(kNoteWords), std::end(kNoteWords),
                  [&unit](std::string_view word) { return ContainsFolded(unit.bytes, word); })) {
    return true;
  }
  if (unit.text < kBylineText && !sentence &&
      AnyPrefix(VisibleEdgesOf(unit.bytes, 0, unit.bytes.size()).head, kBylineOpenings)) {
    return true;
  }
  return unit.text < kDateLineText && !sentence && HoldsYear(unit.bytes);
}

StayReason StaysAtEnd(const UnitFacts& unit, bool outermost) {
  // The order decides the reason: a short all-bold line is reported as a heading even when it is
  // also a note.
  if (IsBoldHeading(unit.text, unit.bold)) return StayReason::kHeading;
  if (!HoldsOthers(unit.kind) && IsOutlineHeading(unit)) return StayReason::kOutlineHeading;
  if (IsCaption(unit)) return StayReason::kCaption;
  if (IsNote(unit.bytes) || IsFrameLine(unit)) return StayReason::kNote;
  if (IsFramePiece(unit)) return StayReason::kFramePiece;
  // A weak outermost unit always stays. An inner one stays only if it also fails ReadsAsSentence,
  // so a long inner line ending like a sentence passes on to the next test.
  if (IsWeak(unit.text, unit.link, ProseCommas(unit)) && (outermost || !ReadsAsSentence(unit))) {
    return StayReason::kWeakAtEnd;
  }
  // A headline or subtitle reads as no sentence, commas or not.
  if (!HoldsOthers(unit.kind) && unit.text < kEndLineText &&
      !EndsLikeSentence(unit.bytes, 0, unit.bytes.size())) {
    return StayReason::kWeakAtEnd;
  }
  return StayReason::kMoves;
}

bool OpensAsProse(const UnitFacts& unit) {
  return unit.text >= kOpeningSentenceText && ReadsAsSentence(unit);
}

StayReason StaysBetween(const UnitFacts& unit) {
  // The frame-piece test comes before the container test, so a list or table named a frame piece
  // stays even when it is not link-heavy.
  if (IsFramePiece(unit)) return StayReason::kFramePiece;
  if (HoldsOthers(unit.kind)) {
    return MostlyLinks(unit.text, unit.link) ? StayReason::kLinkHeavy : StayReason::kMoves;
  }
  if (IsBoldHeading(unit.text, unit.bold)) return StayReason::kHeading;
  if (IsOutlineHeading(unit)) return StayReason::kOutlineHeading;
  if (IsCaption(unit)) return StayReason::kCaption;
  const bool paragraph = unit.kind == UnitKind::kParagraph;
  const uint64_t commas = ProseCommas(unit);
  // A <p> is measured against the label threshold and any other kind against the weak threshold.
  const bool short_or_links =
      paragraph ? IsLabel(unit.text, unit.link, commas) : IsWeak(unit.text, unit.link, commas);
  const bool link_list = MostlyLinks(unit.text, unit.link) && !IsLinkedSentence(unit);
  // A short or link-heavy unit still moves when it is long enough, is not a link list and ends as
  // a sentence, such as a line of dialogue.
  if (short_or_links && (unit.text < kParagraphText || link_list ||
                         !EndsLikeSentence(unit.bytes, 0, unit.bytes.size()))) {
    return paragraph ? StayReason::kLabel : StayReason::kWeakLine;
  }
  return StayReason::kMoves;
}

bool IsOutlineHeading(const UnitFacts& unit) {
  if (unit.text == 0 || unit.text >= kOutlineHeadingText) return false;
  std::string_view head = VisibleEdgesOf(unit.bytes, 0, unit.bytes.size()).head;
  // After an ordinal mark, a number and then a chapter word must follow, as in "第二章".
  if (StripPrefix(head, kOutlineOrdinal)) {
    return StripOutlineNumber(head) && AnyPrefix(head, kOutlineChapterWords);
  }
  const bool bracketed = StripPrefix(head, kOutlineOpenBrackets);
  if (!StripOutlineNumber(head)) return false;
  // Text that opened with a bracket needs the closing bracket right after the number.
  if (bracketed) return AnyPrefix(head, kOutlineCloseBrackets);
  if (AnyPrefix(head, kOutlineNumberEnds)) return true;
  // "1. " or "IV) " but not "1.5 million" or "I.B.M.": a space or a non-ASCII byte follows.
  if (!StripPrefix(head, kOutlineAsciiNumberEnds)) return false;
  // Nothing at all after "1." also counts, so a bare number line is a heading.
  return head.empty() || IsAsciiSpace(head[0]) || static_cast<unsigned char>(head[0]) >= 0x80;
}

bool StaysAnywhere(const UnitFacts& unit) {
  // Stays only when weak and either shorter than a paragraph or not ending as a sentence.
  return IsWeak(unit.text, unit.link, ProseCommas(unit)) &&
         (unit.text < kParagraphText || !EndsLikeSentence(unit.bytes, 0, unit.bytes.size()));
}
