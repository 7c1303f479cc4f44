#include "shell/remote_images.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteImagesIn, CountsPicturesNamedOnTheNetwork) {
  const struct {
    const char* page;
    size_t count;
  } cases[] = {
      {"<img src=\"http://a/1.png\"><IMG SRC='HTTPS://a/2.png'><img\nsrc = //cdn/3.png>", 3},
      {"<img src=\"images/1.png\"><img src=\"data:image/png;base64,x\"><img alt=x>", 0},
      {"<img data-src=\"http://a/lazy.png\" src=\"1.png\">", 0},  // only src itself
      {"<p>http://a/1.png</p><imgx src=http://a>", 0},            // nor text, nor another tag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(RemoteImagesIn(c.page), c.count);
  }
}

}  // namespace
