// The page files the window writes as copies of what its views show (backup.html, the article;
// index.html, its latest shuffle): beside the executable, or in a folder named at start; and the
// addresses the views show them at.
#pragma once

#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "text/text_ops.h"

inline constexpr std::string_view kBackupPage = "/backup.html";
inline constexpr std::string_view kIndexPage = "/index.html";

// The directory part of `path`: everything before its last '/'; empty when it has none.
std::string DirectoryOf(std::string_view path);

// The directory that holds the running executable (from /proc/self/exe); fixed for the run.
const std::string& ProgramDirectory();

// Sends the page files to `folder` (an absolute path without a trailing '/') instead of
// ProgramDirectory(). Call it before any page file is written or shown.
void SetPagesDirectory(std::string folder);

// The folder that holds the page files: the one given to SetPagesDirectory, else
// ProgramDirectory().
const std::string& PagesDirectory();

// PagesDirectory() followed by `suffix`, which begins with '/'. Empty when the executable's path
// cannot be read and no folder was set, so that nothing is written to the root directory instead.
Text PageFilePath(std::string_view suffix);

// The scheme of the addresses the views load pages by; this process answers them.
inline constexpr char kPageScheme[] = "tessivane";

// The address a view is given for the page file `suffix`: tessivane://article followed by the
// article's own path (`article_path`, escaped; PageFilePath(suffix) for the sample or a pasted
// article) and ?page=backup or ?page=index. Relative links in the page so resolve in the
// article's folder. Empty when PageFilePath(suffix) is.
std::string PageAddress(std::string_view suffix, const std::string& article_path);

// What a view's request for `address` is answered with: the article's page (backup) or its
// shuffle's (index), with the page file's path; a file inside `folder` (the article's folder, to
// which its relative images and styles lead; empty for none) with its real path; or nothing:
// another scheme, a path outside the folder or one that does not exist.
struct AddressedFile {
  enum class Kind { kArticlePage, kShufflePage, kArticleFile, kRefused };
  Kind kind = Kind::kRefused;
  std::string path;
};
AddressedFile ResolvePageAddress(std::string_view address, const std::string& folder);

// Writes exactly the bytes of `text` (no byte-order mark, header or charset declaration) to the
// page file PageFilePath(suffix) with ReplaceFileContents, whose status it returns.
Status WritePageFile(std::string_view suffix, std::string_view text);
