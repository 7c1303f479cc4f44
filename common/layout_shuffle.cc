#include "common/layout_shuffle.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/html/tags.h"
#include "common/html/tokenizer.h"
#include "common/huge_pages.h"
#include "text/ascii.h"

namespace {

constexpr size_t kNone = SIZE_MAX;
// Real pages nest a few dozen elements deep; a deeper one is hostile or broken, and the scan stops
// there so its memory stays small whatever the input.
constexpr size_t kMaxDepth = 1024;
// A closing tag closes the innermost open element of its name among this many, with the ones above
// it left unclosed; one that matches none of them is ignored. Bounded so that stray closing tags
// under deep nesting cost constant time each.
constexpr size_t kCloseReach = 16;

struct OpenElement {
  std::string_view name;
  size_t begin;          // offset of its '<'
  size_t group;          // the group of its child slots, given when the first one is found
  bool is_paragraph;     // a <p> or <div>
  bool holds_paragraph;  // some <p> or <div> inside it
  bool clean;            // every element inside it was closed by its own closing tag
};

// Finds the slots in one pass and hands each to `emit(begin, end, group)` in text order.
template <typename Emit>
class SlotScanner {
 public:
  SlotScanner(std::string_view text, Emit& emit) : text_(text), emit_(emit) {
    open_.reserve(kMaxDepth + 2);
    open_.push_back({{}, 0, kNone, false, false, true});  // the article itself
  }

  void Scan() {
    Tokenizer tokenizer(text_);
    for (;;) {
      const Token token = tokenizer.NextToken();
      switch (token.kind) {
        case TokenKind::kStartTag:
          if (!StartTag(token, tokenizer)) return;
          break;
        case TokenKind::kEndTag:
          EndTag(token);
          break;
        case TokenKind::kIncomplete:
        case TokenKind::kEnd:
          return;
        default:
          break;  // text, comments, and raw text with its end tag, skipped whole
      }
    }
  }

 private:
  // Reads a start tag; returns false where the scan ends.
  bool StartTag(const Token& token, Tokenizer& tokenizer) {
    const TagInfo info = LookupTag(token.name);
    if (info.props & kPlaintext) return false;
    if (info.props & kRawText) {
      tokenizer.EnterRawText(token.name, (info.props & kScript) ? TokenizerState::kScriptData
                                                                : TokenizerState::kRawText);
      return true;
    }
    if ((info.props & kVoid) || token.self_closing) return true;
    if (open_.size() > kMaxDepth) return false;
    open_.push_back(
        {token.name, token.begin, kNone, info.id == kP || info.id == kDiv, false, true});
    return true;
  }

  void EndTag(const Token& token) {
    const std::string_view name = token.name;
    const size_t end = token.end;
    size_t match = kNone;
    for (size_t i = open_.size() - 1; i >= 1 && open_.size() - i <= kCloseReach; --i) {
      if (EqualsFoldingAscii(open_[i].name, name)) {
        match = i;
        break;
      }
    }
    if (match == kNone) {
      open_.back().clean = false;  // a stray closing tag: whatever holds it must not move
      return;
    }
    while (open_.size() - 1 > match) Close(false, kNone);
    Close(true, end);
  }

  // Pops the innermost open element, `closed` by its own tag ending at `end` or left unclosed.
  void Close(bool closed, size_t end) {
    const OpenElement& element = open_.back();
    OpenElement& parent = open_[open_.size() - 2];
    if (closed && element.is_paragraph && element.clean && !element.holds_paragraph) {
      if (parent.group == kNone) parent.group = next_group_++;
      emit_(element.begin, end, parent.group);
    }
    parent.holds_paragraph |= element.is_paragraph || element.holds_paragraph;
    parent.clean &= closed && element.clean;
    open_.pop_back();
  }

  std::string_view text_;
  std::vector<OpenElement> open_;
  Emit& emit_;
  size_t next_group_ = 0;
};

uint32_t RotateRight(uint32_t value, unsigned by) {
  return value >> by | value << (-by & 31);
}

}  // namespace

std::vector<ParagraphSlot> FindParagraphSlots(std::string_view article) {
  std::vector<ParagraphSlot> slots;
  auto emit = [&slots](size_t begin, size_t end, size_t group) {
    slots.push_back({begin, end, group});
  };
  SlotScanner(article, emit).Scan();
  return slots;
}

Pcg32 SeedPcg32(uint64_t initial_state, uint64_t stream) {
  Pcg32 generator{0, stream << 1 | 1};
  NextPcg32(generator);
  generator.state += initial_state;
  NextPcg32(generator);
  return generator;
}

uint32_t NextPcg32(Pcg32& generator) {
  const uint64_t old = generator.state;
  generator.state = old * 6364136223846793005ULL + generator.increment;
  return RotateRight(static_cast<uint32_t>(((old >> 18) ^ old) >> 27),
                     static_cast<unsigned>(old >> 59));
}

uint64_t DrawBelow(Pcg32& generator, uint64_t bound) {
  // x * bound / 2^k maps k random bits onto [0, bound); the low half of the product tells when x
  // falls in the 2^k mod bound values that would favour some results, and those are drawn again.
  if (bound <= UINT32_MAX) {
    const uint32_t range = static_cast<uint32_t>(bound);
    uint64_t product = uint64_t{NextPcg32(generator)} * range;
    if (static_cast<uint32_t>(product) < range) {
      const uint32_t threshold = static_cast<uint32_t>(-range) % range;
      while (static_cast<uint32_t>(product) < threshold) {
        product = uint64_t{NextPcg32(generator)} * range;
      }
    }
    return product >> 32;
  }
  auto next64 = [&generator] {
    const uint64_t high = NextPcg32(generator);
    return high << 32 | NextPcg32(generator);
  };
  unsigned __int128 product = static_cast<unsigned __int128>(next64()) * bound;
  if (static_cast<uint64_t>(product) < bound) {
    const uint64_t threshold = -bound % bound;
    while (static_cast<uint64_t>(product) < threshold) {
      product = static_cast<unsigned __int128>(next64()) * bound;
    }
  }
  return static_cast<uint64_t>(product >> 64);
}

namespace {

// How far ahead the shuffle prefetches the random places it is about to read.
constexpr size_t kAhead = 16;

// The shuffle with offsets of type Offset, wide enough for the article: 32 bits keep the slot
// tables small (20 bytes a slot) on anything below 4 GiB.
template <typename Offset>
std::string ShuffleSlots(std::string_view article, uint64_t seed, ShuffleStats* stats) {
  struct Slot {
    Offset begin, end, group;
  };
  struct Span {
    Offset begin, end;
  };
  std::vector<Slot> slots;
  size_t groups = 0;
  auto emit = [&](size_t begin, size_t end, size_t group) {
    slots.push_back(
        {static_cast<Offset>(begin), static_cast<Offset>(end), static_cast<Offset>(group)});
    groups = std::max(groups, group + 1);
  };
  SlotScanner(article, emit).Scan();

  // The paragraphs sorted by group (a counting sort), each group's run shuffled in place
  // (Fisher-Yates); then slot k of group g receives the next paragraph of g's run.
  std::vector<Offset> next_of_group(groups + 1, 0);
  for (const Slot& slot : slots) ++next_of_group[slot.group + 1];
  for (size_t g = 1; g <= groups; ++g) next_of_group[g] += next_of_group[g - 1];
  std::vector<Span> paragraphs(slots.size());
  {
    std::vector<Offset> fill(next_of_group.begin(), next_of_group.end() - 1);
    for (const Slot& slot : slots) paragraphs[fill[slot.group]++] = {slot.begin, slot.end};
  }
  // Each swap touches a random entry; drawing kAhead swaps early and prefetching their entries
  // overlaps those cache misses. The draws come in the same order either way.
  Pcg32 generator = SeedPcg32(seed, kLayoutShuffleStream);
  for (size_t g = 0; g < groups; ++g) {
    Span* const run = paragraphs.data() + next_of_group[g];
    const size_t count = next_of_group[g + 1] - next_of_group[g];
    size_t drawn[kAhead];
    auto draw = [&](size_t i) {  // the draw for the swap at position i - 1
      drawn[i % kAhead] = DrawBelow(generator, i);
      __builtin_prefetch(run + drawn[i % kAhead], 1);
    };
    for (size_t i = count; i > 1 && i + kAhead > count; --i) draw(i);
    for (size_t i = count; i > 1; --i) {
      std::swap(run[i - 1], run[drawn[i % kAhead]]);
      if (i > kAhead + 1) draw(i - kAhead);
    }
  }

  std::string result;
  result.reserve(article.size());
  AdviseHugePages(result.data(), article.size());
  result.resize(article.size());
  char* out = result.data();
  auto copy = [&out, &article](size_t begin, size_t end) {
    memcpy(out, article.data() + begin, end - begin);
    out += end - begin;
  };
  size_t copied = 0;
  size_t moved = 0;
  for (const Slot& slot : slots) {
    const size_t next = next_of_group[slot.group]++;
    if (next + kAhead < paragraphs.size()) {
      __builtin_prefetch(article.data() + paragraphs[next + kAhead].begin);
    }
    const Span& paragraph = paragraphs[next];
    moved += paragraph.begin != slot.begin;
    copy(copied, slot.begin);
    copy(paragraph.begin, paragraph.end);
    copied = slot.end;
  }
  copy(copied, article.size());
  if (stats) *stats = {slots.size(), moved};
  return result;
}

}  // namespace

std::string ShuffleKeepingLayout(std::string_view article, uint64_t seed, ShuffleStats* stats) {
  return article.size() <= UINT32_MAX ? ShuffleSlots<uint32_t>(article, seed, stats)
                                      : ShuffleSlots<uint64_t>(article, seed, stats);
}

uint64_t SeedFromSystem() {
  uint64_t seed = 0;
  size_t got = 0;
  while (got < sizeof seed) {
    const ssize_t n = getrandom(reinterpret_cast<char*>(&seed) + got, sizeof seed - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No getrandom (a kernel before 3.17): the clock and process id, mixed, still differ
      // from run to run.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      Pcg32 mix = SeedPcg32(
          static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec),
          static_cast<uint64_t>(getpid()));
      return uint64_t{NextPcg32(mix)} << 32 | NextPcg32(mix);
    }
  }
  return seed;
}
