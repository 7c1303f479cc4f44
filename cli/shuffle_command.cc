#include "cli/shuffle_command.h"

#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "cli/batch.h"
#include "cli/output.h"
#include "common/atomic_file.h"
#include "common/read_file.h"
#include "common/version.h"

namespace {

constexpr std::string_view kHelp =
    "Usage: tessivane-shuffle [OPTION]... [FILE]\n"
    "  or:  tessivane-shuffle [OPTION]... -d OUTDIR FILE|FOLDER...\n"
    "Shuffle the paragraphs of HTML articles.\n"
    "\n"
    "With one FILE, or none, or -, shuffle that article (standard input when none\n"
    "or -) and write the result to standard output. With -d, write each FILE to\n"
    "OUTDIR under its own name, and every *.html, *.htm, *.xhtml and *.shtml file\n"
    "(any letter case) found in each FOLDER to the same place under OUTDIR; an input\n"
    "is never overwritten. A result with the same bytes as its article is unchanged:\n"
    "it is written, with a warning, and counted apart.\n"
    "\n"
    "By default the article's body is found as reader modes find it, and its\n"
    "paragraphs trade places evenly at random; headline, date line, navigation,\n"
    "comments, footer and every other byte outside them stay where they are.\n"
    "\n"
    "  -o, --output=OUT      write the one result to OUT (- for standard output);\n"
    "                        a regular OUT is replaced by a new file that keeps\n"
    "                        its mode, a link is followed, a device or pipe is\n"
    "                        written to\n"
    "  -d, --output-dir=DIR  shuffle every FILE and FOLDER into DIR\n"
    "      --include=GLOB    in FOLDERs, take only files whose name matches GLOB\n"
    "                        (repeatable; replaces the default extensions)\n"
    "      --exclude=GLOB    in FOLDERs, leave out files whose name matches GLOB\n"
    "      --variants=N      write N different shuffles of each article, as\n"
    "                        NAME.1.html to NAME.N.html (needs -o OUT or -d)\n"
    "      --fail-unchanged  an unchanged result is a failure: not written, exit 1\n"
    "      --report=FILE     write one JSON line per article to FILE (- for standard\n"
    "                        output when the results go to files)\n"
    "  -j, --jobs=N          shuffle N articles at a time (default: one per CPU)\n"
    "      --encoding=ENC    the articles' encoding: auto (the default: byte-order\n"
    "                        mark, else <meta> charset, else UTF-8 if valid, else\n"
    "                        a statistical guess), or any label browsers know\n"
    "                        (gbk, gb18030, big5, utf-8, shift_jis, euc-kr,\n"
    "                        windows-1252, utf-16le, ...); the result keeps it\n"
    "      --seed=N          shuffle reproducibly: the same article and N (0 to\n"
    "                        4294967295) give the same result\n"
    "      --keep-layout     shuffle every group of sibling <p>/<div> elements of\n"
    "                        the page, not only the article's (for a fragment)\n"
    "      --explain         print the body found and each paragraph's bytes, kind\n"
    "                        and new place, instead of the result (one article)\n"
    "      --classic         the window's shuffle: line breaks removed, the pieces\n"
    "                        scattered; with --seed, N is read as the clock\n"
    "      --max-size=BYTES  refuse an article larger than BYTES (K, M and G\n"
    "                        suffixes; default 1G)\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Exit status:\n"
    "  0  done (unchanged articles included, unless --fail-unchanged)\n"
    "  1  bad input: an article unreadable, too large or not valid in its encoding,\n"
    "     a result not written, or out of memory (a batch: any article failed, or\n"
    "     a folder entry could not be read)\n"
    "  2  bad usage: unknown option, missing or bad option argument\n";

constexpr std::string_view kVersion = "tessivane-shuffle " TESSIVANE_VERSION "\n";

enum LongOnly {
  kSeed = 256,
  kEncodingOption,
  kClassic,
  kKeepLayout,
  kExplain,
  kMaxSize,
  kVersionOption,
  kInclude,
  kExclude,
  kVariants,
  kFailUnchanged,
  kReport,
};

constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"jobs", required_argument, nullptr, 'j'},
    {"encoding", required_argument, nullptr, kEncodingOption},
    {"seed", required_argument, nullptr, kSeed},
    {"classic", no_argument, nullptr, kClassic},
    {"keep-layout", no_argument, nullptr, kKeepLayout},
    {"explain", no_argument, nullptr, kExplain},
    {"max-size", required_argument, nullptr, kMaxSize},
    {"include", required_argument, nullptr, kInclude},
    {"exclude", required_argument, nullptr, kExclude},
    {"variants", required_argument, nullptr, kVariants},
    {"fail-unchanged", no_argument, nullptr, kFailUnchanged},
    {"report", required_argument, nullptr, kReport},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// A decimal number of at most `max`; nullopt for anything else (signs, spaces, hex).
std::optional<uint64_t> ParseNumber(std::string_view digits, uint64_t max) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return value;
}

// BYTES with an optional K, M or G (powers of 1024).
std::optional<uint64_t> ParseSize(std::string_view text) {
  uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back() | 0x20) {
      case 'k':
        unit = uint64_t{1} << 10;
        break;
      case 'm':
        unit = uint64_t{1} << 20;
        break;
      case 'g':
        unit = uint64_t{1} << 30;
        break;
    }
    if (unit > 1) text.remove_suffix(1);
  }
  std::optional<uint64_t> count = ParseNumber(text, (uint64_t{1} << 50) / unit);
  if (!count) return std::nullopt;
  return *count * unit;
}

// A usage error: the command line cannot be used as given.
Status BadUsage(std::string message) {
  return {StatusKind::kBadUsage, std::move(message)};
}

Status ApplyOption(int code, const std::string& value, const std::string& shown,
                   ShuffleOptions* options) {
  switch (code) {
    case 'o':
    case 'd':
    case kReport:
      if (value.empty()) {
        return BadUsage("option '" + shown + "' needs a file name");
      }
      (code == 'o' ? options->output : code == 'd' ? options->output_dir : options->report) = value;
      return Status();
    case kInclude:
    case kExclude:
      (code == kInclude ? options->include : options->exclude).push_back(value);
      return Status();
    case kVariants:
      if (std::optional<uint64_t> variants = ParseNumber(value, 1000); variants && *variants > 0) {
        options->variants = static_cast<int>(*variants);
        return Status();
      }
      return BadUsage("bad --variants " + QuoteName(value) + ": expected a number from 1 to 1000");
    case 'j':
      if (std::optional<uint64_t> jobs = ParseNumber(value, 1024); jobs && *jobs > 0) {
        options->jobs = static_cast<int>(*jobs);
        return Status();
      }
      return BadUsage("bad " + shown + " " + QuoteName(value) +
                      ": expected a number of threads from 1 to 1024");
    case kSeed:
      if (std::optional<uint64_t> seed = ParseNumber(value, UINT32_MAX)) {
        options->seed = static_cast<uint32_t>(*seed);
        return Status();
      }
      return BadUsage("bad --seed " + QuoteName(value) +
                      ": expected a whole number from 0 to 4294967295");
    case kEncodingOption:
      if (strcasecmp(value.c_str(), "auto") == 0) {
        options->encoding.reset();
        return Status();
      }
      if (std::optional<Encoding> encoding = EncodingNamed(value)) {
        options->encoding = encoding;
        return Status();
      }
      return BadUsage("unknown encoding " + QuoteName(value) +
                      ": expected auto or a label of the Encoding Standard (utf-8, gbk, gb18030, "
                      "big5, shift_jis, euc-kr, windows-1252, iso-8859-2, koi8-r, utf-16le, ...)");
    case kMaxSize:
      if (std::optional<uint64_t> size = ParseSize(value)) {
        options->max_bytes = static_cast<size_t>(*size);
        return Status();
      }
      return BadUsage("bad --max-size " + QuoteName(value) +
                      ": expected a number of bytes, with K, M or G");
  }
  return Status();
}

// Catches what getopt_long writes to stderr, to hand it on as the reason of a refusal; stderr is
// itself again when this goes.
class GetoptMessages {
 public:
  GetoptMessages() : caught_(open_memstream(&text_, &size_)), real_(stderr) {
    if (caught_) stderr = caught_;
  }
  ~GetoptMessages() {
    stderr = real_;
    if (caught_) fclose(caught_);
    free(text_);
  }
  // getopt_long's message without the program's name and the newline, on one line.
  std::string Take() {
    if (!caught_) return "bad usage";
    fflush(caught_);
    std::string_view message(text_, size_);
    if (message.starts_with("tessivane-shuffle: ")) message.remove_prefix(19);
    while (message.ends_with('\n')) message.remove_suffix(1);
    // The option as typed may hold control characters; as ls -q does, they show as '?', so
    // that the message stays one line.
    std::string shown(message);
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return shown;
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  FILE* caught_;
  FILE* real_;
};

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

// Shuffles the one article and writes it, telling `record`; returns the exit status.
int RunSingle(const ShuffleOptions& options, int in_fd, int out_fd, int err_fd,
              ArticleRecord* record) {
  std::string input = options.inputs.empty() ? "-" : options.inputs[0];
  std::string shown = input == "-" ? "standard input" : QuoteName(input, false);
  record->input = input;
  record->output = options.output.value_or("-");
  ArticleBytes article;
  Status status;
  if (input == "-") {
    if (isatty(in_fd)) {
      ReportError(err_fd, "reading the article from standard input; end it with Ctrl+D");
    }
    status = ReadArticleFrom(in_fd, "standard input", options.max_bytes, &article);
  } else {
    status = ReadArticleFile(input, options.max_bytes, &article);
    if (status.kind() == StatusKind::kIsFolder) {
      status = status.WithReason(status.reason() + "; use -d OUTDIR to shuffle a folder");
    }
  }
  // The input is named, quoted, by the line's lead.
  status = status.WithSubject({});
  auto fail = [&](const Status& failure, std::string_view lead) {
    record->status = ArticleStatus::kFailed;
    record->message = failure.message();
    ReportError(err_fd, std::string(lead) + failure.message());
    return ExitStatusOf(failure);
  };
  if (!status.ok()) return fail(status, shown + ": ");
  if (options.explain) {
    DetectedEncoding detected;
    std::string report;
    status = DecideEncoding(article, options, &detected);
    if (status.ok())
      status = ExplainArticleBytes(article, detected.encoding, options.seed, &report);
    if (!status.ok()) return fail(status, shown + ": ");
    status = WriteAll(out_fd, report);
    if (!status.ok()) return fail(status, "cannot write standard output: ");
    return kExitDone;
  }
  ProgressLine progress(err_fd);
  std::string result;
  ArticleFacts facts;
  status = ShuffleWithOptions(
      article, options, &result,
      [&](size_t done, size_t total) {
        progress.Show("shuffling " + std::to_string(total ? done * 100 / total : 100) + "%");
      },
      &facts);
  progress.Clear();
  for (const std::string& note : facts.notes) ReportError(err_fd, shown + ": " + note);
  if (!status.ok()) return fail(status, shown + ": ");
  if (status = JudgeResult(article, result, facts, options, record); !status.ok()) {
    return fail(status, shown + ": ");
  }
  if (record->status == ArticleStatus::kUnchanged) {
    ReportError(err_fd, shown + ": warning: " + record->message);
  }
  article = ArticleBytes();
  if (options.output && *options.output != "-") {
    // The temporary file goes beside the file replaced: a link's target, when it has one.
    char* resolved = realpath(options.output->c_str(), nullptr);
    std::string target = resolved ? resolved : *options.output;
    free(resolved);
    RemoveStaleTemporaries(
        std::filesystem::path(".") / std::filesystem::path(target).remove_filename(),
        kStaleTemporarySeconds);
    status = WriteUserFile(*options.output, result);
    if (!status.ok()) return fail(status, "cannot write " + QuoteName(*options.output) + ": ");
  } else if (status = WriteAll(out_fd, result); !status.ok()) {
    return fail(status, "cannot write standard output: ");
  }
  return kExitDone;
}

// Writes the report's lines to options.report; on failure, after saying why it could not.
Status WriteReport(const std::vector<ArticleRecord>& records, const ShuffleOptions& options,
                   int out_fd, int err_fd) {
  std::string lines;
  for (const ArticleRecord& record : records) lines += ReportLine(record);
  if (*options.report == "-") {
    Status status = WriteAll(out_fd, lines);
    if (!status.ok())
      ReportError(err_fd, "cannot write the report to standard output: " + status.message());
    return status;
  }
  Status status = WriteUserFile(*options.report, lines);
  if (!status.ok()) {
    ReportError(err_fd,
                "cannot write the report " + QuoteName(*options.report) + ": " + status.message());
  }
  return status;
}

// Shuffles a batch (with -d, or one FILE's variants with -o), telling `records`; returns the
// exit status.
int RunMany(const ShuffleOptions& options, int err_fd, std::vector<ArticleRecord>* records) {
  auto start = std::chrono::steady_clock::now();
  BatchPlan plan;
  if (options.output_dir) {
    plan = PlanBatch(options, err_fd);
  } else {
    BatchItem item{options.inputs.empty() ? "-" : options.inputs[0], {}};
    for (int variant = 1; variant <= options.variants; ++variant) {
      item.outputs.push_back(VariantPath(*options.output, variant, options.variants));
    }
    plan.items.push_back(std::move(item));
  }
  std::vector<ArticleRecord> shuffled = RunBatch(plan.items, options, err_fd);
  // The records in walk order: each note where the walk found it, among the items' records.
  size_t note = 0, next = 0;
  for (size_t item = 0; item < plan.items.size(); ++item) {
    for (; note < plan.notes.size() && plan.notes[note].first <= item; ++note) {
      records->push_back(plan.notes[note].second);
    }
    for (size_t k = 0; k < plan.items[item].outputs.size(); ++k) {
      records->push_back(std::move(shuffled[next++]));
    }
  }
  for (; note < plan.notes.size(); ++note) records->push_back(plan.notes[note].second);

  size_t counts[4] = {};
  for (const ArticleRecord& record : *records) ++counts[static_cast<int>(record.status)];
  std::string summary = std::to_string(counts[0]) + " of " + std::to_string(records->size()) +
                        (options.variants > 1 ? " variants shuffled" : " articles shuffled");
  if (options.output_dir) summary += " into " + QuoteName(*options.output_dir);
  summary += " in " + Seconds(std::chrono::steady_clock::now() - start);
  const char* names[4] = {"", "unchanged", "skipped", "failed"};
  for (int status = 1; status < 4; ++status) {
    if (counts[status]) summary += "; " + std::to_string(counts[status]) + " " + names[status];
  }
  ReportError(err_fd, summary);
  return counts[static_cast<int>(ArticleStatus::kFailed)] ? kExitBadInput : kExitDone;
}

int RunCommand(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  ShuffleOptions options;
  Status status = ParseArguments(args, &options);
  if (!status.ok()) {
    ReportError(err_fd, status.message());
    WriteAll(err_fd, "Try 'tessivane-shuffle --help' for more information.\n");
    return ExitStatusOf(status);
  }
  if (options.help || options.version) {
    status = WriteAll(out_fd, options.help ? kHelp : kVersion);
    if (!status.ok()) ReportError(err_fd, "write error: " + status.message());
    return ExitStatusOf(status);
  }
  std::vector<ArticleRecord> records;
  int exit_status;
  if (options.output_dir || options.variants > 1) {
    exit_status = RunMany(options, err_fd, &records);
  } else {
    records.emplace_back();
    exit_status = RunSingle(options, in_fd, out_fd, err_fd, &records.back());
  }
  if (options.report) {
    status = WriteReport(records, options, out_fd, err_fd);
    if (!status.ok()) return ExitStatusOf(status);
  }
  return exit_status;
}

}  // namespace

Status ParseArguments(const std::vector<std::string>& args, ShuffleOptions* options) {
  std::vector<std::string> words{"tessivane-shuffle"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  optind = 0;  // starts getopt afresh, as a second parse in one process needs
  opterr = 1;
  GetoptMessages messages;
  for (;;) {
    int code = getopt_long(argc, argv.data(), "o:d:j:h", kLongOptions, nullptr);
    if (code == -1) break;
    if (code == '?') return BadUsage(messages.Take());
    if (code == 'h' || code == kVersionOption) {
      options->help = code == 'h';
      options->version = code == kVersionOption;
      return Status();
    }
    if (code == kClassic || code == kKeepLayout) {
      options->kind = code == kClassic ? ShuffleKind::kClassic : ShuffleKind::kKeepLayout;
      continue;
    }
    if (code == kExplain) {
      options->explain = true;
      continue;
    }
    if (code == kFailUnchanged) {
      options->fail_unchanged = true;
      continue;
    }
    // The word getopt has just read: long options are always a word of their own.
    std::string_view word = argv[optind - 1] ? argv[optind - 1] : "";
    std::string shown = word.starts_with("--") ? std::string(word.substr(0, word.find('=')))
                                               : "-" + std::string(1, static_cast<char>(code));
    if (Status status = ApplyOption(code, optarg ? optarg : "", shown, options); !status.ok()) {
      return status;
    }
  }
  // getopt_long has moved the operands behind the options, in their order.
  options->inputs.assign(argv.begin() + optind, argv.begin() + argc);

  if (options->output && options->output_dir) {
    return BadUsage("-o and -d cannot be used together");
  }
  if (options->output_dir) {
    if (options->inputs.empty()) {
      return BadUsage("-d needs a FILE or FOLDER to shuffle");
    }
    for (const std::string& input : options->inputs) {
      if (input == "-") {
        return BadUsage("standard input cannot be shuffled with -d");
      }
    }
  } else if (options->inputs.size() > 1) {
    return BadUsage("more than one FILE given (" + QuoteName(options->inputs[0]) + ", " +
                    QuoteName(options->inputs[1]) + "): use -d OUTDIR to shuffle several");
  }
  if (options->explain && (options->output_dir || options->variants > 1 || options->report)) {
    return BadUsage("--explain reports on one article: it takes no -d, --variants or --report");
  }
  bool results_to_files = options->output_dir || (options->output && *options->output != "-");
  if (options->variants > 1 && !results_to_files) {
    return BadUsage("--variants needs -o OUT or -d OUTDIR to write them to");
  }
  if (options->variants > 1 && !options->output_dir &&
      (options->inputs.empty() || options->inputs[0] == "-")) {
    return BadUsage("--variants needs a FILE: standard input is read only once");
  }
  if (options->report == "-" && !results_to_files) {
    return BadUsage("--report=- needs the results in files (-o OUT or -d OUTDIR)");
  }
  return Status();
}

int ExitStatusOf(const Status& status) {
  if (status.ok()) return kExitDone;
  return status.kind() == StatusKind::kBadUsage ? kExitBadUsage : kExitBadInput;
}

int RunShuffleCommand(const std::vector<std::string>& args, int in_fd, int out_fd, int err_fd) {
  try {
    return RunCommand(args, in_fd, out_fd, err_fd);
  } catch (const std::bad_alloc&) {
    const Status status(StatusKind::kOutOfMemory, "out of memory");
    ReportError(err_fd, status.message());
    return ExitStatusOf(status);
  }
}
