#include "shell/page_feed.h"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

constexpr char kFeedKey[] = "tessivane-page-feed";

// The writing end of a feed's socket and how far the page has gone through it; held by the
// stream, the writer and the pause while each lasts.
struct Feed {
  std::shared_ptr<const std::string> page;
  size_t sent = 0;
  size_t released = 0;  // how much may be written yet
  unsigned pause_ms = 0;
  int fd = -1;       // -1 once the page is written or its reader has gone
  guint writer = 0;  // the source writing, while there is room to wait for
  guint pause = 0;   // the source that releases the rest, while it waits
};
using FeedRef = std::shared_ptr<Feed>;

void DropRef(gpointer ref) {
  delete static_cast<FeedRef*>(ref);
}

void Close(Feed& feed) {
  close(feed.fd);
  feed.fd = -1;
  if (feed.pause != 0) g_source_remove(std::exchange(feed.pause, 0));
}

gboolean WriteFeed(gint, GIOCondition, gpointer data);

void StartWriting(const FeedRef& feed) {
  feed->writer = g_unix_fd_add_full(G_PRIORITY_DEFAULT, feed->fd, G_IO_OUT, WriteFeed,
                                    new FeedRef(feed), DropRef);
}

void Release(const FeedRef& feed) {
  if (feed->fd < 0 || feed->released == feed->page->size()) return;
  feed->released = feed->page->size();
  if (feed->pause != 0) g_source_remove(std::exchange(feed->pause, 0));
  if (feed->writer == 0) StartWriting(feed);
}

gboolean ReleaseAfterPause(gpointer data) {
  const FeedRef& feed = *static_cast<FeedRef*>(data);
  feed->pause = 0;
  Release(feed);
  return G_SOURCE_REMOVE;
}

// Writes what the socket takes of the released bytes, whenever it takes more; closes it once the
// page is written (the reader's end of the stream) or its reader has gone.
gboolean WriteFeed(gint, GIOCondition, gpointer data) {
  const FeedRef& feed = *static_cast<FeedRef*>(data);
  while (feed->sent < feed->released) {
    const ssize_t n = send(feed->fd, feed->page->data() + feed->sent, feed->released - feed->sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (n <= 0) {
      feed->writer = 0;
      Close(*feed);
      return G_SOURCE_REMOVE;
    }
    feed->sent += n;
  }
  feed->writer = 0;
  if (feed->sent == feed->page->size()) {
    Close(*feed);
  } else if (feed->pause == 0) {
    feed->pause = g_timeout_add_full(G_PRIORITY_DEFAULT, feed->pause_ms, ReleaseAfterPause,
                                     new FeedRef(feed), DropRef);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

size_t FirstScreenEnd(std::string_view page) {
  // A plain search: "<body" inside a comment or script only makes the first screen shorter.
  constexpr std::string_view kBody = "<body";
  const auto body = std::search(page.begin(), page.end(), kBody.begin(), kBody.end(),
                                [](char a, char b) { return g_ascii_tolower(a) == b; });
  const size_t start = body == page.end() ? 0 : body - page.begin();
  return std::min(page.size(), start + kFirstScreenBytes);
}

GInputStream* NewPageFeed(std::shared_ptr<const std::string> page, size_t first_bytes,
                          unsigned pause_ms) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
    return nullptr;
  }
  shutdown(ends[0], SHUT_WR);
  shutdown(ends[1], SHUT_RD);
  auto feed = std::make_shared<Feed>();
  feed->page = std::move(page);
  feed->released = std::min(feed->page->size(), first_bytes);
  feed->pause_ms = pause_ms;
  feed->fd = ends[1];
  StartWriting(feed);
  GInputStream* stream = g_unix_input_stream_new(ends[0], TRUE);
  g_object_set_data_full(G_OBJECT(stream), kFeedKey, new FeedRef(feed), DropRef);
  return stream;
}

void ReleasePageFeed(GInputStream* stream) {
  auto* feed = static_cast<FeedRef*>(g_object_get_data(G_OBJECT(stream), kFeedKey));
  if (feed) Release(*feed);
}
