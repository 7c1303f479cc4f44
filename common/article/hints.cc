#include "common/article/hints.h"

#include <cstdint>
#include <span>
#include <vector>

#include "common/article/rules.h"
#include "text/ascii.h"

namespace {

// The class/id words reader modes weigh, by what they say of a part.
enum HintWords : uint8_t {
  kNegativeWords = 1u << 0,      // weighs against it
  kPositiveWords = 1u << 1,      // weighs for it
  kUnlikelyWords = 1u << 2,      // never the article...
  kMaybeArticleWords = 1u << 3,  // ...unless the class or id also says this
  kWeakUnlikelyWords = 1u << 4,  // never the article, unless it holds most of the page's prose
  kSharedWords = 1u << 5,        // "shared": an adjective, not a sharing part
  kFramePieceNames = 1u << 6,    // a caption, credit, author box, prompt... wherever it stands
  kShareNames = 1u << 7,         // "share": such a piece, unless only inside "shared"
};

struct HintWordList {
  HintWords kind;
  std::span<const std::string_view> words;
};
constexpr HintWordList kHintWords[] = {
    {kNegativeWords, kNegativeHints},         {kPositiveWords, kPositiveHints},
    {kUnlikelyWords, kUnlikelyHints},         {kMaybeArticleWords, kMaybeArticleHints},
    {kWeakUnlikelyWords, kWeakUnlikelyHints}, {kSharedWords, kSharedHints},
    {kFramePieceNames, kFramePieceHints},     {kShareNames, kShareHints}};

// An Aho-Corasick automaton over the hint words, ASCII letters folded: one pass over a class or
// id tells which kinds of word it holds, however many words there are.
class HintMatcher {
 public:
  HintMatcher() {
    for (const auto& [kind, words] : kHintWords) {
      for (std::string_view word : words) {
        for (char c : word) {
          uint8_t& klass = byte_class_[static_cast<unsigned char>(c)];
          if (klass == 0) klass = ++classes_;
        }
      }
    }
    for (char c = 'a'; c <= 'z'; ++c) {
      byte_class_[static_cast<unsigned char>(c - 'a' + 'A')] =
          byte_class_[static_cast<unsigned char>(c)];
    }
    ++classes_;  // class 0: a byte in no word
    AddState();
    for (const auto& [kind, words] : kHintWords) {
      for (std::string_view word : words) {
        size_t state = 0;
        for (char c : word) {
          const size_t klass = byte_class_[static_cast<unsigned char>(c)];
          if (next_[state * classes_ + klass] == 0) {
            const uint16_t added = AddState();
            next_[state * classes_ + klass] = added;
          }
          state = next_[state * classes_ + klass];
        }
        found_[state] |= kind;
      }
    }
    // Breadth first, each state takes the words of its longest proper suffix that is a state,
    // and its missing moves from there.
    std::vector<uint16_t> fallback(found_.size(), 0);
    std::vector<uint16_t> queue;
    for (size_t klass = 0; klass < classes_; ++klass) {
      if (next_[klass] != 0) queue.push_back(next_[klass]);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint16_t state = queue[head];
      found_[state] |= found_[fallback[state]];
      for (size_t klass = 0; klass < classes_; ++klass) {
        uint16_t& move = next_[state * classes_ + klass];
        const uint16_t fallback_move = next_[fallback[state] * classes_ + klass];
        if (move == 0) {
          move = fallback_move;
        } else {
          fallback[move] = fallback_move;
          queue.push_back(move);
        }
      }
    }
  }

  // The kinds of hint word that `value` holds, as a set of HintWords.
  uint8_t Find(std::string_view value) const {
    uint8_t kinds = 0;
    size_t state = 0;
    for (char c : value) {
      state = next_[state * classes_ + byte_class_[static_cast<unsigned char>(c)]];
      kinds |= found_[state];
    }
    return kinds;
  }

 private:
  uint16_t AddState() {
    next_.resize(next_.size() + classes_, 0);
    found_.push_back(0);
    return static_cast<uint16_t>(found_.size() - 1);
  }

  uint8_t byte_class_[256] = {};
  size_t classes_ = 0;
  std::vector<uint16_t> next_;  // state * classes_ + class: the next state
  std::vector<uint8_t> found_;  // per state: the kinds of word ending there
};

}  // namespace

Hints ReadHints(std::string_view klass, std::string_view id) {
  static const HintMatcher matcher;
  const uint8_t klass_words = matcher.Find(klass);
  const uint8_t id_words = matcher.Find(id);
  Hints hints;
  for (const uint8_t words : {klass_words, id_words}) {
    if (words & kNegativeWords) hints.weight -= kHintWeight;
    if (words & kPositiveWords) hints.weight += kHintWeight;
  }
  const uint8_t words = klass_words | id_words;
  const bool maybe_article = words & kMaybeArticleWords;
  hints.weakly =
      (words & kWeakUnlikelyWords) && !(words & (kUnlikelyWords | kSharedWords)) && !maybe_article;
  hints.unlikely = ((words & kUnlikelyWords) && !maybe_article) || hints.weakly;
  for (const uint8_t words : {klass_words, id_words}) {
    hints.frame_piece |=
        (words & kFramePieceNames) || ((words & kShareNames) && !(words & kSharedWords));
  }
  return hints;
}

int TagWeight(TagId id, std::string_view name) {
  switch (id) {
    case kDiv:
      return kDivWeight;
    case kPre:
    case kTd:
    case kBlockquote:
      return kProseBoxWeight;
    case kUl:
    case kOl:
    case kLi:
    case kDd:
    case kDt:
      return kListWeight;
    case kHeading:
    case kTh:
      return kHeadingWeight;
    default:
      return EqualsFoldingAscii(name, "form") || EqualsFoldingAscii(name, "address") ? kListWeight
                                                                                     : 0;
  }
}
