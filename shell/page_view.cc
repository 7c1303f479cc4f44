// The views' context, then how a page is served, then the rules a page meets in its view.
#include "shell/page_view.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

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

std::string& ArticleFolder() {
  static std::string folder;
  return folder;
}

std::string& PageCharset() {
  static std::string charset = "GBK";
  return charset;
}

// The whole file at `path`; false with errno set when it cannot be read.
bool ReadWhole(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes->append(buffer, got);
  const int error = errno;
  close(fd);
  errno = error;
  return got == 0;
}

// Answers a view's request for one of our addresses: a page file as HTML in the article's
// charset, a file of the article's folder as its content shows it, or a refusal.
void ServePageRequest(WebKitURISchemeRequest* request, gpointer) {
  const AddressedFile file =
      ResolvePageAddress(webkit_uri_scheme_request_get_uri(request), ArticleFolder());
  std::string bytes;
  if (file.kind == AddressedFile::Kind::kRefused || !ReadWhole(file.path, &bytes)) {
    const int error = file.kind == AddressedFile::Kind::kRefused ? EACCES : errno;
    GError* why = g_error_new(
        G_FILE_ERROR, g_file_error_from_errno(error), "无法读取“%s”：%s",
        file.path.empty() ? webkit_uri_scheme_request_get_uri(request) : file.path.c_str(),
        SystemReason(error).c_str());
    webkit_uri_scheme_request_finish_error(request, why);
    g_error_free(why);
    return;
  }
  std::string type;
  if (file.kind == AddressedFile::Kind::kPageFile) {
    type = "text/html; charset=" + PageCharset();
  } else {
    g_autofree char* guessed = g_content_type_guess(
        file.path.c_str(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    g_autofree char* mime = g_content_type_get_mime_type(guessed);
    type = mime ? mime : "application/octet-stream";
  }
  GBytes* body = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, bytes.size());
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kPagePolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void CancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

// Where Debian's WebKit runs bubblewrap from, and a sandbox like the one it makes.
constexpr const char* kSandboxCheck[] = {
    "/usr/bin/bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "true", nullptr};

GPid& SandboxCheck() {
  static GPid check = 0;
  return check;
}

// Whether the check finished well; false when it could not even start.
bool SandboxWorks() {
  if (SandboxCheck() == 0) StartSandboxCheck();
  int status = 0;
  const GPid check = std::exchange(SandboxCheck(), -1);
  if (check <= 0 || waitpid(check, &status, 0) != check) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The one context of both views: website data in memory only, the web process sandboxed, and our
// scheme answered here.
WebKitWebContext* PageContext() {
  static WebKitWebContext* const context = [] {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    const bool sandbox = SandboxWorks();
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
  webkit_settings_set_enable_javascript(settings, FALSE);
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

// A navigation goes ahead when the program asked for it or the user clicked a link; a refresh,
// a form, a script or a new window does not. A response that would be a download is dropped.
gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const char* expected =
          static_cast<const char*>(g_object_get_data(G_OBJECT(view), kExpectedKey));
      const bool asked = expected && g_strcmp0(uri, expected) == 0;
      const bool clicked = webkit_navigation_action_get_navigation_type(action) ==
                               WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                           webkit_navigation_action_is_user_gesture(action);
      if (asked) g_object_set_data(G_OBJECT(view), kExpectedKey, nullptr);
      if (asked || clicked) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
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

void Guard(WebKitWebView* view) {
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
}

}  // namespace

void StartSandboxCheck() {
  if (SandboxCheck() != 0) return;
  GPid check = -1;
  if (!g_spawn_async(
          nullptr, const_cast<char**>(kSandboxCheck), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, &check, nullptr)) {
    check = -1;
  }
  SandboxCheck() = check;
}

WebKitWebView* NewPageView(WebKitSettings* settings) {
  MakeSafe(settings);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", PageContext(),
                                            "settings", settings, nullptr));
  Guard(view);
  return view;
}

WebKitWebView* NewRelatedPageView(WebKitWebView* related) {
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
  Guard(view);
  return view;
}

void SetArticleSite(std::string folder, std::string charset) {
  ArticleFolder() = std::move(folder);
  PageCharset() = std::move(charset);
}

void LoadPage(WebKitWebView* view, const std::string& uri) {
  if (uri.empty()) return;
  g_object_set_data_full(G_OBJECT(view), kExpectedKey, g_strdup(uri.c_str()), g_free);
  webkit_web_view_load_uri(view, uri.c_str());
}
