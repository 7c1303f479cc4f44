// tessivane-seo [--pages-dir DIR] [FILE]: opens the main window and runs until it is closed.
#include <dlfcn.h>
#include <getopt.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/atomic_file.h"
#include "common/status.h"
#include "common/version.h"
#include "shell/main_window.h"
#include "shell/page_files.h"
#include "shell/page_view.h"

namespace {

constexpr char kProgram[] = "tessivane-seo";
constexpr int kExitNoDisplay = 1;
constexpr int kExitUsage = 2;

constexpr char kHelp[] =
    "Usage: tessivane-seo [OPTION]... [FILE]\n"
    "Open the TessivaneSEO window: an HTML article on the left, its paragraphs shuffled on the\n"
    "right at every press of the button. FILE is the article (GBK, GB18030, Big5, UTF-8 or\n"
    "UTF-16, up to 16 MB); without it the window shows its built-in sample. Ctrl+O opens\n"
    "another article, Ctrl+V takes the clipboard's HTML or text as the article, Ctrl+S saves\n"
    "the shuffled page, and a file dropped on the window opens it.\n"
    "\n"
    "      --pages-dir=DIR  write the page files backup.html and index.html in DIR\n"
    "                       (default: the folder that holds this program)\n"
    "  -h, --help           display this help and exit\n"
    "      --version        output version information and exit\n";
constexpr char kVersion[] = "tessivane-seo " TESSIVANE_VERSION "\n";

struct Options {
  std::optional<std::string> pages_dir;
  std::string article;
  bool help = false;
  bool version = false;
};

Status UsageError(const std::string& what) {
  return {StatusKind::kBadUsage, what + " (see --help)"};
}

// Fills `options` from the command line; --help and --version end the reading. On failure the
// reason: a usage error, or a --pages-dir that is no folder.
Status ParseArguments(int argc, char** argv, Options* options) {
  enum { kPagesDir = 256, kVersionOption };
  static const option kLongOptions[] = {{"pages-dir", required_argument, nullptr, kPagesDir},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, kVersionOption},
                                        {nullptr, 0, nullptr, 0}};
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":h", kLongOptions, nullptr)) != -1) {
    switch (option) {
      case kPagesDir:
        options->pages_dir = optarg;
        break;
      case 'h':
        options->help = true;
        return Status();
      case kVersionOption:
        options->version = true;
        return Status();
      case ':':
        return UsageError(std::string("option '") + argv[optind - 1] + "' needs an argument");
      default:
        return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind > 1) return UsageError("more than one FILE");
  if (optind < argc) options->article = argv[optind];
  if (options->pages_dir) {
    struct stat folder;
    int error = 0;
    if (stat(options->pages_dir->c_str(), &folder) != 0) {
      error = errno;
    } else if (!S_ISDIR(folder.st_mode)) {
      error = ENOTDIR;
    }
    if (error != 0) return Status::FromErrno(error, *options->pages_dir);
  }
  return Status();
}

// The views draw in software, so this process needs no GL; yet GTK probes GLX at start and
// WebKit opens an EGL display here, each loading Mesa and LLVM (about 20 MB and 60 ms). The web
// process does need EGL, so only this process sees an empty EGL vendor list: libglvnd reads it
// once, at the first EGL call, and the variable is gone before WebKit starts its processes.
void KeepGlOutOfThisProcess() {
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", TRUE);
  if (void* egl = dlopen("libEGL.so.1", RTLD_NOW)) {
    using GetDisplay = void* (*)(void*);
    if (auto get_display = reinterpret_cast<GetDisplay>(dlsym(egl, "eglGetDisplay"))) {
      get_display(nullptr);
    }
  }
  g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

// WebKit leaves a folder webkit-PID-N with the sandbox's bwrapinfo.json for each web process it
// started, under .flatpak in the runtime folder (the cache folder without one); ours go at exit,
// and .flatpak with them when nothing else is left in it.
void RemoveSandboxLeftovers() {
  const std::string ours = "webkit-" + std::to_string(getpid()) + "-";
  for (const char* base : {g_get_user_runtime_dir(), g_get_user_cache_dir()}) {
    g_autofree char* flatpak = g_build_filename(base, ".flatpak", nullptr);
    GDir* folder = g_dir_open(flatpak, 0, nullptr);
    if (!folder) continue;
    while (const char* name = g_dir_read_name(folder)) {
      if (!g_str_has_prefix(name, ours.c_str())) continue;
      g_autofree char* leftover = g_build_filename(flatpak, name, nullptr);
      g_autofree char* info = g_build_filename(leftover, "bwrapinfo.json", nullptr);
      g_unlink(info);
      g_rmdir(leftover);
    }
    g_dir_close(folder);
    g_rmdir(flatpak);
  }
}

// Set in the environment of the program started again after WebKit's sandbox failed to start.
constexpr char kSandboxFailedVariable[] = "TESSIVANE_SEO_SANDBOX_FAILED";
// What WebKit says, before it stops the program, when its sandboxed web process did not start.
constexpr char kSandboxStartFailure[] = "readPIDFromPeer";

char** ProgramArguments(char** argv = nullptr) {
  static char** arguments = argv;
  return arguments;
}

// Logs as GLib would; but where WebKit is about to stop the program because its sandbox failed
// in a way the check did not foresee, starts the program again (same arguments), the views then
// without the sandbox, which the window says.
GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
  if ((level & G_LOG_LEVEL_ERROR) && PagesSandboxed()) {
    for (gsize i = 0; i < n_fields; ++i) {
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0 &&
          g_str_has_prefix(static_cast<const char*>(fields[i].value), kSandboxStartFailure)) {
        std::fprintf(stderr, "%s: WebKit's sandbox did not start; starting again without it\n",
                     kProgram);
        // Not g_setenv: a warning of its own here would re-enter the log and stop the program.
        setenv(kSandboxFailedVariable, "1", 1);
        execv("/proc/self/exe", ProgramArguments());
        std::fprintf(stderr, "%s: cannot start again: %s\n", kProgram, std::strerror(errno));
      }
    }
  }
  return g_log_writer_default(level, fields, n_fields, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (Status status = ParseArguments(argc, argv, &options); !status.ok()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, status.message().c_str());
    return kExitUsage;
  }
  if (options.help || options.version) {
    std::fputs(options.help ? kHelp : kVersion, stdout);
    return 0;
  }

  ProgramArguments(argv);
  g_log_set_writer_func(WriteLog, nullptr, nullptr);
  if (g_getenv(kSandboxFailedVariable)) {
    g_unsetenv(kSandboxFailedVariable);
    GoWithoutSandbox();
  }
  StartSandboxCheck();
  KeepGlOutOfThisProcess();
  // The window places itself and relies on server-side frame hints, which only X11 honours.
  gdk_set_allowed_backends("x11");
  g_setenv("GTK_CSD", "0", TRUE);
  g_set_prgname(kProgram);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    if (display && *display) {
      std::fprintf(stderr,
                   "%s: cannot open the X display '%s': the window needs an X11 session or "
                   "XWayland\n",
                   kProgram, display);
    } else {
      std::fprintf(stderr, "%s: DISPLAY is not set: the window needs an X11 session or XWayland\n",
                   kProgram);
    }
    return kExitNoDisplay;
  }

  if (options.pages_dir) {
    g_autofree char* absolute = g_canonicalize_filename(options.pages_dir->c_str(), nullptr);
    SetPagesDirectory(absolute);
  }
  if (!PagesDirectory().empty()) RemoveStaleTemporaries(PagesDirectory(), kStaleTemporarySeconds);
  GtkWidget* window = OpenMainWindow(options.article);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  RemoveSandboxLeftovers();
  return 0;
}
