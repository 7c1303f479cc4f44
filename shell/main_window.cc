// The main window, read top to bottom: its numbers, then how it is built, then its handlers.
#include "shell/main_window.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/article_shuffle.h"
#include "common/atomic_file.h"
#include "common/encoding.h"
#include "shell/body_anchor.h"
#include "shell/page_files.h"
#include "shell/page_view.h"
#include "shell/remote_images.h"
#include "shell/user_article.h"
#include "text/paragraph_shuffler.h"
#include "text/sample_article.h"

namespace {

constexpr char kTitle[] = "TessivaneSEO伪原创工具 v1.0";
constexpr int kWindowWidth = 997;
constexpr int kWindowHeight = 590;

struct Placement {
  const char* name;
  int x, y, width, height;
};
constexpr Placement kLeftView{kLeftViewName, 8, 8, 464, 515};
constexpr Placement kRightView{kRightViewName, 496, 8, 488, 515};
constexpr Placement kShuffleButton{kShuffleButtonName, 440, 528, 80, 28};
constexpr char kShuffleCaption[] = "随机打乱段落";

// The theme's button padding would push the caption past 80 x 28; the border stays.
constexpr char kShuffleButtonCss[] = "button { padding: 0; min-height: 0; min-width: 0; }";

constexpr char kPageCharset[] = "GBK";
// Two static pages need no GPU; drawing them in software saves the web process about 70 MB.
constexpr auto kAcceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
constexpr double kTextZoom = 1.0;
constexpr GdkRGBA kViewBackground{1.0, 1.0, 1.0, 1.0};

// The note drawn over the right view's foot.
constexpr int kNotePadding = 6;
constexpr GdkRGBA kNoteBackground{1.0, 0.98, 0.8, 0.95};
constexpr GdkRGBA kNoteText{0.1, 0.1, 0.1, 1.0};
constexpr char kUnsandboxedNote[] =
    "注意：这里无法建立沙箱，页面在沙箱之外显示（bubblewrap 无法使用）。";
constexpr char kDownloadRefusedNote[] = "页面要下载文件，已拒绝：预览中的页面不能保存任何文件。";
constexpr char kWebProcessEndedNote[] =
    "显示页面的进程意外结束了；重新打开文章或再按一次按钮即可重新显示。";

// The script world the program's own scripts run in, apart from any page's.
constexpr char kProgramWorld[] = "tessivane";

// Dialogs and messages.
constexpr char kOpenTitle[] = "打开文章";
constexpr char kOpenAccept[] = "打开(_O)";
constexpr char kSaveTitle[] = "保存打乱后的页面";
constexpr char kSaveAccept[] = "保存(_S)";
constexpr char kCancel[] = "取消(_C)";
constexpr char kHtmlFilterName[] = "HTML 网页";
constexpr const char* kHtmlPatterns[] = {"*.html", "*.htm", "*.xhtml", "*.shtml"};
constexpr char kAllFilesFilterName[] = "所有文件";
constexpr char kSuggestedSaveName[] = "shuffled.html";
constexpr char kUriListTarget[] = "text/uri-list";

constexpr char kIconResource[] = "/tessivane-seo/icon.png";
constexpr int kIconSizes[] = {32, 16};

// Caption, border and system menu with close; no resizing, minimising or maximising.
constexpr auto kFrameDecorations =
    static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU);
constexpr auto kFrameFunctions = static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE);

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using OwnedChars = std::unique_ptr<char, GFreeDeleter>;

struct GObjectDeleter {
  void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectDeleter>;

// The article the window shows, the one object its views are served from: the sample until the
// user opens one (then `opened`), its pages as PageSite holds them (bytes, charset, folder, the
// latest shuffle), and the note drawn over the right view.
struct ShownArticle {
  bool opened = false;
  std::string path;  // the article file's absolute path; empty for the sample or a paste
  Encoding encoding = Encoding::kUtf8;
  PageSite site;
  // Where both views scroll to, the body the reader finds: looked for in a worker thread, so
  // that a large article shows at once; none until found, or when there is none.
  std::shared_ptr<std::optional<BodyAnchor>> anchor = std::make_shared<std::optional<BodyAnchor>>();
  std::string note;
};
constexpr char kShownKey[] = "tessivane-shown-article";

// The article of the window that holds `control`; an empty one for a control already taken out of
// its window as the window is destroyed.
ShownArticle& ShownOf(GtkWidget* control) {
  static ShownArticle none;
  auto* shown = static_cast<ShownArticle*>(
      g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(control)), kShownKey));
  return shown ? *shown : none;
}

void ScrollToBody(WebKitWebView* view);
WebKitWebView* ViewOf(GtkWidget* window, const char* name);
void AddToNote(GtkWidget* window, const std::string& line);

// Finds the body of `page` in a worker thread and puts it in `slot`; then the views scroll there
// and the note tells of pictures on the network the views do not show, unless another article has
// been opened in the meantime.
void FindAnchorInThread(GtkWidget* window, std::shared_ptr<const std::string> page,
                        std::shared_ptr<std::optional<BodyAnchor>> slot) {
  struct Search {
    std::shared_ptr<const std::string> page;
    std::shared_ptr<std::optional<BodyAnchor>> slot;
    std::optional<BodyAnchor> found;
    size_t remote_images = 0;
  };
  GTask* task = g_task_new(
      window, nullptr,
      [](GObject* window, GAsyncResult* result, gpointer) {
        auto* search = static_cast<Search*>(g_task_get_task_data(G_TASK(result)));
        if (ShownOf(GTK_WIDGET(window)).anchor != search->slot) return;
        *search->slot = search->found;
        if (search->remote_images > 0) {
          AddToNote(GTK_WIDGET(window), "页面里有 " + std::to_string(search->remote_images) +
                                            " 张网络图片，预览不连网，未显示。");
        }
        for (const char* name : {kLeftViewName, kRightViewName}) {
          // A window closed meanwhile has no views left.
          WebKitWebView* view = ViewOf(GTK_WIDGET(window), name);
          if (view && !webkit_web_view_is_loading(view)) ScrollToBody(view);
        }
      },
      nullptr);
  g_task_set_task_data(task, new Search{std::move(page), std::move(slot), std::nullopt},
                       [](gpointer search) { delete static_cast<Search*>(search); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* search = static_cast<Search*>(data);
    search->found = FindBodyAnchor(*search->page);
    search->remote_images = RemoteImagesIn(*search->page);
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

// Makes the sample, or `article` when given, the window's article, with no shuffle yet.
void SetShown(GtkWidget* window, std::optional<UserArticle> article) {
  auto* shown = new ShownArticle;
  if (article) {
    shown->opened = true;
    shown->path = std::move(article->path);
    shown->encoding = article->encoding;
    shown->site = {shown->path.empty() ? "" : DirectoryOf(shown->path),
                   std::string(EncodingName(article->encoding)),
                   std::make_shared<const std::string>(std::move(article->bytes)), nullptr};
  } else {
    shown->site = {"", kPageCharset, std::make_shared<const std::string>(SampleArticle()), nullptr};
  }
  g_object_set_data_full(G_OBJECT(window), kShownKey, shown,
                         [](gpointer shown) { delete static_cast<ShownArticle*>(shown); });
  // Its shuffle keeps every byte before the body, so one anchor serves both views.
  const EncodingKind kind = shown->encoding.kind;
  if (shown->opened && (kind == EncodingKind::kUtf8 || kind == EncodingKind::kPairs ||
                        kind == EncodingKind::kAsciiBased)) {
    FindAnchorInThread(window, shown->site.article, shown->anchor);
  }
}

// The window's view named `name`; none once the window is destroyed.
WebKitWebView* ViewOf(GtkWidget* window, const char* name) {
  GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
  if (!fixed) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  WebKitWebView* view = nullptr;
  for (GList* c = children; c; c = c->next) {
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(c->data)), name) == 0) {
      view = WEBKIT_WEB_VIEW(c->data);
    }
  }
  g_list_free(children);
  return view;
}

// A message box over the window: the problem's headline, its details beneath.
void ShowProblem(GtkWidget* window, const Problem& problem) {
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", problem.summary.c_str());
  if (!problem.detail.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             problem.detail.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// The address the window's views show `page` by: in its article's folder, or the pages folder.
std::string AddressOf(GtkWidget* control, std::string_view page) {
  return PageAddress(page, ShownOf(control).path);
}

// Shows the window's article (kBackupPage) or its shuffle (kIndexPage) in `view` at its address.
void Navigate(WebKitWebView* view, std::string_view page) {
  LoadPage(view, AddressOf(GTK_WIDGET(view), page));
}

// The note over the right view: what the last press found and moved, a page file that could not be
// written, pages shown without the sandbox. Drawn by the program, in no control of its own.
void SetNote(GtkWidget* window, std::string note) {
  ShownOf(window).note = std::move(note);
  gtk_widget_queue_draw(GTK_WIDGET(ViewOf(window, kRightViewName)));
}

// Adds `line` to the note, unless it says it already (both views tell of their web processes).
void AddToNote(GtkWidget* window, const std::string& line) {
  const std::string& note = ShownOf(window).note;
  if (note.find(line) != std::string::npos) return;
  SetNote(window, note.empty() ? line : note + "\n" + line);
}

gboolean DrawNote(GtkWidget* view, cairo_t* cairo, gpointer) {
  const std::string& note = ShownOf(view).note;
  if (note.empty()) return FALSE;
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  PangoLayout* layout = gtk_widget_create_pango_layout(view, note.c_str());
  pango_layout_set_width(layout, (width - 2 * kNotePadding) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  int text_height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &text_height);
  const int top = height - text_height - 2 * kNotePadding;
  cairo_save(cairo);
  gdk_cairo_set_source_rgba(cairo, &kNoteBackground);
  cairo_rectangle(cairo, 0, top, width, height - top);
  cairo_fill(cairo);
  gdk_cairo_set_source_rgba(cairo, &kNoteText);
  cairo_move_to(cairo, kNotePadding, top + kNotePadding);
  pango_cairo_show_layout(cairo, layout);
  cairo_restore(cairo);
  g_object_unref(layout);
  return FALSE;
}

// What the note says of a page file that could not be written.
std::string UnwrittenPage(std::string_view page, const Status& status) {
  const std::string reason =
      status.error_number() ? SystemReason(status.error_number()) : status.message();
  return "无法写入 " + std::string(page.substr(1)) + "：" + reason + "。窗口显示的仍是这次的页面。";
}

void Place(GtkFixed* fixed, GtkWidget* control, const Placement& at) {
  gtk_widget_set_name(control, at.name);
  gtk_widget_set_size_request(control, at.width, at.height);
  gtk_fixed_put(fixed, control, at.x, at.y);
}

// A blank view reading unlabelled pages as GBK; the second shares the `first`'s settings.
WebKitWebView* NewView(WebKitWebView* first) {
  WebKitWebView* view;
  if (first) {
    view = NewSecondPageView(first);
  } else {
    GRef<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_default_charset(settings.get(), kPageCharset);
    webkit_settings_set_hardware_acceleration_policy(settings.get(), kAcceleration);
    view = NewPageView(settings.get());
  }
  webkit_web_view_set_zoom_level(view, kTextZoom);
  webkit_web_view_set_background_color(view, &kViewBackground);
  return view;
}

// One line when the caption fits inside the button's border, else two centred lines.
void FitCaption(GtkWidget* button, GtkLabel* caption) {
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  GtkBorder border;
  gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
  int width = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(caption), &width, nullptr);
  if (width <= kShuffleButton.width - border.left - border.right) return;
  const char* middle =
      g_utf8_offset_to_pointer(kShuffleCaption, g_utf8_strlen(kShuffleCaption, -1) / 2);
  gtk_label_set_text(caption, (std::string(kShuffleCaption, middle) + "\n" + middle).c_str());
}

GtkWidget* NewShuffleButton() {
  GtkWidget* button = gtk_button_new();
  GRef<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kShuffleButtonCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(button),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* caption = gtk_label_new(kShuffleCaption);
  gtk_label_set_justify(GTK_LABEL(caption), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(button), caption);
  FitCaption(button, GTK_LABEL(caption));
  return button;
}

void SetIcon(GtkWindow* window) {
  GRef<GdkPixbuf> icon(gdk_pixbuf_new_from_resource(kIconResource, nullptr));
  if (!icon) return;
  GList* icons = nullptr;
  for (int size : kIconSizes) {
    icons =
        g_list_append(icons, gdk_pixbuf_scale_simple(icon.get(), size, size, GDK_INTERP_BILINEAR));
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// Centres the outer frame on the primary monitor, each quotient truncated toward zero.
void Centre(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle screen{0, 0, kWindowWidth, kWindowHeight};
  if (monitor) gdk_monitor_get_geometry(monitor, &screen);
  gtk_window_move(window, screen.x + (screen.width - kWindowWidth) / 2,
                  screen.y + (screen.height - kWindowHeight) / 2);
}

// What the user should hear of how an opened article was read, when there is anything.
void ShowNotice(GtkWidget* window, const UserArticle& article) {
  if (article.notice.empty()) return;
  const std::string name = article.path.empty() ? kClipboardName : DisplayName(article.path);
  ShowProblem(window, {"已打开“" + name + "”，请留意它的编码：", article.notice});
}

// Makes `article` the window's article: written to backup.html and shown on the left, the right
// view blank until the next press (it showed a shuffle of the article before).
void ShowArticle(GtkWidget* window, UserArticle article) {
  ShowNotice(window, article);
  SetShown(window, std::move(article));
  ShowArticlePage(ViewOf(window, kLeftViewName));
  LoadPage(ViewOf(window, kRightViewName), "about:blank");
}

// What a press found and moved, or why the page did not change.
std::string ShuffleNote(const ShuffleStats& stats) {
  const std::string found = std::to_string(stats.paragraphs_found);
  if (stats.paragraphs_found == 0) return "没有找到可以移动的段落，页面没有变化。";
  if (stats.paragraphs_found == 1) return "只找到 1 段，无处可移，页面没有变化。";
  if (stats.paragraphs_moved == 0) return "找到 " + found + " 段，这一次都留在原处。";
  return "找到 " + found + " 段，移动了 " + std::to_string(stats.paragraphs_moved) + " 段";
}

void OnDownloadRefused(WebKitWebContext*, WebKitDownload*, GtkWidget* window) {
  AddToNote(window, kDownloadRefusedNote);
}

// When a view has loaded one of the window's pages and the body is known, the program's own
// script, in a world of its own, scrolls it to the article's body; the page's scripts stay off.
void ScrollToBody(WebKitWebView* view) {
  const std::optional<BodyAnchor>& anchor = *ShownOf(GTK_WIDGET(view)).anchor;
  const char* uri = webkit_web_view_get_uri(view);
  if (!anchor || !uri) return;
  if (uri != AddressOf(GTK_WIDGET(view), kBackupPage) &&
      uri != AddressOf(GTK_WIDGET(view), kIndexPage)) {
    return;
  }
  const std::string script = ScrollScript(*anchor);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, kProgramWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) ScrollToBody(view);
  // The right view's web process starts once the left's page is under way, so that the first
  // press does not wait for it to start, nor the first page for both to start at once.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  WebKitWebView* right = ViewOf(window, kRightViewName);
  if (right && right != view && !webkit_web_view_get_uri(right)) LoadPage(right, "about:blank");
}

void OnWebProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  AddToNote(gtk_widget_get_toplevel(GTK_WIDGET(view)), kWebProcessEndedNote);
}

// Ctrl+V: the clipboard's HTML, else its text made into paragraphs, becomes the article.
void UsePasted(GtkWidget* window, const Status& status, UserArticle article) {
  if (status.ok()) {
    ShowArticle(window, std::move(article));
  } else {
    ShowProblem(window, OpeningProblem(status, kClipboardName, article.encoding));
  }
}

void OnTextPasted(GtkClipboard*, const char* text, gpointer window) {
  UserArticle article;
  const Status status = PastedTextArticle(text ? text : "", &article);
  UsePasted(GTK_WIDGET(window), status, std::move(article));
  g_object_unref(window);
}

void OnHtmlPasted(GtkClipboard* clipboard, GtkSelectionData* data, gpointer window) {
  const int length = gtk_selection_data_get_length(data);
  if (length <= 0) {
    gtk_clipboard_request_text(clipboard, OnTextPasted, window);
    return;
  }
  UserArticle article;
  const Status status = PastedHtmlArticle(
      std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)), length),
      &article);
  UsePasted(GTK_WIDGET(window), status, std::move(article));
  g_object_unref(window);
}

// HTML only when the clipboard offers it: an owner that answers any target would hand plain text
// over as HTML, its lines merged and its markup taken as tags.
void OnTargetsOffered(GtkClipboard* clipboard, GdkAtom* targets, int count, gpointer window) {
  const GdkAtom html = gdk_atom_intern_static_string("text/html");
  if (std::find(targets, targets + std::max(count, 0), html) != targets + std::max(count, 0)) {
    gtk_clipboard_request_contents(clipboard, html, OnHtmlPasted, window);
  } else {
    gtk_clipboard_request_text(clipboard, OnTextPasted, window);
  }
}

void PasteArticle(GtkWidget* window) {
  gtk_clipboard_request_targets(gtk_widget_get_clipboard(window, GDK_SELECTION_CLIPBOARD),
                                OnTargetsOffered, g_object_ref(window));
}

// Lets go of a dialog once the event that answered it is over: its widgets may still be handling
// the key release of the Enter that closed it.
void DropWhenIdle(gpointer dialog) {
  g_idle_add(
      [](gpointer dialog) {
        g_object_unref(dialog);
        return G_SOURCE_REMOVE;
      },
      dialog);
}

// A chooser opens in the folder of the article opened last, else in the working folder, rather
// than in a list of recent files, where a typed path does not open.
void StartInArticleFolder(GtkWidget* window, GtkFileChooserNative* chooser) {
  const std::string& path = ShownOf(window).path;
  OwnedChars folder(!path.empty() ? g_path_get_dirname(path.c_str()) : g_get_current_dir());
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.get());
}

// Ctrl+O: a file chooser for HTML articles; the chosen file becomes the article.
void ChooseArticle(GtkWidget* window) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      kOpenTitle, GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, kOpenAccept, kCancel);
  GtkFileFilter* html = gtk_file_filter_new();
  gtk_file_filter_set_name(html, kHtmlFilterName);
  gtk_file_filter_add_mime_type(html, "text/html");
  gtk_file_filter_add_mime_type(html, "application/xhtml+xml");
  for (const char* pattern : kHtmlPatterns) gtk_file_filter_add_pattern(html, pattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), html);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, kAllFilesFilterName);
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
  StartInArticleFolder(window, chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* chooser, int response, GtkWidget* window) {
                     OwnedChars path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
                     DropWhenIdle(chooser);
                     if (response == GTK_RESPONSE_ACCEPT && path) OpenArticle(window, path.get());
                   }),
                   window);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Ctrl+S: the shuffle the right view shows, saved where the user chooses.
void SaveShuffledPage(GtkWidget* window) {
  const char* uri = webkit_web_view_get_uri(ViewOf(window, kRightViewName));
  const std::shared_ptr<const std::string>& shuffle = ShownOf(window).site.shuffle;
  if (!shuffle || !uri || AddressOf(window, kIndexPage) != uri) {
    ShowProblem(window, {"右侧还没有打乱后的页面可以保存。", "请先按“随机打乱段落”。"});
    return;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      kSaveTitle, GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_SAVE, kSaveAccept, kCancel);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  StartInArticleFolder(window, chooser);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), kSuggestedSaveName);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_object_set_data_full(
      G_OBJECT(chooser), "bytes", new std::shared_ptr<const std::string>(shuffle),
      [](gpointer bytes) { delete static_cast<std::shared_ptr<const std::string>*>(bytes); });
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* chooser, int response, GtkWidget* window) {
                     OwnedChars path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
                     if (response == GTK_RESPONSE_ACCEPT && path) {
                       const auto* bytes = static_cast<std::shared_ptr<const std::string>*>(
                           g_object_get_data(G_OBJECT(chooser), "bytes"));
                       if (Status written = WriteUserFile(path.get(), **bytes); !written.ok()) {
                         ShowProblem(window, {"无法保存到“" + DisplayName(path.get()) + "”。",
                                              DetailInChinese(written)});
                       }
                     }
                     DropWhenIdle(chooser);
                   }),
                   window);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Drops: a file dropped anywhere on the window opens as the article. The views take drops
// themselves, so for a drag that carries files their own handling is passed over.
bool CarriesFiles(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string(kUriListTarget);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

gboolean OnViewDragMotion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer) {
  if (!CarriesFiles(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void OnViewDragLeave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (CarriesFiles(context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean OnDragDrop(GtkWidget* target, GdkDragContext* context, int, int, guint time, gpointer) {
  if (!CarriesFiles(context)) return FALSE;
  gtk_drag_get_data(target, context, gdk_atom_intern_static_string(kUriListTarget), time);
  return TRUE;
}

void OnDropReceived(GtkWidget* target, GdkDragContext* context, int, int, GtkSelectionData* data,
                    guint, guint time, gpointer) {
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string(kUriListTarget)) return;
  if (WEBKIT_IS_WEB_VIEW(target)) g_signal_stop_emission_by_name(target, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(data);
  std::optional<std::string> path;
  std::string first;
  if (uris && uris[0]) {
    first = uris[0];
    OwnedChars local(g_filename_from_uri(uris[0], nullptr, nullptr));
    if (local) path = local.get();
  }
  g_strfreev(uris);
  gtk_drag_finish(context, path.has_value(), FALSE, time);
  GtkWidget* window = gtk_widget_get_toplevel(target);
  if (path) {
    OpenArticle(window, *path);
  } else if (!first.empty()) {
    ShowProblem(window, {"只能打开本机上的文件。", first});
  }
}

void AcceptDrops(GtkWidget* window, GtkWidget* left, GtkWidget* right) {
  // The drop itself and its finish are ours, so that a refused address reports failure once.
  static const GtkTargetEntry kTargets[] = {{const_cast<char*>(kUriListTarget), 0, 0}};
  gtk_drag_dest_set(
      window, static_cast<GtkDestDefaults>(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT),
      kTargets, G_N_ELEMENTS(kTargets), GDK_ACTION_COPY);
  for (GtkWidget* target : {window, left, right}) {
    if (target != window) {
      g_signal_connect(target, "drag-motion", G_CALLBACK(OnViewDragMotion), nullptr);
      g_signal_connect(target, "drag-leave", G_CALLBACK(OnViewDragLeave), nullptr);
    }
    g_signal_connect(target, "drag-drop", G_CALLBACK(OnDragDrop), nullptr);
    g_signal_connect(target, "drag-data-received", G_CALLBACK(OnDropReceived), nullptr);
  }
}

// Tab and Shift+Tab step among the three controls, before a view can keep them for the links in
// its page; Esc without Ctrl, Shift or Alt closes the window.
gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer) {
  const guint held = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      if ((held & ~GDK_SHIFT_MASK) != 0) return FALSE;
      g_signal_emit_by_name(window, "move-focus",
                            held ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
      return TRUE;
    case GDK_KEY_Escape:
      if (held != 0) return FALSE;
      gtk_window_close(GTK_WINDOW(window));
      return TRUE;
    case GDK_KEY_o:
    case GDK_KEY_O:
      if (held != GDK_CONTROL_MASK) return FALSE;
      ChooseArticle(window);
      return TRUE;
    case GDK_KEY_s:
    case GDK_KEY_S:
      if (held != GDK_CONTROL_MASK) return FALSE;
      SaveShuffledPage(window);
      return TRUE;
    case GDK_KEY_v:
    case GDK_KEY_V:
      if (held != GDK_CONTROL_MASK) return FALSE;
      PasteArticle(window);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

GtkWidget* OpenMainWindow(const std::string& article_path) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  SetIcon(GTK_WINDOW(window));

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, kWindowWidth, kWindowHeight);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  WebKitWebView* left = NewView(nullptr);
  WebKitWebView* right = NewView(left);
  GtkWidget* button = NewShuffleButton();
  Place(GTK_FIXED(fixed), GTK_WIDGET(left), kLeftView);
  Place(GTK_FIXED(fixed), GTK_WIDGET(right), kRightView);
  Place(GTK_FIXED(fixed), button, kShuffleButton);
  g_signal_connect(button, "clicked", G_CALLBACK(OnShuffleButtonClicked), right);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  AcceptDrops(window, GTK_WIDGET(left), GTK_WIDGET(right));

  std::optional<Problem> problem;
  std::optional<UserArticle> opened;
  if (!article_path.empty()) {
    UserArticle article;
    if (Status status = LoadArticle(article_path, &article); status.ok()) {
      opened = std::move(article);
    } else {
      problem = OpeningProblem(status, DisplayName(article_path), article.encoding);
    }
  }
  std::string notice = opened ? opened->notice : "";
  const std::string notice_path = opened ? opened->path : "";
  SetShown(window, std::move(opened));
  g_signal_connect_after(right, "draw", G_CALLBACK(DrawNote), nullptr);
  g_signal_connect_object(webkit_web_view_get_context(left), "download-started",
                          G_CALLBACK(OnDownloadRefused), window, static_cast<GConnectFlags>(0));
  for (WebKitWebView* view : {left, right}) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessEnded), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  }

  gtk_widget_realize(window);
  gdk_window_set_decorations(gtk_widget_get_window(window), kFrameDecorations);
  gdk_window_set_functions(gtk_widget_get_window(window), kFrameFunctions);
  Centre(GTK_WINDOW(window));

  ShowArticlePage(left);
  if (!PagesSandboxed()) AddToNote(window, kUnsandboxedNote);
  // The window starts on its button: a view holding the focus would let its page's autofocus
  // field take it and scroll the page away from the article's body.
  gtk_window_set_focus(GTK_WINDOW(window), button);
  gtk_widget_show_all(window);
  if (problem) ShowProblem(window, *problem);
  if (!notice.empty()) {
    const std::string name = notice_path.empty() ? kClipboardName : DisplayName(notice_path);
    ShowProblem(window, {"已打开“" + name + "”，请留意它的编码：", notice});
  }
  return window;
}

void ShowArticlePage(WebKitWebView* left_view) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(left_view));
  const ShownArticle& shown = ShownOf(window);
  webkit_settings_set_default_charset(webkit_web_view_get_settings(left_view),
                                      shown.site.charset.c_str());
  SetPageSite(shown.site);
  SetNote(window, "");
  if (Status written = WritePageFile(kBackupPage, *shown.site.article); !written.ok()) {
    AddToNote(window, UnwrittenPage(kBackupPage, written));
  }
  Navigate(left_view, kBackupPage);
}

void OnShuffleButtonClicked(GtkButton* button, WebKitWebView* right_view) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(button));
  ShownArticle& shown = ShownOf(window);
  std::string shuffled;
  std::string note;
  if (shown.opened) {
    ShuffleStats stats;
    // Checked once, when it was opened; not again at every press.
    if (Status status =
            ShuffleCheckedArticleBytes(*shown.site.article, shown.encoding, ShuffleKind::kArticle,
                                       std::nullopt, &shuffled, {}, &stats);
        !status.ok()) {
      ShowProblem(window, {"无法打乱这篇文章。", DetailInChinese(status)});
      return;
    }
    note = ShuffleNote(stats);
  } else {
    shuffled = ClassicShuffle(*shown.site.article);
  }
  shown.site.shuffle = std::make_shared<const std::string>(std::move(shuffled));
  SetPageSite(shown.site);
  if (Status written = WritePageFile(kIndexPage, *shown.site.shuffle); !written.ok()) {
    note += (note.empty() ? "" : "\n") + UnwrittenPage(kIndexPage, written);
  }
  SetNote(window, note);
  Navigate(right_view, kIndexPage);
}

std::string WindowNote(GtkWidget* window) {
  return ShownOf(window).note;
}

bool OpenArticle(GtkWidget* window, const std::string& path) {
  UserArticle article;
  if (Status status = LoadArticle(path, &article); !status.ok()) {
    ShowProblem(window, OpeningProblem(status, DisplayName(path), article.encoding));
    return false;
  }
  ShowArticle(window, std::move(article));
  return true;
}
