// What tessivane-shuffle writes besides its results: one-line messages with names quoted as
// GNU programs quote them, JSON strings for the report, and a progress line that shows only on a
// terminal, cut to its width.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "common/atomic_file.h"

// Writes "tessivane-shuffle: MESSAGE\n" to `err_fd`.
void ReportError(int err_fd, std::string_view message);

// `name` as coreutils quotes a file name (shell-escape style): in single quotes, a quote as
// '\'', control characters and bytes that are not UTF-8 as $'\n' or $'\377' outside them, so
// that the result is one line that a shell reads back as the same bytes. With `always` false
// (a name that begins a message, "NAME: reason"), a name of only safe characters stays bare.
std::string QuoteName(std::string_view name, bool always = true);

// `bytes` as a JSON string with its quotes. Valid UTF-8 is kept; each byte that is not part of
// valid UTF-8 becomes \udcXX (XX the byte), a lone surrogate no character can give, so the bytes
// come back whole (Python: os.fsencode(json.loads(...))).
std::string JsonString(std::string_view bytes);

// The longest leading part of `text` that fills at most `columns` columns of a terminal. In a
// UTF-8 locale (the user's LC_CTYPE, from the environment) characters are measured with wcwidth:
// Chinese characters take two; elsewhere every byte counts as a column. A control character
// counts as one. Never cuts a character in two.
std::string CutToColumns(std::string_view text, size_t columns);

// A line on `err_fd` that is rewritten in place (carriage return, the text, clear to the end of
// the line), when `err_fd` is a terminal; otherwise nothing is ever written. Unlike messages,
// it goes without the program's name, to leave its room to the text. The text is cut to
// the terminal's width, read at every redraw. Safe to use from several threads.
class ProgressLine {
 public:
  explicit ProgressLine(int err_fd);
  ~ProgressLine() { Clear(); }

  // Shows `text`, at most ten times a second unless `now` is set, then ", now " and `tail` when
  // there is room, `tail` cut from the front ("…") to fit.
  void Show(std::string_view text, bool now = false, std::string_view tail = {});
  // Writes a one-line message above the progress line.
  void Report(std::string_view message);
  // Removes the line.
  void Clear();

 private:
  int err_fd_;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
  std::mutex mutex_;
};
