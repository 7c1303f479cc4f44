/*
 * Picks a page's article body and shuffles the units inside it. PlanArticle scans the page once,
 * chooses the body, and lists the movable units in text order with their groups. DrawPlaces turns
 * that plan and a seed into a permutation within each group. AppendFilled rebuilds the text from
 * the plan and places, copying every byte between units and filling each slot recursively.
 * ShuffleArticleBody and ExplainArticle both run plan, then draw, on the same const ArticlePlan:
 * one returns the new text, the other a report.
 */
#include "common/article_body.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/article/body_score.h"
#include "common/article/page_scan.h"
#include "common/article/plan.h"
#include "common/huge_pages.h"
#include "text/ascii.h"

namespace {

// The body as the plan reports it: its bytes, tag, class#id and score.
ArticleBody BodyOf(const Candidate& candidate, size_t begin, size_t end, double score,
                   size_t siblings) {
  // Hints read "class#id", such as "content#main"; the "#id" part is added only for a non-empty
  // id.
  std::string hints = std::string(candidate.klass);
  if (!candidate.id.empty()) hints += "#" + std::string(candidate.id);
  return {true, begin, end, std::string(candidate.name), hints, score, siblings};
}

// How many runners-up an explanation names.
constexpr size_t kRunnersUpShown = 3;

}  // namespace

ArticlePlan PlanArticle(std::string_view article, bool explain) {
  ArticlePlan plan;
  PageScan scan = ScanPage(article, explain);
  const BodyChoice choice = ChooseBody(article, scan);
  // With no body the plan keeps no units, so the shuffle copies the article unchanged.
  if (!choice.body) return plan;
  plan.body = BodyOf(*choice.body, choice.begin, choice.end, choice.score, choice.siblings);
  plan.frozen_from = scan.frozen_from;
  if (explain) {
    // Runners-up are rescored with FinalScore under the pass that chose the body, and carry no
    // siblings.
    for (const Candidate* runner : RunnersUp(scan, choice, kRunnersUpShown)) {
      plan.runners_up.push_back(
          BodyOf(*runner, runner->begin, runner->end, FinalScore(*runner, choice.pass), 0));
    }
  }
  PlannedUnits planned = PlanUnits(article, scan, choice, explain);
  plan.units = std::move(planned.units);
  plan.stayed = std::move(planned.stayed);
  return plan;
}

std::vector<size_t> DrawPlaces(const ArticlePlan& plan, uint64_t seed) {
  const size_t count = plan.units.size();
  std::vector<size_t> places(count);
  size_t groups = 0;
  // Group numbers index `members` directly, so it needs max(group)+1 entries; an empty plan gives
  // none.
  for (const ArticleUnit& unit : plan.units) groups = std::max(groups, unit.group + 1);
  std::vector<std::vector<size_t>> members(groups);
  // Each group lists its unit indices in text order, since k ascends.
  for (size_t k = 0; k < count; ++k) members[plan.units[k].group].push_back(k);
  // One generator serves every group in group order, so a seed always yields the same places.
  Pcg32 generator = SeedPcg32(seed, kLayoutShuffleStream);
  for (const std::vector<size_t>& slots : members) {
    std::vector<size_t> order = slots;
    // Fisher-Yates from the back: slot i-1 swaps with a draw from [0, i), so every order is
    // equally likely.
    for (size_t i = order.size(); i > 1; --i) {
      std::swap(order[i - 1], order[DrawBelow(generator, i)]);
    }
    // places[slot] names the unit filling that slot. For slots {1,4,5} drawn as {5,1,4}:
    // places[1]=5, places[4]=1, places[5]=4.
    for (size_t i = 0; i < slots.size(); ++i) places[slots[i]] = order[i];
  }
  return places;
}

namespace {

// Appends bytes [begin, end) of the article with every unit from `next` on that lies inside them
// replaced by the unit drawn for its place, itself so filled; returns the first unit past them.
size_t AppendFilled(std::string_view article, const ArticlePlan& plan,
                    const std::vector<size_t>& places, size_t begin, size_t end, size_t next,
                    std::string& result) {
  size_t copied = begin;
  // Units are sorted by begin, so the first one starting at or past `end` ends this level.
  while (next < plan.units.size() && plan.units[next].begin < end) {
    const ArticleUnit& slot = plan.units[next];
    const ArticleUnit& unit = plan.units[places[next]];
    result.append(article.substr(copied, slot.begin - copied));
    // The units inside the one placed here follow it in text order.
    const size_t inner = places[next] + 1;
    AppendFilled(article, plan, places, unit.begin, unit.end, inner, result);
    copied = slot.end;
    ++next;
    while (next < plan.units.size() && plan.units[next].begin < slot.end) ++next;
  }
  // Copies the tail after the last slot; with no units this is the whole range.
  result.append(article.substr(copied, end - copied));
  return next;
}

}  // namespace

std::string ShuffleArticleBody(std::string_view article, uint64_t seed, ShuffleStats* stats) {
  const ArticlePlan plan = PlanArticle(article);
  const std::vector<size_t> places = DrawPlaces(plan, seed);
  std::string result;
  result.reserve(article.size());
  AdviseHugePages(result.data(), article.size());
  AppendFilled(article, plan, places, 0, article.size(), 0, result);
  size_t moved = 0;
  // A unit counts as moved when its slot holds some other unit.
  for (size_t k = 0; k < plan.units.size(); ++k) moved += places[k] != k;
  if (stats) *stats = {plan.units.size(), moved};
  return result;
}

namespace {

// The first bytes of [begin, end), white space as spaces, never cut inside a UTF-8 character.
std::string Preview(std::string_view article, size_t begin, size_t end) {
  std::string preview;
  // Stops at 40 bytes, one output byte per input byte.
  for (size_t i = begin; i < end && preview.size() < 40; ++i) {
    const char c = article[i];
    preview += IsAsciiSpace(c) ? ' ' : c;
  }
  // Drops trailing continuation bytes (0x80-0xBF), and then a lead byte, so the last multi-byte
  // character is removed, whole or cut.
  while (!preview.empty() && static_cast<unsigned char>(preview.back()) >= 0x80 &&
         static_cast<unsigned char>(preview.back()) < 0xC0) {
    preview.pop_back();
  }
  if (!preview.empty() && static_cast<unsigned char>(preview.back()) >= 0xC0) preview.pop_back();
  return preview;
}

// "<div> class#id bytes 10-200, score 12": an element that scored, as a report names it.
std::string Described(const ArticleBody& body) {
  std::string line = "<" + body.tag + ">";
  if (!body.hints.empty()) line += " " + body.hints;
  line += " bytes " + std::to_string(body.begin) + "-" + std::to_string(body.end) +
          (body.score < 0 ? ", no paragraph scored"
                          : ", score " + std::to_string(std::lround(body.score)));
  return line;
}

}  // namespace

std::string ExplainArticle(std::string_view article, uint64_t seed) {
  const ArticlePlan plan = PlanArticle(article, true);
  if (!plan.body.found) return "body: none found; nothing moves\n";
  std::string report =
      "body: " + Described(plan.body) +
      (plan.body.siblings ? ", with " + std::to_string(plan.body.siblings) + " sibling parts"
                          : "") +
      "\n";
  for (const ArticleBody& runner : plan.runners_up) {
    report += "runner-up: " + Described(runner) + "\n";
  }
  if (plan.frozen_from != SIZE_MAX) {
    report += "nothing moves past byte " + std::to_string(plan.frozen_from) +
              ": from there the parser rebuilds what the bytes say\n";
  }
  report += "units: " + std::to_string(plan.units.size()) + "\n";
  const std::vector<size_t> places = DrawPlaces(plan, seed);
  std::vector<size_t> place_of(places.size());
  // Inverts places: place_of[u] is the slot that unit u fills. For places {2,0,1}, place_of is
  // {1,2,0}, so unit 1 is reported as going to place 3.
  for (size_t k = 0; k < places.size(); ++k) place_of[places[k]] = k;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    const ArticleUnit& unit = plan.units[k];
    // Unit numbers, groups and places are printed counting from 1.
    report += std::to_string(k + 1) + ": bytes " + std::to_string(unit.begin) + "-" +
              std::to_string(unit.end) + ", " + UnitKindName(unit.kind) + ", group " +
              std::to_string(unit.group + 1) + ", goes to place " +
              std::to_string(place_of[k] + 1) + ": " + Preview(article, unit.begin, unit.end) +
              "\n";
  }
  for (const StayedUnit& unit : plan.stayed) {
    report += "stays: bytes " + std::to_string(unit.begin) + "-" + std::to_string(unit.end) + ", " +
              UnitKindName(unit.kind) + ", " + StayReasonName(unit.reason) + ": " +
              Preview(article, unit.begin, unit.end) + "\n";
  }
  return report;
}
