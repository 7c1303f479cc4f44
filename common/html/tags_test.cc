#include "common/html/tags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names of every length the lookup packs differently (1 to 3 bytes, 4 to 7, 8, 9 to 15), in any
// letter case, each cut from a longer buffer so that a byte read past the name would show.
TEST(LookupTag, FindsKnownNamesInAnyCaseFromTheirBytesAlone) {
  struct Case {
    std::string buffer;  // the name is its first `size` bytes
    size_t size;
    TagId id;
    uint32_t property;  // one property the name must carry; 0 for none
  };
  const Case cases[] = {
      {"Px", 1, kP, kClosesP},
      {"bRx", 2, kBr, kVoid},
      {"H6x", 2, kHeading, kBlock},
      {"tDy", 2, kTd, kTablePart},
      {"DIVs", 3, kDiv, kTextHolder},
      {"fonT=", 4, kNamed, kFormatting},
      {"StrOng ", 6, kNamed, kBold},
      {"tExTaReAX", 8, kTextarea, kRawText},
      {"COLGROUPs", 8, kColgroup, kTablePart},
      {"plaintext>", 9, kNamed, kPlaintext},
      {"BlockQuote/", 10, kBlockquote, kFixed},
      {"foreignOBJECTzz", 13, kForeignObject, 0},
  };
  for (const Case& c : cases) {
    const std::string_view name = std::string_view(c.buffer).substr(0, c.size);
    const TagInfo info = LookupTag(name);
    EXPECT_EQ(info.id, c.id) << name;
    if (c.property != 0) {
      EXPECT_TRUE(info.props & c.property) << name;
    }
  }
}

// Near names are no names: one byte more or less, a letter's neighbours in ASCII, case folded in
// non-letters or in a byte past 0x7F, too long a name.
TEST(LookupTag, TellsNearNamesApart) {
  const std::string misses[] = {"",
                                "ta",
                                "tabl",
                                "tables",
                                "h7",
                                "h\x11",
                                "1p",
                                "p1",
                                "di\x16",
                                "d@v",
                                "D\x89V",
                                "\xD0",
                                "B[",
                                "{r",
                                "xmpp",
                                "colgroups",
                                "foreignobjects",
                                "basefonts",
                                "abcdefghijklmnopq"};
  for (const std::string& name : misses) {
    EXPECT_EQ(LookupTag(name).id, kOther) << testing::PrintToString(name);
    EXPECT_EQ(LookupTag(name).props, 0u) << testing::PrintToString(name);
  }
}

}  // namespace
