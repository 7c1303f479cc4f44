#include "common/article/unit_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "common/article_body.h"

namespace {

// A paragraph of prose: long enough, with commas, to read as article text.
std::string Prose(const std::string& tag) {
  return "Paragraph " + tag + " says something, at length, as articles do, with commas, " +
         "and enough words to count as prose in any reader mode.";
}

std::string Paragraphs(int count, const std::string& tag) {
  std::string paragraphs;
  for (int k = 0; k < count; ++k) paragraphs += "<p>" + Prose(tag + std::to_string(k)) + "</p>";
  return paragraphs;
}

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><title>T</title></head><body>" + body + "</body></html>";
}

// What the plan does with the innermost unit or piece holding `marker`: "moves", or why it
// stays; "none" when nothing holds it.
std::string FateOf(const std::string& page, const std::string& marker) {
  const size_t at = page.find(marker);
  if (at == std::string::npos) return "marker not in page";
  const ArticlePlan plan = PlanArticle(page, true);
  std::string fate = "none";
  size_t smallest = SIZE_MAX;
  auto consider = [&](size_t begin, size_t end, const char* what) {
    if (begin <= at && at + marker.size() <= end && end - begin < smallest) {
      smallest = end - begin;
      fate = what;
    }
  };
  for (const ArticleUnit& unit : plan.units) consider(unit.begin, unit.end, "moves");
  for (const StayedUnit& stayed : plan.stayed) {
    consider(stayed.begin, stayed.end, StayReasonName(stayed.reason));
  }
  return fate;
}

std::string Repeat(char c, size_t count) {
  return std::string(count, c);
}

TEST(UnitRules, EachReasonAUnitStaysAndTheMovesCase) {
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  // 原标题： and 责编：, a Chinese news page's original title and editor lines.
  const std::string original_title = "\xE5\x8E\x9F\xE6\xA0\x87\xE9\xA2\x98\xEF\xBC\x9A";
  const std::string editor = "\xE8\xB4\xA3\xE7\xBC\x96\xEF\xBC\x9A";
  const struct {
    std::string body;  // inside the body's <div class=content>
    std::string marker;
    std::string fate;
  } cases[] = {
      {before + "<p>MARK " + Prose("x") + "</p>" + after, "MARK", "moves"},
      {before + "<p><strong>MARK A bold subheading</strong></p>" + after, "MARK", "heading"},
      {before + "<img src=x.jpg><p>MARK The rescue scene.</p>" + after, "MARK", "caption"},
      {"<p>" + original_title + "MARK " + Prose("x") + "</p>" + before, "MARK", "note"},
      // The same note behind a no-break space, written either way.
      {"<p>&nbsp;" + original_title + "MARK " + Prose("x") + "</p>" + before, "MARK", "note"},
      {"<p>&#160;" + original_title + "MARK " + Prose("x") + "</p>" + before, "MARK", "note"},
      // An editor's line without brackets: only its opening words tell it.
      {before + "<p>" + editor + "MARK " + Prose("x") + "</p>", "MARK", "note"},
      {before + "<p>MARK 2024-01-01 12:00</p>", "MARK", "not prose at an end"},
      {before + "<p>MARK Advertisement</p>" + after, "MARK", "label"},
      {before + "<div>MARK Read more</div>" + after, "MARK", "short line"},
      {before +
           "<blockquote><p>MARK Quoted words, with commas, said someone here.<a href=x>a link "
           "of about forty bytes of text</a></p></blockquote>" +
           after,
       "MARK", "mostly links"},
      {before +
           "<div><h3>Lists</h3><ul class=MARK><li>one, item</li><li>two, item</li></ul></div>" +
           after,
       "MARK", "no paragraph beside it"},
      {"<div class=summary>MARK " + Prose("x") + "</div>" + Paragraphs(4, "p"), "MARK",
       "other shape at an end"},
      {before + "<ul><li>MARK " + Prose("x") + "</li></ul>" + after, "MARK",
       "nothing of its shape to trade with"},
      {before +
           "<table><tr><td rowspan=2>a, b</td><td>text, one</td></tr><tr><td>MARK text, "
           "two</td></tr><tr><td>text, three</td></tr></table>" +
           after,
       "MARK", "its table section stays"},
      {before + "<p><b>" + Prose("b") + "</p><p>MARK " + Prose("x") + "</p>", "MARK", "misnested"},
  };
  for (const auto& c : cases) {
    const std::string page = Page("<div class=content>" + c.body + "</div>");
    EXPECT_EQ(FateOf(page, c.marker), c.fate) << c.body;
  }
}

TEST(UnitRules, LabelsAreShorterThanSixtyBytes) {
  // A comma-free <p> that ends as no sentence does: a label below 60 bytes, prose from there.
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  for (const auto& [length, fate] :
       {std::pair<size_t, std::string>{59, "label"}, std::pair<size_t, std::string>{60, "moves"}}) {
    const std::string line = "MARK " + Repeat('w', length - 5);
    const std::string page =
        Page("<div class=content>" + before + "<p>" + line + "</p>" + after + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), fate) << length;
  }
}

TEST(UnitRules, ParagraphsOfTwentyFiveBytesScoreForTheirPart) {
  // Ten short paragraphs (two commas each) against two long ones: at 25 bytes the short ones
  // score and their part is the body; at 24 they score nothing and the other part wins.
  for (const auto& [length, body] :
       {std::pair<size_t, std::string>{25, "short"}, std::pair<size_t, std::string>{24, "long"}}) {
    std::string shorts;
    for (int k = 0; k < 10; ++k) shorts += "<p>a, b, " + Repeat('c', length - 6) + "</p>";
    const std::string page = Page("<div class=short>" + shorts + "</div><div class=long>" +
                                  Paragraphs(2, "long") + "</div>");
    const ArticlePlan plan = PlanArticle(page);
    EXPECT_EQ(plan.body.hints, body) << length;
  }
}

TEST(UnitRules, UpperCaseTagsReadAsTheirNames) {
  std::string paragraphs;
  for (int k = 0; k < 3; ++k) paragraphs += "<P>" + Prose(std::to_string(k)) + "</P>";
  const std::string page =
      "<HTML><BODY><DIV CLASS=content>" + paragraphs + "</DIV><UL><LI>x</LI></UL></BODY></HTML>";
  EXPECT_EQ(PlanArticle(page).units.size(), 3u);
}

}  // namespace
