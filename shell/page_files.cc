#include "shell/page_files.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The executable's full path; empty when /proc/self/exe cannot be read.
const std::string& ExecutablePath() {
  // Computed on the first call and kept for the run; a later change to the link is never seen.
  static const std::string path = [] {
    gchar* target = g_file_read_link("/proc/self/exe", nullptr);
    // g_file_read_link gives null on failure, which becomes the empty string.
    std::string result = target ? target : "";
    g_free(target);
    return result;
  }();
  return path;
}

// Empty until SetPagesDirectory is called; a string set here, even an empty one, counts as chosen.
std::optional<std::string>& ChosenPagesDirectory() {
  static std::optional<std::string> folder;
  return folder;
}

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};

}  // namespace

// "/opt/tool/tessivane" gives "/opt/tool", and "/tessivane" gives "" because the cut falls at
// index 0.
std::string DirectoryOf(std::string_view path) {
  size_t last_separator = path.rfind('/');
  if (last_separator == std::string_view::npos) return {};
  return std::string(path.substr(0, last_separator));
}

const std::string& ProgramDirectory() {
  static const std::string directory = DirectoryOf(ExecutablePath());
  return directory;
}

void SetPagesDirectory(std::string folder) {
  ChosenPagesDirectory() = std::move(folder);
}

const std::string& PagesDirectory() {
  const std::optional<std::string>& chosen = ChosenPagesDirectory();
  return chosen ? *chosen : ProgramDirectory();
}

Text PageFilePath(std::string_view suffix) {
  // This tests ExecutablePath, not ProgramDirectory, so an executable at "/tessivane" still yields
  // "/backup.html".
  if (!ChosenPagesDirectory() && ExecutablePath().empty()) return {};
  return PagesDirectory() + std::string(suffix);
}

namespace {

constexpr std::string_view kAddressStart = "tessivane://article";
constexpr std::string_view kPageQuery = "?page=";

// "backup" for "/backup.html".
std::string_view PageName(std::string_view suffix) {
  // A suffix without '.' keeps everything after its first character.
  suffix.remove_prefix(1);
  return suffix.substr(0, suffix.find('.'));
}

std::string RealPath(const std::string& path) {
  // realpath resolves links, "." and "..", and gives null for a path that does not exist, which
  // becomes "".
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? real.get() : "";
}

}  // namespace

std::string PageAddress(std::string_view suffix, const std::string& article_path) {
  const std::string path = article_path.empty() ? PageFilePath(suffix) : article_path;
  // The page file path is checked even when an article path is given, so no address exists without
  // somewhere to write the page.
  if (PageFilePath(suffix).empty() || path.empty()) return {};
  // '/' is left as is; other reserved bytes and high bytes are percent-encoded, e.g. a space
  // becomes %20 and 0xFF becomes %FF.
  std::unique_ptr<char, GFreeDeleter> escaped(g_uri_escape_string(path.c_str(), "/", FALSE));
  return std::string(kAddressStart) + escaped.get() + std::string(kPageQuery) +
         std::string(PageName(suffix));
}

AddressedFile ResolvePageAddress(std::string_view address, const std::string& folder) {
  if (!address.starts_with(kAddressStart)) return {};
  address.remove_prefix(kAddressStart.size());
  address = address.substr(0, address.find('#'));
  const size_t query = address.find('?');
  // Only an exact "?page=backup" or "?page=index" names a page file, whatever path comes before
  // it; any other query, e.g. "?v=3", is dropped and the path is resolved as a file.
  if (query != std::string_view::npos) {
    for (const auto& [page, kind] : {std::pair{kBackupPage, AddressedFile::Kind::kArticlePage},
                                     std::pair{kIndexPage, AddressedFile::Kind::kShufflePage}}) {
      if (address.substr(query) == std::string(kPageQuery) + std::string(PageName(page))) {
        return {kind, PageFilePath(page)};
      }
    }
    address = address.substr(0, query);
  }
  // An escaped '/' or NUL is refused by the unescaping itself.
  std::unique_ptr<char, GFreeDeleter> path(
      g_uri_unescape_segment(address.data(), address.data() + address.size(), "/"));
  if (!path || folder.empty()) return {};
  const std::string real_folder = RealPath(folder);
  const std::string real = RealPath(path.get());
  if (real_folder.empty() || real.empty()) return {};
  // The trailing '/' keeps a sibling such as "folder-private" out. Because of it, the folder
  // itself (equal to real_folder) is refused.
  const std::string inside = real_folder == "/" ? "/" : real_folder + "/";
  if (!real.starts_with(inside)) return {};
  return {AddressedFile::Kind::kArticleFile, real};
}

Status WritePageFile(std::string_view suffix, std::string_view text) {
  return ReplaceFileContents(PageFilePath(suffix), text);
}
