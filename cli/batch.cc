#include "cli/batch.h"

#include <fnmatch.h>
#include <fts.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "cli/output.h"
#include "common/atomic_file.h"
#include "common/read_file.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;
using Clock = std::chrono::steady_clock;

// Whether a file found in a folder is taken: its base name matches an --include (by default the
// article extensions, any letter case) and no --exclude.
bool IsTaken(const char* name, const ShuffleOptions& options) {
  bool included = false;
  if (options.include.empty()) {
    for (const char* pattern : {"*.html", "*.htm", "*.xhtml", "*.shtml"}) {
      included = included || fnmatch(pattern, name, FNM_CASEFOLD) == 0;
    }
  } else {
    for (const std::string& pattern : options.include) {
      included = included || fnmatch(pattern.c_str(), name, 0) == 0;
    }
  }
  if (!included) return false;
  for (const std::string& pattern : options.exclude) {
    if (fnmatch(pattern.c_str(), name, 0) == 0) return false;
  }
  return true;
}

const char* KindOfFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a folder";
  return "not a regular file";
}

ArticleRecord NewRecord(const std::string& input, const std::string& output, int variant,
                        ArticleStatus status, const std::string& message) {
  ArticleRecord record;
  record.input = input;
  record.output = output;
  record.variant = variant;
  record.status = status;
  record.message = message;
  return record;
}

int CompareNames(const FTSENT** a, const FTSENT** b) {
  return strcmp((*a)->fts_name, (*b)->fts_name);
}

class Planner {
 public:
  Planner(const ShuffleOptions& options, int err_fd)
      : options_(options), output_dir_(*options.output_dir), err_fd_(err_fd) {
    struct stat info {};
    if (stat(output_dir_.c_str(), &info) == 0) output_dir_id_ = FileId{info.st_dev, info.st_ino};
  }

  void AddInput(const std::string& input) {
    struct stat info {};
    if (stat(input.c_str(), &info) != 0) {
      Note(input, ArticleStatus::kFailed, strerror(errno), QuoteName(input, false) + ": ");
    } else if (S_ISDIR(info.st_mode)) {
      Walk(input);
    } else {
      Add(input, std::filesystem::path(input).filename(), info);
    }
  }

  // The plan, less any item whose result would land on an input.
  BatchPlan Finish() {
    BatchPlan plan;
    for (auto& entry : entries_) {
      if (ArticleRecord* note = std::get_if<ArticleRecord>(&entry)) {
        plan.notes.emplace_back(plan.items.size(), std::move(*note));
        continue;
      }
      BatchItem& item = std::get<BatchItem>(entry);
      std::optional<std::string> overwritten;
      for (const std::string& output : item.outputs) {
        struct stat info {};
        if (output_dir_id_ && stat(output.c_str(), &info) == 0 &&
            inputs_.count({info.st_dev, info.st_ino})) {
          overwritten = output;
        }
      }
      if (overwritten) {
        ArticleRecord record = NewRecord(item.input, "", 0, ArticleStatus::kFailed,
                                         "its result would overwrite the input " +
                                             QuoteName(*overwritten) + "; choose another -d");
        ReportError(err_fd_, QuoteName(item.input, false) + ": " + record.message);
        plan.notes.emplace_back(plan.items.size(), std::move(record));
      } else {
        plan.items.push_back(std::move(item));
      }
    }
    return plan;
  }

 private:
  // Reports `input` on the error stream (after `lead`, the message) and notes it for the report.
  void Note(const std::string& input, ArticleStatus status, const std::string& message,
            const std::string& lead) {
    ReportError(err_fd_, lead + message);
    entries_.push_back(NewRecord(input, "", 0, status, message));
  }

  void Add(const std::string& input, const std::string& relative, const struct stat& info) {
    BatchItem item{input, {}};
    const std::string output = std::filesystem::path(output_dir_) / relative;
    for (int variant = 1; variant <= options_.variants; ++variant) {
      std::string path = VariantPath(output, variant, options_.variants);
      auto [claimed, added] = claimed_.emplace(path, input);
      if (!added) {
        Note(input, ArticleStatus::kFailed,
             "its result would go to " + QuoteName(path) + ", as that of " +
                 QuoteName(claimed->second) + " does",
             QuoteName(input, false) + ": ");
        return;
      }
      item.outputs.push_back(path);
    }
    inputs_.insert({info.st_dev, info.st_ino});
    entries_.push_back(std::move(item));
  }

  void Walk(const std::string& root) {
    char* paths[] = {const_cast<char*>(root.c_str()), nullptr};
    FTS* walk = fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, CompareNames);
    if (!walk) {
      Note(root, ArticleStatus::kFailed, strerror(errno), QuoteName(root, false) + ": ");
      return;
    }
    const FTSENT* output_folder = nullptr;  // the output folder while walking inside it
    size_t skipped_inside = 0;
    while (FTSENT* entry = fts_read(walk)) {
      std::string path = entry->fts_path;
      std::string relative = path.substr(std::min(path.size(), root.size()));
      while (relative.starts_with('/')) relative.erase(0, 1);
      switch (entry->fts_info) {
        case FTS_D:
          if (!output_folder && output_dir_id_ &&
              FileId{entry->fts_statp->st_dev, entry->fts_statp->st_ino} == *output_dir_id_) {
            output_folder = entry;
            skipped_inside = 0;
          }
          break;
        case FTS_DP:
          if (entry == output_folder) {
            output_folder = nullptr;
            if (skipped_inside > 0) {
              ReportError(err_fd_, QuoteName(path, false) + ": the output folder; " +
                                       std::to_string(skipped_inside) +
                                       (skipped_inside == 1 ? " article" : " articles") +
                                       " in it skipped");
            }
          }
          break;
        case FTS_DNR:
          Note(path, ArticleStatus::kFailed, strerror(entry->fts_errno),
               "cannot read the folder " + QuoteName(path) + ": ");
          break;
        case FTS_NS:
        case FTS_ERR:
          Note(path, ArticleStatus::kFailed, strerror(entry->fts_errno),
               "cannot read " + QuoteName(path) + ": ");
          break;
        case FTS_DC:
          Note(path, ArticleStatus::kSkipped, "a folder that contains itself",
               QuoteName(path, false) + ": ");
          break;
        default: {
          if (!IsTaken(entry->fts_name, options_)) break;
          struct stat info = *entry->fts_statp;
          // A link to a file counts as the file; a link to a folder is not followed.
          if (S_ISLNK(info.st_mode)) {
            if (stat(entry->fts_accpath, &info) != 0) {
              Note(path, ArticleStatus::kFailed, strerror(errno), QuoteName(path, false) + ": ");
              break;
            }
            if (S_ISDIR(info.st_mode)) break;
          }
          if (output_folder) {
            ++skipped_inside;
            entries_.push_back(
                NewRecord(path, "", 0, ArticleStatus::kSkipped, "inside the output folder"));
          } else if (!S_ISREG(info.st_mode)) {
            Note(path, ArticleStatus::kSkipped,
                 std::string(KindOfFile(info.st_mode)) + ", not a regular file; skipped",
                 QuoteName(path, false) + ": ");
          } else {
            Add(path, relative, info);
          }
        }
      }
    }
    if (errno != 0) {
      Note(root, ArticleStatus::kFailed, strerror(errno), QuoteName(root, false) + ": ");
    }
    fts_close(walk);
  }

  const ShuffleOptions& options_;
  std::string output_dir_;
  int err_fd_;
  std::optional<FileId> output_dir_id_;  // none when the folder does not exist yet
  std::set<FileId> inputs_;
  std::map<std::string, std::string> claimed_;  // output -> the input it is the result of
  std::vector<std::variant<BatchItem, ArticleRecord>> entries_;
};

int ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The shared state of one batch run.
class Batch {
 public:
  Batch(const std::vector<BatchItem>& items, const ShuffleOptions& options, int err_fd, int workers)
      : items_(items),
        options_(options),
        err_fd_(err_fd),
        progress_(err_fd),
        current_(workers),
        records_(items.size()),
        variant_seed_(options.seed ? *options.seed : static_cast<uint32_t>(SeedFromSystem())) {}

  void Work(int worker) {
    for (size_t i; (i = next_++) < items_.size();) {
      {
        std::lock_guard lock(current_[worker].mutex);
        current_[worker].name = &items_[i].input;
        current_[worker].since = Clock::now();
      }
      try {
        records_[i] = Shuffle(items_[i]);
      } catch (const std::bad_alloc&) {
        // Not even the message fits: say it without allocating.
        WriteAll(err_fd_, "tessivane-shuffle: out of memory\n");
      }
      {
        std::lock_guard lock(current_[worker].mutex);
        current_[worker].name = nullptr;
      }
      if (++through_ == items_.size()) {
        std::lock_guard lock(finish_mutex_);
        finished_.notify_all();
      }
    }
  }

  // Shows the progress line until every item is through.
  void WatchProgress() {
    auto start = Clock::now();
    std::unique_lock lock(finish_mutex_);
    while (through_ < items_.size()) {
      finished_.wait_for(lock, std::chrono::milliseconds(200));
      size_t through = through_;
      double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::string text = std::to_string(through) + " of " + std::to_string(items_.size()) + ", " +
                         std::to_string(static_cast<long>(through / std::max(seconds, 0.001))) +
                         "/s";
      std::string slow = SlowestName();
      progress_.Show(text, true, slow.empty() ? "" : QuoteName(slow));
    }
    progress_.Clear();
  }

  // The records of every item, in item order.
  std::vector<ArticleRecord> Records() {
    std::vector<ArticleRecord> all;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (records_[i].empty()) {  // the out-of-memory case above
        for (const std::string& output : items_[i].outputs) {
          all.push_back(
              NewRecord(items_[i].input, output, 0, ArticleStatus::kFailed, "out of memory"));
        }
      }
      for (ArticleRecord& record : records_[i]) all.push_back(std::move(record));
    }
    return all;
  }

 private:
  struct Current {
    std::mutex mutex;
    const std::string* name = nullptr;
    Clock::time_point since;
  };

  // The article a worker has been on for more than a second, the longest first.
  std::string SlowestName() {
    std::string name;
    Clock::time_point oldest = Clock::now() - std::chrono::seconds(1);
    for (Current& current : current_) {
      std::lock_guard lock(current.mutex);
      if (current.name && current.since < oldest) {
        oldest = current.since;
        name = *current.name;
      }
    }
    return name;
  }

  // Marks `record` failed with `message`, said already.
  static void FailQuietly(ArticleRecord* record, const std::string& message) {
    record->status = ArticleStatus::kFailed;
    record->output.clear();
    record->message = message;
  }

  // Marks `record` failed with `message` and says so.
  void Fail(ArticleRecord* record, const std::string& message) {
    record->status = ArticleStatus::kFailed;
    record->output.clear();  // nothing was written
    record->message = message;
    progress_.Report(QuoteName(record->input, false) + ": " + message);
  }

  // Reads, shuffles and writes one item; a record per output.
  std::vector<ArticleRecord> Shuffle(const BatchItem& item) {
    const int variants = static_cast<int>(item.outputs.size());
    std::vector<ArticleRecord> records;
    for (int variant = 0; variant < variants; ++variant) {
      records.push_back(NewRecord(item.input, item.outputs[variant],
                                  options_.variants > 1 ? variant + 1 : 0, ArticleStatus::kFailed,
                                  ""));
    }
    ArticleBytes article;
    try {
      if (Status read = ReadArticleFile(item.input, options_.max_bytes, &article); !read.ok()) {
        // The input is named by the line's lead.
        const std::string error = read.WithSubject({}).message();
        Fail(&records[0], error);
        for (ArticleRecord& record : records) FailQuietly(&record, error);
        return records;
      }
      // The variants written so far, by hash: equal bytes give equal hashes, and a collision
      // would only draw once more. Keeps memory at the article and one result.
      std::vector<size_t> results;
      for (int variant = 0; variant < variants; ++variant) {
        ArticleRecord& record = records[variant];
        ArticleFacts facts;
        std::string result;
        Status shuffled;
        if (options_.variants <= 1) {
          shuffled = ShuffleWithOptions(article, options_, &result, {}, &facts);
        } else {
          // Each variant differs from the article and from those before it, where the
          // paragraphs allow within the tries.
          ShuffleOptions tried = options_;
          for (int attempt = 0; attempt < kDrawAttempts; ++attempt) {
            tried.seed = DerivedSeed(variant_seed_, variant + 1, attempt);
            shuffled = ShuffleWithOptions(article, tried, &result, {}, &facts);
            if (!shuffled.ok() || (result != article.view() &&
                                   std::find(results.begin(), results.end(),
                                             std::hash<std::string>{}(result)) == results.end())) {
              break;
            }
          }
        }
        for (const std::string& note : variant == 0 ? facts.notes : std::vector<std::string>{}) {
          progress_.Report(QuoteName(record.input, false) + ": " + note);
        }
        if (!shuffled.ok()) {
          Fail(&record, shuffled.message());
          for (ArticleRecord& other : records) FailQuietly(&other, shuffled.message());
          return records;
        }
        // Hashed only when variants are compared: a hash reads the whole result.
        const size_t result_hash = variants > 1 ? std::hash<std::string>{}(result) : 0;
        const auto same = std::find(results.begin(), results.end(), result_hash);
        const std::optional<size_t> same_as =
            same == results.end()
                ? std::nullopt
                : std::optional<size_t>(static_cast<size_t>(same - results.begin()));
        results.push_back(result_hash);
        // A result refused as unchanged is said once and never written.
        if (Status judged = JudgeResult(article, result, facts, options_, &record); !judged.ok()) {
          Fail(&record, judged.message());
        } else {
          WriteResult(&record, result, same_as);
        }
      }
    } catch (const std::bad_alloc&) {
      for (ArticleRecord& record : records) {
        if (record.status != ArticleStatus::kFailed) Fail(&record, "out of memory");
      }
    }
    return records;
  }

  // Warns of `record`'s result when it is unchanged, or the same as variant `same_as` (0-based),
  // and writes it.
  void WriteResult(ArticleRecord* record, const std::string& result,
                   std::optional<size_t> same_as) {
    if (record->status == ArticleStatus::kUnchanged) {
      progress_.Report(QuoteName(record->input, false) + ": warning: " + record->message);
    } else if (same_as) {
      record->message = "the same as variant " + std::to_string(*same_as + 1) +
                        ": too few paragraphs for more different variants";
      progress_.Report(QuoteName(record->output, false) + ": warning: " + record->message);
    }
    if (Status written = Write(record->output, result); !written.ok()) {
      Fail(record, written.message());
    }
  }

  Status Write(const std::string& output, const std::string& result) {
    // Under OUTDIR folders are made as needed; -o OUT's folder must exist, as for one result.
    // The folder is everything before the last '/', as written ("-d DIR//" names "DIR/", as the
    // user wrote it, where std::filesystem's parent_path would say "DIR"); a result right under
    // the root ("-d /") is in "/".
    size_t slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : output.substr(0, slash);
    if (options_.output_dir) {
      if (Status prepared = PrepareFolder(folder); !prepared.ok()) return prepared;
    }
    Status written = WriteUserFile(output, result);
    return written.Reworded("cannot write " + QuoteName(output) + ": " + written.message());
  }

  // Makes `folder` and the folders above it, and clears a killed run's temporary files from it.
  Status PrepareFolder(const std::string& folder) {
    {
      std::lock_guard lock(folders_mutex_);
      if (folders_.count(folder)) return Status();
    }
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
      return Status::FromErrno(failure.value(), "cannot create the folder " + QuoteName(folder));
    }
    RemoveStaleTemporaries(folder, kStaleTemporarySeconds);
    std::lock_guard lock(folders_mutex_);
    folders_.insert(folder);
    return Status();
  }

  const std::vector<BatchItem>& items_;
  const ShuffleOptions& options_;
  int err_fd_;
  ProgressLine progress_;
  std::vector<Current> current_;
  std::vector<std::vector<ArticleRecord>> records_;  // by item, each written by one worker
  uint32_t variant_seed_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> through_{0};
  std::mutex finish_mutex_;
  std::condition_variable finished_;
  std::mutex folders_mutex_;
  std::set<std::string> folders_;
};

const char* StatusName(ArticleStatus status) {
  switch (status) {
    case ArticleStatus::kShuffled:
      return "shuffled";
    case ArticleStatus::kUnchanged:
      return "unchanged";
    case ArticleStatus::kSkipped:
      return "skipped";
    case ArticleStatus::kFailed:
      break;
  }
  return "failed";
}

}  // namespace

std::string VariantPath(const std::string& path, int variant, int variants) {
  if (variants <= 1) return path;
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string number = "." + std::to_string(variant);
  // A leading dot ("dir/.html") starts a hidden name, not an extension.
  if (dot == std::string::npos || dot <= name_start) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

BatchPlan PlanBatch(const ShuffleOptions& options, int err_fd) {
  Planner planner(options, err_fd);
  for (const std::string& input : options.inputs) planner.AddInput(input);
  return planner.Finish();
}

std::vector<ArticleRecord> RunBatch(const std::vector<BatchItem>& items,
                                    const ShuffleOptions& options, int err_fd) {
  if (items.empty()) return {};
  int workers = options.jobs > 0 ? options.jobs : ProcessorCount();
  workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(workers), items.size()));
  Batch batch(items, options, err_fd, workers);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers));
  for (int worker = 0; worker < workers; ++worker) {
    try {
      threads.emplace_back([&batch, worker] { batch.Work(worker); });
    } catch (const std::exception&) {
      break;  // out of threads or memory: the threads already started do the rest
    }
  }
  if (threads.empty()) batch.Work(0);
  try {
    batch.WatchProgress();
  } catch (const std::bad_alloc&) {
    // The articles go on without the progress line; the threads must be joined either way.
  }
  for (std::thread& thread : threads) thread.join();
  return batch.Records();
}

std::string ReportLine(const ArticleRecord& record) {
  std::string line = "{\"input\":" + JsonString(record.input) +
                     ",\"output\":" + (record.output.empty() ? "null" : JsonString(record.output));
  if (record.variant > 0) line += ",\"variant\":" + std::to_string(record.variant);
  line += ",\"status\":\"" + std::string(StatusName(record.status)) + "\"";
  if (!record.encoding.empty()) {
    line += ",\"encoding\":" + JsonString(record.encoding) +
            ",\"encoding_decided_by\":" + JsonString(EncodingSourceWords(record.encoding_source)) +
            ",\"paragraphs_found\":" + std::to_string(record.stats.paragraphs_found) +
            ",\"paragraphs_moved\":" + std::to_string(record.stats.paragraphs_moved);
  }
  line += ",\"message\":" + JsonString(record.message) + "}\n";
  return line;
}
