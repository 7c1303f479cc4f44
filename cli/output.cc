#include "cli/output.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

// The length of the valid UTF-8 character at the start of `text` (not a surrogate, not
// overlong, at most U+10FFFF); 0 when it is not one.
size_t Utf8Length(std::string_view text) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
  if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
  return length;
}

// The user's LC_CTYPE when it reads UTF-8, else nullptr; made once.
locale_t Utf8UserLocale() {
  static locale_t locale = [] {
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (user && strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
    if (user) freelocale(user);
    return locale_t{nullptr};
  }();
  return locale;
}

// Characters a shell reads as themselves anywhere in a word.
bool IsShellSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         strchr("+,-./:=@_%^", c) != nullptr;
}

}  // namespace

void ReportError(int err_fd, std::string_view message) {
  WriteAll(err_fd, "tessivane-shuffle: " + std::string(message) + "\n");
}

std::string QuoteName(std::string_view name, bool always) {
  bool needs_quotes = always || name.empty();
  for (size_t i = 0; i < name.size() && !needs_quotes; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      size_t length = Utf8Length(name.substr(i));
      if (length == 0) needs_quotes = true;
      i += length ? length - 1 : 0;
    } else if (!IsShellSafe(c)) {
      needs_quotes = true;
    }
  }
  if (!needs_quotes) return std::string(name);
  // A name with a single quote and nothing that double quotes would change ($ ` \ " or a byte
  // that is not printable) is put in double quotes, as coreutils does: "it's".
  bool double_quotable = name.find('\'') != std::string_view::npos;
  for (size_t i = 0; i < name.size() && double_quotable;) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t length = c >= 0x80 ? Utf8Length(name.substr(i)) : 1;
    double_quotable =
        length > 0 && c >= 0x20 && c != 0x7F && c != '$' && c != '`' && c != '\\' && c != '"';
    i += length ? length : 1;
  }
  if (double_quotable) return "\"" + std::string(name) + "\"";
  // Printable runs go inside '...'; a quote and every other byte as \' or $'\ooo' between them.
  std::string quoted = "'";
  bool open = true;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t length = c >= 0x80 ? Utf8Length(name.substr(i)) : 1;
    if (c >= 0x20 && c != 0x7F && c != '\'' && length > 0) {
      if (!open) quoted += '\'';
      open = true;
      quoted.append(name.substr(i, length));
      i += length;
      continue;
    }
    if (open) quoted += '\'';
    open = false;
    if (c == '\'') {
      quoted += "\\'";
    } else {
      static constexpr std::string_view kLettered = "\a\b\t\n\v\f\r";
      size_t letter = c ? kLettered.find(static_cast<char>(c)) : std::string_view::npos;
      char escape[8];
      if (letter != std::string_view::npos) {
        snprintf(escape, sizeof escape, "\\%c", "abtnvfr"[letter]);
      } else {
        snprintf(escape, sizeof escape, "\\%03o", c);
      }
      quoted += "$'" + std::string(escape) + "'";
    }
    ++i;
  }
  if (open) quoted += '\'';
  return quoted;
}

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = c >= 0x80 ? Utf8Length(bytes.substr(i)) : 1;
    char escape[8];
    if (length == 0) {
      snprintf(escape, sizeof escape, "\\udc%02x", c);
      json += escape;
      length = 1;
    } else if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else {
      json.append(bytes.substr(i, length));
    }
    i += length;
  }
  return json + "\"";
}

namespace {

// The characters of `text` with the columns each takes on a terminal, as CutToColumns says.
std::vector<std::pair<size_t, size_t>> CharacterWidths(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> widths;  // (bytes, columns)
  locale_t utf8 = Utf8UserLocale();
  locale_t previous = utf8 ? uselocale(utf8) : nullptr;
  for (size_t at = 0; at < text.size();) {
    size_t length = 1, width = 1;
    if (utf8 && static_cast<unsigned char>(text[at]) >= 0x80) {
      length = std::max<size_t>(1, Utf8Length(text.substr(at)));
      wchar_t wide;
      mbstate_t state{};
      if (mbrtowc(&wide, text.data() + at, length, &state) == length) {
        int measured = wcwidth(wide);
        width = measured < 0 ? 1 : static_cast<size_t>(measured);
      }
    }
    widths.emplace_back(length, width);
    at += length;
  }
  if (previous) uselocale(previous);
  return widths;
}

// The columns `text` takes.
size_t ColumnsOf(std::string_view text) {
  size_t columns = 0;
  for (auto [length, width] : CharacterWidths(text)) columns += width;
  return columns;
}

// The end of `text` that fits in `columns`, "…" in front when some was cut (requires columns
// of at least 1).
std::string KeepEnd(std::string_view text, size_t columns) {
  if (ColumnsOf(text) <= columns) return std::string(text);
  std::vector<std::pair<size_t, size_t>> widths = CharacterWidths(text);
  size_t used = 1, start = text.size();  // the ellipsis takes a column
  for (auto it = widths.rbegin(); it != widths.rend() && used + it->second <= columns; ++it) {
    used += it->second;
    start -= it->first;
  }
  return "\u2026" + std::string(text.substr(start));
}

}  // namespace

std::string CutToColumns(std::string_view text, size_t columns) {
  size_t used = 0, end = 0;
  for (auto [length, width] : CharacterWidths(text)) {
    if (used + width > columns) break;
    used += width;
    end += length;
  }
  return std::string(text.substr(0, end));
}

ProgressLine::ProgressLine(int err_fd) : err_fd_(err_fd), terminal_(isatty(err_fd) == 1) {}

void ProgressLine::Show(std::string_view text, bool now, std::string_view tail) {
  if (!terminal_) return;
  std::lock_guard lock(mutex_);
  auto time = std::chrono::steady_clock::now();
  if (!now && shown_ && time - last_ < std::chrono::milliseconds(100)) return;
  last_ = time;
  shown_ = true;
  // One column short of the width: a character in the last column would leave the cursor
  // waiting to wrap on some terminals.
  winsize size{};
  size_t columns = ioctl(err_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  std::string line(text);
  size_t room = columns - 1;
  if (!tail.empty() && ColumnsOf(line) + 8 < room) {
    line += ", now ";
    line += KeepEnd(tail, room - ColumnsOf(line));
  }
  line = CutToColumns(line, room);
  // Carriage return, the text, then erase to the end of the line.
  WriteAll(err_fd_, "\r" + line + "\033[K");
}

void ProgressLine::Report(std::string_view message) {
  std::lock_guard lock(mutex_);
  if (shown_) WriteAll(err_fd_, "\r\033[K");
  shown_ = false;
  ReportError(err_fd_, message);
}

void ProgressLine::Clear() {
  std::lock_guard lock(mutex_);
  if (shown_) WriteAll(err_fd_, "\r\033[K");
  shown_ = false;
}
