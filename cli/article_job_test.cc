#include "cli/article_job.h"

#include <gtest/gtest.h>

namespace {

// The one decision on a result, the same for a single run and a batch: a result with the
// article's bytes is unchanged, for the reason the stats give, and refused only under
// --fail-unchanged; whatever is decided, the record tells what the shuffle found.
TEST(JudgeResult, AnUnchangedResultIsWarnedOfOrRefused) {
  struct Case {
    std::string result;
    bool fail_unchanged;
    ArticleStatus status;
    std::string message;
    bool refused;
  };
  const std::string article = "<p>a</p><p>a</p>";
  const std::string alike = "unchanged: its 2 paragraphs read alike wherever they go";
  const Case cases[] = {
      {"<p>b</p><p>a</p>", false, ArticleStatus::kShuffled, "", false},
      {"<p>b</p><p>a</p>", true, ArticleStatus::kShuffled, "", false},
      {article, false, ArticleStatus::kUnchanged, alike, false},
      {article, true, ArticleStatus::kFailed, alike, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result + (c.fail_unchanged ? " --fail-unchanged" : ""));
    ShuffleOptions options;
    options.fail_unchanged = c.fail_unchanged;
    ArticleFacts facts;
    facts.encoding = Encoding::kGbk;
    facts.source = EncodingSource::kMetaCharset;
    facts.stats = {2, 2};
    ArticleRecord record;
    record.output = "out.html";
    const Status judged = JudgeResult(article, c.result, facts, options, &record);
    EXPECT_EQ(!judged.ok(), c.refused);
    if (c.refused) {
      EXPECT_EQ(judged.kind(), StatusKind::kUnchanged);
      EXPECT_EQ(judged.message(), alike);
    }
    EXPECT_EQ(record.status, c.status);
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.encoding, "GBK");
    EXPECT_EQ(record.encoding_source, EncodingSource::kMetaCharset);
    EXPECT_EQ(record.stats.paragraphs_found, 2u);
    EXPECT_EQ(record.output, "out.html");
  }
}

}  // namespace
