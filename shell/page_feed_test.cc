#include "shell/page_feed.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Reads `stream` on the default main loop, as WebKit does, 8 KiB at a time, to its end or for 5
// seconds at most.
std::string ReadAll(GInputStream* stream) {
  struct Reading {
    GMainLoop* loop;
    GCancellable* cancellable;
    bool timed_out;
    std::string got;
    char buffer[8192];
  } reading{g_main_loop_new(nullptr, FALSE), g_cancellable_new(), false, {}, {}};
  struct Next {
    static void Read(GInputStream* stream, Reading* reading) {
      g_input_stream_read_async(stream, reading->buffer, sizeof reading->buffer, G_PRIORITY_DEFAULT,
                                reading->cancellable, Done, reading);
    }
    static void Done(GObject* stream, GAsyncResult* result, gpointer data) {
      auto* reading = static_cast<Reading*>(data);
      const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
      if (n <= 0) {
        g_main_loop_quit(reading->loop);
        return;
      }
      reading->got.append(reading->buffer, n);
      Read(G_INPUT_STREAM(stream), reading);
    }
    static gboolean TimeUp(gpointer data) {
      auto* reading = static_cast<Reading*>(data);
      reading->timed_out = true;
      g_cancellable_cancel(reading->cancellable);
      return G_SOURCE_REMOVE;
    }
  };
  Next::Read(stream, &reading);
  const guint limit = g_timeout_add(5000, Next::TimeUp, &reading);
  g_main_loop_run(reading.loop);
  if (!reading.timed_out) g_source_remove(limit);
  g_object_unref(reading.cancellable);
  g_main_loop_unref(reading.loop);
  return reading.got;
}

// What `stream` has to give without waiting.
std::string ReadReady(GInputStream* stream) {
  std::string got;
  char buffer[4096];
  gssize n;
  while ((n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), buffer,
                                                       sizeof buffer, nullptr, nullptr)) > 0) {
    got.append(buffer, n);
  }
  return got;
}

// Runs the default main loop for `ms` milliseconds.
void RunFor(unsigned ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      ms,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Bytes that differ from place to place, so that a byte out of order shows.
std::shared_ptr<const std::string> Page(size_t size) {
  std::string page(size, '\0');
  for (size_t i = 0; i < size; ++i) page[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return std::make_shared<const std::string>(std::move(page));
}

TEST(NewPageFeed, GivesEveryByteInOrderWhereverTheFirstScreenEnds) {
  const struct {
    size_t size;
    size_t first;
  } cases[] = {{0, 100},       {1, 100},           {100, 100},     {101, 100},
               {5 << 20, 100}, {5 << 20, 5 << 20}, {300000, 65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, first " << c.first);
    const auto page = Page(c.size);
    GInputStream* stream = NewPageFeed(page, c.first, 10);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(ReadAll(stream) == *page);
    g_object_unref(stream);
  }
}

// The rest waits for its pause, and no longer once released.
TEST(NewPageFeed, HoldsTheRestBackUntilReleasedOrThePauseIsOver) {
  const auto page = Page(200000);
  GInputStream* held = NewPageFeed(page, 1000, 60000);
  RunFor(200);
  ASSERT_EQ(ReadReady(held), page->substr(0, 1000)) << "the first screen and no more";
  RunFor(200);
  EXPECT_EQ(ReadReady(held), "") << "nothing more while the pause lasts";
  ReleasePageFeed(held);
  EXPECT_TRUE(page->substr(0, 1000) + ReadAll(held) == *page) << "all of it once released";
  g_object_unref(held);

  GInputStream* paused = NewPageFeed(page, 1000, 100);
  EXPECT_TRUE(ReadAll(paused) == *page) << "all of it after the pause, unreleased";
  g_object_unref(paused);
}

// A view that navigates away drops its stream half read: the feed ends, and the program lives on
// (writing to a closed socket would otherwise raise SIGPIPE).
TEST(NewPageFeed, EndsQuietlyWhenItsReaderLetsGo) {
  GInputStream* stream = NewPageFeed(Page(8 << 20), 1000, 100);
  RunFor(20);
  EXPECT_EQ(ReadReady(stream).size(), 1000u);
  g_object_unref(stream);
  RunFor(300);
  // Released after it has gone, and a feed that holds nothing back: neither writes anywhere.
  ReleasePageFeed(stream = NewPageFeed(Page(10), 100, 10));
  EXPECT_TRUE(ReadAll(stream) == *Page(10));
  g_object_unref(stream);
}

TEST(FirstScreenEnd, CountsFromTheBodyStartTag) {
  const std::string head(100000, 'h');
  const struct {
    std::string page;
    size_t end;
  } cases[] = {
      {"<p>short", 8},
      {head + "<BODY>" + std::string(kFirstScreenBytes, 'x'), head.size() + kFirstScreenBytes},
      {std::string(kFirstScreenBytes + 10, 'x'), kFirstScreenBytes},  // no body: from the start
  };
  for (const auto& c : cases) EXPECT_EQ(FirstScreenEnd(c.page), c.end);
}

}  // namespace
