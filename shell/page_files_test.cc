/*
 * Tests ReplaceFileContents: exact bytes, the new file's mode, symbolic links, a missing folder, a
 * name taken by a directory, an empty path, a full disk and a read-only folder. It also tests the
 * page file paths beside the executable and the building and resolving of page addresses. The last
 * two write cases need a separate process, so main re-runs this binary with a mode flag, either
 * under unshare with a 16 KiB tmpfs or under setpriv as nobody. The parent test then compares the
 * one line the child prints. Listing checks each folder afterwards so that a leftover temporary
 * file fails the test.
 */
#include "shell/page_files.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/sample_article.h"

namespace fs = std::filesystem;

namespace {

// Run as `page_files_test --write-on-full-disk DIR` inside a namespace where DIR is a tiny tmpfs.
constexpr std::string_view kFullDiskMode = "--write-on-full-disk";
// Run as `page_files_test --write-in-read-only-folder DIR` as the user who owns DIR's old page.
constexpr std::string_view kReadOnlyFolderMode = "--write-in-read-only-folder";

// A fresh folder under the temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // The XXXXXX is replaced with unique characters and the folder is created under the system's
    // temporary directory; a throw here fails the test that made it.
    gchar* made = g_dir_make_tmp("page_files_test_XXXXXX", nullptr);
    if (!made) throw std::runtime_error("cannot make a temporary folder");
    path_ = made;
    g_free(made);
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails, e.g. on a
    // folder whose permissions a test left changed.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// nullopt tells a missing file from an empty one, which the empty-text cases rely on.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  // The temporary stream is flushed and closed at the end of the statement, before the code under
  // test looks at the file.
  std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// The names in `folder`, sorted; a temporary file left behind shows up here.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

TEST(ReplaceFileContents, LeavesExactlyTheNewBytes) {
  // High bytes that are not UTF-8, together with CRLF line ends, must come back unchanged.
  const std::string gbk_with_breaks = "<P>\xD6\xD0\xCE\xC4</P>\r\n<DIV>\xA1\xA3</DIV>";
  // The length is given because the literal holds a NUL, at which the char* constructor would stop
  // after "a".
  const std::string with_nul("a\0b\r\n\xFF", 6);
  struct Case {
    const char* name;
    std::optional<std::string> old_content;
    std::string bytes;
  } cases[] = {
      {"new file", std::nullopt, gbk_with_breaks},
      {"the sample article", std::nullopt, std::string(SampleArticle())},
      {"bytes with NUL and high bytes", std::nullopt, with_nul},
      {"larger old file", std::string(5000, 'o'), gbk_with_breaks},
      {"empty text over a file", std::string("old page"), ""},
      {"empty text, no file", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string page = folder / "index.html";
    if (c.old_content) WriteFile(page, *c.old_content);

    EXPECT_TRUE(ReplaceFileContents(page, c.bytes).ok());
    EXPECT_EQ(ReadFile(page), c.bytes);
    // A listing with only the page shows that no temporary file was left behind.
    EXPECT_EQ(Listing(folder.path()), Names{"index.html"});
  }
}

TEST(ReplaceFileContents, NewFileIsReadableByAllWritableByOwner) {
  TempFolder folder;
  // A fixed umask makes the expected 0644 independent of the runner's umask; it is restored at
  // once so later tests keep theirs.
  const mode_t saved = umask(022);
  const bool written = ReplaceFileContents(folder / "index.html", "x").ok();
  umask(saved);

  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(stat((folder / "index.html").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The 07777 mask drops the file-type bits, leaving the permission bits plus setuid, setgid and
  // sticky.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A link at the page's name is swapped for a regular file; whatever it pointed at is untouched
// and no file appears at a dangling link's target.
TEST(ReplaceFileContents, ReplacesSymbolicLinkInsteadOfWritingThroughIt) {
  struct Case {
    const char* name;
    bool target_exists;
  } cases[] = {{"link to a file", true}, {"dangling link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.target_exists) WriteFile(folder / "target.html", "target bytes");
    // The relative target resolves inside the folder; in the dangling case target.html never
    // exists.
    fs::create_symlink("target.html", folder / "index.html");

    EXPECT_TRUE(ReplaceFileContents(folder / "index.html", "new page").ok());
    EXPECT_FALSE(fs::is_symlink(folder / "index.html"));
    EXPECT_EQ(ReadFile(folder / "index.html"), "new page");
    if (c.target_exists) {
      EXPECT_EQ(ReadFile(folder / "target.html"), "target bytes");
      EXPECT_EQ(Listing(folder.path()), (Names{"index.html", "target.html"}));
    } else {
      EXPECT_EQ(Listing(folder.path()), Names{"index.html"});
    }
  }
}

TEST(ReplaceFileContents, FailsWithoutTouchingAnythingWhenFolderIsMissing) {
  TempFolder folder;
  EXPECT_FALSE(ReplaceFileContents(folder / "missing/index.html", "new page").ok());
  // Not even the missing subfolder may be created.
  EXPECT_EQ(Listing(folder.path()), Names{});
}

TEST(ReplaceFileContents, FailsWhenNameIsTakenByDirectory) {
  TempFolder folder;
  fs::create_directory(folder / "index.html");
  // A file inside shows the directory was neither replaced nor emptied.
  WriteFile(folder / "index.html/kept.txt", "kept");

  EXPECT_FALSE(ReplaceFileContents(folder / "index.html", "new page").ok());
  EXPECT_TRUE(fs::is_directory(folder / "index.html"));
  EXPECT_EQ(ReadFile(folder / "index.html/kept.txt"), "kept");
  EXPECT_EQ(Listing(folder.path()), Names{"index.html"});
  EXPECT_EQ(Listing(folder / "index.html"), Names{"kept.txt"});
}

TEST(ReplaceFileContents, EmptyPathFails) {
  EXPECT_FALSE(ReplaceFileContents("", "new page").ok());
}

// Inside the namespace: writes a small page, then one too large for the 16 KiB tmpfs at `folder`,
// and prints both results, what the page holds afterwards and what the folder holds.
int WriteOnFullDisk(const fs::path& folder) {
  const std::string page = (folder / "index.html").string();
  const bool small_written = ReplaceFileContents(page, "old page").ok();
  const bool large_written = ReplaceFileContents(page, std::string(256 * 1024, 'x')).ok();
  std::string content = ReadFile(page).value_or("<missing>");
  // A content longer than 64 bytes is printed as its size so that the expected line stays short.
  if (content.size() > 64) content = "<" + std::to_string(content.size()) + " bytes>";
  std::cout << "small=" << small_written << " large=" << large_written << " page=" << content
            << " folder=";
  for (const std::string& name : Listing(folder)) std::cout << name << ";";
  std::cout << "\n";
  return 0;
}

struct Spawned {
  bool exited_zero;
  std::string out;
  std::string err;
};

Spawned Spawn(const std::vector<std::string>& args) {
  std::vector<gchar*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // G_SPAWN_SEARCH_PATH finds unshare, chown and setpriv by PATH; stdout and stderr are captured
  // as whole strings.
  bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                          &out, &err, &status, &error);
  // exited_zero needs both a successful spawn and exit status 0; err falls back to the spawn error
  // when the process never ran.
  Spawned result{ran && g_spawn_check_wait_status(status, nullptr), out ? out : "",
                 err ? err : (error ? error->message : "")};
  g_free(out);
  g_free(err);
  g_clear_error(&error);
  return result;
}

TEST(ReplaceFileContents, KeepsOldPageWhenFileSystemIsFull) {
  TempFolder folder;
  // Root makes a mount namespace directly; anyone else needs a user namespace to be root in.
  const std::string unshare_options = geteuid() == 0 ? "-m" : "-rm";
  // The folder arrives as $1 (the "sh" after the script is $0), so its path is never quoted into
  // the script text.
  const std::string mount_tmpfs = "mount -t tmpfs -o size=16k none \"$1\"";
  // A first run with only the mount lets the test skip, rather than fail, where namespaces or
  // mounting are not allowed.
  Spawned probe = Spawn({"unshare", unshare_options, "sh", "-c", mount_tmpfs, "sh", folder.path()});
  if (!probe.exited_zero) {
    GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace (unshare " << unshare_options
                 << "): " << probe.err;
  }

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The tmpfs exists only inside the new mount namespace, so this process's view of the folder is
  // untouched and TempFolder can remove it. The child execs this same binary ($2) in full-disk
  // mode on the folder.
  Spawned run = Spawn({"unshare", unshare_options, "sh", "-c",
                       mount_tmpfs + " && exec \"$2\" " + std::string(kFullDiskMode) + " \"$1\"",
                       "sh", folder.path(), self});
  ASSERT_TRUE(run.exited_zero) << run.err;
  // The small write succeeds, the large one fails, the old page stays whole and no temporary file
  // is left.
  EXPECT_EQ(run.out, "small=1 large=0 page=old page folder=index.html;\n");
}

// As the owner of a page it could write in place, in a folder it cannot write: prints the result,
// what the page holds afterwards and what the folder holds.
int WriteInReadOnlyFolder(const fs::path& folder) {
  const bool written = ReplaceFileContents((folder / "index.html").string(), "new page").ok();
  std::cout << "written=" << written
            << " page=" << ReadFile(folder / "index.html").value_or("<missing>") << " folder=";
  for (const std::string& name : Listing(folder)) std::cout << name << ";";
  std::cout << "\n";
  return 0;
}

// Only the folder is read-only: the old page belongs to the writer and it could open it for
// writing. Root writes anywhere, so as root the writer runs as nobody, who owns folder and page.
TEST(ReplaceFileContents, KeepsOldPageInReadOnlyFolder) {
  TempFolder scratch;
  const fs::path folder = scratch.path() / "pages";
  fs::create_directory(folder);
  WriteFile(folder / "index.html", "old page");
  std::vector<std::string> runner;
  if (geteuid() == 0) {
    // g_dir_make_tmp makes the scratch folder 0700; 0711 lets nobody reach pages inside without
    // listing scratch.
    fs::permissions(scratch.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    Spawned chown = Spawn({"chown", "nobody:nogroup", folder, folder / "index.html"});
    ASSERT_TRUE(chown.exited_zero) << chown.err;
    runner = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  // 0555 forbids creating or renaming names in the folder, while the page itself stays writable by
  // its owner.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);

  std::vector<std::string> command = runner;
  command.push_back(fs::read_symlink("/proc/self/exe").string());
  command.push_back(std::string(kReadOnlyFolderMode));
  command.push_back(folder.string());
  Spawned run = Spawn(command);
  // Write access is restored before the assertions so that an early ASSERT return still leaves the
  // folder removable.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_TRUE(run.exited_zero) << run.err;
  // The write reports failure and the page keeps its old bytes, with nothing added to the folder.
  EXPECT_EQ(run.out, "written=0 page=old page folder=index.html;\n");
}

TEST(PageFilePaths, DirectoryOfCutsAtLastSeparator) {
  struct Case {
    std::string_view path;
    std::string_view directory;
  } cases[] = {
      {"/opt/tool/tessivane", "/opt/tool"},
      {"/tessivane", ""},
      {"/opt/tool/", "/opt/tool"},
      {"/opt/tool (deleted)/app", "/opt/tool (deleted)"},
      {"tessivane", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
}

TEST(PageFilePaths, PagesLieInTheExecutablesFolder) {
  // Compared canonically because /proc/self/exe names a path with its links resolved.
  EXPECT_EQ(fs::path(ProgramDirectory()), fs::canonical(PAGE_FILES_TEST_BINARY_DIR));
  EXPECT_EQ(PageFilePath(kBackupPage), ProgramDirectory() + "/backup.html");
  EXPECT_EQ(PageFilePath(kIndexPage), ProgramDirectory() + "/index.html");
}

TEST(PageFilePaths, WritePageFileWritesBesideTheExecutable) {
  // A name of this run's own, so that other tests sharing the build folder are not disturbed.
  const std::string suffix = "/page_files_test_" + std::to_string(getpid()) + ".html";
  const fs::path expected = fs::canonical(PAGE_FILES_TEST_BINARY_DIR) / suffix.substr(1);
  const std::string page = "<P>\xD6\xD0\xCE\xC4</P>\r\n";

  EXPECT_TRUE(WritePageFile(suffix, page).ok());
  EXPECT_EQ(ReadFile(expected), page);
  // The file is removed so that the build folder is left as it was.
  fs::remove(expected);
}

TEST(PageAddresses, NameTheArticleSoThatRelativeLinksResolveInItsFolder) {
  // Each byte of a multi-byte character is percent-encoded, the space becomes %20, and every '/'
  // is kept.
  EXPECT_EQ(PageAddress(kBackupPage, "/home/user/文章/a b.html"),
            "tessivane://article/home/user/%E6%96%87%E7%AB%A0/a%20b.html?page=backup");
  EXPECT_EQ(PageAddress(kIndexPage, "/x/\xFF.html"), "tessivane://article/x/%FF.html?page=index");
  // An empty article path falls back to the page file's own path.
  EXPECT_EQ(PageAddress(kIndexPage, ""),
            "tessivane://article" + std::string(PageFilePath(kIndexPage)) + "?page=index");
}

TEST(PageAddresses, AnswerWithAPageFileAFileOfTheFolderOrNothing) {
  TempFolder root;
  const fs::path folder = root.path() / "文章 folder";
  fs::create_directories(folder / "images");
  WriteFile(folder / "images" / "a.png", "png");
  WriteFile(folder / "style.css", "css");
  WriteFile(root.path() / "secret.txt", "secret");
  // A sibling whose name begins with the folder's own is outside it all the same.
  fs::create_directories(root.path() / "文章 folder-private");
  WriteFile(root.path() / "文章 folder-private" / "secret.txt", "secret");
  // A name inside the folder that leads to a file outside it.
  fs::create_symlink(root.path() / "secret.txt", folder / "link.css");
  // Escaped the same way PageAddress escapes, so that the base matches the addresses the views are
  // given.
  std::unique_ptr<char, decltype(&g_free)> escaped(g_uri_escape_string(folder.c_str(), "/", FALSE),
                                                   &g_free);
  const std::string base = std::string("tessivane://article") + escaped.get();
  // Results are real paths, so expectations use the canonical folder in case the temporary
  // directory lies behind a link.
  const std::string real = fs::canonical(folder).string();
  using Kind = AddressedFile::Kind;
  // A page query wins whatever path precedes it. %61 unescapes to 'a'. %2F and %00 are refused by
  // the unescaping itself. "?page=other" is no page query, so it is dropped like "?v=3" and the
  // file is served.
  const struct {
    std::string address;
    Kind kind;
    std::string path;
  } cases[] = {
      {base + "/article.html?page=backup", Kind::kArticlePage, PageFilePath(kBackupPage)},
      {base + "/other/place.html?page=index", Kind::kShufflePage, PageFilePath(kIndexPage)},
      {base + "/images/a.png", Kind::kArticleFile, real + "/images/a.png"},
      {base + "/style.css?v=3#top", Kind::kArticleFile, real + "/style.css"},
      {base + "/images/%61.png", Kind::kArticleFile, real + "/images/a.png"},
      {base + "/missing.png", Kind::kRefused, ""},
      {base + "/link.css", Kind::kRefused, ""},       // leads outside by a link
      {base + "/../secret.txt", Kind::kRefused, ""},  // outside by ..
      {base + "-private/secret.txt", Kind::kRefused, ""},
      {base + "/images%2F..%2F..%2Fsecret.txt", Kind::kRefused, ""},
      {base + "/images/a.png%00.html", Kind::kRefused, ""},
      {"tessivane://article/etc/passwd", Kind::kRefused, ""},
      {"file://" + real + "/style.css", Kind::kRefused, ""},
      {base + "/style.css?page=other", Kind::kArticleFile, real + "/style.css"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const AddressedFile file = ResolvePageAddress(c.address, folder.string());
    EXPECT_EQ(file.kind, c.kind);
    EXPECT_EQ(file.path, c.path);
  }
  // With no folder (the sample, a pasted article), only the page files are answered.
  EXPECT_EQ(ResolvePageAddress(base + "/style.css", "").kind, Kind::kRefused);
  EXPECT_EQ(ResolvePageAddress(base + "/x.html?page=backup", "").kind, Kind::kArticlePage);
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes are matched on the raw arguments before gtest parses them; comparing argv[1]
  // with a string_view compares contents, not pointers.
  if (argc == 3 && argv[1] == kFullDiskMode) return WriteOnFullDisk(argv[2]);
  if (argc == 3 && argv[1] == kReadOnlyFolderMode) return WriteInReadOnlyFolder(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
