// Test helper: the built-in sample's blocks, in text order, as its CR LF separators give them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/sample_article.h"

inline std::vector<std::string> SampleBlocks() {
  std::vector<std::string> blocks;
  std::string_view rest = SampleArticle();
  for (size_t cut; (cut = rest.find("\r\n")) != std::string_view::npos;
       rest.remove_prefix(cut + 2)) {
    blocks.emplace_back(rest.substr(0, cut));
  }
  blocks.emplace_back(rest);
  return blocks;
}
