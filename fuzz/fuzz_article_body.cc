// Feeds any bytes to the article-aware shuffle: the first eight pick the seed, the rest is the
// page. Checks that the units lie in order inside the page, each wholly inside another or apart
// from it, that each unit trades places only within its group and the units of a group lie
// directly inside the same unit (or none), that the result is the page with the units placed as
// DrawPlaces says, nested ones filled the same way (so every other byte stays), that the stats
// agree, that the same seed gives the same bytes, that on valid UTF-8 no unit begins or ends
// inside a character, and that an explained plan has the same units, none of them among the
// pieces it says stay.
#include <cstdint>
#include <string>
#include <vector>

#include "common/article_body.h"
#include "common/encoding.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NumberAndArticle<uint64_t> input = SplitInput<uint64_t>(data, size);
  const uint64_t seed = input.number;
  const std::string_view page = input.article;
  const ArticlePlan plan = PlanArticle(page);
  const bool utf8 = !FindEncodingFault(page, Encoding::kUtf8, false);
  // enclosing[k]: the innermost unit around unit k, SIZE_MAX for none; found with a stack.
  std::vector<size_t> enclosing(plan.units.size(), SIZE_MAX);
  std::vector<size_t> open;
  size_t previous_begin = 0;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    const ArticleUnit& unit = plan.units[k];
    while (!open.empty() && plan.units[open.back()].end <= unit.begin) open.pop_back();
    Check(previous_begin <= unit.begin && unit.begin < unit.end && unit.end <= page.size(),
          "units lie in order");
    Check(open.empty() || unit.end <= plan.units[open.back()].end,
          "units lie inside one another or apart");
    Check(!plan.body.found || (plan.body.begin <= unit.begin && unit.end <= plan.body.end),
          "units lie inside the body");
    if (!open.empty()) enclosing[k] = open.back();
    open.push_back(k);
    previous_begin = unit.begin;
    if (utf8) {
      auto starts_character = [&page](size_t at) {
        return at == page.size() || (static_cast<unsigned char>(page[at]) & 0xC0) != 0x80;
      };
      Check(starts_character(unit.begin) && starts_character(unit.end),
            "a unit never splits a character");
    }
  }
  const std::vector<size_t> places = DrawPlaces(plan, seed);
  size_t moved = 0;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    Check(plan.units[k].group == plan.units[places[k]].group,
          "units trade places within their group");
    Check(enclosing[k] == enclosing[places[k]], "units trade places inside the same unit");
    moved += places[k] != k;
  }
  // The bytes [begin, end) with each unit directly inside `holder` replaced by the unit drawn for
  // its place, filled alike.
  std::vector<std::vector<size_t>> inside(plan.units.size() + 1);
  for (size_t k = 0; k < plan.units.size(); ++k) {
    inside[enclosing[k] == SIZE_MAX ? plan.units.size() : enclosing[k]].push_back(k);
  }
  auto fill = [&](auto& self, size_t holder, size_t begin, size_t end) -> std::string {
    std::string filled;
    size_t copied = begin;
    for (size_t k : inside[holder]) {
      const ArticleUnit& slot = plan.units[k];
      const ArticleUnit& unit = plan.units[places[k]];
      filled.append(page.substr(copied, slot.begin - copied));
      filled += self(self, places[k], unit.begin, unit.end);
      copied = slot.end;
    }
    return filled.append(page.substr(copied, end - copied));
  };
  const std::string expected = fill(fill, plan.units.size(), 0, page.size());
  ShuffleStats stats;
  const std::string result = ShuffleArticleBody(page, seed, &stats);
  Check(result == expected, "only the units move, as drawn");
  Check(stats.paragraphs_found == plan.units.size() && stats.paragraphs_moved == moved,
        "the stats tell what moved");
  Check(ShuffleArticleBody(page, seed) == result, "the same seed gives the same bytes");
  const ArticlePlan explained = PlanArticle(page, true);
  Check(explained.units.size() == plan.units.size(), "explaining finds the same units");
  for (size_t k = 0; k < plan.units.size() && k < explained.units.size(); ++k) {
    Check(explained.units[k].begin == plan.units[k].begin &&
              explained.units[k].end == plan.units[k].end &&
              explained.units[k].group == plan.units[k].group,
          "explaining plans the same units");
  }
  for (const StayedUnit& stayed : explained.stayed) {
    Check(stayed.reason != StayReason::kMoves, "a piece that stays says why");
    for (const ArticleUnit& unit : plan.units) {
      Check(stayed.begin != unit.begin || stayed.end != unit.end, "a piece that stays is no unit");
    }
  }
  return 0;
}
