#include "reading/character_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvel::reading {
namespace {

// The bulk skip must leave the walk where a walk of every character would
// stand, so that a fast path changes no place in any message.
TEST(CharacterWalk, SkipToLineFeedStandsWhereTheWalkWould) {
  struct Case {
    std::string_view piece;
    std::size_t passed;
  } cases[] = {
      // clang-format off
      {"", 0},
      {"\n55", 0},
      {"55 8B\nEC", 5},
      {"55 8B", 5},
      // A line feed after a lead byte is its partner and ends nothing.
      {"a\xB0\nb\nc", 4},
      // A lead byte at the end waits for the walk.
      {"ab\xB0", 2},
      // clang-format on
  };
  for (const auto& c : cases) {
    CharacterWalk skipping;
    skipping.Walk("x\n", [](const unsigned char*, std::size_t, const Place&) {});
    EXPECT_EQ(skipping.SkipToLineFeed(c.piece), c.passed) << c.piece;

    CharacterWalk walking;
    walking.Walk("x\n", [](const unsigned char*, std::size_t, const Place&) {});
    walking.Walk(c.piece.substr(0, c.passed), [](const unsigned char*, std::size_t, const Place&) {});
    EXPECT_EQ(skipping.Here(), walking.Here()) << c.piece;
  }

  CharacterWalk carrying;
  carrying.Walk("5\xB0", [](const unsigned char*, std::size_t, const Place&) {});
  EXPECT_EQ(carrying.SkipToLineFeed("A55"), 0U) << "the partner of a waiting lead byte is the walk's";
}

}  // namespace
}  // namespace quorvel::reading
