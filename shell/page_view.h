// The views as a safe preview of untrusted pages. Both views live in one web context of their
// own: website data kept in memory only, the web process in WebKit's sandbox, and pages served by
// this process through PageAddress addresses, always as HTML, with a policy that lets nothing
// reach the network. A page runs no script, opens no dialog or window, downloads nothing, loads
// images and styles from its article's folder only, and moves its view only when the user clicks
// a link.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

// Asks bubblewrap, in the background, whether it can make the web process's sandbox here; call it
// early, before any view. Where it cannot (no user namespaces, say), WebKit would stop the program
// at its first page, so the views then run without the sandbox and standard error says so.
void StartSandboxCheck();

// A view in that context with `settings` made safe; its pages are read as `charset` unless they
// are served with one.
WebKitWebView* NewPageView(WebKitSettings* settings);

// A view sharing `related`'s web process and settings, with the same rules.
WebKitWebView* NewRelatedPageView(WebKitWebView* related);

// The folder whose files pages may load (the article's; empty for none), and the charset the page
// files are served in.
void SetArticleSite(std::string folder, std::string charset);

// Navigates `view` to `uri` for the program; the only navigation besides a link the user clicks.
void LoadPage(WebKitWebView* view, const std::string& uri);
