#include "shell/body_anchor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StartTagsBefore, CountsStartTagsAsAParserReadsThem) {
  const struct {
    const char* page;
    size_t count;  // of <div> before the end of the page
  } cases[] = {
      {"<div><DIV class=x><Div/>", 3},
      {"<divx><divider><div\n>", 1},         // only the whole name
      {"<!-- <div> --><div>", 1},            // not inside a comment
      {"<script>'<div>'</script><div>", 1},  // nor a script's text
      {"<style>a<div{}</STYLE ><textarea><div></textarea>", 0},
      {"<title><div></title><div><!-- unclosed <div>", 1},  // an open comment ends the count
      {"</div><div>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(StartTagsBefore(c.page, "div", std::string(c.page).size()), c.count);
  }
  EXPECT_EQ(StartTagsBefore("<div><div><div>", "div", 5), 1u);  // before byte 5 only
}

TEST(FindBodyAnchor, NamesTheBodyElementBehindAPagesNavigation) {
  std::string page = "<html><body><div class=nav>";
  for (int i = 0; i < 30; ++i) page += "<div><a href=/x>栏目</a></div>";
  page += "</div><script>document.write('<div>')</script><div class=\"article-content\">";
  for (int i = 1; i <= 6; ++i) {
    page += "<p>第" + std::to_string(i) +
            "段：网站运营中，原创内容一直是搜索引擎判断页面价值的重要依据，读者依然能够顺畅地阅读。"
            "</p>";
  }
  page += "</div><div class=footer>版权所有</div></body></html>";
  const std::optional<BodyAnchor> anchor = FindBodyAnchor(page);
  ASSERT_TRUE(anchor.has_value());
  EXPECT_EQ(anchor->tag, "div");
  EXPECT_EQ(anchor->index, 31u);  // the navigation and its 30 entries come first
  EXPECT_NE(ScrollScript(*anchor).find("getElementsByTagName('div')[31]"), std::string::npos);
}

}  // namespace
