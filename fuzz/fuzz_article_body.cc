// Feeds any bytes to the article-aware shuffle: the first eight pick the seed, the rest is the
// page. Checks that the units lie in order inside the page and never overlap, that each unit
// trades places only within its group, that the result is the page with the units placed as
// DrawPlaces says (so every other byte stays), that the stats agree, that the same seed gives the
// same bytes, and that on valid UTF-8 no unit begins or ends inside a character.
#include <cstdint>
#include <string>

#include "common/article_body.h"
#include "common/encoding.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NumberAndArticle<uint64_t> input = SplitInput<uint64_t>(data, size);
  const uint64_t seed = input.number;
  const std::string_view page = input.article;
  const ArticlePlan plan = PlanArticle(page);
  const bool utf8 = !FindEncodingFault(page, Encoding::kUtf8, false);
  size_t previous_end = 0;
  for (const ArticleUnit& unit : plan.units) {
    Check(previous_end <= unit.begin && unit.begin < unit.end && unit.end <= page.size(),
          "units lie in order and apart");
    Check(!plan.body.found || (plan.body.begin <= unit.begin && unit.end <= plan.body.end),
          "units lie inside the body");
    previous_end = unit.end;
    if (utf8) {
      auto starts_character = [&page](size_t at) {
        return at == page.size() || (static_cast<unsigned char>(page[at]) & 0xC0) != 0x80;
      };
      Check(starts_character(unit.begin) && starts_character(unit.end),
            "a unit never splits a character");
    }
  }
  const std::vector<size_t> places = DrawPlaces(plan, seed);
  std::string expected;
  size_t copied = 0;
  size_t moved = 0;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    const ArticleUnit& slot = plan.units[k];
    const ArticleUnit& unit = plan.units[places[k]];
    Check(slot.group == unit.group, "units trade places within their group");
    moved += places[k] != k;
    expected.append(page.substr(copied, slot.begin - copied));
    expected.append(page.substr(unit.begin, unit.end - unit.begin));
    copied = slot.end;
  }
  expected.append(page.substr(copied));
  ShuffleStats stats;
  const std::string result = ShuffleArticleBody(page, seed, &stats);
  Check(result == expected, "only the units move, as drawn");
  Check(stats.paragraphs_found == plan.units.size() && stats.paragraphs_moved == moved,
        "the stats tell what moved");
  Check(ShuffleArticleBody(page, seed) == result, "the same seed gives the same bytes");
  return 0;
}
