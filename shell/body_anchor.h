// Where a view scrolls to show an article's body: its element named by tag and by how many
// elements of that tag start before it, as the page's own DOM numbers them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct BodyAnchor {
  std::string tag;   // lower case, letters and digits only
  size_t index = 0;  // document.getElementsByTagName(tag)[index]
};

// The element of the body the reader finds in `page` (bytes of an ASCII-compatible encoding);
// none when it finds none. Start tags are counted outside comments and the raw text of script,
// style, textarea, title, xmp and iframe, as an HTML parser reads them.
std::optional<BodyAnchor> FindBodyAnchor(std::string_view page);

// Counts the start tags of `tag` (lower case) in `page` before byte `end`, read as FindBodyAnchor
// reads them.
size_t StartTagsBefore(std::string_view page, std::string_view tag, size_t end);

// The program's own script that scrolls a view so that `anchor`'s element stands at its top, and
// takes the focus from a field the page focused itself.
std::string ScrollScript(const BodyAnchor& anchor);
