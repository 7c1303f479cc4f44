// The article-aware shuffle: finds a page's article body as reader modes do, and moves only the
// paragraphs inside it; every other byte stays where it is. The page is read in one pass as an
// HTML5 parser reads it (common/html/), the body scored and chosen (common/article/body_score.h),
// and the units inside it picked by the rules in common/article/ (docs/reading-pages.md tells
// them in prose). Where the parser would rebuild what the bytes say, nothing moves from there on.
//
// The scan acts only on bytes below 0x40 and ASCII letters after them, never a trail byte of
// GBK, GB18030, Big5 or UTF-8, so a unit never splits a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/article/plan.h"
#include "common/article/unit_rules.h"
#include "common/layout_shuffle.h"

// The article body found: bytes [begin, end) of the element, its tag and class/id as written.
struct ArticleBody {
  bool found = false;
  size_t begin = 0;
  size_t end = 0;
  std::string tag;
  std::string hints;
  double score = 0;
  size_t siblings = 0;  // parts beside it taken in as well; [begin, end) then spans them all
};

struct ArticlePlan {
  ArticleBody body;
  // Where the parser starts rebuilding what the bytes say (a formatting element left open, say):
  // no unit reaches past it. SIZE_MAX when it never does.
  size_t frozen_from = SIZE_MAX;
  // In text order (by begin); two units lie apart or one wholly inside the other (an item inside
  // its list), and the units of a group lie directly inside the same unit, or inside none.
  std::vector<ArticleUnit> units;
  // When explained: every piece of the body that stays, with the reason, in text order...
  std::vector<StayedUnit> stayed;
  // ...and the elements that scored best after the body, best first.
  std::vector<ArticleBody> runners_up;
};

// The body of `article` and the units inside it. One pass, linear in the article; nesting
// deeper than 1024 elements ends the scan (later bytes stay in place). `explain` fills `stayed`
// and `runners_up` as well; the units are the same either way.
ArticlePlan PlanArticle(std::string_view article, bool explain = false);

// For each unit of `plan`, the unit whose bytes take its place: a uniform permutation within
// each group (Fisher-Yates on PCG32 seeded with (seed, kLayoutShuffleStream)).
std::vector<size_t> DrawPlaces(const ArticlePlan& plan, uint64_t seed);

// The article with the body's units permuted as DrawPlaces says, a unit inside another carried
// along and placed within it; every other byte in place.
// `stats`, when given, hears how many units were found and how many stand in another's place.
std::string ShuffleArticleBody(std::string_view article, uint64_t seed,
                               ShuffleStats* stats = nullptr);

// A report for a person: the body found and the runners-up, every unit's bytes, kind and new
// place, and every piece that stays with the reason, as lines.
std::string ExplainArticle(std::string_view article, uint64_t seed);
