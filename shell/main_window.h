// The program's one window: an article in the left view, and a fresh shuffle of it in the right
// view at every press of the button beneath them. The article is the built-in sample, shuffled
// with the window's own shuffle, until the user opens one (a file given at start, Ctrl+O, a file
// dropped on the window, or Ctrl+V: the clipboard's HTML when it offers HTML, else its text with
// each line a paragraph); an opened article has its body's paragraphs shuffled, the page around
// them kept. The views are served the bytes the window holds; backup.html and index.html are
// written as copies of them, and a copy that cannot be written is told in a note drawn over the
// right view, which also says what each press found and moved. Ctrl+S saves the shuffle the
// right view shows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

// Widget names of the controls, by which tests and accessibility tools find them. They number the
// views right to left (1 is the right view); the names are fixed, as outside scripts rely on them.
inline constexpr char kLeftViewName[] = "超文本浏览框2";
inline constexpr char kRightViewName[] = "超文本浏览框1";
inline constexpr char kShuffleButtonName[] = "按钮1";

// Creates the main window hidden with its controls, runs ShowArticlePage, then shows it.
// With `article_path`, the window opens on that article instead of the sample; when it cannot be
// opened, the window opens on the sample and a message says why. Esc and the close button
// destroy the window; what that ends is the caller's choice.
GtkWidget* OpenMainWindow(const std::string& article_path = {});

// Shows the window's article (the sample unless one was opened) in the left view, at start and at
// every open, and writes it to backup.html; a failed write is told in the note, not in the view.
void ShowArticlePage(WebKitWebView* left_view);

// Shows a fresh shuffle of the window's article in the right view and writes it to index.html;
// the note says what was found and moved, and a failed write.
void OnShuffleButtonClicked(GtkButton* button, WebKitWebView* right_view);

// What the note drawn over the right view of `window` says now, a line each; empty for no note.
std::string WindowNote(GtkWidget* window);

// Makes the file at `path` the window's article: written to backup.html as its own bytes, shown
// in the left view read in its encoding, the right view cleared. True when opened; otherwise a
// message in Chinese says why, and the window keeps the article it had.
bool OpenArticle(GtkWidget* window, const std::string& path);
