// The views as a safe preview of untrusted pages. Both views live in one web context of their
// own: website data kept in memory only, the web process in WebKit's sandbox, and pages served by
// this process through PageAddress addresses, always as HTML, from the bytes the window holds,
// with a policy that lets nothing reach the network. A page runs no script, opens no dialog or
// window, downloads nothing, takes no input method, loads images, styles and fonts from its
// article's folder only (regular files up to kLargestSubresourceBytes, read off the main thread),
// and moves its view only when the user clicks a link that leads out of this process's
// addresses or to one of the two pages.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>

// The largest file of the article's folder a page may load.
inline constexpr size_t kLargestSubresourceBytes = 16 << 20;

// Asks bubblewrap, in the background, whether it can make a sandbox like the web process's here
// (namespaces, fresh /dev and /proc, a seccomp filter); call it early, before any view. Where it
// cannot (no user namespaces, a container that refuses the mounts), WebKit would stop the program
// at its first page, so the views then run without the sandbox and standard error says so.
void StartSandboxCheck();

// Makes the views run without the sandbox, which StartSandboxCheck then no longer asks for: where
// WebKit's own sandbox failed to start though the check passed.
void GoWithoutSandbox();

// Whether the views' pages run in the sandbox; known once the first view is made.
bool PagesSandboxed();

// A view in that context with `settings` made safe; its pages are read as `charset` unless they
// are served with one.
WebKitWebView* NewPageView(WebKitSettings* settings);

// A view with `first`'s settings and rules in a web process of its own: sharing one, a view
// waited to start its page until a large page in the other was parsed, seconds for 10 MB.
WebKitWebView* NewSecondPageView(WebKitWebView* first);

// What the views are served: the article as the backup page and its latest shuffle as the index
// page (none before a press), both as HTML in `charset`, and the folder whose files their pages
// may load (the article's; empty for none).
struct PageSite {
  std::string folder;
  std::string charset;
  std::shared_ptr<const std::string> article;
  std::shared_ptr<const std::string> shuffle;
};
void SetPageSite(PageSite site);

// Navigates `view` to `uri` for the program; the only navigation besides a link the user clicks.
void LoadPage(WebKitWebView* view, const std::string& uri);
