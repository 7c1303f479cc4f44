#include "shell/body_anchor.h"

#include <algorithm>
#include <cctype>

#include "common/article_body.h"

namespace {

// Elements whose content the parser reads as text up to their own end tag.
constexpr std::string_view kRawTextTags[] = {"script", "style", "textarea",
                                             "title",  "xmp",   "iframe"};

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether `page` at `at` (just past '<') holds `name` in any case, ending there.
bool NameAt(std::string_view page, size_t at, std::string_view name) {
  if (page.size() - at < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(page[at + i])) != name[i]) return false;
  }
  return at + name.size() == page.size() || !IsNameChar(page[at + name.size()]);
}

// The first byte past `from` where the end tag of `name` begins; the page's end when none.
size_t EndTagFrom(std::string_view page, size_t from, std::string_view name) {
  for (size_t at = page.find("</", from); at != std::string_view::npos;
       at = page.find("</", at + 2)) {
    if (NameAt(page, at + 2, name)) return at;
  }
  return page.size();
}

}  // namespace

size_t StartTagsBefore(std::string_view page, std::string_view tag, size_t end) {
  end = std::min(end, page.size());
  size_t count = 0;
  for (size_t at = page.find('<'); at < end; at = page.find('<', at + 1)) {
    if (page.substr(at, 4) == "<!--") {
      const size_t close = page.find("-->", at + 4);
      if (close == std::string_view::npos) break;
      at = close + 2;
      continue;
    }
    if (NameAt(page, at + 1, tag)) ++count;
    for (std::string_view raw : kRawTextTags) {
      if (NameAt(page, at + 1, raw)) {
        at = EndTagFrom(page, at + 1, raw);
        break;
      }
    }
  }
  return count;
}

std::optional<BodyAnchor> FindBodyAnchor(std::string_view page) {
  const ArticlePlan plan = PlanArticle(page);
  if (!plan.body.found || plan.body.tag.empty()) return std::nullopt;
  BodyAnchor anchor;
  for (char c : plan.body.tag) {
    if (!IsNameChar(c)) return std::nullopt;
    anchor.tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  anchor.index = StartTagsBefore(page, anchor.tag, plan.body.begin);
  return anchor;
}

// A field the page focuses on its own (autofocus), before the user does anything, is let go, and
// the body scrolled back into view, as focusing it scrolled to it. The scroll is made again when
// the view is first shown or resized: a page loaded before its view was laid out had nowhere to
// scroll yet.
std::string ScrollScript(const BodyAnchor& anchor) {
  return "(function() {"
         " var scroll = function() {"
         "  var focused = document.activeElement;"
         "  if (focused && focused !== document.body && focused.blur) focused.blur();"
         "  var body = document.getElementsByTagName('" +
         anchor.tag + "')[" + std::to_string(anchor.index) +
         "];"
         "  if (body) body.scrollIntoView(true);"
         " };"
         " var userActed = false;"
         " var acted = function() { userActed = true; };"
         " ['mousedown', 'keydown', 'wheel', 'touchstart'].forEach(function(type) {"
         "  window.addEventListener(type, acted, true); });"
         " window.addEventListener('focusin', function() { if (!userActed) scroll(); }, true);"
         " window.addEventListener('resize', function() { if (!userActed) scroll(); });"
         " document.addEventListener('visibilitychange',"
         "  function() { if (!userActed) scroll(); });"
         " scroll();"
         "})();";
}
