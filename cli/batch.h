// Many articles in one call: FILEs and FOLDERs shuffled into an output folder, in parallel, each
// one accounted for: shuffled, unchanged, skipped or failed.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/article_job.h"

// One article of a batch: the file read and the files its results are written to (one, or one
// per variant).
struct BatchItem {
  std::string input;
  std::vector<std::string> outputs;
};

// The plan of a batch: the articles to shuffle and, in walk order among them, the entries that
// are not (records with status kSkipped or kFailed, already reported on the error stream).
struct BatchPlan {
  std::vector<BatchItem> items;
  std::vector<std::pair<size_t, ArticleRecord>> notes;  // (items planned before it, the record)
};

// `path` for variant `variant` (1-based) of `variants`: "name.html" -> "name.2.html" (the number
// before the last extension, or at the end without one); `path` itself when variants is 1.
std::string VariantPath(const std::string& path, int variant, int variants);

// The articles of options.inputs into options.output_dir. A FILE is taken whatever it is and goes
// to output_dir under its own name. Each FOLDER is walked with fts, links to folders not followed,
// in name order, and the regular files whose base name matches options.include (by default *.html,
// *.htm, *.xhtml, *.shtml in any letter case) and none of options.exclude are mirrored under
// output_dir. Reported on `err_fd` and noted: an entry that cannot be read (failed, with the
// system's reason), a matching entry that is not a regular file (skipped, never opened), the
// articles inside output_dir (skipped, one line for the folder), an input whose result would
// overwrite an input or another article's result (failed).
BatchPlan PlanBatch(const ShuffleOptions& options, int err_fd);

// Shuffles every item on options.jobs threads (one per processor when 0), creating folders as
// needed, and returns one record per output, in item order. A failed article gets its one-line
// message on `err_fd` and nothing written; the others go on. An unchanged result (the same bytes
// as the article) gets a warning, and is written unless options.fail_unchanged, which makes it a
// failure. Each result depends only on its article and the options, not on the threads or the
// order. On a terminal, a progress line stays on `err_fd` while the batch runs.
std::vector<ArticleRecord> RunBatch(const std::vector<BatchItem>& items,
                                    const ShuffleOptions& options, int err_fd);

// The report's line for `record`: one JSON object, its fields named as the README lists them.
std::string ReportLine(const ArticleRecord& record);
