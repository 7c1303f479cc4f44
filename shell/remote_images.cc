#include "shell/remote_images.h"

#include <cctype>
#include <string>

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The value of the src attribute in the tag `tag` (its text from "<img" to ">"), lower case;
// empty when it has none.
std::string SourceOf(std::string_view tag) {
  const std::string lower = Lower(tag);
  for (size_t at = lower.find("src"); at != std::string::npos; at = lower.find("src", at + 3)) {
    if (!std::isspace(static_cast<unsigned char>(lower[at - 1]))) continue;
    size_t value = lower.find_first_not_of(" \t\r\n", at + 3);
    if (value == std::string::npos || lower[value] != '=') continue;
    value = lower.find_first_not_of(" \t\r\n\"'", value + 1);
    return value == std::string::npos ? "" : lower.substr(value);
  }
  return "";
}

}  // namespace

size_t RemoteImagesIn(std::string_view page) {
  size_t count = 0;
  const std::string lower = Lower(page);
  for (size_t at = lower.find("<img"); at != std::string::npos; at = lower.find("<img", at + 4)) {
    const size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    const char after = lower[at + 4];
    if (!std::isspace(static_cast<unsigned char>(after)) && after != '/' && after != '>') continue;
    const std::string source = SourceOf(page.substr(at + 4, end - at - 4));
    if (source.starts_with("http:") || source.starts_with("https:") || source.starts_with("//")) {
      ++count;
    }
  }
  return count;
}
