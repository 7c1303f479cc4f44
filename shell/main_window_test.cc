// The main window built in this process on a real X screen of 1920 x 1080 (run under Xvfb).
// Page files land beside this test binary, in a folder of its own.
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/page_files.h"
#include "text/paragraph_shuffler.h"
#include "text/random_source.h"
#include "text/sample_article.h"
#include "text/test_sample.h"

// Xlib last: its macros (None, Status) would break the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

// Frees with g_free, for strings that GLib or GObject calls hand back, so they are released on
// every return path including a failed ASSERT.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using OwnedChars = std::unique_ptr<char, GFreeDeleter>;

// Runs the main loop until `done()` holds or `seconds` pass; returns whether it held.
template <typename Done>
bool PumpUntil(Done done, double seconds = 10) {
  // The deadline is in microseconds on the monotonic clock: 0.1 seconds gives 100000, the default
  // 10 gives 10000000.
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // When no event is pending, a 1 ms sleep keeps the wait from spinning a core; `done()` is
    // checked again after each event or sleep.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void PumpFor(double seconds) {
  // The condition never holds, so this always runs the loop for the full `seconds`, letting queued
  // X events and redraws arrive.
  PumpUntil([] { return false; }, seconds);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The address the window gives a view for `page` while it shows the sample.
std::string AddressOf(std::string_view page) {
  // An empty second argument stands for the sample, the only article these tests show.
  return PageAddress(page, "");
}

std::string UriOf(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  // A view that has never loaded a page reports no URI; that becomes "", which is how the right
  // view reads before any press.
  return uri ? uri : "";
}

// Whether the page `view` shows holds `text` as a reader sees it, decoded and laid out.
bool ShowsText(WebKitWebView* view, const std::string& text) {
  // The search runs asynchronously, so the two signal handlers report into this stack object while
  // the loop below pumps.
  struct Search {
    bool done = false;
    bool found = false;
  } search;
  WebKitFindController* find = webkit_web_view_get_find_controller(view);
  const gulong found = g_signal_connect(
      find, "found-text", G_CALLBACK(+[](WebKitFindController*, guint, Search* search) {
        search->done = search->found = true;
      }),
      &search);
  const gulong failed = g_signal_connect(
      find, "failed-to-find-text",
      G_CALLBACK(+[](WebKitFindController*, Search* search) { search->done = true; }), &search);
  // Asks for at most one match, enough to answer yes or no; the text is matched as rendered, not
  // as raw bytes.
  webkit_find_controller_search(find, text.c_str(), WEBKIT_FIND_OPTIONS_NONE, 1);
  // On a timeout `done` stays false and so does `found`, so a search that never answers counts as
  // not shown.
  PumpUntil([&] { return search.done; });
  webkit_find_controller_search_finish(find);
  // Both handlers point at `search` on this stack frame, so they are disconnected before it goes
  // out of scope.
  g_signal_handler_disconnect(find, found);
  g_signal_handler_disconnect(find, failed);
  return search.found;
}

// The first run of up to 12 characters outside ASCII in UTF-8 `text`, skipping markup.
std::string FirstWideRun(const std::string& text) {
  std::string run;
  int length = 0;
  for (const char* p = text.c_str(); *p && length < 12; p = g_utf8_next_char(p)) {
    // An ASCII byte, markup included, ends the run: a run of six or more is kept and the scan
    // stops, a shorter one is dropped and the scan looks further on.
    if (static_cast<unsigned char>(*p) < 0x80) {
      if (length >= 6) break;
      run.clear();
      length = 0;
      continue;
    }
    run.append(p, g_utf8_next_char(p) - p);
    // Counts characters, not bytes; at 12 the loop stops. For "<p>ab中文字</p>" the three wide
    // characters are dropped at '<', and the result is "".
    ++length;
  }
  return run;
}

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = OpenMainWindow();
    // The handler nulls `window_` when the window is destroyed, so TearDown does not destroy it
    // twice and the Esc test can see it close.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer slot) {
                       *static_cast<GtkWidget**>(slot) = nullptr;
                     }),
                     &window_);
    // A width above 1 shows the fixed container has laid the button out, so position and size
    // checks read real values.
    ASSERT_TRUE(PumpUntil([&] {
      return gtk_widget_get_mapped(Control(kShuffleButtonName)) &&
             gtk_widget_get_allocated_width(Control(kShuffleButtonName)) > 1;
    }));
    // With no window manager on the screen, the test hands the window the keyboard itself.
    gdk_window_focus(gtk_widget_get_window(window_), GDK_CURRENT_TIME);
    // Key events faked through XTest reach only the active window, so every keyboard test needs
    // this to hold first.
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }, 2));
  }

  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }

  GtkWidget* Control(const char* name) {
    GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window_));
    GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
    GtkWidget* found = nullptr;
    // Scans every child of the fixed container; with two matching names the last one wins, and an
    // unknown name gives nullptr.
    for (GList* c = children; c; c = c->next) {
      if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(c->data)), name) == 0) {
        found = GTK_WIDGET(c->data);
      }
    }
    g_list_free(children);
    return found;
  }
  WebKitWebView* View(const char* name) { return WEBKIT_WEB_VIEW(Control(name)); }
  GtkWidget* Focus() { return gtk_window_get_focus(GTK_WINDOW(window_)); }

  // Presses `keyval` with `held` keys down, through the X server's own input path.
  void PressKey(guint keyval, std::initializer_list<guint> held = {}) {
    Display* x = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(window_));
    std::vector<KeyCode> keys;
    for (guint modifier : held) keys.push_back(XKeysymToKeycode(x, modifier));
    keys.push_back(XKeysymToKeycode(x, keyval));
    // Keys go down in order, modifiers first, and come up in reverse, so the key is seen with its
    // modifiers held.
    for (KeyCode key : keys) XTestFakeKeyEvent(x, key, True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
      XTestFakeKeyEvent(x, *key, False, CurrentTime);
    }
    // The events only reach the window once the main loop runs, so every caller pumps after this.
    XFlush(x);
  }

  // Presses `keyval` once and returns where the focus settles.
  GtkWidget* MoveFocus(guint keyval, std::initializer_list<guint> held = {}) {
    GtkWidget* from = Focus();
    PressKey(keyval, held);
    // Waits at most a second for the focus to leave; then 0.1 seconds more lets a second hop
    // settle. If it never moves, the old widget is returned and the caller's check fails.
    PumpUntil([&] { return Focus() != from; }, 1);
    PumpFor(0.1);
    return Focus();
  }

  // Waits until `view` has loaded `page`.
  void WaitForPage(WebKitWebView* view, std::string_view page) {
    const std::string address = AddressOf(page);
    // EXPECT rather than ASSERT: a page that never loads is reported with the URI it reached, and
    // the test goes on.
    EXPECT_TRUE(PumpUntil([&] {
      return UriOf(view) == address && !webkit_web_view_is_loading(view);
    })) << UriOf(view);
  }

  GtkWidget* window_ = nullptr;
};

TEST_F(MainWindowTest, ControlsStandAtTheirPlacesWithExactlyTheirSizes) {
  struct Expected {
    const char* name;
    int x, y, width, height;
  };
  // Positions are relative to the window: the left view spans x 8 to 472, the right 496 to 984, a
  // 24-pixel gap, and the button spans x 440 to 520.
  const Expected kControls[] = {
      {kLeftViewName, 8, 8, 464, 515},
      {kRightViewName, 496, 8, 488, 515},
      {kShuffleButtonName, 440, 528, 80, 28},
  };
  for (const Expected& want : kControls) {
    SCOPED_TRACE(want.name);
    GtkWidget* control = Control(want.name);
    ASSERT_NE(control, nullptr);
    int x = -1, y = -1;
    ASSERT_TRUE(gtk_widget_translate_coordinates(control, window_, 0, 0, &x, &y));
    EXPECT_EQ(x, want.x);
    EXPECT_EQ(y, want.y);
    EXPECT_EQ(gtk_widget_get_allocated_width(control), want.width);
    EXPECT_EQ(gtk_widget_get_allocated_height(control), want.height);
    EXPECT_TRUE(gtk_widget_is_visible(control));
    EXPECT_TRUE(gtk_widget_is_sensitive(control));
    EXPECT_TRUE(gtk_widget_get_can_focus(control));
  }
}

TEST_F(MainWindowTest, WindowIsCentredWithItsFixedOuterSize) {
  GdkRectangle screen;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gtk_widget_get_display(window_), 0), &screen);
  ASSERT_EQ(screen.width, 1920);
  ASSERT_EQ(screen.height, 1080);
  GdkWindow* frame = gtk_widget_get_window(window_);
  EXPECT_EQ(gdk_window_get_width(frame), 997);
  EXPECT_EQ(gdk_window_get_height(frame), 590);
  int x = -1, y = -1;
  // The origin is polled because the screen position can settle after the window maps; (1920 −
  // 997) / 2 rounds down to 461 and (1080 − 590) / 2 gives 245.
  ASSERT_TRUE(PumpUntil(
      [&] {
        gdk_window_get_origin(frame, &x, &y);
        return x == 461 && y == 245;
      },
      2))
      << "origin " << x << "," << y;
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_)), "TessivaneSEO伪原创工具 v1.0");
}

// Fails when the caption's text reaches outside its button or is not centred in it.
void ExpectCaptionCentredInside(GtkWidget* button) {
  GtkWidget* caption = gtk_bin_get_child(GTK_BIN(button));
  ASSERT_TRUE(GTK_IS_LABEL(caption));
  GtkAllocation box, text_box;
  gtk_widget_get_allocation(button, &box);
  gtk_widget_get_allocation(caption, &text_box);
  int text_width = 0, text_height = 0;
  pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(caption)), &text_width, &text_height);
  EXPECT_LE(text_width, text_box.width);
  EXPECT_LE(text_height, text_box.height);
  EXPECT_GE(text_box.x, box.x);
  EXPECT_GE(text_box.y, box.y);
  EXPECT_LE(text_box.x + text_box.width, box.x + box.width);
  EXPECT_LE(text_box.y + text_box.height, box.y + box.height);
  // The margins on either side differ by at most a pixel of rounding.
  const int left = text_box.x - box.x + (text_box.width - text_width) / 2;
  const int top = text_box.y - box.y + (text_box.height - text_height) / 2;
  EXPECT_LE(std::abs(left - (box.width - text_width - left)), 1);
  EXPECT_LE(std::abs(top - (box.height - text_height - top)), 1);
}

std::string CaptionOf(GtkWidget* button) {
  return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(button))));
}

TEST_F(MainWindowTest, CaptionFitsOnOneLineCentredAndUnclipped) {
  GtkWidget* button = Control(kShuffleButtonName);
  EXPECT_EQ(CaptionOf(button), "随机打乱段落");
  ExpectCaptionCentredInside(button);
}

TEST(MainWindowLargeFontTest, CaptionWrapsOntoTwoLinesUnclippedWhenTooWide) {
  GtkSettings* settings = gtk_settings_get_default();
  OwnedChars font;
  g_object_get(settings, "gtk-font-name", &font, nullptr);
  g_object_set(settings, "gtk-font-name", "Sans 16", nullptr);
  GtkWidget* window = OpenMainWindow();
  GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(window));
  GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
  // Takes the button as the last child of the fixed container, since this test has no
  // MainWindowTest fixture and no Control().
  GtkWidget* button = GTK_WIDGET(g_list_last(children)->data);
  g_list_free(children);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(button) > 1; }));

  // At 16 points the caption breaks after its third character yet the button keeps its width of
  // 80, so the text must wrap inside it.
  EXPECT_EQ(CaptionOf(button), "随机打\n乱段落");
  EXPECT_EQ(gtk_widget_get_allocated_width(button), 80);
  ExpectCaptionCentredInside(button);
  gtk_widget_destroy(window);
  // Puts the font back so later tests lay out with the default.
  g_object_set(settings, "gtk-font-name", font.get(), nullptr);
}

TEST_F(MainWindowTest, IconIsAPurpleGlyphOnTransparencyAt32And16) {
  GList* icons = gtk_window_get_icon_list(GTK_WINDOW(window_));
  std::vector<int> sizes;
  for (GList* i = icons; i; i = i->next) {
    GdkPixbuf* icon = GDK_PIXBUF(i->data);
    const int size = gdk_pixbuf_get_width(icon);
    sizes.push_back(size);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), size);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    if (size != 32) continue;
    const guchar* pixels = gdk_pixbuf_read_pixels(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    int ink = 0, clear = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const guchar* p = pixels + y * stride + x * 4;
        if (p[3] == 0) ++clear;
        // Ink is a fully opaque pixel with red below 110, blue below 130 and green below both.
        if (p[3] == 255 && p[0] < 110 && p[2] < 130 && p[1] < p[0] && p[1] < p[2]) ++ink;
      }
    }
    EXPECT_GT(ink, 60) << "opaque dark purple pixels";
    EXPECT_GT(clear, 500) << "transparent pixels";
  }
  g_list_free(icons);
  // Icons are listed 32 first, then 16; only the 32-pixel one has its pixels checked.
  EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
}

TEST_F(MainWindowTest, ViewsShareOneSetupReadingUnlabelledPagesAsGbk) {
  WebKitWebView* left = View(kLeftViewName);
  WebKitWebView* right = View(kRightViewName);
  // One settings object serves both views, so a charset set on one applies to both.
  EXPECT_EQ(webkit_web_view_get_settings(left), webkit_web_view_get_settings(right));
  EXPECT_STREQ(webkit_settings_get_default_charset(webkit_web_view_get_settings(left)), "GBK");
  for (WebKitWebView* view : {left, right}) {
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.0);
    const GdkRGBA white{1, 1, 1, 1};
    GdkRGBA background;
    webkit_web_view_get_background_color(view, &background);
    EXPECT_TRUE(gdk_rgba_equal(&background, &white));
  }
}

TEST_F(MainWindowTest, LeftViewShowsTheSampleAndTheRightViewNothingUntilAPress) {
  EXPECT_EQ(ReadFile(PageFilePath(kBackupPage)), SampleArticle());
  WebKitWebView* left = View(kLeftViewName);
  EXPECT_EQ(UriOf(left), AddressOf(kBackupPage));
  EXPECT_EQ(UriOf(View(kRightViewName)), "");

  // Each block's text shows, read as GBK; a text the page lacks does not.
  WaitForPage(left, kBackupPage);
  for (const std::string& block : SampleBlocks()) {
    // The find controller matches decoded text, so each GBK block is converted to UTF-8 and a run
    // of at least six wide characters is sought.
    OwnedChars utf8(
        g_convert(block.data(), block.size(), "UTF-8", "GBK", nullptr, nullptr, nullptr));
    ASSERT_NE(utf8, nullptr);
    const std::string run = FirstWideRun(utf8.get());
    ASSERT_GE(g_utf8_strlen(run.c_str(), -1), 6);
    EXPECT_TRUE(ShowsText(left, run)) << run;
  }
  // The negative check shows that a search can fail, so the matches above mean something.
  EXPECT_FALSE(ShowsText(left, "这句话不在示例文章里"));
}

TEST_F(MainWindowTest, EachPressWritesTheFourBlocksInSomeOrderAndNavigatesTheRightView) {
  WebKitWebView* right = View(kRightViewName);
  std::vector<std::string> blocks = SampleBlocks();
  ASSERT_EQ(blocks.size(), 4u);
  // Sorted first so next_permutation walks all 24 orders; when it returns false the vector is
  // sorted again, ready for the next press.
  std::sort(blocks.begin(), blocks.end());

  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    // Removing the page first keeps a file left by an earlier press from passing this one.
    std::remove(PageFilePath(kIndexPage).c_str());
    gtk_button_clicked(GTK_BUTTON(Control(kShuffleButtonName)));
    // Checked before any pumping: the click has already set the right view's address by the time
    // it returns.
    EXPECT_EQ(UriOf(right), AddressOf(kIndexPage));
    const std::string written = ReadFile(PageFilePath(kIndexPage));
    ASSERT_EQ(written.size(), 2003u);
    bool arranged = false;
    do {
      arranged = arranged || written == blocks[0] + blocks[1] + blocks[2] + blocks[3];
    } while (std::next_permutation(blocks.begin(), blocks.end()));
    EXPECT_TRUE(arranged) << "index.html is not the four blocks in some order";
  }
}

// Each press shuffles the built-in sample afresh, never what the last press wrote: with the clock
// pinned, the second page is the sample shuffled from the counter the first press left.
TEST_F(MainWindowTest, SecondPressShufflesTheSampleNotTheFirstResult) {
  PinClock(4242);
  SetReseedCounter(0);
  gtk_button_clicked(GTK_BUTTON(Control(kShuffleButtonName)));
  const std::string first = ReadFile(PageFilePath(kIndexPage));
  const uint32_t counter_after_first = ReseedCounter();
  gtk_button_clicked(GTK_BUTTON(Control(kShuffleButtonName)));
  const std::string second = ReadFile(PageFilePath(kIndexPage));
  const uint32_t counter_after_second = ReseedCounter();

  // Both reference shuffles restart from the counter the first press left, so they differ only in
  // their input: the sample or the first result.
  SetReseedCounter(counter_after_first);
  const Text sample_shuffled = ClassicShuffle(SampleArticle());
  SetReseedCounter(counter_after_first);
  const Text first_shuffled = ClassicShuffle(first);
  // The clock is unpinned before the assertions, so a failing ASSERT cannot leave it pinned for
  // later tests.
  PinClock(std::nullopt);

  ASSERT_NE(sample_shuffled, first_shuffled) << "this clock cannot tell the two apart";
  EXPECT_EQ(second, sample_shuffled);
  EXPECT_EQ(counter_after_second, ReseedCounter());
}

TEST_F(MainWindowTest, CreatedHandlerHasNavigatedBeforeTheWindowMaps) {
  // The destroy handler nulls `window_`; backup.html is removed so its presence at map time proves
  // this window wrote it.
  gtk_widget_destroy(window_);
  std::remove(PageFilePath(kBackupPage).c_str());
  struct Seen {
    bool mapped = false;
    std::string uri;
    bool backup_written = false;
  } seen;
  const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
  const gulong hook = g_signal_add_emission_hook(
      map, 0,
      [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
        GObject* widget = static_cast<GObject*>(g_value_get_object(&params[0]));
        auto* seen = static_cast<Seen*>(data);
        // The hook fires for every widget that maps; only the first GtkWindow is recorded.
        // Returning TRUE keeps the hook installed until it is removed below.
        if (!GTK_IS_WINDOW(widget) || seen->mapped) return TRUE;
        seen->mapped = true;
        GtkWidget* fixed = gtk_bin_get_child(GTK_BIN(widget));
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        // The first child of the fixed container is the left view.
        seen->uri = UriOf(WEBKIT_WEB_VIEW(children->data));
        seen->backup_written = g_file_test(PageFilePath(kBackupPage).c_str(), G_FILE_TEST_EXISTS);
        g_list_free(children);
        return TRUE;
      },
      &seen, nullptr);
  // Builds a second window under the hook, so it sees the map of that window.
  SetUp();
  g_signal_remove_emission_hook(map, hook);
  ASSERT_TRUE(seen.mapped);
  EXPECT_EQ(seen.uri, AddressOf(kBackupPage));
  EXPECT_TRUE(seen.backup_written);
}

TEST_F(MainWindowTest, TabAndShiftTabCycleThroughTheThreeControls) {
  GtkWidget* left = Control(kLeftViewName);
  GtkWidget* right = Control(kRightViewName);
  GtkWidget* button = Control(kShuffleButtonName);
  // Both views hold a page with a link, which must not hold the focus back.
  gtk_button_clicked(GTK_BUTTON(button));
  WaitForPage(WEBKIT_WEB_VIEW(left), kBackupPage);
  WaitForPage(WEBKIT_WEB_VIEW(right), kIndexPage);
  gtk_widget_grab_focus(button);
  EXPECT_EQ(MoveFocus(GDK_KEY_Tab), left);
  EXPECT_EQ(MoveFocus(GDK_KEY_Tab), right);
  EXPECT_EQ(MoveFocus(GDK_KEY_Tab), button);
  // Shift+Tab walks the same cycle backwards and wraps from the left view to the button.
  EXPECT_EQ(MoveFocus(GDK_KEY_Tab, {GDK_KEY_Shift_L}), right);
  EXPECT_EQ(MoveFocus(GDK_KEY_Tab, {GDK_KEY_Shift_L}), left);
  EXPECT_EQ(MoveFocus(GDK_KEY_Tab, {GDK_KEY_Shift_L}), button);
}

TEST_F(MainWindowTest, EnterAndF1LeaveTheFocusAndOpenNothing) {
  GtkWidget* button = Control(kShuffleButtonName);
  gtk_widget_grab_focus(button);
  auto count_toplevels = [] {
    GList* toplevels = gtk_window_list_toplevels();
    const guint count = g_list_length(toplevels);
    g_list_free(toplevels);
    return count;
  };
  // A key that opened a dialog or any other window would raise this count.
  const guint toplevels = count_toplevels();
  for (guint key : {GDK_KEY_Return, GDK_KEY_F1}) {
    PressKey(key);
    PumpFor(0.3);
    EXPECT_EQ(Focus(), button);
    EXPECT_EQ(count_toplevels(), toplevels);
  }
}

TEST_F(MainWindowTest, EscClosesTheWindowOnlyWithoutCtrlShiftOrAlt) {
  gtk_widget_grab_focus(Control(kShuffleButtonName));
  for (guint held : {GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_Alt_L}) {
    PressKey(GDK_KEY_Escape, {held});
    PumpFor(0.3);
    // ASSERT stops the loop, so no more keys go to a window that has closed.
    ASSERT_NE(window_, nullptr) << "closed with " << gdk_keyval_name(held) << " held";
  }
  PressKey(GDK_KEY_Escape);
  // Only plain Esc destroys the window, which the destroy handler shows by setting `window_` to
  // nullptr.
  EXPECT_TRUE(PumpUntil([&] { return window_ == nullptr; }, 2));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // GTK gets no command line; InitGoogleTest has already read the test flags from argv.
  gtk_init(nullptr, nullptr);
  return RUN_ALL_TESTS();
}
