// Every threshold and word list the article reader weighs, each with what it is for and the page
// shape that taught it. docs/reading-pages.md tells the rules in prose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Text lengths, in bytes of the page as written.

// A paragraph scores from this much text; shorter lines are labels, dates and captions.
inline constexpr uint64_t kParagraphText = 25;
// A unit with no comma and less text than this does not read as prose (a date line, a byline).
inline constexpr uint64_t kWeakUnitText = 200;
// A line wholly in bold and shorter than this is a subheading (<p><strong>一、背景</strong></p>).
inline constexpr uint64_t kBoldHeadingText = 200;
// A unit without a comma that ends as a sentence reads as prose from this much text on: a short
// news paragraph ("The council will vote on Tuesday.").
inline constexpr uint64_t kSentenceText = 30;
// Between prose, a unit that ends as a sentence reads as prose from this much text on, however
// much of it lies in links (at least kSentenceText outside them): a news or wiki paragraph that
// links its sources, not a "Read more: <a>…</a>" line.
inline constexpr uint64_t kLinkedSentenceText = 100;
// At the body's front, a unit that ends as a sentence reads as prose from this much text on, with
// or without a comma: the article's first paragraph ("The keeper will undergo a medical today
// ahead of the move."), not a lead-in line ("Good morning! Here is the news.").
inline constexpr uint64_t kOpeningSentenceText = 100;
// The enumeration comma lists names; alone it makes no prose (a title "甲、乙参加调研").
inline constexpr std::string_view kEnumerationCommas[] = {"\xE3\x80\x81" /* 、 */,
                                                          "\xA1\xA2" /* 、 GBK */};
// At the body's ends, a line shorter than this that does not end as a sentence is a headline or a
// subtitle, commas or not ("Revenge, or cosplay?").
inline constexpr uint64_t kEndLineText = 100;
// A comma-free <p> shorter than this is a label ("Advertisement", "Related"), not a sentence.
inline constexpr uint64_t kLabelText = 60;
// A line right after a picture and shorter than this is its caption ("搜救现场。").
inline constexpr uint64_t kCaptionText = 60;
// A body with less paragraph text than this is sought again, parts flagged unlikely counted:
// pages whose whole article sits in a "comment" or "share" wrapper.
inline constexpr uint64_t kLeastBodyText = 500;

// Links. Text that is mostly link text is a menu or a list of stories, not prose.

// A unit with more than a third of its text in links stays (a "read more" line, a tag list).
inline bool MostlyLinks(uint64_t text, uint64_t link) {
  return link * 3 > text;
}
// A list, table, quote or item with more than half of its text in links is a link list and stays
// out of the units (a column of story cards keeps its items).
inline bool HalfLinks(uint64_t text, uint64_t link) {
  return link * 2 > text;
}

// Scoring the body, as reader modes do.

// A paragraph scores 1, one per comma, and one per this many bytes of text...
inline constexpr double kScoreTextBytes = 100;
// ...up to this many for its length.
inline constexpr double kScoreTextMost = 3;
// Its score goes to its holder and this many levels in all (holder included).
inline constexpr size_t kScoreLevels = 5;
// What a paragraph's score is divided by at `level` above its holder: all of it to the holder,
// half to the grandparent, then level * 3 (a page's outer frame gathers little).
inline double ScoreDivider(size_t level) {
  return level == 0 ? 1.0 : level == 1 ? 2.0 : static_cast<double>(level) * 3;
}
// A class or id with a positive (negative) word weighs this much for (against) its element.
inline constexpr int kHintWeight = 25;
// Tag weights: a <div> is most often the article's box; <pre>, <td> and quotes hold prose
// sometimes; lists, forms and addresses rarely; headings and header cells never.
inline constexpr int kDivWeight = 5;
inline constexpr int kProseBoxWeight = 3;
inline constexpr int kListWeight = -3;
inline constexpr int kHeadingWeight = -5;
// The top scorer gives way to an ancestor that scores higher, while the scores on the way stay
// above 1 / kClimbDivisor of it (a body cut by a wrapper div around each section).
inline constexpr double kClimbDivisor = 3;
// Parts beside the body that score this share of it (given it again when they share its class),
// and at least kSiblingLeast, join it: an article cut into sections.
inline constexpr double kSiblingShare = 0.2;
inline constexpr double kSiblingLeast = 10;
// Same-shaped wrappers (<section><div><div>, one part in each) are sought this many levels above
// the body.
inline constexpr size_t kSameShapeLevels = 3;
// Form controls and their labels: a part whose text lies mostly inside them (more than
// kControlTextShare of it) is a search bar, a sign-in box or a dialog, not the article.
inline constexpr std::string_view kControlTags[] = {"label",    "option", "button",
                                                    "textarea", "select", "legend"};
inline constexpr double kControlTextShare = 0.5;
// At most this many such parts are passed over in seeking the body.
inline constexpr size_t kChromePassedOver = 3;

// The units' shape rule: where at least kShapeRuleUnits units are left and more than half share
// one kind and tag, an element of another shape at either end is a lead or a summary box.
inline constexpr size_t kShapeRuleUnits = 4;

// Class and id words, matched anywhere in the value with ASCII letters folded.

// Weigh against their element (kHintWeight): navigation, comments, meta data, ads.
inline constexpr std::string_view kNegativeHints[] = {
    "-ad-",   "hidden", "banner",   "combx",   "comment",    "com-",      "contact",
    "foot",   "gdpr",   "masthead", "media",   "meta",       "promo",     "related",
    "scroll", "share",  "shoutbox", "sidebar", "skyscraper", "sponsor",   "shopping",
    "tags",   "widget", "nav",      "menu",    "breadcrumb", "copyright", "author"};
inline constexpr std::string_view kBodyTextInChinese = "\xE6\xAD\xA3\xE6\x96\x87";  // 正文
inline constexpr std::string_view kContentInChinese = "\xE5\x86\x85\xE5\xAE\xB9";   // 内容
// Weigh for their element: the article's own box.
inline constexpr std::string_view kPositiveHints[] = {
    "article", "body",  "content",          "entry",          "main", "page", "post", "text",
    "blog",    "story", kBodyTextInChinese, kContentInChinese};
// Mark a part that is never the article: its paragraphs score nothing and it stays whole.
inline constexpr std::string_view kUnlikelyHints[] = {
    "-ad-",   "banner",     "breadcrumb",   "combx",      "comment", "community",
    "extra",  "footer",     "gdpr",         "header",     "menu",    "related",
    "remark", "replies",    "rss",          "shoutbox",   "sidebar", "skyscraper",
    "social", "sponsor",    "supplemental", "pagination", "pager",   "popup",
    "navbar", "navigation", "newsletter",   "signup"};
// Sharing parts: a share bar, but also "js_img_share_area" around a whole article, where the name
// says that its pictures can be shared; unlikely unless it holds most of the page's prose.
inline constexpr std::string_view kWeakUnlikelyHints[] = {"share-", "-share", "share_", "_share"};
// "shared" is an adjective, not a sharing part.
inline constexpr std::string_view kSharedHints[] = {"shared"};
// Lift the unlikely words: "comment-body", "main-header", "article-extra".
inline constexpr std::string_view kMaybeArticleHints[] = {"and",     "article", "body",  "column",
                                                          "content", "main",    "shadow"};

// Notes about the article rather than parts of it: they stay at the body's ends.

// A line wholly within one of these pairs is an aside ("(记者 张三)", "【编者按】").
inline constexpr std::string_view kNoteOpenBrackets[] = {
    "(", "\xEF\xBC\x88" /* （ */, "\xE3\x80\x90" /* 【 */, "[", "\xA3\xA8" /* （ GBK */};
inline constexpr std::string_view kNoteCloseBrackets[] = {
    ")", "\xEF\xBC\x89" /* ） */, "\xE3\x80\x91" /* 】 */, "]", "\xA3\xA9" /* ） GBK */};
// Before a note's opening words, one of these brackets may stand.
inline constexpr std::string_view kNoteWordBrackets[] = {"(", "\xEF\xBC\x88", "\xE3\x80\x90", "["};
// A Chinese news page's byline words (original title, editor, source, author) and a news
// agency's credit lines open a note. 本文 ("this article") opens one only as a source, author or
// reprint line (本文由…, 本文来源…); a blog's opening "本文介绍了…" is the article's own sentence.
inline constexpr std::string_view kNoteOpenings[] = {
    "\xE5\x8E\x9F\xE6\xA0\x87\xE9\xA2\x98" /* 原标题 */,
    "\xE8\xB4\xA3\xE4\xBB\xBB\xE7\xBC\x96\xE8\xBE\x91" /* 责任编辑 */,
    "\xE8\xB4\xA3\xE7\xBC\x96" /* 责编 */,
    "\xE7\xBC\x96\xE8\xBE\x91\xEF\xBC\x9A" /* 编辑： */,
    "\xE6\x9D\xA5\xE6\xBA\x90\xEF\xBC\x9A" /* 来源： */,
    "\xE4\xBD\x9C\xE8\x80\x85\xEF\xBC\x9A" /* 作者： */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE7\x94\xB1" /* 本文由 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE4\xB8\xBA" /* 本文为 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE7\xB3\xBB" /* 本文系 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE6\x9D\xA5\xE6\xBA\x90" /* 本文来源 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE6\x9D\xA5\xE8\x87\xAA" /* 本文来自 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE8\xBD\xAC\xE8\xBD\xBD" /* 本文转载 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE8\xBD\xAC\xE8\x87\xAA" /* 本文转自 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE9\xA6\x96\xE5\x8F\x91" /* 本文首发 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE9\x93\xBE\xE6\x8E\xA5" /* 本文链接 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE5\x9C\xB0\xE5\x9D\x80" /* 本文地址 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE5\x8E\x9F" /* 本文原 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE4\xBD\x9C\xE8\x80\x85\xEF\xBC\x9A" /* 本文作者： */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE7\xBC\x96\xE8\xBE\x91" /* 本文编辑 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE4\xBB\x85\xE4\xBB\xA3\xE8\xA1\xA8" /* 本文仅代表 */,
    "\xE6\x9C\xAC\xE6\x96\x87\xE8\xA7\x82\xE7\x82\xB9" /* 本文观点 */,
    "\xD4\xAD\xB1\xEA\xCC\xE2" /* 原标题 GBK */,
    "\xD4\xF0\xC8\xCE\xB1\xE0\xBC\xAD" /* 责任编辑 GBK */,
    "Reporting by",
    "Additional reporting by",
    "Editing by"};
// A news agency's closing credit.
inline constexpr std::string_view kNoteEndings[] = {
    "contributed to this report.", "contributed to this story.", "contributed reporting."};

// Frame lines at the body's ends, told by their words or shape.

// Words that make a line shorter than kNoteLineText a note wherever they stand in it (lower case,
// matched in any case): copyright and licence trailers, credits.
inline constexpr std::string_view kNoteWords[] = {
    "copyright",
    "\xC2\xA9" /* © */,
    "\xE2\x93\x92" /* ⓒ */,
    "&copy;",
    "all rights reserved",
    "contributed reporting",
    "\xE7\x89\x88\xE6\x9D\x83\xE6\x89\x80\xE6\x9C\x89" /* 版权所有 */,
    "\xB0\xE6\xC8\xA8\xCB\xF9\xD3\xD0" /* 版权所有 GBK */};
inline constexpr uint64_t kNoteLineText = 200;
// A byline: one of these openings, no sentence, shorter than kBylineText.
inline constexpr std::string_view kBylineOpenings[] = {"By ", "BY "};
inline constexpr uint64_t kBylineText = 100;
// A date line: a year (1900-2099) in its text, no sentence, shorter than kDateLineText.
inline constexpr uint64_t kDateLineText = 80;

// Replies after the article: a thread's posts each open with a header line (a date and a clock
// time, no sentence, shorter than kPostHeaderText). Where at least kReplyHeaders such lines stand
// between the body's units, after at least kUnitsBeforeReplies units, the first opens the replies:
// it and every unit after it stay.
inline constexpr uint64_t kPostHeaderText = 160;
inline constexpr size_t kReplyHeaders = 2;
inline constexpr size_t kUnitsBeforeReplies = 3;

// Outline headings written as short lines: "一、背景", "（一）做法", "第二章", "1. …", "IV. …".

// A line opening with an outline number and shorter than this heads a section; longer, it is a
// numbered paragraph and moves.
inline constexpr uint64_t kOutlineHeadingText = 60;
// Chinese numerals, in UTF-8 and GBK: 一二三四五六七八九十百零〇.
inline constexpr std::string_view kOutlineNumerals[] = {
    "\xE4\xB8\x80", "\xE4\xBA\x8C", "\xE4\xB8\x89", "\xE5\x9B\x9B", "\xE4\xBA\x94",
    "\xE5\x85\xAD", "\xE4\xB8\x83", "\xE5\x85\xAB", "\xE4\xB9\x9D", "\xE5\x8D\x81",
    "\xE7\x99\xBE", "\xE9\x9B\xB6", "\xE3\x80\x87", "\xD2\xBB",     "\xB6\xFE",
    "\xC8\xFD",     "\xCB\xC4",     "\xCE\xE5",     "\xC1\xF9",     "\xC6\xDF",
    "\xB0\xCB",     "\xBE\xC5",     "\xCA\xAE",     "\xB0\xD9",     "\xC1\xE3"};
// Before the number: "(" or "（" (then a closing one follows it), or 第 (then a chapter word).
inline constexpr std::string_view kOutlineOpenBrackets[] = {"(", "\xEF\xBC\x88", "\xA3\xA8"};
inline constexpr std::string_view kOutlineCloseBrackets[] = {")", "\xEF\xBC\x89", "\xA3\xA9"};
inline constexpr std::string_view kOutlineOrdinal[] = {"\xE7\xAC\xAC", "\xB5\xDA"};  // 第
// 章 节 篇 部分 条, in UTF-8 and GBK.
inline constexpr std::string_view kOutlineChapterWords[] = {
    "\xE7\xAB\xA0", "\xE8\x8A\x82", "\xE7\xAF\x87", "\xE9\x83\xA8\xE5\x88\x86", "\xE6\x9D\xA1",
    "\xD5\xC2",     "\xBD\xDA",     "\xC6\xAA",     "\xB2\xBF\xB7\xD6",         "\xCC\xF5"};
// After a bare number: 、 ． ） (UTF-8, GBK), or "." or ")" before a space (not "1.5 million").
inline constexpr std::string_view kOutlineNumberEnds[] = {
    "\xE3\x80\x81", "\xA1\xA2", "\xEF\xBC\x8E", "\xA3\xAE", "\xEF\xBC\x89", "\xA3\xA9"};
inline constexpr std::string_view kOutlineAsciiNumberEnds[] = {".", ")"};
// Roman numerals, upper case: "IV. Outlook".
inline constexpr std::string_view kRomanDigits = "IVXLC";

// Frame pieces anywhere in the body: captions and photo credits, author boxes, sign-up and share
// prompts, tag lines, licence trailers, embedded posts. They stay wherever they stand.

// A unit whose own class or id holds one of these words (ASCII letters folded) is such a piece:
// "wp-caption-text", "credit", "byline", "author-bio", "profile", "embedded-post". Words of a
// kind of part only, never a site's or a network's name.
inline constexpr std::string_view kFramePieceHints[] = {
    "caption", "credit", "byline", "author",  "embed",  "subscribe", "signup", "newsletter",
    "comment", "reply",  "tags",   "tagline", "donate", "copyright", "licen",  "profile"};
// ...and "share", unless it stands only inside "shared" (an adjective:
// "trouble-with-shared-history").
inline constexpr std::string_view kShareHints[] = {"share"};
// A line with less text than this may be a frame piece by its words.
inline constexpr uint64_t kFramePieceText = 200;
// A line that opens with one of these (ASCII letters folded) is a frame piece: a photo credit,
// an author box, a prompt, a tag line.
inline constexpr std::string_view kFramePieceOpenings[] = {
    "photo:",
    "photos:",
    "photograph:",
    "image:",
    "picture:",
    "credit:",
    "about the author",
    "subscribe",
    "sign up",
    "follow us",
    "share this",
    "tags:",
    "tagged",
    "filed under",
    "posted in",
    "this entry was posted",
    "\xE5\x9B\xBE\xEF\xBC\x9A" /* 图： */,
    "\xE5\x9B\xBE\x2F" /* 图/ */,
    "\xE6\xA0\x87\xE7\xAD\xBE" /* 标签 */,
    "\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D" /* 关键词 */,
    "\xE5\x85\xB3\xE9\x94\xAE\xE5\xAD\x97" /* 关键字 */,
    "\xB1\xEA\xC7\xA9" /* 标签 GBK */,
    "\xB9\xD8\xBC\xFC\xB4\xCA" /* 关键词 GBK */};
// An author box titled "About Jane Doe:": this opening, then a colon within the line's first
// visible bytes.
inline constexpr std::string_view kAboutOpening = "about ";
// Words that make a short line a frame piece wherever they stand in it (ASCII letters folded):
// credits, prompts, licence trailers. Longer Chinese phrases carry their GBK form as well.
inline constexpr std::string_view kFramePieceWords[] = {
    "\xC2\xA9" /* © before a photographer's name */,
    "&copy;",
    "photo by",
    "photos by",
    "photo credit",
    "photograph by",
    " photo/" /* "(Agency Photo/Jane Roe)" */,
    "image credit",
    "image by",
    "image via",
    "enter your email",
    "click here",
    "your inbox",
    "licensed under",
    "creative commons",
    "\xE5\x9B\xBE\xE7\x89\x87\xE6\x9D\xA5\xE6\xBA\x90" /* 图片来源 */,
    "\xEF\xBC\x88\xE5\x9B\xBE" /* （图 */,
    "\xE6\x91\x84\xE5\xBD\xB1\xEF\xBC\x9A" /* 摄影： */,
    "\xE4\xBE\x9B\xE5\x9B\xBE" /* 供图 */,
    "\xE8\xB5\x84\xE6\x96\x99\xE5\x9B\xBE" /* 资料图 */,
    "\xE4\xBD\x9C\xE8\x80\x85\xE7\xAE\x80\xE4\xBB\x8B" /* 作者简介 */,
    "\xE5\x85\xB3\xE4\xBA\x8E\xE4\xBD\x9C\xE8\x80\x85" /* 关于作者 */,
    "\xE5\x88\x86\xE4\xBA\xAB\xE5\x88\xB0" /* 分享到 */,
    "\xE6\x89\xAB\xE7\xA0\x81\xE5\x85\xB3\xE6\xB3\xA8" /* 扫码关注 */,
    "\xE7\x82\xB9\xE5\x87\xBB\xE5\x85\xB3\xE6\xB3\xA8" /* 点击关注 */,
    "\xE5\x85\xB3\xE6\xB3\xA8\xE6\x88\x91\xE4\xBB\xAC" /* 关注我们 */,
    "\xE4\xBA\x8C\xE7\xBB\xB4\xE7\xA0\x81" /* 二维码 */,
    "\xE7\xBD\x91\xE5\x8F\x8B\xE8\xAF\x84\xE8\xAE\xBA" /* 网友评论: a comment section's notice */,
    "\xE8\xBD\xAC\xE8\xBD\xBD\xE8\xAF\xB7" /* 转载请 */,
    "\xE6\x9C\xAA\xE7\xBB\x8F\xE6\x8E\x88\xE6\x9D\x83" /* 未经授权 */,
    "\xE7\xA6\x81\xE6\xAD\xA2\xE8\xBD\xAC\xE8\xBD\xBD" /* 禁止转载 */,
    "\xCD\xBC\xC6\xAC\xC0\xB4\xD4\xB4" /* 图片来源 GBK */,
    "\xD7\xF7\xD5\xDF\xBC\xF2\xBD\xE9" /* 作者简介 GBK */,
    "\xC9\xA8\xC2\xEB\xB9\xD8\xD7\xA2" /* 扫码关注 GBK */,
    "\xB5\xE3\xBB\xF7\xB9\xD8\xD7\xA2" /* 点击关注 GBK */,
    "\xD7\xAA\xD4\xD8\xC7\xEB\xD7\xA2\xC3\xF7" /* 转载请注明 GBK */,
    "\xCE\xB4\xBE\xAD\xCA\xDA\xC8\xA8" /* 未经授权 GBK */,
    "\xCD\xF8\xD3\xD1\xC6\xC0\xC2\xDB" /* 网友评论 GBK */,
    "\xB7\xD6\xCF\xED\xB5\xBD" /* 分享到 GBK */,
    "\xB9\xD8\xD7\xA2\xCE\xD2\xC3\xC7" /* 关注我们 GBK */,
    "\xB6\xFE\xCE\xAC\xC2\xEB" /* 二维码 GBK */};
