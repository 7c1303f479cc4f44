// Runs the built tessivane-shuffle as a separate process.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "common/test_arrangement.h"
#include "common/test_files.h"
#include "text/test_sample.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

class ShuffleBinaryTest : public testing::Test {
 protected:
  // Runs the program with `args`, `input` fed through a pipe as its standard input; `prefix`, a
  // command that ends by running its arguments, runs it.
  Outcome RunProgram(const std::vector<std::string>& args, std::string_view input = "",
                     const std::vector<std::string>& prefix = {}) {
    int pipe_fds[2];
    EXPECT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    std::string out_path = dir_ / ".out", err_path = dir_ / ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    for (const std::string& word : prefix) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program_.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    EXPECT_EQ(spawned, 0);
    // The program may exit without reading; a broken pipe is then no failure of the test.
    signal(SIGPIPE, SIG_IGN);
    for (std::string_view rest = input; !rest.empty();) {
      ssize_t written = write(pipe_fds[1], rest.data(), rest.size());
      if (written <= 0) break;
      rest.remove_prefix(written);
    }
    close(pipe_fds[1]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    Outcome outcome;
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
    outcome.out = ReadFile(out_path);
    outcome.err = ReadFile(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return outcome;
  }

  // The names in the working folder, to show that a failed run left nothing behind.
  std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  TempFolder folder_{"shuffle_binary_"};
  const fs::path dir_ = folder_.path();
  std::string program_ = SHUFFLE_BINARY;
};

TEST_F(ShuffleBinaryTest, HelpAndVersionGoToStandardOutput) {
  Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: tessivane-shuffle [OPTION]... [FILE]\n")) << help.out;
  for (const char* mentioned : {"--seed=N", "--encoding=ENC", "--output=OUT", "Exit status:"}) {
    EXPECT_NE(help.out.find(mentioned), std::string::npos) << mentioned;
  }
  EXPECT_EQ(help.err, "");

  Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tessivane-shuffle 1.0\n");
}

TEST_F(ShuffleBinaryTest, BadUsageAndBadInputFailWithOneLine) {
  fs::create_directory(dir_ / "folder");
  WriteFile(dir_ / "a.html", "<p>a</p>");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "", 2, "unrecognized option '--bogus'"},
      {{"--seed"}, "", 2, "option '--seed' requires an argument"},
      {{"--seed", "-5"}, "", 2, "bad --seed '-5': expected a whole number from 0 to 4294967295"},
      {{"--seed=4294967296"}, "", 2, "bad --seed '4294967296'"},
      {{"--encoding", "latin-1"}, "", 2, "unknown encoding 'latin-1': expected auto or a label"},
      {{"-o"}, "", 2, "option requires an argument -- 'o'"},
      {{dir_ / "a.html", dir_ / "a.html"}, "", 2, "more than one FILE given"},
      {{dir_ / "missing.html"},
       "",
       1,
       (dir_ / "missing.html").string() + ": No such file or directory"},
      {{dir_ / "folder"},
       "",
       1,
       (dir_ / "folder").string() + ": Is a directory; use -d OUTDIR to shuffle a folder"},
      {{}, std::string("<p>\0</p>", 8), 1, "standard input: NUL character at byte offset 3"},
      {{"-", "--classic"},
       "<meta charset=gbk><p>\xFF</p>",
       1,
       "standard input: invalid GBK byte sequence starting with 0xFF at byte offset 21 (read as "
       "GBK: <meta charset>)\n"},
      {{"--encoding=gbk", "--classic"},
       "<p>\xFF</p>",
       1,
       "standard input: invalid GBK byte sequence starting with 0xFF at byte offset 3\n"},
      {{"--encoding=utf-8", "--classic"},
       "ab\xC0\xAF",
       1,
       "standard input: invalid UTF-8 byte sequence starting with 0xC0 at byte offset 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome outcome = RunProgram(c.args, c.input);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("tessivane-shuffle: ")) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // Bad usage adds GNU's hint as a second line.
    std::string first_line = outcome.err.substr(0, outcome.err.find('\n') + 1);
    EXPECT_EQ(outcome.err.substr(first_line.size()),
              c.status == 2 ? "Try 'tessivane-shuffle --help' for more information.\n" : "")
        << outcome.err;
  }
}

TEST_F(ShuffleBinaryTest, SampleWithSeed1000GivesBlocks3124) {
  std::vector<std::string> blocks = SampleBlocks();
  std::string expected = blocks[2] + blocks[0] + blocks[1] + blocks[3];
  WriteFile(dir_ / "backup.html", SampleArticle());

  Outcome from_file = RunProgram({"--classic", "--seed", "1000", dir_ / "backup.html"});
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.err, "");
  EXPECT_EQ(from_file.out, expected);
  EXPECT_EQ(RunProgram({"--seed=1000", "--encoding", "gbk", "--cl"}, SampleArticle()).out,
            expected);
}

TEST_F(ShuffleBinaryTest, SameSeedSameBytesAndSeedsVaryTheOrder) {
  std::vector<std::string> blocks = SampleBlocks();
  std::set<std::string> orders;
  for (int seed = 0; seed < 12; ++seed) {
    Outcome first =
        RunProgram({"--classic", "--seed", std::to_string(seed * 977)}, SampleArticle());
    Outcome second =
        RunProgram({"--classic", "--seed", std::to_string(seed * 977)}, SampleArticle());
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out) << "seed " << seed * 977;
    EXPECT_TRUE(IsArrangementOf(first.out, blocks)) << "seed " << seed * 977;
    orders.insert(first.out);
  }
  EXPECT_GE(orders.size(), 4u);

  Outcome clocked = RunProgram({"--classic"}, SampleArticle());
  EXPECT_EQ(clocked.status, 0);
  EXPECT_TRUE(IsArrangementOf(clocked.out, blocks));
}

// The default moves the article's paragraphs and leaves the page around them; --explain tells
// where each goes under the same seed, and the shuffled bytes agree with it.
TEST_F(ShuffleBinaryTest, DefaultMovesTheBodyAndExplainSaysWhere) {
  std::string body;
  for (const char* word : {"one", "two", "three", "four"}) {
    body += std::string("<p>Paragraph ") + word +
            " tells its part of the story, at length, with commas, as prose does.</p>";
  }
  const std::string head = "<html><body><h1>Headline</h1><div class=share>Share</div>";
  const std::string tail =
      "<div class=comments><p>A comment, which stays, as it should.</p>"
      "</div></body></html>";
  const std::string page = head + "<div class=content>" + body + "</div>" + tail;
  Outcome shuffled = RunProgram({"--seed", "2"}, page);  // a 4-cycle: no place is its own inverse
  ASSERT_EQ(shuffled.status, 0) << shuffled.err;
  EXPECT_TRUE(shuffled.out.starts_with(head + "<div class=content>"));
  EXPECT_TRUE(shuffled.out.ends_with("</div>" + tail));
  EXPECT_NE(shuffled.out, page);

  Outcome explained = RunProgram({"--explain", "--seed", "2"}, page);
  ASSERT_EQ(explained.status, 0) << explained.err;
  EXPECT_TRUE(explained.out.starts_with("seed: 2\nbody: <div> content bytes ")) << explained.out;
  EXPECT_NE(explained.out.find("\nunits: 4\n"), std::string::npos) << explained.out;
  // Unit k's bytes land in place p: read the places back and rebuild the result from them.
  std::vector<std::pair<size_t, size_t>> ranges(4);
  std::vector<size_t> place(4);
  for (size_t k = 0; k < 4; ++k) {
    const std::string line_start = std::to_string(k + 1) + ": bytes ";
    const size_t at = explained.out.find("\n" + line_start);
    ASSERT_NE(at, std::string::npos) << explained.out;
    unsigned long begin = 0, end = 0, to = 0;
    ASSERT_EQ(sscanf(explained.out.c_str() + at + 1 + line_start.size(),
                     "%lu-%lu, paragraph, group 1, goes to place %lu", &begin, &end, &to),
              3);
    ranges[k] = {begin, end};
    place[to - 1] = k;
  }
  std::string rebuilt = page.substr(0, ranges[0].first);
  for (size_t slot = 0; slot < 4; ++slot) {
    rebuilt += page.substr(ranges[place[slot]].first,
                           ranges[place[slot]].second - ranges[place[slot]].first);
    const size_t next = slot + 1 < 4 ? ranges[slot + 1].first : page.size();
    rebuilt += page.substr(ranges[slot].second, next - ranges[slot].second);
  }
  EXPECT_EQ(shuffled.out, rebuilt);
}

TEST_F(ShuffleBinaryTest, Utf8ArticleKeepsItsCharacters) {
  const std::vector<std::string> units = {
      "标题", "<p>\xF0\xA0\x80\x80\xF0\xA0\x80\x81 rare Han</p>", "<div>龍🐉 dragon</div>",
      "<p class=\"x\">emoji 😀👍🏽</p>"};
  std::string article =
      "\xEF\xBB\xBF" + units[0] + "\n" + units[1] + "\r\n" + units[2] + "\n" + units[3] + "\n";
  std::set<std::string> orders;
  for (int seed = 0; seed < 8; ++seed) {
    Outcome outcome =
        RunProgram({"--classic", "--encoding", "utf-8", "--seed", std::to_string(seed)}, article);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_TRUE(outcome.out.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(IsArrangementOf(std::string_view(outcome.out).substr(3), units)) << outcome.out;
    orders.insert(outcome.out);
  }
  EXPECT_GE(orders.size(), 2u);

  // Read as GBK, the same bytes are refused, with a pointer to the right option.
  Outcome as_gbk = RunProgram({"--encoding=gbk", "--classic"}, article);
  EXPECT_EQ(as_gbk.status, 1);
  EXPECT_NE(as_gbk.err.find("try --encoding utf-8"), std::string::npos) << as_gbk.err;
}

// Big5 as browsers read it, Big5-HKSCS: a symbol (A2 44), characters beyond plain Big5 (87 40,
// 88 62 88 64) and symbols with twins go through every shuffle, read from the page's own
// declaration, untouched.
TEST_F(ShuffleBinaryTest, Big5HkscsArticleGoesThroughBothShuffles) {
  // Each paragraph long enough, with commas, and ending as a sentence, for the article-aware
  // shuffle to take it as prose.
  auto prose = [](const std::string& text) {
    std::string repeated;
    for (int i = 0; i < 6; ++i) repeated += text + ", words";
    return repeated + ".";
  };
  // A27E and A2A1 to A2A7 read as the same characters as their twins in row F9, so a trip
  // through another encoding and back would come back with the twins.
  const std::string twins = "\xA2\x7E\xA2\xA1\xA2\xA2\xA2\xA3\xA2\xA4\xA2\xA5\xA2\xA6\xA2\xA7";
  const std::vector<std::string> units = {
      "<meta charset=big5>", "<p>" + prose("\xA2\x44 \x87\x40") + "</p>",
      "<p>" + prose("\x88\x62\x88\x64\xA4\xA4") + "</p>",
      "<div>" + prose("\xA4\xE5\x87\x40") + "</div>", "<p>" + prose(twins) + "</p>"};
  const std::string article = units[0] + units[1] + units[2] + units[3] + units[4];
  for (const char* kind : {"--classic", "--keep-layout", "--seed=3"}) {
    SCOPED_TRACE(kind);
    std::set<std::string> orders;
    for (int seed = 0; seed < 8; ++seed) {
      Outcome outcome = RunProgram({kind, "--seed", std::to_string(seed)}, article);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(outcome.err, "");
      EXPECT_TRUE(IsArrangementOf(outcome.out, units)) << outcome.out;
      orders.insert(outcome.out);
    }
    EXPECT_GE(orders.size(), 2u);
  }
}

TEST_F(ShuffleBinaryTest, OutputFileIsReplacedOnlyOnSuccess) {
  const fs::path in = dir_ / "in.html", out = dir_ / "out.html";
  WriteFile(in, SampleArticle());
  WriteFile(out, "old contents");

  Outcome replaced = RunProgram({"-o", out, "--classic", "--seed", "1000", in});
  EXPECT_EQ(replaced.status, 0);
  EXPECT_EQ(replaced.out, "");
  EXPECT_EQ(ReadFile(out), RunProgram({"--classic", "--seed", "1000", in}).out);

  // Bad input: the old file stays whole and no new one appears.
  WriteFile(out, "old contents");
  WriteFile(dir_ / "bad.html", std::string("<p>\0</p>", 8));
  std::set<std::string> before = Listing();
  for (std::vector<std::string> args : {std::vector<std::string>{"-o", out, dir_ / "bad.html"},
                                        {"--output", dir_ / "new.html", dir_ / "bad.html"},
                                        {"-o", out, "--seed", "x", in},
                                        {"-o", out, dir_ / "missing.html"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_NE(RunProgram(args).status, 0);
    EXPECT_EQ(ReadFile(out), "old contents");
    EXPECT_EQ(Listing(), before);
  }

  // Unwritable OUT: in a missing folder, or its name taken by a folder.
  fs::create_directory(dir_ / "taken");
  WriteFile(dir_ / "taken" / "inside", "kept");
  before = Listing();
  for (auto [target, reason] :
       {std::pair{dir_ / "no-such-folder" / "out.html", "No such file or directory"},
        {dir_ / "taken", "Is a directory; it is left as it was"}}) {
    SCOPED_TRACE(target);
    Outcome outcome = RunProgram({"-o", target, "--classic", "--seed=1000", in});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "tessivane-shuffle: cannot write '" + target.string() + "': " + reason + "\n");
    EXPECT_EQ(Listing(), before);
  }
  EXPECT_EQ(ReadFile(dir_ / "taken" / "inside"), "kept");
}

// The names of every file under `root`, with their contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), root)] = ReadFile(entry.path());
  }
  return tree;
}

std::string Utf16Le(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) wide += std::string{c, '\0'};
  return wide;
}

// A folder tree with articles in several encodings and one bad article: the others are written,
// mirrored under OUTDIR, each exactly as a one-file run gives it; nothing for the bad one.
TEST_F(ShuffleBinaryTest, BatchMirrorsFoldersAndGoesOnPastABadArticle) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in / "sub" / "deeper");
  const std::string paragraphs = "<p>one</p>\n<p>two</p>\n<p>three</p>\n<div>four</div>\n";
  WriteFile(in / "a.html", "<meta charset=gb2312>\n<p>\xD6\xD0</p>\n" + paragraphs);
  WriteFile(in / "sub" / "b.HTM", "<p>\xE4\xB8\xAD\xE6\x96\x87</p>\n" + paragraphs);
  WriteFile(in / "sub" / "deeper" / "c.htm", "\xFF\xFE" + Utf16Le(paragraphs));
  WriteFile(in / "sub" / "bad.html", std::string("<p>\0</p>", 8) + paragraphs);
  WriteFile(in / "sub" / "stale.html", "<meta charset=gbk><p>\xE4\xB8\xAD</p>" + paragraphs);
  WriteFile(in / "notes.txt", "not an article");
  WriteFile(dir_ / "x.html", paragraphs + "<p>five</p>");
  const fs::path out = dir_ / "out";

  // Short paragraphs: the layout-keeping shuffle moves them, the article-aware one would not.
  Outcome batch = RunProgram({"--keep-layout", "--seed=5", "-d", out, in, dir_ / "x.html"});
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.out, "");
  // Not a terminal: the bad article's line, the stale one's note and the summary, and no
  // progress.
  std::string bad_line = "tessivane-shuffle: " + (in / "sub" / "bad.html").string() +
                         ": NUL character at byte offset 3 (read as UTF-8: valid UTF-8)\n";
  EXPECT_NE(batch.err.find(bad_line), std::string::npos) << batch.err;
  std::string stale_line = "tessivane-shuffle: " + (in / "sub" / "stale.html").string() +
                           ": the page declares charset 'gbk' (<meta charset>) but its bytes are "
                           "UTF-8: read as UTF-8\n";
  EXPECT_NE(batch.err.find(stale_line), std::string::npos) << batch.err;
  std::string summary =
      "tessivane-shuffle: 5 of 6 articles shuffled into '" + out.string() + "' in ";
  EXPECT_NE(batch.err.find("\n" + summary), std::string::npos) << batch.err;
  EXPECT_TRUE(batch.err.ends_with(" s; 1 failed\n")) << batch.err;
  EXPECT_EQ(std::count(batch.err.begin(), batch.err.end(), '\n'), 3) << batch.err;
  EXPECT_EQ(batch.err.find('\r'), std::string::npos);

  std::map<std::string, std::string> tree = Tree(out);
  std::map<std::string, std::string> expected;
  for (const char* name : {"a.html", "sub/b.HTM", "sub/deeper/c.htm", "sub/stale.html"}) {
    expected[name] = RunProgram({"--keep-layout", "--seed", "5", in / name}).out;
  }
  expected["x.html"] = RunProgram({"--keep-layout", "--seed", "5", dir_ / "x.html"}).out;
  EXPECT_EQ(tree, expected);
  EXPECT_NE(tree["x.html"], ReadFile(dir_ / "x.html"));  // it was shuffled

  // A second run with all good: exit 0, the results replaced.
  fs::remove(in / "sub" / "bad.html");
  Outcome again = RunProgram({"--keep-layout", "-d", out, "--seed", "5", in, dir_ / "x.html"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Tree(out), expected);
}

// Each article's result depends on the article and --seed only: not on -j, nor on the order the
// threads take them in. Both shuffles.
TEST_F(ShuffleBinaryTest, ThreadsDoNotChangeTheResults) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  for (int i = 0; i < 24; ++i) {
    std::string article = "<html><body>\n";
    for (int p = 0; p < 8 + i; ++p) article += "<p>" + std::to_string(i * 100 + p) + "</p>\n";
    WriteFile(in / ("article" + std::to_string(i) + ".html"), article + "</body></html>\n");
  }
  for (std::vector<std::string> kind : {std::vector<std::string>{}, {"--classic"}}) {
    SCOPED_TRACE(testing::PrintToString(kind));
    std::map<std::string, std::string> trees[2];
    for (int jobs : {1, 4}) {
      const fs::path out = dir_ / ("out" + std::to_string(jobs));
      std::vector<std::string> args = {"-j", std::to_string(jobs), "--seed=77", "-d", out, in};
      args.insert(args.end(), kind.begin(), kind.end());
      Outcome outcome = RunProgram(args);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      trees[jobs == 4] = Tree(out);
      fs::remove_all(out);
    }
    EXPECT_EQ(trees[0].size(), 24u);
    EXPECT_EQ(trees[0], trees[1]);
    for (const char* name : {"article0.html", "article23.html"}) {
      std::vector<std::string> args = {"--seed=77", in / name};
      args.insert(args.end(), kind.begin(), kind.end());
      EXPECT_EQ(trees[1][name], RunProgram(args).out) << name;
    }
  }
}

TEST_F(ShuffleBinaryTest, BatchNeverOverwritesAnInput) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  WriteFile(in / "a.html", "<p>1</p><p>2</p><p>3</p>");
  fs::create_symlink(in / "a.html", dir_ / "link.html");
  std::map<std::string, std::string> before = Tree(in);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-d", in, in / "a.html"}, {"-d", dir_, dir_ / "link.html"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome outcome = RunProgram(args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("its result would overwrite the input"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(Tree(in), before);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.html"));
  }
}

TEST_F(ShuffleBinaryTest, OutputOptionKeepsModeAndTakesDashForStandardOutput) {
  const fs::path in = dir_ / "in.html", out = dir_ / "out.html";
  WriteFile(in, "<p>a</p><p>b</p><p>c</p>");
  std::string expected = RunProgram({"--seed=3", in}).out;
  ASSERT_FALSE(expected.empty());

  Outcome dash = RunProgram({"--seed=3", "-o", "-", in});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, expected);

  WriteFile(out, "old");
  chmod(out.c_str(), 0751);
  EXPECT_EQ(RunProgram({"--seed=3", "-o", out, in}).status, 0);
  EXPECT_EQ(ReadFile(out), expected);
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);

  // Named by the user, the input itself may be the output.
  EXPECT_EQ(RunProgram({"--seed=3", "-o", in, in}).status, 0);
  EXPECT_EQ(ReadFile(in), expected);
}

// A killed run's temporary files, an hour old, are cleared from the folders written to; a fresh
// one, perhaps another run's at work, stays.
TEST_F(ShuffleBinaryTest, KilledRunsTemporariesAreClearedFromFoldersWrittenTo) {
  fs::create_directories(dir_ / "out" / "sub");
  WriteFile(dir_ / "in.html", "<p>a</p><p>b</p>");
  const timespec two_hours_ago[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  for (const fs::path& folder : {dir_, dir_ / "out"}) {
    WriteFile(folder / ".tessivane-Stale1", "killed");
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / ".tessivane-Stale1").c_str(), two_hours_ago, 0), 0);
    WriteFile(folder / ".tessivane-Fresh1", "at work");
  }
  EXPECT_EQ(RunProgram({"-o", dir_ / "result.html", dir_ / "in.html"}).status, 0);
  EXPECT_EQ(RunProgram({"-d", dir_ / "out", dir_ / "in.html"}).status, 0);
  for (const fs::path& folder : {dir_, dir_ / "out"}) {
    EXPECT_FALSE(fs::exists(folder / ".tessivane-Stale1")) << folder;
    EXPECT_TRUE(fs::exists(folder / ".tessivane-Fresh1")) << folder;
  }
}

// Too large an input is refused by the limit; running out of memory ends in one line, not an
// abort, even on an endless input.
TEST_F(ShuffleBinaryTest, SizeLimitAndOutOfMemoryEndInOneLine) {
  WriteFile(dir_ / "eleven.html", "<p>123</p>\n");
  Outcome limited = RunProgram({"--max-size=10", dir_ / "eleven.html"});
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.err, "tessivane-shuffle: " + (dir_ / "eleven.html").string() +
                             ": larger than the size limit of 10 bytes\n");
  EXPECT_EQ(RunProgram({"--max-size=11", dir_ / "eleven.html"}).status, 0);

  Outcome endless = RunProgram({"--max-size=1M", "/dev/zero"});
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.err,
            "tessivane-shuffle: /dev/zero: larger than the size limit of 1048576 bytes\n");

#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the memory limit allows";
#endif
  const std::vector<std::string> under_limit = {"sh", "-c", "ulimit -v 200000 && exec \"$@\"",
                                                "sh"};
  for (std::vector<std::string> args :
       {std::vector<std::string>{"/dev/zero"}, {"-d", dir_ / "out", "/dev/zero"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome starved = RunProgram(args, "", under_limit);
    EXPECT_EQ(starved.status, 1);
    EXPECT_EQ(starved.out, "");
    EXPECT_TRUE(starved.err.starts_with("tessivane-shuffle: /dev/zero: out of memory\n"))
        << starved.err;
  }
}

// A full disk: -o leaves the old file whole with no temporary behind; standard output keeps
// the leading part of the result that fit, and the error says why. The disk is a 16 KiB tmpfs in
// a user and mount namespace of its own.
TEST_F(ShuffleBinaryTest, FullDiskLeavesOutputAsTheReadmeSays) {
  fs::create_directories(dir_ / "disk");
  fs::create_directories(dir_ / "res");
  std::string big;
  for (int i = 0; big.size() < 64 * 1024; ++i) big += "<p>" + std::to_string(i) + " text</p>\n";
  WriteFile(dir_ / "big.html", big);
  const std::string script =
      "mount -t tmpfs -o size=16k none \"$1/disk\" || exit 3\n"
      "printf old > \"$1/disk/out.html\"\n"
      "\"$2\" --keep-layout --seed 1 -o \"$1/disk/out.html\" \"$1/big.html\" 2> \"$1/res/err1\"\n"
      "echo $? > \"$1/res/status1\"\n"
      "cp \"$1/disk/out.html\" \"$1/res/kept\"; ls -A \"$1/disk\" > \"$1/res/listing\"\n"
      "\"$2\" --keep-layout --seed 1 \"$1/big.html\" > \"$1/disk/stdout.html\" 2> \"$1/res/err2\"\n"
      "echo $? > \"$1/res/status2\"\n"
      "cp \"$1/disk/stdout.html\" \"$1/res/partial\"\n";
  Outcome run =
      RunProgram({}, "", {"unshare", "-rm", "sh", "-c", script, "sh", dir_, SHUFFLE_BINARY});
  if (run.status == 3 || !fs::exists(dir_ / "res" / "status1")) {
    GTEST_SKIP() << "cannot mount a tmpfs in a user and mount namespace: " << run.err;
  }
  const std::string out = (dir_ / "disk" / "out.html").string();
  EXPECT_EQ(ReadFile(dir_ / "res" / "status1"), "1\n");
  EXPECT_EQ(ReadFile(dir_ / "res" / "err1"), "tessivane-shuffle: cannot write '" + out +
                                                 "': No space left on device; it is left as "
                                                 "it was\n");
  EXPECT_EQ(ReadFile(dir_ / "res" / "kept"), "old");
  EXPECT_EQ(ReadFile(dir_ / "res" / "listing"), "out.html\n");

  std::string whole = RunProgram({"--keep-layout", "--seed", "1", dir_ / "big.html"}).out;
  std::string partial = ReadFile(dir_ / "res" / "partial");
  EXPECT_EQ(ReadFile(dir_ / "res" / "status2"), "1\n");
  EXPECT_EQ(ReadFile(dir_ / "res" / "err2"),
            "tessivane-shuffle: cannot write standard output: No space left on device\n");
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), whole.size());
  EXPECT_TRUE(whole.starts_with(partial));
}

// Runs the program with its standard input and error on a pseudo-terminal, its standard output
// to `out_path`, typing `typed`; what the terminal showed. Sets `status` to the exit status.
// What the terminal has shown so far, handed over after each read and at least once a second;
// `late` once the program has run kLateSeconds, so that a wait for something that never shows
// ends.
using TerminalWatcher = std::function<void(const std::string& shown, bool late)>;
constexpr int kLateSeconds = 20;

std::optional<std::string> RunOnTerminal(const std::vector<std::string>& args,
                                         std::string_view typed, const std::string& out_path,
                                         int* status, unsigned short columns = 80,
                                         const TerminalWatcher& watch = {}) {
  int terminal = -1, side = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&terminal, &side, nullptr, nullptr, &size) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, side, 0);
  posix_spawn_file_actions_adddup2(&actions, side, 2);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> argv{const_cast<char*>(SHUFFLE_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // A UTF-8 locale, as a user's terminal has, whatever the test runs under.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    if (!std::string_view(*variable).starts_with("LC_ALL=")) variables.emplace_back(*variable);
  }
  variables.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> env;
  for (std::string& variable : variables) env.push_back(variable.data());
  env.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&pid, SHUFFLE_BINARY, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(side);
  EXPECT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Read while it runs, so that a long progress never fills the terminal's buffer.
  std::string shown;
  char buffer[4096];
  const auto late = std::chrono::steady_clock::now() + std::chrono::seconds(kLateSeconds);
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 1000) > 0) {
      ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
    }
    if (watch) watch(shown, std::chrono::steady_clock::now() > late);
  }
  close(terminal);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return shown;
}

// On a terminal, the program says it reads standard input, and a long shuffle shows progress
// that it then erases; through pipes and files neither shows (the other tests).
TEST_F(ShuffleBinaryTest, TerminalGetsTheNoticeAndProgress) {
  int status = -1;
  // The article, then Ctrl+D at the start of a line: the end of the input.
  std::optional<std::string> shown =
      RunOnTerminal({"--classic"}, "<p>a</p><p>b</p>\n\x04", dir_ / "out", &status);
  if (!shown) GTEST_SKIP() << "no pseudo-terminal: " << strerror(errno);
  EXPECT_EQ(status, 0);
  EXPECT_NE(shown->find("tessivane-shuffle: reading the article from standard input; end it "
                        "with Ctrl+D\r\n"),
            std::string::npos)
      << *shown;
  EXPECT_NE(shown->find("\rshuffling "), std::string::npos) << *shown;
  EXPECT_TRUE(shown->ends_with("\r\x1B[K")) << testing::PrintToString(*shown);
  EXPECT_TRUE(IsArrangementOf(ReadFile(dir_ / "out"), {"<p>a</p>", "<p>b</p>"}));
}

// A watcher that fills the FIFO at `path` once the terminal has shown `cue` `times` times (or the
// program is late), so that an article given as that FILE lasts until the progress line names it.
TerminalWatcher FillWhenShown(const fs::path& path, std::string cue, int times = 1) {
  auto filled = std::make_shared<bool>(false);
  return [=](const std::string& shown, bool late) {
    int seen = 0;
    for (size_t at = shown.find(cue); at != std::string::npos; at = shown.find(cue, at + 1)) {
      ++seen;
    }
    if (*filled || (seen < times && !late)) return;
    // Without blocking, so that the terminal is still read. The progress line names an article
    // from the moment a worker takes it, which may be before it opens the FIFO: then no reader
    // is there yet (ENXIO) and the next look tries again, until the program is late.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO && !late) return;
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(write(fd, "<p>c</p><p>d</p>", 16), 16);
    close(fd);
    *filled = true;
  };
}

// The columns `line` takes on a terminal: escape sequences none, a CJK character (U+3000 to
// U+9FFF, the only wide characters used here) two, any other character one.
size_t ColumnsOf(std::string_view line) {
  size_t columns = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B) {
      while (i < line.size() && !isalpha(static_cast<unsigned char>(line[i]))) ++i;
    } else if (c >= 0xE3 && c <= 0xE9) {
      columns += 2;
    } else if (c < 0x80 || c >= 0xC0) {
      columns += 1;
    }
  }
  return columns;
}

// A batch that runs a while shows articles done of the total on the terminal, and the article
// being worked on once it takes over a second, erased before the summary. The slow article is a
// FIFO named as a FILE, which this test fills once the progress line names it.
TEST_F(ShuffleBinaryTest, BatchShowsProgressOnATerminal) {
  fs::create_directories(dir_ / "in");
  const fs::path slow = dir_ / "in" / "slow.html";
  ASSERT_EQ(mkfifo(slow.c_str(), 0600), 0);
  WriteFile(dir_ / "in" / "quick.html", "<p>a</p><p>b</p>");
  int status = -1;
  std::optional<std::string> shown =
      RunOnTerminal({"-j1", "-d", dir_ / "out", slow, dir_ / "in" / "quick.html"}, "", dir_ / "o",
                    &status, 80, FillWhenShown(slow, ", now '" + slow.string() + "'"));
  if (!shown) GTEST_SKIP() << "no pseudo-terminal: " << strerror(errno);
  EXPECT_EQ(status, 0);
  EXPECT_NE(shown->find("\r0 of 2, "), std::string::npos) << *shown;
  EXPECT_NE(shown->find(", now '" + slow.string() + "'\x1B[K"), std::string::npos) << *shown;
  // The line erased, then the summary (the slow one may be unchanged), the last line shown.
  size_t summary = shown->rfind("\r\x1B[Ktessivane-shuffle: ");
  ASSERT_NE(summary, std::string::npos) << testing::PrintToString(*shown);
  EXPECT_NE(shown->find(" of 2 articles shuffled into", summary), std::string::npos);
  EXPECT_EQ(shown->find('\r', summary + 1), shown->size() - 2) << testing::PrintToString(*shown);
  EXPECT_TRUE(IsArrangementOf(ReadFile(dir_ / "out" / "slow.html"), {"<p>c</p>", "<p>d</p>"}));
}

// On a terminal 40 columns wide, a long Chinese path in the progress line is cut to the width
// (two columns a character), so that no redraw wraps onto a second line.
TEST_F(ShuffleBinaryTest, ProgressLineFitsANarrowTerminal) {
  fs::path folder = dir_;
  for (int i = 0; i < 4; ++i) folder /= "中文文件夹的名字很长很长";
  fs::create_directories(folder);
  const fs::path slow = folder / "慢慢来的文章";
  ASSERT_EQ(mkfifo(slow.c_str(), 0600), 0);
  int status = -1;
  // Filled once the line has named it five times, so that five redraws or more are checked
  // however few came before the name.
  std::optional<std::string> shown = RunOnTerminal({"-d", dir_ / "out", slow}, "", dir_ / "o",
                                                   &status, 40, FillWhenShown(slow, ", now ", 5));
  if (!shown) GTEST_SKIP() << "no pseudo-terminal: " << strerror(errno);
  EXPECT_EQ(status, 0);
  EXPECT_NE(shown->find(", now \u2026"), std::string::npos) << *shown;
  EXPECT_NE(shown->find("的文章'"), std::string::npos) << *shown;
  // Every redraw starts with a carriage return; the messages after it may be longer.
  std::string progress = shown->substr(0, shown->find("tessivane-shuffle: "));
  size_t lines = 0;
  for (size_t start = 0; start < progress.size();) {
    size_t end = progress.find_first_of("\r\n", start);
    if (end == std::string::npos) end = progress.size();
    std::string_view line(progress.data() + start, end - start);
    EXPECT_LE(ColumnsOf(line), 39u) << testing::PrintToString(std::string(line));
    lines += !line.empty();
    start = end + 1;
  }
  EXPECT_GE(lines, 5u);
}

// The counts at the end of a batch's summary line: "N of M articles shuffled into ... s; ...".
std::string SummaryOf(const std::string& err) {
  size_t line = err.rfind("tessivane-shuffle: ", err.size() - 2);
  if (line == std::string::npos) return "";
  std::string summary = err.substr(line + 19);
  size_t into = summary.find(" into "), seconds = summary.find(" s", summary.rfind(" in "));
  if (into == std::string::npos || seconds == std::string::npos) return summary;
  return summary.substr(0, into) + summary.substr(seconds + 2, summary.size() - seconds - 3);
}

// Every entry of a walked folder is accounted for: an unreadable folder fails with the system's
// reason (run as nobody when root, who owns the folder, so that root's rights cannot hide it), a
// FIFO named like an article is skipped without being opened, every article extension in any
// letter case is taken, other files are left out without a word.
TEST_F(ShuffleBinaryTest, WalkAccountsForEveryEntry) {
  const fs::path in = dir_ / "in", out = dir_ / "out";
  fs::create_directories(in / "locked");
  fs::create_directories(in / "sub");
  const std::string article = "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>";
  for (const char* name : {"a.html", "b.HTM", "sub/c.xhtml", "sub/d.SHTML", "locked/e.html"}) {
    WriteFile(in / name, article);
  }
  WriteFile(in / "notes.txt", "not an article");
  ASSERT_EQ(mkfifo((in / "pipe.html").c_str(), 0644), 0);
  std::vector<std::string> runner;
  if (geteuid() == 0) {
    // nobody runs a copy of the program from a folder it can reach, and owns what it reads.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    fs::copy_file(SHUFFLE_BINARY, dir_ / "tessivane-shuffle");
    program_ = dir_ / "tessivane-shuffle";
    for (const auto& entry : fs::recursive_directory_iterator(in)) {
      ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown(in.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    runner = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  ASSERT_EQ(chmod((in / "locked").c_str(), 0), 0);

  Outcome outcome = RunProgram({"--keep-layout", "--seed=1", "-d", out, in}, "", runner);
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("tessivane-shuffle: cannot read the folder '" +
                             (in / "locked").string() + "': Permission denied\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("tessivane-shuffle: " + (in / "pipe.html").string() +
                             ": a FIFO, not a regular file; skipped\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(SummaryOf(outcome.err), "4 of 6 articles shuffled; 1 skipped; 1 failed") << outcome.err;
  std::set<std::string> written;
  for (const auto& [name, contents] : Tree(out)) written.insert(name);
  EXPECT_EQ(written, (std::set<std::string>{"a.html", "b.HTM", "sub/c.xhtml", "sub/d.SHTML"}));
}

// "-d /" puts results right under the root: a user who may not write there is told so by the
// system's reason for the file, never about a folder with no name. Run as nobody when root.
TEST_F(ShuffleBinaryTest, OutputFolderAtTheRootFailsOnlyForWantOfRights) {
  const std::string name = "tessivane-root-test-" + std::to_string(getpid()) + ".html";
  WriteFile(dir_ / name, "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>");
  std::vector<std::string> runner;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    fs::copy_file(SHUFFLE_BINARY, dir_ / "tessivane-shuffle");
    program_ = dir_ / "tessivane-shuffle";
    runner = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  }
  Outcome outcome = RunProgram({"--keep-layout", "--seed=1", "-d", "/", dir_ / name}, "", runner);
  EXPECT_FALSE(fs::exists("/" + name));
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("cannot write '/" + name + "': Permission denied"), std::string::npos)
      << outcome.err;
}

// --include replaces the default extensions and --exclude leaves files out, both by base name
// and repeatable; a FILE named on the command line is taken whatever its name. A FOLDER named
// through a link is walked.
TEST_F(ShuffleBinaryTest, IncludeAndExcludeChooseTheFilesOfFolders) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in / "sub");
  const std::string article = "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>";
  for (const char* name : {"a.html", "draft-b.html", "c.txt", "sub/d.md", "sub/e.HTML"}) {
    WriteFile(in / name, article);
  }
  WriteFile(dir_ / "named.txt", article);
  fs::create_directory_symlink(in, dir_ / "link");
  struct Case {
    std::vector<std::string> filters;
    std::set<std::string> written;
  };
  const Case cases[] = {
      {{}, {"a.html", "draft-b.html", "sub/e.HTML", "named.txt"}},
      {{"--exclude=draft-*"}, {"a.html", "sub/e.HTML", "named.txt"}},
      {{"--include=*.txt", "--include", "*.md"}, {"c.txt", "sub/d.md", "named.txt"}},
      {{"--include=*", "--exclude=*.md", "--exclude=*.html"}, {"c.txt", "sub/e.HTML", "named.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.filters));
    fs::remove_all(dir_ / "out");
    std::vector<std::string> args = {"--keep-layout", "--seed=2",    "-d",
                                     dir_ / "out",    dir_ / "link", dir_ / "named.txt"};
    args.insert(args.end(), c.filters.begin(), c.filters.end());
    Outcome outcome = RunProgram(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::set<std::string> written;
    for (const auto& [name, contents] : Tree(dir_ / "out")) written.insert(name);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(SummaryOf(outcome.err), std::to_string(c.written.size()) + " of " +
                                          std::to_string(c.written.size()) + " articles shuffled");
  }
}

// An output folder inside the input folder: its articles are skipped with one line and a count,
// so a second run leaves no out/out.
TEST_F(ShuffleBinaryTest, ArticlesInsideTheOutputFolderAreSkipped) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  WriteFile(in / "a.html", "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>");
  WriteFile(in / "b.html", "<p>7</p><p>8</p><p>9</p><p>10</p><p>11</p><p>12</p>");
  Outcome first = RunProgram({"--keep-layout", "--seed=4", "-d", in / "out", in});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(SummaryOf(first.err), "2 of 2 articles shuffled");
  Outcome second = RunProgram({"--keep-layout", "--seed=4", "-d", in / "out", in});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.substr(0, second.err.find('\n') + 1),
            "tessivane-shuffle: " + (in / "out").string() +
                ": the output folder; 2 articles in it skipped\n");
  EXPECT_EQ(SummaryOf(second.err), "2 of 4 articles shuffled; 2 skipped");
  EXPECT_FALSE(fs::exists(in / "out" / "out"));
  EXPECT_EQ(Tree(in / "out").size(), 2u);
}

// Faults a batch must survive: a missing FILE among good ones, a bad article that sorts first
// with one thread, an article over --max-size. Each fails alone; the others are written.
TEST_F(ShuffleBinaryTest, BatchFaultsFailAloneAndTheRestIsWritten) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  const std::string article = "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>";
  WriteFile(in / "0-bad.html", std::string("<p>\0</p>", 8) + article);
  WriteFile(in / "1-big.html", article + std::string(200, ' '));
  WriteFile(in / "2-good.html", article);
  WriteFile(in / "3-good.html", article + "<p>7</p>");
  WriteFile(dir_ / "named.html", article);
  Outcome outcome = RunProgram({"--keep-layout", "-j1", "--seed=6", "--max-size=100", "-d",
                                dir_ / "out", dir_ / "missing.html", in, dir_ / "named.html"});
  EXPECT_EQ(outcome.status, 1);
  for (std::string line :
       {(dir_ / "missing.html").string() + ": No such file or directory",
        (in / "0-bad.html").string() + ": NUL character at byte offset 3",
        (in / "1-big.html").string() + ": larger than the size limit of 100 bytes"}) {
    EXPECT_NE(outcome.err.find("tessivane-shuffle: " + line), std::string::npos) << line;
  }
  EXPECT_EQ(SummaryOf(outcome.err), "3 of 6 articles shuffled; 3 failed") << outcome.err;
  std::set<std::string> written;
  for (const auto& [name, contents] : Tree(dir_ / "out")) written.insert(name);
  EXPECT_EQ(written, (std::set<std::string>{"2-good.html", "3-good.html", "named.html"}));
}

// A result with the same bytes as its article is not called shuffled: a warning naming the file,
// a count of its own, exit 0 with the file written; with --fail-unchanged a failure, not written.
TEST_F(ShuffleBinaryTest, UnchangedArticlesAreCountedApart) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  WriteFile(in / "list.html", "<ul><li>one</li><li>two</li></ul>");
  WriteFile(in / "text.html", "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>");
  const std::string warning = "tessivane-shuffle: " + (in / "list.html").string() +
                              ": warning: unchanged: fewer than two paragraphs to move (0 found)\n";
  Outcome batch = RunProgram({"--keep-layout", "--seed=1", "-d", dir_ / "out", in});
  EXPECT_EQ(batch.status, 0);
  EXPECT_TRUE(batch.err.starts_with(warning)) << batch.err;
  EXPECT_EQ(SummaryOf(batch.err), "1 of 2 articles shuffled; 1 unchanged");
  EXPECT_EQ(ReadFile(dir_ / "out" / "list.html"), ReadFile(in / "list.html"));

  Outcome failing = RunProgram({"--keep-layout", "--seed=1", "--fail-unchanged", "--report",
                                dir_ / "report.json", "-d", dir_ / "out2", in});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(SummaryOf(failing.err), "1 of 2 articles shuffled; 1 failed");
  EXPECT_FALSE(fs::exists(dir_ / "out2" / "list.html"));
  EXPECT_TRUE(fs::exists(dir_ / "out2" / "text.html"));
  // The refused article gets one line, its reason, and no try at writing it; so does its report.
  const std::string reason = "unchanged: fewer than two paragraphs to move (0 found)";
  EXPECT_EQ(failing.err.substr(0, failing.err.find('\n') + 1),
            "tessivane-shuffle: " + (in / "list.html").string() + ": " + reason + "\n");
  EXPECT_EQ(std::count(failing.err.begin(), failing.err.end(), '\n'), 2) << failing.err;
  const std::string report = ReadFile(dir_ / "report.json");
  EXPECT_EQ(report.substr(0, report.find('\n')),
            "{\"input\":\"" + (in / "list.html").string() +
                "\",\"output\":null,\"status\":\"failed\",\"encoding\":\"UTF-8\","
                "\"encoding_decided_by\":\"valid UTF-8\",\"paragraphs_found\":0,"
                "\"paragraphs_moved\":0,\"message\":\"" +
                reason + "\"}");

  // Two paragraphs are always swapped: a draw that gives the article back is drawn again.
  WriteFile(dir_ / "two.html", "<p>a</p><p>b</p>");
  for (int seed = 0; seed < 12; ++seed) {
    Outcome two =
        RunProgram({"--keep-layout", "--seed=" + std::to_string(seed), dir_ / "two.html"});
    EXPECT_EQ(two.out, "<p>b</p><p>a</p>") << seed;
    EXPECT_EQ(two.err, "") << seed;
  }
  // Paragraphs that read alike cannot change a byte, wherever they go.
  WriteFile(dir_ / "alike.html", "<p>a</p><p>a</p><p>a</p>");
  Outcome alike = RunProgram({"--keep-layout", "--seed=1", dir_ / "alike.html"});
  EXPECT_EQ(alike.status, 0);
  EXPECT_EQ(alike.err, "tessivane-shuffle: " + (dir_ / "alike.html").string() +
                           ": warning: unchanged: its 3 paragraphs read alike wherever they go\n");

  Outcome single = RunProgram({"--keep-layout", in / "list.html"});
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(single.out, ReadFile(in / "list.html"));
  EXPECT_EQ(single.err, warning);
  Outcome single_failing = RunProgram({"--keep-layout", "--fail-unchanged", in / "list.html"});
  EXPECT_EQ(single_failing.status, 1);
  EXPECT_EQ(single_failing.out, "");
}

// Names in messages are quoted as coreutils quotes them: one line per message whatever the name
// holds, read back by a shell as the same bytes.
TEST_F(ShuffleBinaryTest, NamesInMessagesStayOnOneLine) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  WriteFile(in / "new\nline.html", std::string("<p>\0</p><p>a</p>", 16));
  WriteFile(in / "it's.html", std::string("<p>\0</p><p>b</p>", 16));
  Outcome outcome = RunProgram({"-d", dir_ / "out", in});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("tessivane-shuffle: \"" + in.string() + "/it's.html\": NUL character"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("tessivane-shuffle: '" + in.string() +
                             "/new'$'\\n''line.html': NUL character"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 3) << outcome.err;

  Outcome single = RunProgram({dir_ / "no\nsuch.html"});
  EXPECT_EQ(single.err, "tessivane-shuffle: '" + dir_.string() +
                            "/no'$'\\n''such.html': No such file or directory\n");
}

// Standard output is checked: help that cannot be written says why and fails.
TEST_F(ShuffleBinaryTest, HelpToAFullDeviceFails) {
  Outcome full = RunProgram({}, "", {"sh", "-c", "exec \"$0\" --help >/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "tessivane-shuffle: write error: No space left on device\n");
}

// Runs python3 with `script` on `argument`; its standard output, or nullopt without python3.
std::optional<std::string> RunPython(const std::string& script, const std::string& argument) {
  std::string command = "python3 -c '" + script + "' '" + argument + "' 2>&1";
  if (system("command -v python3 >/dev/null 2>&1") != 0) return std::nullopt;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  pclose(pipe);
  return output;
}

// The report: one JSON object per article, read by Python's json module, with every field the
// README lists; a name that is not UTF-8 comes back as its bytes.
TEST_F(ShuffleBinaryTest, ReportHasOneJsonObjectPerArticle) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  const std::string article = "<p>1</p><p>2</p><p>3</p><p>4</p><p>5</p><p>6</p>";
  WriteFile(in / "a.html", "<meta charset=gbk>" + article);
  WriteFile(in / "b\xFF.html", article);
  WriteFile(in / "c.html", std::string("<p>\0</p>", 8));
  WriteFile(in / "d.html", "<p>only one</p>");
  ASSERT_EQ(mkfifo((in / "e.html").c_str(), 0644), 0);
  Outcome outcome = RunProgram(
      {"--keep-layout", "--seed=3", "--report=-", "-d", dir_ / "out", in, dir_ / "missing.html"});
  EXPECT_EQ(outcome.status, 1);
  WriteFile(dir_ / "report.json", outcome.out);
  const std::string script =
      "import json, os, sys\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\", errors=\"surrogatepass\"):\n"
      "    o = json.loads(line)\n"
      "    name = os.fsencode(o[\"input\"]).decode(\"latin-1\")\n"
      "    print(os.path.basename(name), o[\"output\"] is not None, o[\"status\"],\n"
      "          o.get(\"encoding\"), o.get(\"encoding_decided_by\"), "
      "o.get(\"paragraphs_found\"),\n"
      "          o.get(\"paragraphs_moved\", 0) > 0, o[\"message\"][:24], sep=\"|\")\n";
  std::optional<std::string> read = RunPython(script, dir_ / "report.json");
  if (!read) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(*read,
            "a.html|True|shuffled|GBK|<meta charset>|6|True|\n"
            "b\xC3\xBF.html|True|shuffled|UTF-8|valid UTF-8|6|True|\n"
            "c.html|False|failed|None|None|None|False|NUL character at byte of\n"
            "d.html|True|unchanged|UTF-8|valid UTF-8|1|False|unchanged: fewer than tw\n"
            "e.html|False|skipped|None|None|None|False|a FIFO, not a regular fi\n"
            "missing.html|False|failed|None|None|None|False|No such file or director\n");
}

// The numbers of the paragraphs "<p>N</p>" of `page`, in page order.
std::vector<int> ParagraphOrder(const std::string& page) {
  std::vector<int> order;
  for (size_t at = 0; (at = page.find("<p>", at)) != std::string::npos; at += 3) {
    order.push_back(std::stoi(page.substr(at + 3)));
  }
  return order;
}

// The share of the adjacent pairs of `a` (first, then second) that are also adjacent, in the same
// order, in `b`: 1 for the same order; about 1/n for two independent shuffles of n paragraphs.
double SharedAdjacentPairs(const std::vector<int>& a, const std::vector<int>& b) {
  std::set<std::pair<int, int>> pairs;
  for (size_t i = 0; i + 1 < b.size(); ++i) pairs.insert({b[i], b[i + 1]});
  size_t shared = 0;
  for (size_t i = 0; i + 1 < a.size(); ++i) shared += pairs.count({a[i], a[i + 1]});
  return a.size() < 2 ? 1.0 : static_cast<double>(shared) / static_cast<double>(a.size() - 1);
}

// --variants writes N versions of each article, each a different order and none the article's
// own, the same again for the same --seed, from -d and from -o alike. Prints how much the versions
// have in common: the mean share of adjacent paragraph pairs two versions share.
TEST_F(ShuffleBinaryTest, VariantsAreDistinctReproducibleAndFarApart) {
  const fs::path in = dir_ / "in";
  fs::create_directories(in);
  for (int paragraphs : {3, 8, 40}) {
    std::string page = "<html><body>\n";
    for (int p = 0; p < paragraphs; ++p) page += "<p>" + std::to_string(p) + "</p>\n";
    WriteFile(in / ("p" + std::to_string(paragraphs) + ".html"), page + "</body></html>\n");
  }
  const int kVariants = 6;
  Outcome outcome =
      RunProgram({"--keep-layout", "--variants=6", "--seed=11", "-d", dir_ / "out", in});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(SummaryOf(outcome.err), "18 of 18 variants shuffled");
  std::map<std::string, std::string> tree = Tree(dir_ / "out");
  EXPECT_EQ(tree.size(), 18u);
  EXPECT_EQ(
      RunProgram({"--keep-layout", "--variants=6", "--seed=11", "-d", dir_ / "again", in}).status,
      0);
  EXPECT_EQ(Tree(dir_ / "again"), tree);

  for (int paragraphs : {3, 8, 40}) {
    SCOPED_TRACE(paragraphs);
    std::string name = "p" + std::to_string(paragraphs);
    std::set<std::string> distinct{ReadFile(in / (name + ".html"))};
    std::vector<std::vector<int>> orders;
    for (int v = 1; v <= kVariants; ++v) {
      std::string variant = tree[name + "." + std::to_string(v) + ".html"];
      distinct.insert(variant);
      orders.push_back(ParagraphOrder(variant));
      EXPECT_EQ(orders.back().size(), static_cast<size_t>(paragraphs));
    }
    // Three paragraphs have 3! - 1 = 5 orders besides their own: one version must repeat.
    EXPECT_EQ(distinct.size(), std::min<size_t>(kVariants + 1, paragraphs == 3 ? 6 : 99));
    double total = 0;
    int pairs = 0;
    for (int a = 0; a < kVariants; ++a) {
      for (int b = a + 1; b < kVariants; ++b, ++pairs)
        total += SharedAdjacentPairs(orders[a], orders[b]);
    }
    double mean = total / pairs;
    std::cout << "[ figures  ] " << paragraphs << " paragraphs, " << kVariants
              << " variants: two versions share " << mean * 100
              << "% of adjacent pairs (independent shuffles: about " << 100.0 / paragraphs
              << "%)\n";
    if (paragraphs > 3) {
      EXPECT_LT(mean, 3.0 / paragraphs);
    }
  }
  EXPECT_NE(outcome.err.find("p3.6.html: warning: the same as variant"), std::string::npos)
      << outcome.err;

  // One FILE with -o: the same versions, named after OUT.
  Outcome single = RunProgram({"--keep-layout", "--variants=6", "--seed=11", "--report=-", "-o",
                               dir_ / "one.html", in / "p8.html"});
  EXPECT_EQ(single.status, 0) << single.err;
  std::istringstream report(single.out);
  std::string line;
  for (int v = 1; v <= kVariants; ++v) {
    std::string suffix = "." + std::to_string(v) + ".html";
    EXPECT_EQ(ReadFile(dir_ / ("one" + suffix)), tree["p8" + suffix]) << v;
    ASSERT_TRUE(std::getline(report, line));
    EXPECT_NE(line.find("\"output\":\"" + (dir_ / ("one" + suffix)).string() +
                        "\",\"variant\":" + std::to_string(v) + ",\"status\":\"shuffled\""),
              std::string::npos)
        << line;
  }
}

}  // namespace
