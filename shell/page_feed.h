// How a page the window holds reaches a view: as a stream that gives its first screen at once and
// the rest once that screen is painted. Given a large page whole, WebKit's parser never runs out
// of input, and the view paints nothing until all of it is parsed (seconds for 10 MB); left
// without input after the first screen, it lays out and paints that screen first.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// What the stream gives at once past the start of the page's body: well over a first screen.
inline constexpr size_t kFirstScreenBytes = 64 << 10;
// The longest the rest waits for ReleasePageFeed.
inline constexpr unsigned kFirstScreenPauseMs = 1000;

// Where the first screen of `page` ends: kFirstScreenBytes past its first "<body" (in any case),
// or past its start when it has none.
size_t FirstScreenEnd(std::string_view page);

// A stream of `page`'s bytes: its first `first_bytes` at once, the rest on ReleasePageFeed or
// `pause_ms` later, then the end. Needs the thread's default main loop to run. The page is held,
// never copied, until the stream has given it all or its reader has gone; none when the system
// has no socket to spare.
GInputStream* NewPageFeed(std::shared_ptr<const std::string> page, size_t first_bytes,
                          unsigned pause_ms = kFirstScreenPauseMs);

// Lets the rest of `feed`'s page go now; nothing for a feed that holds nothing back.
void ReleasePageFeed(GInputStream* feed);
