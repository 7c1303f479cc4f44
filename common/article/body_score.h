// Finding the article's body among the elements that scored, as reader modes do: each paragraph
// scores for its holder and a few ancestors; an element's own score adds its class/id hints and
// its tag and is scaled down by its share of link text; the top scorer gives way to an ancestor
// that scores higher, and parts beside it that score well, or shaped alike, join it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "common/article/page_scan.h"

// Which paragraphs count. The first pass leaves out those inside parts flagged unlikely; a body
// of little prose, or one whose prose lies mostly in a part flagged by a weak word alone, is
// sought again in a retry pass that counts every part.
enum class ScorePass { kLikelyParts, kEveryPart };

// What one paragraph of this much text, with this many commas, scores for its holder.
double ParagraphScore(uint64_t text, uint64_t commas);

// An element's score as a body; a very low number when no paragraph of its own counted.
double FinalScore(const Candidate& candidate, ScorePass pass);

struct BodyChoice {
  const Candidate* body = nullptr;  // nullptr: no element scored
  ScorePass pass = ScorePass::kLikelyParts;
  double score = 0;
  size_t begin = 0;  // the body's bytes, with the parts that joined it
  size_t end = 0;
  size_t siblings = 0;  // parts that joined it
  // Where its units may lie: the content of the body and of each part that joined it.
  std::vector<std::pair<size_t, size_t>> ranges;
};

// A part whose text lies mostly in form controls (a search bar, a sign-in box, a dialog) is
// neither the body nor a part that joins it, while anything else scored.
BodyChoice ChooseBody(std::string_view page, const PageScan& scan);

// The elements that scored best after the body and outside it, best first, at most `count`.
std::vector<const Candidate*> RunnersUp(const PageScan& scan, const BodyChoice& choice,
                                        size_t count);
