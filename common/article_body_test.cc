#include "common/article_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A paragraph of prose: long enough, with commas, to read as article text.
std::string Prose(const std::string& tag) {
  return "Paragraph " + tag + " says something, at length, as articles do, with commas, " +
         "and enough words to count as prose in any reader mode.";
}

std::vector<std::string> UnitTexts(std::string_view article) {
  std::vector<std::string> texts;
  for (const ArticleUnit& unit : PlanArticle(article).units) {
    texts.emplace_back(article.substr(unit.begin, unit.end - unit.begin));
  }
  return texts;
}

// For each unit, the innermost unit around it; SIZE_MAX for none.
std::vector<size_t> Enclosing(const ArticlePlan& plan) {
  std::vector<size_t> enclosing(plan.units.size(), SIZE_MAX);
  for (size_t k = 0; k < plan.units.size(); ++k) {
    for (size_t j = 0; j < plan.units.size(); ++j) {
      const ArticleUnit &inner = plan.units[k], &outer = plan.units[j];
      if (j != k && outer.begin <= inner.begin && inner.end <= outer.end &&
          (enclosing[k] == SIZE_MAX || outer.begin >= plan.units[enclosing[k]].begin)) {
        enclosing[k] = j;
      }
    }
  }
  return enclosing;
}

// Bytes [begin, end) with each unit directly inside `holder` (SIZE_MAX: the page) replaced by the
// unit drawn for its place, filled the same way.
std::string Filled(std::string_view article, const ArticlePlan& plan,
                   const std::vector<size_t>& places, const std::vector<size_t>& enclosing,
                   size_t holder, size_t begin, size_t end) {
  std::string filled;
  size_t copied = begin;
  for (size_t k = 0; k < plan.units.size(); ++k) {
    if (enclosing[k] != holder) continue;
    const ArticleUnit& slot = plan.units[k];
    const ArticleUnit& unit = plan.units[places[k]];
    filled.append(article.substr(copied, slot.begin - copied));
    filled += Filled(article, plan, places, enclosing, places[k], unit.begin, unit.end);
    copied = slot.end;
  }
  return filled.append(article.substr(copied, end - copied));
}

// Checks the shuffle's contract on `article` for a few seeds: a rearrangement of the input's
// bytes, the bytes outside the units in place, each unit's bytes moved whole into a slot of its
// own group, units of a group all directly inside the same unit (a list's items never leave it);
// returns how many units moved over those seeds.
size_t ExpectRearranged(std::string_view article) {
  const ArticlePlan plan = PlanArticle(article);
  const std::vector<size_t> enclosing = Enclosing(plan);
  size_t moved_total = 0;
  for (uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    ShuffleStats stats;
    const std::string result = ShuffleArticleBody(article, seed, &stats);
    EXPECT_EQ(result.size(), article.size());
    EXPECT_TRUE(std::is_permutation(result.begin(), result.end(), article.begin(), article.end()));
    EXPECT_EQ(stats.paragraphs_found, plan.units.size());
    const std::vector<size_t> places = DrawPlaces(plan, seed);
    size_t moved = 0;
    for (size_t k = 0; k < plan.units.size(); ++k) {
      EXPECT_EQ(plan.units[k].group, plan.units[places[k]].group);
      EXPECT_EQ(enclosing[k], enclosing[places[k]]);
      moved += places[k] != k;
    }
    EXPECT_EQ(result, Filled(article, plan, places, enclosing, SIZE_MAX, 0, article.size()));
    EXPECT_EQ(stats.paragraphs_moved, moved);
    moved_total += moved;
  }
  return moved_total;
}

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><title>T</title></head><body>" + body + "</body></html>";
}

TEST(ArticleBody, NewsPageMovesOnlyTheBodysParagraphs) {
  const std::string body_paragraphs = "<p>" + Prose("one") + "</p><p>" + Prose("two") + "</p><p>" +
                                      Prose("three") + "</p><p>" + Prose("four") + "</p>";
  const std::string page = Page(
      "<div class=nav><p>Home, News, Sports, Weather, and more links here</p></div>"
      "<h1>The headline of the story, which is long enough to matter</h1>"
      "<div class=info>2020-01-01 12:00 Source: the paper</div>"
      "<div class=share><p>Share this, on every network, now, today, please, thanks</p></div>"
      "<div id=article-content class=content>" +
      body_paragraphs +
      "<p>Editor: someone</p></div>"
      "<div class=comments><p>" +
      Prose("comment one") + "</p><p>" + Prose("comment two") +
      "</p></div>"
      "<div class=footer><p>Copyright, all rights, reserved, by the paper, 2020</p></div>");
  const ArticlePlan plan = PlanArticle(page);
  ASSERT_TRUE(plan.body.found);
  EXPECT_EQ(page.substr(plan.body.begin, 37), "<div id=article-content class=content");
  EXPECT_EQ(UnitTexts(page), (std::vector<std::string>{
                                 "<p>" + Prose("one") + "</p>", "<p>" + Prose("two") + "</p>",
                                 "<p>" + Prose("three") + "</p>", "<p>" + Prose("four") + "</p>"}));
  EXPECT_GT(ExpectRearranged(page), 0u);
  // Everything before the first paragraph and after the last stays, whatever the seed.
  const size_t head = page.find("<p>" + Prose("one"));
  const size_t tail = page.find("<p>Editor");
  for (uint64_t seed : {1, 2, 3}) {
    const std::string result = ShuffleArticleBody(page, seed);
    EXPECT_EQ(result.substr(0, head), page.substr(0, head));
    EXPECT_EQ(result.substr(tail), page.substr(tail));
  }
}

// Page shapes, each with the units a reader sees in its body.
struct ShapeCase {
  const char* name;
  std::string body;
  std::vector<std::string> units;
};

TEST(ArticleBody, FindsParagraphsAsAReaderSeesThem) {
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c");
  const std::vector<ShapeCase> cases = {
      {"implied ends",
       "<div class=content><p>" + a + "<p>" + b + "<p>" + c + "</div>",
       {"<p>" + a, "<p>" + b, "<p>" + c}},
      {"<br><br> runs",
       "<div class=content>" + a + "<br><br>" + b + "<br>\n<br>" + c + "</div>",
       {a, b, c}},
      // A line that shows nothing (an empty span, no-break or ideographic spaces) between two
      // <br> is a blank line, as <br><br> is.
      {"<br> blank <br> runs",
       "<div class=content>" + a + "<br><span>&nbsp;</span><br>" + b + "<br>\xE3\x80\x80<br>" + c +
           "</div>",
       {a, b, c}},
      {"one-paragraph wrappers",
       "<div class=content><div class=x><p>" + a + "</p></div><div class=x><p>" + b +
           "</p></div><div class=x><p>" + c + "</p></div></div>",
       {"<div class=x><p>" + a + "</p></div>", "<div class=x><p>" + b + "</p></div>",
        "<div class=x><p>" + c + "</p></div>"}},
      {"text divs",
       "<div class=content><div>" + a + "</div><div>" + b + "</div><div>" + c + "</div></div>",
       {"<div>" + a + "</div>", "<div>" + b + "</div>", "<div>" + c + "</div>"}},
      {"<p/> starts a paragraph",
       "<div class=content><p/>" + a + "<p/>" + b + "<p/>" + c + "</div>",
       {"<p/>" + a, "<p/>" + b, "<p/>" + c}},
      // A browser opens a div at <div .../>: the paragraph after it is inside it, and the
      // "</div>" after that closes it, not the body.
      {"<div/> opens a div",
       "<div class=content><div class=\"clear\"/><p>" + a + "</p></div><p>" + b + "</p><p>" + c +
           "</p></div>",
       {"<div class=\"clear\"/><p>" + a + "</p></div>", "<p>" + b + "</p>", "<p>" + c + "</p>"}},
      // The script's document.write text is script data, not a page tag.
      {"script escapes",
       "<div class=content><p>" + a +
           "</p><script><!--\ndocument.write('<script src=x></script><p>fake</p>');\n"
           "--></script><p>" +
           b + "</p><p>" + c + "</p></div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>", "<p>" + c + "</p>"}},
      // <a id=x/> stays open in a browser and is reopened in every paragraph after: the one
      // holding it stays, the ones after are units that trade only among themselves.
      {"<a id=x/> left open",
       "<div class=content><p>" + a + "</p><p>" + b + "</p><p><a id=x/>" + c + "</p><p>" + a +
           "</p></div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>", "<p>" + a + "</p>"}},
      // Inside SVG an <image/> is an SVG element, not an HTML <img> that would end the SVG:
      // the text after it is the drawing's, not a paragraph.
      {"foreign content",
       "<div class=content><p>" + a + "</p><svg><image/><text>" + b + "</text></svg><p>" + c +
           "</p><p>" + a + "</p></div>",
       {"<p>" + a + "</p>", "<p>" + c + "</p>", "<p>" + a + "</p>"}},
      // An icon or a formula closed in the text is part of it: the paragraph holding it moves
      // whole, not cut into the runs of text between drawings (<svg/> ends where it starts).
      {"inline drawings",
       "<div class=content><p>" + a + " <svg><path d=M0 /></svg> and on.</p><p>" + b +
           " <span class=f><math><mi>x</mi></math></span>, so.</p><div>" + c +
           "<svg/> on<br><br>" + a + "</div></div>",
       {"<p>" + a + " <svg><path d=M0 /></svg> and on.</p>",
        "<p>" + b + " <span class=f><math><mi>x</mi></math></span>, so.</p>",
        c + "<svg/> on", a}},
      {"headings stay, a list moves whole",
       "<div class=content><h2>A heading of the article, long enough</h2><p>" + a + "</p><ul><li>" +
           b + "</li></ul><p>" + c + "</p></div>",
       {"<p>" + a + "</p>", "<ul><li>" + b + "</li></ul>", "<p>" + c + "</p>"}},
      // A short line that ends as a sentence does is narration or dialogue and moves; one that
      // does not is a label and stays, and so does a short line at either end.
      {"short sentences move, labels stay",
       "<div class=content><div>He left early.</div><div>" + a +
           "</div><div>She looked up at him and smiled.</div><div>Advertisement</div><div>" + b +
           "</div><div>\xE2\x80\x9CWhy not go there tonight?\xE2\x80\x9D</div><div>" + c +
           "</div><div>Read more</div></div>",
       {"<div>" + a + "</div>", "<div>She looked up at him and smiled.</div>",
        "<div>" + b + "</div>", "<div>\xE2\x80\x9CWhy not go there tonight?\xE2\x80\x9D</div>",
        "<div>" + c + "</div>"}},
      // A short line all in bold is a subheading or a question set apart, in a <p> or as a run
      // between <br><br>, whatever ends it: it stays. A long bold paragraph and a line half in
      // bold move.
      {"bold subheadings stay",
       "<div class=content><p>" + a +
           "</p><p><strong>\xE4\xB8\x80\xE3\x80\x81\xE8\x83\x8C\xE6\x99\xAF\xEF\xBC\x8C"
           "and more</strong></p><p>" +
           b + "</p><p><b>Why would it end like a question?</b></p><p>" + c + "</p><p><b>" + a +
           " " + b + "</b></p><p><b>Half in bold,</b> half not, and not a heading</p><p>" + a +
           "<br><br><b>Bold words, a subheading</b><br><br>" + b + "</p></div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>", "<p>" + c + "</p>",
        "<p><b>" + a + " " + b + "</b></p>",
        "<p><b>Half in bold,</b> half not, and not a heading</p>", a, b}},
      // A short line right after a picture, or after an element holding a picture alone, is its
      // caption and stays by it, though it ends as a sentence; a paragraph there moves.
      {"captions stay by their pictures",
       "<div class=content><p>" + a + "</p><img src=1.jpg>\n<p>Rescue scene.</p><p>" + b +
           "</p><p><a href=2.jpg><img src=2.jpg></a></p> <p>\xE5\x86\xB0\xE6\xB4\x9E\xE3\x80\x82"
           "</p><p>" +
           c + "</p><img src=3.jpg><p>" + a + "</p></div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>", "<p>" + c + "</p>", "<p>" + a + "</p>"}},
      {"comment and raw text",
       "<div class=content><p>" + a + "</p><!-- <p>not a paragraph</p> --!><p>" + b +
           "</p><textarea><p>not one either</p></textarea><p>" + c + "</p></div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>", "<p>" + c + "</p>"}},
  };
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(shape.name);
    const std::string page = Page(shape.body);
    EXPECT_EQ(UnitTexts(page), shape.units);
    ExpectRearranged(page);
  }
}

// Text parted by <br><br> inside inline elements (a post pasted from an editor, a cell of
// <font>s): each paragraph between separators is a unit whatever element holds it, so long as
// it is whole; one that runs across an element's edge, or whose separator lies inside an element
// it holds, stays, so that no paragraph moves cut or loses the separator before its neighbour.
TEST(ArticleBody, BrPartedRunsInsideInlineElementsKeepTheirSeparators) {
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c"), d = Prose("d");
  const std::vector<ShapeCase> cases = {
      {"runs inside spans",
       "<div class=content><span>" + a + "<br><br>" + b + "</span><br />\n<br /><span>" + c +
           "<br><br>" + d + "</span></div>",
       {a, b, c, d}},
      {"runs inside <font>s of a cell",
       "<table><tr><td class=menu><a href=/>Home</a></td></tr><tr><td><font face=arial>" + a +
           "<br><br>" + b + "<br><br></font><font face=arial>" + c + "<br><br>" + d +
           "</font></td></tr></table>",
       {a, b, c, d}},
      {"nested inline elements",
       "<div class=content><span><i>" + a + "<br><br>" + b + "</i><br><br>" + c +
           "</span><br><br>" + d + "</div>",
       {a, b, c, d}},
      // "<i>" + c + "</i> " + d is one paragraph: neither its part in the span nor the text
      // after the span moves.
      {"a paragraph across a span's edge",
       "<div class=content>" + a + "<br><br><span>" + b + "<br><br><i>" + c + "</i></span> " + d +
           "<br><br>" + a + "</div>",
       {a, b, a}},
      // The span's separator closes it: moved, it would leave the text after it without one.
      {"a separator at a span's end",
       "<div class=content>" + a + "<br><br><span>" + b + "<br><br></span>" + c + "<br><br>" + d +
           "</div>",
       {a, c, d}},
  };
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(shape.name);
    const std::string page = Page(shape.body);
    EXPECT_EQ(UnitTexts(page), shape.units);
    ExpectRearranged(page);
  }
}

TEST(ArticleBody, SectionsOfOneArticleMixAndTheCommentsStay) {
  // The article is cut into sections beside each other; the replies between them score little,
  // and their class marks them as no part of the article.
  std::string sections;
  std::vector<std::string> expected;
  for (int part = 0; part < 2; ++part) {
    sections += "<section class=part>";
    for (int i = 0; i < 5 - part; ++i) {
      const std::string paragraph =
          "<p>" + Prose(std::to_string(part) + "." + std::to_string(i)) + "</p>";
      sections += paragraph;
      expected.push_back(paragraph);
    }
    sections += "</section>";
    if (part == 0) sections += "<div class=replies><p>Nice one, thanks.</p></div>";
  }
  const std::string page = Page("<main>" + sections + "</main>");
  const ArticlePlan plan = PlanArticle(page);
  EXPECT_EQ(plan.body.siblings, 1u);
  EXPECT_EQ(UnitTexts(page), expected);
  for (const ArticleUnit& unit : plan.units) EXPECT_EQ(unit.group, 0u);
  ExpectRearranged(page);
}

TEST(ArticleBody, NotesAtTheBodysEndsStay) {
  // Lines that read as prose (they hold commas) but are notes about the article: an original
  // title, an editor's line in brackets, a copyright line by its class. At the body's ends they
  // stay; the paragraphs between them move.
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c");
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"<p>\xE5\x8E\x9F\xE6\xA0\x87\xE9\xA2\x98\xEF\xBC\x9A" + a + "</p>",
       "<p>\xEF\xBC\x88\xE8\xB4\xA3\xE7\xBC\x96\xEF\xBC\x9A\xE5\xBC\xA0\xE4\xB8\x89"
       "\xE3\x80\x81\xE6\x9D\x8E\xE5\x9B\x9B\xEF\xBC\x89</p>"},  // 原标题：…, （责编：张三、李四）
      {"<p>[" + a + "]</p>", "<p class=copyright>" + b + "</p>"},
      {"<p>Reporting by Jane Roe, Richard Miles and John Doe; Editing by Sam Poe</p>",
       "<p>Associated Press writers Alan Fram, Zeke Miller and Laurie Kellman contributed to "
       "this report.</p>"},
  };
  for (const auto& [lead, tail] : notes) {
    SCOPED_TRACE(lead);
    const std::string page = Page("<div class=content>" + lead + "<p>" + a + "</p><p>" + b +
                                  "</p><p>" + c + "</p>" + tail + "</div>");
    EXPECT_EQ(UnitTexts(page), (std::vector<std::string>{"<p>" + a + "</p>", "<p>" + b + "</p>",
                                                         "<p>" + c + "</p>"}));
    ExpectRearranged(page);
  }
  // Notes as the items of a list after the text: neither the list nor its items move.
  const std::string listed =
      Page("<div class=content><p>" + a + "</p><p>" + b + "</p><p>" + c + "</p><ul><li>" +
           notes[0].first.substr(3, notes[0].first.size() - 7) + "</li><li>" +
           notes[0].second.substr(3, notes[0].second.size() - 7) + "</li></ul></div>");
  EXPECT_EQ(UnitTexts(listed),
            (std::vector<std::string>{"<p>" + a + "</p>", "<p>" + b + "</p>", "<p>" + c + "</p>"}));
  ExpectRearranged(listed);
}

// The body's first unit moves without a comma when it reads as a long sentence: a news story's
// opening paragraph. A short lead-in line set apart still stays, and so does a comma-free
// sentence at the far end that links away (a trailer reads as a sentence too).
TEST(ArticleBody, ALongOpeningSentenceMovesWithoutAComma) {
  const std::string a = Prose("a"), b = Prose("b");
  const std::string opening =
      "<p>The keeper will undergo a medical at the ground today ahead of a move that will make him "
      "the most expensive keeper in history.</p>";
  const std::string lead_in = "<p class=hello>Good morning! Here is the news you need today.</p>";
  const std::string trailer =
      "<p>This story was produced by <a href=x>the newsroom</a> and is republished here with the "
      "permission of its authors.</p>";
  const std::vector<ShapeCase> cases = {
      {"a long opening sentence",
       "<div class=content>" + opening + "<p>" + a + "</p><p>" + b + "</p></div>",
       {opening, "<p>" + a + "</p>", "<p>" + b + "</p>"}},
      {"a short lead-in line",
       "<div class=content>" + lead_in + "<p>" + a + "</p><p>" + b + "</p></div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>"}},
      {"a sentence at the far end",
       "<div class=content><p>" + a + "</p><p>" + b + "</p>" + trailer + "</div>",
       {"<p>" + a + "</p>", "<p>" + b + "</p>"}},
  };
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(shape.name);
    const std::string page = Page(shape.body);
    EXPECT_EQ(UnitTexts(page), shape.units);
    ExpectRearranged(page);
  }
}

TEST(ArticleBody, DifferentlyShapedUnitsAtTheBodysEndsStay) {
  // Where most units share one shape, units of another shape at an end are a lead, a summary box,
  // a date line or a closing line set apart from the text: they stay, though they read as prose.
  // Where shapes are mixed, or the odd unit is a list, the ends move.
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c"), d = Prose("d");
  const std::string ps = "<p>" + a + "</p><p>" + b + "</p><p>" + c + "</p>";
  const std::string summary = "<div class=summary>" + d + "</div>";
  const std::string closing = "<div class=print>" + d + "</div>";
  const std::string list = "<ul><li>" + d + "</li><li>" + d + "</li></ul>";
  struct Case {
    std::string inside;
    size_t units;  // top-level units that move
    bool summary_moves;
  };
  const std::vector<Case> cases = {
      {summary + ps + "<p>" + d + "</p>", 4, false},
      {ps + "<p>" + d + "</p>" + closing, 4, false},
      {summary + ps + "<p>" + d + "</p>" + closing, 4, false},
      // Tag names in any case: a <P> among <p> paragraphs is of their shape and moves.
      {summary + "<P>" + a + "</P><p>" + b + "</p><p>" + c + "</p><p>" + d + "</p>", 4, false},
      // A newsletter box and a date line, both of another shape, before the paragraphs.
      {summary + "<div class=date><time>Nov. 20, 2019, 9:28 AM UTC</time></div>" + ps + "<p>" + d +
           "</p>",
       4, false},
      {summary + "<p>" + a + "</p><div>" + b + "</div><p>" + c + "</p><div>" + d + "</div>", 5,
       true},
      {ps + "<p>" + d + "</p>" + list, 5, false},
  };
  for (const Case& shape : cases) {
    SCOPED_TRACE(shape.inside);
    const std::string page = Page("<div class=content>" + shape.inside + "</div>");
    const ArticlePlan plan = PlanArticle(page);
    const std::vector<size_t> enclosing = Enclosing(plan);
    size_t outer = 0;
    bool summary_found = false;
    for (size_t k = 0; k < plan.units.size(); ++k) {
      outer += enclosing[k] == SIZE_MAX;
      summary_found |= page.substr(plan.units[k].begin).starts_with("<div class=summary>");
    }
    EXPECT_EQ(outer, shape.units);
    EXPECT_EQ(summary_found, shape.summary_moves);
    EXPECT_EQ(UnitTexts(page).front() == closing || UnitTexts(page).back() == closing, false);
    ExpectRearranged(page);
  }
}

TEST(ArticleBody, SameShapedSectionsMixAndDifferentlyShapedOnesStay) {
  // One article cut into <section class=part><div class=inner> parts, as some publishers write
  // it, and a note shaped otherwise: the parts' paragraphs mix across the parts, the note's stay.
  std::string parts;
  std::vector<std::string> expected;
  for (int part = 0; part < 2; ++part) {
    // A second class numbering the part leaves the shape alike.
    parts += part == 0 ? "<section class=part><div class=inner>"
                       : "<section class=\"part two\"><div class=\"inner v2\">";
    for (int i = 0; i < 4 - part; ++i) {
      const std::string paragraph =
          "<p>" + Prose(std::to_string(part) + "." + std::to_string(i)) + "</p>";
      parts += paragraph;
      expected.push_back(paragraph);
    }
    parts += "</div></section>";
  }
  const std::string note = "<section class=note><div class=inner><p>" + Prose("note 1") +
                           "</p><p>" + Prose("note 2") + "</p></div></section>";
  const std::string page = Page("<main>" + parts + note + "</main>");
  const ArticlePlan plan = PlanArticle(page);
  EXPECT_EQ(UnitTexts(page), expected);
  for (const ArticleUnit& unit : plan.units) EXPECT_EQ(unit.group, 0u);
  EXPECT_GT(ExpectRearranged(page), 0u);
  const size_t note_at = page.find(note);
  for (uint64_t seed : {1, 2, 3}) {
    EXPECT_EQ(ShuffleArticleBody(page, seed).substr(note_at), page.substr(note_at));
  }
}

TEST(ArticleBody, ImpliedParagraphsMoveOnlyWherePlacesEndThem) {
  // The last <p> is closed by its own tag and followed by text: an implied <p> placed there
  // would swallow that text, so it keeps a group of its own.
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c");
  const std::string page = Page("<div class=content><p>" + a + "<p>" + b + "<p>" + c + "</p>" +
                                Prose("tail") + "</div>");
  const ArticlePlan plan = PlanArticle(page);
  ASSERT_EQ(plan.units.size(), 4u);  // three paragraphs and the run of text after them
  EXPECT_EQ(plan.units[0].group, plan.units[1].group);
  EXPECT_NE(plan.units[2].group, plan.units[0].group);
  ExpectRearranged(page);
}

TEST(ArticleBody, ListsMoveWholeAmongParagraphsAndTheirItemsMixOnlyInside) {
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c"), d = Prose("d");
  // Two lists of prose items between paragraphs: each moves whole among the paragraphs. The
  // items of the <ul> trade places inside it alone; those of the <ol> keep their order, since
  // their numbers are read and cited. A list of links (a contents box) stays; a list of cards
  // (blocks inside each item) and a list with one item move whole, their items staying inside.
  const std::string ul = "<ul><li>" + b + "</li>\n<li>" + c + "</li></ul>";
  const std::string ol = "<ol><li>" + c + "</li><li>" + a + "</li><li>" + b + "</li></ol>";
  const std::string cards =
      "<ul><li><h3>Card</h3><p>" + c + "</p></li><li><h3>Card</h3><p>" + d + "</p></li></ul>";
  const std::string page = Page("<div class=content><p>" + a + "</p>" + ul + "<p>" + d + "</p>" +
                                ol + "<ul><li><a href=#1>" + a + "</a><li><a href=#2>" + b +
                                "</a></ul>" + cards + "<ul><li>" + d + "</ul></div>");
  const ArticlePlan plan = PlanArticle(page);
  EXPECT_EQ(UnitTexts(page), (std::vector<std::string>{"<p>" + a + "</p>", ul, "<li>" + b + "</li>",
                                                       "<li>" + c + "</li>", "<p>" + d + "</p>", ol,
                                                       cards, "<ul><li>" + d + "</ul>"}));
  ASSERT_EQ(plan.units.size(), 8u);
  const size_t blocks = plan.units[0].group, first = plan.units[2].group;
  for (size_t k : {1, 4, 5, 6, 7}) EXPECT_EQ(plan.units[k].group, blocks);
  EXPECT_EQ(plan.units[3].group, first);
  EXPECT_NE(blocks, first);
  EXPECT_EQ(plan.units[1].kind, UnitKind::kList);
  EXPECT_EQ(plan.units[2].kind, UnitKind::kListItem);
  EXPECT_EQ(plan.units[5].kind, UnitKind::kList);
  EXPECT_GT(ExpectRearranged(page), 0u);

  // A list whose parent holds no paragraph (story cards under their heading beside the text)
  // stays; its items still mix inside it.
  const std::string aside =
      "<div class=cards><h3>More</h3><ul><li>" + c + "</li><li>" + d + "</li></ul></div>";
  const std::string beside =
      Page("<div class=content><p>" + a + "</p>" + aside + "<p>" + b + "</p></div>");
  EXPECT_EQ(UnitTexts(beside),
            (std::vector<std::string>{"<p>" + a + "</p>", "<li>" + c + "</li>",
                                      "<li>" + d + "</li>", "<p>" + b + "</p>"}));
  EXPECT_GT(ExpectRearranged(beside), 0u);

  // Items with implied ends trade places; one closed by its own tag and followed by text keeps a
  // group of its own, since an implied item placed there would take the text in.
  const std::string trailing = Page("<div class=content><p>" + a + "</p><p>" + d + "</p><ul><li>" +
                                    a + "<li>" + b + "<li>" + c + "</li> and more</ul></div>");
  const ArticlePlan trailing_plan = PlanArticle(trailing);
  ASSERT_EQ(trailing_plan.units.size(), 6u);
  EXPECT_EQ(trailing_plan.units[2].kind, UnitKind::kList);
  EXPECT_EQ(trailing_plan.units[3].group, trailing_plan.units[4].group);
  EXPECT_NE(trailing_plan.units[5].group, trailing_plan.units[3].group);
  ExpectRearranged(trailing);
}

TEST(ArticleBody, TablesMoveWholeAndRowsMixAmongRowsOfTheirSectionAndShape) {
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c"), d = Prose("d");
  auto row = [](const std::string& first, const std::string& second) {
    return "<tr><td>" + first + "</td><td>" + second + "</td></tr>";
  };
  // Each table moves whole among the paragraphs. Inside, the header row and the three-cell row
  // stay; the two-cell rows of each table trade places among themselves; a table with a cell
  // spanning rows keeps its rows in place.
  const std::string first = "<table><tbody><tr><th>Name</th><th>Text</th></tr>" + row("one", a) +
                            row("two", b) + "<tr><td>3</td><td>x</td><td>" + c + "</td></tr>" +
                            row("four", c) + "</tbody></table>";
  const std::string second = "<table>" + row("five", d) + row("six", a) + "</table>";
  const std::string third = "<table><tr><td rowspan=2>seven</td><td>" + b + "</td></tr>" +
                            row("eight", c) + row("nine", d) + "</table>";
  const std::string page = Page("<div class=content><p>" + a + "</p>" + first + "<p>" + d + "</p>" +
                                second + third + "<p>" + b + "</p></div>");
  const ArticlePlan plan = PlanArticle(page);
  EXPECT_EQ(UnitTexts(page),
            (std::vector<std::string>{"<p>" + a + "</p>", first, row("one", a), row("two", b),
                                      row("four", c), "<p>" + d + "</p>", second, row("five", d),
                                      row("six", a), third, "<p>" + b + "</p>"}));
  ASSERT_EQ(plan.units.size(), 11u);
  EXPECT_EQ(plan.units[1].kind, UnitKind::kTable);
  EXPECT_EQ(plan.units[2].kind, UnitKind::kTableRow);
  for (size_t k : {1, 5, 6, 9, 10}) EXPECT_EQ(plan.units[k].group, plan.units[0].group);
  EXPECT_EQ(plan.units[2].group, plan.units[3].group);
  EXPECT_EQ(plan.units[2].group, plan.units[4].group);
  EXPECT_EQ(plan.units[7].group, plan.units[8].group);
  EXPECT_EQ(
      std::set<size_t>({plan.units[0].group, plan.units[2].group, plan.units[7].group}).size(), 3u);
  EXPECT_GT(ExpectRearranged(page), 0u);

  // In quirks mode a <table> does not end an open <p>: where a paragraph's end is implied, a
  // table keeps to the places of tables.
  const std::string quirks = "<html><body><div class=content><p>" + a + "<p>" + b + "</p>" +
                             second + "<p>" + c + "</p>" + second + "<p>" + d + "</p></div>";
  const ArticlePlan quirks_plan = PlanArticle(quirks);
  ASSERT_EQ(quirks_plan.units.size(), 10u);
  EXPECT_EQ(quirks_plan.units[2].kind, UnitKind::kTable);
  EXPECT_EQ(quirks_plan.units[2].group, quirks_plan.units[6].group);
  for (size_t k : {0, 1, 5, 9}) EXPECT_NE(quirks_plan.units[k].group, quirks_plan.units[2].group);
  ExpectRearranged(quirks);
}

TEST(ArticleBody, QuotesAndCodeMoveWholeAmongParagraphs) {
  const std::string a = Prose("a"), b = Prose("b"), c = Prose("c"), d = Prose("d");
  // A quote holding a list stays; quotes of text and <pre> blocks move whole among paragraphs.
  const std::string page =
      Page("<div class=content><p>" + a + "</p><blockquote><p>" + b + "</p></blockquote><p>" + c +
           "</p><pre>one()\n</pre><blockquote><p>" + d + "</p><p>" + a + "</p></blockquote><p>" +
           b + "</p><blockquote><ul><li>" + c + "</li></ul></blockquote><p>" + d + "</p></div>");
  const ArticlePlan plan = PlanArticle(page);
  ASSERT_EQ(plan.units.size(), 7u);
  EXPECT_EQ(UnitTexts(page)[1], "<blockquote><p>" + b + "</p></blockquote>");
  EXPECT_EQ(plan.units[1].kind, UnitKind::kQuote);
  EXPECT_EQ(plan.units[3].kind, UnitKind::kPreformatted);
  for (const ArticleUnit& unit : plan.units) EXPECT_EQ(unit.group, plan.units[0].group);
  EXPECT_GT(ExpectRearranged(page), 0u);

  // A wrapper holding code and nothing else moves whole among the paragraphs.
  const std::string wrapped = "<div class=highlight><pre>two()</pre></div>";
  const std::string highlighted = Page("<div class=content><p>" + a + "</p>" + wrapped + "<p>" + b +
                                       "</p><p>" + c + "</p></div>");
  EXPECT_EQ(UnitTexts(highlighted),
            (std::vector<std::string>{"<p>" + a + "</p>", wrapped, "<p>" + b + "</p>",
                                      "<p>" + c + "</p>"}));
  for (const ArticleUnit& unit : PlanArticle(highlighted).units) EXPECT_EQ(unit.group, 0u);
  EXPECT_GT(ExpectRearranged(highlighted), 0u);

  // Quotes whose parents hold no paragraph trade places with each other alone.
  const std::string apart =
      Page("<div class=content><p>" + a + "</p><div class=q><h4>Said</h4><blockquote><p>" + b +
           "</p></blockquote></div><p>" + c + "</p><div class=q><h4>Said</h4><blockquote><p>" + d +
           "</p></blockquote></div><p>" + a + "</p></div>");
  const ArticlePlan apart_plan = PlanArticle(apart);
  ASSERT_EQ(apart_plan.units.size(), 5u);
  EXPECT_EQ(apart_plan.units[1].group, apart_plan.units[3].group);
  EXPECT_EQ(apart_plan.units[0].group, apart_plan.units[2].group);
  EXPECT_NE(apart_plan.units[0].group, apart_plan.units[1].group);
  EXPECT_GT(ExpectRearranged(apart), 0u);
}

TEST(ArticleBody, FormChromeIsNeitherTheBodyNorPartOfIt) {
  // A sign-in dialog whose labels outscore the article, a comment box beside the article that
  // would join it as a sibling part: their text lies in form controls, and only the article's
  // paragraphs move.
  std::string article;
  std::vector<std::string> paragraphs;
  for (int k = 0; k < 3; ++k) {
    paragraphs.push_back("<p>" + Prose("story" + std::to_string(k)) + "</p>");
    article += paragraphs.back();
  }
  std::string labels;
  for (int k = 0; k < 6; ++k) {
    labels += "<div class=row><label for=f" + std::to_string(k) + ">Field " + std::to_string(k) +
              " of the form, which asks, politely, for what we need to know</label><input id=f" +
              std::to_string(k) + "></div>";
  }
  const std::string pages[] = {
      Page("<div class=dialog>" + labels + "<button>Sign in</button></div><div>" + article +
           "</div>"),
      Page(
          "<div class=story>" + article +
          "</div><div class=box><LABEL>Your name, as it will be shown to others, with your city "
          "and country</LABEL><input name=n><label>Your email address, which stays private, never "
          "shown, never sold</label><input name=e><textarea>Write your comment here, be kind, stay "
          "on topic, and keep it short please</textarea><button>Post your comment now, after "
          "reading the house rules, please</button></div>"),
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(56, 40));
    EXPECT_EQ(UnitTexts(page), paragraphs);
    ExpectRearranged(page);
  }
}

TEST(ArticleBody, AWeakSharingHintGivesWayToMostOfThePagesProse) {
  // "share" inside a longer class name flags a sharing part, but a part that holds most of the
  // page's prose ("js_img_share_area": its pictures can be shared) is the article's frame: its
  // paragraphs are the body's. A real share bar holding little prose stays out.
  auto paragraphs = [](const std::string& tag, int count) {
    std::string html;
    for (int k = 0; k < count; ++k) html += "<p>" + Prose(tag + std::to_string(k)) + "</p>";
    return html;
  };
  const std::string intro = "<div class=intro>" + paragraphs("intro", 5) + "</div>";
  const std::string framed =
      "<div class=js_img_share_area><div class=text>" + paragraphs("story", 7) + "</div></div>";
  const std::vector<std::string> texts = UnitTexts(Page(intro + framed));
  ASSERT_EQ(texts.size(), 7u);
  for (const std::string& text : texts) EXPECT_NE(text.find("story"), std::string::npos) << text;
  ExpectRearranged(Page(intro + framed));

  const std::string bar = "<div class=post_share_box>" + paragraphs("bar", 2) + "</div>";
  const std::string page = Page("<div class=text>" + paragraphs("story", 7) + bar + "</div>");
  const std::vector<std::string> with_bar = UnitTexts(page);
  EXPECT_EQ(with_bar.size(), 7u);
  for (const std::string& text : with_bar) EXPECT_EQ(text.find("bar"), std::string::npos) << text;

  // "shared" is no sharing part: a section "getting-into-trouble-with-shared-history" is the
  // article's, however little of its prose it holds.
  const std::string sections = "<div class=section id=basics>" + paragraphs("basics", 6) +
                               "</div>" + "<div class=section id=trouble-with-shared-history>" +
                               paragraphs("trouble", 3) + "</div>";
  EXPECT_EQ(UnitTexts(Page("<div class=text>" + sections + "</div>")).size(), 9u);
}

TEST(ArticleBody, WorksOnGbkBytes) {
  // GBK text whose trail bytes include '<'..'~' range letters: 刪 is 0x84 0x68 ('h'); 亍 is
  // 0xD8 0x40 ('@'). The units are whole paragraphs, never a split character.
  std::string gbk_prose;
  for (int i = 0; i < 20; ++i) gbk_prose += "\x84h\xD8@\xA3\xAC";  // 刪亍，
  const std::string page = Page("<div class=content><p>" + gbk_prose + "1</p><p>" + gbk_prose +
                                "2</p><p>" + gbk_prose + "3</p></div>");
  EXPECT_EQ(PlanArticle(page).units.size(), 3u);
  ExpectRearranged(page);
}

TEST(ArticleBody, ClassAndIdHintsReadInAnyCaseAndInChinese) {
  // Two parts of the same prose: the hints alone choose between them, and a tie keeps the first.
  std::string prose;
  for (int i = 0; i < 5; ++i) prose += "<p>" + Prose(std::to_string(i)) + "</p>";
  const struct {
    const char* name;
    const char* first;
    const char* second;
    const char* body;
  } cases[] = {
      {"a word against a part, in capitals", "class=COMMENTS", "class=plain", "plain"},
      {"a word for a part, in Chinese", "class=plain", "class=\xE6\xAD\xA3\xE6\x96\x87",
       "\xE6\xAD\xA3\xE6\x96\x87"},
      {"a word for a part, in an id of mixed case", "class=plain", "id=MainContent",
       "#MainContent"},
      {"an unlikely part that also says content is not left out", "class=comment-content",
       "class=plain", "comment-content"},
      {"a newsletter sign-up box is no part of the article", "id=emailSignup", "class=plain",
       "plain"},
  };
  for (const auto& test : cases) {
    const std::string page = Page(std::string("<div ") + test.first + ">" + prose + "</div><div " +
                                  test.second + ">" + prose + "</div>");
    const ArticlePlan plan = PlanArticle(page);
    ASSERT_TRUE(plan.body.found) << test.name;
    EXPECT_EQ(plan.body.hints, test.body) << test.name;
  }
}

TEST(ArticleBody, CommasCountInEveryFormTheyAreWritten) {
  // Two parts of text of one length, the second with a mark in one place where the first has
  // other bytes: counted, the marks make the second the body (a tie keeps the first). The places
  // are a text's first bytes, across its sixteenth byte (where a block of sixteen ends), its last
  // bytes, and a text of the mark alone.
  const struct {
    const char* name;
    std::string mark;
    std::string other;
  } cases[] = {
      {"comma", ",", ";"},
      {"UTF-8 fullwidth comma", "\xEF\xBC\x8C", "\xE4\xB8\xAD"},
      {"UTF-8 fullwidth semicolon", "\xEF\xBC\x9B", "\xE4\xB8\xAD"},
      {"UTF-8 fullwidth exclamation mark", "\xEF\xBC\x81", "\xE4\xB8\xAD"},
      {"UTF-8 fullwidth question mark", "\xEF\xBC\x9F", "\xE4\xB8\xAD"},
      {"UTF-8 ideographic comma", "\xE3\x80\x81", "\xE4\xB8\xAD"},
      {"UTF-8 ideographic full stop", "\xE3\x80\x82", "\xE4\xB8\xAD"},
      {"GBK fullwidth comma", "\xA3\xAC", "\xD6\xD0"},
      {"GBK fullwidth semicolon", "\xA3\xBB", "\xD6\xD0"},
      {"GBK fullwidth exclamation mark", "\xA3\xA1", "\xD6\xD0"},
      {"GBK fullwidth question mark", "\xA3\xBF", "\xD6\xD0"},
      {"GBK ideographic comma", "\xA1\xA2", "\xD6\xD0"},
      {"GBK ideographic full stop", "\xA1\xA3", "\xD6\xD0"},
  };
  // A part of two paragraphs, each with `marked` (0 to 3) of its four places holding `mark`.
  auto part = [](const std::string& name, const std::string& mark, const std::string& other,
                 int marked) {
    auto at = [&](int place) { return place == marked ? mark : other; };
    // The byte that tells a mark is its middle one in UTF-8, its first in GBK: it falls on the
    // sixteenth byte.
    const size_t lead = 15 - (mark.size() == 3 ? 1 : 0) - mark.size();
    std::string part = "<div class=" + name + ">";
    for (const char* words :
         {"Words of a paragraph that runs on and on", "And more of it as well"}) {
      part += "<p>" + at(0) + std::string(words, lead) + at(1) + " and on again for a while" +
              at(2) + "<b>" + at(3) + "</b></p>";
    }
    return part + "</div>";
  };
  for (const auto& test : cases) {
    ASSERT_EQ(test.mark.size(), test.other.size()) << test.name;
    for (int marked = 0; marked < 4; ++marked) {
      const std::string page = Page(part("first", test.mark, test.other, -1) +
                                    part("second", test.mark, test.other, marked));
      const ArticlePlan plan = PlanArticle(page);
      ASSERT_TRUE(plan.body.found) << test.name;
      EXPECT_EQ(plan.body.hints, "second") << test.name << ", place " << marked;
    }
  }
}

TEST(ArticleBody, SameSeedSameResultAndEvenMixing) {
  std::string body = "<div class=content>";
  for (int i = 0; i < 10; ++i) body += "<p>" + Prose(std::to_string(i)) + "</p>";
  const std::string page = Page(body + "</div>");
  EXPECT_EQ(ShuffleArticleBody(page, 42), ShuffleArticleBody(page, 42));
  EXPECT_NE(ShuffleArticleBody(page, 42), ShuffleArticleBody(page, 43));
  // Over many seeds, each paragraph lands in each place about equally often.
  const ArticlePlan plan = PlanArticle(page);
  ASSERT_EQ(plan.units.size(), 10u);
  std::vector<std::vector<int>> count(10, std::vector<int>(10, 0));
  constexpr int kSeeds = 20000;
  for (int seed = 0; seed < kSeeds; ++seed) {
    const std::vector<size_t> places = DrawPlaces(plan, static_cast<uint64_t>(seed));
    for (size_t k = 0; k < places.size(); ++k) ++count[k][places[k]];
  }
  for (const auto& row : count) {
    for (int n : row) EXPECT_NEAR(n, kSeeds / 10, kSeeds / 10 / 5);
  }
}

TEST(ArticleBody, PagesWithoutABodyComeBackWhole) {
  for (const std::string& page :
       {std::string(""), std::string("plain text"), Page("<table><tr><td>a</td></tr></table>"),
        std::string("<p>short</p>"), std::string("<div><p>unclosed")}) {
    ShuffleStats stats{9, 9};
    EXPECT_EQ(ShuffleArticleBody(page, 1, &stats), page);
    EXPECT_EQ(stats.paragraphs_moved, 0u);
  }
}

TEST(ArticleBody, ExplainNamesBodyAndPlaces) {
  std::string body = "<div id=main class=content>";
  for (int i = 0; i < 3; ++i) body += "<p>" + Prose(std::to_string(i)) + "</p>";
  body += "<p>Advertisement</p><p>" + Prose("3") + "</p><p>2024-01-01</p>";
  const std::string page = Page(body + "</div><div class=more><p>" + Prose("x") + "</p></div>");
  const std::string report = ExplainArticle(page, 7);
  EXPECT_NE(report.find("body: <div> content#main bytes "), std::string::npos) << report;
  EXPECT_NE(report.find("units: 4\n"), std::string::npos) << report;
  // The part beside it scored too, less; the label and the date line stay, each with its reason.
  EXPECT_NE(report.find("\nrunner-up: <div> more bytes "), std::string::npos) << report;
  EXPECT_NE(report.find(", paragraph, label: <p>Advertisement</p>\n"), std::string::npos) << report;
  EXPECT_NE(report.find(", paragraph, note: <p>2024-01-01</p>\n"), std::string::npos) << report;
  const std::vector<size_t> places = DrawPlaces(PlanArticle(page), 7);
  std::vector<size_t> place_of(4);
  for (size_t k = 0; k < 4; ++k) place_of[places[k]] = k;
  const ArticleUnit first = PlanArticle(page).units[0];
  EXPECT_NE(
      report.find("1: bytes " + std::to_string(first.begin) + "-" + std::to_string(first.end) +
                  ", paragraph, group 1, goes to place " + std::to_string(place_of[0] + 1)),
      std::string::npos)
      << report;
}

// Explaining keeps the pieces that stay wherever they stand, to give their reasons; they must not
// change what moves. A short line before the body's first paragraph once made that paragraph no
// longer the outermost, so it moved only when explained.
TEST(ArticleBody, ExplainingPlansTheSameUnits) {
  // Explaining keeps pieces that a plain plan drops at once; they must change nothing.
  const struct {
    const char* what;
    std::string page;
    size_t units;
  } cases[] = {
      {"a short line before the comma-free first paragraph, which stays as the outermost",
       Page("<div class=content>Short label<p class=lead>One two three four five words here and "
            "more than "
            "that.</p><p>Six, seven, eight, nine, ten words here, and more.</p><p>Eleven, twelve, "
            "thirteen words here, and more too.</p></div>"),
       2},
      {"a run inside a link that is itself a short line",
       Page("<div class=content><a href=x>Read more<br><br>, then the rest.</a><p>One, two, three "
            "words here and more.</p></div>"),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ArticlePlan plain = PlanArticle(c.page);
    const ArticlePlan explained = PlanArticle(c.page, true);
    ASSERT_EQ(plain.units.size(), c.units);
    ASSERT_EQ(explained.units.size(), plain.units.size());
    for (size_t k = 0; k < plain.units.size(); ++k) {
      EXPECT_EQ(explained.units[k].begin, plain.units[k].begin);
      EXPECT_EQ(explained.units[k].end, plain.units[k].end);
      EXPECT_EQ(explained.units[k].group, plain.units[k].group);
    }
    EXPECT_FALSE(explained.stayed.empty());
  }
}

}  // namespace
