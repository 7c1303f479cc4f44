// The views' context, then how a page is served, then the rules a page meets in its view.
#include "shell/page_view.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"
#include "shell/page_feed.h"
#include "shell/page_files.h"
#include "shell/user_article.h"

namespace {

// What a page may load: from this process's own addresses only, which serve nothing beyond the
// page files and the article's folder; no script, plugin, form or address of another base.
constexpr char kPagePolicy[] =
    "default-src 'self' data:; script-src 'none'; object-src 'none'; "
    "style-src 'self' 'unsafe-inline' data:; form-action 'none'; base-uri 'none'";
// Connections a page's links would open ahead of any load, outside the policy above.
constexpr const char* kFeaturesOff[] = {"LinkPreconnect", "LinkPreconnectEarlyHints",
                                        "LinkDNSPrefetch", "LinkPrefetch"};
constexpr char kExpectedKey[] = "tessivane-expected-load";
// The names of the article folder's web pages, which a clicked link may show.
constexpr const char* kPageEndings[] = {".html", ".htm", ".xhtml", ".shtml"};
// A file above this size that takes less than half its size on disk is mostly holes (sparse),
// refused.
constexpr size_t kSparseFloorBytes = 1 << 20;

PageSite& Site() {
  static PageSite site{{}, "GBK", nullptr, nullptr};
  return site;
}

// The file of the article's folder at `path`, when it is a regular file of at most
// kLargestSubresourceBytes that is not mostly holes. Opened without blocking, so that a FIFO or
// a device answers at once, and refused by what it is.
Status ReadSubresource(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno(errno, path);
  struct stat file;
  Status status;
  if (fstat(fd, &file) != 0) {
    status = Status::FromErrno(errno, path);
  } else if (!S_ISREG(file.st_mode)) {
    status = Status(StatusKind::kNotText, path + ": not a regular file");
  } else if (static_cast<unsigned long long>(file.st_size) > kLargestSubresourceBytes) {
    status = Status(StatusKind::kTooLarge, path + ": larger than a page may load");
  } else if (static_cast<size_t>(file.st_size) > kSparseFloorBytes &&
             static_cast<unsigned long long>(file.st_blocks) * 512 <
                 static_cast<unsigned long long>(file.st_size) / 2) {
    status = Status(StatusKind::kTooLarge, path + ": mostly holes");
  } else {
    bytes->resize(file.st_size);
    size_t got = 0;
    while (got < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = Status::FromErrno(errno, path);
        break;
      }
      if (n == 0) break;
      got += n;
    }
    bytes->resize(got);
  }
  close(fd);
  return status;
}

// Finishes `request` with `stream` as `type`, `length` bytes long, under the page policy.
void Answer(WebKitURISchemeRequest* request, GInputStream* stream, const char* type,
            gint64 length) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kPagePolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void Refuse(WebKitURISchemeRequest* request, const std::string& subject, const Status& why) {
  GError* error = g_error_new(
      G_FILE_ERROR, g_file_error_from_errno(why.error_number() ? why.error_number() : EACCES),
      "无法读取“%s”：%s", subject.c_str(),
      why.error_number() ? SystemReason(why.error_number()).c_str() : why.message().c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

constexpr char kHeldFeedKey[] = "tessivane-held-feed";
// The world of the program's script that tells when a view has painted.
constexpr char kFeedWorld[] = "tessivane-feed";

// A page the window holds, fed to the view as page_feed.h says; the rest of it goes once the view
// has drawn a frame of the new page (ReleaseOnFirstFrame).
void AnswerPage(WebKitURISchemeRequest* request, std::shared_ptr<const std::string> page) {
  if (!page) {
    Refuse(request, webkit_uri_scheme_request_get_uri(request),
           Status(StatusKind::kNotFound, "还没有打乱后的页面"));
    return;
  }
  const gint64 length = page->size();
  const size_t first_screen = FirstScreenEnd(*page);
  GInputStream* stream = NewPageFeed(std::move(page), first_screen);
  if (!stream) {
    Refuse(request, webkit_uri_scheme_request_get_uri(request), Status::FromErrno(errno));
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view && first_screen < static_cast<size_t>(length)) {
    g_object_set_data_full(G_OBJECT(view), kHeldFeedKey, g_object_ref(stream), g_object_unref);
  }
  const std::string type = "text/html; charset=" + Site().charset;
  Answer(request, stream, type.c_str(), length);
  g_object_unref(stream);
}

// Once `view` has committed to the page whose feed holds its rest back, asks the page, in a world
// of the program's own, for its next animation frame, which comes when the first screen is
// painted, and then lets the rest go.
void ReleaseOnFirstFrame(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* feed = static_cast<GInputStream*>(g_object_steal_data(G_OBJECT(view), kHeldFeedKey));
  if (!feed) return;
  webkit_web_view_call_async_javascript_function(
      view, "return new Promise(function(done) { requestAnimationFrame(done); });", -1, nullptr,
      kFeedWorld, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer feed) {
        ReleasePageFeed(G_INPUT_STREAM(feed));
        g_object_unref(feed);
      },
      feed);
}

// A file of the article's folder, read and typed in a worker thread, answered back on this one.
struct Subresource {
  std::string path;
  std::string bytes;
  std::string type;
  Status status;
};

void ReadSubresourceInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* file = static_cast<Subresource*>(data);
  file->status = ReadSubresource(file->path, &file->bytes);
  if (file->status.ok()) {
    g_autofree char* guessed = g_content_type_guess(
        file->path.c_str(), reinterpret_cast<const guchar*>(file->bytes.data()), file->bytes.size(),
        nullptr);
    g_autofree char* mime = g_content_type_get_mime_type(guessed);
    file->type = mime ? mime : "application/octet-stream";
  }
  g_task_return_boolean(task, TRUE);
}

void AnswerSubresource(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* file = static_cast<Subresource*>(g_task_get_task_data(G_TASK(result)));
  if (!file->status.ok()) {
    Refuse(request, file->path, file->status);
  } else {
    auto* bytes = new std::string(std::move(file->bytes));
    GBytes* body = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer bytes) { delete static_cast<std::string*>(bytes); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    Answer(request, stream, file->type.c_str(), g_bytes_get_size(body));
    g_object_unref(stream);
    g_bytes_unref(body);
  }
  g_object_unref(request);
}

// Answers a view's request for one of our addresses: a page from memory as HTML in the article's
// charset, a file of the article's folder as its content shows it, or a refusal.
void ServePageRequest(WebKitURISchemeRequest* request, gpointer) {
  const AddressedFile file =
      ResolvePageAddress(webkit_uri_scheme_request_get_uri(request), Site().folder);
  switch (file.kind) {
    case AddressedFile::Kind::kArticlePage:
      AnswerPage(request, Site().article);
      return;
    case AddressedFile::Kind::kShufflePage:
      AnswerPage(request, Site().shuffle);
      return;
    case AddressedFile::Kind::kRefused:
      Refuse(request, webkit_uri_scheme_request_get_uri(request), Status::FromErrno(EACCES));
      return;
    case AddressedFile::Kind::kArticleFile:
      break;
  }
  GTask* task = g_task_new(nullptr, nullptr, AnswerSubresource, g_object_ref(request));
  g_task_set_task_data(task, new Subresource{file.path, {}, {}, {}},
                       [](gpointer file) { delete static_cast<Subresource*>(file); });
  g_task_run_in_thread(task, ReadSubresourceInThread);
  g_object_unref(task);
}

void CancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// Where Debian's WebKit runs bubblewrap from, and a sandbox like the one it makes: its own
// namespaces, /dev and /proc mounted anew, a private /tmp and a seccomp filter (read from
// kSandboxFilterFd). A container may allow the namespaces yet refuse the mounts; WebKit would then
// stop the program at its first page, so the check asks for all of it.
constexpr int kSandboxFilterFd = 3;
constexpr const char* kSandboxCheck[] = {"/usr/bin/bwrap",
                                         "--unshare-all",
                                         "--die-with-parent",  //
                                         "--ro-bind",
                                         "/",
                                         "/",
                                         "--dev",
                                         "/dev",
                                         "--proc",
                                         "/proc",
                                         "--tmpfs",
                                         "/tmp",
                                         "--seccomp",
                                         "3",
                                         "true",
                                         nullptr};

// A pipe holding a seccomp filter that allows every call, for the check's --seccomp; -1 if none
// could be made.
int AllowAllFilter() {
  const sock_filter allow_all[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  const bool written = write(ends[1], allow_all, sizeof allow_all) == sizeof allow_all;
  close(ends[1]);
  if (!written) {
    close(ends[0]);
    return -1;
  }
  return ends[0];
}

GPid& SandboxCheck() {
  static GPid check = 0;
  return check;
}

bool& Sandboxed() {
  static bool sandboxed = false;
  return sandboxed;
}

// Whether the check finished well; false when it could not even start.
bool SandboxWorks() {
  if (SandboxCheck() == 0) StartSandboxCheck();
  int status = 0;
  const GPid check = std::exchange(SandboxCheck(), -1);
  if (check <= 0 || waitpid(check, &status, 0) != check) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The one context of both views: website data in memory only, their web processes sandboxed, and
// our scheme answered here.
WebKitWebContext* PageContext() {
  static WebKitWebContext* const context = [] {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    const bool sandbox = SandboxWorks();
    Sandboxed() = sandbox;
    if (!sandbox) {
      std::fprintf(stderr,
                   "%s: bubblewrap cannot make a sandbox here; pages are shown without it\n",
                   g_get_prgname());
    }
    webkit_web_context_set_sandbox_enabled(context, sandbox);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, kPageScheme, ServePageRequest, nullptr,
                                           nullptr);
    g_signal_connect(context, "download-started", G_CALLBACK(CancelDownload), nullptr);
    return context;
  }();
  return context;
}

void MakeSafe(WebKitSettings* settings) {
  // Scripts run only when the program runs its own through the API (in a world of its own); a
  // page's scripts, handlers and javascript: addresses are dropped as it is parsed.
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* off : kFeaturesOff) {
      if (g_strcmp0(webkit_feature_get_identifier(feature), off) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
  }
  webkit_feature_list_unref(features);
}

// Whether `path`, a real path inside the real folder `folder`, is one of the article's own pages:
// a web page by its name, with no hidden file or folder on the way to it.
bool IsPageOfFolder(const std::string& path, const std::string& folder) {
  g_autofree char* real_folder = realpath(folder.c_str(), nullptr);
  if (!real_folder || !path.starts_with(real_folder)) return false;
  const std::string_view inside = std::string_view(path).substr(strlen(real_folder));
  if (inside.find("/.") != std::string_view::npos) return false;
  for (const char* ending : kPageEndings) {
    if (g_str_has_suffix(path.c_str(), ending)) return true;
  }
  return false;
}

// Whether a link the user clicked may lead to `uri`: out of this process's addresses, or to the
// two pages and the web pages of the article's folder; never to another file there (a link in an
// article saved in the home folder would show any file of it) nor to a local file.
bool MayFollow(const char* uri) {
  g_autofree char* scheme = g_uri_parse_scheme(uri);
  if (!scheme || g_ascii_strcasecmp(scheme, "file") == 0) return false;
  if (g_ascii_strcasecmp(scheme, kPageScheme) != 0) return true;
  const AddressedFile file = ResolvePageAddress(uri, Site().folder);
  switch (file.kind) {
    case AddressedFile::Kind::kArticlePage:
    case AddressedFile::Kind::kShufflePage:
      return true;
    case AddressedFile::Kind::kArticleFile:
      return IsPageOfFolder(file.path, Site().folder);
    case AddressedFile::Kind::kRefused:
      return false;
  }
  return false;
}

// LoadPage once the decision under way is over.
void LoadWhenIdle(WebKitWebView* view, const char* uri) {
  struct Load {
    GObject* view;
    std::string uri;
  };
  g_idle_add(
      [](gpointer data) {
        std::unique_ptr<Load> load(static_cast<Load*>(data));
        LoadPage(WEBKIT_WEB_VIEW(load->view), load->uri);
        g_object_unref(load->view);
        return G_SOURCE_REMOVE;
      },
      new Load{G_OBJECT(g_object_ref(view)), uri});
}

bool ClickedLink(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_is_user_gesture(action);
}

// A navigation goes ahead when the program asked for it or the user clicked a link that may be
// followed; a refresh, a form, a script or a window does not. A link that would open a window
// opens in its view. A response that would be a download is dropped.
gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const char* expected =
          static_cast<const char*>(g_object_get_data(G_OBJECT(view), kExpectedKey));
      const bool asked = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && expected &&
                         g_strcmp0(uri, expected) == 0;
      const bool clicked = ClickedLink(action) && MayFollow(uri);
      // Asked once: a page that reloads itself is not asked for again.
      if (asked) g_object_set_data(G_OBJECT(view), kExpectedKey, nullptr);
      if (asked || (clicked && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
        if (clicked) LoadWhenIdle(view, uri);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// A view's context menu offers no download: a download cancelled once it has started may already
// have asked the network for the file.
gboolean DropDownloadItems(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
  std::vector<WebKitContextMenuItem*> downloads;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    switch (webkit_context_menu_item_get_stock_action(entry)) {
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
      case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        downloads.push_back(entry);
        break;
      default:
        break;
    }
  }
  for (WebKitContextMenuItem* entry : downloads) webkit_context_menu_remove(menu, entry);
  return FALSE;
}

void Guard(WebKitWebView* view) {
  // No input method: a page's focused field would have GTK's (XIM under a Chinese locale) ask for
  // the view's own X window, which then covers both views unpainted. Pages are only read here.
  webkit_web_view_set_input_method_context(view, nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
  // A page's alert, confirm or prompt is answered as if closed, unseen.
  g_signal_connect(
      view, "script-dialog",
      G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean { return TRUE; }),
      nullptr);
  g_signal_connect(
      view, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        webkit_permission_request_deny(request);
        return TRUE;
      }),
      nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(DropDownloadItems), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(ReleaseOnFirstFrame), nullptr);
}

}  // namespace

bool PagesSandboxed() {
  return Sandboxed();
}

void GoWithoutSandbox() {
  SandboxCheck() = -1;
}

void StartSandboxCheck() {
  if (SandboxCheck() != 0) return;
  GPid check = -1;
  const int filter = AllowAllFilter();
  const int target = kSandboxFilterFd;
  if (filter < 0 ||
      !g_spawn_async_with_pipes_and_fds(
          nullptr, kSandboxCheck, nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, -1, -1, -1, &filter, &target, 1, &check, nullptr, nullptr, nullptr,
          nullptr)) {
    check = -1;
  }
  if (filter >= 0) close(filter);
  SandboxCheck() = check;
}

WebKitWebView* NewPageView(WebKitSettings* settings) {
  MakeSafe(settings);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", PageContext(),
                                            "settings", settings, "default-content-security-policy",
                                            kPagePolicy, nullptr));
  Guard(view);
  return view;
}

WebKitWebView* NewSecondPageView(WebKitWebView* first) {
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", PageContext(), "settings",
                                   webkit_web_view_get_settings(first),
                                   "default-content-security-policy", kPagePolicy, nullptr));
  Guard(view);
  return view;
}

void SetPageSite(PageSite site) {
  Site() = std::move(site);
}

void LoadPage(WebKitWebView* view, const std::string& uri) {
  if (uri.empty()) return;
  g_object_set_data_full(G_OBJECT(view), kExpectedKey, g_strdup(uri.c_str()), g_free);
  webkit_web_view_load_uri(view, uri.c_str());
}
