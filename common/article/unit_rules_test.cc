#include "common/article/unit_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      // 本文由…原创，… ("this article is by…") is a source line; 本文介绍了… ("this article
      // shows…"), a blog post's own opening sentence, moves.
      {"<p>\xE6\x9C\xAC\xE6\x96\x87\xE7\x94\xB1MARK \xE5\xBC\xA0\xE4\xB8\x89\xE5\x8E\x9F\xE5\x88"
       "\x9B\xEF\xBC\x8C\xE6\xAC\xA2\xE8\xBF\x8E\xE5\x88\x86\xE4\xBA\xAB\xE3\x80\x82</p>" +
           before,
       "MARK", "note"},
      {"<p>\xE6\x9C\xAC\xE6\x96\x87\xE4\xBB\x8B\xE7\xBB\x8D\xE4\xBA\x86MARK \xE6\x97\xA5\xE5\xB8"
       "\xB8\xE8\xBF\x90\xE7\xBB\xB4\xE4\xB8\xAD\xE7\x94\xA8\xE5\x88\xB0\xE7\x9A\x84\xE5\x91\xBD"
       "\xE4\xBB\xA4\xEF\xBC\x8C\xE4\xBB\xA5\xE5\x8F\x8A\xE5\xAE\x83\xE4\xBB\xAC\xE7\x9A\x84\xE7"
       "\x94\xA8\xE6\xB3\x95\xE3\x80\x82</p>" +
           before,
       "MARK", "moves"},
      {before + "<p>MARK Filed under news</p>", "MARK", "not prose at an end"},
      // Trailers, bylines and date lines, with commas or ending as sentences.
      {before + "<p>MARK Copyright 2008 The Associated Press. All rights reserved.</p>", "MARK",
       "note"},
      {before + "<p>&copy; MARK 2019 Some Paper, Inc.</p>", "MARK", "note"},
      {"<p>By Jane Doe and MARK John Roe, Associated Press Writers</p>" + before, "MARK", "note"},
      {"<p>MARK Updated 1:39 am EST, Wednesday, November 20, 2019</p>" + before, "MARK", "note"},
      {before + "<p>MARK 2024-01-01 12:00</p>", "MARK", "note"},
      // A year alone does not make a sentence a date line.
      {before + "<p>MARK In 2019 the council voted, again, on the plan.</p>", "MARK", "moves"},
      // A sentence without a comma is prose near an end too; a title listing names with the
      // enumeration comma 、 is not.
      {before + "<p>MARK The council will vote on Tuesday.</p><p>Filed under news</p>", "MARK",
       "moves"},
      // ...but not as the body's outermost unit, where trailers and prompts read so too.
      {before + "<p>MARK Listen to the show live every weekday <a href=x>here</a>.</p>", "MARK",
       "not prose at an end"},
      {"<p>MARK \xE7\x94\xB2\xE3\x80\x81\xE4\xB9\x99\xE3\x80\x81\xE4\xB8\x99\xE5\x8F"
       "\x82\xE5\x8A\xA0\xE8\xB0\x83\xE7\xA0\x94</p>" +
           before,
       "MARK", "not prose at an end"},
      {before + "<p>MARK Advertisement</p>" + after, "MARK", "label"},
      {before + "<div>MARK Read more</div>" + after, "MARK", "short line"},
      {before +
           "<blockquote class=MARK><p>Quoted words, with commas, said someone here.<a href=x>a "
           "link "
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
      {before + "<p>MARK <b>" + Prose("b") + "</p>" + after, "MARK", "misnested"},
      // A headline or subtitle at the front reads as no prose, commas or not.
      {"<p>MARK Revenge, or cosplay</p>" + before, "MARK", "not prose at an end"},
      {before + "<p>MARK \xE6\x94\xB9\xE9\x9D\xA9\xEF\xBC\x8C\xE4\xBB\x8E\xE8\xBF\x99\xE9\x87"
                "\x8C\xE5\xBC\x80\xE5\xA7\x8B</p>",
       "MARK", "not prose at an end"},
      // ...a short sentence is not.
      {"<p>MARK Rain fell, again, on Tuesday.</p>" + before, "MARK", "moves"},
      // A copyright trailer with the circled c.
      {before + "<p>MARK \xE2\x93\x92 Some Paper, reprints forbidden</p>", "MARK", "note"},
  };
  for (const auto& c : cases) {
    const std::string page = Page("<div class=content>" + c.body + "</div>");
    EXPECT_EQ(FateOf(page, c.marker), c.fate) << c.body;
  }
}

TEST(UnitRules, FramePiecesStayWhereverTheyStandInTheBody) {
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  const std::string frame = "caption, credit or prompt";
  // 分享到：微信, 图片来源：新华社, 转载请注明出处, 作者简介 (GBK); 标签：调研
  const std::string share_to =
      "\xE5\x88\x86\xE4\xBA\xAB\xE5\x88\xB0\xEF\xBC\x9A\xE5\xBE\xAE\xE4\xBF\xA1";
  const std::string picture_source =
      "\xE5\x9B\xBE\xE7\x89\x87\xE6\x9D\xA5\xE6\xBA\x90\xEF\xBC\x9A\xE6\x96\xB0\xE5\x8D\x8E\xE7\xA4"
      "\xBE";
  const std::string reprint =
      "\xE8\xBD\xAC\xE8\xBD\xBD\xE8\xAF\xB7\xE6\xB3\xA8\xE6\x98\x8E\xE5\x87\xBA\xE5\xA4\x84";
  const std::string author_gbk = "\xD7\xF7\xD5\xDF\xBC\xF2\xBD\xE9";
  const std::string tags = "\xE6\xA0\x87\xE7\xAD\xBE\xEF\xBC\x9A\xE8\xB0\x83\xE7\xA0\x94";
  const std::string long_text = Repeat('w', 200);
  const struct {
    std::string piece;  // between paragraphs of prose, and again after the last
    std::string fate;
  } cases[] = {
      // Named by its own class or id, whatever its words.
      {"<p class=wp-caption-text>MARK A chef at work, trained in Paris, at her stove.</p>", frame},
      {"<div class=credit>MARK Jane Roe, for the paper</div>", frame},
      {"<blockquote class=embedded-post><p>MARK A post, with words, and more words, "
       "here.</p></blockquote>",
       frame},
      // Named by the element it sits in: a paragraph of an author box.
      {"<div class=author-bio><h3>Jane Roe</h3><p>MARK Jane Roe writes about farming, weather, and "
       "the rural "
       "economy.</p></div>",
       frame},
      // Told by its words: credits, author boxes, prompts, tag lines, licence trailers.
      {"<p>Photo: Jane Roe, for the paper MARK</p>", frame},
      {"<p>A farmer loads hay onto his truck, Tuesday. (Agency Photo/Jane Roe) MARK</p>", frame},
      {"<p>\xC2\xA9 Jane Roe MARK Farmers at the fair in Iowa, on Tuesday.</p>", frame},
      {"<p>About Jane Roe: she writes about farms, rain, and prices. MARK</p>", frame},
      {"<p>If you enjoyed this article, enter your email below. MARK</p>", frame},
      {"<p>Subscribe to the paper, for the news, every day. MARK</p>", frame},
      {"<p>Tags: farming, weather MARK</p>", frame},
      {"<p>This work is licensed under a Creative Commons licence, as stated. MARK</p>", frame},
      {"<p>" + share_to + " MARK</p>", frame},
      {"<p>" + picture_source + "\xEF\xBC\x8C MARK</p>", frame},
      {"<p>" + reprint + "\xEF\xBC\x8C MARK</p>", frame},
      {"<p>" + author_gbk + " MARK</p>", frame},
      {"<p>" + tags + " MARK</p>", frame},
      {"<p>Two farmers at the fair, on Tuesday. (Photos by Jane Roe, left, and Joe Bloggs) "
       "MARK</p>",
       frame},
      // Prose that only opens or speaks alike moves; words count only in a short line.
      {"<p>MARK About a dozen farmers met, on Tuesday, to talk about the rain.</p>", "moves"},
      // A picture that opens a run of prose names only itself.
      {"<img class=video-embed src=x.jpg>MARK " + Prose("run"), "moves"},
      {"<p>MARK Her photo by the river, " + long_text + ", won a prize.</p>", "moves"},
  };
  for (const auto& c : cases) {
    // Between paragraphs only this rule holds it back; after the last one a note's rule may too.
    const std::string between = Page("<div class=content>" + before + c.piece + after + "</div>");
    EXPECT_EQ(FateOf(between, "MARK"), c.fate) << c.piece;
    const std::string at_end = Page("<div class=content>" + before + c.piece + "</div>");
    EXPECT_EQ(FateOf(at_end, "MARK") == "moves", c.fate == "moves") << c.piece;
  }
}

TEST(UnitRules, ItemsOfAListThatStaysAtAnEndStayUnlessNothingElseMoves) {
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  auto items = [](std::vector<std::string> heads) {
    std::string list = "<ul>";
    for (const std::string& head : heads) {
      list += "<li>" + head + " item, with commas, and words to read as prose here.</li>";
    }
    return list + "</ul>";
  };
  const struct {
    std::string body;
    std::string fate;  // of the item holding MARK
  } cases[] = {
      // A "more stories" list after the last paragraph: neither it nor its items move.
      {before + "<ul><li>MARK One story here</li><li>Another story there</li><li>A third "
                "story</li></ul>",
       "not prose at an end"},
      // ...nor those of a contents list before the first.
      {"<ul><li>MARK The first part</li><li>The second part</li><li>The third part</li></ul>" +
           before,
       "not prose at an end"},
      // Between paragraphs a list's items mix.
      {before + items({"MARK One", "Two", "Three"}) + after, "moves"},
      // Where nothing else moves, the items are the article: they mix.
      {"<ul><li>MARK Farmers gather at the fair in Iowa</li><li>Rain falls on the fields all "
       "week long</li><li>Hay prices rise across the state again</li></ul>",
       "moves"},
  };
  for (const auto& c : cases) {
    const std::string page = Page("<div class=content>" + c.body + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), c.fate) << c.body;
  }
}

TEST(UnitRules, RepliesAfterTheArticleStayFromTheFirstPostHeaderOn) {
  const std::string article = Paragraphs(4, "article");
  const std::string replies =
      "<p>-- Posted 2005/05/17 22:11:42 by jane --</p><p>MARK1 " + Prose("reply1") +
      "</p><p>-- Posted 2005/05/18 9:45 by joe --</p><p>MARK2 " + Prose("reply2") + "</p>";
  const struct {
    std::string body;
    std::string marker;
    std::string fate;
  } cases[] = {
      {article + replies, "MARK1", "reply"},
      {article + replies, "MARK2", "reply"},
      {article + replies, "article3", "moves"},
      // One dated line inside an article is an update's stamp, not a thread.
      {article + "<p>Updated 2019-11-19 08:57 CET</p>" + Paragraphs(3, "more"), "more2", "moves"},
      // A thread that opens the body is the body: its posts move.
      {replies + article, "MARK2", "moves"},
  };
  for (const auto& c : cases) {
    const std::string page = Page("<div class=content>" + c.body + "</div>");
    EXPECT_EQ(FateOf(page, c.marker), c.fate) << c.body;
  }
}

TEST(UnitRules, ABoxNamedLikeAFramePieceKeepsItsParagraphsMovingWhenItHoldsTheArticle) {
  // The article's own box may carry such a word (a forum post's "comment-body"), or a box inside
  // it that holds most of its paragraphs ("CopyrightRichText"): neither names its pieces.
  for (const std::string& body :
       {"<div class=comment-body>" + Paragraphs(5, "p") + "</div>",
        "<div class=content><h2>Title</h2><span class=CopyrightRichText>" + Paragraphs(5, "p") +
            "</span><p>" + Prose("last") + "</p></div>"}) {
    EXPECT_EQ(FateOf(Page(body), "Paragraph p2"), "moves") << body;
  }
}

TEST(UnitRules, MisnestedMarkupHoldsBackOnlyWhatTheParserRebuilds) {
  const std::string body =
      Paragraphs(2, "a") + "<p>MARK " + Prose("x") + "</p>" + Paragraphs(2, "b");
  const struct {
    std::string page_head;  // before the body's <div class=content>
    std::string body;
    std::string fate;
  } cases[] = {
      // A site menu: the adoption agency rebuilds the menu's own <p>, not the article.
      {"<div id=nav><a href=/><b><p align=center><font>Home</font></b></a></div>", body, "moves"},
      // An anchor never closed around the page head, then links.
      {"<a name='top'><div id=head><a href=/>Home</a> <a href=/n>News</a></div>", body, "moves"},
      // Formatting left open in the head: reopened alike in every paragraph that follows.
      {"<div id=head><i>Site<i><br>tagline</div>", body, "moves"},
      {"<div id=head><p><font size=2><div id=byline>By someone</div></p></div>", body, "moves"},
      // Ended by its cell, left open or not.
      {"<table><tr><td><font color=red><font size=1>Join us</td></tr></table>", body, "moves"},
      // Keyword links nested in the paragraph: the parser ends the first, as a copy would.
      {"",
       Paragraphs(2, "a") + "<p>MARK " + Prose("x") +
           " <a class=akey href=/k><a href=/t>key</a></a>" + " and more.</p>" + Paragraphs(2, "b"),
       "moves"},
      // A paragraph that leaves its <b> open to every paragraph after it stays.
      {"", Paragraphs(2, "a") + "<p>MARK <b>" + Prose("x") + "</p>" + Paragraphs(2, "b"),
       "misnested"},
      // A <font> around paragraphs, ended inside the last one: the parser rebuilds that one.
      {"", "<font face=x>" + Paragraphs(3, "a") + "<p>MARK " + Prose("x") + "</font></p>",
       "misnested"},
      // An end tag that stops the reopening: the paragraph holding it stays.
      {"",
       "<p><b>" + Prose("b") + "</p>" + Paragraphs(3, "a") + "<p>MARK " + Prose("x") + "</b></p>" +
           Paragraphs(3, "c"),
       "misnested"},
  };
  for (const auto& c : cases) {
    const std::string page = Page(c.page_head + "<div class=content>" + c.body + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), c.fate) << c.page_head << c.body;
  }
}

TEST(UnitRules, UnitsTheParserReopensFormattingInTradeOnlyAmongThemselves) {
  // After the <b> left open, the parser wraps paragraphs in bold until "</b>": bold ones and
  // plain ones never trade places.
  const std::string page =
      Page("<div class=content>" + Paragraphs(3, "plain") + "<p><b>" + Prose("opener") + "</p>" +
           Paragraphs(2, "bold") + "<p>BOLD " + Prose("x") + "</p><p>" + Prose("closer") +
           "</b></p>" + Paragraphs(2, "after") + "<p>PLAIN " + Prose("y") + "</p></div>");
  const ArticlePlan plan = PlanArticle(page);
  auto group_of = [&](const std::string& marker) {
    const size_t at = page.find(marker);
    for (const ArticleUnit& unit : plan.units) {
      if (unit.begin <= at && at < unit.end) return static_cast<int>(unit.group);
    }
    return -1;
  };
  const int bold = group_of("BOLD");
  const int plain = group_of("PLAIN");
  EXPECT_NE(bold, -1);
  EXPECT_NE(plain, -1);
  EXPECT_NE(bold, plain);
  EXPECT_EQ(group_of("Paragraph bold0"), bold);
  EXPECT_EQ(group_of("Paragraph plain0"), plain);
}

TEST(UnitRules, FormattingLeftOpenInACellEndsWithIt) {
  // The cell's end closes its <font> for good: paragraphs on both sides of the table are alike.
  const std::string page =
      Page("<div class=content>" + Paragraphs(2, "before") + "<p>BEFORE " + Prose("x") +
           "</p><table><tr><td><font size=1>Photo: someone</td></tr></table>" + "<p>AFTER " +
           Prose("y") + "</p>" + Paragraphs(2, "after") + "</div>");
  const ArticlePlan plan = PlanArticle(page);
  std::vector<size_t> groups;
  for (const char* marker : {"BEFORE", "AFTER"}) {
    const size_t at = page.find(marker);
    for (const ArticleUnit& unit : plan.units) {
      if (unit.begin <= at && at < unit.end) groups.push_back(unit.group);
    }
  }
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], groups[1]);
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

TEST(UnitRules, ALongSentenceMovesBetweenProseHoweverManyLinksItHolds) {
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  const struct {
    std::string line;
    std::string fate;
  } cases[] = {
      // A news paragraph that links its sources: more than a third of it in links.
      {"<p>MARK Doctors <a href=a>offering to run a vaccination clinic</a> noted <a "
       "href=b>overcrowded and unsanitary conditions</a> at the facility last week.</p>",
       "moves"},
      {"<div>MARK Doctors <a href=a>offering to run a vaccination clinic</a> noted <a "
       "href=b>overcrowded and unsanitary conditions</a> at the facility last week.</div>",
       "moves"},
      // A story's title behind a few words of its own is a link, not a sentence.
      {"<p>MARK Read more: <a href=a>Officials expect the council to vote on the new budget plan "
       "on Tuesday.</a></p>",
       "label"},
      // Linked words that end as no sentence are a list of links.
      {"<p>MARK Doctors <a href=a>offering to run a vaccination clinic</a> noted <a "
       "href=b>overcrowded and unsanitary conditions</a> at the facility last week</p>",
       "label"},
      // Under a sentence's length the links make a label, stop or no stop.
      {"<p>MARK Doctors <a href=a>noted unsanitary conditions</a> there.</p>", "label"},
  };
  for (const auto& c : cases) {
    const std::string page = Page("<div class=content>" + before + c.line + after + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), c.fate) << c.line;
  }
}

TEST(UnitRules, AnOutermostSentenceMovesBesideProseWrittenAlike) {
  // The body's first or last unit, a sentence without a comma: the article's own opening or
  // closing line where it is written as the paragraphs beside it (same parent, tag and class) and
  // links nowhere; a trailer or a prompt set apart or linking away stays.
  const std::string prose = Paragraphs(3, "p");
  const std::string alike = "<p>MARK Officials did not provide any other details.</p>";
  const struct {
    std::string body;
    std::string fate;
  } cases[] = {
      {prose + alike, "moves"},
      {alike + prose, "moves"},
      {prose + "<p>MARK Officials did not provide any other <a href=x>details</a>.</p>",
       "not prose at an end"},
      {prose + "<p class=note>MARK Officials did not provide any other details.</p>",
       "not prose at an end"},
      {"<p class=note>MARK Officials did not provide any other details.</p>" + prose,
       "not prose at an end"},
      {prose + "<div><p>MARK Officials did not provide any other details.</p></div>",
       "not prose at an end"},
      {"<div>" + prose + "</div>" + alike, "not prose at an end"},
      // Beside a line that stays itself there is no prose to close.
      {prose + "<p>Filed under news</p>" + alike, "not prose at an end"},
  };
  for (const auto& c : cases) {
    const std::string page = Page("<div class=content>" + c.body + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), c.fate) << c.body;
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

// The group of the innermost unit holding `marker`; -1 when no unit holds it.
int GroupOf(const std::string& page, const ArticlePlan& plan, const std::string& marker) {
  const size_t at = page.find(marker);
  int group = -1;
  size_t smallest = SIZE_MAX;
  for (const ArticleUnit& unit : plan.units) {
    if (unit.begin <= at && at < unit.end && unit.end - unit.begin < smallest) {
      smallest = unit.end - unit.begin;
      group = static_cast<int>(unit.group);
    }
  }
  return group;
}

TEST(UnitRules, TableHeaderRowsStayAndDataRowsMix) {
  auto row = [](const std::string& cell, const std::string& first, const std::string& second) {
    return "<tr><" + cell + ">" + first + "</" + cell + "><" + cell + ">" + second + "</" + cell +
           "></tr>";
  };
  const std::string data = row("td", "Riverton, upper", "4.2 metres, rising") +
                           row("td", "Millbrook, mill", "3.9 metres, steady") +
                           row("td", "Ashford, lower", "5.1 metres, falling");
  const struct {
    std::string table;
    std::string fate;
  } cases[] = {
      {"<table>" + row("th", "Town, MARK county", "Level, today") + data + "</table>",
       "header row"},
      {"<table><thead>" + row("td", "Town, MARK county", "Level, today") + "</thead><tbody>" +
           data + "</tbody></table>",
       "header row"},
      // Header cells written as bold data cells, in the rows' own section.
      {"<table><tbody>" + row("td", "<b>Town, MARK county</b>", "<strong>Level, today</strong>") +
           data + "</tbody></table>",
       "header row"},
      // A row with a header cell naming it and data beside it is a data row.
      {"<table><tbody><tr><th>Town, MARK county</th><td>Level, today</td></tr>"
       "<tr><th>Riverton, upper</th><td>4.2 metres, rising</td></tr></tbody></table>",
       "moves"},
      {"<table><tbody>" + row("td", "<b>Town,</b> MARK county", "Level, today") + data +
           "</tbody></table>",
       "moves"},
  };
  for (const auto& c : cases) {
    const std::string page =
        Page("<div class=content>" + Paragraphs(2, "a") + c.table + Paragraphs(2, "b") + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), c.fate) << c.table;
  }
}

TEST(UnitRules, ShortOutlineLinesHeadTheirSectionsAndStay) {
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  // 一、 （二） 第三章 四． in UTF-8, 五、 in GBK.
  const std::string one = "\xE4\xB8\x80\xE3\x80\x81";
  const std::string two = "\xEF\xBC\x88\xE4\xBA\x8C\xEF\xBC\x89";
  const std::string chapter = "\xE7\xAC\xAC\xE4\xB8\x89\xE7\xAB\xA0";
  const std::string four = "\xE5\x9B\x9B\xEF\xBC\x8E";
  const std::string five_gbk = "\xCE\xE5\xA1\xA2";
  const struct {
    std::string line;
    std::string fate;
  } cases[] = {
      {one + "MARK background, and aims", "outline heading"},
      {two + "MARK what was done", "outline heading"},
      {chapter + " MARK the plan", "outline heading"},
      {four + "MARK results, in short.", "outline heading"},
      {five_gbk + "MARK outlook, in short", "outline heading"},
      {"1. MARK Next steps, in brief", "outline heading"},
      {"(2) MARK Costs, and who pays", "outline heading"},
      {"IV. MARK Outlook, for the year", "outline heading"},
      // Numbers that open prose, and a numbered paragraph long enough to be prose.
      {"1.5 million people MARK came, and stayed.", "moves"},
      {"2008, MARK the year the river rose, and rose.", "moves"},
      {"1. MARK " + Prose("numbered"), "moves"},
  };
  for (const auto& c : cases) {
    for (const std::string& body :
         {before + "<p>" + c.line + "</p>" + after, before + "<div>" + c.line + "</div>" + after,
          "<p>" + c.line + "</p>" + before}) {
      const std::string page = Page("<div class=content>" + body + "</div>");
      EXPECT_EQ(FateOf(page, "MARK"), c.fate) << body;
    }
  }
}

TEST(UnitRules, AParagraphCutByABlockStaysWhole) {
  const std::string before = Paragraphs(3, "before");
  const std::string after = Paragraphs(3, "after");
  const std::string head = "<p>FIRST The grant came to 5";
  const std::string tail = "00 thousand, SECOND and it paid for new machines, as planned.</p>";
  // A block the parser closes the <p> at (a table only in standards mode: in quirks mode the
  // <p> holds it), and the "</p>" alone after it that shows the cut.
  for (const auto& [doctype, block] :
       {std::pair<std::string, std::string>{"<!DOCTYPE html>", "<div>BLOCK Figure 1</div>"},
        {"<!DOCTYPE html>",
         "<table><tr><td>BLOCK 1</td></tr>"
         "<tr><td>BLOCK 2</td></tr></table>"},
        {"",
         "<table><tr><td>BLOCK 1</td></tr><tr><td>BLOCK "
         "2</td></tr></table>"}}) {
    const std::string page = doctype + "<html><body><div class=content>" + before + head + block +
                             tail + after + "</div></body></html>";
    const ArticlePlan plan = PlanArticle(page, true);
    for (const char* half : {"FIRST", "SECOND"}) {
      EXPECT_EQ(FateOf(page, half), "paragraph cut by a block") << half << " " << page;
    }
    EXPECT_EQ(GroupOf(page, plan, "BLOCK"), -1) << page;
    // The short first half stays wherever it stands, kept aside only when explaining: the cut is
    // seen either way.
    EXPECT_EQ(GroupOf(page, PlanArticle(page), "SECOND"), -1) << page;
    EXPECT_EQ(FateOf(page, "Paragraph before0"), "moves");
    EXPECT_EQ(FateOf(page, "Paragraph after2"), "moves");
  }
  // A <p> a block ends with no "</p>" after the block, one the next <p> ends before a "</p>"
  // alone, and a quirks-mode <p> around a table and nothing else are paragraphs like any other.
  for (const std::string& body : {"<p>MARK " + Prose("x") + "<div>" + Prose("y") + "</div>",
                                  "<p>MARK " + Prose("x") + "<p>" + Prose("y") + "</p></p>"}) {
    const std::string page = Page("<div class=content>" + before + body + after + "</div>");
    EXPECT_EQ(FateOf(page, "MARK"), "moves") << body;
  }
  const std::string quirks = "<html><body><div class=content>" + before +
                             "<p align=center><table><tr><td>MARK " + Prose("x") +
                             "</td></tr><tr><td>" + Prose("y") + "</td></tr></table></p>" + after +
                             "</div></body></html>";
  EXPECT_EQ(FateOf(quirks, "MARK"), "moves");
}

TEST(UnitRules, AQuoteLeftOpenOrOfSeveralParagraphsMovesItsParagraphs) {
  // An editor's <blockquote> never closed: the rest of the article lies inside it. Its
  // paragraphs move among themselves; the ones before it among their own.
  const std::string page = Page("<div class=content>" + Paragraphs(3, "before") +
                                "<blockquote><p>A line of verse, and another,</p>" +
                                Paragraphs(3, "inside") + "</div><div id=footer>About us</div>");
  const ArticlePlan plan = PlanArticle(page);
  const int before = GroupOf(page, plan, "Paragraph before0");
  const int inside = GroupOf(page, plan, "Paragraph inside2");
  EXPECT_NE(inside, -1);
  EXPECT_NE(before, -1);
  EXPECT_NE(inside, before);
  EXPECT_EQ(GroupOf(page, plan, "Paragraph inside0"), inside);
  EXPECT_EQ(GroupOf(page, plan, "Paragraph before2"), before);
  // Left open after a menu, the quote is the body: its paragraphs move all the same.
  const std::string body = Page("<div id=nav><a href=/>Home</a></div><blockquote>" +
                                Paragraphs(4, "quoted") + "<div id=footer>About us</div>");
  const ArticlePlan body_plan = PlanArticle(body);
  EXPECT_EQ(body_plan.units.size(), 4u);
  EXPECT_EQ(GroupOf(body, body_plan, "Paragraph quoted3"),
            GroupOf(body, body_plan, "Paragraph quoted0"));
  // Closed, it moves whole among the paragraphs.
  const std::string closed =
      Page("<div class=content>" + Paragraphs(3, "before") + "<blockquote><p>" + Prose("q") +
           "</p></blockquote>" + Paragraphs(3, "after") + "</div>");
  const ArticlePlan closed_plan = PlanArticle(closed);
  EXPECT_EQ(GroupOf(closed, closed_plan, "Paragraph q"),
            GroupOf(closed, closed_plan, "Paragraph before0"));
  EXPECT_EQ(GroupOf(closed, closed_plan, "Paragraph q"),
            GroupOf(closed, closed_plan, "<blockquote"));
}

TEST(UnitRules, AQuoteOfSeveralParagraphsMixesThemInside) {
  // A post quoting a story at length: the quote moves whole among the paragraphs, and its own
  // paragraphs mix inside it, as a list's items do; a label in it, and its source line at its
  // end, keep their places.
  const std::string story =
      Page("<div class=content><p>" + Prose("lead") + "</p><blockquote>" + Paragraphs(2, "quoted") +
           "<p>Advertisement</p>" + Paragraphs(1, "last") +
           "<p>From the wire service</p></blockquote><p>" + Prose("after") + "</p></div>");
  const ArticlePlan story_plan = PlanArticle(story);
  const int quoted = GroupOf(story, story_plan, "Paragraph quoted0");
  EXPECT_NE(quoted, -1);
  EXPECT_EQ(GroupOf(story, story_plan, "Paragraph quoted1"), quoted);
  EXPECT_EQ(GroupOf(story, story_plan, "Paragraph last0"), quoted);
  EXPECT_NE(GroupOf(story, story_plan, "Paragraph lead"), quoted);
  EXPECT_EQ(GroupOf(story, story_plan, "<blockquote>"),
            GroupOf(story, story_plan, "Paragraph lead"));
  EXPECT_EQ(FateOf(story, "Advertisement"), "label");
  EXPECT_EQ(FateOf(story, "From the wire"), "not prose at an end");
  // The article in a quote that is all its wrapper holds: it is the body's one block, and its
  // paragraphs still mix; so they do with implied ends.
  for (const std::string& closing : {std::string("</p>"), std::string()}) {
    std::string paragraphs;
    for (int k = 0; k < 3; ++k) paragraphs += "<p>" + Prose("in" + std::to_string(k)) + closing;
    const std::string wrapped =
        Page("<div class=content><blockquote>" + paragraphs + "</blockquote></div>");
    const ArticlePlan wrapped_plan = PlanArticle(wrapped);
    EXPECT_EQ(wrapped_plan.units.size(), 3u) << closing;
    EXPECT_NE(GroupOf(wrapped, wrapped_plan, "Paragraph in0"), -1) << closing;
    EXPECT_EQ(GroupOf(wrapped, wrapped_plan, "Paragraph in2"),
              GroupOf(wrapped, wrapped_plan, "Paragraph in0"))
        << closing;
  }
}

TEST(UnitRules, BrPartedTextInOneCellMovesRunByRun) {
  // The article is text in one <td>, in a <font> or not, its paragraphs parted by <br><br>:
  // each run is a unit, and the separators stay where they are.
  std::string runs;
  for (int k = 0; k < 4; ++k) runs += (k ? "<br><br>\n" : "") + Prose("run" + std::to_string(k));
  for (const auto& [open, close] : {std::pair<std::string, std::string>{"", ""},
                                    {"<font size=2>", "</font>"},
                                    {"<span class=text>", "</span>"}}) {
    const std::string page =
        "<html><body><table><tr><td class=nav><a href=/>Home</a> "
        "<a href=/n>News</a></td></tr><tr><td>" +
        open + runs + close + "</td></tr></table></body></html>";
    const ArticlePlan plan = PlanArticle(page);
    std::vector<std::string> texts;
    for (const ArticleUnit& unit : plan.units) {
      texts.push_back(page.substr(unit.begin, unit.end - unit.begin));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{Prose("run0"), Prose("run1"), Prose("run2"),
                                               Prose("run3")}))
        << open;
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
