/*
 * Tests the shuffle command at three levels: `ParseArguments` turning argument lists into
 * `ShuffleOptions` or usage errors, `ShuffleWithOptions` refusing or annotating articles by how
 * their encoding was read, and `RunShuffleCommand` run end to end. The end-to-end tests pass
 * memory files as the command's input, output and error descriptors and read them back afterwards.
 * Parse errors are expected to map to `kExitBadUsage`, and refused articles or failed writes to
 * `kExitBadInput`.
 */
#include "cli/shuffle_command.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "common/test_arrangement.h"
#include "text/random_source.h"
#include "text/test_sample.h"

namespace {

// Three paragraphs of GBK prose, the second ending in a stray FF FE, with no declaration.
constexpr char kGbkProseWithStrayBytes[] =
    "<p>\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xB2\xE2"
    "\xCA\xD4\xA1\xA3</p>\n<p>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xB6\xCE\xC2\xE4\xA3\xAC\xC8\xAB"
    "\xB2\xBF\xCA\xC7\xBA\xBA\xD7\xD6\xA1\xA3\xFF\xFE</p>\n<p>\xB6\xCE\xC2\xE4\xC8\xFD\xA3\xAC"
    "\xCE\xD2\xC3\xC7\xD4\xDA\xD5\xE2\xC0\xEF\xA1\xA3</p>\n";

// Cases cover the ways options can be written. The last `--seed` wins. Leading zeros are accepted
// up to 4294967295 (2^32-1). `"-"` counts as an input, `"--"` ends option reading, and
// `--encoding=auto` clears an earlier encoding back to unset.
TEST(ParseArguments, ReadsOptionsInEveryWrittenForm) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> inputs;
    std::optional<std::string> output;
    std::optional<uint32_t> seed;
    // Defaulted so that cases which never name an encoding can leave it out and expect `nullopt`.
    std::optional<Encoding> encoding = std::nullopt;
  };
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{"a.html"}, {"a.html"}, {}, {}},
      {{"-"}, {"-"}, {}, {}},
      {{"--seed", "1000"}, {}, {}, 1000u},
      {{"--seed=0", "x"}, {"x"}, {}, 0u},
      {{"x", "--seed", "4294967295"}, {"x"}, {}, 4294967295u},
      {{"--seed", "0004294967295"}, {}, {}, 4294967295u},
      {{"--seed", "1", "--seed", "2"}, {}, {}, 2u},
      {{"--se=7"}, {}, {}, 7u},  // an unambiguous abbreviation
      {{"--encoding", "UTF-8", "in"}, {"in"}, {}, {}, Encoding::kUtf8},
      {{"--enc=gb2312"}, {}, {}, {}, Encoding::kGbk},
      {{"--encoding=big5", "--encoding=auto"}, {}, {}, {}, {}},
      {{"-o", "out.html", "in.html"}, {"in.html"}, "out.html", {}},
      {{"-oout.html"}, {}, "out.html", {}},
      {{"--output=o=1", "--", "-x"}, {"-x"}, "o=1", {}},
      {{"--", "--seed"}, {"--seed"}, {}, {}},
      {{"-o", "-"}, {}, "-", {}},
  };
  for (const Case& c : cases) {
    // Prints the argument list with any failure, so the failing case can be told apart inside the
    // loop.
    SCOPED_TRACE(testing::PrintToString(c.args));
    ShuffleOptions options;
    Status status = ParseArguments(c.args, &options);
    // An `ASSERT` here ends the whole test, since the field checks below mean nothing once parsing
    // failed.
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(options.inputs, c.inputs);
    EXPECT_EQ(options.output, c.output);
    EXPECT_EQ(options.seed, c.seed);
    EXPECT_EQ(options.encoding, c.encoding);
    // None of the table's argument lists touch the kind or the help, version and explain switches,
    // so all of them must keep their defaults.
    EXPECT_EQ(options.kind, ShuffleKind::kArticle);  // the default
    EXPECT_FALSE(options.help || options.version || options.explain);
  }

  // Checked apart from the table because `Case` has no fields for `kind` or `explain`.
  ShuffleOptions layout;
  ASSERT_TRUE(ParseArguments({"--keep-layout", "--explain", "a"}, &layout).ok());
  EXPECT_EQ(layout.kind, ShuffleKind::kKeepLayout);
  EXPECT_TRUE(layout.explain);

  ShuffleOptions batch;
  // Options and files interleave freely. `-j3` takes its value attached, and `2K` reads as 2 ×
  // 1024 = 2048 bytes.
  Status status =
      ParseArguments({"-d", "out", "a", "--classic", "-j3", "b", "--max-size=2K"}, &batch);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(batch.output_dir, "out");
  EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(batch.kind, ShuffleKind::kClassic);
  EXPECT_EQ(batch.jobs, 3);
  EXPECT_EQ(batch.max_bytes, 2048u);
  ShuffleOptions defaults;
  // The default limit is 2^30 bytes, the same as writing 1G.
  EXPECT_EQ(defaults.max_bytes, size_t{1} << 30);
}

// Help and version are accepted even with bad or extra arguments after them. The unknown `--bogus`
// after `--help` raises nothing, and three files with `--version` raise no "more than one FILE"
// error.
TEST(ParseArguments, HelpAndVersionEndTheReading) {
  ShuffleOptions help, short_help, version;
  ASSERT_TRUE(ParseArguments({"--help", "--bogus"}, &help).ok());
  ASSERT_TRUE(ParseArguments({"-h"}, &short_help).ok());
  ASSERT_TRUE(ParseArguments({"a", "--version", "b", "c"}, &version).ok());
  EXPECT_TRUE(help.help && short_help.help && !help.version);
  EXPECT_TRUE(version.version && !version.help);
}

// Every case must fail as bad usage, mapping to `kExitBadUsage`, with exactly the listed message.
TEST(ParseArguments, RefusesUnusableArgumentsWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A vector rather than an array so the loop below can append the seed cases.
  std::vector<Case> cases = {
      {{"--seed"}, "option '--seed' requires an argument"},
      {{"a", "--encoding"}, "option '--encoding' requires an argument"},
      {{"-o"}, "option requires an argument -- 'o'"},
      {{"--output"}, "option '--output' requires an argument"},
      {{"-o", ""}, "option '-o' needs a file name"},
      {{"--output="}, "option '--output' needs a file name"},
      {{"--encoding", "latin-1"},
       "unknown encoding 'latin-1': expected auto or a label of the Encoding Standard (utf-8, "
       "gbk, gb18030, big5, shift_jis, euc-kr, windows-1252, iso-8859-2, koi8-r, utf-16le, ...)"},
      {{"--encoding=iso-2022-kr"},
       "unknown encoding 'iso-2022-kr': expected auto or a label of the Encoding Standard (utf-8, "
       "gbk, gb18030, big5, shift_jis, euc-kr, windows-1252, iso-8859-2, koi8-r, utf-16le, ...)"},
      {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
      {{"--new\nline"}, "unrecognized option '--new?line'"},
      {{"--seed=1\n"}, "bad --seed '1'$'\\n': expected a whole number from 0 to 4294967295"},
      {{"--seed-x=1"}, "unrecognized option '--seed-x=1'"},
      {{"--out=x"}, "option '--out=x' is ambiguous; possibilities: '--output' '--output-dir'"},
      {{"-x", "--help"}, "invalid option -- 'x'"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--classic=1"}, "option '--classic' doesn't allow an argument"},
      {{"a", "b"}, "more than one FILE given ('a', 'b'): use -d OUTDIR to shuffle several"},
      {{"-o", "x", "-d", "y", "a"}, "-o and -d cannot be used together"},
      {{"-d", "out"}, "-d needs a FILE or FOLDER to shuffle"},
      {{"-d", "out", "a", "-"}, "standard input cannot be shuffled with -d"},
      {{"-j", "0"}, "bad -j '0': expected a number of threads from 1 to 1024"},
      {{"--jobs=1025"}, "bad --jobs '1025': expected a number of threads from 1 to 1024"},
      {{"--max-size=1T"}, "bad --max-size '1T': expected a number of bytes, with K, M or G"},
      {{"--variants=0", "-d", "out", "a"}, "bad --variants '0': expected a number from 1 to 1000"},
      {{"--variants=3", "a"}, "--variants needs -o OUT or -d OUTDIR to write them to"},
      {{"--variants=3", "-o", "-", "a"}, "--variants needs -o OUT or -d OUTDIR to write them to"},
      {{"--variants=3", "-o", "x"}, "--variants needs a FILE: standard input is read only once"},
      {{"--report=-", "a"}, "--report=- needs the results in files (-o OUT or -d OUTDIR)"},
      {{"--report="}, "option '--report' needs a file name"},
  };
  // Seeds that overflow 32 bits, carry a sign, space or separator, are empty, are written in hex
  // or exponent form, or hold bytes outside ASCII are all refused.
  for (std::string seed : {"4294967296", "99999999999999999999", "-1", "+1", " 1", "1 ", "", "0x10",
                           "1e3", "1,000", "\xD9\xA3"}) {
    // The message quotes the rejected value exactly as given.
    cases.push_back({{"--seed", seed},
                     "bad --seed '" + seed + "': expected a whole number from 0 to 4294967295"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ShuffleOptions options;
    Status status = ParseArguments(c.args, &options);
    EXPECT_EQ(status.kind(), StatusKind::kBadUsage);
    EXPECT_EQ(ExitStatusOf(status), kExitBadUsage);
    EXPECT_EQ(status.message(), c.error);
  }
}

// A refusal says how the encoding was decided when it was detected, and points to UTF-8 when the
// bytes would read as that; a shuffle that went ahead over a stale declaration or stray bytes
// says so in a note.
TEST(ShuffleWithOptions, SaysHowTheEncodingWasDecidedAndWhatItKept) {
  // An empty `error` means the article must shuffle; `notes` is compared only in that case.
  struct Case {
    std::vector<std::string> args;
    std::string article;
    std::string error;               // empty: shuffled
    std::vector<std::string> notes;  // when shuffled
  };
  // The first two cases differ only by `--classic`: classic refuses the invalid byte, while the
  // default article kind keeps it and reports it in a note.
  const Case cases[] = {
      {{"--classic"},
       "<meta charset=big5><p>\xA4</p>",
       "invalid Big5 byte sequence starting with 0xA4 at byte offset 22 (read as Big5: <meta "
       "charset>)",
       {}},
      {{},
       "<meta charset=big5><p>\xA4</p>",
       "",
       {"invalid Big5 byte sequence starting with 0xA4 at byte offset 22, kept as it is (read as "
        "Big5: <meta charset>)"}},
      {{},
       "<meta charset=gbk><p>\xE4\xB8\xAD</p>",
       "",
       {"the page declares charset 'gbk' (<meta charset>) but its bytes are UTF-8: read as "
        "UTF-8"}},
      {{"--encoding=gbk", "--classic"},
       "<p>\xE4\xB8\xAD</p>",
       "invalid GBK byte sequence starting with 0xAD at byte offset 5; the article reads as "
       "UTF-8: try --encoding utf-8",
       {}},
      {{"--encoding=utf-16le"},
       std::string("<\0p\0\x00\xD8>\0", 8),
       "invalid UTF-16LE code unit at an unpaired surrogate at byte offset 4",
       {}},
      {{},
       "<meta charset=iso-2022-kr><p>x</p>",
       "the page declares charset 'iso-2022-kr' (<meta charset>), which browsers do not show "
       "either; if it is wrong, name the encoding with --encoding",
       {}},
      {{}, "<meta charset=koi8-r><p>\xF0</p>", "", {}},
      // Undeclared Chinese prose with a stray byte pair: read as Chinese, the stray byte named,
      // not as a single-byte encoding, which reads any bytes without a fault.
      {{},
       kGbkProseWithStrayBytes,
       "",
       {"invalid gb18030 byte sequence starting with 0xFF at byte offset 63, kept as it is (read "
        "as gb18030: a statistical guess)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.article);
    ShuffleOptions options;
    std::string result;
    ArticleFacts facts;
    // Every argument list here is valid, so any refusal comes from the article bytes rather than
    // from parsing.
    ASSERT_TRUE(ParseArguments(c.args, &options).ok());
    // `facts` collects the notes describing what the shuffle went ahead over.
    Status status = ShuffleWithOptions(c.article, options, &result, {}, &facts);
    EXPECT_EQ(status.ok(), c.error.empty()) << status.message();
    if (c.error.empty()) {
      EXPECT_EQ(facts.notes, c.notes);
    } else {
      // Refusals of input exit with `kExitBadInput`, not the usage status that parse errors give.
      EXPECT_EQ(status.message(), c.error);
      EXPECT_EQ(ExitStatusOf(status), kExitBadInput);
    }
  }
}

// A file in memory holding `bytes`, read from its start.
int MemoryFile(std::string_view bytes) {
  // `MFD_CLOEXEC` keeps the descriptor from leaking into any child process.
  int fd = memfd_create("shuffle_command_test", MFD_CLOEXEC);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Rewinds after writing; otherwise the command would read from the end and see empty input.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Rewinds first, because the command's writes leave the offset at the end. It then reads 4096-byte
// chunks until `read` returns 0 or an error.
std::string ContentsOf(int fd) {
  std::string contents;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) contents.append(buffer, got);
  return contents;
}

// What one run yields: its exit status and the text written to standard output and standard error.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// A non-negative `out_fd` sends standard output there instead, such as a full device, and the
// captured `out` then stays empty.
Outcome RunCommand(const std::vector<std::string>& args, std::string_view input, int out_fd = -1) {
  int in = MemoryFile(input), out = MemoryFile(""), err = MemoryFile("");
  // Braced initialisation evaluates left to right, so both files are read only after the command
  // has returned.
  Outcome outcome{RunShuffleCommand(args, in, out_fd < 0 ? out : out_fd, err), ContentsOf(out),
                  ContentsOf(err)};
  close(in);
  close(out);
  close(err);
  return outcome;
}

// The unseeded run is checked only for being some arrangement of the sample blocks. Seed 1000 must
// give the fixed order 2, 0, 1, 3, no matter that a run came before it.
TEST(RunShuffleCommand, SeededRunIgnoresEarlierReseeds) {
  std::vector<std::string> blocks = SampleBlocks();
  Outcome unseeded = RunCommand({"--classic"}, SampleArticle());
  EXPECT_EQ(unseeded.status, kExitDone);
  EXPECT_TRUE(IsArrangementOf(unseeded.out, blocks));

  Outcome seeded = RunCommand({"--classic", "--seed", "1000"}, SampleArticle());
  PinClock(std::nullopt);
  EXPECT_EQ(seeded.status, kExitDone);
  EXPECT_EQ(seeded.err, "");
  // The exact order shows the seed alone fixes the arrangement.
  EXPECT_EQ(seeded.out, blocks[2] + blocks[0] + blocks[1] + blocks[3]);
}

TEST(RunShuffleCommand, ReportsAFailedWriteToStandardOutput) {
  // `/dev/full` opens normally, but every write to it fails with `ENOSPC`, which drives the
  // command's write-failure path.
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // A fixed seed and keep-layout make the output deterministic, so the only failure comes from the
  // write itself.
  Outcome outcome = RunCommand({"--keep-layout", "--seed", "1"}, "<p>a</p><p>b</p><p>c</p>", full);
  close(full);
  PinClock(std::nullopt);
  // A failed write exits like bad input and names the stream together with the system's error
  // text.
  EXPECT_EQ(outcome.status, kExitBadInput);
  EXPECT_EQ(outcome.err,
            "tessivane-shuffle: cannot write standard output: No space left on device\n");
}

}  // namespace
