// What an element's class, id and tag say of it: how much they weigh for or against it being the
// article, and whether it is a part that never is (navigation, comments, sharing...).
#pragma once

#include <string_view>

#include "common/html/tags.h"

struct Hints {
  int weight = 0;
  bool unlikely = false;
  bool weakly = false;       // unlikely by a weak word alone ("share" inside a longer name)
  bool frame_piece = false;  // the class or the id names a caption, credit, prompt...
};

// The hints of an element with this class and id attribute value (as written).
Hints ReadHints(std::string_view klass, std::string_view id);

// What an element's tag weighs for or against it being the article's box.
int TagWeight(TagId id, std::string_view name);
